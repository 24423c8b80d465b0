#pragma once
#include <cstdint>

#include "engine/actions/Action.h"
#include "engine/core/FourCC.h"
#include "engine/variables/ValueField.h"

namespace PL {

class GameObjectReference;
class SceneAsset;
class SnippetAsset;

// Switches the game to another scene: at once, or with wait only once the
// scene has loaded and nothing else is loading.
class ChangeSceneAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("ATCS");
    static Object* Factory(int32_t pool);

    void Init() override;
    void Start() override;
    void Update() override;
    bool WaitsForCompletion() const override { return waitFlag != 0; }
    bool IsDone() const override { return doneFlag != 0; }
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    // Looks the scene up by name, registering it empty (not loaded) when the
    // asset database does not know it.
    void Preload();

    Handle<StringObject> sceneName; // relative name of the scene file
    Handle<SceneAsset> sceneAsset;
    uint8_t waitFlag;
    uint8_t doneFlag;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;

private:
    // Done, with one warning, when there is nothing that could ever switch.
    void GiveUp(const char* why);
};

// Places a new copy of a snippet in the current scene at a world position and
// makes its root the current object of the running context.
class SpawnSnippetAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("ATSS");
    static Object* Factory(int32_t pool);

    void Init() override;
    void Start() override;
    void Update() override;
    bool WaitsForCompletion() const override { return true; }
    bool IsDone() const override { return doneFlag != 0; }
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    Handle<SnippetAsset> snippet;
    ValueField x;
    ValueField y;
    uint8_t doneFlag;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;

private:
    void SetSnippetByName(const char* name);
};

// Removes an object from the current scene; instant.
class DestroyObjectAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("KILO");
    static Object* Factory(int32_t pool);

    void Init() override;
    void Start() override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    Handle<GameObjectReference> target;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;
};

// Moves the target under a new parent as its last child, keeping its world
// transform; instant.
class SetParentAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("ATSP");
    static Object* Factory(int32_t pool);

    void Init() override;
    void Start() override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    Handle<GameObjectReference> target;
    Handle<GameObjectReference> newParent;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;
};

} // namespace PL
