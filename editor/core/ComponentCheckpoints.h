#pragma once
// Checkpoints of the inspector's component edits: field values changed, and
// a component removed or added.
#include <cstdint>

#include "engine/core/Fields.h"
#include "engine/scene/GameComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/UndoManager.h"

namespace PL {

// A component's values before and after an edit, each a private copy (its
// texts owned), applied whole on undo and redo.
class UndoChangeFields : public UndoManager::Checkpoint {
public:
    ~UndoChangeFields() override;
    void Undo() override;
    void Redo() override;

    Handle<GameComponent> component;
    const ClassDescriptor* descriptor = nullptr;
    FieldValue* before = nullptr;
    FieldValue* after = nullptr;

private:
    void Apply(const FieldValue* values);
};

// A component taken off (kind 1) or put on (kind 0) an object at an index.
class UndoChangeGameComponent : public UndoManager::Checkpoint {
public:
    void Undo() override;
    void Redo() override;

    Handle<GameObject> object;
    Handle<GameComponent> component;
    int32_t index = 0;
    int32_t kind = 0;

private:
    void Insert();
    void Remove();
};

} // namespace PL
