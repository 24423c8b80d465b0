#include "engine/scene/GameComponent.h"

#include <utility>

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

void GameComponent::OwnerRead(GameObject& owner) { (void)owner; }

size_t ComponentProcessor::KeyHash::operator()(const Key& key) const {
    const uint64_t a = static_cast<uint64_t>(key.component) * 0x9E3779B97F4A7C15ull;
    const uint64_t b = static_cast<uint64_t>(key.owner) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<size_t>(a ^ (b >> 29) ^ b);
}

void ComponentProcessor::AddEntry(const Handle<GameComponent>& component, const Handle<GameObject>& owner) {
    m_entries.push_back({component, owner});
    if (!m_indexed) return;
    m_removed.push_back(0);
    // The new entry is the last: it only becomes a pair's first when the pair is new.
    ++m_index.try_emplace(KeyOf(m_entries.back()), Slot{m_entries.size() - 1, 0}).first->second.count;
}

void ComponentProcessor::BuildIndex() {
    m_index.clear();
    m_index.reserve(m_entries.size());
    m_removed.assign(m_entries.size(), 0);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        ++m_index.try_emplace(KeyOf(m_entries[i]), Slot{i, 0}).first->second.count;
    }
    m_indexed = true;
}

void ComponentProcessor::RemoveEntry(const Handle<GameComponent>& component, const Handle<GameObject>& owner) {
    if (!m_indexed) BuildIndex();
    const Key key{component.GetId(), owner.GetId()};
    auto it = m_index.find(key);
    if (it == m_index.end()) return;
    const size_t position = it->second.first;
    if (--it->second.count == 0) {
        m_index.erase(it);
    } else {
        // The same pair added twice: rare, so the next one is looked for.
        size_t next = position + 1;
        while (m_removed[next] || !(KeyOf(m_entries[next]) == key)) ++next;
        it->second.first = next;
    }
    m_removed[position] = 1;
    ++m_removedCount;
    // Released now, as an erase would: the entry may hold the last handles.
    m_entries[position] = ComponentEntry{};
    // Squeezed once half are gone, so the array stays within twice the live ones.
    if (m_removedCount * 2 > m_entries.size()) Compact();
}

void ComponentProcessor::Compact() const {
    if (m_removedCount > 0) {
        size_t kept = 0;
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (m_removed[i]) continue;
            if (kept != i) m_entries[kept] = std::move(m_entries[i]);
            ++kept;
        }
        m_entries.resize(kept);
        m_removedCount = 0;
    }
    // Positions moved: the index is built again at the next removal.
    m_index.clear();
    m_removed.clear();
    m_indexed = false;
}

const std::vector<ComponentEntry>& ComponentProcessor::GetEntries() const {
    if (m_removedCount > 0) Compact();
    return m_entries;
}

} // namespace PL
