/*
 * Runs the stage editor's tools. Pointer events and a per-frame key check become camera moves,
 * selection changes, object edits and undo checkpoints. A press stores the starting state, drags
 * and held keys change the objects live, and the release pushes one checkpoint for the whole
 * gesture. The transform states taken beforehand are matched by index to the objects they came
 * from, so both lists must keep the same order until the step is recorded. Services are looked up
 * through the editor's pool on each use. The end of the code holds the manager that reports scene
 * changes to the host and the start-up function that installs the factories and hooks.
 */
#include "editor/core/Editor.h"

#include <cmath>
#include <cstring>

#include "editor/core/CommandFrame.h"
#include "editor/core/Commands.h"
#include "editor/core/GenerationCommands.h"
#include "editor/core/PathPointUndo.h"
#include "editor/core/StageCommands.h"
#include "engine/core/AppRoot.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/HostHooks.h"
#include "engine/core/TimeManager.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/FontAsset.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/HitRegionComponent.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/PathComponent.h"
#include "engine/scene/RenderBoundsComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SelectionManager.h"
#include "engine/text/TextComponent.h"
#include "engine/variables/ValueField.h"
#include "services/OnlineServices.h"

namespace PL {

namespace {

// Gives an empty handle when the editor's pool has no root, so the root is never asked for before
// it is known to exist. Nothing is cached, so a service that was replaced is picked up on the next
// call.
template <class T>
Handle<T> Service(const Editor& editor, Handle<T> AppRoot::*member) {
    if (!HasAppRoot(editor.GetPool())) return {};
    return TakeService(GetAppRoot(editor.GetPool()), member);
}

Handle<Scene> EditorScene(const Editor& editor) {
    Handle<SceneManager> scenes = Service(editor, &AppRoot::sceneManager);
    return scenes.IsValid() ? scenes->GetCurrentScene() : Handle<Scene>();
}

// Compares the scenes by id. An empty object or an empty scene counts as not in the scene, so the
// result of EditorScene can be passed in unchecked.
bool InScene(const Handle<GameObject>& object, const Handle<Scene>& scene) {
    return object.IsValid() && scene.IsValid() && object->GetScene().GetId() == scene.GetId();
}

// Without a root there is no undo list to push to, and the checkpoint is dropped.
void Push(const Editor& editor, const Handle<UndoManager::Checkpoint>& checkpoint) {
    if (HasAppRoot(editor.GetPool())) PushCheckpoint(GetAppRoot(editor.GetPool()), checkpoint);
}

// One differing field is enough to make the states differ, so a change of pivot or bounds counts
// even when the position is the same.
bool SameTransform(const TransformState& a, const TransformState& b) {
    return a.position == b.position && a.scale == b.scale && a.rotation == b.rotation && a.pivot == b.pivot &&
           a.bounds == b.bounds;
}

} // namespace

// Resets only the tool, nudge and pause state. Clipboards, the unfinished region or text box and
// the mask's fields are left as they are.
void Editor::Init() {
    tool = kToolSelection;
    nudging = 0;
    paused = 0;
    stepFrame = -1;
}

bool Editor::KeyDown(uint32_t key) const {
    Handle<InputManager> input = Service(*this, &AppRoot::inputManager);
    return input.IsValid() && input->IsKeyDown(key);
}

// Asks for the font on each call but hands it out only once it is loaded. Until then the result is
// empty, and CreateTextBox makes nothing.
Handle<FontAsset> Editor::GetInternalFont() {
    Handle<AssetDatabase> assets = Service(*this, &AppRoot::assetDatabase);
    if (!assets.IsValid()) return {};
    Handle<FontAsset> font = assets->FindOrCreate<FontAsset>(kInternalFont, true);
    return font.IsValid() && font->IsLoaded() ? font : Handle<FontAsset>();
}

// Counts down one pending step per call. From 2 it returns true, true, then false and stays at 0;
// the idle value -1 returns false and is left unchanged.
bool Editor::ConsumeStepFrame() {
    const int32_t c = stepFrame;
    if (c > 0) stepFrame = c - 1;
    return c > 0;
}

// Also puts the camera back to its reset position, unlike FitStage, which changes the zoom about
// the centre of the current view.
void Editor::SetZoom(float zoom) {
    Handle<CameraManager> camera = Service(*this, &AppRoot::cameraManager);
    if (!camera.IsValid()) return;
    camera->SetStageZoom(zoom);
    camera->ResetPosition();
}

void Editor::FitStage() {
    Handle<CameraManager> camera = Service(*this, &AppRoot::cameraManager);
    if (camera.IsValid()) camera->SetStageZoomAt(camera->GetViewCentre(), 1.0f);
}

// Cleans up what the old tool left half done before the new tool is stored. Choosing the same tool
// again keeps an unfinished region.
void Editor::SetTool(int32_t newTool) {
    if (tool == kToolMask && newTool != kToolMask) MaskCancel();
    // A region still being drawn is in the scene but has no checkpoint yet, so it is taken out
    // without one. A finished region has already left regionObject and is not touched.
    if (newTool != tool && regionObject.IsValid()) {
        Handle<Scene> scene = EditorScene(*this);
        if (scene.IsValid()) scene->RemoveObject(regionObject);
        regionObject.Reset();
    }
    // Tests only the new tool, so choosing the zoom tool again with Option held resets the view
    // once more.
    if (newTool == kToolZoom && KeyDown(kKeyOption)) {
        Handle<CameraManager> camera = Service(*this, &AppRoot::cameraManager);
        if (camera.IsValid()) {
            camera->ResetZoom();
            camera->ResetPosition();
        }
    }
    tool = newTool;
}

// Entry i holds the state of selected object i. The list is cleared first, so without a selection
// manager it ends up empty rather than holding states from an earlier gesture.
void Editor::CaptureSelection() {
    Handle<SelectionManager> selection = Service(*this, &AppRoot::selectionManager);
    beforeStates.clear();
    if (!selection.IsValid()) return;
    beforeStates.resize(static_cast<size_t>(selection->GetCount()));
    for (int32_t i = 0; i < selection->GetCount(); ++i)
        CaptureTransformState(beforeStates[static_cast<size_t>(i)], selection->GetSelected(i));
}

// Closes a nudge as one undo step, however many frames the key was held: the states from its first
// frame are the before side, the current ones the after side.
void Editor::RecordNudge() {
    nudging = 0;
    Handle<UndoChangeTransform> checkpoint = CreateUndoChangeTransform("Move", GetPool());
    checkpoint->entries.reserve(nudgedObjects.size());
    Handle<Scene> scene = EditorScene(*this);
    for (size_t i = 0; i < nudgedObjects.size(); ++i) {
        // Not moved while out of the scene; a checkpoint of nothing would
        // only cut off the redo list.
        if (!InScene(nudgedObjects[i], scene)) continue;
        TransformState now;
        CaptureTransformState(now, nudgedObjects[i]);
        // The index runs over nudgedObjects even where objects are skipped, which keeps it in step
        // with beforeStates. An object without a stored state uses its current one for both sides,
        // so its entry records no movement.
        const TransformState before = i < beforeStates.size() ? beforeStates[i] : now;
        checkpoint->AddObject(before, now, nudgedObjects[i]);
    }
    if (!checkpoint->entries.empty()) Push(*this, Handle<UndoManager::Checkpoint>(checkpoint));
    beforeStates.clear();
    nudgedObjects.clear();
}

void Editor::DeleteSelection() {
    Handle<SelectionManager> selection = Service(*this, &AppRoot::selectionManager);
    Handle<Scene> scene = EditorScene(*this);
    // A nudge still under way is recorded first. Once the objects are out of the scene RecordNudge
    // would skip them, and the move would be missing from the undo list.
    if (nudging) RecordNudge();
    Handle<UndoCreateDeleteObject> checkpoint = CreateUndoCreateDeleteObject("Delete Object", GetPool());
    // Kind 1 is the deletion; the creating methods below set 0.
    checkpoint->kind = 1;
    // A copy of its own, so the loop does not depend on what removing objects does to the live
    // selection.
    const std::vector<Handle<GameObject>> objects = selection->GetSelection();
    for (const Handle<GameObject>& object : objects) {
        // Undo may have taken it out already: adding it to the checkpoint
        // would bring it back twice.
        if (!InScene(object, scene)) continue;
        // Added to the checkpoint while it is still in the scene, then removed.
        checkpoint->AddObject(object);
        scene->RemoveObject(object);
    }
    // Cleared even when nothing was recorded, since what was selected is then no longer in the
    // scene. The empty checkpoint is not pushed.
    selection->Clear();
    if (checkpoint->records.empty()) return;
    Push(*this, Handle<UndoManager::Checkpoint>(checkpoint));
    NotifyObjectsChanged();
}

// One frame's work in a fixed order: drop stale selection entries, handle one camera key, run the
// current tool's keys, then close a nudge that has ended. The camera keys work with every tool.
void Editor::Update() {
    Handle<InputManager> input = Service(*this, &AppRoot::inputManager);
    Handle<CameraManager> camera = Service(*this, &AppRoot::cameraManager);
    Handle<SelectionManager> selection = Service(*this, &AppRoot::selectionManager);
    // Whatever took objects away (a reload, a snippet's refresh), the
    // selection holds only what the scene has.
    if (selection.IsValid()) selection->DropRemoved();
    if (!input.IsValid()) return;

    // The first key held in this chain wins, so at most one camera action runs per frame. These
    // keys are tested as held, so the action repeats every frame; minus and equals are not scaled
    // by frame time as nudges are.
    if (input->IsKeyDown(kKey0 + 1)) {
        SetZoom(0.5f);
    } else if (input->IsKeyDown(kKey0 + 2)) {
        SetZoom(1.0f);
    } else if (input->IsKeyDown(kKey0 + 3)) {
        SetZoom(2.0f);
    } else if (input->IsKeyDown(kKeyZ)) {
        FitStage();
    } else if (input->IsKeyDown(17 /* R */)) {
        if (camera.IsValid()) camera->SetPosition(Vec2{0.0f, 0.0f});
    } else if (input->IsKeyDown(kKeyMinus)) {
        // About the stage's centre: the camera's position is there only for
        // a Center origin.
        if (camera.IsValid()) camera->ZoomAt(camera->GetViewCentre(), 0.9f);
    } else if (input->IsKeyDown(kKeyEquals)) {
        if (camera.IsValid()) camera->ZoomAt(camera->GetViewCentre(), 1.1f);
    }

    // Stays zero unless the selection tool's branch sets it, so changing the tool or starting a
    // drag also ends a running nudge at the bottom of this method.
    Vec2 nudge;
    if (tool == kToolMask) {
        if (input->IsKeyDown(kKeyEscape)) Tool_set_selection();
        else MaskStep();
    } else if (tool == kToolSelection && selection.IsValid() && !selection->IsDragging()) {
        Handle<TimeManager> time = Service(*this, &AppRoot::timeManager);
        // With a frame of 0.02 seconds the step is 25 * 0.02 = 0.5 units, or 5 with Shift. Without
        // a time manager it is 0 and nothing moves.
        float step = (time.IsValid() ? time->GetFrameDelta() : 0.0f) * kNudgeSpeed;
        if (input->IsKeyDown(kKeyShift)) step *= 10.0f;
        // Left wins over right and up over down when both are held. Up is positive y.
        nudge.x = input->IsKeyDown(kKeyLeftArrow) ? -step : input->IsKeyDown(kKeyRightArrow) ? step : 0.0f;
        nudge.y = input->IsKeyDown(kKeyUpArrow) ? step : input->IsKeyDown(kKeyDownArrow) ? -step : 0.0f;

        Handle<Scene> scene = EditorScene(*this);
        if (selection->GetCount() > 0 && LengthSquared(nudge) > 0.0f) {
            // Only the first frame takes the states and the object list. Later frames move that
            // same list, so it keeps matching beforeStates even if the selection changes while the
            // key is held.
            if (!nudging) {
                CaptureSelection();
                nudgedObjects = selection->GetSelection();
                nudging = 1;
            }
            for (const Handle<GameObject>& object : nudgedObjects) {
                // Out of the scene after an undo: moving it would record it.
                if (!InScene(object, scene) || object->locked) continue;
                // The drag is closed after every object. One left open would skip this branch in
                // the next frame and split the nudge into several undo steps.
                selection->MoveObject(object, nudge, object->GetWorldPosition() + nudge);
                selection->EndDrag();
            }
        }
        if (selection->GetCount() > 0 && scene.IsValid() &&
            (input->WasKeyReleased(kKeyDelete) || input->WasKeyReleased(kKeyBackspace)))
            DeleteSelection();
    }
    const bool emptySelection = !selection.IsValid() || selection->GetCount() == 0;
    const bool dragging = selection.IsValid() && selection->IsDragging();
    // Runs after a possible deletion, which has already recorded its nudge and cleared the flag,
    // so the same move is not recorded twice.
    if (nudging && (emptySelection || LengthSquared(nudge) == 0.0f || dragging)) RecordNudge();
}

// ---- Pointer handling --------------------------------------------------------

void Editor::OnPointerDown(int32_t x, int32_t y, int32_t button) {
    if (button != 0) return;
    pointerHeld = 1;
    pressPoint = Vec2{static_cast<float>(x), static_cast<float>(y)};
    if (tool == kToolSelection) {
        Handle<SelectionManager> selection = Service(*this, &AppRoot::selectionManager);
        if (!selection.IsValid()) return;
        // A press on something already selected keeps the whole selection, so a drag can move the
        // group. If no drag follows, OnPointerUp narrows it to what lies under the pointer.
        const bool selected = selection->IsSelectedAt(pressPoint);
        if (KeyDown(kKeyShift)) {
            if (selected) return;
            if (!selection->AddAt(pressPoint).IsValid()) return;
        } else if (!selected) {
            if (!selection->SelectAt(pressPoint).IsValid()) return;
        }
        // Taken after the selection is settled and before any drag moves it; OnPointerUp uses
        // these as the before states.
        CaptureSelection();
    } else if (tool == kToolTextBox) {
        // The box exists from the press on, at 25 by 25. The drag only resizes it.
        textBoxObject = CreateTextBox(pressPoint, Vec2{25.0f, 25.0f});
    } else if (tool == kToolMask) {
        MaskPress();
    }
}

void Editor::OnPointerDrag(int32_t x, int32_t y, int32_t button, float dx, float dy) {
    if (button == 2) {
        Handle<CameraManager> camera = Service(*this, &AppRoot::cameraManager);
        // The camera moves against the drag, so the stage follows the pointer. With a zoom value
        // of 2, a drag of (10, 0) shifts the camera by (-20, 0).
        if (camera.IsValid()) camera->SetPosition(camera->GetPosition() - camera->GetZoom() * Vec2{dx, dy});
        return;
    }
    if (button != 0) return;
    const Vec2 p{static_cast<float>(x), static_cast<float>(y)};
    if (tool == kToolSelection) {
        Handle<SelectionManager> selection = Service(*this, &AppRoot::selectionManager);
        if (selection.IsValid()) selection->MoveSelection(Vec2{dx, dy}, p);
    } else if (tool == kToolTextBox && textBoxObject.IsValid()) {
        const float w = p.x - pressPoint.x;
        // Only a drag to the right and down by more than 25 on both axes resizes the box;
        // otherwise it keeps its last size. A press at (100, 200) dragged to (180, 140) gives 80
        // by 60 centred on (140, 170), so the pressed corner stays put.
        if (w > 25.0f && p.y - pressPoint.y < -25.0f) {
            const float h = pressPoint.y - p.y;
            Handle<TextComponent> text = textBoxObject->GetComponent<TextComponent>();
            if (text.IsValid()) text->SetBoxSize(w, h);
            textBoxObject->SetBoundsPoints(PointList());
            textBoxObject->SetWorldPosition(Vec2{pressPoint.x + w / 2.0f, pressPoint.y - h / 2.0f});
        }
    }
}

void Editor::OnPointerHover(int32_t x, int32_t y, float, float) {
    if (tool != kToolRegion || !regionObject.IsValid()) return;
    if (pointerHeld) return;
    PointList points = regionObject->GetBoundsPoints();
    if (points.empty()) return;
    // The last point is the loose end that follows the pointer between clicks; the points before
    // it are already placed.
    points.back() = Vec2{static_cast<float>(x), static_cast<float>(y)};
    regionObject->SetBoundsPoints(points);
}

void Editor::OnScroll(float factor) {
    Handle<CameraManager> camera = Service(*this, &AppRoot::cameraManager);
    Handle<InputManager> input = Service(*this, &AppRoot::inputManager);
    if (camera.IsValid() && input.IsValid()) camera->ZoomAt(input->GetMousePosition(), factor);
}

void Editor::OnPointerUp(int32_t x, int32_t y, bool doubleClick, int32_t button) {
    if (button != 0) return;
    pointerHeld = 0;
    const Vec2 p{static_cast<float>(x), static_cast<float>(y)};
    if (tool == kToolSelection) {
        Handle<SelectionManager> selection = Service(*this, &AppRoot::selectionManager);
        if (!selection.IsValid()) return;
        if (selection->IsDragging()) {
            // The drag is ended before the after states are read, so they hold its final result.
            selection->EndDrag();
            // Also a drag back to the press point that snapping moved.
            bool changed = LengthSquared(pressPoint - p) > 0.0f;
            std::vector<TransformState> after(static_cast<size_t>(selection->GetCount()));
            for (int32_t i = 0; i < selection->GetCount(); ++i) {
                CaptureTransformState(after[static_cast<size_t>(i)], selection->GetSelected(i));
                const size_t k = static_cast<size_t>(i);
                // An object without a state from the press cannot be compared and does not count
                // as changed.
                if (k < beforeStates.size() && !SameTransform(beforeStates[k], after[k])) changed = true;
            }
            if (changed && selection->GetCount() > 0) {
                // Read before ReleaseGrab below lets go of it, since the grabbed object decides
                // the step's label.
                const Handle<GameObject>& grabbed = selection->GetGrabbed();
                const char* label = "Drag";
                if (grabbed.IsValid()) {
                    const char* name = grabbed->name.IsValid() ? grabbed->name->CStr() : "";
                    const size_t n = std::strlen(name);
                    // Matches the exact ending, case included: "LeftPivot" gives "Move Pivot",
                    // "pivot" gives "Drag Control". The length test comes first so that name + n -
                    // 5 never points before the start of a short name.
                    label = n >= 5 && std::strcmp(name + n - 5, "Pivot") == 0 ? "Move Pivot" : "Drag Control";
                }
                Handle<UndoChangeTransform> checkpoint = CreateUndoChangeTransform(label, GetPool());
                checkpoint->entries.reserve(after.size());
                for (size_t i = 0; i < after.size(); ++i) {
                    const TransformState& before = i < beforeStates.size() ? beforeStates[i] : after[i];
                    checkpoint->AddObject(before, after[i], selection->GetSelected(static_cast<int32_t>(i)));
                }
                Push(*this, Handle<UndoManager::Checkpoint>(checkpoint));
            }
            selection->ReleaseGrab();
        } else {
            // A click without a drag reduces a group to the object under the pointer. Shift leaves
            // the group as it is, so that objects can be added one by one.
            if (selection->GetCount() > 0 && !KeyDown(kKeyShift)) selection->SelectAt(p);
            selection->ReleaseGrab();
        }
    } else if (tool == kToolRegion) {
        // The first click starts the outline, later clicks add points, and a double click finishes
        // it. Clicks at A, B and C go {A, A}, then {A, B, B}, then {A, B, C, C}, as hovering moves
        // the last point before each click doubles it.
        if (!regionObject.IsValid()) {
            regionObject = CommitRegionPolygon(x, y);
        } else if (doubleClick) {
            CreateRegion();
        } else {
            PointList points = regionObject->GetBoundsPoints();
            points.push_back(p);
            regionObject->SetBoundsPoints(points);
        }
    } else if (tool == kToolTextBox) {
        if (!textBoxObject.IsValid()) return;
        // The press recorded the box already; a second record would add it
        // twice on redo.
        textBoxObject.Reset();
        Tool_set_selection();
        NotifyObjectCreated();
        NotifyObjectsChanged();
    } else if (tool == kToolZoom) {
        // One step a press: the up the second press of a double click brings
        // along, and a right click's, are not presses of their own.
        if (doubleClick) return;
        Handle<CameraManager> camera = Service(*this, &AppRoot::cameraManager);
        Handle<InputManager> input = Service(*this, &AppRoot::inputManager);
        if (camera.IsValid() && input.IsValid())
            camera->ZoomAt(input->GetMousePosition(), KeyDown(kKeyOption) ? 0.9f : 1.1f);
    } else if (tool == kToolMask) {
        MaskRelease(p);
    }
}

// Returns an empty handle and changes nothing when the font or the scene is not there. Otherwise
// the new box is in the scene, selected and recorded for undo on return.
Handle<GameObject> Editor::CreateTextBox(Vec2 position, Vec2 size) {
    Handle<FontAsset> font = GetInternalFont();
    Handle<Scene> scene = EditorScene(*this);
    if (!font.IsValid() || !scene.IsValid()) return {};
    Handle<GameObject> object = NewObject<GameObject>(scene->GetPool());
    Handle<TextComponent> text = object->AddComponent<TextComponent>();
    text->SetFont(font);
    text->SetSize(36);
    text->SetBoxSize(size.x, size.y);
    text->SetTextKey("Lorem Ipsum");
    Handle<RenderBoundsComponent> bounds = object->AddComponent<RenderBoundsComponent>();
    bounds->kind = RenderBoundsComponent::kKindText;
    object->SetWorldPosition(position);
    scene->AddObject(object);
    Handle<SelectionManager> selection = Service(*this, &AppRoot::selectionManager);
    if (selection.IsValid()) selection->Select(object);
    Handle<UndoCreateDeleteObject> checkpoint = CreateUndoCreateDeleteObject("Create Text Box", GetPool());
    checkpoint->kind = 0;
    checkpoint->AddObject(object);
    Push(*this, Handle<UndoManager::Checkpoint>(checkpoint));
    return object;
}

// Has two outcomes. Near an edge of a single selected region it inserts a point there and returns
// an empty handle, so the caller starts no new outline. Otherwise it returns a new region for the
// caller to keep extending.
Handle<GameObject> Editor::CommitRegionPolygon(int32_t x, int32_t y) {
    const Vec2 p{static_cast<float>(x), static_cast<float>(y)};
    Handle<Scene> scene = EditorScene(*this);
    if (!scene.IsValid()) return {};
    Handle<SelectionManager> selection = Service(*this, &AppRoot::selectionManager);
    if (selection.IsValid() && selection->GetCount() == 1) {
        Handle<GameObject> target = selection->GetSelected(0);
        Handle<RenderBoundsComponent> bounds =
            target.IsValid() ? target->GetComponent<RenderBoundsComponent>() : Handle<RenderBoundsComponent>();
        if (bounds.IsValid() && bounds->kind == RenderBoundsComponent::kKindRegion) {
            PointList poly = target->GetWorldBounds();
            const size_t n = poly.size();
            // The value n means no edge was close enough.
            size_t best = n;
            // A squared distance, so the reach is just under 10 units: a click 8 away gives 64 and
            // is taken, one 12 away gives 144 and is not. It shrinks with each closer edge, and on
            // a tie the earlier edge stays.
            float bestDistance = 100.0f;
            Vec2 bestPoint;
            for (size_t i = 0; i < n; ++i) {
                // The modulo joins the last point back to the first, so the closing edge can be
                // hit too.
                const Vec2 q = ClosestPointOnSegment(poly[i], poly[(i + 1) % n], p);
                const float d = LengthSquared(q - p);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = i;
                    bestPoint = q;
                }
            }
            if (best < n) {
                // Goes in right after the edge's first point, which keeps the outline's order. For
                // the closing edge of four points best is 3, and the point is added at the end.
                poly.insert(poly.begin() + static_cast<std::ptrdiff_t>(best + 1), bestPoint);
                SetWorldBoundsPoints(*target, poly);
                MarkObjectEdited(target);
                Tool_set_selection();
                NotifyObjectCreated();
                selection->ReleaseGrab();
                return {};
            }
        }
    }
    Handle<GameObject> region = NewObject<GameObject>(scene->GetPool());
    // Two points from the start: the first is placed, the second is the loose end that
    // OnPointerHover moves.
    region->SetBoundsPoints(PointList{p, p});
    Handle<RenderBoundsComponent> bounds = region->AddComponent<RenderBoundsComponent>();
    bounds->kind = RenderBoundsComponent::kKindRegion;
    // At the origin the bounds points are the same as world points, so clicks can be stored as
    // they come. CreateRegion moves the object to its real place later.
    region->SetWorldPosition(Vec2{0.0f, 0.0f});
    // No checkpoint yet; CreateRegion records the region once it is complete.
    scene->AddObject(region);
    if (selection.IsValid()) selection->Select(region);
    return region;
}

// Turns the outline being drawn into a finished region, recorded as one creation step. Does
// nothing when no outline is under way.
void Editor::CreateRegion() {
    if (!regionObject.IsValid()) return;
    PointList points = regionObject->GetBoundsPoints();
    // Drops the loose end, which was never placed by a click of its own.
    if (!points.empty()) points.pop_back();
    const Vec2 c = PolygonCentroid(points);
    // The points become relative to the centroid and the object moves there, so the outline stays
    // where it was drawn. A square from (0, 0) to (10, 10) gets corners from (-5, -5) to (5, 5)
    // and the position (5, 5).
    regionObject->SetBoundsPoints(OffsetPoints(points, -c));
    regionObject->SetWorldPosition(c);
    regionObject->AddComponent<HitRegionComponent>();
    Handle<SelectionManager> selection = Service(*this, &AppRoot::selectionManager);
    if (selection.IsValid()) selection->Select(regionObject);
    Handle<UndoCreateDeleteObject> checkpoint = CreateUndoCreateDeleteObject("Create Region", GetPool());
    checkpoint->kind = 0;
    checkpoint->AddObject(regionObject);
    Push(*this, Handle<UndoManager::Checkpoint>(checkpoint));
    // Let go before the tool changes, because SetTool removes an object still held in regionObject
    // from the scene.
    regionObject.Reset();
    Tool_set_selection();
    NotifyObjectCreated();
    NotifyObjectsChanged();
}

// ---- Debug manager and start-up ----------------------------------------------

int64_t DebugManager::DebugSceneChangedEvent::GetEventType() const {
    return EventTypeOf(SceneChangedEvent::kType);
}

// Looks the owner up at each event and does nothing when it is gone. The cast relies on ownerId
// being set only by DebugManager::Init.
void DebugManager::DebugSceneChangedEvent::OnEvent(const Handle<Event>&) {
    Object* owner = ObjectTable::Instance().GetObject(ownerId);
    if (owner) static_cast<DebugManager*>(owner)->OnSceneChanged();
}

// Takes the editor from the editor root but the events from the root of its own pool, so it hears
// that root's scene changes and reports them for the editor.
void DebugManager::Init() {
    Handle<AppRoot> editorRoot = GetEditorAppRoot(false);
    if (editorRoot.IsValid()) editor = editorRoot->editor;
    receiver = NewObject<DebugSceneChangedEvent>(GetPool());
    // Set before the receiver is registered, so the first event already finds its owner.
    receiver->ownerId = GetId();
    Handle<AppRoot> root = HasAppRoot(GetPool()) ? GetAppRoot(GetPool()) : Handle<AppRoot>();
    if (root.IsValid()) events = root->eventManager;
    if (events.IsValid()) events->AddReceiver(Handle<EventManager::EventReceiver>(receiver));
}

// Unregisters from the event manager kept since Init, without looking the root up again. Clearing
// the id cuts the receiver's way back to this manager in case something else still holds it.
void DebugManager::Shutdown() {
    if (receiver.IsValid()) {
        if (events.IsValid()) events->RemoveReceiver(Handle<EventManager::EventReceiver>(receiver));
        receiver->ownerId = kEmptyId;
    }
    receiver.Reset();
    events.Reset();
}

void DebugManager::OnSceneChanged() {
    // Stays silent when there was no editor root at Init, as editor is then empty.
    if (editor.IsValid()) NotifyDocumentChanged();
}

void InstallEditorServiceFactories() {
    InstallOnlineServiceFactories();
    InstallGenerationResultHooks();
    Engine_setUsageEventHook(&ReportEditorEvent);
    AppRoot::SetServiceFactory(7, &CreateByIdiom<Editor>);
    AppRoot::SetServiceFactory(23, &CreateByIdiom<DebugManager>);
    SetCreatedObjectRecorder(&RecordPathPointCreation);
    // Finds the editor root at each call instead of holding on to one, and returns the id
    // unchanged when there is no editor to ask.
    ValueField::SetVariableIdRemap([](uint64_t id) {
        Handle<AppRoot> root = GetEditorAppRoot(false);
        return root.IsValid() && root->editor.IsValid() ? root->editor->RemapVariableId(id) : id;
    });
}

} // namespace PL
