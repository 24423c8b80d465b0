#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/FourCC.h"
#include "engine/core/GameObjectReference.h"
#include "engine/core/Geometry.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// The editor records a point object made by InsertPoint for undo through
// this hook; without one nothing is recorded.
using CreatedObjectRecorder = void (*)(const Handle<GameObject>& object, const char* label);
void SetCreatedObjectRecorder(CreatedObjectRecorder recorder);
CreatedObjectRecorder GetCreatedObjectRecorder();

// One control point of a path: a reference to the point's object, a child
// of the path object. An unresolved target reads as (0, 0) and ignores moves.
class SplinePoint : public Object {
public:
    static constexpr uint32_t kChunkTag = FourCC("SPGO");

    void Init() override;

    void SetTarget(uint64_t uniqueId);
    uint64_t GetTargetId() const { return target.IsValid() ? target->GetValue() : 0; }
    Vec2 GetLocalPosition() const;
    void SetLocalPosition(Vec2 p) const;
    Vec2 GetWorldPosition() const;
    void SetWorldPosition(Vec2 p) const;
    void Write(const Handle<Archive>& archive, int32_t parentChunk) const;
    void Read(const Handle<Archive>& archive, int32_t parentChunk);

    // The point's object in the current scene; empty when it is gone.
    Handle<GameObject> Resolve() const;

    Handle<GameObjectReference> target;

private:
    mutable int64_t m_found = kEmptyId; // the object last resolved
};

// "Path": a uniform Catmull-Rom spline through the path object's children,
// which are its control points in child order.
class PathComponent : public ComponentOf<PathComponent> {
public:
    static constexpr uint32_t kTypeCode = FourCC("PTHC");
    static constexpr uint32_t kPointTag = FourCC("SPVI");
    static constexpr uint32_t kMaxListedPoints = 256;
    static constexpr const char* kPointName = "Spline Point";

    static const ClassDescriptor* GetClassDescriptor();

    void Init() override;
    // Frees the drawn line the draw list keeps for it.
    void Shutdown() override;
    // Read-only.
    bool SetFields(const FieldValue*) override { return false; }
    int32_t Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;

    // Appends a point 100 units right of the last one, or at the path
    // object's position on an empty path.
    virtual void AddPoint(const Handle<GameObject>& pathObject);
    // Creates the point's object as a child of the path object at the index
    // (clamped into both the children and the point list).
    virtual void InsertPoint(const Handle<GameObject>& pathObject, int32_t index, Vec2 worldPosition);
    virtual Handle<SplinePoint> GetPoint(int32_t index) const;
    // A path keeps at least two points: on two or fewer nothing happens.
    virtual void RemovePoint(int32_t index);
    // Makes the points exactly the given children, in their order.
    virtual void SyncPoints(const std::vector<uint64_t>& childIds);

    // The world point at t, clamped into [0, 1]; (0, 0) below two points.
    Vec2 Evaluate(float t) const;
    // The same spline over world points already looked up (a point whose
    // object is gone counts as (0, 0)): equal to Evaluate(t) over them.
    static Vec2 Evaluate(const std::vector<Vec2>& worldPoints, float t);
    int32_t GetPointCount() const { return static_cast<int32_t>(points.size()); }

    std::vector<Handle<SplinePoint>> points;
    int32_t syncFrame;
    uint8_t internal;
    uint8_t pointsChanged;

protected:
    void WriteFields(FieldValue* values) override;
};

} // namespace PL
