/*
 * Walks the list in the caller's order and stops at the first match, so that order decides which
 * of several overlapping objects wins.
 */
#include "engine/actions/InteractiveObject.h"

#include "engine/actions/ButtonComponent.h"
#include "engine/actions/ClickableComponent.h"
#include "engine/actions/DraggableComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/InputManager.h"

namespace PL {

Handle<GameObject> FindInteractiveObject(const std::vector<Handle<GameObject>>& objects, const InputManager& input) {
    for (const Handle<GameObject>& object : objects) {
        if (!object.IsValid() || !input.CanReceiveClick(object->GetUniqueId())) continue;
        for (const Handle<GameComponent>& component : object->GetComponents()) {
            if (!component.IsValid()) continue;
            // Type codes are compared exactly, so another component type has to be added to this
            // test before its objects are found.
            const uint32_t type = component->GetTypeCode();
            if (type == ClickableComponent::kTypeCode || type == DraggableComponent::kTypeCode ||
                type == ButtonComponent::kTypeCode)
                return object;
        }
    }
    return {};
}

} // namespace PL
