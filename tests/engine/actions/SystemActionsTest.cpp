// Quit, Open URL, Adjust Window, Set Mouse Visibility and Show Ad in a play
// root with recording shell hooks and a platform that answers ads on demand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/actions/QuitAction.h"
#include "engine/core/Archive.h"
#include "support/ActionHarness.h"
#include "tests/engine/scene/SceneFileSupport.h"

namespace PL {
namespace {

using test::Add;
using test::PlayHarness;
using test::RecordingHooks;
using test::Starts;
using test::TestPlatform;

using Calls = std::vector<std::string>;

// Quit must never report itself finished. The probe behind it stays at zero starts and the
// sequence still counts as running after five frames, where an action that ended would let "after"
// start and the count fall to 0.
TEST(SystemActionsTest, QuitCallsTheHookOnceAndHoldsItsSequenceForGood) {
    PlayHarness h;
    RecordingHooks hooks;
    Handle<ActionSequence> s = h.NewSequence();
    Add<QuitAction>(s);
    PlayHarness::AddProbe(s, "after");
    h.Monitor().Run(s, h.AddObject());
    // One frame would be enough for the hook call. The extra four show that an action still
    // running does not call it again.
    h.Frames(5);
    EXPECT_EQ(RecordingHooks::Calls(), Calls{"quit"});
    EXPECT_EQ(Starts("after"), 0u);
    EXPECT_EQ(h.Monitor().GetRunningCount(), 1u);
    // The description comes from a second Quit in a sequence that is not run, so it cannot add a
    // hook call.
    EXPECT_STREQ(Add<QuitAction>(h.NewSequence())->Describe()->CStr(), "Quit the game");
}

// The URL reaches the hook byte for byte. Spaces, quotes, an escape and a semicolon are in the
// text so that any trimming, decoding or quoting on the way would show up in the comparison.
TEST(SystemActionsTest, OpenUrlHandsTheStoredTextUnchangedAndSkipsAnEmptyOne) {
    const struct {
        const char* url;
        Calls calls;
        const char* description;
    } cases[] = {
        {"", {}, "Open ???"},
        {"https://example.org/a b?q=\"1\"&x=%41;rm -rf", {"url:https://example.org/a b?q=\"1\"&x=%41;rm -rf"},
         "Open https://example.org/a b?q=\"1\"&x=%41;rm -rf"},
    };
    // The whole call log is compared, so each case relies on a new RecordingHooks starting with an
    // empty log. The first case expects no call at all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        PlayHarness h;
        RecordingHooks hooks;
        Handle<ActionSequence> s = h.NewSequence();
        Add<OpenURLAction>(s)->url->Set(c.url);
        PlayHarness::AddProbe(s, "after");
        h.Monitor().Run(s, h.AddObject());
        h.Frames(2);
        EXPECT_EQ(RecordingHooks::Calls(), c.calls);
        // Holds for both cases: the action ends after opening a URL and also when there is none,
        // so an empty text does not block the sequence.
        EXPECT_EQ(Starts("after"), 1u);
        Handle<OpenURLAction> action(s->GetAction(0));
        EXPECT_STREQ(action->Describe()->CStr(), c.description);
    }
}

TEST(SystemActionsTest, AdjustWindowPassesFullScreenOrWindowedAndDoesNothingWithoutAHook) {
    PlayHarness h;
    {
        // No hook installed, as in the editor: nothing happens and the list goes on.
        Handle<ActionSequence> s = h.NewSequence();
        Add<AdjustWindowAction>(s)->windowMode = 1;
        PlayHarness::AddProbe(s, "unhooked");
        h.Monitor().Run(s, h.AddObject());
        h.Frames(2);
        EXPECT_EQ(Starts("unhooked"), 1u);
    }
    // The hooks are installed only now, on the same harness. The action above has already run
    // without them, so the log compared below holds just the four calls of the next sequence.
    RecordingHooks hooks;
    Handle<ActionSequence> s = h.NewSequence();
    // Only 0 means full screen. Every other number is passed on as 1, so 7 and -1 arrive as
    // "window:1". Four calls within two frames also show that the action does not hold the list.
    for (int32_t mode : {0, 1, 7, -1}) Add<AdjustWindowAction>(s)->windowMode = mode;
    h.Monitor().Run(s, h.AddObject());
    h.Frames(2);
    EXPECT_EQ(RecordingHooks::Calls(), (Calls{"window:0", "window:1", "window:1", "window:1"}));
    // Index 2 is the action with mode 7, so the text must follow the same rule as the hook call
    // and not look for an exact 1.
    Handle<AdjustWindowAction> full(s->GetAction(0)), other(s->GetAction(2));
    EXPECT_STREQ(full->Describe()->CStr(), "Set the window to full screen mode.");
    EXPECT_STREQ(other->Describe()->CStr(), "Set the window to windowed mode.");
}

// The exported field means "hide" while the member means "visible": visible 1 exports as 0, and
// importing 1 stores visible 0. Both directions have to invert, or saving and loading the field
// would flip the setting.
TEST(SystemActionsTest, MouseVisibilityFieldHoldsTheInverseOfVisible) {
    PlayHarness h;
    Handle<ActionSequence> s = h.NewSequence();
    Handle<SetMouseVisibilityAction> hide = Add<SetMouseVisibilityAction>(s);
    // A new action shows the mouse, in its field and its text.
    EXPECT_EQ(hide->GetFields(false)[0].value.i, 0);
    EXPECT_STREQ(hide->Describe()->CStr(), "Show Mouse");

    // GetFields(true) gives a set of values the caller may change and must release with
    // FreeFieldValues. The sets asked for with false are only read in these tests and not
    // released.
    FieldValue* fields = hide->GetFields(true);
    fields[0].value.i = 1;
    ASSERT_TRUE(hide->SetFields(fields));
    FreeFieldValues(fields, hide->GetDescriptor());
    EXPECT_EQ(hide->visible, 0);
    EXPECT_STREQ(hide->Describe()->CStr(), "Hide Mouse");

    // The hiding action has to run first. Otherwise the visible mouse at the end would prove
    // nothing, as the second action could have done no work.
    h.Monitor().Run(s, h.AddObject());
    h.Frame();
    EXPECT_FALSE(h.Input().IsMouseVisible());

    Handle<ActionSequence> show = h.NewSequence();
    Add<SetMouseVisibilityAction>(show);
    h.Monitor().Run(show, h.AddObject());
    h.Frame();
    EXPECT_TRUE(h.Input().IsMouseVisible());
}

// [Show Ad (reward -> probe "reward", else -> probe "else"), probe "after"].
struct AdWorld {
    // With testPlatform false the root keeps the platform it was built with, and the platform
    // handle here stays null, so such tests must not use w.platform.
    explicit AdWorld(bool testPlatform, bool withChildren = true) {
        if (testPlatform) {
            platform = NewObject<TestPlatform>(h.pool);
            // The platform is replaced before anything runs, because the ad request goes to the
            // one the root holds when the action starts.
            h.root->platform = Handle<Platform>(platform);
        }
        s = h.NewSequence();
        ad = Add<ShowAdAction>(s);
        ad->placement->Set("level-end");
        if (withChildren) {
            PlayHarness::AddProbe(ad->reward, "reward");
            PlayHarness::AddProbe(ad->otherwise, "else");
        }
        PlayHarness::AddProbe(s, "after");
    }
    // The harness is declared first, so it is built before the handles below and destroyed after
    // them. They refer to objects made in its pool.
    PlayHarness h;
    Handle<TestPlatform> platform;
    Handle<ActionSequence> s;
    Handle<ShowAdAction> ad;
};

TEST(ShowAdActionTest, BasePlatformRunsElseInTheFirstUpdateThenTheListGoesOn) {
    AdWorld w(false);
    w.h.Monitor().Run(w.s, w.h.AddObject());
    w.h.Frame();
    // Answered inside Start; the sequence starts in the first Update.
    EXPECT_EQ(w.ad->pending, 0);
    EXPECT_EQ(Starts("else"), 1u);
    // The first frame only starts "else". The further frames let it end, after which the outer
    // list moves on to "after".
    w.h.Frames(3);
    EXPECT_EQ(Starts("reward"), 0u);
    EXPECT_EQ(Starts("after"), 1u);
    EXPECT_STREQ(w.ad->Describe()->CStr(), "Show Ad on 'level-end'");
}

// With no children there is nothing whose end the action could wait for, so it has to finish by
// itself.
TEST(ShowAdActionTest, BothSequencesEmptyIsDoneInTheFirstUpdate) {
    AdWorld w(false, false);
    w.h.Monitor().Run(w.s, w.h.AddObject());
    // Taken after Run but before the first frame, so the limit of two frames further down is
    // counted from the start of the sequence.
    const uint32_t started = w.h.FrameCount();
    w.h.Frames(3);
    ASSERT_EQ(Starts("after"), 1u);
    EXPECT_LE(test::FirstStart("after"), started + 2);
}

TEST(ShowAdActionTest, WaitsForTheAnswerAndRunsRewardForAViewedAd) {
    AdWorld w(true);
    w.h.Monitor().Run(w.s, w.h.AddObject());
    // Three frames without an answer must leave one request and a held list. The action neither
    // asks again each frame nor gives up.
    w.h.Frames(3);
    ASSERT_EQ(w.platform->requests.size(), 1u);
    EXPECT_EQ(w.platform->placements[0], "level-end");
    EXPECT_EQ(Starts("after"), 0u);

    // A second Start while pending asks for nothing more.
    w.ad->Start();
    EXPECT_EQ(w.platform->requests.size(), 1u);

    ASSERT_TRUE(w.platform->Answer(0x101)); // only the low byte counts
    // 0x101 & 0xFF is 1, the result for a viewed ad. Storing the whole number would give 257.
    EXPECT_EQ(w.ad->result, 1);
    w.h.Frames(3);
    EXPECT_EQ(Starts("reward"), 1u);
    EXPECT_EQ(Starts("else"), 0u);
    EXPECT_EQ(Starts("after"), 1u);
}

TEST(ShowAdActionTest, AnAnswerForADestroyedActionIsDropped) {
    AdWorld w(true);
    // Start is called directly, without the monitor. A running sequence would be held there too,
    // and dropping the two handles below would not destroy the action.
    w.ad->Start();
    ASSERT_EQ(w.platform->requests.size(), 1u);
    w.ad = Handle<ShowAdAction>();
    // The sequence holds the action as well, so both handles must go before the action is
    // destroyed with its request still open.
    w.s = Handle<ActionSequence>();
    // The record is freed and nothing is touched (ASan checks both).
    EXPECT_TRUE(w.platform->Answer(1));
    EXPECT_EQ(Starts("reward"), 0u);
}

// Stored forms.

std::vector<uint8_t> Written(const Handle<Action>& action) {
    // A new archive for each call keeps the image free of other records, so two images can be
    // compared byte for byte.
    Handle<Archive> archive = NewObject<Archive>(action->GetPool());
    action->Write(archive, -1, false);
    return ImageOf(*archive);
}

// Makes the object from its type code and reads the first top-level record, the one Written adds
// under parent -1. The code must belong to an Action, as the cast is unchecked. EXPECT is used
// because a fatal gtest assertion needs a function returning void.
Handle<Action> ReadBack(uint32_t code, const std::vector<uint8_t>& image, int32_t pool) {
    Handle<Archive> archive = NewObject<Archive>(pool);
    EXPECT_TRUE(ReadImage(*archive, image));
    Handle<Action> action(static_cast<Action*>(CreateObject(code, pool)));
    action->Read(archive, archive->GetChild(-1, 0));
    return action;
}

TEST(SystemActionsTest, StoredFormsRoundTripWithEveryFieldAwayFromItsDefault) {
    PlayHarness h;
    Handle<ActionSequence> s = h.NewSequence();
    Add<QuitAction>(s);
    Add<OpenURLAction>(s)->url->Set("https://example.org/");
    Add<AdjustWindowAction>(s)->windowMode = 1;
    Add<SetMouseVisibilityAction>(s)->visible = 0;
    Handle<ShowAdAction> ad = Add<ShowAdAction>(s);
    ad->wait = 0;
    ad->placement->Set("p1");
    PlayHarness::AddProbe(ad->reward, "r");
    Add<QuitAction>(ad->otherwise);
    for (int32_t i = 0; i < s->GetActionCount(); ++i) {
        Handle<Action> original(s->GetAction(i));
        SCOPED_TRACE(TagText(original->GetTypeCode()));
        const std::vector<uint8_t> image = Written(original);
        Handle<Action> copy = ReadBack(original->GetTypeCode(), image, h.pool);
        const ClassDescriptor* descriptor = original->GetDescriptor();
        FieldValue* x = original->GetFields(false);
        FieldValue* y = copy->GetFields(false);
        for (int32_t f = 0; f < descriptor->Count(); ++f) {
            // Child sequences are separate objects in the original and the copy, so their field
            // values are not compared. The rewritten image and the counts after the loop cover
            // them.
            if (descriptor->fields[f].kind == FieldKind::ACTION_OBJECT) continue;
            if (x[f].valueIsText) EXPECT_STREQ(x[f].value.text, y[f].value.text);
            else EXPECT_EQ(0, std::memcmp(x[f].value.bytes, y[f].value.bytes, 16));
        }
        // Writing the copy again must give the same bytes. This also catches differences in what
        // the field list does not compare, such as the children.
        EXPECT_EQ(Written(copy), image);
    }
    Handle<ShowAdAction> adCopy(ReadBack(ShowAdAction::kTypeCode, Written(Handle<Action>(ad)), h.pool));
    EXPECT_EQ(adCopy->reward->GetActionCount(), 1);
    ASSERT_EQ(adCopy->otherwise->GetActionCount(), 1);
    EXPECT_EQ(adCopy->otherwise->GetAction(0)->GetTypeCode(), QuitAction::kTypeCode);
}

TEST(SystemActionsTest, OlderAndEmptyRecordsKeepDefaults) {
    PlayHarness h;
    Handle<Archive> archive = NewObject<Archive>(h.pool);
    // Mouse visibility with no data, Adjust Window with a short mode, Show Ad
    // with no children.
    const int32_t mouse = archive->AddChunk(SetMouseVisibilityAction::kTypeCode, -1, nullptr, 0, true);
    // One byte short of a 32-bit mode. Its first byte is 1, so a reader that took it anyway could
    // end up with windowed mode instead of 0.
    const uint8_t shortMode[3] = {1, 0, 0};
    const uint8_t zero = 0;
    const int32_t window = archive->AddChunk(AdjustWindowAction::kTypeCode, -1, &zero, 1, true);
    archive->AddChunk(FourCC("ADJS"), window, shortMode, sizeof shortMode, true);
    const int32_t adChunk = archive->AddChunk(ShowAdAction::kTypeCode, -1, &zero, 1, true);
    Handle<SetMouseVisibilityAction> m = NewObject<SetMouseVisibilityAction>(h.pool);
    m->Read(archive, mouse);
    EXPECT_EQ(m->visible, 1);
    Handle<AdjustWindowAction> w = NewObject<AdjustWindowAction>(h.pool);
    // Set away from 0 first, so the 0 afterwards shows that Read put the default back and did not
    // just leave the member alone.
    w->windowMode = 1;
    w->Read(archive, window);
    EXPECT_EQ(w->windowMode, 0);
    Handle<ShowAdAction> ad = NewObject<ShowAdAction>(h.pool);
    ad->Read(archive, adChunk);
    EXPECT_EQ(ad->wait, 0);
    EXPECT_STREQ(ad->placement->CStr(), "");
    // A record without children still leaves a usable, empty sequence in place, not a null handle.
    EXPECT_EQ(ad->reward->GetActionCount(), 0);
}

} // namespace
} // namespace PL
