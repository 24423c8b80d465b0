#pragma once
#include <cstdint>
#include <string>

#include "engine/actions/Action.h"
#include "engine/core/Color.h"
#include "engine/core/FourCC.h"
#include "engine/variables/ValueField.h"

namespace PL {

class AnimationComponent;
class GameObject;
class GameObjectReference;

// Tweens a property of an object, or a variable, by placing an Animation
// component on the carrier and removing it once it has stopped.
class AnimateAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("ANAC");
    static constexpr size_t kOldRecordSize = 113;
    static Object* Factory(int32_t pool);

    void Init() override;
    void Start() override;
    void Update() override;
    bool WaitsForCompletion() const override { return waitFlag != 0; }
    bool IsDone() const override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    int32_t targetProperty;
    int32_t curve;
    int32_t loopType;
    ValueField duration;
    ValueField startValue;
    ValueField endValue;
    Color startColor;
    Color endColor;
    uint8_t waitFlag;
    Handle<GameObjectReference> target;
    Handle<AnimationComponent> placed;
    ValueField targetVariable;
    uint8_t mode; // 0 object, 1 variable
    uint8_t animateWhenDisabled;

    // The object carrying the held component (its unique id), 0 for none.
    uint64_t GetCarrierId() const { return m_carrierId; }

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;

private:
    Handle<GameObject> FindOwner() const;
    void Release();

    // Kept from Start: resolving the reference again could name another
    // object and leave the component behind for good.
    uint64_t m_carrierId = 0;
};

// "Control Animation": sets a frame, pauses, plays or rewinds every frame
// animation, flipbook and Animation component of one object; instant.
class SetAnimationFrameAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("STAF");
    static constexpr size_t kOldRecordSize = 24;
    enum Command : int32_t { kSetFrame = 0, kPause = 1, kPlay = 2, kRewind = 3 };
    static Object* Factory(int32_t pool);

    void Init() override;
    void Start() override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    // Offers the clips of the target's first frame animation.
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    Handle<GameObjectReference> target;
    ValueField frame;
    int32_t command;
    int32_t clip; // -1: none

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;

private:
    std::string m_clipName;
};

} // namespace PL
