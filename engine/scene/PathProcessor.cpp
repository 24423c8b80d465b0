/*
 * Runs the editor's pass over the paths: each one is first synced with its children, then a
 * selected and enabled one also takes clicks and drags, shows its handles and gets its bounds. One
 * pool of handle objects serves the paths, handle i standing for point i of the path being shown.
 * The order within a pass matters: handles are hidden first, a drag moves the point before the
 * handles are placed from the points, and the bounds come last to take in the changes.
 */
#include "engine/scene/PathProcessor.h"

#include <algorithm>
#include <cmath>

#include "engine/core/AppRoot.h"
#include "engine/core/TimeManager.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/ImageAsset.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/PathComponent.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SelectionManager.h"
#include "engine/scene/StageEditorInterface.h"

namespace PL {

namespace {

constexpr int32_t kHandleLayer = 100000;
// Gives the box a size even when the points lie on one line: a level path gets one 30 units high.
constexpr float kBoundsMargin = 15.0f;

// Enough for comparing distances, without the square root.
float DistanceSquared(Vec2 a, Vec2 b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

// Where a double-click at `at` goes among n children: after the point
// nearest the curve there, in steps of 0.01 of the parameter.
int32_t InsertionIndex(const PathComponent& path, int32_t children, Vec2 at) {
    // With fewer than two children there is no curve to measure against, so the point is appended.
    if (children < 2) return children;
    const Handle<SplinePoint> first = path.GetPoint(0);
    float best = DistanceSquared(at, first.IsValid() ? first->GetWorldPosition() : Vec2{});
    float bestT = 0.0f;
    for (float s = 0.0f; s < 1.0f; s += 0.01f) {
        const float d = DistanceSquared(at, path.Evaluate(s));
        if (d < best) {
            best = d;
            bestT = s;
        }
    }
    // Needs points and children to match, as the sync before it provides. With 4 children and a
    // best t of 0.5, 1.5 rounds up to 2, between points 1 and 2. A best t of 0 gives index 0, and
    // since t stays below 1 the result is at most children - 1, before the last point.
    return static_cast<int32_t>(std::ceil(bestT * static_cast<float>(children - 1)));
}

} // namespace

void PathProcessor::Process() {
    // Done before the early returns, so changing the tool or the selection also hides the handles.
    for (const Handle<GameObject>& handle : m_handles)
        if (handle.IsValid()) handle->enabled = 0;
    const int32_t pool = GetPool();
    const Handle<AppRoot> root = GetAppRoot(pool);
    if (!root.IsValid()) return;
    // Handles show and take clicks under the selection tool only.
    if (GetStageTool(*root) != 0) return;
    const SelectionManager* selection = root->selectionManager.IsValid() ? root->selectionManager.Get() : nullptr;
    const Handle<InputManager> input = root->inputManager;
    const int32_t frame = root->timeManager.IsValid() ? static_cast<int32_t>(root->timeManager->GetFrameCount()) : 0;
    float zoom = root->cameraManager.IsValid() ? root->cameraManager->GetZoom() : 1.0f;
    // The division below would otherwise give a scale that is infinite or not a number.
    if (!std::isfinite(zoom) || zoom == 0.0f) zoom = 1.0f;
    // Inverse to the zoom: 8 at a zoom of 0.33333334, about 2.67 at a zoom of 1.
    const float handleScale = 8.0f * (0.33333334f / zoom);

    const size_t entryCount = GetEntries().size();
    // Handles made in this pass carry a PathComponent too, so the list may change while it is
    // walked. The count is fixed up front, the current size is checked again, and each entry is
    // copied.
    for (size_t e = 0; e < entryCount && e < GetEntries().size(); ++e) {
        const ComponentEntry entry = GetEntries()[e];
        auto* path = static_cast<PathComponent*>(entry.component.Get());
        const Handle<GameObject>& object = entry.owner;
        // Internal marks the handles' own components; without this test a handle would be treated
        // as a path.
        if (!path || !object.IsValid() || path->internal) continue;

        // Child sync: the points become exactly the children.
        std::vector<uint64_t> ids;
        for (const Handle<GameObject>& child : object->GetChildren()) {
            if (!child.IsValid()) continue;
            ids.push_back(child->GetUniqueId());
            // A moved child leaves the list as it is, so SyncPoints would not notice it; the flag
            // makes the bounds follow.
            if (std::max({child->positionChanged, child->rotationChanged, child->scaleChanged}) > path->syncFrame)
                path->pointsChanged = 1;
        }
        path->syncFrame = frame;
        path->SyncPoints(ids);

        if (!selection || !selection->IsSelected(object) || !object->IsEnabledInHierarchy()) continue;

        // A double-click inside the selected path inserts a point.
        if (input.IsValid()) {
            // A press arms and a double-click disarms, even one outside the path, so another
            // insertion needs a new press.
            if (!m_armed && input->IsMousePressed(0)) m_armed = 1;
            if (m_armed && input->IsMouseDoubleClicked(0)) {
                m_armed = 0;
                const Vec2 at = input->GetMousePosition();
                if (object->ContainsPoint(at)) {
                    const int32_t children = static_cast<int32_t>(object->GetChildren().size());
                    path->InsertPoint(object, InsertionIndex(*path, children, at), at);
                    path->pointsChanged = 1;
                    root->selectionManager->Select(object);
                }
            }
        }

        // Counted after a possible insertion, so a new point gets its handle in the same pass.
        const int32_t count = path->GetPointCount();
        // Dragging a handle moves its point.
        const Handle<GameObject>& grabbed = selection->GetGrabbed();
        if (count > 0 && grabbed.IsValid() && selection->IsDragging()) {
            // Also limited by the handles made so far, as the missing ones are only created
            // further down.
            for (int32_t i = 0; i < count && i < static_cast<int32_t>(m_handles.size()); ++i) {
                if (m_handles[static_cast<size_t>(i)].GetId() != grabbed.GetId()) continue;
                // No check for an empty point is needed: after SyncPoints each entry is a real
                // one.
                path->GetPoint(i)->SetWorldPosition(grabbed->GetWorldPosition());
                path->pointsChanged = 1;
                break;
            }
        }

        // Handles, made once and shared by every path.
        if (static_cast<int32_t>(m_handles.size()) < count) {
            const Handle<ImageAsset> white =
                root->assetDatabase.IsValid() ? root->assetDatabase->FindImage("White") : Handle<ImageAsset>();
            const Handle<Scene> scene = GetCurrentScene(pool);
            while (static_cast<int32_t>(m_handles.size()) < count) {
                Handle<GameObject> handle = NewObject<GameObject>(pool);
                Handle<RenderImageComponent> image = handle->AddComponent<RenderImageComponent>();
                if (white.IsValid()) image->SetImage(white);
                image->blendMode = 3;
                handle->AddComponent<PathComponent>()->internal = 1;
                SetLayerStamped(*handle, kHandleLayer);
                handle->SetLocalScale({handleScale, handleScale});
                m_handles.push_back(handle);
                if (scene.IsValid()) scene->AddObject(handle);
                handle->enabled = 0;
                handle->saved = 0;
                handle->SetName(kHandleName);
            }
        }
        for (int32_t i = 0; i < count; ++i) {
            const Handle<GameObject>& handle = m_handles[static_cast<size_t>(i)];
            // Set again in each pass, as the zoom may have changed since the handle was made.
            handle->SetLocalScale({handleScale, handleScale});
            handle->SetWorldPosition(path->GetPoint(i)->GetWorldPosition());
            handle->enabled = 1;
        }

        // Bounds around the points' local positions.
        if (count > 0 && (object->GetBoundsPoints().empty() || path->pointsChanged)) {
            Vec2 lo = path->GetPoint(0)->GetLocalPosition();
            Vec2 hi = lo;
            for (int32_t i = 1; i < count; ++i) {
                const Vec2 p = path->GetPoint(i)->GetLocalPosition();
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
            }
            const float m = kBoundsMargin;
            // Points at (0, 0) and (100, 50) give a box from (-15, -15) to (115, 65), its corners
            // listed in order around it.
            object->SetBoundsPoints({{lo.x - m, lo.y - m}, {lo.x - m, hi.y + m}, {hi.x + m, hi.y + m}, {hi.x + m, lo.y - m}});
        }
    }
}

} // namespace PL
