#include "editor/core/ObjectCommands.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "editor/core/CommandFrame.h"
#include "editor/core/ComponentCheckpoints.h"
#include "editor/core/ObjectCheckpoints.h"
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
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SelectionManager.h"
#include "engine/scene/SnippetComponent.h"
#include "engine/scene/TagComponent.h"
#include "engine/scene/TimeScaleComponent.h"
#include "engine/text/DialogFlowComponent.h"

using namespace PL;

namespace {

Handle<Scene> CurrentScene(const Handle<AppRoot>& root) {
    Handle<SceneManager> scenes = TakeService(root, &AppRoot::sceneManager);
    return scenes.IsValid() ? scenes->GetCurrentScene() : Handle<Scene>();
}

// A selected object the add commands may change: live and in the current
// scene (one held only by a checkpoint is left alone).
bool Addable(const Handle<GameObject>& object, const Handle<Scene>& scene) {
    return object.IsValid() && scene.IsValid() && object->GetScene() == scene;
}

// "Add Path" also keeps the point objects it made: undo takes the components
// off and then the points, redo puts the same points back and then the
// components, so a path never comes back without its points. A path fits
// its object's bounds around the points on the next frame; undo puts the
// object's own bounds back and redo the fitted ones.
class UndoAddPath : public UndoChangeGameComponent {
public:
    struct Bounds {
        Handle<GameObject> object;
        PointList before;
        PointList after;
    };
    void Undo() override {
        // The fitted bounds are read before taking the component off gives
        // the object its earlier look back.
        for (Bounds& b : bounds)
            if (b.object.IsValid()) b.after = b.object->GetBoundsPoints();
        UndoChangeGameComponent::Undo();
        if (points.IsValid()) points->Undo();
        for (const Bounds& b : bounds)
            if (b.object.IsValid()) b.object->SetBoundsPoints(b.before);
    }
    void Redo() override {
        if (points.IsValid()) points->Redo();
        UndoChangeGameComponent::Redo();
        for (const Bounds& b : bounds)
            if (b.object.IsValid()) b.object->SetBoundsPoints(b.after);
    }
    Handle<UndoCreateDeleteObject> points;
    std::vector<Bounds> bounds;
};

// The checkpoint the path's point objects go into while Object_add_path runs,
// instead of a step of their own each.
UndoAddPath* g_pathPoints = nullptr;
void CollectPathPoint(const Handle<GameObject>& object, const char*) {
    if (g_pathPoints && g_pathPoints->points.IsValid()) g_pathPoints->points->AddObject(object);
}

// Adds a new T to every selected object of the current scene as one step,
// pushed before anything is added. The selection is read again on each
// pass; `each` runs after an object's entry is recorded.
template <class T, class C = UndoChangeGameComponent>
void Object_add_component(const char* label, void (*each)(C&, const Handle<GameObject>&, T&) = nullptr) {
    ReportEditorCommand("Object_add_component");
    Handle<AppRoot> root = CurrentRoot();
    Handle<SelectionManager> selection = TakeService(root, &AppRoot::selectionManager);
    if (!selection.IsValid() || selection->GetCount() == 0) return;
    const Handle<Scene> scene = CurrentScene(root);
    // An empty step would only cut off redo.
    const auto& selected = selection->GetSelection();
    if (std::none_of(selected.begin(), selected.end(),
                     [&scene](const Handle<GameObject>& o) { return Addable(o, scene); }))
        return;
    Handle<C> checkpoint = CreateCheckpoint<C>(root->GetPool(), label);
    checkpoint->kind = UndoChangeGameComponent::kAdded;
    // Pushed before its entries are made: it names the objects it will change.
    std::vector<EditedObject> edits;
    for (const Handle<GameObject>& object : selected)
        if (Addable(object, scene)) edits.push_back({object, CopyEdit::kContent});
    PushCheckpoint(root, Handle<UndoManager::Checkpoint>(checkpoint), edits);
    for (int32_t i = 0; i < selection->GetCount(); ++i) {
        const Handle<GameObject> object = selection->GetSelected(i);
        if (!Addable(object, scene)) continue;
        Handle<T> component = object->AddComponent<T>();
        if (!component.IsValid()) continue;
        checkpoint->AddComponent(object, object->GetComponentCount() - 1);
        if (each) each(*checkpoint, object, *component);
    }
    NotifyObjectsChanged();
}

// A path on an object with fewer than two children gets two points, the
// second 100 units to the right of the first. Every path object's bounds are
// kept for undo.
void AddPathPoints(UndoAddPath& checkpoint, const Handle<GameObject>& object, PathComponent& path) {
    checkpoint.bounds.push_back({object, object->GetBoundsPoints(), object->GetBoundsPoints()});
    if (object->GetChildren().size() > 1) return;
    if (!checkpoint.points.IsValid()) {
        checkpoint.points = CreateUndoCreateDeleteObject("Add Path", checkpoint.GetPool());
        checkpoint.points->kind = 0;
    }
    UndoAddPath* outer = g_pathPoints;
    const CreatedObjectRecorder recorder = GetCreatedObjectRecorder();
    g_pathPoints = &checkpoint;
    SetCreatedObjectRecorder(&CollectPathPoint);
    path.AddPoint(object);
    path.AddPoint(object);
    SetCreatedObjectRecorder(recorder);
    g_pathPoints = outer;
}

} // namespace

// One row per command: {command, component class, checkpoint label}. Add
// Path, which also makes points, follows the table.
#define PL_ADD_COMPONENT_COMMANDS(X)                                                                                   \
    X(Object_add_animation, AnimationComponent, "Add Animation")                                                       \
    X(Object_add_clickable, ClickableComponent, "Add Clickable")                                                       \
    X(Object_add_draggable, DraggableComponent, "Add Draggable")                                                       \
    X(Object_add_event, EventComponent, "Add Event")                                                                   \
    X(Object_add_frame_animation, FrameAnimationComponent, "Add Frame Animation")                                      \
    X(Object_add_tag, TagComponent, "Add Tag")                                                                         \
    X(Object_add_dialog_flow, DialogFlowComponent, "Add Dialog Flow")                                                  \
    X(Object_add_action_library, ActionLibraryComponent, "Add Action Library")                                         \
    X(Object_add_time_scale, TimeScaleComponent, "Add Time Scale")                                                     \
    X(Object_add_camera, CameraComponent, "Add Camera")                                                                \
    X(Object_add_notes, NotesComponent, "Add Notes")                                                                   \
    X(Object_add_focusable, FocusableComponent, "Add Focusable")                                                       \
    X(Object_add_follow_path, FollowPathComponent, "Add Follow Path")

#define PL_ADD_COMPONENT_COMMAND(command, Class, label)                                                                \
    void command() {                                                                                                   \
        ReportEditorCommand(#command);                                                                                 \
        Object_add_component<Class>(label);                                                                            \
    }
PL_ADD_COMPONENT_COMMANDS(PL_ADD_COMPONENT_COMMAND)
#undef PL_ADD_COMPONENT_COMMAND
#undef PL_ADD_COMPONENT_COMMANDS

void Object_add_path() {
    ReportEditorCommand("Object_add_path");
    Object_add_component<PathComponent, UndoAddPath>("Add Path", &AddPathPoints);
}

namespace {
void FlipWorldScale(uint64_t id, const char* command, bool horizontal) {
    ReportEditorCommand(command);
    Handle<GameObject> object = ResolveSceneObject(id);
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
    MarkObjectEdited(object, CopyEdit::kPlacement);
}
} // namespace

void Object_pivot_center(uint64_t id) {
    ReportEditorCommand("Object_pivot_center");
    Handle<GameObject> object = ResolveSceneObject(id);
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
    MarkObjectEdited(object);
}

void Object_flip_horizontal(uint64_t id) { FlipWorldScale(id, "Object_flip_horizontal", true); }
void Object_flip_vertical(uint64_t id) { FlipWorldScale(id, "Object_flip_vertical", false); }

void Object_break_snippet_connection(uint64_t id) {
    ReportEditorCommand("Object_break_snippet_connection");
    Handle<GameObject> object = ResolveSceneObject(id);
    if (!object.IsValid()) return;
    // The whole copy lets go, and any copy holding it: a part left linked
    // would come back with the next rebuild, or grow into a copy of its own.
    bool removed = BreakCopiesDropping(CurrentRoot(), {{object, CopyEdit::kContent}}, false).IsValid();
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
    Handle<GameObject> object = ResolveSceneObject(objectId);
    if (!object.IsValid() || !name) return -1;
    Handle<ActionLibraryComponent> library = object->GetComponent<ActionLibraryComponent>();
    return library.IsValid() ? library->FindSequenceIndex(name) : -1;
}

void Object_get_image(uint64_t objectId, uint8_t** pixels, int32_t* width, int32_t* height) {
    if (width) *width = 0;
    if (height) *height = 0;
    Handle<GameObject> object = ResolveSceneObject(objectId);
    if (!object.IsValid()) return;
    Handle<RenderImageComponent> component = object->GetComponent<RenderImageComponent>();
    if (!component.IsValid() || !component->image.IsValid() || !component->image->GetPixels()) return;
    if (width) *width = component->image->GetWidth();
    if (height) *height = component->image->GetHeight();
    if (pixels) *pixels = component->image->GetPixels();
}

void Object_get_image_view(uint64_t objectId, ObjectImageView* view) {
    if (!view) return;
    *view = ObjectImageView{nullptr, 0, 0, 0, 0, 0};
    Handle<GameObject> object = ResolveSceneObject(objectId);
    if (!object.IsValid()) return;
    Handle<RenderImageComponent> component = object->GetComponent<RenderImageComponent>();
    if (!component.IsValid() || !component->image.IsValid()) return;
    const ImageAsset& image = *component->image;
    view->asset = uint64_t(component->image.GetId());
    view->revision = image.GetRevision();
    if (!image.GetPixels()) return;
    view->pixels = image.GetPixels();
    view->width = image.GetWidth();
    view->height = image.GetHeight();
    view->channels = image.GetChannels();
}

bool Object_is_in_open_scene(uint64_t objectId) {
    Handle<GameObject> object = ResolveSceneObject(objectId);
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    return object.IsValid() && editor.IsValid() && object->GetPool() == editor->GetPool() &&
           object->GetScene().IsValid();
}
