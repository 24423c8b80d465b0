/*
 * Keeps a path as a list of points that store only the unique id of a child object, so positions
 * are looked up in the current scene whenever they are needed. The spline functions blend those
 * looked-up positions into a curve. Adding and removing points edits the scene and the list
 * together, while SyncPoints rebuilds the list from the children when they changed some other way.
 * Each change to the list sets pointsChanged, which PathProcessor reads to refit the bounds.
 * Saving stores the ids in list order.
 */
#include "engine/scene/PathComponent.h"

#include <algorithm>
#include <cmath>

#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/media/RenderContext.h"
#include "engine/scene/ComponentChunks.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/UndoManager.h"

namespace PL {

namespace {

FieldDescriptor ControlPointsField() {
    FieldDescriptor field = MakeField(FourCC("PSCP"), "Control Points", FieldKind::LABEL);
    // The same limit caps the count in WriteFields, so the list never reports more elements than
    // the field declares.
    field.arrayCapacity = PathComponent::kMaxListedPoints;
    return field;
}
const FieldDescriptor kFields[] = {ControlPointsField()};
const ClassDescriptor kDescriptor = {PathComponent::kTypeCode, "Path", nullptr, 1, kFields};

CreatedObjectRecorder g_recorder = nullptr;

void RecordCreatedObject(const Handle<GameObject>& object, const char* label) {
    if (g_recorder) g_recorder(object, label);
}

} // namespace

void SetCreatedObjectRecorder(CreatedObjectRecorder recorder) { g_recorder = recorder; }
CreatedObjectRecorder GetCreatedObjectRecorder() { return g_recorder; }

// --- SplinePoint ---

void SplinePoint::Init() { target = GameObjectReference::Create(GameObjectReference::kNone, GetPool()); }

void SplinePoint::SetTarget(uint64_t uniqueId) { target = GameObjectReference::Create(uniqueId, GetPool()); }

Handle<GameObject> SplinePoint::Resolve() const {
    // The scene is fetched on each call, so a point follows a scene change. m_found is handed over
    // as the lookup's memory, which is why it is mutable in a const method.
    const Handle<Scene> scene = GetCurrentScene(GetPool());
    return scene.IsValid() && target.IsValid() ? scene->ResolveReference(target, m_found) : Handle<GameObject>();
}

Vec2 SplinePoint::GetLocalPosition() const {
    const Handle<GameObject> object = Resolve();
    return object.IsValid() ? object->GetLocalPosition() : Vec2{};
}

// Const because the point itself does not change: the move goes to the object it refers to.
void SplinePoint::SetLocalPosition(Vec2 p) const {
    const Handle<GameObject> object = Resolve();
    if (object.IsValid()) object->SetLocalPosition(p);
}

Vec2 SplinePoint::GetWorldPosition() const {
    const Handle<GameObject> object = Resolve();
    return object.IsValid() ? object->GetWorldPosition() : Vec2{};
}

void SplinePoint::SetWorldPosition(Vec2 p) const {
    const Handle<GameObject> object = Resolve();
    if (object.IsValid()) object->SetWorldPosition(p);
}

void SplinePoint::Write(const Handle<Archive>& archive, int32_t parentChunk) const {
    const uint64_t id = GetTargetId();
    archive->AddChunk(kChunkTag, parentChunk, &id, sizeof(id), true);
}

void SplinePoint::Read(const Handle<Archive>& archive, int32_t parentChunk) {
    uint64_t id = 0;
    // A failed read puts the id back to 0, so whatever the read left in it is not used as a
    // target.
    if (!archive->ReadChunkValue(archive->FindChild(kChunkTag, parentChunk), &id)) id = 0;
    if (!target.IsValid()) target = GameObjectReference::Create(id, GetPool());
    else target->SetValue(id);
}

// --- PathComponent ---

const ClassDescriptor* PathComponent::GetClassDescriptor() { return &kDescriptor; }

void PathComponent::Init() {
    GameComponent::Init();
    points.clear();
    internal = 0;
    pointsChanged = 0;
    // Below frame 0, so a child change stamped with frame 0 already counts as newer at the first
    // sync.
    syncFrame = -1;
}

void PathComponent::Shutdown() {
    GameComponent::Shutdown();
    // The root may be gone before its components; the mesh, kept under this component's id, can
    // only be freed while the root exists.
    if (!HasAppRoot(GetPool())) return;
    const Handle<AppRoot> root = GetAppRoot(GetPool());
    if (root.IsValid() && root->renderContext.IsValid()) root->renderContext->FreeMesh(GetId());
}

void PathComponent::WriteFields(FieldValue* values) {
    if (!values) return;
    FieldValue& list = values[0];
    const int32_t listed = std::min<int32_t>(GetPointCount(), static_cast<int32_t>(kMaxListedPoints));
    // Set before the check for the elements array, so a caller passing no array still learns the
    // count. A path of 300 points reports 256.
    list.elementCount = listed;
    if (!list.value.elements) return;
    const Handle<Scene> scene = GetCurrentScene(GetPool());
    for (int32_t i = 0; i < listed; ++i) {
        const Handle<SplinePoint>& point = points[static_cast<size_t>(i)];
        // Resolved against the scene fetched once above rather than through Resolve, which would
        // fetch it for each point.
        const Handle<GameObject> object =
            scene.IsValid() && point.IsValid() ? scene->ResolveReference(point->target) : Handle<GameObject>();
        SetFieldText(list.value.elements[i],
                     object.IsValid() && object->GetName().IsValid() ? object->GetName()->CStr() : nullptr);
    }
}

namespace {

// Uniform Catmull-Rom through count points, pointAt(i) giving point i.
template <class PointAt>
Vec2 EvaluateSpline(int32_t count, float t, const PointAt& pointAt) {
    if (count < 2) return {};
    // Outside [0, 1] (or NaN) the indexes would leave the list.
    if (!(t >= 0.0f)) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    // b is the number of segments, c the segment and u the place inside it. With 4 points and t =
    // 0.5, bt is 1.5, so c = 1 and u = 0.5: halfway between points 1 and 2.
    const int32_t b = count - 1;
    const float bt = static_cast<float>(b) * t;
    int32_t c = static_cast<int32_t>(std::floor(bt));
    const float u = bt - static_cast<float>(c);
    c = std::clamp(c, 0, b);
    // The ends stand in for neighbours beyond the list. With 4 points and t = 1, c is 3 and the
    // indexes are 2, 3, 3, 3.
    const int32_t index[4] = {std::max(c - 1, 0), c, std::min(c + 1, b), std::min(c + 2, b)};
    const float u2 = u * u;
    const float u3 = u2 * u;
    // The weights add up to 1. At u = 0 they are 0, 1, 0, 0, so the curve passes through point c
    // itself; at u = 0.5 they are -0.0625, 0.5625, 0.5625, -0.0625.
    const float w[4] = {0.5f * (-u3 + 2.0f * u2 - u), 0.5f * (3.0f * u3 - 5.0f * u2 + 2.0f),
                        0.5f * (-3.0f * u3 + 4.0f * u2 + u), 0.5f * (u3 - u2)};
    Vec2 result{};
    for (int i = 0; i < 4; ++i) {
        const Vec2 p = pointAt(index[i]);
        result.x += w[i] * p.x;
        result.y += w[i] * p.y;
    }
    return result;
}

} // namespace

// Each call looks up four points in the scene; a caller taking many samples can gather the
// positions once and use the other overload.
Vec2 PathComponent::Evaluate(float t) const {
    return EvaluateSpline(GetPointCount(), t, [this](int32_t i) {
        const Handle<SplinePoint>& point = points[static_cast<size_t>(i)];
        return point.IsValid() ? point->GetWorldPosition() : Vec2{};
    });
}

Vec2 PathComponent::Evaluate(const std::vector<Vec2>& worldPoints, float t) {
    return EvaluateSpline(static_cast<int32_t>(worldPoints.size()), t,
                          [&worldPoints](int32_t i) { return worldPoints[static_cast<size_t>(i)]; });
}

void PathComponent::AddPoint(const Handle<GameObject>& pathObject) {
    if (!pathObject.IsValid()) return;
    Vec2 at = pathObject->GetWorldPosition();
    // When the last point's object is gone its position reads as (0, 0), so the new point lands at
    // (100, 0).
    if (!points.empty() && points.back().IsValid()) {
        at = points.back()->GetWorldPosition();
        at.x += 100.0f;
    }
    InsertPoint(pathObject, GetPointCount(), at);
}

void PathComponent::InsertPoint(const Handle<GameObject>& pathObject, int32_t index, Vec2 worldPosition) {
    const Handle<Scene> scene = GetCurrentScene(GetPool());
    if (!scene.IsValid() || !pathObject.IsValid()) return;
    const int32_t childCount = static_cast<int32_t>(pathObject->GetChildren().size());
    // Clamped apart from the point list below, as the two can differ in length until the next
    // sync. With 5 children, 3 points and index 4, the object becomes child 4 and the point entry
    // 3.
    const int32_t childIndex = std::clamp(index, 0, childCount);

    Handle<GameObject> object = NewObject<GameObject>(scene->GetPool());
    object->SetParent(pathObject, childIndex);
    object->SetName(kPointName);
    // Set after the parent, so the world position holds for the object in its final place in the
    // hierarchy.
    object->SetWorldPosition(worldPosition);
    scene->AddObject(object);
    // Recorded only once the object is parented, named, placed and in the scene, so the hook sees
    // it complete.
    RecordCreatedObject(object, "Create Path Point Object");
    NotifyDocumentChanged();

    Handle<SplinePoint> point = NewObject<SplinePoint>(GetPool());
    point->SetTarget(object->GetUniqueId());
    const int32_t at = std::clamp(index, 0, GetPointCount());
    points.insert(points.begin() + at, point);
    pointsChanged = 1;
}

Handle<SplinePoint> PathComponent::GetPoint(int32_t index) const {
    return index >= 0 && index < GetPointCount() ? points[static_cast<size_t>(index)] : Handle<SplinePoint>();
}

void PathComponent::RemovePoint(int32_t index) {
    if (GetPointCount() <= 2 || index < 0 || index >= GetPointCount()) return;
    const Handle<Scene> scene = GetCurrentScene(GetPool());
    // A reference into the list, so it must not be used after the erase below.
    const Handle<SplinePoint>& point = points[static_cast<size_t>(index)];
    const Handle<GameObject> object =
        scene.IsValid() && point.IsValid() ? scene->ResolveReference(point->target) : Handle<GameObject>();
    if (object.IsValid()) {
        // An object still among the path's children would come back as a point at the next
        // SyncPoints.
        object->SetParent(Handle<GameObject>(), -1);
        scene->RemoveObject(object);
    }
    points.erase(points.begin() + index);
    pointsChanged = 1;
}

// After step i the first i + 1 points match the first i + 1 ids. Points A B C with children C A D
// become C A B, then C A D B, and the final cut drops B. The ids must be distinct, as a repeated
// one would pull its point out of the place already given to it.
void PathComponent::SyncPoints(const std::vector<uint64_t>& childIds) {
    for (size_t i = 0; i < childIds.size(); ++i) {
        size_t found = points.size();
        for (size_t j = 0; j < points.size(); ++j) {
            if (points[j].IsValid() && points[j]->GetTargetId() == childIds[i]) {
                found = j;
                break;
            }
        }
        // The new point is appended at the index found already holds, so the move below can bring
        // it to its place like any other.
        if (found == points.size()) {
            Handle<SplinePoint> point = NewObject<SplinePoint>(GetPool());
            point->SetTarget(childIds[i]);
            points.push_back(point);
            // A child put back last (an undone removal, a redone add) is a
            // new point too: the bounds fit it.
            pointsChanged = 1;
        }
        if (found != i) {
            // This copy keeps the point alive between the erase and the insert.
            Handle<SplinePoint> moved = points[found];
            points.erase(points.begin() + static_cast<std::ptrdiff_t>(found));
            points.insert(points.begin() + static_cast<std::ptrdiff_t>(i), moved);
            pointsChanged = 1;
        }
    }
    // What lies past the last child matched no id; with no children at all the list becomes empty.
    if (childIds.size() < points.size()) {
        points.resize(childIds.size());
        pointsChanged = 1;
    }
}

int32_t PathComponent::Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t) const {
    const int32_t chunk = WriteGroupChunk(archive, kTypeCode, parentChunk);
    if (chunk < 0) return -1;
    for (const Handle<SplinePoint>& point : points) {
        const int32_t holder = WriteGroupChunk(archive, kPointTag, chunk);
        // An empty entry is written with id 0 rather than skipped, so the points after it keep
        // their indexes when read back.
        if (point.IsValid()) point->Write(archive, holder);
        else archive->AddChunk(SplinePoint::kChunkTag, holder, "\0\0\0\0\0\0\0\0", 8, true);
    }
    return chunk;
}

void PathComponent::Read(const Handle<Archive>& archive, int32_t chunk) {
    // Cleared and marked before the checks, so a bad archive or chunk leaves an empty path, not
    // the old points.
    points.clear();
    pointsChanged = 1;
    if (!archive.IsValid() || chunk < 0) return;
    for (int32_t child = archive->GetChild(chunk, 0); child >= 0; child = archive->GetNextSibling(child)) {
        if (archive->GetChunkTag(child) != kPointTag) continue;
        // Only the id is read, so the child objects need not exist yet; they are looked up at
        // first use.
        Handle<SplinePoint> point = NewObject<SplinePoint>(GetPool());
        point->Read(archive, child);
        points.push_back(point);
    }
}

} // namespace PL
