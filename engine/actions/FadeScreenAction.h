#pragma once
#include <cstdint>

#include "engine/actions/Action.h"
#include "engine/core/Color.h"
#include "engine/core/FourCC.h"
#include "engine/variables/ValueField.h"

namespace PL {

class GameObject;
class ImageAsset;
class ScreenShakeComponent;

// Fades the whole screen out to a colour, in from the colour it shows, or
// out and back in, through the root's screen effects.
class FadeScreenAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("FDSC");
    static Object* Factory(int32_t pool);
    enum FadeType : int32_t { kFadeOut = 0, kFadeIn = 1, kFadeToColor = 2, kFadeOutIn = 3 };

    void Init() override;
    void Start() override;
    void Update() override;
    bool WaitsForCompletion() const override { return wait != 0; }
    bool IsDone() const override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    float startTime;
    ValueField duration;
    Color colour;
    uint8_t wait;
    Handle<ImageAsset> mask;
    uint8_t reverse;
    uint8_t animateTint;
    int32_t fadeType;
    ValueField hold;
    uint8_t useMask;
    uint8_t secondHalfStarted;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;

private:
    // The fade and hold times as Start read them, checked.
    double m_seconds = 0.0;
    double m_holdSeconds = 0.0;
};

// Shakes the camera for a while through a temporary object carrying a
// screen-shake component.
class ScreenShakeAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("CSSA");
    static Object* Factory(int32_t pool);

    void Init() override;
    void Start() override;
    void Update() override;
    bool WaitsForCompletion() const override { return wait != 0; }
    bool IsDone() const override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    uint8_t wait;
    Handle<GameObject> effectObject;
    Handle<ScreenShakeComponent> shake;
    ValueField duration;
    ValueField frequency;
    ValueField amplitude;
    ValueField angle;
    int32_t pattern; // 0 random, 1 linear

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;
};

// Kept so older projects load: it does nothing and says to use the Camera
// component.
class CameraAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("ATCM");
    static Object* Factory(int32_t pool);

    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;
};

} // namespace PL
