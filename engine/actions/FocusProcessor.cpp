/*
 * Moves the focus one step when Tab is pressed. Process takes a target id from the focused
 * object's neighbours, or by position when nothing has the focus, and resolves it in the current
 * scene before it changes anything. The focus manager gets the new object first and the lost and
 * acquired sequences start afterwards, so they run with the focus already moved.
 */
#include "engine/actions/FocusProcessor.h"

#include <cmath>

#include "engine/core/AppRoot.h"
#include "engine/actions/ComponentSequences.h"
#include "engine/scene/FocusManager.h"
#include "engine/actions/FocusableComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace PL {

namespace {

// The highest owner among the entries; of two within 1e-5 in height the left.
uint64_t TopmostId(const std::vector<ComponentEntry>& entries) {
    const GameObject* best = nullptr;
    Vec2 bestAt{};
    for (const ComponentEntry& entry : entries) {
        if (!entry.owner.IsValid()) continue;
        const Vec2 at = entry.owner->GetWorldPosition();
        // With owners at (3, 5), (1, 5) and (0, 4), the second replaces the first because the
        // heights match and 1 < 3; the third is lower and is passed over.
        const bool replaces = !best || (std::fabs(at.y - bestAt.y) < 1e-5f ? at.x < bestAt.x : at.y > bestAt.y);
        if (replaces) {
            best = entry.owner.Get();
            bestAt = at;
        }
    }
    return best ? best->GetUniqueId() : 0;
}

} // namespace

void FocusProcessor::Process() {
    const int32_t pool = GetPool();
    Handle<AppRoot> root = GetAppRoot(pool);
    if (!root.IsValid() || !root->focusManager.IsValid() || !root->inputManager.IsValid()) return;
    const Handle<FocusManager> focus = root->focusManager;
    const Handle<InputManager> input = root->inputManager;
    const Handle<GameObject> current = focus->GetFocus();
    if (!input->WasKeyPressed(kKeyTab)) return;

    Handle<FocusableComponent> previous;
    uint64_t target = 0;
    if (current.IsValid()) {
        previous = current->GetComponent<FocusableComponent>();
        if (!previous.IsValid()) return; // a focused object that cannot pass the focus on
        const bool backwards = input->IsKeyDown(kKeyShift);
        target = previous->neighbours[backwards ? FocusableComponent::kPrevious : FocusableComponent::kNext];
    } else {
        target = TopmostId(GetEntries());
    }
    const Handle<Scene> scene = GetCurrentScene(pool);
    // A target of 0 means no neighbour that way, or no entry with a valid owner; the focus then
    // stays put.
    if (target == 0 || !scene.IsValid()) return;
    const Handle<GameObject> next = scene->FindObjectById(target);
    if (!next.IsValid()) return;

    focus->SetFocus(next);
    // The handle in current was taken before SetFocus, so it still names the object losing the
    // focus. A sequence that is not stopped is not started again.
    if (previous.IsValid() && IsStopped(previous->focusLost)) RunSequenceFor(previous->focusLost, current, pool);
    const Handle<FocusableComponent> acquired = next->GetComponent<FocusableComponent>();
    if (acquired.IsValid() && IsStopped(acquired->focusAcquired))
        RunSequenceFor(acquired->focusAcquired, next, pool);
}

} // namespace PL
