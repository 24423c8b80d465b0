/*
 * Keeps the focus as an object's unique id, 0 meaning none, and GetFocus resolves it in the
 * current scene.
 */
#include "engine/scene/FocusManager.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace PL {

void FocusManager::SetFocus(const Handle<GameObject>& object) { m_focused = object.IsValid() ? object->uniqueId : 0; }

Handle<GameObject> FocusManager::GetFocus() const {
    if (m_focused == 0) return Handle<GameObject>();
    Handle<Scene> scene = GetCurrentScene(GetPool());
    return scene.IsValid() ? scene->FindObjectById(m_focused) : Handle<GameObject>();
}

bool FocusManager::IsFocused(const Handle<GameObject>& object) const {
    // Compares ids only, so the answer does not depend on a current scene.
    return object.IsValid() && object->uniqueId == m_focused;
}

} // namespace PL
