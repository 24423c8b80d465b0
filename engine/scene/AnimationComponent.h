#pragma once
#include <cstdint>

#include "engine/variables/ValueField.h"
#include "engine/core/Color.h"
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// "Animation": tweens one property of its object, or a variable, from a
// start to an end value over a duration along an easing curve. Elapsed -1
// means stopped.
class AnimationComponent : public ComponentOf<AnimationComponent> {
public:
    static constexpr uint32_t kTypeCode = FourCC("ANIM");
    static constexpr size_t kOldRecordSize = 104;
    enum Target : int32_t {
        kXPosition = 0,
        kYPosition,
        kRotation,
        kScaleX,
        kScaleY,
        kTintColor,
        kOpacity,
        kLocalXPosition,
        kLocalYPosition,
        kLocalRotation,
        kLocalScaleX,
        kLocalScaleY,
        kTargetCount,
    };
    enum Curve : int32_t {
        kLinear = 0,
        kEaseIn,
        kEaseOut,
        kEaseInOut,
        kClamped,
        kEaseInOvershoot,
        kEaseOutOvershoot,
        kEaseInOutOvershoot,
        kCurveCount,
    };
    enum LoopType : int32_t { kOnce = 0, kLoop = 1, kPingPong = 2 };
    enum Mode : uint8_t { kModeObject = 0, kModeVariable = 1 };

    static const ClassDescriptor* GetClassDescriptor();
    // The eased factor of a curve at normalized time t; false for an unknown
    // curve.
    static bool Ease(int32_t curve, float t, float* factor);

    void Init() override;
    int32_t Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const override;
    // The current form, or the older 104-byte record; a play root plays it.
    void Read(const Handle<Archive>& archive, int32_t chunk) override;

    void Play();
    void Pause() { paused = 1; }
    // A running animation goes back to 0 (paused stays paused); returns the
    // previous elapsed time.
    float Rewind();
    void Stop();
    void Advance(float deltaSeconds);
    bool IsRunning() const { return elapsed >= 0.0f; }
    bool IsFinished() const;
    // Finite and above 0; any other length ends the animation at its end value.
    bool HasUsableDuration() const;
    float GetNormalizedTime() const;
    // 0 and the start colour for an unknown curve.
    double GetValue() const;
    Color GetColor() const;
    // Writes the current value (or colour) to the object's target, or to the
    // bound variable in variable mode.
    void Apply(const Handle<GameObject>& object);

    // What every frame reads comes first, in as few cache lines as it
    // fits: a scene steps thousands of these.
    int32_t target;
    int32_t curve;
    int32_t loopType;
    float elapsed;
    uint8_t rewindWhenDisabled;
    uint8_t paused;
    uint8_t mode;
    uint8_t animateWhenDisabled;
    ValueField duration;
    ValueField startValue;
    ValueField endValue;
    Color startColor;
    Color endColor;
    ValueField targetVariable;
    ValueField reserved;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;

private:
    void ReadOldRecord(const uint8_t* data, size_t size);
};

} // namespace PL
