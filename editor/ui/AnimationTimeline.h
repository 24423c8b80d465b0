// The animation editor's timeline as plain data: one track of the current
// clip with a "Sprites" and an "Events" channel, rebuilt from the component
// and written back to it every frame, and the view arithmetic of its drawing.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace PL {

struct TimelineKey {
    enum : uint8_t { kSprite = 1, kEvent = 2 };
    float start = 0, duration = 0;
    std::array<float, 4> color{1, 1, 1, 1};
    uint64_t texture = 0;
    std::array<float, 4> frameRect{0, 0, 0, 0};  // x, y, w, h in image pixels
    std::array<float, 4> uv{0, 0, 1, 1};
    std::string label;
    uint8_t kind = 0;
    int32_t index = 0;
    bool enabled = true;
    bool removed = false;
    float highlight = 0;
    float outline = 0;
};

struct TimelineChannel {
    enum : uint8_t { kSprites = 0, kEvents = 1 };
    uint8_t key = 0;
    std::string name = "Untitled channel";
    std::array<float, 4> color{1, 1, 1, 1};
    int32_t kind = 0;
    std::vector<TimelineKey> keys;
};

struct TimelineTrack {
    std::string name = "Untitled track";
    std::array<float, 4> color{0.5f, 0.667f, 1.0f, 1.0f};
    std::map<uint8_t, TimelineChannel> channels;
};

// The clip as the timeline reads and writes it; the pane goes through the
// frame-animation commands, a test through a plain clip.
class TimelineClip {
public:
    virtual ~TimelineClip() = default;
    virtual std::string Name() const = 0;
    virtual float Length() const = 0;
    virtual int32_t FrameCount() const = 0;
    virtual float FrameDuration(int32_t frame) const = 0;
    virtual int32_t EventCount() const = 0;
    virtual float EventTime(int32_t event) const = 0;
    virtual void SetFrameDuration(int32_t frame, float duration) = 0;
    virtual void SetEventTime(int32_t event, float time) = 0;
    virtual void RemoveFrame(int32_t frame) = 0;
    virtual void RemoveEvent(int32_t event) = 0;
};

// Drag-made durations never go below this, as "Length:" does not.
constexpr float kMinKeyDuration = 0.01f;

struct AnimationTimeline {
    std::vector<TimelineTrack> tracks;
    float editorTime = 0;
    float viewStart = 0;
    float clipLength = 10.0f;
    // The selected key, by channel and position: keys move when the model
    // is rebuilt or a key is removed, so no pointer is kept.
    int32_t selectedChannel = -1;
    int32_t selectedKey = -1;
    std::array<float, 4> view{114, 40, 8, 8};        // step px, row px, pan x, pan y
    std::array<float, 4> viewTarget{114, 40, 15, 20};
    float viewScale = 1.0f;                          // seconds per grid step

    void Rebuild(const TimelineClip& clip, float defaultFrameTime);
    // Lays sprite keys end to end, writes durations and event times, then
    // takes out removed keys from the last to the first. True when a key
    // was removed (the caller rebuilds).
    bool WriteBack(TimelineClip& clip);
    TimelineKey* SelectedKey();
    void ClearSelection() { selectedChannel = selectedKey = -1; }

    float PixelsPerSecond() const;
    void SmoothView();
    void WheelTimeZoom(float steps) { viewTarget[0] = std::max(viewTarget[0] + 10.0f * steps, 64.0f); }
    void WheelRowHeight(float steps) { viewTarget[1] = std::max(viewTarget[1] + 10.0f * steps, 20.0f); }
};

enum class KeyPart { Head, Body, Tail };
// A held key follows the drag of `seconds`; Alt freezes it.
void DragKey(TimelineKey& key, KeyPart part, float startAtPress, float durationAtPress, float seconds, bool alt);

struct KeyBoxes {
    float handle = 0;     // head and tail width
    float bodyX = 0;      // body offset from the box's left
    float bodyWidth = 0;  // at least 1
};
// Handles are a sixth of the box within 10..100 px, but never more than a
// third of it, so a narrow key keeps a body to click.
KeyBoxes KeyButtonBoxes(float width);

// A number as the ruler and the key texts write it: 0.66 is "0.660000".
std::string TimelineNumber(float value);

}  // namespace PL
