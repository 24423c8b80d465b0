/*
 * Records where a scene's saved objects are and puts them back later. Capture stores world-space
 * values by unique id; Apply walks the object tree from its roots and turns rotation and scale
 * back into values relative to each parent. GetChangedObjects compares the live scene with the
 * records without altering either. Write and Read move the records through an archive as
 * fixed-size binary chunks, so both must agree on the same byte offsets.
 */
#include "engine/scene/Snapshot.h"

#include <cmath>
#include <cstring>

#include "engine/core/Archive.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

namespace PL {

namespace {

float Distance2(Vec2 a, Vec2 b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Copying bytes avoids unaligned access into the record buffer. Values are stored in the machine's
// own byte order, and Get reads them back the same way.
template <class T>
void Put(uint8_t* out, T value) {
    std::memcpy(out, &value, sizeof(T));
}

template <class T>
T Get(const uint8_t* in) {
    T value;
    std::memcpy(&value, in, sizeof(T));
    return value;
}

} // namespace

// The fresh id lasts only until Read, CopyFrom or SetSnapshotId replaces it.
void Snapshot::Init() { m_id = NewUniqueId(); }

// Old records go first, so capturing from an empty scene handle leaves the snapshot empty.
void Snapshot::Capture(const Handle<Scene>& scene) {
    m_records.clear();
    if (!scene.IsValid()) return;
    for (const Handle<GameObject>& object : scene->objects) {
        if (!object.IsValid() || !object->saved) continue;
        const Vec2 position = object->GetWorldPosition();
        const Vec2 scale = object->GetWorldScale();
        ObjectState state{};
        state.uniqueId = object->uniqueId;
        state.x = position.x;
        state.y = position.y;
        state.rotation = object->GetWorldRotation();
        state.scaleX = scale.x;
        state.scaleY = scale.y;
        state.layer = object->layer;
        state.enabled = object->enabled;
        m_records[state.uniqueId] = state;
    }
}

void Snapshot::Apply(const Handle<Scene>& scene) {
    if (!scene.IsValid()) return;
    std::vector<Handle<GameObject>> roots;
    for (const Handle<GameObject>& object : scene->objects)
        if (object.IsValid() && !object->GetParent().IsValid()) roots.push_back(object);
    // Starting at the roots matters because PlaceObject derives local rotation and scale from the
    // parent's world values, which must already be restored.
    for (const Handle<GameObject>& object : roots) ApplyToObject(object);
}

void Snapshot::ApplyToObject(const Handle<GameObject>& object) {
    // An unsaved object ends the walk for its whole subtree, even if children below it have
    // records. A saved object without a record is left alone, but its children are still visited.
    if (!object.IsValid() || !object->saved) return;
    auto it = m_records.find(object->uniqueId);
    if (it != m_records.end()) {
        PlaceObject(object, it->second);
        object->enabled = it->second.enabled;
    }
    // A copy: children lists may hold empty places, skipped here.
    const std::vector<Handle<GameObject>> children = object->GetChildren();
    for (const Handle<GameObject>& child : children) ApplyToObject(child);
}

void Snapshot::PlaceObject(const Handle<GameObject>& object, const ObjectState& state) {
    const Handle<GameObject>& parent = object->GetParent();
    object->SetWorldPosition({state.x, state.y});
    // The parent's world rotation is taken off to get the local one: 90 recorded under a parent at
    // 30 gives 60. A root uses the recorded value as it is.
    object->SetLocalRotation(state.rotation - (parent.IsValid() ? parent->GetWorldRotation() : 0.0f));
    const Vec2 parentScale = parent.IsValid() ? parent->GetWorldScale() : Vec2{1.0f, 1.0f};
    Vec2 scale{state.scaleX, state.scaleY};
    // A recorded scale of 3 under a parent scaled by 2 becomes a local 1.5. If the parent's scale
    // is 0 there is nothing to divide by, and the recorded value is used as the local scale.
    if (scale.x != 0.0f && parentScale.x != 0.0f) scale.x /= parentScale.x;
    if (scale.y != 0.0f && parentScale.y != 0.0f) scale.y /= parentScale.y;
    object->SetLocalScale(scale);
    SetLayerStamped(*object, state.layer);
}

ObjectState Snapshot::GetObjectState(uint64_t uniqueId) const {
    auto it = m_records.find(uniqueId);
    return it == m_records.end() ? ObjectState{} : it->second;
}

void Snapshot::GetChangedObjects(const Handle<Scene>& scene, std::vector<ObjectState>& out) const {
    out.clear();
    if (!scene.IsValid()) return;
    for (const Handle<GameObject>& object : scene->objects) {
        if (!object.IsValid()) continue;
        const ObjectState state = GetObjectState(object->uniqueId);
        // The zeroed state that GetObjectState returns for an unknown id marks an object without a
        // record, which cannot count as changed.
        if (state.uniqueId == 0) continue;
        // Distance2 is squared, so the limit is about 0.003 units: a shift of 0.002 is ignored,
        // one of 0.004 is reported. The rotation test is a negated less-than, so a NaN difference
        // counts as changed. Rotations are compared as plain numbers, so 0 and 360 differ.
        const bool changed = Distance2({state.x, state.y}, object->GetWorldPosition()) > 1e-5f ||
                             !(std::fabs(state.rotation - object->GetWorldRotation()) < 1e-5f) ||
                             Distance2({state.scaleX, state.scaleY}, object->GetWorldScale()) > 1e-5f ||
                             state.layer != object->layer || state.enabled != object->enabled;
        if (changed) out.push_back(state);
    }
}

void Snapshot::SetName(const char* name) {
    if (!name) return;
    if (!m_name.IsValid()) m_name = StringObject::Create(GetPool(), "");
    m_name->Set(name);
}

// Shifts only the records; objects in the scene move when Apply runs next.
void Snapshot::Offset(Vec2 offset) {
    for (auto& entry : m_records) {
        entry.second.x += offset.x;
        entry.second.y += offset.y;
    }
}

void Snapshot::CopyFrom(const Handle<Snapshot>& other) {
    if (!other.IsValid()) return;
    if (other.Get() != this) m_records = other->m_records;
    m_id = other->m_id;
    // The copy gets its own string object because SetName edits the existing one in place; a
    // shared one would rename both snapshots.
    m_name = StringObject::Create(GetPool(), other->m_name.IsValid() ? other->m_name->CStr() : "");
}

// Renamed records are set aside and merged only after the scan, so ids can be swapped: with 1 to 2
// and 2 to 1, both records survive, whereas writing 2 at once would overwrite a record not yet
// read. If two old ids map to the same new one, the record with the larger old id wins.
void Snapshot::RemapIds(const std::map<uint64_t, uint64_t>& idMap) {
    std::map<uint64_t, ObjectState> moved;
    for (auto it = m_records.begin(); it != m_records.end();) {
        auto mapped = idMap.find(it->first);
        if (mapped == idMap.end()) {
            ++it;
            continue;
        }
        ObjectState state = it->second;
        state.uniqueId = mapped->second;
        moved[state.uniqueId] = state;
        it = m_records.erase(it);
    }
    for (const auto& entry : moved) m_records[entry.first] = entry.second;
}

void Snapshot::Write(const Handle<Archive>& archive, int32_t parent) const {
    if (!archive.IsValid()) return;
    const int32_t chunk = archive->AddChunk(kChunkTag, parent, &m_id, sizeof(m_id), true);
    if (chunk < 0) return;
    for (const auto& entry : m_records) {
        const ObjectState& state = entry.second;
        // Fields fill bytes 0 to 32; zeroing the buffer gives the remaining seven a fixed value.
        uint8_t record[kStateSize] = {};
        Put(record + 0, state.uniqueId);
        Put(record + 8, state.x);
        Put(record + 12, state.y);
        Put(record + 16, state.rotation);
        Put(record + 20, state.scaleX);
        Put(record + 24, state.scaleY);
        Put(record + 28, state.layer);
        record[32] = state.enabled ? 1 : 0;
        archive->AddChunk(kStateTag, chunk, record, kStateSize, true);
    }
    if (m_name.IsValid() && m_name->Length() > 0) WriteStringChunk(archive, kNameTag, m_name, chunk);
}

void Snapshot::Read(const Handle<Archive>& archive, int32_t chunk) {
    m_records.clear();
    if (!archive.IsValid() || !archive->ReadChunkValue(chunk, &m_id)) return;
    const int32_t count = archive->GetChildCount(chunk);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t child = archive->GetChild(chunk, i);
        const uint32_t tag = archive->GetChunkTag(child);
        if (tag == kNameTag) {
            SetName(std::string(archive->GetChunkText(child)).c_str());
        } else if (tag == kStateTag) {
            // Older writers may have stored fewer than the 40 bytes; such a
            // record counts as missing.
            uint8_t record[kStateSize];
            // 33 bytes reach just past the enabled flag at offset 32, so the padding after it is
            // not needed.
            if (!archive->ReadChunkFixed(child, record, 33)) continue;
            ObjectState state{};
            state.uniqueId = Get<uint64_t>(record + 0);
            state.x = Get<float>(record + 8);
            state.y = Get<float>(record + 12);
            state.rotation = Get<float>(record + 16);
            state.scaleX = Get<float>(record + 20);
            state.scaleY = Get<float>(record + 24);
            state.layer = Get<int32_t>(record + 28);
            state.enabled = record[32] ? 1 : 0;
            // If two records carry the same id, the later one replaces the earlier.
            m_records[state.uniqueId] = state;
        }
    }
}

} // namespace PL
