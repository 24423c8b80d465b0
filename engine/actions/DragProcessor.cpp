/*
 * Moves one Draggable object with the pointer. A press stores the object's id and its offset from
 * the pointer; later frames place the object by that offset, kept to its region, until the button
 * is up. An id of 0 in m_dragged means no drag.
 */
#include "engine/actions/DragProcessor.h"

#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/actions/ComponentSequences.h"
#include "engine/actions/DraggableComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/InputManager.h"
#include "engine/actions/InteractiveObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace PL {

void DragProcessor::Init() {
    ComponentProcessor::Init();
    m_dragged = GameObjectReference::Create(GameObjectReference::kNone, GetPool());
    m_grabOffset = Vec2();
}

void DragProcessor::Process() {
    Handle<AppRoot> root = GetAppRoot(GetPool());
    if (!root.IsValid() || !root->inputManager.IsValid() || !m_dragged.IsValid()) return;
    const Handle<InputManager> input = root->inputManager;
    const Handle<Scene> scene = GetCurrentScene(GetPool());
    if (!scene.IsValid()) return;
    const Vec2 pointer = input->GetMousePosition();

    if (input->IsMousePressed(0)) {
        std::vector<Handle<GameObject>> objects;
        scene->GetObjectsAtPoint(pointer, objects);
        // The topmost interactive object decides: a Clickable or Button
        // above a draggable takes the press.
        const Handle<GameObject> object = FindInteractiveObject(objects, *input);
        const Handle<DraggableComponent> draggable =
            object.IsValid() ? object->GetComponent<DraggableComponent>() : Handle<DraggableComponent>();
        if (!draggable.IsValid()) return;
        m_dragged->SetValue(object->GetUniqueId());
        // Keeps the grabbed spot under the pointer: an object at (100, 50) grabbed at (90, 45)
        // gives (10, 5), so a pointer at (200, 80) puts it at (210, 85).
        m_grabOffset = object->GetWorldPosition() - pointer;
        RunSequenceFor(draggable->dragStart, object, GetPool());
        return;
    }
    if (m_dragged->GetValue() == 0) return;

    const Handle<GameObject> object = scene->ResolveReference(m_dragged);
    // An object that lost its Draggable ends the drag where it is, and runs
    // no end sequence.
    const Handle<DraggableComponent> draggable =
        object.IsValid() ? object->GetComponent<DraggableComponent>() : Handle<DraggableComponent>();
    if (draggable.IsValid()) {
        Vec2 position = pointer + m_grabOffset;
        const Handle<GameObject> region = scene->ResolveReference(draggable->region);
        if (region.IsValid()) {
            const PointList outline = region->GetWorldBounds();
            // Only the object's position is held inside the outline, not its bounds, so its edges
            // may reach past the region.
            if (!PointInPolygon(outline, position)) position = ClosestPointOnPolygonEdge(outline, position);
        }
        object->SetWorldPosition(position);
    }
    // Tested after the move, so the release frame still places the object before its end sequence
    // starts.
    if (!input->IsMouseDown(0) || !draggable.IsValid()) {
        // Cleared first, so the drag is already over when the end sequence starts.
        m_dragged->SetValue(0);
        if (draggable.IsValid()) RunSequenceFor(draggable->dragEnd, object, GetPool());
    }
}

} // namespace PL
