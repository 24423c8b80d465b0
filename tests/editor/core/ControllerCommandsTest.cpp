// The controller setup's commands on the current root's virtual buttons and
// axes, and what the project file keeps of them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SettingsCommandTest.h"
#include "editor/core/Commands.h"
#include "editor/core/ControllerCommands.h"
#include "engine/core/Archive.h"
#include "engine/core/FourCC.h"
#include "engine/entry/EngineEntry.h"
#include "engine/scene/InputManager.h"

namespace PL {
namespace {

// The one is 64 bits wide before it is shifted, so positions up to 63 work; a plain int would
// overflow long before that. A position of 64 or more is undefined.
constexpr uint64_t Bit(uint32_t n) { return uint64_t{1} << n; }

// The archive is given a heap copy of its own, which is not freed here. An empty vector still gets
// a buffer of one byte with length 0, and the copy is skipped because its data pointer may be
// null.
bool ReadImage(Archive& archive, const std::vector<uint8_t>& bytes) {
    uint8_t* copy = new uint8_t[bytes.size() ? bytes.size() : 1];
    if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
    return archive.Read(copy, bytes.size());
}

// The commands act on the current root, so the fixture checks them from two sides: through the
// getters and the InputManager, and through the bytes of a saved project.
class ControllerCommandsTest : public test::SettingsCommandTest {
protected:
    std::vector<uint8_t> Saved(const char* name) {
        const std::string path = dir / name;
        // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(Project_save(path.c_str()));
        return ReadBytes(path);
    }
    // Looked up at each call and not kept, so a check after Project_load reads the manager of the
    // root that is current then.
    InputManager& Input() { return *GetCurrentAppRoot()->inputManager; }
};

// Outputs start with values no command gives, so an unfilled one shows.
struct ButtonInfo {
    // A text and not null, since null is a real answer for a button without a name and has to be
    // told apart from an output left untouched.
    const char* name = "unset";
    int32_t controller = -7;
    bool requireAll = true;
    // In the getter's order: the first mask is matched against controller buttons and the second
    // against keys, as the tests below show.
    uint64_t masks[3] = {9, 9, 9};
};

// Starts from a fresh record at each call, so nothing from an earlier read can pass for an answer.
ButtonInfo ReadButton(uint64_t id) {
    ButtonInfo info;
    Controller_get_button_info(id, &info.name, &info.controller, &info.requireAll);
    Controller_get_button_inputs(id, &info.masks[0], &info.masks[1], &info.masks[2]);
    return info;
}

struct AxisInfo {
    const char* name = "unset";
    int32_t controller = -7;
    uint8_t flag = 9;
    // Here too 9 is a value that no test sets, so an output left unfilled cannot look like a
    // correct result.
    uint64_t axes = 9;
};

AxisInfo ReadAxis(uint64_t id) {
    AxisInfo info;
    Controller_get_axis_info(id, &info.name, &info.controller, &info.flag, &info.axes);
    return info;
}

TEST_F(ControllerCommandsTest, AButtonStartsEmptyAndTakesItsFields) {
    const uint64_t id = Controller_add_button();
    ASSERT_EQ(Controller_get_button_count(), 1);
    // Zero is what the lookup by position gives for a bad position, so a real id must differ from
    // it.
    EXPECT_NE(id, 0u);
    EXPECT_EQ(Controller_get_button_id(0), id);
    ButtonInfo info = ReadButton(id);
    EXPECT_EQ(info.name, nullptr) << "no name object yet";
    EXPECT_EQ(info.controller, 0);
    EXPECT_FALSE(info.requireAll);
    for (uint64_t mask : info.masks) EXPECT_EQ(mask, 0u);

    Controller_set_button_info(id, "Jump", 2, true);
    info = ReadButton(id);
    EXPECT_STREQ(info.name, "Jump");
    EXPECT_EQ(info.controller, 2);
    EXPECT_TRUE(info.requireAll);
    // The flag is stored as a number: true becomes mode 1.
    EXPECT_EQ(Input().GetVirtualButton(id).mode, 1u);

    // The inputs keep the rest; the name object stays the same one.
    const StringObject* nameObject = Input().GetVirtualButton(id).name.Get();
    // Three different bits, so masks stored in each other's place would show.
    Controller_set_button_inputs(id, Bit(0), Bit(kKeyShift), Bit(2));
    info = ReadButton(id);
    EXPECT_STREQ(info.name, "Jump");
    EXPECT_EQ(info.controller, 2);
    EXPECT_TRUE(info.requireAll);
    EXPECT_EQ(info.masks[0], Bit(0));
    EXPECT_EQ(info.masks[1], Bit(kKeyShift));
    EXPECT_EQ(info.masks[2], Bit(2));
    Controller_set_button_info(id, "Leap", 2, false);
    // The same address means that the text was changed inside the existing name object and no new
    // one was put in its place.
    EXPECT_EQ(Input().GetVirtualButton(id).name.Get(), nameObject);
    EXPECT_STREQ(ReadButton(id).name, "Leap");
    EXPECT_FALSE(ReadButton(id).requireAll);

    // Names are kept byte for byte.
    const std::string odd = "100% \xC3\xA9t\xC3\xA9 " + std::string(10000, 'x');
    Controller_set_button_info(id, odd.c_str(), 2, false);
    EXPECT_EQ(std::string(ReadButton(id).name), odd);

    // Bad positions and unknown ids give the empty values; null outputs are skipped.
    EXPECT_EQ(Controller_get_button_id(-1), 0u);
    EXPECT_EQ(Controller_get_button_id(Controller_get_button_count()), 0u);
    // There is just one button, so the next id belongs to none.
    info = ReadButton(id + 1);
    EXPECT_EQ(info.name, nullptr);
    EXPECT_EQ(info.controller, 0);
    EXPECT_FALSE(info.requireAll);
    for (uint64_t mask : info.masks) EXPECT_EQ(mask, 0u);
    int32_t controller = -1;
    Controller_get_button_info(id, nullptr, &controller, nullptr);
    EXPECT_EQ(controller, 2);
    uint64_t keys = 0;
    Controller_get_button_inputs(id, nullptr, &keys, nullptr);
    EXPECT_EQ(keys, Bit(kKeyShift));

    // A null name changes nothing.
    Controller_set_button_info(id, nullptr, 3, true);
    // Still 2 and not 3: with a null name the whole call is ignored, including its valid
    // arguments.
    EXPECT_EQ(ReadButton(id).controller, 2);
}

// Binds keys through the commands and then presses them through the input manager, which shows
// that the stored masks and the flag mean what the game side reads. With A and B bound and A held,
// the button is down for any and up for all.
TEST_F(ControllerCommandsTest, TheInputsSetPressTheButton) {
    struct Row {
        const char* name;
        uint64_t keys;
        bool requireAll;
        uint64_t held;
        bool down;
    };
    const Row rows[] = {
        {"Shift only, Shift held", Bit(kKeyShift), false, Bit(kKeyShift), true},
        {"Shift only, A held", Bit(kKeyShift), false, Bit(kKeyA), false},
        {"all of A and B, both held", Bit(kKeyA) | Bit(kKeyA + 1), true, Bit(kKeyA) | Bit(kKeyA + 1), true},
        {"all of A and B, A held", Bit(kKeyA) | Bit(kKeyA + 1), true, Bit(kKeyA), false},
        {"all of A and B, B held", Bit(kKeyA) | Bit(kKeyA + 1), true, Bit(kKeyA + 1), false},
        {"any of A and B, A held", Bit(kKeyA) | Bit(kKeyA + 1), false, Bit(kKeyA), true},
        {"any of A and B, B held", Bit(kKeyA) | Bit(kKeyA + 1), false, Bit(kKeyA + 1), true},
        {"any of A and B, nothing held", Bit(kKeyA) | Bit(kKeyA + 1), false, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const uint64_t id = Controller_add_button();
        Controller_set_button_info(id, "Button", 0, row.requireAll);
        Controller_set_button_inputs(id, 0, row.keys, 0);
        // Takes a mask, so several keys can go down in one call.
        Input().OnKeyDown(row.held);
        EXPECT_EQ(Input().IsVirtualButtonDown(id), row.down);
        // Releases all 64 key bits, so that no row starts with the keys of the one before.
        Input().OnKeyUp(~uint64_t{0});
        Controller_remove_button(id);
    }
    EXPECT_EQ(Controller_get_button_count(), 0);
}

// Setting or removing by an id that has no binding must not create one. The setters each log one
// warning, and the project saved afterwards has the same bytes as before.
TEST_F(ControllerCommandsTest, AStaleIdMakesNoBindingAndTheFileStaysAsItWas) {
    const uint64_t kept = Controller_add_button();
    Controller_set_button_info(kept, "Fire", 0, false);
    const uint64_t gone = Controller_add_button();
    Controller_remove_button(gone);
    const uint64_t keptAxis = Controller_add_axis();
    const uint64_t goneAxis = Controller_add_axis();
    Controller_remove_axis(goneAxis);
    const std::vector<uint8_t> before = Saved("before.plp");
    // Warnings from the preparation are dropped, so the counts below cover the loop alone.
    Log().clear();

    // Zero, an arbitrary number, and an id that was valid until its button was removed.
    for (uint64_t id : {uint64_t{0}, uint64_t{0x5EED}, gone}) {
        SCOPED_TRACE(id);
        Controller_set_button_info(id, "Ghost", 1, true);
        Controller_set_button_inputs(id, 1, 1, 1);
        Controller_remove_button(id);
        EXPECT_EQ(Controller_get_button_count(), 1);
        // The log is not cleared between rounds, so each count is narrowed by both the command and
        // the id.
        EXPECT_EQ(Warnings({"Controller_set_button_info", std::to_string(id)}), 1);
        EXPECT_EQ(Warnings({"Controller_set_button_inputs", std::to_string(id)}), 1);
        // In the last round the axis commands get the removed axis's id, as the removed button's
        // id would not test a stale axis.
        Controller_set_axis_info(id == gone ? goneAxis : id, "Ghost", 1, 1, 1);
        Controller_remove_axis(id == gone ? goneAxis : id);
        EXPECT_EQ(Controller_get_axis_count(), 1);
        EXPECT_EQ(Warnings({"Controller_set_axis_info", std::to_string(id == gone ? goneAxis : id)}), 1);
    }
    EXPECT_EQ(Saved("after.plp"), before);
    EXPECT_EQ(Controller_get_button_id(0), kept);
    EXPECT_EQ(Controller_get_axis_id(0), keptAxis);
}

TEST_F(ControllerCommandsTest, AControllerBeyondTheFourIsKeptAndMatchesNone) {
    const uint64_t id = Controller_add_button();
    Controller_set_button_info(id, "Pad", 4, false);
    Controller_set_button_inputs(id, Bit(0), 0, 0);
    EXPECT_EQ(ReadButton(id).controller, 4);
    // Button 0 goes down on controllers 0 to 3. The binding asks for controller 4, so it must stay
    // up and not fall back to one of the four.
    for (uint32_t c = 0; c < kControllerCount; ++c) Input().SetControllerButton(c, 0, true);
    EXPECT_FALSE(Input().IsVirtualButtonDown(id));
    // A signed value keeps its bits.
    const uint64_t negative = Controller_add_button();
    Controller_set_button_info(negative, "Negative", -1, false);
    // The same 32 bits read as unsigned; after the reload below the getter gives -1 again.
    EXPECT_EQ(Input().GetVirtualButton(negative).controller, 0xFFFFFFFFu);

    const std::string path = dir / "pad.plp";
    ASSERT_TRUE(Project_save(path.c_str()));
    ASSERT_TRUE(Project_load(path.c_str()));
    EXPECT_EQ(ReadButton(id).controller, 4);
    EXPECT_EQ(ReadButton(negative).controller, -1);
    // Pressed once more, so the check after loading does not rest on input from before it.
    for (uint32_t c = 0; c < kControllerCount; ++c) Input().SetControllerButton(c, 0, true);
    EXPECT_FALSE(Input().IsVirtualButtonDown(id));
}

TEST_F(ControllerCommandsTest, ANamelessButtonIsSavedWithoutANameAndReopensAsEmpty) {
    const uint64_t id = Controller_add_button();
    const std::vector<uint8_t> bytes = Saved("Game.plp");
    Handle<Archive> archive = NewObject<Archive>(0);
    ASSERT_TRUE(ReadImage(*archive, bytes));
    // The inner search starts at the top level of the archive and finds the button list; the outer
    // one finds the entry within it. A negative result means that there is no such chunk.
    const int32_t bent = archive->FindChild(FourCC("BENT"), archive->FindChild(FourCC("BTTN"), -1));
    ASSERT_GE(bent, 0);
    EXPECT_LT(archive->FindChild(FourCC("BNAM"), bent), 0);

    ASSERT_TRUE(Project_load((dir / "Game.plp").c_str()));
    ASSERT_EQ(Controller_get_button_count(), 1);
    EXPECT_EQ(Controller_get_button_id(0), id);
    // Before saving, the name was null; reopening turns it into an empty text. Saving again still
    // gives the same bytes, so an empty name is left out of the file just like a missing one.
    EXPECT_STREQ(ReadButton(id).name, "");
    EXPECT_EQ(Saved("Game.plp"), bytes);
}

TEST_F(ControllerCommandsTest, AnAxisStartsEmptyTakesItsFieldsAndIsReopened) {
    const uint64_t id = Controller_add_axis();
    ASSERT_EQ(Controller_get_axis_count(), 1);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(Controller_get_axis_id(0), id);
    AxisInfo info = ReadAxis(id);
    EXPECT_EQ(info.name, nullptr);
    EXPECT_EQ(info.controller, 0);
    EXPECT_EQ(info.flag, 0);
    EXPECT_EQ(info.axes, 0u);

    // The flag has several bits set, so storing it as a bool would bring back 1. Bit 63 would be
    // lost if the axes went through a narrower type.
    Controller_set_axis_info(id, "Steer", 1, 0xA5, Bit(0) | Bit(kAxisMouseX) | Bit(63));
    info = ReadAxis(id);
    EXPECT_STREQ(info.name, "Steer");
    EXPECT_EQ(info.controller, 1);
    EXPECT_EQ(info.flag, 0xA5) << "the flag byte comes back as passed";
    EXPECT_EQ(info.axes, Bit(0) | Bit(kAxisMouseX) | Bit(63)) << "all 64 bits are kept";

    EXPECT_EQ(Controller_get_axis_id(-1), 0u);
    // With one axis, position 1 is the first one past the end.
    EXPECT_EQ(Controller_get_axis_id(1), 0u);
    info = ReadAxis(id + 1);
    EXPECT_EQ(info.name, nullptr);
    EXPECT_EQ(info.controller, 0);
    EXPECT_EQ(info.flag, 0);
    EXPECT_EQ(info.axes, 0u);
    uint8_t flag = 0;
    Controller_get_axis_info(id, nullptr, nullptr, &flag, nullptr);
    EXPECT_EQ(flag, 0xA5);

    // A second axis without a name, to check the order and the empty name after reopening.
    const uint64_t unnamed = Controller_add_axis();
    const std::string path = dir / "axes.plp";
    ASSERT_TRUE(Project_save(path.c_str()));
    ASSERT_TRUE(Project_load(path.c_str()));
    ASSERT_EQ(Controller_get_axis_count(), 2);
    EXPECT_EQ(Controller_get_axis_id(0), id);
    EXPECT_EQ(Controller_get_axis_id(1), unnamed);
    info = ReadAxis(id);
    EXPECT_STREQ(info.name, "Steer");
    EXPECT_EQ(info.flag, 0xA5);
    EXPECT_EQ(info.axes, Bit(0) | Bit(kAxisMouseX) | Bit(63));
    EXPECT_STREQ(ReadAxis(unnamed).name, "");

    Controller_remove_axis(id);
    EXPECT_EQ(Controller_get_axis_count(), 1);
    // Removing the first axis moves the other up to position 0, while its id stays the same.
    EXPECT_EQ(Controller_get_axis_id(0), unnamed);
}

} // namespace
} // namespace PL
