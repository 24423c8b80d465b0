#pragma once
#include <cstdint>

#include "engine/variables/ValueField.h"
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

struct DrawItem;
class GameObject;

// "Effect Layer": one full-screen effect applied to everything drawn below
// its object's layer.
class RenderEffectComponent : public ComponentOf<RenderEffectComponent> {
public:
    static constexpr uint32_t kTypeCode = FourCC("REFT");
    enum Effect : int32_t {
        kNone = 0,
        kBloom,
        kBlur,
        kNoise,
        kColorControl,
        kDesaturate,
        kSepia,
        kFilmic,
        kChromaticAberration,
        kVhs,
        kPixelate,
        kWave,
        kEffectCount
    };

    void Init() override;
    static const ClassDescriptor* GetClassDescriptor();
    // "Color" is applied last, and only when it changed.
    bool SetFields(const FieldValue* values) override;
    int32_t Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const override;
    // An effect number outside the list reads as None.
    void Read(const Handle<Archive>& archive, int32_t chunk) override;

    // The noise clock after this frame: game time once Delay has passed.
    float StepNoiseClock(float clock) const;
    // The item of this frame; false for None.
    bool BuildItem(const GameObject& object, float noiseClock, DrawItem& item) const;

    int32_t effect;
    ValueField intensity;
    ValueField threshold;
    ValueField amount;
    ValueField alphaAmount;
    uint8_t blackAndWhite;
    int32_t blending;
    ValueField delay;
    ValueField hue;
    ValueField saturation;
    ValueField value;
    ValueField brightness;
    ValueField contrast;
    ValueField desaturateSaturation;
    ValueField desaturateThreshold;
    uint8_t applyThreshold;
    ValueField horizontalOffset;
    ValueField verticalOffset;
    ValueField noiseBoost;
    ValueField trackingError;
    uint8_t scanLines;
    uint8_t screenDistortion;
    uint8_t vignette;
    ValueField vignetteFlicker;
    ValueField granularity;
    ValueField waveStrength;
    ValueField waveFrequency;
    ValueField waveSpeed;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;

private:
    float F(const ValueField& field) const;
};

} // namespace PL
