#include "engine/scene/SelectionManager.h"

#include "engine/core/AppRoot.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"

namespace PL {

int64_t SelectionManager::SceneChangedEventReceiver::GetEventType() const {
    return EventTypeOf(SceneChangedEvent::kType);
}

void SelectionManager::SceneChangedEventReceiver::OnEvent(const Handle<Event>&) {}

void SelectionManager::Init() {
    m_receiver = NewObject<SceneChangedEventReceiver>(GetPool());
    Handle<AppRoot> root = HasAppRoot(GetPool()) ? GetAppRoot(GetPool()) : Handle<AppRoot>();
    if (root.IsValid() && root->eventManager.IsValid()) root->eventManager->AddReceiver(m_receiver);
}


void SelectionManager::Select(const Handle<GameObject>& object) {
    if (object.IsValid()) m_selected.insert(object.GetId());
}

bool SelectionManager::IsSelected(const Handle<GameObject>& object) const {
    return object.IsValid() && m_selected.count(object.GetId()) != 0;
}

} // namespace PL
