/*
 * Keeps the list of selected objects and moves them through a pointer drag. A press goes through
 * PickObject, which yields either a gizmo, held in grabbed, or an ordinary object, which goes into
 * the selection. Each drag step enters MoveSelection, which hands one object to MoveObject for
 * axis lock, edge snapping and grid snapping, then carries the others along. The dragging flag
 * ties the steps together: while it is 0, the next step records a new start point. Init subscribes
 * to scene changes so that OnSceneChanged can re-find the selection in the new scene, and Shutdown
 * unsubscribes.
 */
#include "engine/scene/SelectionManager.h"

#include <algorithm>
#include <cmath>

#include "engine/core/AppRoot.h"
#include "engine/core/Device.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/Project.h"
#include "engine/scene/RenderBoundsComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace PL {

namespace {

Handle<SelectionManager> ManagerOf(int32_t pool) {
    if (!HasAppRoot(pool)) return {};
    Handle<AppRoot> root = GetAppRoot(pool);
    return root.IsValid() ? root->selectionManager : Handle<SelectionManager>();
}

// Pulls v to the nearer grid line, but only when it is less than 4 units away. With g = 10, 17
// lies between 10 and 20 and becomes 20, while 15 is 5 units from both lines and stays 15.
// Rounding down with floor keeps negative values right: -3 lies between -10 and 0 and becomes 0. g
// must not be zero; MoveObject checks that gridUnits is positive first.
float SnapToGrid(float v, float g) {
    const float lo = std::floor(v / g) * g;
    const float hi = lo + g;
    const float t = std::fabs(v - hi) <= std::fabs(v - lo) ? hi : lo;
    return std::fabs(v - t) < SelectionManager::kGridSnapDistance ? t : v;
}

float Coord(Vec2 p, int32_t axis) { return axis == 0 ? p.x : p.y; }

} // namespace

int64_t SelectionManager::SceneChangedEventReceiver::GetEventType() const {
    return EventTypeOf(SceneChangedEvent::kType);
}

void SelectionManager::SceneChangedEventReceiver::OnEvent(const Handle<Event>& event) {
    // The manager is found through the root rather than held, so the two
    // never keep each other alive.
    Handle<SelectionManager> manager = ManagerOf(GetPool());
    if (!manager.IsValid()) return;
    // An event that is not a SceneChangedEvent gives a null pointer here and is handled as a
    // change to no scene, which empties the selection.
    auto* changed = dynamic_cast<SceneChangedEvent*>(event.Get());
    manager->OnSceneChanged(changed ? changed->scene : Handle<Scene>());
}

void SelectionManager::Init() {
    dragging = 0;
    modified = 0;
    lockAxis = kAxisNone;
    m_receiver = NewObject<SceneChangedEventReceiver>(GetPool());
    Handle<AppRoot> root = HasAppRoot(GetPool()) ? GetAppRoot(GetPool()) : Handle<AppRoot>();
    // Without an event manager nothing is subscribed and m_events stays empty, which Shutdown
    // tests before it removes the receiver.
    if (root.IsValid() && root->eventManager.IsValid()) {
        m_events = root->eventManager;
        m_events->AddReceiver(m_receiver);
    }
}

void SelectionManager::Shutdown() {
    // Runs while the root is being released: a new handle to the root here
    // would release it a second time, so only what this manager holds is used.
    if (m_events.IsValid() && m_receiver.IsValid()) m_events->RemoveReceiver(m_receiver);
    m_events.Reset();
    m_receiver.Reset();
    // The root releases its scene manager, and with it the guides' scene,
    // before this manager.
    HideSnapGuides();
    horizontalGuide.Reset();
    verticalGuide.Reset();
    selection.clear();
    m_selectedIds.clear();
    grabbed.Reset();
}

// Rebuilds the id set when its size differs from the list's. An edit that swaps entries but keeps
// the length is not noticed, so code that does this must refresh the set itself, as OnSceneChanged
// does. The set is mutable so that const queries such as IsSelected can bring it up to date.
void SelectionManager::SyncSelectedIds() const {
    if (m_selectedIds.size() == selection.size()) return;
    m_selectedIds.clear();
    for (const Handle<GameObject>& entry : selection) m_selectedIds.insert(entry.GetId());
}

Handle<Scene> SelectionManager::CurrentScene() const {
    if (!HasAppRoot(GetPool())) return {};
    Handle<AppRoot> root = GetAppRoot(GetPool());
    if (!root.IsValid() || !root->sceneManager.IsValid()) return {};
    return root->sceneManager->GetCurrentScene();
}

// A missing root or input manager reads as a key that is up, so a drag still works there, just
// without lock or edge snapping.
bool SelectionManager::KeyDown(uint32_t key) const {
    if (!HasAppRoot(GetPool())) return false;
    Handle<AppRoot> root = GetAppRoot(GetPool());
    return root.IsValid() && root->inputManager.IsValid() && root->inputManager->IsKeyDown(key);
}

bool SelectionManager::IsGizmo(const GameObject& object) {
    return object.name.IsValid() && object.name->StartsWith("__");
}

Handle<GameObject> SelectionManager::PickObject(Vec2 point) const {
    Handle<Scene> scene = CurrentScene();
    if (!scene.IsValid()) return {};
    std::vector<Handle<GameObject>> under;
    scene->GetObjectsAtPoint(point, under);
    // A gizmo that is the first hit wins even if it is locked. Further down the list a gizmo gets
    // no preference: the loop returns the first object that is not locked.
    if (!under.empty() && under.front().IsValid() && IsGizmo(*under.front())) return under.front();
    for (const Handle<GameObject>& object : under)
        if (object.IsValid() && !object->locked) return object;
    return {};
}

// A press on nothing clears the selection, and a press on a gizmo leaves it as it was, so the
// gizmo can act on the objects still selected. In every case dragging goes back to 0, so the next
// move starts from a fresh origin.
Handle<GameObject> SelectionManager::SelectAt(Vec2 point) {
    Handle<GameObject> picked = PickObject(point);
    if (!picked.IsValid()) {
        Clear();
    } else if (IsGizmo(*picked)) {
        grabbed = picked;
    } else {
        selection.assign(1, picked);
        m_selectedIds = {picked.GetId()};
        grabbed.Reset();
    }
    dragging = 0;
    return picked;
}

// An empty result has two meanings: nothing could be picked, or the object was already selected. A
// gizmo is grabbed and returned without joining the selection.
Handle<GameObject> SelectionManager::AddAt(Vec2 point) {
    Handle<GameObject> picked = PickObject(point);
    if (!picked.IsValid()) return {};
    if (IsGizmo(*picked)) {
        grabbed = picked;
        return picked;
    }
    if (IsSelected(picked)) return {};
    selection.push_back(picked);
    m_selectedIds.insert(picked.GetId());
    grabbed.Reset();
    return picked;
}

bool SelectionManager::IsSelectedAt(Vec2 point) const { return IsSelected(PickObject(point)); }

void SelectionManager::Select(const Handle<GameObject>& object) {
    selection.assign(1, object);
    m_selectedIds = {object.GetId()};
    grabbed.Reset();
    dragging = 0;
    HideSnapGuides();
}

void SelectionManager::Add(const Handle<GameObject>& object) {
    if (IsSelected(object)) return;
    selection.push_back(object);
    m_selectedIds.insert(object.GetId());
}

void SelectionManager::Clear() {
    selection.clear();
    m_selectedIds.clear();
    grabbed.Reset();
    dragging = 0;
    HideSnapGuides();
}

bool SelectionManager::DropRemoved() {
    const size_t before = selection.size();
    selection.erase(std::remove_if(selection.begin(), selection.end(),
                                   [](const Handle<GameObject>& o) { return !o.IsValid() || !o->GetScene().IsValid(); }),
                    selection.end());
    const bool dropped = selection.size() != before;
    // Emptying the set forces SyncSelectedIds to rebuild it. Its size alone could match by chance:
    // if one object was pushed straight onto the list and another is dropped here, the counts
    // agree while the ids do not.
    if (dropped) m_selectedIds.clear();
    SyncSelectedIds();
    if (grabbed.IsValid() && !grabbed->GetScene().IsValid()) {
        grabbed.Reset();
        dragging = 0;
    }
    return dropped;
}

// Locked objects are included, since the lock is tested in PickObject and not here. Clear runs
// first, so the list and the id set fill up together from empty.
void SelectionManager::SelectAll() {
    Clear();
    Handle<Scene> scene = CurrentScene();
    if (!scene.IsValid()) return;
    for (const Handle<GameObject>& object : scene->GetObjects()) {
        // Unsaved objects are the editor's own (snap guides): never edited.
        if (object.IsValid() && object->saved && !IsGizmo(*object)) {
            selection.push_back(object);
            m_selectedIds.insert(object.GetId());
        }
    }
}

bool SelectionManager::IsSelected(const Handle<GameObject>& object) const {
    if (!object.IsValid()) return false;
    SyncSelectedIds();
    return m_selectedIds.count(object.GetId()) != 0;
}

Handle<GameObject> SelectionManager::GetSelected(int32_t n) const {
    if (n < 0 || n >= GetCount()) return {};
    return selection[static_cast<size_t>(n)];
}

// Leaves the snap guides as they are; EndDrag is the counterpart that hides them but keeps the
// grabbed gizmo.
void SelectionManager::ReleaseGrab() {
    grabbed.Reset();
    dragging = 0;
}

void SelectionManager::EndDrag() {
    dragging = 0;
    HideSnapGuides();
}

void SelectionManager::MoveSelection(Vec2 delta, Vec2 free) {
    if (grabbed.IsValid()) {
        MoveObject(grabbed, delta, free);
        return;
    }
    // Objects an undo took out of the scene stay selected but do not move.
    Handle<Scene> scene = CurrentScene();
    std::vector<Handle<GameObject>> objects;
    for (const Handle<GameObject>& object : selection)
        if (object.IsValid() && scene.IsValid() && object->GetScene().GetId() == scene.GetId()) objects.push_back(object);
    // With nothing to move, the empty handle makes MoveObject end the drag and hide the guides.
    if (objects.empty()) {
        MoveObject(Handle<GameObject>(), delta, free);
        return;
    }
    const Vec2 before = objects.front()->GetWorldPosition();
    MoveObject(objects.front(), delta, free);
    // The displacement is measured after the move because lock and snapping can change the step.
    // If delta.x is 5 but the first object snaps 7 units, the others must also move 7 or the group
    // would lose its shape.
    const Vec2 moved = objects.front()->GetWorldPosition() - before;
    for (size_t i = 1; i < objects.size(); ++i) objects[i]->SetWorldPosition(objects[i]->GetWorldPosition() + moved);
}

void SelectionManager::MoveObject(const Handle<GameObject>& object, Vec2 delta, Vec2 free) {
    if (!object.IsValid()) {
        dragging = 0;
        HideSnapGuides();
        return;
    }
    const Vec2 p = object->GetWorldPosition();
    // First step of a drag: dragStart is the point the axis lock measures from, and a lock left
    // from an earlier drag must not carry over.
    if (!dragging) {
        dragStart = p;
        modified = 0;
        lockAxis = kAxisNone;
    }
    Vec2 t = p + delta;
    freePosition = free;
    const bool shift = KeyDown(kKeyShift);
    const bool option = KeyDown(kKeyOption);
    Handle<AppRoot> root = HasAppRoot(GetPool()) ? GetAppRoot(GetPool()) : Handle<AppRoot>();
    // Unsaved objects skip lock, edge snapping and grid, and move by the plain delta.
    if (object->saved) {
        if (shift) {
            if (lockAxis == kAxisNone) {
                const float dx = t.x - dragStart.x, dy = t.y - dragStart.y;
                // The object moves freely until it is more than 4 units from the drag's start;
                // then the axis with less travel is fixed at its start value. Going from (0, 0) to
                // (5, 1), the squared distance 26 exceeds 16 and x has moved more, so y is held at
                // 0 and the object slides horizontally. Equal travel fixes x. Once chosen, the
                // axis is not reconsidered until the lock is reset.
                if (dx * dx + dy * dy > kShiftLockDistance * kShiftLockDistance) {
                    if (std::fabs(dx) > std::fabs(dy)) {
                        lockAxis = kAxisY;
                        lockValue = dragStart.y;
                    } else {
                        lockAxis = kAxisX;
                        lockValue = dragStart.x;
                    }
                }
            }
            if (lockAxis != kAxisNone) {
                (lockAxis == kAxisX ? t.x : t.y) = lockValue;
                modified = 1;
            }
        }
        if (option && delta.x * delta.x + delta.y * delta.y > 0.0f) {
            modified = 1;
            const PointList own = object->GetWorldBounds();
            Handle<Scene> scene = CurrentScene();
            if (!own.empty() && scene.IsValid()) {
                // These extents belong to the object's position before this step, so the offsets
                // found below are relative to p and not to t.
                const Extents m = GetBoundsExtents(own);
                bool hasX = false, hasY = false;
                float bestX = 0.0f, bestY = 0.0f, guideX = 0.0f, guideY = 0.0f;
                for (const Handle<GameObject>& other : scene->GetObjects()) {
                    // Skips the object itself, unsaved objects such as the snap guides, and its
                    // own descendants, which move along with it and so give no fixed edge to align
                    // to.
                    if (!other.IsValid() || other.GetId() == object.GetId() || !other->saved ||
                        other->IsDescendantOf(object))
                        continue;
                    const PointList bounds = other->GetWorldBounds();
                    if (bounds.empty()) continue;
                    const Extents o = GetBoundsExtents(bounds);
                    // An axis snaps only if this step moves along it, so a purely horizontal step
                    // never shifts the object vertically.
                    if (delta.x != 0.0f) {
                        const Snap s = FindSnap(0, o.left, o.right, m.left, m.right);
                        // The smallest offset under 8 units wins; on a tie the object met first in
                        // the scene keeps the place.
                        if (std::fabs(s.offset) < kEdgeSnapDistance && (!hasX || std::fabs(s.offset) < std::fabs(bestX))) {
                            hasX = true;
                            bestX = s.offset;
                            guideX = s.guidePoint.x;
                        }
                    }
                    if (delta.y != 0.0f) {
                        const Snap s = FindSnap(1, o.bottom, o.top, m.bottom, m.top);
                        if (std::fabs(s.offset) < kEdgeSnapDistance && (!hasY || std::fabs(s.offset) < std::fabs(bestY))) {
                            hasY = true;
                            bestY = s.offset;
                            guideY = s.guidePoint.y;
                        }
                    }
                }
                // The snap replaces the step on this axis instead of adding to it. With p.x = 50,
                // delta.x = 2 and an offset of -3, the object goes to 47, not 49.
                if (hasX) {
                    t.x = p.x + bestX;
                    ShowSnapGuide(0, guideX);
                }
                if (hasY) {
                    t.y = p.y + bestY;
                    ShowSnapGuide(1, guideY);
                }
            }
        }
        // The grid needs no key and works on the result of lock and edge snapping, so it can shift
        // that result again: with 10 grid units, an edge-snapped 47 becomes 50.
        if (root.IsValid() && root->project.IsValid() && root->project->showGrid && root->project->gridUnits > 0) {
            const float g = static_cast<float>(root->project->gridUnits);
            t.x = SnapToGrid(t.x, g);
            t.y = SnapToGrid(t.y, g);
        }
        // On the first step with both keys up after a lock or snap, the object jumps to the free
        // position given by the caller, catching up on the movement that was held back. This also
        // replaces the grid result for this one step.
        if (modified && !shift && !option) {
            t = freePosition;
            modified = 0;
            lockAxis = kAxisNone;
            HideSnapGuides();
        }
    }
    object->SetWorldPosition(t);
    dragging = 1;
}

void SelectionManager::OnSceneChanged(const Handle<Scene>& scene) {
    // The guides were added to the scene that was current when they were made. Dropping the
    // handles lets ShowSnapGuide create new ones in the new scene.
    horizontalGuide.Reset();
    verticalGuide.Reset();
    if (!selection.empty()) {
        std::vector<Handle<GameObject>> found;
        if (scene.IsValid()) {
            for (const Handle<GameObject>& entry : selection) {
                if (!entry.IsValid()) continue;
                // The same unique id may belong to a different object instance in the new scene,
                // so each entry is looked up again. Entries without a match are dropped, the order
                // of the rest is kept, and with no scene the selection ends up empty.
                Handle<GameObject> again = scene->FindObjectById(entry->GetUniqueId());
                if (again.IsValid()) found.push_back(again);
            }
        }
        selection = std::move(found);
        m_selectedIds.clear();
        for (const Handle<GameObject>& entry : selection) m_selectedIds.insert(entry.GetId());
    }
    grabbed.Reset();
}

// Axis names the coordinate that was matched, not the direction of the line: axis 0 draws a
// vertical line at x = c, axis 1 a horizontal line at y = c. Both guides are created on first use,
// and the line spans the window from corner to corner.
void SelectionManager::ShowSnapGuide(int32_t axis, float c) {
    Handle<Scene> scene = CurrentScene();
    for (Handle<GameObject>* guide : {&horizontalGuide, &verticalGuide}) {
        if (guide->IsValid()) continue;
        *guide = CreateGuideObject();
        if (scene.IsValid()) scene->AddObject(*guide);
    }
    Vec2 lo, hi;
    Handle<AppRoot> root = HasAppRoot(GetPool()) ? GetAppRoot(GetPool()) : Handle<AppRoot>();
    if (root.IsValid() && root->device.IsValid()) {
        lo = root->device->GetWindowMinCorner();
        hi = root->device->GetWindowMaxCorner();
    }
    Handle<GameObject>& guide = axis == 1 ? horizontalGuide : verticalGuide;
    PointList points;
    if (axis == 1) {
        points = {Vec2{lo.x, c}, Vec2{hi.x, c}};
    } else {
        points = {Vec2{c, lo.y}, Vec2{c, hi.y}};
    }
    // The guide stays at the origin because its points are built from world coordinates.
    guide->SetWorldPosition(Vec2{0.0f, 0.0f});
    guide->SetBoundsPoints(points);
    guide->enabled = 1;
}

void SelectionManager::HideSnapGuides() {
    if (horizontalGuide.IsValid()) horizontalGuide->enabled = 0;
    if (verticalGuide.IsValid()) verticalGuide->enabled = 0;
}

Handle<GameObject> SelectionManager::CreateGuideObject() {
    Handle<GameObject> guide = NewObject<GameObject>(GetPool());
    Handle<RenderBoundsComponent> bounds = guide->AddComponent<RenderBoundsComponent>();
    bounds->thickness = 1.0f;
    bounds->color = {0.717f, 0.756f, 0.98f, 1.0f};
    // Being unsaved keeps the guide out of SelectAll and out of the edges MoveObject snaps to. It
    // stays disabled until ShowSnapGuide places it.
    guide->saved = 0;
    guide->enabled = 0;
    return guide;
}

// Keeps whole points rather than bare coordinates, so a snap can report the point it matched. Top
// is the largest y. When several points tie, the first in the polygon stays.
SelectionManager::Extents SelectionManager::GetBoundsExtents(const PointList& polygon) {
    Extents e;
    if (polygon.empty()) return e;
    e.left = e.right = e.top = e.bottom = polygon.front();
    for (const Vec2& p : polygon) {
        if (p.x < e.left.x) e.left = p;
        if (p.x > e.right.x) e.right = p;
        if (p.y > e.top.y) e.top = p;
        if (p.y < e.bottom.y) e.bottom = p;
    }
    return e;
}

// Returns the shift that brings the nearest pair of edges together, plus the other object's point
// it aligns to. Candidate a pairs like edges, b opposite ones. With the other at 100 to 200 and
// the moved one at 103 to 153, a is the smaller of -3 and 47, b the smaller of -53 and 97, so the
// result is -3 at the other's minimum edge. The caller applies the distance limit.
SelectionManager::Snap SelectionManager::FindSnap(int32_t axis, Vec2 otherMin, Vec2 otherMax, Vec2 movedMin,
                                                  Vec2 movedMax) {
    const float oMin = Coord(otherMin, axis), oMax = Coord(otherMax, axis);
    const float mMin = Coord(movedMin, axis), mMax = Coord(movedMax, axis);
    const float a1 = oMin - mMin, a2 = oMax - mMax;
    const bool aFromMin = std::fabs(a1) < std::fabs(a2);
    const float a = aFromMin ? a1 : a2;
    const float b1 = oMin - mMax, b2 = oMax - mMin;
    const bool bFromMin = std::fabs(b1) < std::fabs(b2);
    const float b = bFromMin ? b1 : b2;
    // When both are equally close, the opposite-edge match wins, which places the objects side by
    // side.
    if (std::fabs(b) > std::fabs(a)) return {a, aFromMin ? otherMin : otherMax};
    return {b, bFromMin ? otherMin : otherMax};
}

} // namespace PL
