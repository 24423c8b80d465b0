#pragma once
#include <cstdint>

#include "engine/variables/ValueField.h"
#include "engine/core/FourCC.h"
#include "engine/core/Geometry.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// "ScreenShake": one running shake of the camera, linear along an angle or
// random; its processor sums the offsets of every running shake.
class ScreenShakeComponent : public ComponentOf<ScreenShakeComponent> {
public:
    static constexpr uint32_t kTypeCode = FourCC("CSHK");

    void Init() override;
    static const ClassDescriptor* GetClassDescriptor();
    int32_t Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const override;
    // In play mode a shake that is read starts at once.
    void Read(const Handle<Archive>& archive, int32_t chunk) override;

    // Each field becomes the constant of the given field's current value.
    void SetParameters(const ValueField& durationField, const ValueField& amplitudeField,
                       const ValueField& frequencyField, const ValueField& angleField, int32_t randomPattern);
    void Start();
    void Stop() { elapsed = -1.0f; }
    void Advance(float dt) { elapsed += dt; }
    bool IsActive() const { return elapsed >= 0.0f; }
    bool IsFinished() const;
    // Finite and not negative; any other length ends the shake at once.
    bool HasUsableDuration() const;
    Vec2 GetOffset() const;

    ValueField duration;
    ValueField frequency;
    ValueField amplitude;
    ValueField angle;
    ValueField random;
    float elapsed; // seconds; -1 while not running

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;
};

} // namespace PL
