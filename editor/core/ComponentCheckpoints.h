#pragma once
// Checkpoints of what hangs off objects: the field values of a component or
// an action, and components added to or deleted from objects.
#include <cstdint>
#include <vector>

#include "engine/core/Fields.h"
#include "engine/scene/GameComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/UndoManager.h"

namespace PL {

// The values of one component or action before and after an edit, each a
// private copy (its texts owned), applied whole on undo and redo. Nothing
// happens for a released target or a missing array.
class UndoChangeFields : public UndoManager::Checkpoint {
public:
    ~UndoChangeFields() override;
    void Init() override;
    void Shutdown() override;
    void Undo() override;
    void Redo() override;

    Handle<DescribableObject> target;
    // The target's class; taken from the target when left null. Kept so
    // the arrays can be freed after the target is gone.
    const ClassDescriptor* descriptor = nullptr;
    FieldValue* before = nullptr;
    FieldValue* after = nullptr;

private:
    void Apply(const FieldValue* values);
    const ClassDescriptor* Descriptor();
};

// Components put on (kind 0) or taken off (kind 1) objects. Each entry keeps
// the instance, so undo and redo move the same component with its values.
class UndoChangeGameComponent : public UndoManager::Checkpoint {
public:
    enum Kind : int32_t { kAdded = 0, kDeleted = 1 };
    struct Entry {
        Handle<GameObject> object;
        int32_t index;
        Handle<GameComponent> component;
    };

    // Records the component the object holds at the index now (an empty
    // handle when there is none).
    void AddComponent(const Handle<GameObject>& object, int32_t index);
    void Undo() override;
    void Redo() override;

    int32_t kind = kAdded;
    std::vector<Entry> entries;

private:
    static void Insert(const Entry& entry);
    static void Remove(const Entry& entry);
};

Handle<UndoChangeFields> CreateUndoChangeFields(const Handle<StringObject>& label, int32_t pool);
Handle<UndoChangeGameComponent> CreateUndoChangeGameComponent(const char* label, int32_t pool);
Handle<UndoChangeGameComponent> CreateUndoChangeGameComponent(const Handle<StringObject>& label, int32_t pool);

} // namespace PL
