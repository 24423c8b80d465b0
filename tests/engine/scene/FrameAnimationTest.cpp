// Frame animation: the frame walk, stepping, cell queries and chunks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/ComponentFixtures.h"
#include "engine/scene/FrameAnimationComponent.h"
#include "support/ActionHarness.h"

namespace PL {
namespace {

using test::PlayHarness;
using FA = FrameAnimationComponent;

// The frame walk exactly as written, from frame 0, in float.
int32_t PlainWalk(const std::vector<float>& durations, int32_t mode, float t) {
    // Written as a negation so that a NaN time gives frame 0 as well.
    if (!(t > 0.0f)) return 0;
    // The walk needs at least one frame. In loop and ping-pong it also needs durations that add up
    // to more than t, or it would not end, and ping-pong needs two frames, as with one it would
    // step to -1.
    const int32_t count = static_cast<int32_t>(durations.size());
    int32_t f = 0, d = 1;
    float sum = 0.0f;
    for (;;) {
        // With three frames of 0.1 in ping-pong, t = 0.35 goes 0, 1, 2 up to 0.3, turns round to
        // frame 1, reaches 0.4 and returns 1. The end frames are not shown twice in a row.
        sum += durations[static_cast<size_t>(f)];
        if (sum > t) return f;
        const int32_t n = f + d;
        if (n >= 0 && n < count) f = n;
        else if (mode == FA::kLoop) f = 0;
        else if (mode == FA::kPingPong) f -= d, d = -d;
        else return f;
        // Reached with sum equal to t or below it. On equality the next frame is returned, so a
        // frame's end time already belongs to its successor: t = 0.1 gives frame 1.
        if (!(t > sum)) return f;
    }
}

class FrameAnimationTest : public ::testing::Test {
protected:
    PlayHarness h;
    test::LogCapture logs;

    Handle<FA> Make() { return Handle<FA>(dynamic_cast<FA*>(CreateObject(FA::kTypeCode, h.pool))); }
    // One sequence of the durations, each frame on rectangle 0.
    static int32_t AddClip(const Handle<FA>& a, const char* name, const std::vector<float>& durations, int32_t mode) {
        // SetTime does not move the frame while the table has no rectangles, so an empty table
        // gets one. The tests that use this helper look at frame numbers, not at cells.
        if (a->GetRectCount() == 0) a->AddRect({0, 0, 0, 0, 1, 1});
        const int32_t s = a->CreateSequence(name);
        for (size_t i = 0; i < durations.size(); ++i) a->AddFrame(s, static_cast<int32_t>(i % 2), durations[i]);
        a->SetPlayMode(s, mode);
        return s;
    }
};

TEST_F(FrameAnimationTest, FrameAtTime) {
    struct Row {
        int32_t mode;
        float t;
        int32_t frame;
    } rows[] = {
        {FA::kLoop, 0.05f, 0},     {FA::kLoop, 0.1f, 1},      {FA::kLoop, 0.25f, 2},     {FA::kLoop, 0.35f, 0},
        {FA::kPingPong, 0.35f, 1}, {FA::kPingPong, 0.45f, 0}, {FA::kOnce, 0.5f, 2},      {FA::kClamp, 0.5f, 2},
        {FA::kOnce, 0.0f, 0},      {FA::kLoop, -1.0f, 0},     {FA::kPingPong, 0.0f, 0},  {7, 0.5f, 2},
    };
    Handle<FA> a = Make();
    for (const Row& row : rows) {
        // Each row adds a clip of its own to the same component and goes by the returned index, so
        // the repeated name does no harm. Mode 7 is none of the named modes and holds the last
        // frame, as kOnce does.
        const int32_t s = AddClip(a, "clip", {0.1f, 0.1f, 0.1f}, row.mode);
        EXPECT_EQ(a->FrameAtTime(s, row.t), row.frame) << "mode " << row.mode << " at " << row.t;
    }
    // Rulings where the walk would not end or would leave the list.
    const int32_t single = AddClip(a, "one", {0.1f}, FA::kPingPong);
    // A lone frame has nowhere to turn to in ping-pong, so it is shown at every time.
    EXPECT_EQ(a->FrameAtTime(single, 0.35f), 0);
    const int32_t empty = AddClip(a, "zero", {0.0f, 0.0f, -1.0f}, FA::kLoop);
    EXPECT_EQ(a->FrameAtTime(empty, 5.0f), 0);
    const int32_t odd = AddClip(a, "odd", {0.1f, -3.0f, NAN, 0.1f}, FA::kLoop);
    // The sums are 0.1, 0.1, 0.1 and 0.2, and the first one above 0.15 is that of frame 3.
    EXPECT_EQ(a->FrameAtTime(odd, 0.15f), 3) << "negative and NaN durations count as 0";
    EXPECT_EQ(a->FrameAtTime(99, 0.15f), 0);

    // The period shortcut gives the plain walk's frame at every time of the
    // table and after long play.
    const std::vector<float> uneven = {0.1f, 0.05f, 0.2f, 0.15f, 0.1f};
    // A loop lasts 0.6 s. A ping-pong round lasts 1.0 s, as the three inner frames (0.4 s) come
    // twice, so 5 s covers several rounds of both.
    for (int32_t mode : {FA::kLoop, FA::kPingPong}) {
        const int32_t s = AddClip(a, "uneven", uneven, mode);
        for (float t = 0.0f; t < 5.0f; t += 0.0137f)
            ASSERT_EQ(a->FrameAtTime(s, t), PlainWalk(uneven, mode, t)) << "mode " << mode << " at " << t;
        // After an hour only the range is checked. The plain walk would add thousands of float
        // durations by then and gather rounding errors of its own.
        EXPECT_GE(a->FrameAtTime(s, 3600.0f), 0);
        EXPECT_LT(a->FrameAtTime(s, 3600.0f), 5);
    }
}

TEST_F(FrameAnimationTest, OnceSteppingAndRefreshes) {
    Handle<FA> a = Make();
    const int32_t s = AddClip(a, "once", {0.1f, 0.1f, 0.1f}, FA::kOnce);
    a->PlaySequence(s);
    EXPECT_TRUE(a->Advance(0.04f));
    EXPECT_EQ(a->currentFrame, 0);
    // The first Advance asks for a refresh and puts the next change one full frame after itself:
    // 0.04 + 0.1.
    EXPECT_NEAR(a->nextChange, 0.14f, 1e-6f);
    std::vector<int32_t> shown;
    bool stopped = false;
    // Twenty steps are 0.8 s, well over the clip's 0.3 s, so a clip that never stops fails the
    // check below and does not hang the test.
    for (int i = 0; i < 20 && !stopped; ++i) {
        const bool refresh = a->Advance(0.04f);
        if (!a->playing) {
            stopped = true;
            EXPECT_FALSE(refresh) << "the stopping step reports no refresh";
            EXPECT_EQ(a->time, 0.0f);
        } else if (refresh) {
            shown.push_back(a->currentFrame);
        }
    }
    EXPECT_TRUE(stopped);
    // Frame 0 is missing because its refresh was taken before the loop.
    EXPECT_EQ(shown, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(a->currentFrame, 2) << "the last frame stays shown";

    // One refresh after each hand move, playing or not.
    a->Stop();
    EXPECT_FALSE(a->Advance(0.1f));
    a->SetFrame(1);
    EXPECT_TRUE(a->Advance(0.1f));
    EXPECT_FALSE(a->Advance(0.1f));
    a->SetTime(0.15f);
    EXPECT_EQ(a->currentFrame, 1);
    // The frame was 1 before SetTime too. The refresh follows from the call, not from a change of
    // frame.
    EXPECT_TRUE(a->Advance(0.1f));
    EXPECT_FALSE(a->Advance(0.1f));
    a->Reset();
    EXPECT_EQ(a->currentFrame, 0);
    // Reset goes back to time 0, so the next change is due after the first frame's 0.1 s.
    EXPECT_NEAR(a->nextChange, 0.1f, 1e-6f);
    EXPECT_TRUE(a->Advance(0.1f));
    EXPECT_FALSE(a->Advance(0.1f));

    // SetTime without rectangles, or without a current sequence, keeps the time only.
    Handle<FA> bare = Make();
    bare->SetTime(0.3f);
    EXPECT_EQ(bare->time, 0.3f);
    EXPECT_EQ(bare->currentFrame, 0);
    EXPECT_FALSE(bare->Advance(0.1f));
    Handle<FA> noCurrent = Make();
    AddClip(noCurrent, "x", {0.1f, 0.1f}, FA::kLoop);
    // Adding a sequence does not make it the current one, so there is nothing to look the time up
    // in.
    noCurrent->SetTime(0.15f);
    EXPECT_EQ(noCurrent->currentFrame, 0);
    noCurrent->currentSequence = 5; // out of the list: none
    noCurrent->Play();
    EXPECT_FALSE(noCurrent->Advance(0.5f));
    // Advance does not add its 0.5 s when no sequence is current, even after Play.
    EXPECT_EQ(noCurrent->time, 0.15f);
}

TEST_F(FrameAnimationTest, FrameRectsAndSizes) {
    Handle<FA> a = Make();
    // With no rectangles and no sequence the result is the whole texture with its pivot in the
    // middle.
    FrameAnimationRect r = a->GetFrameRect(0, {128, 64});
    EXPECT_EQ(r.pivotX, 0.5f);
    EXPECT_EQ(r.maxY, 1.0f);
    a->AddRect({32, 32, 0, 0, 64, 64});
    const int32_t s = a->CreateSequence("s");
    a->AddFrame(s, 0, 0.1f);
    a->AddFrame(s, 9, 0.1f); // past the table: clamped
    a->currentSequence = s;
    r = a->GetFrameRect(0, {128, 64});
    // Pixels are divided by the texture size, each axis by its own: 32 / 128 = 0.25 for the
    // pivot's x, 32 / 64 = 0.5 for its y.
    EXPECT_FLOAT_EQ(r.pivotX, 0.25f);
    EXPECT_FLOAT_EQ(r.pivotY, 0.5f);
    EXPECT_FLOAT_EQ(r.minX, 0.0f);
    EXPECT_FLOAT_EQ(r.maxX, 0.5f);
    EXPECT_FLOAT_EQ(r.maxY, 1.0f);
    // A texture width of 0 is not divided by. Only x stays in pixels, as each axis is handled
    // alone.
    r = a->GetFrameRect(0, {0, 64});
    EXPECT_FLOAT_EQ(r.maxX, 64.0f) << "width 0 keeps pixels";
    EXPECT_FLOAT_EQ(a->GetFrameRect(1, {128, 64}).maxX, 0.5f);
    EXPECT_FLOAT_EQ(a->GetFrameRect(7, {128, 64}).maxX, 0.5f) << "a frame out of range: the first frame";
    // Sizes are in pixels, 64 - 0. Unlike GetFrameRect, which falls back to the first frame, a
    // frame or sequence out of range gives 0.
    EXPECT_FLOAT_EQ(a->GetFrameSize(s, 1).x, 64.0f);
    EXPECT_EQ(a->GetFrameSize(s, 2).x, 0.0f);
    EXPECT_EQ(a->GetFrameSize(-1, 0).x, 0.0f);
    EXPECT_EQ(a->FindSequence("S"), -1) << "case-sensitive";
    EXPECT_EQ(a->FindSequence("s"), s);
    EXPECT_EQ(a->FindSequence(nullptr), -1);
}

TEST_F(FrameAnimationTest, ChunksByteForByte) {
    Handle<FA> a = Make();
    a->AddRect({32, 16, 0, 0, 64, 32});
    a->AddRect({96, 16, 64, 0, 128, 32});
    const int32_t walk = a->CreateSequence("Walk");
    a->AddFrame(walk, 0, 0.25f);
    a->AddFrame(walk, 1, 0.25f);
    a->SetPlayMode(walk, FA::kLoop);
    a->sequences[static_cast<size_t>(walk)].reserved = 7;
    a->AddEvent(walk, FrameAnimationEvent::kTrigger, 0x900, nullptr, 0.1f);
    a->AddEvent(walk, FrameAnimationEvent::kActionLibrary, ~uint64_t{0}, "Step", 0.3f);
    // Idle has no frames and is dropped on the way to the file and back. Jump therefore moves from
    // index 2 to 1, and the start index has to move with it.
    a->CreateSequence("Idle");
    const int32_t jump = a->CreateSequence("Jump");
    a->AddFrame(jump, 1, 0.5f);
    a->SetPlayMode(jump, FA::kPingPong);
    a->playOnStart = jump;
    a->rewindWhenDisabled = 1;
    EXPECT_EQ(test::WrittenBytes(Handle<GameComponent>(a)), test::ComponentFixtureBytes("fran_current.bin"));
    test::ExpectFixtureRoundTrip<FA>("fran_current.bin", h.pool);

    Handle<FA> read = test::ReadComponentFixture<FA>("fran_current.bin", h.pool);
    ASSERT_EQ(read->GetSequenceCount(), 2);
    EXPECT_EQ(read->currentSequence, 1) << "Jump plays on start";
    EXPECT_TRUE(read->playing);
    const FrameAnimationSequence& w = read->sequences[0];
    // The length is the sum of the two frames of 0.25 s, not the time of the last event.
    EXPECT_FLOAT_EQ(w.length, 0.5f);
    ASSERT_EQ(w.events.size(), 2u);
    EXPECT_TRUE(w.events[0].target.IsValid());
    // The id with all bits set reads back as no target; this event is found by its name.
    EXPECT_FALSE(w.events[1].target.IsValid());
    EXPECT_STREQ(w.events[1].name->CStr(), "Step");

    // In the editor it stands on sequence 0, frame 0, stopped, refresh pending.
    Handle<AppRoot> editor = GetEditorAppRoot(true);
    Handle<FA> inEditor = test::ReadComponentFixture<FA>("fran_current.bin", editor->GetPool());
    EXPECT_EQ(inEditor->currentSequence, 0);
    EXPECT_FALSE(inEditor->playing);
    // The first Advance reports the refresh left by the load, although nothing plays, and the
    // second shows that it is reported once.
    EXPECT_TRUE(inEditor->Advance(0.1f));
    EXPECT_FALSE(inEditor->Advance(0.1f));
}

TEST_F(FrameAnimationTest, PlayOnStartSurvivesDroppedClips) {
    struct Row {
        int32_t playOnStart;
        int32_t expected; // after a reload in a play root
    } rows[] = {{2, 1}, {1, -1}, {0, 0}};
    for (const Row& row : rows) {
        Handle<FA> a = Make();
        AddClip(a, "A", {0.1f}, FA::kLoop);
        // B has no frames and is gone after the reload. C at 2 therefore becomes 1, an index that
        // named B itself becomes -1, and A stays at 0.
        a->CreateSequence("B");
        AddClip(a, "C", {0.2f, 0.2f}, FA::kLoop);
        a->playOnStart = row.playOnStart;
        Handle<FA> back = test::ReadComponentFrom<FA>(test::WrittenBytes(Handle<GameComponent>(a)), h.pool);
        EXPECT_EQ(back->playOnStart, row.expected) << row.playOnStart;
        if (row.expected >= 0) {
            EXPECT_TRUE(back->playing);
            EXPECT_STREQ(back->sequences[static_cast<size_t>(back->currentSequence)].name->CStr(),
                         row.playOnStart == 2 ? "C" : "A");
        } else {
            EXPECT_FALSE(back->playing);
        }
    }
    // A stored index at the type's edge names no clip: it is written on,
    // renumbered past the dropped clip, and nothing plays.
    Handle<FA> a = Make();
    AddClip(a, "A", {0.1f}, FA::kLoop);
    a->CreateSequence("B");
    a->playOnStart = INT32_MAX;
    Handle<FA> back = test::ReadComponentFrom<FA>(test::WrittenBytes(Handle<GameComponent>(a)), h.pool);
    // One clip was dropped before the stored index, so it goes down by one, even though it names
    // no clip.
    EXPECT_EQ(back->playOnStart, INT32_MAX - 1);
    EXPECT_FALSE(back->playing);
}

TEST_F(FrameAnimationTest, OlderAndDamagedChunks) {
    Handle<FA> packed = test::ReadComponentFixture<FA>("fran_packed.bin", h.pool);
    EXPECT_EQ(packed->GetRectCount(), 2);
    EXPECT_EQ(packed->playOnStart, 1);
    EXPECT_EQ(packed->rewindWhenDisabled, 0);
    EXPECT_EQ(packed->GetSequenceCount(), 2);

    Handle<FA> bad = test::ReadComponentFixture<FA>("fran_bad_counts.bin", h.pool);
    EXPECT_EQ(bad->GetRectCount(), 2) << "bounded by 'FRRI'";
    ASSERT_EQ(bad->GetSequenceCount(), 2);
    // The damaged counts cost only the entries that are not there; the sequences themselves and
    // their names are still read.
    EXPECT_STREQ(bad->sequences[0].name->CStr(), "Long");
    EXPECT_EQ(bad->sequences[0].frames.size(), 2u) << "bounded by 'FRST'";
    EXPECT_TRUE(bad->sequences[1].frames.empty()) << "a negative count reads as 0";

    // Sequences without rectangles: none, and no start state.
    Handle<Archive> archive = NewObject<Archive>(h.pool);
    const int32_t chunk = archive->AddChunk(FA::kTypeCode, -1, "", 1, true);
    const uint64_t zero = 0;
    // Built by hand to have a sequence chunk but no rectangle entries, a state the fixtures above
    // do not cover.
    archive->AddChunk(FourCC("RECT"), chunk, &zero, 8, true);
    const int32_t header[3] = {1, 0, 0};
    archive->AddChunk(FourCC("FRSQ"), chunk, header, 12, true);
    Handle<FA> none = test::ReadComponentFrom<FA>(test::ArchiveBytes(archive), h.pool);
    EXPECT_EQ(none->GetSequenceCount(), 0);
    // With -1 there is no current sequence, so Advance reports nothing, not even the refresh that
    // usually follows a load.
    EXPECT_EQ(none->currentSequence, -1);
    EXPECT_FALSE(none->Advance(0.1f));
}

} // namespace
} // namespace PL
