// The inspector's commands: object records and flags, component fields and
// their checkpoints, component clipboard, and the variables and lists the
// field widgets offer.
#include "editor/core/InspectorCommands.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/core/CommandFrame.h"
#include "editor/core/Commands.h"
#include "editor/core/ComponentCheckpoints.h"
#include "editor/core/Editor.h"
#include "editor/core/ObjectCheckpoints.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/Log.h"
#include "engine/core/StorageInterface.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/PathComponent.h"
#include "engine/scene/Project.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SelectionManager.h"

using namespace PL;

namespace {

// A live object of its root's current scene: one held only by a checkpoint,
// or stale in a pane, keeps its components.
Handle<GameObject> SceneObject(uint64_t id) {
    Handle<GameObject> object = ResolveSceneObject(id);
    return object.IsValid() && object->GetScene().IsValid() ? object : Handle<GameObject>();
}

bool Differs(float a, float b) { return !(std::fabs(a - b) < 1e-5f); }

// The first of "Name", "Position", "Scale", "Rotation", "Inherit Rotation"
// that the edit E changes against the current record C. A null name in E is no rename.
const char* ChangedPart(const GameObjectInfo& e, const GameObjectInfo& c) {
    if (e.name && (!c.name || std::strcmp(e.name, c.name) != 0)) return "Name";
    if (Differs(e.x, c.x) || Differs(e.y, c.y) || e.variableIds[0] != c.variableIds[0] ||
        e.variableIds[1] != c.variableIds[1])
        return "Position";
    if (Differs(e.scaleX, c.scaleX) || Differs(e.scaleY, c.scaleY) || e.variableIds[3] != c.variableIds[3] ||
        e.variableIds[4] != c.variableIds[4])
        return "Scale";
    if (Differs(e.rotation, c.rotation) || e.variableIds[2] != c.variableIds[2]) return "Rotation";
    if (e.inheritRotation != c.inheritRotation) return "Inherit Rotation";
    return nullptr;
}

bool TextDiffers(const char* edited, const char* current) {
    return edited && std::strcmp(edited, current ? current : "") != 0;
}

// Anything SetInfo would change, the layer number aside.
bool RecordDiffers(const GameObjectInfo& e, const GameObjectInfo& c) {
    if (TextDiffers(e.name, c.name) || TextDiffers(e.layerPath, c.layerPath)) return true;
    if (e.x != c.x || e.y != c.y || e.scaleX != c.scaleX || e.scaleY != c.scaleY || e.rotation != c.rotation)
        return true;
    if (e.inheritRotation != c.inheritRotation || e.locked != c.locked) return true;
    for (int i = 0; i < 5; ++i)
        if (e.variableIds[i] != c.variableIds[i] || e.variableOwners[i] != c.variableOwners[i]) return true;
    return false;
}

// A typed "nan" or "inf" keeps the object's own value.
// What applying the record E over C changes, as a linked copy sees it.
std::vector<EditedObject> RecordEdits(const GameObjectInfo& e, const GameObjectInfo& c,
                                      const Handle<GameObject>& object) {
    std::vector<EditedObject> edits;
    if (e.x != c.x || e.y != c.y || e.scaleX != c.scaleX || e.scaleY != c.scaleY || e.rotation != c.rotation)
        edits.push_back({object, CopyEdit::kPlacement});
    bool content = TextDiffers(e.name, c.name) || TextDiffers(e.layerPath, c.layerPath) ||
                   e.inheritRotation != c.inheritRotation || e.locked != c.locked;
    for (int i = 0; i < 5; ++i)
        content = content || e.variableIds[i] != c.variableIds[i] || e.variableOwners[i] != c.variableOwners[i];
    if (content) edits.push_back({object, CopyEdit::kContent});
    return edits;
}

// The component as the scene file holds it.
std::vector<uint8_t> StoredForm(const GameComponent& component) {
    Handle<Archive> archive = NewObject<Archive>(component.GetPool());
    component.Write(archive, -1, 0);
    uint64_t size = 0;
    uint8_t* bytes = archive->Write(&size);
    std::vector<uint8_t> form(bytes, bytes ? bytes + size : bytes);
    FreeStorageBuffer(bytes);
    return form;
}

void KeepFiniteTransform(GameObjectInfo& e, const GameObjectInfo& c) {
    float* edited[5] = {&e.x, &e.y, &e.scaleX, &e.scaleY, &e.rotation};
    const float current[5] = {c.x, c.y, c.scaleX, c.scaleY, c.rotation};
    for (int i = 0; i < 5; ++i)
        if (!std::isfinite(*edited[i])) *edited[i] = current[i];
}

// The current root's editor: none while a game plays, so the component
// clipboard neither takes from nor adds to a play object.
Handle<Editor> TheEditor() {
    Handle<AppRoot> root = CurrentRoot();
    return IsEditorRoot(root) ? TakeService(root, &AppRoot::editor) : Handle<Editor>();
}

} // namespace

uint64_t Selection_get_object(int32_t n) {
    Handle<SelectionManager> selection = TakeService(CurrentRoot(), &AppRoot::selectionManager);
    Handle<GameObject> object = selection.IsValid() ? selection->GetSelected(n) : Handle<GameObject>();
    return object.IsValid() ? uint64_t(object->GetId()) : uint64_t(-1);
}

void Object_get_info(uint64_t objectId, GameObjectInfo* info) {
    Handle<GameObject> object = ResolveSceneObject(objectId);
    if (object.IsValid() && info) object->GetInfo(*info);
}

bool PushObjectInfoUndo(const GameObjectInfo& edited, const Handle<GameObject>& object) {
    Handle<AppRoot> root = CurrentRoot();
    if (!object.IsValid() || !RecordsSteps(root)) return false;
    GameObjectInfo current{};
    object->GetInfo(current);
    const char* part = ChangedPart(edited, current);
    if (!part) return false;
    Handle<UndoChangeObjectInfo> checkpoint = CreateUndoChangeObjectInfo(root->GetPool());
    checkpoint->label = StringObject::Create(root->GetPool(), (std::string("Change ") + part).c_str());
    checkpoint->object = object;
    checkpoint->SetRecords(current, edited);
    PushCheckpoint(root, checkpoint);
    return true;
}

void Object_set_info(uint64_t objectId, GameObjectInfo info) {
    Handle<GameObject> object = ResolveSceneObject(objectId);
    if (!object.IsValid()) return;
    const CopyNoticeHold renamedFirst; // a notice names the copy as renamed
    GameObjectInfo current{};
    object->GetInfo(current);
    KeepFiniteTransform(info, current);
    const bool differs = RecordDiffers(info, current);
    const bool pushed = PushObjectInfoUndo(info, object);
    // The record's texts may be the object's own: copy before setting.
    const std::string name = info.name ? info.name : "";
    const std::string layerPath = info.layerPath ? info.layerPath : "";
    info.name = info.name ? name.c_str() : nullptr;
    info.layerPath = info.layerPath ? layerPath.c_str() : nullptr;
    const std::vector<EditedObject> edits = pushed || !differs ? std::vector<EditedObject>() : RecordEdits(info, current, object);
    object->SetInfo(info);
    if (!pushed && differs) MarkObjectsEdited(edits);
}

int32_t Object_get_layer(uint64_t objectId) {
    Handle<GameObject> object = ResolveSceneObject(objectId);
    return object.IsValid() ? object->layer : -1;
}

const char* Object_get_layer_path(uint64_t objectId) {
    Handle<GameObject> object = ResolveSceneObject(objectId);
    if (!object.IsValid()) return nullptr;
    return object->GetLayerPath().IsValid() ? object->GetLayerPath()->CStr() : "";
}

namespace {
// The object's own enabled or lock flag; recorded on the editor root only.
void SetOwnFlag(uint64_t objectId, int32_t flag, uint8_t GameObject::*member, const char* onFormat,
                const char* offFormat) {
    Handle<GameObject> object = ResolveSceneObject(objectId);
    if (!object.IsValid()) return;
    const uint8_t value = flag != 0 ? 1 : 0;
    const uint8_t old = (*object).*member != 0 ? 1 : 0;
    (*object).*member = value;
    Handle<AppRoot> root = CurrentRoot();
    if (value == old || !RecordsSteps(root)) return;
    const char* name = object->GetName().IsValid() ? object->GetName()->CStr() : "";
    char label[512];
    std::snprintf(label, sizeof label, value ? onFormat : offFormat, name);
    Handle<UndoEnableDisableObject> checkpoint =
        CreateUndoEnableDisableObject(StringObject::Create(root->GetPool(), label), root->GetPool());
    checkpoint->object = object;
    checkpoint->enabledBefore = checkpoint->enabledAfter = object->enabled;
    checkpoint->lockedBefore = checkpoint->lockedAfter = object->locked;
    if (member == &GameObject::enabled) {
        checkpoint->enabledBefore = old;
    } else {
        checkpoint->lockedBefore = old;
    }
    PushCheckpoint(root, checkpoint);
}
} // namespace

void Object_setEnabled(uint64_t objectId, int32_t flag) {
    ReportEditorCommand(flag != 0 ? "Object_setEnabled" : "Object_setDisabled");
    SetOwnFlag(objectId, flag, &GameObject::enabled, "Enable %s", "Disable %s");
}

void Object_setLocked(uint64_t objectId, int32_t flag) {
    ReportEditorCommand(flag != 0 ? "Object_setLocked" : "Object_setUnlocked");
    SetOwnFlag(objectId, flag, &GameObject::locked, "Lock %s", "Unlock %s");
}

uint64_t Object_get_flags(uint64_t objectId) {
    Handle<GameObject> object = ResolveSceneObject(objectId);
    return object.IsValid() ? object->flags : 0;
}

namespace {
// "Change Ignore Camera Pan" for one of the menu's flags, "Change Flags"
// for any other bit or several at once.
std::string FlagsLabel(uint64_t changed) {
    if (changed == GameObject::kFlagIgnoreCameraPan) return "Change Ignore Camera Pan";
    if (changed == GameObject::kFlagIgnoreCameraZoom) return "Change Ignore Camera Zoom";
    return "Change Flags";
}
} // namespace

void Object_set_flags(uint64_t objectId, uint64_t flags) {
    Handle<GameObject> object = ResolveSceneObject(objectId);
    if (!object.IsValid() || object->flags == flags) return;
    const uint64_t before = object->flags;
    object->flags = flags;
    Handle<AppRoot> root = CurrentRoot();
    if (!RecordsSteps(root)) {
        MarkProjectDirty();
        return;
    }
    Handle<UndoChangeObjectFlags> checkpoint =
        CreateUndoChangeObjectFlags(FlagsLabel(before ^ flags).c_str(), root->GetPool());
    checkpoint->object = object;
    checkpoint->before = before;
    checkpoint->after = flags;
    PushCheckpoint(root, checkpoint);
}

const char* Object_get_name(uint64_t objectId) {
    Handle<GameObject> object = ResolveSceneObject(objectId);
    return object.IsValid() && object->GetName().IsValid() ? object->GetName()->CStr() : nullptr;
}

const ClassDescriptor* Component_get_descriptor(uint64_t objectId, int32_t index) {
    Handle<GameObject> object = ResolveSceneObject(objectId);
    return object.IsValid() ? object->GetComponentDescriptor(index) : nullptr;
}

FieldValue* Component_get_fields(uint64_t objectId, int32_t index) {
    Handle<GameObject> object = ResolveSceneObject(objectId);
    return object.IsValid() ? object->ExportComponentFields(index, false) : nullptr;
}

const char* FindChangedFieldLabel(const ClassDescriptor* descriptor, const FieldValue* values) {
    if (!descriptor || !values) return nullptr;
    const ChangedField changed = FindChangedField(values, descriptor->Count());
    if (changed.index < 0) return nullptr;
    if (changed.several) return "Object";
    const char* label = descriptor->fields[changed.index].label;
    return label ? label : "Object";
}

void Component_set_fields(uint64_t objectId, int32_t index, FieldValue* values) {
    Handle<GameObject> object = SceneObject(objectId);
    if (!object.IsValid() || !values) return;
    Handle<GameComponent> component = object->GetComponentAt(index);
    const ClassDescriptor* descriptor = component.IsValid() ? component->GetDescriptor() : nullptr;
    if (!descriptor) return;
    const char* changed = FindChangedFieldLabel(descriptor, values);
    // The edited array is usually the component's own, which reading the
    // values before the edit refreshes from the component: copy the edit first.
    FieldValue* edited = CloneFieldValues(values, descriptor);
    if (!edited) return;
    FieldValue* before = component->GetFields(true);
    // A number that is not finite is refused (the field keeps the component's
    // own); one typed past a field's range is taken, and shown, at its end.
    KeepFiniteFieldValues(descriptor, edited, before);
    ClampFieldValues(descriptor, edited);
    Handle<AppRoot> root = CurrentRoot();
    bool pushed = false;
    if (changed && RecordsSteps(root)) {
        const std::string label = std::string("Change ") + changed;
        Handle<UndoChangeFields> checkpoint =
            CreateUndoChangeFields(StringObject::Create(root->GetPool(), label.c_str()), root->GetPool());
        checkpoint->target = Handle<DescribableObject>(component.Get());
        checkpoint->descriptor = descriptor;
        checkpoint->before = before;
        before = nullptr;
        checkpoint->after = CloneFieldValues(edited, descriptor);
        PushCheckpoint(root, checkpoint);
        pushed = true;
    }
    FreeFieldValues(before, descriptor);
    // Without a step only a change of what the file holds is a copy's edit:
    // the text window gives back the text it showed, unchanged, too.
    const std::vector<uint8_t> stored = pushed ? std::vector<uint8_t>() : StoredForm(*component);
    // By its handle: breaking a copy's link may have taken a component before it.
    component->SetFields(edited);
    FreeFieldValues(edited, descriptor);
    ClearChangedFlags(values, descriptor->Count());
    if (pushed) return;
    if (StoredForm(*component) != stored) MarkObjectEdited(object);
    else MarkProjectDirty();
}

void Component_delete(uint64_t objectId, int32_t index) {
    ReportEditorCommand("Component_delete");
    Handle<GameObject> object = SceneObject(objectId);
    if (!object.IsValid()) return;
    Handle<GameComponent> component = object->GetComponentAt(index);
    if (!component.IsValid()) return;
    Handle<AppRoot> root = CurrentRoot();
    if (RecordsSteps(root)) {
        const ClassDescriptor* d = component->GetDescriptor();
        const std::string label = std::string("Delete ") + (d && d->displayName ? d->displayName : "Component");
        Handle<UndoChangeGameComponent> checkpoint = CreateUndoChangeGameComponent(label.c_str(), object->GetPool());
        checkpoint->kind = UndoChangeGameComponent::kDeleted;
        checkpoint->AddComponent(object, index);
        PushCheckpoint(root, checkpoint);
    }
    // By its handle: breaking a copy's link may have taken a component before it.
    object->RemoveComponentByHandle(component);
    MarkProjectDirty();
}

void Component_copy(uint64_t objectId, int32_t index) {
    ReportEditorCommand("Component_copy");
    Handle<GameObject> object = ResolveSceneObject(objectId);
    Handle<Editor> editor = TheEditor();
    if (!object.IsValid() || !editor.IsValid()) return;
    Handle<GameComponent> component = object->GetComponentAt(index);
    if (!component.IsValid()) return;
    editor->CopyComponent(component);
}

bool Component_has_clipboard() {
    Handle<Editor> editor = TheEditor();
    return editor.IsValid() && editor->componentClipboard.IsValid() && editor->componentClipboard->GetChunkCount() > 0;
}

void Component_paste(uint64_t objectId) {
    ReportEditorCommand("Component_paste");
    Handle<GameObject> object = SceneObject(objectId);
    Handle<Editor> editor = TheEditor();
    if (!object.IsValid() || !Component_has_clipboard()) return;
    Handle<GameComponent> component = editor->PasteComponent(object);
    if (!component.IsValid()) {
        PL_ERROR("Paste Component: the clipboard holds no component");
        return;
    }
    Handle<AppRoot> root = CurrentRoot();
    if (RecordsSteps(root)) {
        Handle<UndoChangeGameComponent> checkpoint = CreateUndoChangeGameComponent("Paste Component", object->GetPool());
        checkpoint->AddComponent(object, object->GetComponentCount() - 1);
        PushCheckpoint(root, checkpoint);
    }
    MarkProjectDirty();
}

namespace {
Handle<PathComponent> PathOf(uint64_t objectId, int32_t index, Handle<GameObject>* owner) {
    Handle<GameObject> object = ResolveSceneObject(objectId);
    if (!object.IsValid()) return {};
    if (owner) *owner = object;
    Handle<GameComponent> component = object->GetComponentAt(index);
    PathComponent* path = component.IsValid() ? dynamic_cast<PathComponent*>(component.Get()) : nullptr;
    return path ? Handle<PathComponent>(path) : Handle<PathComponent>();
}
} // namespace

void Path_add_point(uint64_t objectId, int32_t componentIndex) {
    Handle<GameObject> object;
    if (Handle<PathComponent> path = PathOf(objectId, componentIndex, &object)) {
        path->AddPoint(object);
        MarkObjectEdited(object);
    }
}

void Path_remove_point(uint64_t objectId, int32_t componentIndex, int32_t point) {
    Handle<PathComponent> path = PathOf(objectId, componentIndex, nullptr);
    // A refused removal (the last two points, an index out of range) changes nothing.
    if (!path.IsValid() || path->GetPointCount() <= 2 || point < 0 || point >= path->GetPointCount()) return;
    // The point is its object, a child of the path's: the step deletes that
    // child, and undo puts it back in its place, where the path finds it.
    Handle<AppRoot> root = CurrentRoot();
    Handle<Scene> scene = GetCurrentScene(path->GetPool());
    Handle<SplinePoint> spline = path->GetPoint(point);
    Handle<GameObject> pointObject =
        scene.IsValid() && spline.IsValid() ? scene->ResolveReference(spline->target) : Handle<GameObject>();
    Handle<UndoCreateDeleteObject> checkpoint;
    if (pointObject.IsValid() && RecordsSteps(root)) {
        checkpoint = CreateUndoCreateDeleteObject("Remove Path Point", root->GetPool());
        checkpoint->kind = 1;
        checkpoint->AddObject(pointObject);
    }
    path->RemovePoint(point);
    if (checkpoint.IsValid()) PushCheckpoint(root, checkpoint);
    else MarkProjectDirty();
}
