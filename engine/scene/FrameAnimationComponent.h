#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/FourCC.h"
#include "engine/core/GameObjectReference.h"
#include "engine/core/Geometry.h"
#include "engine/core/StringObject.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// One cell of the object's image, in image pixels: the pivot and the two
// corners share one coordinate space. Stored raw (six f32) in files.
struct FrameAnimationRect {
    float pivotX;
    float pivotY;
    float minX;
    float minY;
    float maxX;
    float maxY;
};
static_assert(sizeof(FrameAnimationRect) == 24);

struct FrameAnimationEvent {
    enum Kind : int32_t { kTrigger = 0, kActionLibrary = 1 };
    int32_t kind;
    uint64_t targetId; // unique id, -1 (all bits) for none
    Handle<GameObjectReference> target;
    Handle<StringObject> name;
    float time; // seconds from the start of a pass
};

struct FrameAnimationSequence {
    Handle<StringObject> name;
    std::vector<int32_t> frames; // rectangle index per frame
    std::vector<float> durations; // seconds per frame
    std::vector<FrameAnimationEvent> events;
    int32_t playMode;
    int32_t reserved;
    float length;
};

// "Frame Animation": sprite-sheet clips over the cells of the object's
// image. Holds data and playback state; the frame animation processor
// advances it and shows its frame.
class FrameAnimationComponent : public ComponentOf<FrameAnimationComponent> {
public:
    static constexpr uint32_t kTypeCode = FourCC("FRAN");
    enum PlayMode : int32_t { kOnce = 0, kLoop = 1, kPingPong = 2, kClamp = 3 };

    static const ClassDescriptor* GetClassDescriptor();

    void Init() override;
    bool SetFields(const FieldValue*) override { return false; }
    int32_t Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;

    // Building.
    int32_t AddRect(const FrameAnimationRect& rect);
    int32_t CreateSequence(const char* name);
    // Later indexes move down; the current and play-on-start indexes stay.
    void DestroySequence(int32_t index);
    int32_t FindSequence(const char* name) const;
    void SetPlayMode(int32_t sequence, int32_t mode);
    float AddFrame(int32_t sequence, int32_t rect, float duration);
    void AddEvent(int32_t sequence, int32_t kind, uint64_t targetId, const char* name, float time);
    void Clear();

    // Playback.
    void PlaySequence(int32_t sequence);
    void Play() { playing = 1; }
    void Stop() { playing = 0; }
    void Reset();
    void SetFrame(int32_t frame);
    void SetTime(float value);
    // Whether the shown frame must be refreshed.
    bool Advance(float step);
    int32_t FrameAtTime(int32_t sequence, float t) const;

    // The rectangle frame f of the current sequence shows, else the first
    // sequence's first frame; null when no sequence has a frame (the whole
    // image shows).
    const FrameAnimationRect* GetShownRect(int32_t frame) const;
    // The sequence GetShownRect takes frame f's rectangle from; -1 when the
    // whole image shows.
    int32_t GetShownSequence(int32_t frame) const;
    // GetShownRect normalised by the image size where both value and divisor
    // are non-zero; the whole image without one.
    FrameAnimationRect GetFrameRect(int32_t frame, Vec2 imageSize) const;
    // In pixels; (0, 0) for indexes out of range.
    Vec2 GetFrameSize(int32_t sequence, int32_t frame) const;

    // The current sequence, or null when none (or one out of range) is current.
    const FrameAnimationSequence* GetCurrentSequence() const;
    int32_t GetSequenceCount() const { return static_cast<int32_t>(sequences.size()); }
    int32_t GetRectCount() const { return static_cast<int32_t>(rects.size()); }

    std::vector<FrameAnimationRect> rects;
    std::vector<FrameAnimationSequence> sequences;
    int32_t currentSequence;
    int32_t currentFrame;
    float time;
    float nextChange;
    uint8_t playing;
    int32_t playOnStart;
    uint8_t refreshPending;
    uint8_t rewindWhenDisabled;

private:
    bool ValidSequence(int32_t index) const { return index >= 0 && index < GetSequenceCount(); }
    // Whether frame f of the current sequence is one it has.
    bool ShowsCurrent(int32_t frame) const;
    // The rectangle of frame f of the sequence, clamped into the table; null
    // without rectangles.
    const FrameAnimationRect* RectOf(const FrameAnimationSequence& sequence, int32_t frame) const;
};

} // namespace PL
