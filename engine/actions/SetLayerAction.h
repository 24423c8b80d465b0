#pragma once
#include <cstdint>

#include "engine/actions/Action.h"
#include "engine/core/FourCC.h"
#include "engine/variables/ValueField.h"

namespace PL {

class GameObjectReference;

// Moves the target in front of (0) or behind (1) the reference object in
// the scene's layer order; instant.
class SetLayerAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("ATSL");
    static Object* Factory(int32_t pool);

    void Init() override;
    void Start() override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    Handle<GameObjectReference> target;
    Handle<GameObjectReference> reference;
    int32_t layerChange;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;
};

// Sets any of the target's position, rotation and scale, in world terms or
// relative to its parent; instant.
class SetObjectTransformAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("ATOT");
    static constexpr size_t kOldRecordSize = 96;
    static Object* Factory(int32_t pool);

    void Init() override;
    void Start() override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    Handle<GameObjectReference> target;
    uint8_t setPosition;
    ValueField positionX;
    ValueField positionY;
    uint8_t setRotation;
    ValueField rotation;
    uint8_t setScale;
    ValueField scaleX;
    ValueField scaleY;
    uint8_t relativeToParent;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;
};

} // namespace PL
