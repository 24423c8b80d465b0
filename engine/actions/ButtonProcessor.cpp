/*
 * Compares the pointer and mouse button 0 with the values of the last handled change, and leaves
 * the buttons alone when both are the same. After a change, each button with an enabled owner is
 * hit-tested and told to show its idle, down or hover look.
 */
#include "engine/actions/ButtonProcessor.h"

#include <cmath>

#include "engine/core/AppRoot.h"
#include "engine/actions/ButtonComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/InputManager.h"

namespace PL {

void ButtonProcessor::Init() {
    ComponentProcessor::Init();
    m_lastPointer = Vec2();
    m_lastDown = 0;
}

void ButtonProcessor::Process() {
    Handle<AppRoot> root = GetAppRoot(GetPool());
    if (!root.IsValid() || !root->inputManager.IsValid()) return;
    const Handle<InputManager> input = root->inputManager;
    const Vec2 pointer = input->GetMousePosition();
    const uint8_t down = input->IsMouseDown(0) ? 1 : 0;
    // Steps below 0.00001 do not update m_lastPointer, so a slow drift adds up until it counts as
    // movement.
    if (std::fabs(pointer.x - m_lastPointer.x) < 1e-5f && std::fabs(pointer.y - m_lastPointer.y) < 1e-5f &&
        down == m_lastDown)
        return;
    m_lastPointer = pointer;
    m_lastDown = down;

    // By index, the length read afresh: a sequence started here may add or
    // remove entries.
    for (size_t i = 0; i < GetEntries().size(); ++i) {
        // A copy, because owner refers into it while ShowHover may run a sequence that alters the
        // list.
        const ComponentEntry entry = GetEntries()[i];
        auto* button = dynamic_cast<ButtonComponent*>(entry.component.Get());
        const Handle<GameObject>& owner = entry.owner;
        if (!button || !owner.IsValid() || !owner->IsEnabledInHierarchy()) continue;
        const bool inside = button->ContainsPoint(pointer) && input->CanReceiveClick(owner->GetUniqueId());
        if (!inside)
            button->ShowIdle();
        else if (down)
            button->ShowDown();
        else
            button->ShowHover(owner);
    }
}

} // namespace PL
