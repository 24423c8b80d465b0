// The animation editor's commands on one object with a sprite-sheet clip:
// what they read and change, the guards on ids and indexes, the values they
// refuse, and which of them leave the project unsaved.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "StageWorld.h"
#include "editor/core/FrameAnimationCommands.h"
#include "editor/core/InspectorCommands.h"
#include "editor/core/ObjectCommands.h"
#include "engine/scene/FrameAnimationComponent.h"
#include "engine/scene/RenderImageComponent.h"
#include "support/ImageTestSupport.h"
#include "support/ActionHarness.h"
#include "support/ArchiveDump.h"

namespace PL::test {
namespace {

// NaN fails each ordered comparison, so a check such as d < 0 lets it pass, and positive infinity
// passes that check too. A refusal has to test for finite values as well as for sign, which is why
// both constants are needed here.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Cell i of a 10-pixel strip.
FrameAnimationRect Cell(int i) { return {0.0f, 0.0f, 10.0f * float(i), 0.0f, 10.0f * float(i) + 10.0f, 10.0f}; }

// Compares the floats exactly, without a tolerance. That works because the expected rects are
// whole numbers copied unchanged, or quotients a float holds exactly. A rect with a NaN in it does
// not even equal itself.
bool SameRect(const FrameAnimationRect& a, const FrameAnimationRect& b) {
    return a.pivotX == b.pivotX && a.pivotY == b.pivotY && a.minX == b.minX && a.minY == b.minY &&
           a.maxX == b.maxX && a.maxY == b.maxY;
}

// The commands find the object by its id, while the tests look at the same component through the
// clips handle. A command's effect can so be checked in the component itself, apart from what the
// matching getter reports.
class FrameAnimationCommandsTest : public StageWorld {
protected:
    void SetUp() override {
        StageWorld::SetUp();
        object = Square("sprite", Vec2{0, 0});
        clips = object->AddComponent<FrameAnimationComponent>();
        id = uint64_t(object->GetId());
        // Rect i is Cell(i), so a rect read back tells which index it came from: x from 60 to 70
        // is rect 6. With eight rects, 7 is the last valid index and 8 the first that misses,
        // which later tests count on.
        for (int i = 0; i < 8; ++i) clips->AddRect(Cell(i));
        // "walk": frames on rects 5, 6, 7.
        clips->CreateSequence("walk");
        // The three durations differ and sum to 0.6, so a wrong frame removed or a wrong length
        // shows in the numbers. The clip is index 0, being the first one created.
        clips->AddFrame(0, 5, 0.1f);
        clips->AddFrame(0, 6, 0.2f);
        clips->AddFrame(0, 7, 0.3f);
    }
    void TearDown() override {
        // Both handles are released before the base class takes its world down, so the fixture
        // holds no reference to the component or the object while that happens.
        clips.Reset();
        object.Reset();
        StageWorld::TearDown();
    }
    // Returns a copy, so a list taken before an edit does not change with it.
    std::vector<float> Durations(int32_t clip) const { return clips->sequences[size_t(clip)].durations; }
    // Asks the command for the length instead of adding up the durations, so that the length the
    // editor is told gets tested. The zeroed record makes the result 0 if the command writes
    // nothing.
    float Length(int32_t clip) const {
        FrameAnimationSequenceInfo info{};
        FrameAnimation_get_sequence_info(&info, id, clip);
        return info.length;
    }
    // A clip of the durations with the mode, frames on rect 0.
    int32_t Clip(const char* name, std::vector<float> durations, int32_t mode) {
        // The new clip goes behind those already there, and its index is what the caller needs to
        // play it or check it. The frames name rect 0, so a test that has cleared the object adds
        // a rect again before calling this.
        const int32_t clip = clips->CreateSequence(name);
        for (float d : durations) clips->AddFrame(clip, 0, d);
        clips->SetPlayMode(clip, mode);
        return clip;
    }
    // The whole scene as it would be written. Comparing two of these catches a change anywhere in
    // the stored data, not just in the field a command was aimed at.
    Handle<Archive> Bytes() const { return scene->Write(false); }

    Handle<GameObject> object;
    Handle<FrameAnimationComponent> clips;
    // Object ids are signed, but the commands take them unsigned. An id of -1, which names no
    // object, therefore appears in the tests as uint64_t(-1).
    uint64_t id = 0;
};

// A frame stores the index of a rect, not a rect of its own. Frame 1 of "walk" holds index 6, so
// both the current rect and the frame's rect must come back as Cell(6).
TEST_F(FrameAnimationCommandsTest, FramesReadThroughTheirRects) {
    FrameAnimation_sequence_play(id, 0);
    clips->currentFrame = 1;
    FrameAnimationRect current{}, frame{};
    FrameAnimation_get_current_rect(&current, id);
    FrameAnimation_get_frame_rect(&frame, id, 0, 1);
    EXPECT_TRUE(SameRect(current, Cell(6)));
    EXPECT_TRUE(SameRect(frame, Cell(6)));

    // Two frames share rect 6: overwriting it through one changes both.
    FrameAnimation_sequence_addFrame(id, 0, 6, 0.1f);
    const FrameAnimationRect moved{1, 2, 3, 4, 5, 6};
    // Writes through frame 3, the one just appended, and reads back through frame 1. Both hold
    // index 6, so the write has to land in the shared rect list and not in a copy kept by the
    // frame.
    FrameAnimation_set_frame_rect(id, 0, 3, moved);
    FrameAnimation_get_frame_rect(&frame, id, 0, 1);
    EXPECT_TRUE(SameRect(frame, moved));
    EXPECT_TRUE(SameRect(clips->rects[6], moved));
}

TEST_F(FrameAnimationCommandsTest, LengthIsTheSumOfTheDurations) {
    // Taking out the middle frame must drop its rect index and its duration together. If only one
    // list shrank, the last frame would play with the wrong time. What is left is 0.1 + 0.3 = 0.4.
    FrameAnimation_sequence_removeFrame(id, 0, 1);
    EXPECT_EQ(Durations(0), (std::vector<float>{0.1f, 0.3f}));
    EXPECT_EQ(clips->sequences[0].frames, (std::vector<int32_t>{5, 7}));
    EXPECT_NEAR(Length(0), 0.4f, 1e-6f);
    EXPECT_EQ(FrameAnimation_get_frame_count(id, 0), 2);

    // The length follows an edited duration as well: 0.5 + 0.3 = 0.8.
    FrameAnimation_set_frame_duration(id, 0, 0, 0.5f);
    EXPECT_NEAR(Length(0), 0.8f, 1e-6f);
    EXPECT_FLOAT_EQ(FrameAnimation_get_frame_duration(id, 0, 0), 0.5f);
}

TEST_F(FrameAnimationCommandsTest, CopyAppendsTheSourceAndSumsTheLength) {
    // "Duplicate Clip" as the pane does it.
    const int32_t copy = FrameAnimation_create(id, "walk 2");
    ASSERT_EQ(copy, 1);
    // The source's mode is set after the new clip was made, so finding it on the new clip shows
    // that the copy carried it over.
    clips->SetPlayMode(0, FrameAnimationComponent::kPingPong);
    // The target clip comes first and the source second. Frames are appended, so only an empty
    // target ends up equal to its source.
    FrameAnimation_sequence_copy(id, copy, 0);
    EXPECT_EQ(clips->sequences[1].frames, (std::vector<int32_t>{5, 6, 7}));
    EXPECT_EQ(clips->sequences[1].playMode, FrameAnimationComponent::kPingPong);
    EXPECT_NEAR(Length(copy), 0.6f, 1e-6f);

    // Onto a clip with frames of its own, and onto itself.
    FrameAnimation_sequence_copy(id, copy, 0);
    // The target's own three frames stay and three more follow, so the length doubles from 0.6 to
    // 1.2.
    EXPECT_EQ(FrameAnimation_get_frame_count(id, copy), 6);
    EXPECT_NEAR(Length(copy), 1.2f, 1e-6f);
    // With source and target the same, the list being read is also the one that grows. The copy
    // must stop at the three frames there at the start; a loop that asked for the count anew each
    // time would never reach the end.
    FrameAnimation_sequence_copy(id, 0, 0);
    EXPECT_EQ(clips->sequences[0].frames, (std::vector<int32_t>{5, 6, 7, 5, 6, 7}));
    EXPECT_NEAR(Length(0), 1.2f, 1e-6f);
}

// Both image sides are powers of two, so the quotients are exact in a float and can be compared
// without a tolerance.
TEST_F(FrameAnimationCommandsTest, FrameUvDividesByTheImage) {
    FrameAnimationRect uv{};
    // Frame 0 lies on rect 5, x from 50 to 60 and y from 0 to 10. The x values are divided by the
    // width 256 and the y values by the height 128.
    FrameAnimation_get_frame_uv(&uv, id, 0, 256, 128); // no current clip: the first clip's first frame
    EXPECT_TRUE(SameRect(uv, FrameAnimationRect{0, 0, 50.0f / 256, 0, 60.0f / 256, 10.0f / 128}));

    // The sides now differ in both directions, so a mix-up of width and height would show: 64 /
    // 256 and 32 / 128 are both 0.25, 128 / 256 and 64 / 128 both 0.5.
    clips->rects[5] = {0, 0, 64, 32, 128, 64};
    FrameAnimation_sequence_play(id, 0);
    FrameAnimation_get_frame_uv(&uv, id, 0, 256, 128);
    EXPECT_TRUE(SameRect(uv, FrameAnimationRect{0, 0, 0.25f, 0.25f, 0.5f, 0.5f}));

    // With no clips left there is no frame to cut out, so the answer is the whole image, 0 to 1
    // both ways, with the pivot in its middle.
    FrameAnimation_clear(id);
    FrameAnimation_get_frame_uv(&uv, id, 0, 256, 128);
    EXPECT_TRUE(SameRect(uv, FrameAnimationRect{0.5f, 0.5f, 0, 0, 1, 1}));
}

// Each row gives the clip's durations, its mode, the time set and the frame expected. In the first
// row 0.25 is past the length of 0.2, so 0.05 remains and frame 0 shows. In the ping-pong row the
// frames run 0, 1, 2, 1, and 0.35 falls in the fourth stretch, from 0.3 to 0.4, which is frame 1
// on the way back.
TEST_F(FrameAnimationCommandsTest, ScrubbingPicksTheFrameShowingAtTheTime) {
    const struct {
        std::vector<float> durations;
        int32_t mode;
        float time;
        int32_t frame;
    } rows[] = {
        {{0.1f, 0.1f}, FrameAnimationComponent::kLoop, 0.25f, 0},          // wraps after 0.2
        {{0.1f, 0.1f, 0.1f}, FrameAnimationComponent::kPingPong, 0.35f, 1}, // 0, 1, 2, 1
        {{0.1f, 0.1f, 0.1f}, FrameAnimationComponent::kOnce, 0.1f, 1},      // the end is the next frame's
        {{0.1f, 0.1f, 0.1f}, FrameAnimationComponent::kClamp, 5.0f, 2},
        {{0.1f, 0.1f, 0.1f}, FrameAnimationComponent::kLoop, 0.0f, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.time);
        const int32_t clip = Clip("scrub", row.durations, row.mode);
        FrameAnimation_sequence_play(id, clip);
        FrameAnimation_set_time(id, row.time);
        EXPECT_EQ(clips->currentFrame, row.frame);
        FrameAnimationInfo info{};
        FrameAnimation_get_info(&info, id);
        // The time is kept as it was given, not wrapped or cut to the clip's length: 0.25 stays
        // 0.25 in a loop of 0.2, and 5.0 stays 5.0 in a clamped clip of 0.3.
        EXPECT_FLOAT_EQ(info.time, row.time);
    }
    // Without a current clip only the time is kept.
    FrameAnimation_clear(id);
    clips->AddRect(Cell(0));
    clips->currentFrame = 0;
    FrameAnimation_set_time(id, 0.7f);
    EXPECT_FLOAT_EQ(clips->time, 0.7f);
    EXPECT_EQ(clips->currentFrame, 0);
}

TEST_F(FrameAnimationCommandsTest, ClearLeavesNothingCurrent) {
    FrameAnimation_sequence_play(id, 0);
    // Current clip and play-on-start are both 0 before the clear, so the -1 expected afterwards
    // can only come from the clear. An index left behind would point into an empty list.
    FrameAnimation_set_play_on_start(id, 0);
    FrameAnimation_clear(id);
    FrameAnimationInfo info{};
    FrameAnimation_get_info(&info, id);
    EXPECT_EQ(info.clipCount, 0);
    EXPECT_EQ(FrameAnimation_get_rect_count(id), 0);
    EXPECT_EQ(info.currentClip, -1);
    EXPECT_EQ(info.playOnStart, -1);
    EXPECT_EQ(info.playing, 0);
}

// The clip the Inspector gives as chosen is the one whose frame the object
// draws: the current clip on a frame it has, else the first clip's first
// frame; none (-1) when the whole picture shows.
TEST_F(FrameAnimationCommandsTest, TheShownClipIsTheOneWhoseFrameIsDrawn) {
    const struct {
        const char* what;
        std::vector<int> frames; // per clip
        int32_t current, frame, shown;
    } rows[] = {
        {"no clip", {}, -1, 0, -1},
        {"a clip without frames, current", {0}, 0, 0, -1},
        {"two clips, none current", {1, 2}, -1, 0, 0},
        {"the first clip without frames, none current", {0, 2}, -1, 0, -1},
        {"the second current", {2, 2}, 1, 1, 1},
        {"the second current on a frame it lacks", {2, 2}, 1, 5, 0},
        {"the second current without frames", {2, 0}, 1, 0, 0},
    };
    // The fallback looks at the first clip only. With counts {0, 2} and none current it finds no
    // frame there and does not go on to the second clip, so nothing is shown. With {2, 2} and clip
    // 1 on frame 5, clip 1 has no such frame and clip 0 is shown.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        FrameAnimation_clear(id);
        clips->AddRect(Cell(2));
        for (int frames : row.frames) Clip("c", std::vector<float>(size_t(frames), 0.1f), FrameAnimationComponent::kLoop);
        // Set directly in the component, because the rows include states such as frame 5 of a clip
        // with two frames.
        clips->currentSequence = row.current;
        clips->currentFrame = row.frame;
        FrameAnimationInfo info{};
        FrameAnimation_get_info(&info, id);
        EXPECT_EQ(info.shownClip, row.shown);
        // Ties what the Inspector is told to what is drawn: a null rect means the whole picture,
        // and that must go together with a shown clip of -1.
        EXPECT_EQ(clips->GetShownRect(row.frame) != nullptr, row.shown >= 0) << "the whole picture exactly then";
    }
}

// A clip shown is current on its first frame and stopped, wherever the
// one playing stood.
TEST_F(FrameAnimationCommandsTest, AClipShownStandsStillOnItsFirstFrame) {
    const int32_t run = Clip("run", {0.1f, 0.1f}, FrameAnimationComponent::kLoop);
    FrameAnimation_sequence_play(id, 0);
    // In "walk", 0.25 lies between 0.1 and 0.3, so frame 1 is current before the switch. The frame
    // 0 checked below is therefore a real reset.
    FrameAnimation_set_time(id, 0.25f);
    FrameAnimation_sequence_show(id, run);
    EXPECT_EQ(clips->currentSequence, run);
    EXPECT_EQ(clips->currentFrame, 0);
    EXPECT_EQ(clips->playing, 0);
    EXPECT_EQ(clips->refreshPending, 1) << "drawn so next frame";
}

// Destroying a clip moves those behind it down by one, so stored indexes above it must drop by one
// too. In the second row clip 1 goes, current 3 becomes 2 and play-on-start 2 becomes 1. An index
// equal to the destroyed one becomes -1, and playback stops only if that was the current clip.
TEST_F(FrameAnimationCommandsTest, DestroyKeepsCurrentAndPlayOnStartOnTheirClips) {
    // Clips 0 "walk", 1, 2, 3; the row's current and play-on-start, the clip
    // destroyed, and where both end up.
    const struct {
        int32_t current, onStart, destroyed, currentAfter, onStartAfter;
        uint8_t playingAfter;
    } rows[] = {
        {2, 2, 2, -1, -1, 0}, // the clip itself
        {3, 2, 1, 2, 1, 1},   // one before them
        {1, 3, 2, 1, 2, 1},   // between them
        {1, 1, 3, 1, 1, 1},   // after them
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.destroyed);
        FrameAnimation_clear(id);
        clips->AddRect(Cell(0));
        for (const char* name : {"a", "b", "c", "d"}) Clip(name, {0.1f}, FrameAnimationComponent::kLoop);
        // Copied into a string of its own before the destroy, since the clip list shifts and the
        // name must outlast that.
        const std::string survivor = clips->sequences[size_t(row.current)].name->CStr();
        FrameAnimation_sequence_play(id, row.current);
        FrameAnimation_set_play_on_start(id, row.onStart);
        FrameAnimation_sequence_destroy(id, row.destroyed);
        FrameAnimationInfo info{};
        FrameAnimation_get_info(&info, id);
        EXPECT_EQ(info.clipCount, 3);
        EXPECT_EQ(info.currentClip, row.currentAfter);
        EXPECT_EQ(info.playOnStart, row.onStartAfter);
        EXPECT_EQ(info.playing, row.playingAfter);
        if (row.currentAfter >= 0) {
            // An index can look right and still stand for another clip. The name shows that the
            // current clip is the same one as before.
            EXPECT_STREQ(clips->sequences[size_t(row.currentAfter)].name->CStr(), survivor.c_str());
        }
    }
}

TEST_F(FrameAnimationCommandsTest, RemovingFramesKeepsTheCurrentFrameInside) {
    // Frame 2 is current and is removed, so the index steps back to 1. Removing frame 0 twice then
    // empties the clip, and the index comes to rest at 0, not at -1.
    FrameAnimation_sequence_play(id, 0);
    clips->currentFrame = 2;
    FrameAnimation_sequence_removeFrame(id, 0, 2); // the current and last one
    EXPECT_EQ(clips->currentFrame, 1);
    FrameAnimation_sequence_removeFrame(id, 0, 0);
    FrameAnimation_sequence_removeFrame(id, 0, 0);
    EXPECT_EQ(clips->currentFrame, 0);
    EXPECT_EQ(FrameAnimation_get_frame_count(id, 0), 0);
    EXPECT_EQ(Length(0), 0.0f);
    // Filled beforehand, because the getter writes nothing when the current clip has no frame. The
    // rect must come back just as it went in.
    FrameAnimationRect untouched = Cell(3);
    FrameAnimation_get_current_rect(&untouched, id);
    EXPECT_TRUE(SameRect(untouched, Cell(3)));
}

TEST_F(FrameAnimationCommandsTest, EventsNameTheirObjectInTheCurrentScene) {
    // The arguments after the clip are the kind and the time. A new event has no target yet, which
    // reads as object id -1 and an empty name.
    FrameAnimation_sequence_addEvent(id, 0, 1, 0.2f);
    ASSERT_EQ(FrameAnimation_get_event_count(id, 0), 1);
    FrameEventInfo info{};
    FrameAnimation_get_event_info(&info, id, 0, 0);
    EXPECT_EQ(info.objectId, uint64_t(-1));
    EXPECT_STREQ(info.name, "");
    EXPECT_EQ(info.kind, 1);
    EXPECT_FLOAT_EQ(info.time, 0.2f);

    Handle<GameObject> door = Square("door", Vec2{300, 0});
    // The record lists time, object id, name and kind, in that order.
    FrameAnimation_set_event_info(id, 0, 0, FrameEventInfo{0.4f, uint64_t(door->GetId()), "open", 0});
    FrameAnimation_get_event_info(&info, id, 0, 0);
    EXPECT_EQ(info.objectId, uint64_t(door->GetId()));
    EXPECT_STREQ(info.name, "open");
    EXPECT_EQ(info.kind, 0);
    EXPECT_FLOAT_EQ(info.time, 0.4f);

    // An id naming no object keeps the target; a null name empties it.
    FrameAnimation_set_event_info(id, 0, 0, FrameEventInfo{0.4f, uint64_t(-1), nullptr, 0});
    FrameAnimation_get_event_info(&info, id, 0, 0);
    EXPECT_EQ(info.objectId, uint64_t(door->GetId()));
    EXPECT_STREQ(info.name, "");
    FrameAnimation_set_event_time(id, 0, 0, 0.05f);
    FrameAnimation_get_event_info(&info, id, 0, 0);
    EXPECT_FLOAT_EQ(info.time, 0.05f);

    // The target leaves the scene.
    scene->RemoveObject(door);
    FrameAnimation_get_event_info(&info, id, 0, 0);
    EXPECT_EQ(info.objectId, uint64_t(-1));

    FrameAnimation_sequence_removeEvent(id, 0, 0);
    EXPECT_EQ(FrameAnimation_get_event_count(id, 0), 0);
}

// Every command, given an id and indexes that miss: nothing changes, no
// record is written.
TEST_F(FrameAnimationCommandsTest, MissingObjectsComponentsAndIndexesChangeNothing) {
    FrameAnimation_sequence_addEvent(id, 0, 0, 0.1f);
    Handle<GameObject> plain = Square("plain", Vec2{300, 0});
    // An id that was once valid. The object lives only as long as the handle in the block below,
    // and the assert after it confirms that the id no longer finds anything.
    uint64_t released = 0;
    {
        Handle<GameObject> gone = NewObject<GameObject>(scene->GetPool());
        released = uint64_t(gone->GetId());
    }
    ASSERT_FALSE(ObjectTable::Instance().GetObject(int64_t(released)));
    const Handle<Archive> before = Bytes();
    // Saved only after the events and objects above are in place, so a dirty project later on must
    // come from one of the commands that should miss.
    Project_mark_saved();

    const FrameAnimationRect rect = Cell(1);
    // Commands of a clip run only where the clip misses; those of a frame,
    // event or rect wherever the row misses something.
    const auto all = [&](uint64_t o, int32_t m, int32_t n) {
        const bool objectMisses = o != id;
        const bool clipMisses = objectMisses || m < 0 || m >= clips->GetSequenceCount();
        // The clip has one event and the object eight rects, so 1 and 8 are the first indexes past
        // the end. Event and rect commands thus miss in each row, even where object and clip are
        // valid.
        const int32_t e = n < 0 ? -1 : 1; // the event count
        const int32_t r = n < 0 ? -1 : 8; // the rect count
        // The records start out with marks such as -7 that no getter would give here. If a mark is
        // still there after the call, the getter left the caller's record alone.
        FrameAnimationInfo info{-7, 0, 0, 0, 0, 0, 0};
        FrameAnimationSequenceInfo clip{"mark", 0, 0, -7};
        FrameEventInfo event{-7.0f, 0, "mark", 0};
        FrameAnimationRect out{-7, -7, -7, -7, -7, -7};
        FrameAnimation_get_frame_rect(&out, o, m, n);
        FrameAnimation_get_event_info(&event, o, m, e);
        FrameAnimation_get_rect(&out, o, r);
        EXPECT_EQ(event.time, -7.0f);
        EXPECT_EQ(out.pivotX, -7.0f);
        EXPECT_EQ(FrameAnimation_get_frame_duration(o, m, n), 0.0f);
        FrameAnimation_set_frame_duration(o, m, n, 1.0f);
        FrameAnimation_set_frame_rect(o, m, n, rect);
        FrameAnimation_set_event_info(o, m, e, FrameEventInfo{1.0f, uint64_t(-1), "x", 1});
        FrameAnimation_set_event_time(o, m, e, 1.0f);
        FrameAnimation_sequence_removeFrame(o, m, n);
        FrameAnimation_sequence_removeEvent(o, m, e);
        // In the rows where only the frame index misses, clip 0 exists and these commands would
        // rightly change it. They run only when the clip is missing, or the unchanged scene could
        // not be expected.
        if (clipMisses) {
            FrameAnimation_get_sequence_info(&clip, o, m);
            EXPECT_EQ(clip.frameCount, -7);
            EXPECT_EQ(FrameAnimation_get_frame_count(o, m), 0);
            EXPECT_EQ(FrameAnimation_get_event_count(o, m), 0);
            FrameAnimation_sequence_rename(o, m, "x");
            FrameAnimation_sequence_addFrame(o, m, 0, 1.0f);
            FrameAnimation_sequence_addEvent(o, m, 0, 1.0f);
            FrameAnimation_sequence_setPlayMode(o, m, 2);
            FrameAnimation_sequence_play(o, m);
            FrameAnimation_sequence_show(o, m);
            FrameAnimation_sequence_copy(o, m, 0);
            // A copy can miss on either side, so the target is wrong in the call before and the
            // source in this one.
            FrameAnimation_sequence_copy(o, 0, m);
            FrameAnimation_sequence_destroy(o, m);
        }
        // These commands take no clip, or act on the whole object, so they would succeed on the
        // real id. Only a missing object makes them do nothing.
        if (objectMisses) {
            FrameAnimation_get_info(&info, o);
            FrameAnimation_get_current_rect(&out, o);
            FrameAnimation_get_frame_uv(&out, o, n, 16, 16);
            EXPECT_EQ(info.clipCount, -7);
            EXPECT_EQ(out.pivotX, -7.0f);
            EXPECT_EQ(FrameAnimation_get_rect_count(o), 0);
            FrameAnimation_set_play_on_start(o, 0);
            FrameAnimation_set_rewind_when_disabled(o, 1);
            EXPECT_EQ(FrameAnimation_create(o, "x"), -1);
            EXPECT_EQ(FrameAnimation_addRect(o, rect), -1);
            FrameAnimation_stop(o);
            FrameAnimation_reset(o);
            FrameAnimation_set_time(o, 1.0f);
            FrameAnimation_clear(o);
        }
    };
    const struct {
        const char* what;
        uint64_t object;
        int32_t clip, index;
    } rows[] = {
        {"no component", uint64_t(plain->GetId()), 0, 0},
        {"released id", released, 0, 0},
        {"id -1", uint64_t(-1), 0, 0},
        {"clip -1", id, -1, 0},
        {"clip at the count", id, 1, 0},
        {"index -1", id, 0, -1},
        {"index at the frame count", id, 0, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        all(row.object, row.clip, row.index);
        EXPECT_EQ(ArchiveDifference(*before, *Bytes()), "");
        EXPECT_FALSE(Project_is_dirty());
    }
    EXPECT_EQ(clips->currentSequence, -1) << "play of a clip that does not exist";
    // Clip 1 is one past the only clip, and -2 lies below the -1 that stands for none. Both must
    // be refused and leave the value at -1.
    FrameAnimation_set_play_on_start(id, 1);
    FrameAnimation_set_play_on_start(id, -2);
    EXPECT_EQ(clips->playOnStart, -1);
    EXPECT_EQ(ArchiveDifference(*before, *Bytes()), "");
}

TEST_F(FrameAnimationCommandsTest, BrokenValuesAreRefusedWithAWarning) {
    FrameAnimation_sequence_addEvent(id, 0, 0, 0.1f);
    const Handle<Archive> before = Bytes();
    const struct {
        const char* what;
        std::function<void()> edit;
    } rows[] = {
        {"NaN duration", [&] { FrameAnimation_set_frame_duration(id, 0, 0, kNaN); }},
        {"negative duration", [&] { FrameAnimation_set_frame_duration(id, 0, 0, -0.1f); }},
        {"infinite frame", [&] { FrameAnimation_sequence_addFrame(id, 0, 0, kInf); }},
        {"rect at the count", [&] { FrameAnimation_sequence_addFrame(id, 0, 8, 0.1f); }},
        {"rect -1", [&] { FrameAnimation_sequence_addFrame(id, 0, -1, 0.1f); }},
        {"NaN rect", [&] { EXPECT_EQ(FrameAnimation_addRect(id, {0, kNaN, 0, 0, 1, 1}), -1); }},
        {"infinite frame rect", [&] { FrameAnimation_set_frame_rect(id, 0, 0, {0, 0, 0, 0, kInf, 1}); }},
        {"negative event time", [&] { FrameAnimation_set_event_time(id, 0, 0, -1.0f); }},
        {"NaN event time", [&] { FrameAnimation_set_event_info(id, 0, 0, {kNaN, uint64_t(-1), "x", 0}); }},
        {"infinite new event", [&] { FrameAnimation_sequence_addEvent(id, 0, 0, kInf); }},
        {"NaN scrub", [&] { FrameAnimation_set_time(id, kNaN); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A capture for each row, so the one text expected is this row's warning. Its text must
        // contain the command prefix, which lets a reader of the log find where the value was
        // refused.
        LogCapture log;
        row.edit();
        EXPECT_EQ(LogCapture::Texts().size(), 1u);
        EXPECT_TRUE(LogCapture::Contains("FrameAnimation_"));
        EXPECT_EQ(ArchiveDifference(*before, *Bytes()), "");
    }
    // The scrub time is playback state that leaves the project clean, so the NaN scrub is checked
    // on the component itself and not only through the written scene.
    EXPECT_EQ(clips->time, 0.0f);
}

// The rows run in order on one object and build on each other. A "same" row repeats what the row
// before it or the setup stored, such as 0.2 for frame 1, and must not count as a change.
// Play-on-start 1, the copy and the destroy need the clip "run" made here, so rows can't be moved
// freely.
TEST_F(FrameAnimationCommandsTest, OnlyChangesToStoredDataLeaveTheProjectUnsaved) {
    FrameAnimation_sequence_addEvent(id, 0, 0, 0.1f);
    FrameAnimation_create(id, "run");
    const struct {
        const char* what;
        std::function<void()> command;
        bool dirties;
    } rows[] = {
        {"duration", [&] { FrameAnimation_set_frame_duration(id, 0, 0, 0.25f); }, true},
        {"same duration", [&] { FrameAnimation_set_frame_duration(id, 0, 1, 0.2f); }, false},
        {"frame rect", [&] { FrameAnimation_set_frame_rect(id, 0, 0, Cell(2)); }, true},
        {"same frame rect", [&] { FrameAnimation_set_frame_rect(id, 0, 1, Cell(6)); }, false},
        {"event info", [&] { FrameAnimation_set_event_info(id, 0, 0, {0.3f, uint64_t(-1), "hit", 1}); }, true},
        {"same event info", [&] { FrameAnimation_set_event_info(id, 0, 0, {0.3f, uint64_t(-1), "hit", 1}); }, false},
        {"event time", [&] { FrameAnimation_set_event_time(id, 0, 0, 0.35f); }, true},
        {"same event time", [&] { FrameAnimation_set_event_time(id, 0, 0, 0.35f); }, false},
        {"play on start", [&] { FrameAnimation_set_play_on_start(id, 1); }, true},
        {"same play on start", [&] { FrameAnimation_set_play_on_start(id, 1); }, false},
        {"rewind", [&] { FrameAnimation_set_rewind_when_disabled(id, 1); }, true},
        {"same rewind", [&] { FrameAnimation_set_rewind_when_disabled(id, 1); }, false},
        {"play mode", [&] { FrameAnimation_sequence_setPlayMode(id, 0, 1); }, true},
        {"same play mode", [&] { FrameAnimation_sequence_setPlayMode(id, 0, 1); }, false},
        {"rename", [&] { FrameAnimation_sequence_rename(id, 0, "stroll"); }, true},
        {"same name", [&] { FrameAnimation_sequence_rename(id, 0, "stroll"); }, false},
        {"create", [&] { FrameAnimation_create(id, "jump"); }, true},
        {"add rect", [&] { FrameAnimation_addRect(id, Cell(9)); }, true},
        {"add frame", [&] { FrameAnimation_sequence_addFrame(id, 0, 1, 0.1f); }, true},
        {"add event", [&] { FrameAnimation_sequence_addEvent(id, 0, 0, 0.1f); }, true},
        {"remove frame", [&] { FrameAnimation_sequence_removeFrame(id, 0, 0); }, true},
        {"remove event", [&] { FrameAnimation_sequence_removeEvent(id, 0, 0); }, true},
        {"copy", [&] { FrameAnimation_sequence_copy(id, 1, 0); }, true},
        {"destroy", [&] { FrameAnimation_sequence_destroy(id, 1); }, true},
        {"clear", [&] { FrameAnimation_clear(id); }, true},
        {"play", [&] { FrameAnimation_sequence_play(id, 0); }, false},
        {"show", [&] { FrameAnimation_sequence_show(id, 1); }, false},
        {"stop", [&] { FrameAnimation_stop(id); }, false},
        {"reset", [&] { FrameAnimation_reset(id); }, false},
        {"scrub", [&] { FrameAnimation_set_time(id, 0.15f); }, false},
        {"getters",
         [&] {
             FrameAnimationInfo info{};
             FrameAnimation_get_info(&info, id);
             FrameAnimationRect rect{};
             FrameAnimation_get_current_rect(&rect, id);
             FrameAnimation_get_frame_uv(&rect, id, 0, 64, 64);
         },
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The flag is cleared before each command. Without that, the first command to dirty the
        // project would make the later rows that expect a clean one fail.
        Project_mark_saved();
        ASSERT_FALSE(Project_is_dirty());
        row.command();
        EXPECT_EQ(Project_is_dirty(), row.dirties);
    }
}

// A named row calls its command with an id that finds no object, so its event must not depend on
// the lookup. The rows without an event use the real id, so their silence is not owed to a missing
// object.
TEST_F(FrameAnimationCommandsTest, UsageEventsAreSentOnceEvenForMissingIds) {
    const uint64_t none = uint64_t(-1);
    const struct {
        const char* event; // null: the command sends none
        std::function<void()> command;
    } rows[] = {
        {"FrameAnimation_create", [&] { FrameAnimation_create(none, "x"); }},
        {"FrameAnimation_sequence_rename", [&] { FrameAnimation_sequence_rename(none, 0, "x"); }},
        {"FrameAnimation_addRect", [&] { FrameAnimation_addRect(none, Cell(0)); }},
        {"FrameAnimation_sequence_addFrame", [&] { FrameAnimation_sequence_addFrame(none, 0, 0, 0.1f); }},
        {"FrameAnimation_sequence_addEvent", [&] { FrameAnimation_sequence_addEvent(none, 0, 0, 0.1f); }},
        {"FrameAnimation_sequence_setPlayMode", [&] { FrameAnimation_sequence_setPlayMode(none, 0, 1); }},
        {"FrameAnimation_sequence_play", [&] { FrameAnimation_sequence_play(none, 0); }},
        {"FrameAnimation_sequence_show", [&] { FrameAnimation_sequence_show(none, 0); }},
        {"FrameAnimation_stop", [&] { FrameAnimation_stop(none); }},
        {"FrameAnimation_reset", [&] { FrameAnimation_reset(none); }},
        {"FrameAnimation_sequence_removeFrame", [&] { FrameAnimation_sequence_removeFrame(none, 0, 0); }},
        {"FrameAnimation_sequence_removeEvent", [&] { FrameAnimation_sequence_removeEvent(none, 0, 0); }},
        {"FrameAnimation_sequence_copy", [&] { FrameAnimation_sequence_copy(none, 0, 0); }},
        {"FrameAnimation_sequence_destroy", [&] { FrameAnimation_sequence_destroy(none, 0); }},
        {"FrameAnimation_clear", [&] { FrameAnimation_clear(none); }},
        {nullptr, [&] { FrameAnimation_set_play_on_start(id, 0); }},
        {nullptr, [&] { FrameAnimation_set_rewind_when_disabled(id, 1); }},
        {nullptr, [&] { FrameAnimation_set_frame_duration(id, 0, 0, 0.3f); }},
        {nullptr, [&] { FrameAnimation_set_frame_rect(id, 0, 0, Cell(1)); }},
        {nullptr, [&] { FrameAnimation_set_event_time(id, 0, 0, 0.3f); }},
        {nullptr, [&] { FrameAnimation_set_time(id, 0.3f); }},
        {nullptr, [&] {
             FrameAnimationInfo info{};
             FrameAnimation_get_info(&info, id);
             FrameAnimation_get_frame_count(id, 0);
             FrameAnimation_get_rect_count(id);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.event ? row.event : "silent");
        // A copy of the list as it stands. Comparing sizes shows that exactly one event was added,
        // and the last entry tells which.
        const std::vector<std::string> before = Events();
        row.command();
        const std::vector<std::string> after = Events();
        if (!row.event) {
            EXPECT_EQ(after.size(), before.size());
            continue;
        }
        // Has to be an assert: if nothing was sent, the list may be empty, and back() on an empty
        // vector is undefined.
        ASSERT_EQ(after.size(), before.size() + 1);
        EXPECT_EQ(after.back(), row.event);
    }
}

// Undoing "Add Frame Animation" takes the clip's pivot off the picture in
// the next stage frame: it draws centred on its object again.
class FramePivotUndoTest : public StageWorld {};

TEST_F(FramePivotUndoTest, UndoingTheAdditionClearsTheFrameOffset) {
    Handle<GameObject> sprite = Square("sprite", Vec2{0, 0});
    Handle<RenderImageComponent> image = sprite->AddComponent<RenderImageComponent>();
    image->SetImage(MakeSolidImage(root->GetPool(), 64, 32));
    // The command takes no object and works on the selection, so the sprite has to be selected
    // first.
    selection->Select(sprite);
    Object_add_frame_animation();
    Handle<FrameAnimationComponent> clip = sprite->GetComponent<FrameAnimationComponent>();
    ASSERT_TRUE(clip.IsValid());
    // The cell is 16 by 32 with its middle at (8, 16). The pivot (8, 32) lies 16 below that and
    // level with it in x, which gives the offset of 16 in y checked after the frame.
    clip->AddRect({8, 32, 0, 0, 16, 32}); // anchored at the cell's bottom centre
    clip->AddFrame(clip->CreateSequence("Stand"), 0, 0.1f);
    clip->SetFrame(0);
    // The test's own reference to the component is dropped here, so it does not hold on to it
    // across the undo.
    clip.Reset();
    Frame();
    EXPECT_FLOAT_EQ(sprite->frameOffset.y, 16.0f);

    // Makes sure the step about to be undone is the addition itself. The rect, clip and frame
    // above were put straight into the component.
    ASSERT_STREQ(Edit_get_undo_name(), "Add Frame Animation");
    Edit_Undo();
    ASSERT_FALSE(sprite->GetComponent<FrameAnimationComponent>().IsValid());
    // The component that set the offset is gone by now, so the stage frame has to clear it.
    // Otherwise the picture would stay 16 off its object.
    Frame();
    EXPECT_EQ(sprite->frameOffset, Vec2(0.0f, 0.0f));
}

} // namespace
} // namespace PL::test
