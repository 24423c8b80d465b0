#pragma once
// Checkpoints of changes to the current scene's game objects: placement,
// existence, flags, parent, layers, layer paths and folders, and the
// inspector's record.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/FlatIdMap.h"
#include "engine/core/Geometry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/UndoManager.h"

namespace PL {

// An object's placement as the stage shows it.
struct TransformState {
    Vec2 position;  // world
    Vec2 scale;     // world
    float rotation = 0.0f; // world, degrees
    Vec2 pivot;     // the object's pivot offset as stored
    PointList bounds;
};
void CaptureTransformState(TransformState& state, const Handle<GameObject>& object);

// Moved, turned or scaled objects.
class UndoChangeTransform : public UndoManager::Checkpoint {
public:
    struct Entry {
        Handle<GameObject> object;
        TransformState before;
        TransformState after;
    };
    void AddObject(const TransformState& before, const TransformState& after, const Handle<GameObject>& object);
    void Undo() override;
    void Redo() override;

    std::vector<Entry> entries;
};

// Objects created (kind 0) or deleted (kind 1). Each object is recorded
// with its parent and place among the parent's children, and so are all its
// descendants, which leave the scene with it: undoing a deletion brings the
// whole tree back where it was.
class UndoCreateDeleteObject : public UndoManager::Checkpoint {
public:
    struct Record {
        Handle<GameObject> object;
        Handle<GameObject> parent; // empty at the top level
        int32_t childIndex;
        bool added; // given to AddObject, not reached as a descendant
    };
    // Records the object and its descendants as they are now; an object
    // already recorded is skipped.
    void AddObject(const Handle<GameObject>& object);
    void Undo() override;
    void Redo() override;

    std::vector<Record> records;
    int32_t kind = 0;

private:
    void Insert();
    void Remove();
    // False when the object was recorded already.
    bool MarkRecorded(const Handle<GameObject>& object);
    FlatIdMap m_recorded; // object ids
};

// An object's own enabled and locked flags.
class UndoEnableDisableObject : public UndoManager::Checkpoint {
public:
    void Undo() override;
    void Redo() override;

    Handle<GameObject> object;
    uint8_t enabledBefore = 0;
    uint8_t enabledAfter = 0;
    uint8_t lockedBefore = 0;
    uint8_t lockedAfter = 0;
};

// An object's flags word (the camera flags of the inspector's menu).
class UndoChangeObjectFlags : public UndoManager::Checkpoint {
public:
    void Undo() override;
    void Redo() override;

    Handle<GameObject> object;
    uint64_t before = 0;
    uint64_t after = 0;
};

// An object moved to another parent (empty: the top level) or place.
class UndoChangeGameObjectParent : public UndoManager::Checkpoint {
public:
    void Undo() override;
    void Redo() override;

    Handle<GameObject> object;
    Handle<GameObject> oldParent;
    int32_t oldChildIndex = 0;
    Handle<GameObject> newParent;
    int32_t newChildIndex = 0;
};

// The layer number of every object of the scene.
class UndoChangeGameObjectLayer : public UndoManager::Checkpoint {
public:
    struct Entry {
        Handle<GameObject> object;
        int32_t before;
        int32_t after;
    };
    void CaptureBefore();
    void CaptureAfter();
    void Undo() override;
    void Redo() override;

    std::vector<Entry> entries;
};

// Layer paths and numbers of every object, and the scene's layer folders.
class UndoChangeGameObjectPath : public UndoManager::Checkpoint {
public:
    struct Entry {
        Handle<GameObject> object;
        std::string pathBefore;
        std::string pathAfter;
        int32_t layerBefore;
        int32_t layerAfter;
    };
    struct Folder {
        std::string path;
        int32_t layer;
    };
    void CaptureBefore();
    void CaptureAfter();
    void Undo() override;
    void Redo() override;

    std::vector<Entry> entries;
    std::vector<Folder> foldersBefore;
    std::vector<Folder> foldersAfter;

private:
    void Apply(bool before);
};

// The inspector's record of one object. Neither record keeps a name or a
// layer-path text: the name travels in the checkpoint's own strings (only
// when the edit changed it), layer paths have their own checkpoint.
class UndoChangeObjectInfo : public UndoManager::Checkpoint {
public:
    // Copies both records with their texts cleared; names only when they differ.
    void SetRecords(const GameObjectInfo& before, const GameObjectInfo& after);
    void Undo() override;
    void Redo() override;

    Handle<GameObject> object;
    GameObjectInfo before{};
    GameObjectInfo after{};
    Handle<StringObject> nameBefore;
    Handle<StringObject> nameAfter;

private:
    void Apply(const GameObjectInfo& info, const Handle<StringObject>& name);
};

Handle<UndoChangeTransform> CreateUndoChangeTransform(const char* label, int32_t pool);
Handle<UndoCreateDeleteObject> CreateUndoCreateDeleteObject(const char* label, int32_t pool);
Handle<UndoEnableDisableObject> CreateUndoEnableDisableObject(const Handle<StringObject>& label, int32_t pool);
Handle<UndoChangeObjectFlags> CreateUndoChangeObjectFlags(const char* label, int32_t pool);
Handle<UndoChangeGameObjectParent> CreateUndoChangeGameObjectParent(const char* label, int32_t pool);
Handle<UndoChangeGameObjectLayer> CreateUndoChangeGameObjectLayer(const char* label, int32_t pool);
Handle<UndoChangeGameObjectPath> CreateUndoChangeGameObjectPath(const char* label, int32_t pool);
// Without a label: its pusher sets one.
Handle<UndoChangeObjectInfo> CreateUndoChangeObjectInfo(int32_t pool);

} // namespace PL
