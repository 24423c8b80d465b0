#include "engine/scene/GameComponent.h"

#include <algorithm>

#include "engine/core/Archive.h"
#include "engine/scene/GameObject.h"

namespace PL {

int32_t GameComponent::Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const {
    (void)exportFlag;
    if (!archive.IsValid()) return -1;
    const uint32_t code = GetTypeCode();
    return static_cast<int32_t>(archive->AddChunk(code, parentChunk, &code, sizeof(code), true));
}

void GameComponent::Read(const Handle<Archive>& archive, int32_t chunk) {
    (void)archive;
    (void)chunk;
}

void ComponentProcessor::AddEntry(const Handle<GameComponent>& component, const Handle<GameObject>& owner) {
    m_entries.push_back({component, owner});
}

void ComponentProcessor::RemoveEntry(const Handle<GameComponent>& component, const Handle<GameObject>& owner) {
    const ComponentEntry key{component, owner};
    auto it = std::find(m_entries.begin(), m_entries.end(), key);
    if (it != m_entries.end()) m_entries.erase(it);
}

} // namespace PL
