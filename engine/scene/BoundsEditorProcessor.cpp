/*
 * Turns the dragging of small grip objects on the stage into edits of the selected object. Process
 * hides the grips, applies a pivot or point drag, then puts the grips back on the resulting
 * bounds, so a grip's position is the drag input and must be read before it is overwritten. Drag
 * chooses the edit by the component's kind and either rewrites the points or hands an extent to
 * ResizeByScale. The rectangle code expects corners 0 to 3 in order around the shape, with 0
 * opposite 2.
 */
#include "engine/scene/BoundsEditorProcessor.h"

#include <cmath>

#include "engine/core/AppRoot.h"
#include "engine/core/TimeManager.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/ImageAsset.h"
#include "engine/media/RenderContext.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/RenderBoundsComponent.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SelectionManager.h"
#include "engine/scene/StageEditorInterface.h"

namespace PL {

namespace {

Vec2 At(const PointList& points, int32_t i) {
    return i >= 0 && static_cast<size_t>(i) < points.size() ? points[static_cast<size_t>(i)] : Vec2();
}
void Put(PointList& points, int32_t i, Vec2 p) {
    if (i >= 0 && static_cast<size_t>(i) < points.size()) points[static_cast<size_t>(i)] = p;
}
bool Finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Callers divide by the result, so a missing parent and a parent flattened on either axis both
// count as scale 1.
Vec2 ParentScale(const GameObject& object) {
    if (!object.GetParent().IsValid()) return {1.0f, 1.0f};
    const Vec2 s = object.GetParent()->GetWorldScale();
    return s.x != 0.0f && s.y != 0.0f ? s : Vec2{1.0f, 1.0f};
}

} // namespace

void BoundsEditorProcessor::Shutdown() {
    pointGrips.clear();
    pivotGrip.Reset();
    ComponentProcessor::Shutdown();
}

// Corner 0 shares its x with corner 1 and its y with corner 3, and the other cases follow the same
// pattern; the opposite corner is not written. With corners (0,0), (0,2), (4,2), (4,0), moving
// corner 0 to (-1,-1) makes corner 1 (-1,2) and corner 3 (4,-1).
void BoundsEditorProcessor::KeepRectangle(int32_t k, PointList& b) {
    switch (k) {
    case 0:
        Put(b, 1, {At(b, 0).x, At(b, 1).y});
        Put(b, 3, {At(b, 3).x, At(b, 0).y});
        break;
    case 1:
        Put(b, 2, {At(b, 2).x, At(b, 1).y});
        Put(b, 0, {At(b, 1).x, At(b, 0).y});
        break;
    case 2:
        Put(b, 3, {At(b, 2).x, At(b, 3).y});
        Put(b, 1, {At(b, 1).x, At(b, 2).y});
        break;
    case 3:
        Put(b, 0, {At(b, 0).x, At(b, 3).y});
        Put(b, 2, {At(b, 3).x, At(b, 2).y});
        break;
    default:
        break;
    }
}

// Width leads and height follows. An image of 200 by 100 has aspect 2, so an extent of (4, 3)
// becomes (4, 2) and corner 2 lands at corner 0 plus (4, 2). When the result is false, extent and
// points are untouched.
bool BoundsEditorProcessor::ApplyAspect(int32_t k, const GameObject& object, Vec2& e, PointList& b) {
    float a = 1.0f;
    if (Handle<RenderImageComponent> image = object.GetComponent<RenderImageComponent>())
        a = image->size.y != 0.0f ? image->size.x / image->size.y : 0.0f;
    if (!(a > 0.0f) || !std::isfinite(a)) return false;
    e.y = e.x / a;
    switch (k) {
    case 0: Put(b, 0, At(b, 2) - e); break;
    case 1: Put(b, 1, {At(b, 3).x + e.x, At(b, 3).y - e.y}); break;
    case 2: Put(b, 2, At(b, 0) + e); break;
    case 3: Put(b, 3, {At(b, 1).x - e.x, At(b, 1).y + e.y}); break;
    default: break;
    }
    return true;
}

void BoundsEditorProcessor::ResizeByScale(int32_t k, GameObject& o, Vec2 e, int32_t i, int32_t oi, float s) {
    const PointList& local = o.GetBoundsPoints();
    const Vec2 S = o.GetWorldScale();
    const Vec2 extent{(At(local, i).x - At(local, oi).x) * s, At(local, i).y - At(local, oi).y};
    // A flat rectangle has no scale that reaches the extent: leave it be.
    if (extent.x == 0.0f || extent.y == 0.0f) return;
    // The world scale that brings the local extent to the requested one: a local width of 2
    // dragged to 6 gives 3.
    Vec2 n{e.x / extent.x, e.y / extent.y};
    if (!Finite(n)) return;
    // A scale near zero would collapse the object, so that axis keeps its present one; if neither
    // axis changes after this, nothing is written.
    if (std::fabs(n.x) < 1e-5f) n.x = S.x;
    if (std::fabs(n.y) < 1e-5f) n.y = S.y;
    if (std::fabs(n.x - S.x) < 1e-5f && std::fabs(n.y - S.y) < 1e-5f) return;
    const PointList w = o.GetWorldBounds();
    const Vec2 p = o.GetWorldPosition();
    const float wx = (At(w, i).x - At(w, oi).x) * s, wy = At(w, i).y - At(w, oi).y;
    if (wx == 0.0f || wy == 0.0f) return;
    // The pivot is remembered as a fraction of the bounds, measured from corner 0, because the
    // scaling below runs about the anchor instead. A pivot at x 1 in bounds from 0 to 4 gives
    // 0.25.
    const Vec2 t{(p.x - At(w, 0).x) / wx, (p.y - At(w, 0).y) / wy};
    if (!Finite(t)) return;
    o.MovePivotTo(o.GetAnchor());
    const Vec2 parent = ParentScale(o);
    o.SetLocalScale({n.x / parent.x, n.y / parent.y});
    const PointList w2 = o.GetWorldBounds();
    const Vec2 pivot = At(w2, 0) + Vec2{t.x * (At(w2, i).x - At(w2, oi).x) * s, t.y * (At(w2, i).y - At(w2, oi).y)};
    if (Finite(pivot)) o.MovePivotTo(pivot);
    // With the anchor in the middle, scaling moves opposite corners by equal and opposite amounts,
    // so shifting the object by corner k's movement puts the other corner back. Bounds from 0 to 4
    // scaled to a width of 6 span -1 to 5, and the shift of 1 makes that 0 to 6.
    const Vec2 shift = At(w2, k) - At(w, k);
    if (Finite(shift)) o.SetWorldPosition(o.GetWorldPosition() + shift);
}

Handle<GameObject> BoundsEditorProcessor::CreateGrip(bool pivot) {
    const Handle<AppRoot> root = GetAppRoot(GetPool());
    Handle<GameObject> grip = NewObject<GameObject>(GetPool());
    grip->SetName(pivot ? kPivotGripName : kPointGripName);
    Handle<RenderImageComponent> image = grip->AddComponent<RenderImageComponent>();
    if (pivot) {
        if (root->assetDatabase.IsValid()) image->SetImage(root->assetDatabase->FindOrCreate<ImageAsset>(kPivotImage, true));
    } else {
        if (root->renderContext.IsValid()) image->SetImage(root->renderContext->whiteImage);
        image->blendMode = 3;
        Handle<RenderBoundsComponent> bounds = grip->AddComponent<RenderBoundsComponent>();
        bounds->thickness = 1.0f;
        bounds->color = {0.0f, 0.0f, 0.0f, 1.0f};
        bounds->onlyWhenSelected = 0;
    }
    // A square as large as its image, so a press on the grip picks it.
    const float half = pivot ? 16.0f : 4.0f;
    grip->SetBoundsPoints({{-half, -half}, {-half, half}, {half, half}, {half, -half}});
    grip->enabled = 0;
    grip->saved = 0;
    Handle<Scene> scene = root->sceneManager.IsValid() ? root->sceneManager->GetCurrentScene() : Handle<Scene>();
    if (scene.IsValid()) scene->AddObject(grip);
    grip->layer = kGripLayer;
    grip->layerChanged = root->timeManager.IsValid() ? static_cast<int32_t>(root->timeManager->GetFrameCount()) : 0;
    return grip;
}

// A grip's index in pointGrips is also the index of the bounds point it edits. Modes 2 and 3 keep
// a rectangle, 4 scales along a diagonal unless Control is held, and the rest move the single
// point freely. If no grip matches, the last lines write back an unchanged position and shape.
void BoundsEditorProcessor::Drag(GameObject& o, int32_t m, const Handle<GameObject>& grabbed, bool shift,
                                 bool control) {
    const Vec2 P = o.GetWorldPosition();
    const Vec2 S = o.GetWorldScale();
    PointList c = o.GetWorldBounds();
    const Vec2 c0 = PolygonCentroid(c);
    for (size_t j = 0; j < c.size() && j < pointGrips.size(); ++j) {
        if (pointGrips[j].GetId() != grabbed.GetId()) continue;
        c[j] = pointGrips[j]->GetWorldPosition();
        const int32_t k = static_cast<int32_t>(j);
        if (m == 2 || m == 3) {
            PointList b = WorldToLocalBounds(o, c);
            if (m == 3) b = ScalePoints(b, S);
            KeepRectangle(k, b);
            if (shift) {
                Vec2 e = At(b, 2) - At(b, 0);
                if (ApplyAspect(k, o, e, b)) KeepRectangle(k, b);
            }
            if (m == 2) {
                c = o.GetWorldBounds(&b);
                // The object follows its centroid: a move from (2, 1) to (3, 1) gives d = (-1, 0),
                // and P - d is one to the right. The position is set before the world points,
                // since moving the object afterwards would carry them along.
                const Vec2 d = c0 - PolygonCentroid(c);
                if (LengthSquared(d) >= 1e-5f && Finite(d)) {
                    o.SetWorldPosition(P - d);
                    SetWorldBoundsPoints(o, c);
                }
            } else {
                ResizeByScale(k, o, At(b, 2) - At(b, 0), 2, 0, 1.0f);
            }
            return;
        }
        if (m == 4 && !control) {
            PointList b = ScalePoints(WorldToLocalBounds(o, c), S);
            // Even corners lie on the diagonal from 0 to 2 and odd ones on that from 3 to 1, so
            // the grabbed corner is an end of the one measured. From 3 to 1 the width runs
            // negative, and s = -1 turns it positive.
            const bool even = k % 2 == 0;
            const int32_t i = even ? 2 : 1, oi = even ? 0 : 3;
            const float s = even ? 1.0f : -1.0f;
            Vec2 e = At(b, i) - At(b, oi);
            if (shift) {
                ApplyAspect(k, o, e, b);
                e = At(b, i) - At(b, oi);
            }
            ResizeByScale(k, o, {s * e.x, e.y}, i, oi, s);
            return;
        }
        break;
    }
    const Vec2 moved = P - (c0 - PolygonCentroid(c));
    if (!Finite(moved)) return;
    o.SetWorldPosition(moved);
    SetWorldBoundsPoints(o, c);
}

void BoundsEditorProcessor::Process() {
    const Handle<AppRoot> root = GetAppRoot(GetPool());
    if (!root.IsValid() || !root->selectionManager.IsValid()) return;
    SelectionManager& selection = *root->selectionManager;
    const InputManager* input = root->inputManager.IsValid() ? root->inputManager.Get() : nullptr;
    const bool shift = input && input->IsKeyDown(kKeyShift);
    const bool control = input && input->IsKeyDown(kKeyControl);
    float zoom = root->cameraManager.IsValid() ? root->cameraManager->GetZoom() : 1.0f;
    if (zoom == 0.0f || !std::isfinite(zoom)) zoom = 1.0f;
    const Handle<Scene> scene = root->sceneManager.IsValid() ? root->sceneManager->GetCurrentScene() : Handle<Scene>();

    // Hiding comes before the early return for other stage tools, so a change of tool or selection
    // leaves no grip showing.
    for (const Handle<GameObject>& grip : pointGrips)
        if (grip.IsValid()) grip->enabled = 0;
    if (pivotGrip.IsValid()) {
        Handle<GameObject> first = selection.GetSelected(0);
        if (selection.GetGrabbed().GetId() == pivotGrip.GetId() && selection.IsDragging() && first.IsValid() &&
            control)
            first->MovePivotTo(pivotGrip->GetWorldPosition());
        pivotGrip->enabled = 0;
    }
    if (GetStageTool(*root) != 0 || GetEntries().empty()) return;

    const Handle<GameObject> grabbed = selection.GetGrabbed();
    const size_t entryCount = GetEntries().size();
    for (size_t e = 0; e < entryCount && e < GetEntries().size(); ++e) {
        // The entry is copied and the count taken beforehand because CreateGrip adds bounds
        // components of the kind this loop walks: a list that grows meanwhile must neither
        // invalidate the entry nor bring new grips into this pass.
        const ComponentEntry entry = GetEntries()[e];
        auto* bounds = static_cast<RenderBoundsComponent*>(entry.component.Get());
        const Handle<GameObject>& object = entry.owner;
        if (!bounds || !object.IsValid() || !selection.IsSelected(object) || !object->IsEnabledInHierarchy())
            continue;
        // Taken out of the scene by an undo while still selected.
        if (!scene.IsValid() || object->GetScene().GetId() != scene.GetId()) continue;
        const int32_t m = bounds->kind;
        if (m == 0) continue;
        if (!object->GetBoundsPoints().empty() && grabbed.IsValid() && selection.IsDragging())
            Drag(*object, m, grabbed, shift, control);

        const PointList w = object->GetWorldBounds();
        while (pointGrips.size() < w.size()) pointGrips.push_back(CreateGrip(false));
        if (!pivotGrip.IsValid()) pivotGrip = CreateGrip(true);
        pivotGrip->SetWorldPosition(object->GetWorldPosition());
        if (control) {
            // Dividing by the zoom keeps the grip's size on screen constant: at zoom 2 the scale
            // is about 0.167, which is drawn at 0.333.
            pivotGrip->SetLocalScale(Vec2{kGripScale / zoom, kGripScale / zoom});
            pivotGrip->enabled = 1;
        }
        for (size_t j = 0; j < w.size(); ++j) {
            GameObject& grip = *pointGrips[j];
            grip.SetLocalScale(Vec2{8.0f * (kGripScale / zoom), 8.0f * (kGripScale / zoom)});
            grip.SetWorldPosition(w[j]);
            grip.enabled = 1;
        }
    }
}

} // namespace PL
