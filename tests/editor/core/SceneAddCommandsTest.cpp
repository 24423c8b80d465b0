/*
 * Drops pictures, flipbooks, sounds, fonts and snippets on the stage through the editor's
 * commands, and makes regions, buttons and plain objects the same way. The fixture builds a
 * temporary project, marks it saved and collects alerts; a test then runs commands and compares
 * the scene, selection, undo labels, usage events, alerts and draw items with what it expects.
 * Logs are cleared or marked just before a command, so exact counts belong to that command alone.
 * Flipbooks are placed by jobs, so those tests run the jobs to their end before they look. Refused
 * files are checked for leaving the scene as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <functional>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "support/FontFiles.h"
#include "support/PictureFiles.h"
#include "support/TempDir.h"
#include "StageWorld.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/StageCommands.h"
#include "engine/actions/ButtonComponent.h"
#include "engine/core/Archive.h"
#include "engine/core/HostHooks.h"
#include "engine/core/JobManager.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/FontAsset.h"
#include "engine/media/ImageAsset.h"
#include "engine/scene/FlipbookComponent.h"
#include "engine/scene/HitRegionComponent.h"
#include "engine/scene/RenderEffectComponent.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/SnippetAsset.h"
#include "engine/scene/SoundComponent.h"
#include "engine/text/TextComponent.h"

namespace PL::test {
namespace {

// Fills a picture with one colour, four bytes a pixel: 64 x 32 needs 64 * 32 * 4 = 8192 bytes. The
// size is multiplied as int, so width and height must be positive and small enough for the product
// to fit.
bool WritePng(const std::string& path, int width, int height, const uint8_t rgba[4]) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 4));
    for (size_t i = 0; i < pixels.size(); i += 4)
        for (size_t c = 0; c < 4; ++c) pixels[i + c] = rgba[c];
    // The last argument is the length of a row in bytes; width * 4 says the rows follow each other
    // without padding. stb returns 0 when it could not write, which becomes false here.
    return stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4) != 0;
}

// Type codes in the order the object holds its components, so a comparison with a list checks
// their order and any duplicate as well as their presence.
std::vector<uint32_t> ComponentTypes(const Handle<GameObject>& object) {
    std::vector<uint32_t> types;
    for (const auto& c : object->GetComponents()) types.push_back(c->GetTypeCode());
    return types;
}

// A temporary project folder holding Art/Hero.png (64 x 32, red) as the
// editor root's asset folder, and a clean document.
class SceneAddTest : public StageWorld {
protected:
    // The base class goes first because the editor root used below comes from it. A failed ASSERT
    // leaves this method at once, and gtest then skips the test's body, so no test runs on a
    // project lacking its pictures.
    void SetUp() override {
        StageWorld::SetUp();
        std::filesystem::create_directories(dir / "Art");
        const uint8_t red[4] = {255, 0, 0, 255};
        ASSERT_TRUE(WritePng(dir / "Art/Hero.png", 64, 32, red));
        // The frames of a flipbook.
        for (const char* frame : {"Art/a.png", "Art/b.png", "Art/c.png"}) ASSERT_TRUE(WritePng(dir / frame, 8, 8, red));
        // Asset keys are made relative to this folder: dir/Art/Hero.png becomes "Art/Hero.png",
        // the form the tests expect in flipbook file lists and in alerts about frames.
        root->assetDatabase->SetBaseFolder((dir.Path() + "/").c_str());
        // Starts from a project that is not dirty, so that a dirty flag seen later comes from the
        // command under test, and undoing that command can be seen to clear it.
        Project_mark_saved();
        // The tests compare the hook counts with exact totals, so whatever the set-up itself
        // triggered is dropped here.
        Hooks() = HookLog();
        Alerts().clear();
        // Alerts() is static, so the hook needs no capture and holds no pointer to the fixture.
        // Message and detail are joined into one string, so both must be non-null.
        SetAlertHook([](const char* message, const char* detail) { Alerts().push_back(std::string(message) + " | " + detail); });
    }
    // The hook goes before the base class takes its world down, so nothing raised during that is
    // added to the list.
    void TearDown() override {
        SetAlertHook(nullptr);
        StageWorld::TearDown();
    }
    // The alerts raised, "message | detail".
    static std::vector<std::string>& Alerts() {
        // One list for the whole process: it outlives each fixture, which is why SetUp empties it
        // and the tests empty it again before a command whose alerts they count.
        static std::vector<std::string> alerts;
        return alerts;
    }
    // What was reported after a mark taken earlier with Events().size(). With 5 events at the mark
    // and 7 now, it returns the last 2.
    std::vector<std::string> NewEvents(size_t from) const {
        std::vector<std::string> all = Events();
        // The clamp keeps the start inside the list: if it has become shorter than the mark, the
        // result is empty instead of a range that begins past the end.
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())),
                                        all.end());
    }
    // A member of the fixture, so the folder is there before SetUp and until after TearDown. The
    // cases of one test share it and need file names of their own.
    TempDir dir;
};

// Follows a single drop from the usage event to the object, its asset, the undo step and the drawn
// frame, then back through undo and redo. A second drop of the same file shows that the asset is
// shared.
TEST_F(SceneAddTest, TheRoadOfOneImageEdit) {
    // With a zoom and a pan, stage point (300, 200) is not world point (300, 200), so a drop that
    // skipped the camera's conversion would fail the position checks below.
    camera->SetZoom(2.0f);
    camera->SetPosition({130, -70});
    const std::string path = dir / "Art/Hero.png";
    const size_t mark = Events().size();
    Scene_add_image(path.c_str(), 300, 200);

    EXPECT_EQ(NewEvents(mark), std::vector<std::string>{"Scene_add_image"});
    // Stops the test here if nothing was made, since the next line dereferences the first object
    // of the scene.
    ASSERT_EQ(SavedCount(), 1);
    Handle<GameObject> hero = *scene->GetObjects().begin();
    EXPECT_STREQ(hero->GetName()->CStr(), "Hero");
    EXPECT_EQ(ComponentTypes(hero), (std::vector<uint32_t>{RenderImageComponent::kTypeCode, RenderBoundsComponent::kTypeCode}));
    Handle<RenderImageComponent> image = hero->GetComponent<RenderImageComponent>();
    ASSERT_TRUE(image->image.IsValid());
    EXPECT_EQ(root->assetDatabase->MakeKey(path.c_str()), "Art/Hero.png");
    ExpectNear(image->GetImagePixelSize(), {64, 32}, 0.0f);
    EXPECT_EQ(hero->GetComponent<RenderBoundsComponent>()->kind, 4);
    // Checked both ways: the object lies at the world place of the dropped point, and that place
    // maps back to the same point on the stage.
    ExpectNear(hero->GetWorldPosition(), camera->ScreenToWorld({300, 200}), 1e-4f);
    ExpectNear(camera->WorldToScreen(hero->GetWorldPosition()), {300, 200}, 1e-3f);
    EXPECT_EQ(SelectedIds(), std::vector<int64_t>{hero.GetId()});
    EXPECT_EQ(Hooks().undoLabels, std::vector<std::string>{"Add Image"});
    EXPECT_STREQ(Edit_get_undo_name(), "Add Image");
    EXPECT_EQ(Hooks().documentChanged, 1);
    EXPECT_TRUE(Project_is_dirty());

    // The draw items are those of a frame, so one has to run after each change before they are
    // asked for. The argument is the keys held, here none.
    Frame(0);
    // An item is matched by its sort key alone, so this tells that something is drawn at the
    // layer. It stands for the object only while nothing else in the scene shares that layer.
    auto drawnAt = [&](int32_t layer) {
        for (const DrawItem& item : StageItems())
            if (item.sortKey == layer) return true;
        return false;
    };
    EXPECT_TRUE(drawnAt(hero->layer)) << "the next frame draws the object at its layer";

    // Kept from before the undo so that redo can be held to the very same place, with a tolerance
    // of zero.
    const Vec2 position = hero->GetWorldPosition();
    Edit_Undo();
    EXPECT_EQ(SavedCount(), 0);
    Frame(0);
    // The handle still reaches the object after the undo has taken it out of the scene, so its
    // layer can be read here.
    EXPECT_FALSE(drawnAt(hero->layer));
    EXPECT_STREQ(Edit_get_redo_name(), "Add Image");
    // Undoing the one edit made since the project was marked saved brings it back to the saved
    // state, so the dirty flag goes off again.
    EXPECT_FALSE(Project_is_dirty());

    Edit_Redo();
    ASSERT_EQ(SavedCount(), 1);
    // The id is the old one: redo puts the same object back instead of building another, so
    // handles and ids held from before stay good.
    EXPECT_EQ(scene->GetObjects().begin()->GetId(), hero.GetId());
    EXPECT_STREQ(hero->GetName()->CStr(), "Hero");
    ExpectNear(hero->GetWorldPosition(), position, 0.0f);
    EXPECT_EQ(hero->GetComponentCount(), 2);
    Frame(0);
    EXPECT_TRUE(drawnAt(hero->layer));

    Scene_add_image(path.c_str(), 10, 10);
    ASSERT_EQ(SavedCount(), 2);
    // The drop replaces the selection with the new object, which is how the tests get hold of what
    // a command made.
    Handle<GameObject> second = selection->GetSelected(0);
    ASSERT_NE(second.GetId(), hero.GetId());
    EXPECT_EQ(second->GetComponent<RenderImageComponent>()->image.GetId(), image->image.GetId())
        << "both share one image asset";
}

// Reads the file as raw bytes, without newline translation. A file that cannot be opened gives an
// empty list, just as an empty file does, so the tests ask exists() when they have to tell the two
// apart.
std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole content, or creates the file; an empty list leaves a file of zero bytes.
// Failure is not returned, and the folder must exist already.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A picture that gives no pixels would make an object nobody sees: the
// author is told, by name and why, and the scene, the selection, the undo
// history and the file stay as they were. Dropped again once mended, it
// is placed.
TEST_F(SceneAddTest, APictureThatCannotBeReadIsToldNotPlaced) {
    const std::string hero = dir / "Art/Hero.png";
    const std::vector<uint8_t> good = FileBytes(hero);
    // The first case cuts this file at 60 bytes, which damages it only if it is longer than that.
    ASSERT_GT(good.size(), 60u);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes; // empty: no file
        const char* reason;
    } cases[] = {
        {"broken.png", pictures::Cut(good, 60), "cannot be decoded"},
        {"notes.png", pictures::Text("not a picture\r\nat all\n"), "cannot be decoded"},
        {"huge.bmp", pictures::BmpDeclaring(16384, 4096, 4, 0), "cannot hold"},
        {"gone.png", {}, "cannot be read"},
    };
    std::vector<std::string>& alerts = Alerts();
    // A good picture goes first, so "as they were" is tested against a scene, a selection and an
    // undo history that hold something.
    Scene_add_image(hero.c_str(), 10, 10);
    Handle<GameObject> placed = selection->GetSelected(0);
    ASSERT_TRUE(placed.IsValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / (std::string("Art/") + c.name);
        // With no bytes nothing is written, so the path of gone.png names a file that does not
        // exist when it is dropped.
        if (!c.bytes.empty()) WriteBytes(path, c.bytes);
        // Clears the record of hook calls, not the editor's undo history, which still has the
        // first drop on top.
        Hooks() = HookLog();
        alerts.clear();
        // Twice: a file already tried is read again, and told again.
        for (int drop = 0; drop < 2; ++drop) Scene_add_image(path.c_str(), 300, 200);
        EXPECT_EQ(SavedCount(), 1) << "no object is left on the stage";
        EXPECT_EQ(SelectedIds(), std::vector<int64_t>{placed.GetId()});
        EXPECT_TRUE(Hooks().undoLabels.empty()) << "no undo step";
        EXPECT_EQ(Hooks().documentChanged, 0);
        // Still the name of the first drop's step: the refused drops have neither added a step nor
        // removed that one.
        EXPECT_STREQ(Edit_get_undo_name(), "Add Image");
        ASSERT_EQ(alerts.size(), 2u);
        // rfind with position 0 looks for the text at the very start only, so this is a prefix
        // test. The escapes are the UTF-8 bytes of curly quotes; the name is joined as a separate
        // string because a hex escape would swallow letters such as the "b" of broken.png.
        EXPECT_EQ(alerts[0].rfind(std::string("The picture \xE2\x80\x9C") + c.name + "\xE2\x80\x9D cannot be placed", 0), 0u)
            << alerts[0];
        EXPECT_NE(alerts[0].find(c.reason), std::string::npos) << alerts[0];
        // Also holds for the missing file: the attempt to place it must not create it.
        EXPECT_EQ(std::filesystem::exists(path), !c.bytes.empty());
        if (!c.bytes.empty()) {
            EXPECT_EQ(FileBytes(path), c.bytes) << "the file stays as it was";
        }
    }

    // Mended where it lies, the same file is placed with its pixels.
    const std::string broken = dir / "Art/broken.png";
    WriteBytes(broken, good);
    Scene_add_image(broken.c_str(), 300, 200);
    // The first picture and the mended one; the eight refused drops in between count for nothing.
    ASSERT_EQ(SavedCount(), 2);
    Handle<RenderImageComponent> image = selection->GetSelected(0)->GetComponent<RenderImageComponent>();
    ASSERT_TRUE(image.IsValid());
    ExpectNear(image->GetImagePixelSize(), {64, 32}, 0.0f);
    EXPECT_STREQ(Edit_get_undo_name(), "Add Image");
}

// A font the glyph reader refuses (CFF outlines, as most .otf files hold;
// an empty file) would make a text box that shows nothing, and a snippet
// that cannot be read makes no object: each is told, by name and why, and
// the scene, the selection and the undo history stay as they were. Mended
// where it lies, the font makes its text box.
TEST_F(SceneAddTest, AFontOrSnippetThatMakesNoObjectIsToldNotPlaced) {
    using namespace PLTest::fonts;
    const Bytes trueType = ReadableFont({SimpleGlyph()});
    Bytes cff = trueType;
    // Turns the readable font into one with CFF outlines by name only: the first four bytes become
    // "OTTO", the mark of such files, and the directory entry "glyf" is renamed "CFF ". Tags are
    // exactly four bytes, hence the trailing space and no terminator. The length stays the same,
    // and the reader finds no 'glyf' table.
    std::memcpy(cff.data(), "OTTO", 4);
    std::memcpy(&cff[RecordOf(cff, "glyf")], "CFF ", 4);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        // Needed beside the bytes because empty.ttf and gone.ttf both have none: the first is a
        // file of zero bytes, the second no file at all.
        bool written; // else no file
        std::function<void(const char*)> drop;
        const char* message;
        // The start of the reason, up to where the test is sure of it: for notes.snip it ends at
        // "It cannot be read: ", and what follows is left open.
        const char* detail;
    } cases[] = {
        {"Icons.ttf", cff, true, [](const char* p) { Scene_add_font(p, 300, 200); }, "The font ",
         "It has no 'glyf' table: only TrueType outlines are read."},
        {"empty.ttf", {}, true, [](const char* p) { Scene_add_font(p, 300, 200); }, "The font ", "It is empty."},
        {"gone.ttf", {}, false, [](const char* p) { Scene_add_font(p, 300, 200); }, "The font ",
         "The file cannot be read."},
        {"notes.snip", pictures::Text("not a snippet\n"), true, [](const char* p) { Scene_add_snippet(p, 300, 200); },
         "The snippet ", "It cannot be read: "},
        {"empty.snip", {}, true, [](const char* p) { Scene_add_snippet(p, 300, 200); }, "The snippet ",
         "It cannot be read: the file is empty."},
        {"gone.snip", {}, false, [](const char* p) { Scene_add_snippet(p, 300, 200); }, "The snippet ",
         "The file cannot be read."},
    };
    const std::string hero = dir / "Art/Hero.png";
    Scene_add_image(hero.c_str(), 10, 10);
    Handle<GameObject> placed = selection->GetSelected(0);
    ASSERT_TRUE(placed.IsValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / (std::string("Art/") + c.name);
        if (c.written) WriteBytes(path, c.bytes);
        Hooks() = HookLog();
        // Emptied once per case, before both drops, so the two alerts expected below are one for
        // each drop.
        Alerts().clear();
        // Twice: a file already tried is read again, and told again.
        for (int drop = 0; drop < 2; ++drop) c.drop(path.c_str());
        EXPECT_EQ(SavedCount(), 1) << "no object is left on the stage";
        EXPECT_EQ(SelectedIds(), std::vector<int64_t>{placed.GetId()});
        EXPECT_TRUE(Hooks().undoLabels.empty()) << "no undo step";
        EXPECT_EQ(Hooks().documentChanged, 0);
        ASSERT_EQ(Alerts().size(), 2u);
        // For empty.ttf this gives: The font “empty.ttf” cannot be placed on the stage. | It is
        // empty.
        const std::string told = std::string(c.message) + "\xE2\x80\x9C" + c.name +
                                 "\xE2\x80\x9D cannot be placed on the stage. | " + c.detail;
        // Compares the beginning only, since more text follows the reason. An alert shorter than
        // expected is no problem for substr and simply fails the comparison.
        EXPECT_EQ(Alerts()[0].substr(0, told.size()), told);
        // Starts with the full stop that closes the reason, so it also shows that the open-ended
        // reason of notes.snip finishes as a sentence before this one.
        EXPECT_NE(Alerts()[0].find(". Nothing was added to the scene, and the file stays as it is."), std::string::npos)
            << Alerts()[0];
        EXPECT_EQ(std::filesystem::exists(path), c.written);
        if (c.written) {
            EXPECT_EQ(FileBytes(path), c.bytes) << "the file stays as it was";
        }
    }

    // The same path the loop was refused on twice, now with the bytes from before the tags were
    // changed.
    WriteBytes(dir / "Art/Icons.ttf", trueType);
    Alerts().clear();
    Scene_add_font((dir / "Art/Icons.ttf").c_str(), 300, 200);
    EXPECT_TRUE(Alerts().empty());
    ASSERT_EQ(SavedCount(), 2);
    Handle<TextComponent> text = selection->GetSelected(0)->GetComponent<TextComponent>();
    ASSERT_TRUE(text.IsValid());
    // A text component alone is not enough: the font must be set before it can be asked whether it
    // loaded.
    ASSERT_TRUE(text->font.IsValid());
    EXPECT_TRUE(text->font->IsLoaded());
    EXPECT_STREQ(Edit_get_undo_name(), "Create Text Box");
}

// A flipbook import that stops at any of its frames leaves nothing behind:
// no object, no undo step, the scene as it was; the author is told the frame
// and why. Mended, the same folder is placed with every frame, drawn.
TEST_F(SceneAddTest, AFlipbookThatStopsAtAnyFrameAddsNothing) {
    const std::vector<uint8_t> good = FileBytes(dir / "Art/a.png");
    const uint8_t red[4] = {255, 0, 0, 255};
    // Twice as wide as the 8 x 8 frames, for the case where the second frame reads well but does
    // not fit the first.
    ASSERT_TRUE(WritePng(dir / "Art/wide.png", 16, 8, red));
    // Each in a folder of its own: the asset database keeps what it read.
    const struct {
        const char* folder;
        std::vector<uint8_t> first, second; // empty: no file
        // The frame the alert must name, by its key in the project: the first one that fails, in
        // the order the frames were passed.
        const char* stoppedAt;
        const char* reason;
    } cases[] = {
        {"frames_mixed", good, pictures::Cut(good, 60), "frames_mixed/b.png", "the file ends before its picture does"},
        {"frames_first", pictures::Cut(good, 60), good, "frames_first/a.png", "the file ends before its picture does"},
        {"frames_sizes", good, FileBytes(dir / "Art/wide.png"), "frames_sizes/b.png", "size differs from the first"},
        {"frames_gone", good, {}, "frames_gone/b.png", "cannot be read"},
    };
    std::vector<std::string>& alerts = Alerts();
    const std::string before = dir / "before.pls", after = dir / "after.pls";
    // The empty scene as a file, saved once before the loop; each case saves again afterwards, and
    // the two files must match byte for byte.
    ASSERT_TRUE(Scene_save(before.c_str(), 0));
    Project_mark_saved();
    // The import runs in jobs while frames go by. The limit of 20 frames turns an import that
    // never ends into a failed check instead of a test that hangs.
    auto importEnds = [&] {
        for (int i = 0; i < 20 && root->jobManager->GetJobCount() > 0; ++i) Frame(0);
        EXPECT_EQ(root->jobManager->GetJobCount(), 0);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        std::filesystem::create_directories(dir / c.folder);
        const std::string a = dir / (std::string(c.folder) + "/a.png"), b = dir / (std::string(c.folder) + "/b.png");
        WriteBytes(a, c.first);
        // In frames_gone the second file is never written, so its path is passed to the import but
        // cannot be read.
        if (!c.second.empty()) WriteBytes(b, c.second);
        const char* frames[] = {a.c_str(), b.c_str()};
        Hooks() = HookLog();
        alerts.clear();
        Scene_add_flipbook(frames, 2, 40, 20);
        importEnds();
        // One more frame after the last job, so that anything the import might still leave behind
        // has had its turn before the checks.
        Frame(0);
        EXPECT_EQ(SavedCount(), 0) << "no object";
        EXPECT_EQ(selection->GetCount(), 0);
        EXPECT_TRUE(Hooks().undoLabels.empty()) << "no undo step";
        // A null name: the history is empty, since this test has not yet made any edit that
        // succeeded.
        EXPECT_FALSE(Edit_get_undo_name());
        EXPECT_FALSE(Project_is_dirty());
        // One alert for the whole import, however many frames it was given.
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].rfind(std::string("The flipbook import stopped at \xE2\x80\x9C") + c.stoppedAt + "\xE2\x80\x9D.", 0),
                  0u)
            << alerts[0];
        EXPECT_NE(alerts[0].find(c.reason), std::string::npos) << alerts[0];
        ASSERT_TRUE(Scene_save(after.c_str(), 0));
        EXPECT_EQ(FileBytes(after), FileBytes(before)) << "the scene file is unchanged";
    }

    // Mended where it lies, the first folder is placed, every frame read,
    // as one step, and drawn.
    const std::string a = dir / "frames_mixed/a.png", b = dir / "frames_mixed/b.png";
    // Only b.png was damaged in this folder; a.png was good from the start and was already read by
    // the stopped import.
    WriteBytes(b, good);
    const char* frames[] = {a.c_str(), b.c_str()};
    Hooks() = HookLog();
    Scene_add_flipbook(frames, 2, 40, 20);
    importEnds();
    ASSERT_EQ(SavedCount(), 1);
    ASSERT_EQ(selection->GetCount(), 1);
    Handle<GameObject> placed = selection->GetSelected(0);
    Handle<FlipbookComponent> flipbook = placed->GetComponent<FlipbookComponent>();
    ASSERT_TRUE(flipbook.IsValid());
    EXPECT_EQ(flipbook->GetFrameCount(), 2);
    ASSERT_TRUE(flipbook->displayImage.IsValid());
    // The object draws through its image component, so that component must point to the very image
    // the flipbook shows its frames in.
    EXPECT_EQ(placed->GetComponent<RenderImageComponent>()->image.GetId(), flipbook->displayImage.GetId());
    EXPECT_EQ(Hooks().undoLabels, std::vector<std::string>{"Add Flipbook"});
    Frame(0);
    bool drawn = false;
    // The scene was empty before this import, so an item at the layer can only be the flipbook's.
    for (const DrawItem& item : StageItems()) drawn |= item.sortKey == placed->layer;
    EXPECT_TRUE(drawn);
}

// A flipbook made from a folder whose pictures objects on the stage show
// (every frame, or the first or the last alone) leaves those pictures
// drawn: the import lets go of the pixels only of the frames it read itself.
TEST_F(SceneAddTest, AFlipbookOfPicturesTheStageShowsLeavesThemDrawn) {
    const uint8_t red[4] = {255, 0, 0, 255};
    int row = 0;
    // Indices of the frames that are placed as pictures first: all three, then the first alone,
    // then the last alone, so that a mistake at either end of the list shows.
    for (const std::vector<int>& shown : {std::vector<int>{0, 1, 2}, std::vector<int>{0}, std::vector<int>{2}}) {
        SCOPED_TRACE(::testing::PrintToString(shown));
        // A folder of its own: the asset database keeps what it read.
        const std::string folder = "Walk" + std::to_string(row++);
        std::filesystem::create_directories(dir / folder);
        const std::string frames[] = {dir / (folder + "/a.png"), dir / (folder + "/b.png"), dir / (folder + "/c.png")};
        for (const std::string& frame : frames) ASSERT_TRUE(WritePng(frame, 8, 8, red));
        // Plain pointers into the strings of `frames`, which lives until the end of the round and
        // so outlasts the import.
        const char* paths[] = {frames[0].c_str(), frames[1].c_str(), frames[2].c_str()};
        std::vector<Handle<GameObject>> objects;
        for (const int frame : shown) {
            // Frames 0, 1 and 2 land at x = 0, 40 and 80, the flipbook later at 200.
            Scene_add_image(paths[frame], 40 * frame, 0);
            ASSERT_EQ(selection->GetCount(), 1);
            objects.push_back(selection->GetSelected(0));
        }
        Scene_add_flipbook(paths, 3, 200, 0);
        for (int i = 0; i < 20 && root->jobManager->GetJobCount() > 0; ++i) Frame(0);
        ASSERT_EQ(selection->GetCount(), 1);
        // The import must have read all three frames; had it stopped early, the pictures left
        // drawn would prove nothing about letting go of pixels.
        ASSERT_EQ(selection->GetSelected(0)->GetComponent<FlipbookComponent>()->GetFrameCount(), 3);
        Frame(0);
        const std::vector<DrawItem> items = StageItems();
        for (const Handle<GameObject>& object : objects) {
            // Both are asked: the image still has its pixels, and the frame just run has an item
            // at the object's layer.
            EXPECT_TRUE(object->GetComponent<RenderImageComponent>()->image->IsLoaded()) << object->GetName()->CStr();
            EXPECT_TRUE(std::any_of(items.begin(), items.end(),
                                    [&](const DrawItem& item) { return item.sortKey == object->layer; }))
                << object->GetName()->CStr() << " is drawn";
        }
        // Takes back the flipbook, then each picture: four steps in the first round, two in the
        // others. The next round starts on an empty stage.
        Edit_Undo();
        for (size_t i = 0; i < objects.size(); ++i) Edit_Undo();
    }
}

// One table row per command, each run in a fresh scene and held to the same list of checks. A new
// command that makes an object needs a row here.
TEST_F(SceneAddTest, EveryCommandBuildsItsObject) {
    // A snippet whose root has two children, registered under its key.
    Handle<SnippetAsset> snippet = root->assetDatabase->FindOrAddEmpty<SnippetAsset>("Parts/Pair.plsn");
    {
        Handle<GameObject> top = NewObject<GameObject>(0);
        top->SetName("Pair");
        for (const char* name : {"Left", "Right"}) {
            Handle<GameObject> child = NewObject<GameObject>(0);
            child->SetName(name);
            // The tree is linked by hand in both directions: the child gets its parent and the
            // parent's id, and the parent gets the child. Capturing the top object then takes the
            // children along.
            child->parent = top;
            child->parentId = top->uniqueId;
            top->InsertChild(child, -1);
        }
        snippet->CaptureObject(top);
    }
    // Locals that the rows' lambdas capture by reference, so the rows can only be run while this
    // test's scope lasts.
    const std::string hero = dir / "Art/Hero.png";
    const std::string font = std::string("__Internal/KleeOne-SemiBold.ttf");
    const std::string a = dir / "Art/a.png", b = dir / "Art/b.png", c = dir / "Art/c.png";
    const char* frames[] = {a.c_str(), b.c_str(), c.c_str()};

    struct Row {
        const char* name;
        std::function<void()> run;
        // In the order sent. Some commands report two, because they make their object through
        // Scene_create_game_object, which sends an event of its own.
        std::vector<std::string> events;
        Vec2 position; // world; for a drop, the stage point dropped on
        bool dropped;  // placed under the drop point through the camera
        const char* objectName;
        std::vector<uint32_t> components;
        int32_t boundsKind; // -1: no bounds component
        // Compared point by point and in order; empty for the rows whose object has no bounds
        // points.
        PointList boundsPoints;
        const char* label;
    };
    const uint32_t kImage = RenderImageComponent::kTypeCode, kBounds = RenderBoundsComponent::kTypeCode;
    // A square of 400 x 400 around the object's own position.
    const PointList square{{-200, -200}, {-200, 200}, {200, 200}, {200, -200}};
    const std::vector<Row> rows = {
        {"image", [&] { Scene_add_image(hero.c_str(), 40, 20); }, {"Scene_add_image"}, {40, 20}, true, "Hero",
         {kImage, kBounds}, 4, {}, "Add Image"},
        {"flipbook",
         [&] {
             // The command returns before the object exists, so the row runs the import's jobs to
             // their end itself, and the checks below find the object as they do for the other
             // commands.
             Scene_add_flipbook(frames, 3, 40, 20);
             while (root->jobManager->GetJobCount() > 0) root->jobManager->Update();
         },
         {"Scene_add_flipbook"}, {40, 20}, true, "a",
         {kImage, kBounds, FlipbookComponent::kTypeCode}, 4, {}, "Add Flipbook"},
        {"sound", [&] { Scene_add_sound((dir / "Sound/beep.wav").c_str(), 40, 20); }, {"Scene_add_sound"},
         {40, 20}, true, "beep", {SoundComponent::kTypeCode}, -1, {}, "Add Sound"},
        {"font", [&] { Scene_add_font(font.c_str(), 40, 20); }, {"Scene_add_font"}, {40, 20}, true,
         "Untitled Game Object", {TextComponent::kTypeCode, kBounds}, 2, {}, "Create Text Box"},
        {"snippet", [&] { Scene_add_snippet("Parts/Pair.plsn", 40, 20); }, {"Scene_add_snippet"}, {40, 20}, true, "Pair",
         {}, -1, {}, "Place Snippet"},
        {"region", [] { Scene_add_region(); }, {"Scene_add_region"}, {512, 342}, false, "Untitled Game Object",
         {kBounds, HitRegionComponent::kTypeCode}, 1, square, "Create Region"},
        {"button", [] { Scene_add_button(0, 0); }, {"Scene_add_button"}, {0, 0}, false, "Untitled Game Object",
         {kBounds, ButtonComponent::kTypeCode}, 2, {}, "Add Button"},
        {"created", [] { Scene_create_game_object("Made"); }, {"Scene_create_game_object"}, {0, 0}, false,
         "Untitled Game Object", {kBounds}, 1, {}, "Made"},
        {"empty", [] { Scene_add_empty_game_object(); }, {"Scene_add_empty_game_object", "Scene_create_game_object"},
         {0, 0}, false, "Untitled Game Object", {kBounds}, 1, {}, "Create Empty Object"},
        {"effect", [] { Object_add_render_effect(); }, {"Object_add_render_effect", "Scene_create_game_object"},
         {0, 0}, false, "Untitled Game Object", {kBounds, RenderEffectComponent::kTypeCode}, 1, {}, "Create Effect Layer"},
    };
    // The drops convert through the camera: pan and zoom it so the rule shows.
    camera->SetPosition({100, 50});
    camera->SetZoom(2.0f);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new scene per row, so that exactly one selected object and one saved object can be
        // expected each time.
        NewScene(root);
        Hooks() = HookLog();
        const size_t mark = Events().size();
        row.run();
        EXPECT_EQ(NewEvents(mark), row.events);
        ASSERT_EQ(selection->GetCount(), 1);
        Handle<GameObject> object = selection->GetSelected(0);
        ASSERT_TRUE(object.IsValid());
        EXPECT_TRUE(object->GetScene().IsValid());
        // Drops go through the camera; the other commands use a fixed world place, such as (512,
        // 342) for a region, whatever the pan and zoom.
        const Vec2 expected = row.dropped ? camera->ScreenToWorld(row.position) : row.position;
        if (row.dropped) {
            // Guards the test itself: if the camera left the point where it was, a command that
            // ignored it would pass too.
            ASSERT_GT(std::abs(expected.x - row.position.x) + std::abs(expected.y - row.position.y), 1.0f)
                << "the camera's pan and zoom move the drop point";
        }
        ExpectNear(object->GetWorldPosition(), expected, 1e-4f, row.name);
        EXPECT_STREQ(object->GetName()->CStr(), row.objectName);
        // A snippet brings its children with it, so it has more than one object, and its row
        // leaves the component list empty.
        if (std::string(row.name) != "snippet") {
            EXPECT_EQ(ComponentTypes(object), row.components);
            EXPECT_EQ(SavedCount(), 1);
        }
        Handle<RenderBoundsComponent> bounds = object->GetComponent<RenderBoundsComponent>();
        EXPECT_EQ(bounds.IsValid() ? bounds->kind : -1, row.boundsKind);
        EXPECT_EQ(object->GetBoundsPoints(), row.boundsPoints);
        EXPECT_EQ(Hooks().undoLabels, std::vector<std::string>{row.label});
        EXPECT_EQ(Hooks().documentChanged, 1);
    }
}

// Pins down the starting values an author gets, and that a flipbook is put in the scene at the end
// of its import and not when the command returns.
TEST_F(SceneAddTest, ValuesOfTheFlipbookTheTextBoxAndTheSnippet) {
    const std::string a = dir / "Art/a.png", b = dir / "Art/b.png", c = dir / "Art/c.png";
    const char* frames[] = {a.c_str(), b.c_str(), c.c_str()};
    Scene_add_flipbook(frames, 3, 0, 0);
    EXPECT_EQ(SavedCount(), 0) << "placed once every frame is read";
    EXPECT_GT(root->jobManager->GetJobCount(), 0) << "the import has started";
    while (root->jobManager->GetJobCount() > 0) root->jobManager->Update();
    ASSERT_EQ(selection->GetCount(), 1);
    Handle<FlipbookComponent> flipbook = selection->GetSelected(0)->GetComponent<FlipbookComponent>();
    ASSERT_TRUE(flipbook.IsValid());
    EXPECT_EQ(flipbook->GetFrameCount(), 3);
    EXPECT_FLOAT_EQ(flipbook->framesPerSecond, 20.0f);
    ASSERT_EQ(flipbook->files.size(), 3u);
    // The frames are kept by key, relative to the project folder, although full paths were passed,
    // and in the order given.
    EXPECT_STREQ(flipbook->files[0]->CStr(), "Art/a.png");
    EXPECT_STREQ(flipbook->files[1]->CStr(), "Art/b.png");
    EXPECT_STREQ(flipbook->files[2]->CStr(), "Art/c.png");

    const size_t before = static_cast<size_t>(SavedCount());
    // A count of zero or below must stop the command before it reads the list, even though the
    // pointer here is a good one.
    Scene_add_flipbook(frames, 0, 0, 0);
    Scene_add_flipbook(frames, -2, 0, 0);
    EXPECT_EQ(static_cast<size_t>(SavedCount()), before) << "no paths: nothing made";

    Scene_add_font("__Internal/KleeOne-SemiBold.ttf", 5, 6);
    Handle<TextComponent> text = selection->GetSelected(0)->GetComponent<TextComponent>();
    ASSERT_TRUE(text.IsValid());
    EXPECT_TRUE(text->font.IsValid());
    EXPECT_EQ(text->size, 36);
    EXPECT_FLOAT_EQ(text->boxWidth, 700.0f);
    EXPECT_FLOAT_EQ(text->boxHeight, 300.0f);
    EXPECT_EQ(text->textKey, "Lorem Ipsum");
}

TEST_F(SceneAddTest, PlacingASnippetRecordsTheWholeTree) {
    Handle<SnippetAsset> snippet = root->assetDatabase->FindOrAddEmpty<SnippetAsset>("Parts/Pair.plsn");
    {
        Handle<GameObject> top = NewObject<GameObject>(0);
        top->SetName("Pair");
        for (const char* name : {"Left", "Right"}) {
            Handle<GameObject> child = NewObject<GameObject>(0);
            child->SetName(name);
            child->parent = top;
            child->parentId = top->uniqueId;
            // -1 puts the child after those already there: "Left", inserted first, is at index 0
            // further down.
            top->InsertChild(child, -1);
        }
        snippet->CaptureObject(top);
    }
    Scene_add_snippet("Parts/Pair.plsn", 70, 80);
    Handle<GameObject> top = selection->GetSelected(0);
    ASSERT_TRUE(top.IsValid());
    // The camera is left as the fixture set it, and there the stage point and the world place have
    // the same numbers.
    ExpectNear(top->GetWorldPosition(), {70, 80}, 1e-4f);
    ASSERT_EQ(top->GetChildren().size(), 2u);
    // A copy of the handles from before the undo, used after the redo to show that the same
    // children return in the same order.
    const std::vector<Handle<GameObject>> children = top->GetChildren();
    // The top object and its two children; one undo has to take out all three, and one redo has to
    // bring them back.
    EXPECT_EQ(SavedCount(), 3);
    Edit_Undo();
    EXPECT_EQ(SavedCount(), 0) << "the whole tree leaves";
    Edit_Redo();
    EXPECT_EQ(SavedCount(), 3);
    ASSERT_EQ(top->GetChildren().size(), 2u);
    EXPECT_EQ(top->GetChildren()[0], children[0]);
    EXPECT_EQ(top->GetChildren()[1], children[1]);
    EXPECT_STREQ(top->GetChildren()[0]->GetName()->CStr(), "Left");
}

// The same commands in two situations: with a play root, where they make objects but leave no undo
// step, and with no scene open, where they make nothing and the drops are told.
TEST_F(SceneAddTest, PlayRootAndNoScene) {
    const std::string hero = dir / "Art/Hero.png";
    const std::vector<std::pair<const char*, std::function<void()>>> commands = {
        {"Scene_add_image", [&] { Scene_add_image(hero.c_str(), 1, 2); }},
        {"Scene_add_region", [] { Scene_add_region(); }},
        {"Scene_add_button", [] { Scene_add_button(0, 0); }},
        {"Scene_add_empty_game_object", [] { Scene_add_empty_game_object(); }},
        {"Object_add_render_effect", [] { Object_add_render_effect(); }},
        {"Scene_add_font", [] { Scene_add_font("__Internal/KleeOne-SemiBold.ttf", 0, 0); }},
        {"Scene_add_sound", [&] { Scene_add_sound((dir / "x.wav").c_str(), 0, 0); }},
    };
    // A play root: the object is made in the play scene and selected there.
    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    play->project->usageStatistics = 1;
    NewScene(play);
    // The fixture's `scene` now means the play scene; it is held under a name of its own for the
    // checks.
    Handle<Scene> playScene = scene;
    for (const auto& [name, run] : commands) {
        SCOPED_TRACE(name);
        Hooks() = HookLog();
        // The play scene is not renewed between commands, so objects pile up and the count is
        // compared with the one just before.
        const int before = playScene->GetObjectCount();
        run();
        EXPECT_EQ(playScene->GetObjectCount(), before + 1);
        ASSERT_TRUE(play->selectionManager.IsValid());
        ASSERT_EQ(play->selectionManager->GetCount(), 1);
        // Selected in the play root's own selection and belonging to the play scene, so the object
        // has not ended up in the edited document.
        EXPECT_EQ(play->selectionManager->GetSelected(0)->GetScene().GetId(), playScene.GetId());
        EXPECT_TRUE(Hooks().undoLabels.empty());
        EXPECT_EQ(Hooks().documentChanged, 0);
    }
    // Asked of the editor's root: after the whole row of commands in the play root, its history is
    // still empty.
    EXPECT_EQ(root->undoManager->GetUndoName(), nullptr);
    // This handle is let go before the play root is unregistered; the rest of the test works with
    // the editor's root.
    play.Reset();
    UnregisterAppRoot(GetPlayerPool());

    // No current scene (as the editor starts): nothing made, the usage event
    // still goes out, and a drop on the stage is told, naming the file (a
    // flipbook its folder).
    root->sceneManager->SetScene(Handle<SceneAsset>());
    ASSERT_FALSE(root->sceneManager->GetCurrentScene().IsValid());
    const std::string a = dir / "Art/a.png";
    const char* frames[] = {a.c_str()};
    // The commands from above plus the two that are run only without a scene. The added lambdas
    // refer to `frames` and `dir`, which must outlive the loop.
    std::vector<std::pair<const char*, std::function<void()>>> all = commands;
    all.push_back({"Scene_add_flipbook", [&] { Scene_add_flipbook(frames, 1, 0, 0); }});
    all.push_back({"Scene_add_snippet", [&] { Scene_add_snippet((dir / "Parts/Pair.snip").c_str(), 0, 0); }});
    // The commands that drop a file, with the name the alert must show. Those missing here take no
    // file and must stay silent without a scene.
    const std::map<std::string, std::string> told = {
        {"Scene_add_image", "Hero.png"}, {"Scene_add_font", "KleeOne-SemiBold.ttf"}, {"Scene_add_sound", "x.wav"},
        {"Scene_add_flipbook", "Art"},   {"Scene_add_snippet", "Pair.snip"},
    };
    for (const auto& [name, run] : all) {
        SCOPED_TRACE(name);
        const size_t mark = Events().size();
        Hooks() = HookLog();
        Alerts().clear();
        run();
        const std::vector<std::string> sent = NewEvents(mark);
        ASSERT_FALSE(sent.empty());
        // Only the first event is compared, because a command such as Scene_add_empty_game_object
        // may send a second one after its own.
        EXPECT_EQ(sent.front(), name);
        EXPECT_TRUE(Hooks().undoLabels.empty());
        if (!told.count(name)) {
            EXPECT_TRUE(Alerts().empty());
            continue;
        }
        ASSERT_EQ(Alerts().size(), 1u);
        EXPECT_EQ(Alerts()[0], "\xE2\x80\x9C" + told.at(name) +
                                   "\xE2\x80\x9D cannot be placed on the stage. | No scene is open. Open one "
                                   "(double-click a .pls file in the Project pane) or make one (File > New Scene), "
                                   "then drop the file again.");
    }
    // Called directly, the maker answers with an invalid handle when there is no scene, so a
    // caller has to check the result before using it.
    EXPECT_FALSE(Scene_create_game_object("x").IsValid());
}

// The name is what follows the last '/', without its last extension: "Hero.walk.png" keeps
// "Hero.walk". A dot in a folder name does not count, a backslash is no separator, and ".png" or a
// path ending in '/' gives an empty name.
TEST(GetFileBaseNameTest, Table) {
    const std::pair<const char*, const char*> cases[] = {
        {"Art/Hero.walk.png", "Hero.walk"}, {"Art/Hero", "Hero"}, {".png", ""}, {"Art/", ""},
        {"a.b.c", "a.b"},  {"dir.x/file", "file"}, {"dir\\Hero.png", "dir\\Hero"},
    };
    for (const auto& [path, base] : cases) EXPECT_EQ(GetFileBaseName(path), base) << path;
}

// Ten thousand zoom steps each way, held keys or wheel steps, stop at the
// zoom's bounds: a picture dropped then lands under the pointer with a
// finite place, and the saved scene reads back with it.
TEST_F(SceneAddTest, AfterTenThousandZoomStepsADropLandsUnderThePointerAndSavesFinite) {
    const std::string path = dir / "Art/Hero.png", saved = dir / "zoomed.pls";
    const struct {
        const char* what;
        uint64_t key;  // held for every step, or
        float scroll;  // one wheel step each frame
        float zoom;
    } rows[] = {
        {"Minus held", Key(kKeyMinus), 0.0f, CameraManager::kMinStageZoom},
        {"Equals held", Key(kKeyEquals), 0.0f, CameraManager::kMaxStageZoom},
        {"the wheel down", 0, -1.0f, CameraManager::kMinStageZoom},
        {"the wheel up", 0, 1.0f, CameraManager::kMaxStageZoom},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts from the same zoom and pan, so it does not inherit the bound the row
        // before it ran into.
        camera->ResetZoom();
        camera->SetPosition({130, -70});
        // The pointer rests on the point where the picture will be dropped, before the first zoom
        // step.
        Engine_pointerMove(300, 200, 0, 0);
        for (int i = 0; i < 10000; ++i) {
            // A wheel step is sent anew for each frame, while a key counts as held for as long as
            // its bit is passed to Frame.
            if (row.scroll != 0.0f) Engine_scroll(row.scroll);
            Frame(row.key);
        }
        // A frame with no key, so that the drop happens after the key has been let go.
        Frame(0);
        // Compared exactly: the zoom has to stop on the bound itself, not drift close to it over
        // the steps.
        EXPECT_EQ(camera->GetZoom(), row.zoom);
        Scene_add_image(path.c_str(), 300, 200);
        ASSERT_EQ(selection->GetCount(), 1);
        Handle<GameObject> hero = selection->GetSelected(0);
        const Vec2 at = hero->GetWorldPosition();
        ASSERT_TRUE(std::isfinite(at.x) && std::isfinite(at.y));
        // One stage pixel covers 1 / zoom world units, so the tolerance is divided by the zoom: a
        // thousandth of a pixel at either bound.
        ExpectNear(at, camera->ScreenToWorld({300, 200}), 1e-3f / row.zoom);
        ExpectNear(camera->WorldToScreen(at), {300, 200}, 1e-2f, "under the pointer");

        ASSERT_TRUE(Scene_save(saved.c_str(), 0));
        std::vector<uint8_t> bytes = FileBytes(saved);
        ASSERT_FALSE(bytes.empty());
        Handle<Archive> archive = NewObject<Archive>(0);
        // `bytes` owns its storage and frees it at the end of the round, so Read is given a new[]
        // copy instead; the test does not delete that copy.
        uint8_t* copy = new uint8_t[bytes.size()];
        std::memcpy(copy, bytes.data(), bytes.size());
        ASSERT_TRUE(archive->Read(copy, bytes.size()));
        // Read into a separate scene, so the object found there comes from the file and not from
        // the scene still open in the editor.
        Handle<Scene> read = NewObject<Scene>(0);
        read->Read(archive);
        Handle<GameObject> back = read->FindObjectById(hero->uniqueId);
        ASSERT_TRUE(back.IsValid());
        // No tolerance: the file must give back exactly the position that was saved, even at the
        // far ends of the zoom.
        ExpectNear(back->GetWorldPosition(), at, 0.0f, "the file holds the place");
        EXPECT_TRUE(std::isfinite(back->GetWorldRotation()));
        EXPECT_TRUE(std::isfinite(back->GetWorldScale().x) && std::isfinite(back->GetWorldScale().y));
        // Takes the picture out again, so the next row saves a scene with just its own.
        Edit_Undo();
    }
}

} // namespace
} // namespace PL::test
