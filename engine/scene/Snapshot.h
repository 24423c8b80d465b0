#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/FourCC.h"
#include "engine/core/Geometry.h"
#include "engine/core/Handle.h"
#include "engine/core/StringObject.h"

namespace PL {

class Archive;
class GameObject;
class Scene;

// A snapshot's record of one object; id 0 stands for no record.
struct ObjectState {
    uint64_t uniqueId;
    float x;
    float y;
    float rotation;
    float scaleX;
    float scaleY;
    int32_t layer;
    uint8_t enabled;
};

// A named record of the layout of a scene's saved objects, keyed by unique id.
class Snapshot : public Object {
public:
    static constexpr uint32_t kChunkTag = FourCC("SNAP");
    static constexpr uint32_t kStateTag = FourCC("GOSP");
    static constexpr uint32_t kNameTag = FourCC("SNNM");
    static constexpr size_t kStateSize = 40;

    void Init() override;

    // Records every saved object of the scene.
    void Capture(const Handle<Scene>& scene);
    // Restores the records onto the scene, parents before children.
    void Apply(const Handle<Scene>& scene);
    void ApplyToObject(const Handle<GameObject>& object);
    // Puts the object at the recorded world position, rotation and scale
    // (relative to its parent) and layer; children and the enabled flag are
    // left alone.
    static void PlaceObject(const Handle<GameObject>& object, const ObjectState& state);
    // All zeros when the object is not recorded.
    ObjectState GetObjectState(uint64_t uniqueId) const;
    // The recorded state of every recorded object that no longer matches.
    void GetChangedObjects(const Handle<Scene>& scene, std::vector<ObjectState>& out) const;
    // Null is ignored.
    void SetName(const char* name);
    const Handle<StringObject>& GetName() const { return m_name; }
    void Offset(Vec2 offset);
    void CopyFrom(const Handle<Snapshot>& other);
    // Moves records from old to new unique ids; a record already held under a
    // new id is replaced.
    void RemapIds(const std::map<uint64_t, uint64_t>& idMap);

    void Write(const Handle<Archive>& archive, int32_t parent) const;
    // Short chunks read as missing: a 'SNAP' without its 8 bytes keeps this
    // snapshot's id, a short 'GOSP' adds no record.
    void Read(const Handle<Archive>& archive, int32_t chunk);

    uint64_t GetSnapshotId() const { return m_id; }
    void SetSnapshotId(uint64_t id) { m_id = id; }
    const std::map<uint64_t, ObjectState>& GetRecords() const { return m_records; }
    void SetRecord(const ObjectState& state) { m_records[state.uniqueId] = state; }

private:
    std::map<uint64_t, ObjectState> m_records;
    uint64_t m_id;
    Handle<StringObject> m_name;
};

} // namespace PL
