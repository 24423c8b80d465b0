/*
 * Brings the objects of the current scene to the state held in a snapshot, either at once or
 * through temporary animation components. Start looks up the snapshot and, for a positive finite
 * duration, takes the capture and adds the animations; otherwise it applies the snapshot directly.
 * Update then follows the clock: layers switch past the halfway point, a fade also applies the
 * snapshot and turns around there, and Finish cleans up once the time is over and the animations
 * have ended. A valid target marks a running transition. Objects are looked up again by unique id
 * at each stage, since they may be gone by then.
 */
#include "engine/actions/SelectSnapshotAction.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "engine/actions/ActionHelpers.h"

#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/TimeManager.h"
#include "engine/scene/AnimationComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace PL {

namespace {

const char* const kNoSnapshot[] = {"NONE"};
const char* const kCurveNames[] = {"Linear", "Ease In", "Ease Out", "Ease In and Out"};
// SetFields stores the chosen position directly as the method, so this order has to agree with the
// values of kMove and kFade.
const char* const kMethodNames[] = {"Move", "Fade"};

// Positions in g_fields; the two must be kept in the same order.
enum FieldIndex { kWaitField = 0, kSnapshotField, kCurveField, kMethodField, kDurationField };

// The snapshot options follow the current scene.
FieldDescriptor g_fields[] = {
    {FourCC("WAIT"), nullptr, FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("SNTO"), "Snapshot", FieldKind::STRINGLIST, kNoSnapshot, 1, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("SNCV"), "Animation", FieldKind::STRINGLIST, kCurveNames, 4, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("SNAT"), "Method", FieldKind::STRINGLIST, kMethodNames, 2, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("SNDR"), "Duration", FieldKind::FLOAT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};
const ClassDescriptor kDescriptor = {SelectSnapshotAction::kTypeCode, "Select Snapshot Action",
                                     "Causes a new snapshot to be displayed, optionally with animation.", 5, g_fields};
const ActionClassInfo kInfo = {2, &kDescriptor};

// One list serves every action of this type, as g_fields does. Being static, it outlives the call
// that fills it.
ActionOptionList& SnapshotOptions() {
    static ActionOptionList list;
    return list;
}

// The snapshot must be valid; only its name may be missing.
const char* SnapshotName(const Handle<Snapshot>& snapshot) {
    const Handle<StringObject>& name = snapshot->GetName();
    return name.IsValid() ? name->CStr() : "Untitled Snapshot";
}

// Null covers two cases: an id that was not asked for, and one that was but has no object in the
// scene.
GameObject* Find(const std::unordered_map<uint64_t, GameObject*>& objects, uint64_t uniqueId) {
    auto it = objects.find(uniqueId);
    return it == objects.end() ? nullptr : it->second;
}

} // namespace

Object* SelectSnapshotAction::Factory(int32_t pool) { return CreateByIdiom<SelectSnapshotAction>(pool); }

// A snapshotId of 0 means that none is chosen; Start doesn't search for it.
void SelectSnapshotAction::Init() {
    snapshotId = 0;
    curve = 0;
    duration = ValueField();
    method = kMove;
    wait = 1;
    target = Handle<Snapshot>();
    Action::Init();
}

void SelectSnapshotAction::Shutdown() {
    // Dropped mid-transition (its owner destroyed, its sequence stopped):
    // nothing else would lift the capture or take the animations off.
    m_capture.Release();
    // No scene map is passed, so the objects are found through the object table instead. Without
    // an app root the components are left alone and the list is just cleared.
    if (HasAppRoot(GetPool())) RemoveAnimations(nullptr);
    m_animations.clear();
    target = Handle<Snapshot>();
    Action::Shutdown();
}

double SelectSnapshotAction::ClockTime() const {
    Handle<AppRoot> root = GetAppRoot(GetPool());
    if (!root.IsValid() || !root->timeManager.IsValid()) return 0.0;
    return root->timeManager->GetClockTime(GetContextClockId()).time;
}

// Seeds the map with the wanted ids, then fills in the pointers in a single pass over the scene,
// which avoids a search per object. Ids from m_animations are included because Start clears
// m_changed while components of an earlier transition may still be listed. If two objects share an
// id, the first one found is kept. An invalid scene gives an empty map.
void SelectSnapshotAction::MapChangedObjects(const Handle<Scene>& scene, ObjectMap& out) const {
    out.clear();
    if (!scene.IsValid()) return;
    out.reserve(m_changed.size() + m_animations.size());
    for (const ObjectState& state : m_changed) out.emplace(state.uniqueId, nullptr);
    for (const Added& added : m_animations) out.emplace(added.uniqueId, nullptr);
    for (const Handle<GameObject>& object : scene->GetObjects()) {
        if (!object.IsValid()) continue;
        auto it = out.find(object->GetUniqueId());
        if (it != out.end() && !it->second) it->second = object.Get();
    }
}

// Adds a component that plays once from one value to the other and records it for removal. Both
// ids of the object are kept: RemoveAnimations uses the unique id with a scene map and the object
// id without one.
void SelectSnapshotAction::AddAnimation(const Handle<GameObject>& object, int32_t property, double from, double to,
                                        const ValueField& length) {
    Handle<AnimationComponent> animation = object->AddComponent<AnimationComponent>();
    if (!animation.IsValid()) return;
    animation->target = property;
    animation->curve = curve;
    animation->loopType = AnimationComponent::kOnce;
    animation->targetVariable = ValueField();
    animation->startValue = ValueField::Constant(from);
    animation->endValue = ValueField::Constant(to);
    animation->duration = length;
    animation->Play();
    m_animations.push_back({object->GetUniqueId(), object->GetId(), animation});
}

void SelectSnapshotAction::Start() {
    target = Handle<Snapshot>();
    m_changed.clear();
    m_midpointPassed = false;
    Handle<Scene> scene = GetCurrentScene(GetPool());
    Handle<Snapshot> snapshot;
    if (snapshotId != 0 && scene.IsValid()) snapshot = scene->GetSnapshot(scene->FindSnapshot(snapshotId));
    const double d = snapshot.IsValid() ? CheckedSeconds(*this, duration.Evaluate(GetPool()), "duration") : 0.0;
    // No transition is started: anything an earlier one left goes now.
    if (!snapshot.IsValid() || !(std::isfinite(d) && d > 0.0)) {
        // The target is already empty here, so Finish takes off the old components and releases
        // the capture without applying the earlier snapshot. It runs before Apply below, so those
        // components are gone when the new state is set.
        if (!m_animations.empty() || m_capture.IsHeld()) Finish(scene);
        // A length that is not a positive number would never end; it applies
        // at once like 0.
        if (snapshot.IsValid()) snapshot->Apply(scene);
        return;
    }

    m_startTime = static_cast<float>(ClockTime());
    m_finishing = false;
    target = snapshot;
    snapshot->GetChangedObjects(scene, m_changed);
    m_capture.Acquire(GetPool(), static_cast<uint64_t>(GetId()));

    ObjectMap& objects = m_objects;
    MapChangedObjects(scene, objects);
    // A fade spends half the time going out and half coming back. With a duration of 2, each
    // animation runs 1 to 0 in one second and is later replayed 0 to 1 in another. The half is
    // fixed here, while a move passes on the duration field itself.
    const ValueField half = ValueField::Constant(d * 0.5);
    for (const ObjectState& state : m_changed) {
        GameObject* found = Find(objects, state.uniqueId);
        if (!found) continue;
        const Handle<GameObject> object(found);
        // Marks the properties that some animation component on the object already drives, so that
        // no second one competes for them. The scan is over before AddAnimation is called, so the
        // component list does not change while it is walked.
        bool busy[AnimationComponent::kTargetCount] = {};
        for (const Handle<GameComponent>& component : object->GetComponents()) {
            if (!component.IsValid() || component->GetTypeCode() != AnimationComponent::kTypeCode) continue;
            const int32_t property = Handle<AnimationComponent>(component)->target;
            // The range check keeps a target outside the known properties from writing past the
            // array.
            if (property >= 0 && property < AnimationComponent::kTargetCount) busy[property] = true;
        }
        if (method == kMove) {
            object->enabled = state.enabled;
            // An object that ends up disabled has no motion to show, so it is placed at once and
            // gets no animations.
            if (!state.enabled) {
                Snapshot::PlaceObject(object, state);
                continue;
            }
            const Vec2 p = object->GetWorldPosition();
            const float dx = state.x - p.x, dy = state.y - p.y;
            // The squared distance is compared, so the limit is a distance of about 0.0032: an
            // offset of 0.003 gives 0.000009 and is ignored, 0.004 gives 0.000016 and is animated.
            // Both axes are tested together, so a move along x alone also animates y. Scale below
            // works the same way, but rotation compares the plain difference.
            if (dx * dx + dy * dy >= 1e-5f) {
                if (!busy[AnimationComponent::kXPosition])
                    AddAnimation(object, AnimationComponent::kXPosition, p.x, state.x, duration);
                if (!busy[AnimationComponent::kYPosition])
                    AddAnimation(object, AnimationComponent::kYPosition, p.y, state.y, duration);
            }
            const float rotation = object->GetWorldRotation();
            if (std::fabs(rotation - state.rotation) >= 1e-5f && !busy[AnimationComponent::kRotation])
                AddAnimation(object, AnimationComponent::kRotation, rotation, state.rotation, duration);
            const Vec2 s = object->GetWorldScale();
            const float sx = state.scaleX - s.x, sy = state.scaleY - s.y;
            if (sx * sx + sy * sy >= 1e-5f) {
                if (!busy[AnimationComponent::kScaleX])
                    AddAnimation(object, AnimationComponent::kScaleX, s.x, state.scaleX, duration);
                if (!busy[AnimationComponent::kScaleY])
                    AddAnimation(object, AnimationComponent::kScaleY, s.y, state.scaleY, duration);
            }
        } else if (method == kFade) {
            // Every changed object found in the scene fades, whatever differs about it, and starts
            // from full opacity.
            if (!busy[AnimationComponent::kOpacity]) AddAnimation(object, AnimationComponent::kOpacity, 1.0, 0.0, half);
        }
    }
}

void SelectSnapshotAction::Update() {
    if (!target.IsValid()) return;
    Handle<Scene> scene = GetCurrentScene(GetPool());
    const float now = static_cast<float>(ClockTime());
    const float elapsed = now - m_startTime;
    // Evaluated on each update, so a duration held in a variable can still move the midpoint and
    // the end.
    const double d = duration.Evaluate(GetPool());
    // Finish applies the snapshot only for a move, so a fade that has not reached its midpoint
    // would otherwise end without it.
    if (!std::isfinite(d)) {
        // A length that turned into no number ends the transition now.
        if (!m_midpointPassed) target->Apply(scene);
        Finish(scene);
        return;
    }

    // Runs once per transition. Started at 10 with a duration of 2, it happens on the first update
    // after 11. The return at its end leaves the end test to a later update, even if the whole
    // duration has already passed.
    if (!m_midpointPassed && m_startTime >= 0.0f && elapsed > 0.5 * d) {
        ObjectMap& objects = m_objects;
        MapChangedObjects(scene, objects);
        for (const ObjectState& state : m_changed) {
            GameObject* object = Find(objects, state.uniqueId);
            // Layers switch here for both methods, and only objects whose layer really differs are
            // stamped with the frame number.
            if (!object || object->layer == state.layer) continue;
            object->layerChanged = GetFrameNumber(GetPool());
            object->layer = state.layer;
        }
        m_midpointPassed = true;
        if (method == kFade) {
            // The snapshot is applied between the two halves of the fade, when the fade-out has
            // had its time, and the same components are then rewound and reused for the way back.
            target->Apply(scene);
            for (const Added& added : m_animations) {
                AnimationComponent& animation = *added.component;
                animation.Stop();
                animation.Rewind();
                animation.startValue = ValueField::Constant(0.0);
                animation.endValue = ValueField::Constant(1.0);
                animation.Play();
            }
        }
        return;
    }
    if (!(elapsed > d)) return;

    // The clock alone does not end the transition. Each update past the duration sets the flag and
    // clears it again if an animation is unfinished on an object that is present and enabled. Only
    // when the flag survives does the next update reach Finish. Animations on missing or disabled
    // objects do not hold up the end.
    if (!m_finishing) {
        m_finishing = true;
        ObjectMap& objects = m_objects;
        MapChangedObjects(scene, objects);
        for (const Added& added : m_animations) {
            if (added.component->IsFinished()) continue;
            GameObject* object = Find(objects, added.uniqueId);
            if (object && object->IsEnabledInHierarchy()) {
                m_finishing = false;
                break;
            }
        }
        return;
    }
    Finish(scene);
}

// With a map, objects are found by unique id; with null, by object id through the object table,
// where the cast turns an id that names some other kind of object into null.
void SelectSnapshotAction::RemoveAnimations(const ObjectMap* objects) {
    for (const Added& added : m_animations) {
        GameObject* object = nullptr;
        if (objects) {
            object = Find(*objects, added.uniqueId);
        } else {
            object = dynamic_cast<GameObject*>(ObjectTable::Instance().GetObject(added.objectId));
        }
        if (!object) continue;
        const std::vector<Handle<GameComponent>>& components = object->GetComponents();
        for (size_t i = 0; i < components.size(); ++i) {
            // The component is matched by id because its position may have changed since it was
            // added. The loop ends right after the removal, as the list it walks has then changed.
            if (components[i].GetId() != added.component.GetId()) continue;
            object->RemoveComponent(static_cast<int32_t>(i));
            // A disabled object may have been left partway through its fade, so its opacity is set
            // back to full.
            if (method == kFade && !object->IsEnabledInHierarchy())
                SetObjectOpacity(Handle<GameObject>(object), 1.0f);
            break;
        }
    }
    m_animations.clear();
    // The caller's map is m_objects itself. Emptying it after the last lookup leaves no raw object
    // pointers behind.
    if (objects) m_objects.clear();
}

// The components come off before the snapshot is applied, so the final values are set with no
// animation left to overwrite them. A fade has already applied it by now. Clearing the target
// makes later updates return at once.
void SelectSnapshotAction::Finish(const Handle<Scene>& scene) {
    MapChangedObjects(scene, m_objects);
    RemoveAnimations(&m_objects);
    if (method == kMove && target.IsValid()) target->Apply(scene);
    target = Handle<Snapshot>();
    m_capture.Release();
}

void SelectSnapshotAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    if (!archive.IsValid()) return;
    // A fixed layout that Read mirrors: curve at 0, packed duration at 8, snapshot id in the 8
    // bytes from 24, method at 32, wait at 33. Zeroing the array first gives the gaps a known
    // content.
    uint8_t record[kRecordSize] = {};
    record[0] = static_cast<uint8_t>(curve);
    duration.Pack(record + 8);
    std::memcpy(record + 24, &snapshotId, 8);
    record[32] = static_cast<uint8_t>(method);
    record[33] = wait ? 1 : 0;
    archive->AddChunk(kTypeCode, parentChunk, record, sizeof record, true);
}

void SelectSnapshotAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid()) return;
    uint8_t record[kRecordSize];
    // A short record counts as missing.
    if (!archive->ReadChunkFixed(chunk, record, sizeof record)) return;
    curve = static_cast<int8_t>(record[0]);
    duration.Unpack(record + 8, ValueField::kPackedSize, GetPool());
    std::memcpy(&snapshotId, record + 24, 8);
    method = static_cast<int8_t>(record[32]);
    wait = record[33] ? 1 : 0;
}

// Despite being const, this rewrites the snapshot row of the shared g_fields, which kInfo reaches
// through kDescriptor. The options therefore reflect the scene that was current at the last call,
// from any action of this type.
const ActionClassInfo* SelectSnapshotAction::GetActionClassInfo() const {
    std::vector<std::string_view> names;
    Handle<Scene> scene = GetCurrentScene(GetPool());
    if (scene.IsValid()) {
        for (int32_t i = 0; i < scene->GetSnapshotCount(); ++i) {
            Handle<Snapshot> snapshot = scene->GetSnapshot(i);
            if (snapshot.IsValid()) names.emplace_back(SnapshotName(snapshot));
        }
    }
    ActionOptionList& options = SnapshotOptions();
    options.Assign(names);
    options.ApplyTo(g_fields[kSnapshotField]);
    return &kInfo;
}

Handle<StringObject> SelectSnapshotAction::Describe() {
    Handle<Scene> scene = GetCurrentScene(GetPool());
    Handle<Snapshot> snapshot = scene.IsValid() ? scene->GetSnapshot(scene->FindSnapshot(snapshotId)) : Handle<Snapshot>();
    return SetDescription("Select snapshot %s", snapshot.IsValid() ? SnapshotName(snapshot) : "???");
}

void SelectSnapshotAction::WriteFields(FieldValue* values) {
    Handle<Scene> scene = GetCurrentScene(GetPool());
    values[kWaitField].value.b = wait;
    // The editor works with a position in the scene's snapshot list, while the action keeps the
    // id. Without a scene the position is -1.
    values[kSnapshotField].value.i = scene.IsValid() ? scene->FindSnapshot(snapshotId) : -1;
    values[kCurveField].value.i = curve;
    values[kMethodField].value.i = method == kMove ? 0 : 1;
    duration.ExportField(values[kDurationField], g_fields[kDurationField]);
}

bool SelectSnapshotAction::SetFields(const FieldValue* values) {
    // Checked before anything is assigned, so values that do not match leave the action unchanged.
    if (!FieldValuesMatch(GetDescriptor(), values)) return false;
    Handle<Scene> scene = GetCurrentScene(GetPool());
    wait = values[kWaitField].value.b ? 1 : 0;
    const int32_t index = values[kSnapshotField].value.i;
    Handle<Snapshot> snapshot = scene.IsValid() ? scene->GetSnapshot(index) : Handle<Snapshot>();
    // The position is turned back into an id, so the choice survives a reordering of the
    // snapshots. A position that yields no snapshot stores 0, which means none.
    snapshotId = snapshot.IsValid() ? snapshot->GetSnapshotId() : 0;
    curve = values[kCurveField].value.i;
    method = values[kMethodField].value.i;
    duration.ImportField(values[kDurationField], g_fields[kDurationField], GetPool());
    return true;
}

} // namespace PL
