/*
 * Turns a clip into keys laid out in time and back: Rebuild reads frame durations and event times
 * into two channels, DragKey changes single keys, and WriteBack pushes the result into the clip. A
 * key's position in its channel doubles as the clip's frame or event index, so the keys must be
 * rebuilt whenever the clip's lists change. The rest eases the view and sizes the parts of a key's
 * box.
 */
#include "editor/ui/AnimationTimeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace PL {

void AnimationTimeline::Rebuild(const TimelineClip& clip, float defaultFrameTime) {
    tracks.clear();
    clipLength = clip.Length();
    viewStart = 0;
    TimelineTrack& track = tracks.emplace_back();
    track.name = clip.Name();
    TimelineChannel& sprites = track.channels[TimelineChannel::kSprites];
    sprites.key = TimelineChannel::kSprites;
    sprites.name = "Sprites";
    sprites.kind = 0;
    // Adding this channel leaves the sprites reference valid, because std::map does not move its
    // elements on insertion.
    TimelineChannel& events = track.channels[TimelineChannel::kEvents];
    events.key = TimelineChannel::kEvents;
    events.name = "Events";
    events.kind = 1;
    float t = 0;
    for (int32_t i = 0; i < clip.FrameCount(); ++i) {
        TimelineKey& k = sprites.keys.emplace_back();
        k.start = t;
        k.duration = clip.FrameDuration(i);
        k.kind = TimelineKey::kSprite;
        k.index = i;
        t += k.duration;
    }
    for (int32_t i = 0; i < clip.EventCount(); ++i) {
        TimelineKey& k = events.keys.emplace_back();
        k.start = clip.EventTime(i);
        // Gives the event key a width only; WriteBack stores an event's start and never its
        // duration.
        k.duration = defaultFrameTime;
        k.label = "Event";
        k.kind = TimelineKey::kEvent;
        k.index = i;
    }
    ClearSelection();
}

bool AnimationTimeline::WriteBack(TimelineClip& clip) {
    if (tracks.empty()) return false;
    auto& channels = tracks[0].channels;
    TimelineChannel& sprites = channels[TimelineChannel::kSprites];
    TimelineChannel& events = channels[TimelineChannel::kEvents];
    float t = 0;
    for (size_t i = 0; i < sprites.keys.size(); ++i) {
        TimelineKey& k = sprites.keys[i];
        // A removed key takes no time, so later keys close the gap: durations 0.5, 0.2 (removed),
        // 0.3 give starts 0 and 0.5 and a length of 0.8. It stays in the list for now so that i
        // still matches the clip's frame index.
        if (k.removed) continue;
        k.start = t;
        clip.SetFrameDuration(int32_t(i), k.duration);
        t += k.duration;
    }
    clipLength = t;
    for (size_t i = 0; i < events.keys.size(); ++i)
        if (!events.keys[i].removed) clip.SetEventTime(int32_t(i), events.keys[i].start);
    bool removed = false;
    for (auto& [key, channel] : channels) {
        // Going backwards keeps the lower indices valid in both the key list and the clip after
        // each removal.
        for (size_t i = channel.keys.size(); i-- > 0;) {
            if (!channel.keys[i].removed) continue;
            const bool sprite = channel.keys[i].kind == TimelineKey::kSprite;
            channel.keys.erase(channel.keys.begin() + std::ptrdiff_t(i));
            if (sprite) {
                clip.RemoveFrame(int32_t(i));
                editorTime = 0;
            } else {
                clip.RemoveEvent(int32_t(i));
            }
            ClearSelection();
            removed = true;
        }
    }
    return removed;
}

// The pointer holds only until the channel's keys are next changed or rebuilt.
TimelineKey* AnimationTimeline::SelectedKey() {
    if (tracks.empty() || selectedChannel < 0) return nullptr;
    auto it = tracks[0].channels.find(uint8_t(selectedChannel));
    if (it == tracks[0].channels.end() || selectedKey < 0 || size_t(selectedKey) >= it->second.keys.size())
        return nullptr;
    return &it->second.keys[size_t(selectedKey)];
}

float AnimationTimeline::PixelsPerSecond() const {
    const float step = std::max(view[0], 0.0f) / viewScale;
    return step / viewScale;
}

void AnimationTimeline::SmoothView() {
    constexpr float kSnap[4] = {0.1f, 0.1f, 1.0f, 1.0f};
    for (size_t i = 0; i < 4; ++i) {
        const float base = std::fabs(viewTarget[i] - view[i]) < kSnap[i] ? viewTarget[i] : view[i];
        // Covers a fifth of the remaining distance per call: a pan of 8 heading for 15 becomes
        // 9.4. Within the snap distance base is already the target, so the easing ends exactly
        // there.
        view[i] = base + 0.2f * (viewTarget[i] - base);
    }
}

void DragKey(TimelineKey& key, KeyPart part, float startAtPress, float durationAtPress, float seconds, bool alt) {
    if (alt || !std::isfinite(seconds)) return;
    switch (part) {
        // Offsets from the values at press, so repeated calls during one drag do not add up.
        case KeyPart::Body: key.start = startAtPress + seconds; break;
        case KeyPart::Head:
            key.start = startAtPress + seconds;
            key.duration = durationAtPress + seconds;
            break;
        case KeyPart::Tail: key.duration = durationAtPress + seconds; break;
    }
    key.start = std::max(key.start, 0.0f);
    key.duration = std::max(key.duration, kMinKeyDuration);
}

KeyBoxes KeyButtonBoxes(float width) {
    KeyBoxes b;
    // A width of 120 gives handles of 20; a width of 24 would get the minimum of 10, but the third
    // caps it at 8.
    b.handle = std::min(std::clamp(width / 6.0f, 10.0f, 100.0f), width / 3.0f);
    b.handle = std::max(b.handle, 0.0f);
    b.bodyX = b.handle;
    b.bodyWidth = std::max(width - 2.0f * b.handle + 0.1f, 1.0f);
    return b;
}

std::string TimelineNumber(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", double(value));
    return text;
}

}  // namespace PL
