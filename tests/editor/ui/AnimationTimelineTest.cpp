// The timeline model: rebuild from a clip, the write-back that keeps frames
// end to end, removals, drags and the view arithmetic.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/ui/AnimationTimeline.h"

using namespace PL;

namespace {

// Checks the timeline model against an in-memory clip that holds only frame durations and event
// times. Rebuild turns the clip into tracks, channels and keys. The tests then edit those keys
// through references or DragKey, and WriteBack carries the edits to the clip and refreshes key
// starts and clip length. The remaining tests need no clip: they cover key box sizes, number text,
// wheel limits and the smoothed view.
struct PlainClip : TimelineClip {
    std::vector<float> frames;
    std::vector<float> events;
    // Order of the removals, each with the index it had at the moment of the call.
    std::vector<std::string> calls;

    std::string Name() const override { return "Walk"; }
    float Length() const override {
        float t = 0;
        for (float d : frames) t += d;
        return t;
    }
    int32_t FrameCount() const override { return int32_t(frames.size()); }
    // at() throws on a bad index, so a wrong index from the model fails the test instead of
    // reading stray memory.
    float FrameDuration(int32_t f) const override { return frames.at(size_t(f)); }
    int32_t EventCount() const override { return int32_t(events.size()); }
    float EventTime(int32_t e) const override { return events.at(size_t(e)); }
    void SetFrameDuration(int32_t f, float d) override { frames.at(size_t(f)) = d; }
    void SetEventTime(int32_t e, float t) override { events.at(size_t(e)) = t; }
    void RemoveFrame(int32_t f) override {
        calls.push_back("frame " + std::to_string(f));
        frames.erase(frames.begin() + f);
    }
    void RemoveEvent(int32_t e) override {
        calls.push_back("event " + std::to_string(e));
        events.erase(events.begin() + e);
    }
};

// Returns a reference so that tests edit the model's own keys. It indexes tracks[0] unchecked, so
// each test calls Rebuild first.
std::vector<TimelineKey>& Sprites(AnimationTimeline& t) { return t.tracks[0].channels[TimelineChannel::kSprites].keys; }
std::vector<TimelineKey>& Events(AnimationTimeline& t) { return t.tracks[0].channels[TimelineChannel::kEvents].keys; }

}  // namespace

TEST(AnimationTimelineTest, RebuildMakesEventsAboveSprites) {
    PlainClip clip;
    clip.frames = {0.5f, 0.25f};
    clip.events = {0.1f};
    AnimationTimeline t;
    t.selectedChannel = 0;
    // Key 1 of channel 0 exists after the rebuild too, so the null SelectedKey below can't be put
    // down to an index out of range.
    t.selectedKey = 1;
    t.Rebuild(clip, 0.1f);
    ASSERT_EQ(t.tracks.size(), 1u);
    EXPECT_EQ(t.tracks[0].name, "Walk");
    // The channels are drawn in key order reversed: "Events" on top.
    EXPECT_EQ(t.tracks[0].channels.at(1).name, "Events");
    EXPECT_EQ(t.tracks[0].channels.at(0).name, "Sprites");
    ASSERT_EQ(Sprites(t).size(), 2u);
    // A start is the sum of the durations before it, here just the first frame's 0.5.
    EXPECT_FLOAT_EQ(Sprites(t)[1].start, 0.5f);
    EXPECT_EQ(Events(t)[0].label, "Event");
    EXPECT_FLOAT_EQ(t.clipLength, 0.75f);
    EXPECT_EQ(t.SelectedKey(), nullptr);

    PlainClip empty;
    // Reuses the filled timeline, so keys left over from the first clip would show.
    t.Rebuild(empty, 0.1f);
    EXPECT_TRUE(Sprites(t).empty());
    EXPECT_TRUE(Events(t).empty());
}

TEST(AnimationTimelineTest, DragsNeverLeaveAGapNorReachZero) {
    struct Case {
        KeyPart part;
        float seconds;
        bool alt;
        float duration;  // of the dragged middle frame after write-back
        float nextStart;
    };
    const Case cases[] = {
        {KeyPart::Tail, 0.25f, false, 0.75f, 1.25f},
        {KeyPart::Head, 0.25f, false, 0.75f, 1.25f},  // head right lengthens, as the tail does
        {KeyPart::Head, -0.25f, false, 0.25f, 0.75f},
        {KeyPart::Tail, -3.0f, false, 0.01f, 0.51f},  // never zero or below
        {KeyPart::Body, 2.0f, false, 0.5f, 1.0f},     // frames stay end to end
        {KeyPart::Tail, 0.25f, true, 0.5f, 1.0f},     // Alt freezes the key
    };
    for (const Case& c : cases) {
        PlainClip clip;
        clip.frames = {0.5f, 0.5f, 0.5f};
        AnimationTimeline t;
        t.Rebuild(clip, 0.1f);
        TimelineKey& k = Sprites(t)[1];
        // The start and duration passed are those from before the drag, and the seconds are the
        // offset from them: a tail moved by 0.25 gives 0.5 + 0.25 = 0.75.
        DragKey(k, c.part, k.start, k.duration, c.seconds, c.alt);
        t.WriteBack(clip);
        EXPECT_NEAR(clip.frames[1], c.duration, 1e-5) << int(c.part) << " " << c.seconds;
        // Keys are fetched again after WriteBack rather than through k, so the checks don't rely
        // on that reference staying valid.
        EXPECT_NEAR(Sprites(t)[2].start, c.nextStart, 1e-5) << int(c.part) << " " << c.seconds;
        EXPECT_NEAR(Sprites(t)[1].start, 0.5f, 1e-5);
        EXPECT_NEAR(t.clipLength, 0.5f + c.duration + 0.5f, 1e-5);
    }
    TimelineKey event;
    // An event may move freely but not before zero: 0.2 - 1.0 = -0.8 becomes 0.
    DragKey(event, KeyPart::Body, 0.2f, 0.1f, -1.0f, false);
    EXPECT_FLOAT_EQ(event.start, 0.0f);
}

TEST(AnimationTimelineTest, RemovalsRunFromTheLastKeyAndShrinkTheClipAtOnce) {
    PlainClip clip;
    clip.frames = {0.5f, 0.25f, 1.0f};
    clip.events = {0.0f, 0.3f, 0.6f};
    AnimationTimeline t;
    t.Rebuild(clip, 0.1f);
    // Inside the old length of 1.75 but past the new 0.25. The time must then return to 0, not
    // stop at the new end.
    t.editorTime = 1.2f;
    t.selectedChannel = 0;
    t.selectedKey = 2;
    // The flag alone removes nothing; the clip changes in WriteBack.
    Sprites(t)[0].removed = true;
    Sprites(t)[2].removed = true;
    Events(t)[0].removed = true;
    Events(t)[2].removed = true;
    EXPECT_TRUE(t.WriteBack(clip));
    // Erasing shifts later indices down, so with frame 0 removed first, index 2 would no longer
    // exist.
    EXPECT_EQ(clip.calls, (std::vector<std::string>{"frame 2", "frame 0", "event 2", "event 0"}));
    EXPECT_EQ(clip.frames, std::vector<float>{0.25f});
    EXPECT_EQ(clip.events, std::vector<float>{0.3f});
    EXPECT_FLOAT_EQ(t.clipLength, 0.25f);
    EXPECT_FLOAT_EQ(t.editorTime, 0.0f);
    EXPECT_EQ(t.SelectedKey(), nullptr);
    // Nothing is flagged any more, so a second call reports no removal.
    EXPECT_FALSE(t.WriteBack(clip));
}

TEST(AnimationTimelineTest, KeyWidthsAndHandles) {
    AnimationTimeline t;
    // The starting zoom is 114 pixels per second: 0.66 * 114 = 75.24.
    EXPECT_NEAR(0.66f * t.PixelsPerSecond(), 75.24f, 1e-3);
    EXPECT_EQ(TimelineNumber(0.0f), "0.000000");
    EXPECT_EQ(TimelineNumber(1.0f), "1.000000");
    EXPECT_EQ(TimelineNumber(0.66f), "0.660000");
    struct Case {
        float width, handle, body;
    };
    const Case cases[] = {
        {59.0f, 10.0f, 39.1f},   // under 60: 10 px handles
        {120.0f, 20.0f, 80.1f},
        {601.0f, 100.0f, 401.1f},  // over 600: 100 px handles
        {15.0f, 5.0f, 5.1f},     // narrow: handles a third, the body kept
        {0.0f, 0.0f, 1.0f},      // the body never vanishes
    };
    for (const Case& c : cases) {
        const KeyBoxes b = KeyButtonBoxes(c.width);
        EXPECT_NEAR(b.handle, c.handle, 1e-4) << c.width;
        EXPECT_NEAR(b.bodyWidth, c.body, 1e-4) << c.width;
        EXPECT_GT(b.bodyWidth, 0.0f);
    }
}

TEST(AnimationTimelineTest, WheelKeepsTheLeastStepAndRowAndTheViewFollowsSmoothly) {
    AnimationTimeline t;
    // Twenty notches are enough to run into both lower limits.
    for (int i = 0; i < 20; ++i) {
        t.WheelTimeZoom(-1);
        t.WheelRowHeight(-1);
    }
    EXPECT_FLOAT_EQ(t.viewTarget[0], 64.0f);
    EXPECT_FLOAT_EQ(t.viewTarget[1], 20.0f);
    t.SmoothView();
    // One call covers a fifth of the distance: 114 - 10 = 104.
    EXPECT_NEAR(t.view[0], 114.0f + 0.2f * (64.0f - 114.0f), 1e-4);  // moves, not jumps
    // At a fifth per call, the gap of 50 shrinks to about 50 * 0.8^101, far below what a float can
    // show near 64.
    for (int i = 0; i < 100; ++i) t.SmoothView();
    EXPECT_FLOAT_EQ(t.view[0], 64.0f);
    EXPECT_FLOAT_EQ(t.view[1], 20.0f);
}
