/*
 * Turns stored reference values into object ids and back, and rewrites recorded references when
 * unique ids change. Scene knowledge comes through the installed resolver table, kept as a bare
 * pointer, so the table must outlive its use; without it, ordinary targets read as -1 and are
 * stored as kNone. Create records a new reference in the root's monitor when there is one, and
 * that monitor's id pairs can later replace the recorded values in place.
 */
#include "engine/core/GameObjectReference.h"

#include <algorithm>

#include "engine/core/AppRoot.h"

namespace PL {

namespace {
const ReferenceResolver* g_resolver = nullptr;
} // namespace

void SetReferenceResolver(const ReferenceResolver* resolver) { g_resolver = resolver; }

Handle<GameObjectReference> GameObjectReference::Create(uint64_t value, int32_t pool) {
    Handle<GameObjectReference> reference = NewObject<GameObjectReference>(pool);
    reference->SetValue(value);
    Handle<AppRoot> root = GetAppRoot(pool);
    if (root.IsValid() && g_resolver && g_resolver->getMonitor) {
        Handle<ReferenceMonitor> monitor = g_resolver->getMonitor(*root);
        // The local handle counts as a second holder, so a sweep set off by this very call cannot
        // drop the new reference.
        if (monitor.IsValid()) monitor->AddReference(reference);
    }
    return reference;
}

int64_t GameObjectReference::GetTargetId(const Handle<GameObjectReference>& reference, int32_t pool) {
    if (!reference.IsValid()) return -1;
    switch (reference->GetValue()) {
    case kNone: return -1;
    case kThis: return -2;
    case kCurrent: return -3;
    case kParent: return -4;
    default: break;
    }
    Handle<AppRoot> root = GetAppRoot(pool);
    if (!root.IsValid() || !g_resolver || !g_resolver->resolve) return -1;
    return g_resolver->resolve(*root, reference);
}

void GameObjectReference::SetTargetId(const Handle<GameObjectReference>& reference, int64_t objectId) {
    if (!reference.IsValid()) return;
    switch (objectId) {
    case -2: reference->SetValue(kThis); return;
    case -3: reference->SetValue(kCurrent); return;
    case -4: reference->SetValue(kParent); return;
    default: break;
    }
    uint64_t uniqueId = kNone;
    Object* object = ObjectTable::Instance().GetObject(objectId);
    if (!object || !g_resolver || !g_resolver->getUniqueId || !g_resolver->getUniqueId(*object, uniqueId)) {
        // A refused lookup may still have written to uniqueId, so it is reset before being stored.
        uniqueId = kNone;
    }
    reference->SetValue(uniqueId);
}

namespace {
// One pass, exact matches only: a new id that is also an old one is not
// followed further.
template <class Lookup>
void Redirect(const std::vector<Handle<GameObjectReference>>& references, Lookup&& lookup) {
    for (const Handle<GameObjectReference>& reference : references) {
        if (!reference.IsValid()) continue;
        if (const uint64_t* newId = lookup(reference->GetValue())) reference->SetValue(*newId);
    }
}
} // namespace

void ReferenceMonitor::ApplyIdMappings() {
    if (m_idMap.Empty()) return;
    // The pairs stay in the map afterwards: with 5 to 9 and 9 to 12, one call moves a 5 to 9 and a
    // second call moves it on to 12.
    Redirect(m_references, [this](uint64_t id) { return m_idMap.Find(id); });
}

void ReferenceMonitor::ApplyIdMap(const IdMap& idMap) {
    if (idMap.empty()) return;
    Redirect(m_references, [&idMap](uint64_t id) -> const uint64_t* {
        auto it = idMap.find(id);
        return it == idMap.end() ? nullptr : &it->second;
    });
}

void ReferenceMonitor::Merge(const Handle<ReferenceMonitor>& source) {
    // Appending a vector's own range to itself would read through iterators that growth
    // invalidates, so a self-merge stops here.
    if (!source.IsValid() || source.Get() == this) return;
    m_references.insert(m_references.end(), source->m_references.begin(), source->m_references.end());
    m_idMap.Reserve(m_idMap.Size() + source->m_idMap.Size());
    source->m_idMap.ForEach([this](uint64_t oldId, uint64_t newId) { m_idMap.Insert(oldId, newId); });
    if (m_references.size() >= m_sweepAt && !m_sweepsHeld) DropUnheld();
}

void ReferenceMonitor::HoldSweeps(bool hold) {
    m_sweepsHeld = hold;
    // With 5000 references recorded at release, the next sweep waits until at least 10000.
    if (!hold) m_sweepAt = std::max<size_t>(m_sweepAt, 2 * m_references.size());
}

void ReferenceMonitor::DropUnheld() {
    std::erase_if(m_references, [](const Handle<GameObjectReference>& reference) {
        // A count of 1 is this list's own handle.
        return !reference.IsValid() || reference->GetRefCount() <= 1;
    });
    m_sweepAt = std::max<size_t>(1024, 2 * m_references.size());
}

} // namespace PL
