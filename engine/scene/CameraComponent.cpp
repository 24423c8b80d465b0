/*
 * Stores an object's camera settings and drives the pool root's CameraManager from them.
 * CameraProcessor::Process picks one enabled component, moves the camera to the owner's position,
 * in limited steps if asked, and then sets the zoom. Zoom and speeds are value fields evaluated at
 * the moment of use, while the remaining methods carry the same four settings through the field
 * descriptors and the archive.
 */
#include "engine/scene/CameraComponent.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/AppRoot.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/CameraProcessor.h"
#include "engine/scene/ComponentChunks.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/ObjectClock.h"

namespace PL {

namespace {

constexpr uint32_t kZoom = FourCC("CZML");
constexpr uint32_t kLimit = FourCC("CZLS");
constexpr uint32_t kSpeedX = FourCC("CAMX");
constexpr uint32_t kSpeedY = FourCC("CAMY");
const int32_t kWhenOn[] = {1};

// The position in this array is the index that WriteFields and ReadField work with, so a reorder
// has to change all three together.
const FieldDescriptor kCameraFields[] = {
    MakeField(kZoom, "Zoom level", FieldKind::FLOAT),
    MakeField(kLimit, "Limit camera speed", FieldKind::BOOLEAN),
    ShownWhen(MakeField(kSpeedX, "Camera speed X", FieldKind::FLOAT), kLimit, kWhenOn, 1),
    ShownWhen(MakeField(kSpeedY, "Camera speed Y", FieldKind::FLOAT), kLimit, kWhenOn, 1),
};
const ClassDescriptor kCameraDescriptor = {CameraComponent::kTypeCode, "Camera", nullptr, 4, kCameraFields};

Handle<CameraManager> CameraOf(int32_t pool) {
    Handle<AppRoot> root = GetAppRoot(pool);
    return root.IsValid() ? root->cameraManager : Handle<CameraManager>();
}

} // namespace

void CameraComponent::Init() {
    GameComponent::Init();
    zoomLevel = ValueField::Constant(1.0);
    // With the limit on and both speeds 0, a fresh component applies its zoom but holds the camera
    // where it is, as each step is 0 until a speed is set or the limit cleared.
    speedX = ValueField::Constant(0.0);
    speedY = ValueField::Constant(0.0);
    limitSpeed = 1;
}

const ClassDescriptor* CameraComponent::GetClassDescriptor() { return &kCameraDescriptor; }

void CameraComponent::WriteFields(FieldValue* values) {
    zoomLevel.ExportField(values[0], kCameraFields[0]);
    values[1].value.b = limitSpeed;
    speedX.ExportField(values[2], kCameraFields[2]);
    speedY.ExportField(values[3], kCameraFields[3]);
}

void CameraComponent::ReadField(int32_t index, const FieldValue& value) {
    const int32_t pool = GetPool();
    switch (index) {
    case 0: zoomLevel.ImportField(value, kCameraFields[0], pool); break;
    case 1: limitSpeed = value.value.b ? 1 : 0; break;
    case 2: speedX.ImportField(value, kCameraFields[2], pool); break;
    case 3: speedY.ImportField(value, kCameraFields[3], pool); break;
    default: break;
    }
}

int32_t CameraComponent::Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t) const {
    const int32_t group = WriteGroupChunk(archive, kTypeCode, parentChunk);
    // A negative index goes straight back to the caller, before any value is written beneath a
    // group that does not exist.
    if (group < 0) return group;
    WriteValueChunk(archive, kZoom, zoomLevel, group);
    WriteValueChunk(archive, kSpeedX, speedX, group);
    WriteValueChunk(archive, kSpeedY, speedY, group);
    WriteByteChunk(archive, kLimit, limitSpeed, group);
    return group;
}

void CameraComponent::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || archive->FindChild(kZoom, chunk) < 0) return;
    const int32_t pool = GetPool();
    ReadValueChunk(archive, chunk, kZoom, zoomLevel, pool);
    ReadValueChunk(archive, chunk, kSpeedX, speedX, pool);
    ReadValueChunk(archive, chunk, kSpeedY, speedY, pool);
    limitSpeed = ReadByteChunk(archive, chunk, kLimit, 1);
}

float CameraComponent::GetZoom() const {
    // A level past a float's range would make the cast undefined; the
    // camera holds the zoom within its bounds anyway.
    const double limit = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(zoomLevel.Evaluate(GetPool()), -limit, limit));
}

Vec2 CameraComponent::GetSpeedLimit() const {
    const int32_t pool = GetPool();
    return Vec2{static_cast<float>(speedX.Evaluate(pool)), static_cast<float>(speedY.Evaluate(pool))};
}

namespace {
// Moves c towards t by at most step, never past it.
float Approach(float c, float t, float step) {
    // From 10 towards 4 with a step of 2.5 the results are 7.5, 5 and then 4. fmax and fmin ignore
    // a NaN operand, so a step that is NaN lands on the target.
    if (c > t) return std::fmax(t, c - step);
    if (c < t) return std::fmin(t, c + step);
    return c;
}
} // namespace

void CameraProcessor::Process() {
    const ComponentEntry* active = nullptr;
    // The search runs from the back, so of several enabled cameras the last entry wins; with none
    // enabled, the camera keeps its position and zoom.
    for (auto it = GetEntries().rbegin(); it != GetEntries().rend(); ++it) {
        if (it->component.IsValid() && it->owner.IsValid() && it->owner->IsEnabledInHierarchy()) {
            active = &*it;
            break;
        }
    }
    Handle<CameraManager> camera = CameraOf(GetPool());
    if (!active || !camera.IsValid()) return;
    const CameraComponent* component = static_cast<const CameraComponent*>(active->component.Get());
    Vec2 target = active->owner->GetWorldPosition();
    if (component->limitSpeed) {
        const float dt = GetObjectClockDelta(active->owner);
        const Vec2 current = camera->GetPosition();
        // A negative speed would carry the camera away for ever: only its size counts.
        const Vec2 speed = component->GetSpeedLimit();
        // Each axis is limited on its own, so speeds of 3 and 4 allow 5 along the diagonal. The
        // time step is the owner's clock delta, which ties the camera's pace to that object's
        // time.
        target = Vec2{Approach(current.x, target.x, std::fabs(speed.x) * dt),
                      Approach(current.y, target.y, std::fabs(speed.y) * dt)};
    }
    camera->SetPosition(target);
    // SetZoom ignores zero and NaN, and SetPosition ignores values that are not finite, so such a
    // result leaves the camera's last value standing.
    camera->SetZoom(component->GetZoom());
}

} // namespace PL
