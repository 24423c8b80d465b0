#pragma once
// Checkpoints of what hangs off objects: the field values of a component or
// an action, and components added to or deleted from objects.
#include <cstdint>
#include <vector>

#include "engine/core/Fields.h"
#include "engine/core/Geometry.h"
#include "engine/scene/GameComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/UndoManager.h"
#include "engine/variables/ValueField.h"

namespace PL {

class FrameAnimationComponent;
class RenderImageComponent;

// What a component changes of the rest of its object by itself, with no
// step of its own: a frame animation cuts the picture to its frame, sizes it
// and refits the bounds to that size, and later clip edits cut it again.
// Kept beside an added or deleted component, so that taking it off or
// putting it back gives the object back as it was at that point.
struct ObjectLook {
    Handle<RenderImageComponent> image; // empty: the object had no picture
    ValueField offsetX, offsetY, scaleX, scaleY, cell;
    Vec2 size;
    Vec2 framePivot;
    uint8_t sizeFollowsImage = 0;
    uint8_t customMapping = 0;
    PointList bounds;
};
// The object's first image component as it is now.
ObjectLook CaptureObjectLook(const Handle<GameObject>& object);
// Puts the look back while the object still shows that image component; a
// frame animation left on the object shows its own frame again next update.
void RestoreObjectLook(const ObjectLook& look, const Handle<GameObject>& object);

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
// the instance, so undo and redo move the same component with its values,
// and the object's look without and with it: taking the component off gives
// back the look it found, putting it back the look it had made.
class UndoChangeGameComponent : public UndoManager::Checkpoint {
public:
    enum Kind : int32_t { kAdded = 0, kDeleted = 1 };
    struct Entry {
        Handle<GameObject> object;
        int32_t index;
        Handle<GameComponent> component;
        ObjectLook without;
        ObjectLook with;
    };

    // Records the component the object holds at the index now (an empty
    // handle when there is none) and the object's look now: set the kind
    // first, as the look is the one without the component for an add
    // (recorded before the add changes anything) and with it for a delete.
    void AddComponent(const Handle<GameObject>& object, int32_t index);
    void Undo() override;
    void Redo() override;

    int32_t kind = kAdded;
    std::vector<Entry> entries;

private:
    static void Insert(Entry& entry);
    static void Remove(Entry& entry);
};

// A frame animation's play-on-start clip and rewind flag (the inspector's
// two toggles; its clips are the animation editor's).
class UndoChangeFrameAnimationSettings : public UndoManager::Checkpoint {
public:
    void Undo() override;
    void Redo() override;

    Handle<FrameAnimationComponent> animation;
    int32_t playOnStartBefore = -1;
    int32_t playOnStartAfter = -1;
    uint8_t rewindBefore = 0;
    uint8_t rewindAfter = 0;
};

Handle<UndoChangeFields> CreateUndoChangeFields(const Handle<StringObject>& label, int32_t pool);
Handle<UndoChangeGameComponent> CreateUndoChangeGameComponent(const char* label, int32_t pool);
Handle<UndoChangeGameComponent> CreateUndoChangeGameComponent(const Handle<StringObject>& label, int32_t pool);

} // namespace PL
