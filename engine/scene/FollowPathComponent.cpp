/*
 * Holds the state of one run along a path and turns it into a position. Start, Rewind, Stop and
 * Advance change progress, whose whole part counts passes and whose fraction is the place within a
 * pass. GetPathParameter folds that number by loop type, and GetPathPosition evaluates the
 * target's path there. Progress itself is not saved: Write and Read carry the settings and the
 * target id.
 */
#include "engine/scene/FollowPathComponent.h"

#include <cmath>

#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/scene/ComponentChunks.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/PathComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace PL {

namespace {

constexpr uint32_t kTargetTag = FourCC("FPTG");
constexpr uint32_t kLoopTag = FourCC("FPLP");
constexpr uint32_t kSpeedTag = FourCC("FPSP");
constexpr uint32_t kRewindTag = FourCC("FPRW");
const char* const kLoopNames[] = {"Once", "Loop", "Ping Pong"};

// The order here is the field index used by WriteFields and ReadField, which also pass kFields[2]
// for the speed, so all three must change together.
const FieldDescriptor kFields[] = {
    MakeField(kTargetTag, "Target Path", FieldKind::OBJECT_REFERENCE),
    WithOptions(MakeField(kLoopTag, "Loop Type", FieldKind::STRINGLIST), kLoopNames, 3),
    MakeField(kSpeedTag, "Speed", FieldKind::FLOAT),
    MakeField(kRewindTag, "Rewind When Disabled", FieldKind::BOOLEAN),
};
const ClassDescriptor kDescriptor = {FollowPathComponent::kTypeCode, "Follow Path", nullptr, 4, kFields};

} // namespace

const ClassDescriptor* FollowPathComponent::GetClassDescriptor() { return &kDescriptor; }

void FollowPathComponent::Init() {
    loopType = kOnce;
    speed = ValueField::Constant(1.0);
    progress = -1.0f;
    rewindWhenDisabled = 0;
    paused = 0;
    targetPath = GameObjectReference::Create(GameObjectReference::kNone, GetPool());
    GameComponent::Init();
    if (m_fields) m_fields[0].objectReferenceMode = 2;
}

void FollowPathComponent::WriteFields(FieldValue* values) {
    if (!values) return;
    values[0].value.id = GameObjectReference::GetTargetId(targetPath, GetPool());
    values[1].value.i = loopType;
    speed.ExportField(values[2], kFields[2]);
    values[3].value.b = rewindWhenDisabled;
}

void FollowPathComponent::ReadField(int32_t index, const FieldValue& value) {
    switch (index) {
    case 0: GameObjectReference::SetTargetId(targetPath, value.value.id); break;
    case 1: loopType = value.value.i; break;
    case 2: speed.ImportField(value, kFields[2], GetPool()); break;
    case 3: rewindWhenDisabled = value.value.b; break;
    default: break;
    }
}

// Progress already at 0 or more is kept, so this also resumes a paused run where it stood.
void FollowPathComponent::Start() {
    if (progress < 0.0f) progress = 0.0f;
    paused = 0;
}

// Only a running object goes back to 0; a stopped one stays stopped.
void FollowPathComponent::Rewind() {
    if (progress >= 0.0f) progress = 0.0f;
}

void FollowPathComponent::Stop() {
    progress = -1.0f;
    paused = 0;
}

bool FollowPathComponent::HasUsableSpeed() const { return std::isfinite(speed.Evaluate(GetPool())); }

// Speed is in passes per second: 0.5 over 0.1 seconds adds 0.05. Whether a run is active is not
// tested here, so a caller checks IsRunning first, or the step is added to the -1 of a stopped
// run.
void FollowPathComponent::Advance(double deltaSeconds) {
    if (paused) return;
    if (!HasUsableSpeed()) {
        Stop();
        return;
    }
    progress = static_cast<float>(static_cast<double>(progress) + speed.Evaluate(GetPool()) * deltaSeconds);
}

// A single run is over only beyond 1, not at exactly 1; the other loop types end only when
// progress is negative.
bool FollowPathComponent::IsFinished() const { return progress < 0.0f || (loopType == kOnce && progress > 1.0f); }

void FollowPathComponent::SetTargetPath(const Handle<GameObjectReference>& reference) { targetPath = reference; }

float FollowPathComponent::GetPathParameter() const {
    const float p = progress;
    // Within the first pass progress is the parameter. Values a rounding error short of 1 go on to
    // the switch, so a single run lands exactly on the last point.
    if (!(p >= 1.0f || std::fabs(p - 1.0f) < 1e-5f)) return p;
    switch (loopType) {
    case kOnce: return 1.0f;
    case kLoop: return std::fmod(p, 1.0f);
    case kPingPong: {
        // Odd passes run backwards: progress 1.25 gives 0.75, while 2.25 gives 0.25. Exactly 1
        // gives 1, the turning point.
        const float e = std::fmod(p, 1.0f);
        return std::fmod(std::trunc(p), 2.0f) != 0.0f ? 1.0f - e : e;
    }
    default: return p > 1.0f ? 1.0f : p; // only from damaged files: never past the last point
    }
}

Handle<GameObject> FollowPathComponent::ResolveTarget() const {
    const Handle<Scene> scene = GetCurrentScene(GetPool());
    if (!scene.IsValid() || !targetPath.IsValid()) return {};
    return scene->ResolveReference(targetPath, m_found);
}

Vec2 FollowPathComponent::GetPathPosition() const {
    const Handle<GameObject> object = ResolveTarget();
    if (!object.IsValid()) return {};
    const Handle<PathComponent> path = object->GetComponent<PathComponent>();
    return path.IsValid() ? path->Evaluate(GetPathParameter()) : Vec2{};
}

int32_t FollowPathComponent::Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t) const {
    const int32_t chunk = WriteGroupChunk(archive, kTypeCode, parentChunk);
    if (chunk < 0) return -1;
    WriteInt32Chunk(archive, kLoopTag, loopType, chunk);
    WriteByteChunk(archive, kRewindTag, rewindWhenDisabled, chunk);
    WriteValueChunk(archive, kSpeedTag, speed, chunk);
    const uint64_t target = targetPath.IsValid() ? targetPath->GetValue() : 0;
    archive->AddChunk(kTargetTag, chunk, &target, sizeof(target), true);
    return chunk;
}

void FollowPathComponent::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    loopType = ReadInt32Chunk(archive, chunk, kLoopTag, 0);
    rewindWhenDisabled = ReadByteChunk(archive, chunk, kRewindTag, 0);
    ReadValueChunk(archive, chunk, kSpeedTag, speed, GetPool());
    uint64_t target = 0;
    // A missing or unreadable target becomes id 0, the same value Write stores when there is no
    // reference.
    if (!archive->ReadChunkValue(archive->FindChild(kTargetTag, chunk), &target)) target = 0;
    if (targetPath.IsValid()) targetPath->SetValue(target);
    const Handle<AppRoot> root = GetAppRoot(GetPool());
    // Only a player root starts the run on loading; in other modes progress is left as it was.
    if (root.IsValid() && root->mode == AppRoot::kModePlayer) Start();
}

} // namespace PL
