#pragma once
#include <cstdint>

#include "engine/actions/Action.h"
#include "engine/core/FourCC.h"
#include "engine/variables/ValueField.h"

namespace PL {

class FollowPathComponent;
class GameObject;
class GameObjectReference;
class ImageAsset;

// Switches an object's own enabled flag and fires the Enabled or Disabled
// receivers of the object and of its enabled descendants.
class SetEnabledAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("STEN");
    static Object* Factory(int32_t pool);
    enum Command : int32_t { kEnable = 0, kDisable = 1, kToggle = 2 };

    void Init() override;
    void Start() override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    // Runs the receivers for the new state over the subtree, the object's
    // before its children's. Below the top, an object whose own flag is off
    // is skipped with its subtree. The receivers' lists may re-parent,
    // spawn or destroy objects: each child list is walked as a copy, and a
    // child that has left its parent by the time it is reached is skipped.
    static void NotifyEnabledChanged(const Handle<GameObject>& object, bool state);

    Handle<GameObjectReference> target;
    int32_t command;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;
};

// Gives the target's image component another image, once it has loaded.
class ReplaceImageAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("ATRI");
    static Object* Factory(int32_t pool);

    void Init() override;
    void Start() override;
    void Update() override;
    bool WaitsForCompletion() const override { return wait != 0; }
    bool IsDone() const override { return loading == 0; }
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    void ApplyImage();

    Handle<GameObjectReference> target;
    Handle<ImageAsset> image;
    uint8_t preload;
    uint8_t wait;
    uint8_t loading;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;

private:
    // True when the image can be applied; false (logged) when it will never
    // load: a missing file or one that does not decode.
    bool ImageUsable() const;
};

// Attaches a follow-path component that moves the target along a path
// object, and removes it once it has stopped.
class FollowPathAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("FPAC");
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

    int32_t loopType;
    ValueField speed;
    Handle<GameObjectReference> path;
    uint8_t wait;
    Handle<GameObjectReference> target;
    Handle<FollowPathComponent> follower;
    // The object the follower was attached to: a "current object" target
    // may name another object by the time the run ends.
    uint64_t carrierId;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;
};

} // namespace PL
