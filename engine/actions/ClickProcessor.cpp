/*
 * Turns the pointer state of a frame into starts of Clickable sequences. Process finds one target
 * under the pointer, then handles the hover change, the target's own gestures, the drag of the
 * object pressed earlier, and last the pressed object itself. That order matters: Click and the
 * drag steps need m_pressed as the previous frame left it, so it changes only after both have run.
 * m_hoveredId and m_pressed carry the state from frame to frame.
 */
#include "engine/actions/ClickProcessor.h"

#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/actions/ClickableComponent.h"
#include "engine/actions/ComponentSequences.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/InputManager.h"
#include "engine/actions/InteractiveObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace PL {

namespace {

// The object's Clickables, in component order, held while their sequences
// start (a sequence may remove them).
std::vector<Handle<ClickableComponent>> ClickablesOf(const Handle<GameObject>& object) {
    std::vector<Handle<ClickableComponent>> out;
    if (!object.IsValid()) return out;
    std::vector<Handle<GameComponent>> components;
    object->GetClickableComponents(components);
    for (const Handle<GameComponent>& component : components) {
        if (auto* clickable = dynamic_cast<ClickableComponent*>(component.Get()))
            out.push_back(Handle<ClickableComponent>(clickable));
    }
    return out;
}

} // namespace

void ClickProcessor::Init() {
    ComponentProcessor::Init();
    m_hoveredId = 0;
    m_pressed = Handle<GameObject>();
}

bool ClickProcessor::RunHandler(const Handle<GameObject>& object, ClickableComponent& clickable) const {
    // The index is read after the start, so a sequence that is back at -1 by then gives false, as
    // a missing one does.
    if (IsStopped(clickable.actions)) RunSequenceFor(clickable.actions, object, GetPool());
    return clickable.actions.IsValid() && clickable.actions->GetIndex() >= 0;
}

void ClickProcessor::RunHandlers(const Handle<GameObject>& object, int32_t type) const {
    for (const Handle<ClickableComponent>& clickable : ClickablesOf(object)) {
        if (clickable->type == type) RunHandler(object, *clickable);
    }
}

void ClickProcessor::RunButtonUpHandlers(const Handle<GameObject>& object) const {
    RunHandlers(object, ClickableComponent::kButtonUp);
}

void ClickProcessor::Process() {
    Handle<AppRoot> root = GetAppRoot(GetPool());
    // The early returns leave m_hoveredId and m_pressed as they were, so hover and press last
    // through frames without input or scene.
    if (!root.IsValid() || !root->inputManager.IsValid()) return;
    const Handle<InputManager> input = root->inputManager;
    const Handle<Scene> scene = GetCurrentScene(GetPool());
    if (!scene.IsValid()) return;

    const Vec2 delta = input->GetPointerDelta();
    const Vec2 pointer = input->GetMousePosition();
    const bool released = input->WasClickedFor(0);
    const bool pressed = input->IsMousePressed(0);
    const bool held = input->IsMouseDown(0);

    std::vector<Handle<GameObject>> candidates;
    scene->GetObjectsAtPoint(pointer, candidates);
    const Handle<GameObject> target = FindInteractiveObject(candidates, *input);
    // 0 stands for no target: moving from object 7 to empty space changes the id from 7 to 0 and
    // runs only Hover Off.
    const uint64_t targetId = target.IsValid() ? target->GetUniqueId() : 0;
    // Asked for the target itself: a standing capture still lets a listed
    // target have its double clicks.
    const bool doubleClicked = target.IsValid() && input->IsMouseDoubleClicked(targetId);

    // Hover: the new target's Hover On before the old one's Hover Off.
    if (targetId != m_hoveredId) {
        if (targetId != 0) RunHandlers(target, ClickableComponent::kHoverOn);
        // Only the id was kept, so the old object may have left the scene; an invalid handle has
        // no Clickables and runs nothing.
        if (m_hoveredId != 0) RunHandlers(scene->FindObjectById(m_hoveredId), ClickableComponent::kHoverOff);
    }
    m_hoveredId = targetId;

    if (target.IsValid()) {
        for (const Handle<ClickableComponent>& clickable : ClickablesOf(target)) {
            switch (clickable->type) {
            case ClickableComponent::kButtonDown:
                if (pressed) RunHandler(target, *clickable);
                break;
            case ClickableComponent::kDoubleClick:
                if (doubleClicked) RunHandler(target, *clickable);
                break;
            case ClickableComponent::kButtonUp:
                if (released) RunHandler(target, *clickable);
                break;
            case ClickableComponent::kClick:
                // Pressed on A and released on B gives no Click: m_pressed is still A here while
                // the target is B.
                if (released && m_pressed == target) RunHandler(target, *clickable);
                break;
            case ClickableComponent::kDrag:
                // Started without RunHandler, whose stopped test looks at actions, and for a drag
                // that is the Dragging Action.
                if (pressed) RunSequenceFor(clickable->dragStart, target, GetPool());
                break;
            default:
                break; // out of range: never fires
            }
        }
    }

    // The pressed object as it was before this frame's press.
    if (m_pressed.IsValid()) {
        const Handle<GameObject> pressedObject = m_pressed;
        // A held but resting pointer starts nothing. While it moves, RunHandler starts the
        // Dragging Action again only once the previous run has ended.
        const bool moving = held && !(delta.x == 0.0f && delta.y == 0.0f);
        for (const Handle<ClickableComponent>& clickable : ClickablesOf(pressedObject)) {
            if (clickable->type != ClickableComponent::kDrag) continue;
            if (moving)
                RunHandler(pressedObject, *clickable);
            else if (released)
                // For the dragged object, so "this object" in it is the one
                // that was dragged, wherever it was dropped.
                RunSequenceFor(clickable->dragEnd, pressedObject, GetPool());
        }
    }

    if (released) {
        // The copy outlives the clearing, so sequences started below already find no pressed
        // object through GetPressedObject.
        const Handle<GameObject> pressedObject = m_pressed;
        m_pressed = Handle<GameObject>();
        // The target's own Button Up ran above.
        if (pressedObject.IsValid() && pressedObject != target) RunButtonUpHandlers(pressedObject);
    } else if (pressed) {
        // A press on empty space stores an invalid handle, so releasing over an object afterwards
        // is no Click.
        m_pressed = target;
    } else if (!held) {
        // The button is up but no release was reported: the press is dropped without Button Up or
        // Drag End.
        m_pressed = Handle<GameObject>();
    }

    // An object disabled while pressed loses the press at once. Its Button Up runs as if released,
    // but its Drag End does not.
    if (m_pressed.IsValid() && !m_pressed->IsEnabledInHierarchy()) {
        const Handle<GameObject> pressedObject = m_pressed;
        m_pressed = Handle<GameObject>();
        RunButtonUpHandlers(pressedObject);
    }
}

} // namespace PL
