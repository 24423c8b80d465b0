#include "editor/core/ObjectCommands.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "editor/core/CommandFrame.h"
#include "editor/core/Commands.h"
#include "engine/actions/ActionLibraryComponent.h"
#include "engine/actions/ClickableComponent.h"
#include "engine/actions/DraggableComponent.h"
#include "engine/actions/EventComponent.h"
#include "engine/actions/FocusableComponent.h"
#include "engine/core/HostHooks.h"
#include "engine/scene/AnimationComponent.h"
#include "engine/scene/CameraComponent.h"
#include "engine/scene/FollowPathComponent.h"
#include "engine/scene/FrameAnimationComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/NotesComponent.h"
#include "engine/scene/PathComponent.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/media/ImageAsset.h"
#include "engine/scene/SelectionManager.h"
#include "engine/scene/SnippetComponent.h"
#include "engine/scene/TagComponent.h"
#include "engine/scene/TimeScaleComponent.h"
#include "engine/text/DialogFlowComponent.h"

using namespace PL;

namespace {

// The components one command put on the selected objects: undo takes each
// off again, redo puts the same ones back.
class UndoAddComponents : public UndoManager::Checkpoint {
public:
    struct Added {
        Handle<GameObject> object;
        Handle<GameComponent> component;
    };
    void Undo() override {
        for (auto it = added.rbegin(); it != added.rend(); ++it) {
            if (!it->object.IsValid()) continue;
            const auto& list = it->object->GetComponents();
            const auto at = std::find(list.begin(), list.end(), it->component);
            if (at != list.end()) it->object->RemoveComponent(int32_t(at - list.begin()));
        }
    }
    void Redo() override {
        for (const Added& entry : added) {
            if (!entry.object.IsValid() || !entry.component.IsValid()) continue;
            const auto& list = entry.object->GetComponents();
            if (std::find(list.begin(), list.end(), entry.component) == list.end())
                entry.object->AppendComponent(entry.component);
        }
    }
    std::vector<Added> added;
};

template <class T>
void AddToSelection(const char* command, const char* label) {
    ReportEditorCommand(command);
    Handle<AppRoot> root = CurrentRoot();
    Handle<SelectionManager> selection = TakeService(root, &AppRoot::selectionManager);
    if (!selection.IsValid() || selection->GetCount() == 0) return;
    Handle<UndoAddComponents> checkpoint = CreateCheckpoint<UndoAddComponents>(root->GetPool(), label);
    for (const Handle<GameObject>& object : selection->GetSelection()) {
        if (!object.IsValid()) continue;
        Handle<T> component = object->AddComponent<T>();
        if (component.IsValid()) checkpoint->added.push_back({object, Handle<GameComponent>(component)});
    }
    if (checkpoint->added.empty()) return;
    PushCheckpoint(root, Handle<UndoManager::Checkpoint>(checkpoint));
    NotifyObjectsChanged();
}

} // namespace

void Object_add_animation() { AddToSelection<AnimationComponent>("Object_add_animation", "Add Animation"); }
void Object_add_clickable() { AddToSelection<ClickableComponent>("Object_add_clickable", "Add Clickable"); }
void Object_add_draggable() { AddToSelection<DraggableComponent>("Object_add_draggable", "Add Draggable"); }
void Object_add_event() { AddToSelection<EventComponent>("Object_add_event", "Add Event Receiver"); }
void Object_add_frame_animation() {
    AddToSelection<FrameAnimationComponent>("Object_add_frame_animation", "Add Frame Animation");
}
void Object_add_tag() { AddToSelection<TagComponent>("Object_add_tag", "Add Tag"); }
void Object_add_dialog_flow() { AddToSelection<DialogFlowComponent>("Object_add_dialog_flow", "Add Dialog Flow"); }
void Object_add_action_library() {
    AddToSelection<ActionLibraryComponent>("Object_add_action_library", "Add Action Library");
}
void Object_add_time_scale() { AddToSelection<TimeScaleComponent>("Object_add_time_scale", "Add Time Scale"); }
void Object_add_camera() { AddToSelection<CameraComponent>("Object_add_camera", "Add Camera"); }
void Object_add_notes() { AddToSelection<NotesComponent>("Object_add_notes", "Add Note"); }
void Object_add_path() { AddToSelection<PathComponent>("Object_add_path", "Add Path"); }
void Object_add_focusable() { AddToSelection<FocusableComponent>("Object_add_focusable", "Add Focusable"); }
void Object_add_follow_path() { AddToSelection<FollowPathComponent>("Object_add_follow_path", "Add Follow Path"); }

namespace {
void FlipWorldScale(uint64_t id, const char* command, bool horizontal) {
    ReportEditorCommand(command);
    Handle<GameObject> object = ResolveId<GameObject>(id);
    if (!object.IsValid()) return;
    Vec2 scale = object->GetWorldScale();
    if (horizontal) scale.x = -scale.x;
    else scale.y = -scale.y;
    const Handle<GameObject>& parent = object->GetParent();
    const Vec2 parentScale = parent.IsValid() ? parent->GetWorldScale() : Vec2{1.0f, 1.0f};
    // An axis the parent flattens to nothing keeps the world value.
    if (scale.x != 0.0f && parentScale.x != 0.0f) scale.x /= parentScale.x;
    if (scale.y != 0.0f && parentScale.y != 0.0f) scale.y /= parentScale.y;
    if (!std::isfinite(scale.x) || !std::isfinite(scale.y)) return;
    object->SetLocalScale(scale);
    MarkProjectDirty();
}
} // namespace

void Object_pivot_center(uint64_t id) {
    ReportEditorCommand("Object_pivot_center");
    Handle<GameObject> object = ResolveId<GameObject>(id);
    if (!object.IsValid()) return;
    const Vec2 s = object->GetWorldScale();
    // A flattened axis has no pivot point to move to.
    if (s.x == 0.0f || s.y == 0.0f) return;
    const float r = object->GetWorldRotation();
    Vec2 v{object->pivotOffset.x * s.x, object->pivotOffset.y * s.y};
    if (r != 0.0f) {
        const float length = std::sqrt(v.x * v.x + v.y * v.y);
        const float e = std::atan2(v.x, v.y) * 57.295776f;
        v = {length * std::sin((r + e) * 0.017453292f), length * std::cos((r + e) * 0.017453292f)};
    }
    const Vec2 pivot = object->GetWorldPosition() + v;
    if (!std::isfinite(pivot.x) || !std::isfinite(pivot.y)) return;
    object->MovePivotTo(pivot);
    MarkProjectDirty();
}

void Object_flip_horizontal(uint64_t id) { FlipWorldScale(id, "Object_flip_horizontal", true); }
void Object_flip_vertical(uint64_t id) { FlipWorldScale(id, "Object_flip_vertical", false); }

void Object_break_snippet_connection(uint64_t id) {
    ReportEditorCommand("Object_break_snippet_connection");
    Handle<GameObject> object = ResolveId<GameObject>(id);
    if (!object.IsValid()) return;
    bool removed = false;
    for (int32_t i = object->GetComponentCount(); i-- > 0;) {
        const Handle<GameComponent> component = object->GetComponentAt(i);
        if (component.IsValid() && component->GetTypeCode() == SnippetComponent::kTypeCode) {
            object->RemoveComponent(i);
            removed = true;
        }
    }
    if (removed) MarkProjectDirty();
}

int32_t ActionLibrary_find_sequence(uint64_t objectId, const char* name) {
    Handle<GameObject> object = ResolveId<GameObject>(objectId);
    if (!object.IsValid() || !name) return -1;
    Handle<ActionLibraryComponent> library = object->GetComponent<ActionLibraryComponent>();
    return library.IsValid() ? library->FindSequenceIndex(name) : -1;
}

void Object_get_image(uint64_t objectId, uint8_t** pixels, int32_t* width, int32_t* height) {
    if (width) *width = 0;
    if (height) *height = 0;
    Handle<GameObject> object = ResolveId<GameObject>(objectId);
    if (!object.IsValid()) return;
    Handle<RenderImageComponent> component = object->GetComponent<RenderImageComponent>();
    if (!component.IsValid() || !component->image.IsValid() || !component->image->GetPixels()) return;
    if (width) *width = component->image->GetWidth();
    if (height) *height = component->image->GetHeight();
    if (pixels) *pixels = component->image->GetPixels();
}
