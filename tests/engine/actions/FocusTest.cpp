// The Focusable component and Tab navigation through the engine's frame entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ComponentFixtures.h"
#include "engine/actions/WaitAction.h"
#include "engine/entry/EngineEntry.h"
#include "engine/scene/FocusManager.h"
#include "engine/actions/FocusableComponent.h"
#include "engine/scene/TagComponent.h"
#include "support/ActionHarness.h"

namespace PL {
namespace {

using test::PlayHarness;

// Checks the Focusable component on its own, then the focus changes that Tab causes in whole
// engine frames. The first fixture covers the stored bytes, the editable fields and the export.
// The second derives from it, feeds key bits to the harness input and calls Engine_tick, after
// which the focus manager follows the neighbour ids of the focused object. Probes in the lost and
// acquired sequences write to a shared log, so the order of entries there shows the order in which
// the sequences ran.
class FocusableTest : public ::testing::Test {
protected:
    PlayHarness h;
    test::LogCapture logs;

    // Creates the object by type code, as a loader would. If the code produced another class, the
    // dynamic_cast would yield null instead of a mistyped handle.
    template <class T>
    Handle<T> Make() {
        return Handle<T>(dynamic_cast<T*>(CreateObject(T::kTypeCode, h.pool)));
    }
    Handle<StringObject> Normalized(const char* text) {
        Handle<StringObject> s = StringObject::Create(h.pool, text);
        NormalizeTagName(s);
        return s;
    }
};

TEST_F(FocusableTest, FixtureIsWrittenByteForByte) {
    Handle<FocusableComponent> focus = Make<FocusableComponent>();
    // Each slot gets its own value, so two slots written in the wrong order would change the
    // bytes. Slot 0 is kNext with 0x1000 and slot 5 is kRight with 0x1005.
    for (int i = 0; i < FocusableComponent::kNeighbourCount; ++i) focus->neighbours[i] = 0x1000 + i;
    EXPECT_EQ(test::WrittenBytes(Handle<GameComponent>(focus)), test::ComponentFixtureBytes("focs.bin"));
    test::ExpectFixtureRoundTrip<FocusableComponent>("focs.bin", h.pool);
    Handle<FocusableComponent> read = test::ReadComponentFixture<FocusableComponent>("focs.bin", h.pool);
    EXPECT_EQ(read->neighbours[FocusableComponent::kNext], 0x1000u);
    EXPECT_EQ(read->neighbours[FocusableComponent::kRight], 0x1005u);
}

TEST_F(FocusableTest, FocusableFieldsNameLiveObjectsOnly) {
    Handle<GameObject> a = h.AddObject();
    Handle<GameObject> gone = h.AddObject();
    Handle<FocusableComponent> focus = a->AddComponent<FocusableComponent>();
    FieldValue* f = focus->GetFields(false);
    EXPECT_EQ(f[0].value.id, focus->focusAcquired.GetId());
    EXPECT_EQ(f[1].value.id, focus->focusLost.GetId());
    // Fields 0 and 1 are the two sequences; neighbour slot n is field n + 2. An unset neighbour is
    // 0 in the component but -1 in its field.
    for (int i = 2; i < 8; ++i) {
        EXPECT_EQ(f[i].objectReferenceMode, 2);
        EXPECT_EQ(f[i].value.id, -1);
    }

    focus->neighbours[FocusableComponent::kNext] = gone->GetUniqueId();
    // The component stores unique ids while the fields show handle ids, so reading a field
    // involves a lookup of the object.
    EXPECT_EQ(focus->GetFields(false)[2].value.id, gone.GetId());
    // The local handle still refers to the object, so the -1 comes from its removal from the scene
    // and not from the object ceasing to exist.
    h.scene->RemoveObject(gone);
    EXPECT_EQ(focus->GetFields(false)[2].value.id, -1) << "a deleted neighbour reads back as none";

    // Passing true gives an array that the caller owns, may edit and has to free; the arrays read
    // with false above are not freed.
    FieldValue* copy = focus->GetFields(true);
    copy[2].value.id = a.GetId();                       // next: a live object
    copy[3].value.id = focus->focusLost.GetId();        // previous: an action sequence
    copy[4].value.id = 987654321;                       // up: nothing
    // The call succeeds although two entries name no usable object; those neighbours simply become
    // 0.
    EXPECT_TRUE(focus->SetFields(copy));
    EXPECT_EQ(focus->neighbours[FocusableComponent::kNext], a->GetUniqueId());
    EXPECT_EQ(focus->neighbours[FocusableComponent::kPrevious], 0u);
    EXPECT_EQ(focus->neighbours[FocusableComponent::kUp], 0u);

    // An array of another class changes nothing.
    Handle<TagComponent> tag = Make<TagComponent>();
    FieldValue* other = tag->GetFields(true);
    focus->neighbours[FocusableComponent::kNext] = 77;
    EXPECT_FALSE(focus->SetFields(other));
    EXPECT_EQ(focus->neighbours[FocusableComponent::kNext], 77u);
    // Each array is freed with the descriptor of the class that produced it, because the two
    // classes have different fields.
    FreeFieldValues(other, tag->GetDescriptor());
    FreeFieldValues(copy, focus->GetDescriptor());
}

TEST_F(FocusableTest, FocusableExportPassesTheFlagToBothSequences) {
    Handle<FocusableComponent> focus = Make<FocusableComponent>();
    for (const Handle<ActionSequence>& sequence : {focus->focusAcquired, focus->focusLost}) {
        Handle<NotesAction> note(sequence->AddAction(NotesAction::kTypeCode));
        note->note = StringObject::Create(h.pool, "editor only");
    }
    for (uint8_t exportFlag : {uint8_t{0}, uint8_t{1}}) {
        // A new archive for each flag keeps the counts apart. With flag 0 there is one note from
        // each sequence, so 2; with flag 1 there are none, while both sequence chunks remain.
        Handle<Archive> archive = NewObject<Archive>(h.pool);
        focus->Write(archive, -1, exportFlag);
        EXPECT_EQ(archive->CountChunks(NotesAction::kTypeCode), exportFlag ? 0 : 2);
        EXPECT_EQ(archive->CountChunks(ActionSequence::kChunkTag), 2);
    }
}

// Tab navigation, one engine frame per step, with a probe in every sequence.
class FocusNavigationTest : public FocusableTest {
protected:
    // The probes are named after the object: "L+" is logged when L gains the focus and "L-" when
    // it loses it.
    Handle<GameObject> AddFocusable(const char* name, float x, float y) {
        Handle<GameObject> object = h.AddObject();
        object->SetWorldPosition({x, y});
        Handle<FocusableComponent> focus = object->AddComponent<FocusableComponent>();
        PlayHarness::AddProbe(focus->focusAcquired, (std::string(name) + "+").c_str());
        PlayHarness::AddProbe(focus->focusLost, (std::string(name) + "-").c_str());
        return object;
    }
    static Handle<FocusableComponent> Focus(const Handle<GameObject>& object) {
        return object->GetComponent<FocusableComponent>();
    }
    // One press takes two frames, down and up. Without the second, the next call would find Tab
    // still held instead of newly pressed.
    void PressTab(bool shift = false) {
        // The shifts are done in 64 bits because key codes go past 31; Shift is key 36.
        const uint64_t mask = (uint64_t{1} << kKeyTab) | (shift ? uint64_t{1} << kKeyShift : 0);
        h.Input().OnKeyDown(mask);
        Engine_tick();
        h.Input().OnKeyUp(mask);
        Engine_tick();
    }
    // An id of 0 means that nothing has the focus.
    uint64_t Focused() const { return h.root->focusManager->GetFocusedId(); }
    static std::vector<std::string> Probes() {
        std::vector<std::string> out;
        for (const test::ProbeEvent& e : test::ProbeLog())
            if (e.what == 'S') out.push_back(e.probe);
        return out;
    }
};

TEST_F(FocusNavigationTest, TabFollowsNextAndShiftTabPrevious) {
    // Engine_tick takes no root, so the harness root has to be the current one for the key presses
    // to reach it.
    ASSERT_EQ(GetCurrentAppRoot().GetId(), h.root.GetId());
    // 49.999996 is about 4e-6 below 50, close enough to count as the same height, so the smaller x
    // decides. D lies further left but much lower and is not chosen.
    Handle<GameObject> left = AddFocusable("L", -10, 49.999996f);
    Handle<GameObject> right = AddFocusable("R", 10, 50);
    Handle<GameObject> low = AddFocusable("D", -100, 0);
    // The links run L, D, R, against the positions on screen, so following geometry instead of the
    // neighbour ids would fail here.
    Focus(left)->neighbours[FocusableComponent::kNext] = low->GetUniqueId();
    Focus(low)->neighbours[FocusableComponent::kNext] = right->GetUniqueId();
    Focus(right)->neighbours[FocusableComponent::kPrevious] = low->GetUniqueId();

    Engine_tick();
    EXPECT_EQ(Focused(), 0u);
    PressTab();
    EXPECT_EQ(Focused(), left->GetUniqueId()) << "highest within 1e-5: the left one";
    PressTab();
    EXPECT_EQ(Focused(), low->GetUniqueId());
    PressTab();
    EXPECT_EQ(Focused(), right->GetUniqueId());
    PressTab(true);
    EXPECT_EQ(Focused(), low->GetUniqueId());
    // The first L+ has no lost entry before it because nothing was focused. Later moves log a
    // pair: L- D+, then D- R+, then R- D+ for Shift+Tab.
    EXPECT_EQ(Probes(), (std::vector<std::string>{"L+", "L-", "D+", "D-", "R+", "R-", "D+"}))
        << "lost runs before acquired";
}

TEST_F(FocusNavigationTest, DeadEndsAndSelfNeighbours) {
    Handle<GameObject> a = AddFocusable("A", 0, 10);
    Handle<GameObject> b = AddFocusable("B", 0, 0);
    PressTab();
    ASSERT_EQ(Focused(), a->GetUniqueId());
    test::ProbeLog().clear();

    PressTab(); // next is 0
    EXPECT_EQ(Focused(), a->GetUniqueId());
    Focus(a)->neighbours[FocusableComponent::kNext] = b->GetUniqueId();
    h.scene->RemoveObject(b);
    PressTab(); // next is gone
    EXPECT_EQ(Focused(), a->GetUniqueId());
    // A dead end leaves the focus in place without running A's lost sequence.
    EXPECT_TRUE(Probes().empty());

    // A self-neighbour runs lost then acquired, each only while stopped.
    Focus(a)->neighbours[FocusableComponent::kNext] = a->GetUniqueId();
    PressTab();
    EXPECT_EQ(Probes(), (std::vector<std::string>{"A-", "A+"}));
    test::ProbeLog().clear();
    // The wait comes after the "A-" probe. The next Tab therefore still logs "A-" and then leaves
    // the sequence waiting, which the Tab after that runs into.
    PlayHarness::AddWait(Focus(a)->focusLost, 100.0); // keeps it running
    PressTab();
    EXPECT_EQ(Probes(), (std::vector<std::string>{"A-", "A+"}));
    test::ProbeLog().clear();
    PressTab();
    EXPECT_EQ(Probes(), (std::vector<std::string>{"A+"})) << "the running lost sequence is not restarted";
}

TEST_F(FocusNavigationTest, AFocusedObjectWithoutFocusableBlocksTab) {
    Handle<GameObject> a = AddFocusable("A", 0, 10);
    Handle<GameObject> plain = h.AddObject();
    // The focus can be set on an object that has no Focusable component; Tab then finds no
    // neighbours to follow and does not fall back to the highest object.
    h.root->focusManager->SetFocus(plain);
    PressTab();
    EXPECT_EQ(Focused(), plain->GetUniqueId());
    EXPECT_TRUE(Probes().empty());
    // An empty handle clears the focus, after which Tab picks a starting object again.
    h.root->focusManager->SetFocus(Handle<GameObject>());
    PressTab();
    EXPECT_EQ(Focused(), a->GetUniqueId());
}

} // namespace
} // namespace PL
