#include "engine/scene/ScreenShakeComponent.h"

#include <cmath>

#include "engine/core/AppRoot.h"
#include "engine/core/Random.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/CameraProcessor.h"
#include "engine/scene/ComponentChunks.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/ObjectClock.h"
#include "engine/scene/ScreenShakeProcessor.h"

namespace PL {

namespace {

constexpr uint32_t kDuration = FourCC("CSDR");
constexpr uint32_t kAmplitude = FourCC("CSAM");
constexpr uint32_t kFrequency = FourCC("CSFQ");
constexpr uint32_t kAngle = FourCC("CSAN");
constexpr uint32_t kRandom = FourCC("CSRN");

const FieldDescriptor kShakeFields[] = {
    MakeField(kDuration, "Duration", FieldKind::FLOAT),   MakeField(kAmplitude, "Amplitude", FieldKind::FLOAT),
    MakeField(kFrequency, "Frequency", FieldKind::FLOAT), MakeField(kAngle, "Angle", FieldKind::FLOAT),
    MakeField(kRandom, "Random", FieldKind::BOOLEAN),
};
const ClassDescriptor kShakeDescriptor = {ScreenShakeComponent::kTypeCode, "ScreenShake", nullptr, 5, kShakeFields};

constexpr uint32_t kZoom = FourCC("CZML");
constexpr uint32_t kLimit = FourCC("CZLS");
constexpr uint32_t kSpeedX = FourCC("CAMX");
constexpr uint32_t kSpeedY = FourCC("CAMY");
const int32_t kWhenOn[] = {1};

const FieldDescriptor kCameraFields[] = {
    MakeField(kZoom, "Zoom level", FieldKind::FLOAT),
    MakeField(kLimit, "Limit camera speed", FieldKind::BOOLEAN),
    ShownWhen(MakeField(kSpeedX, "Camera speed X", FieldKind::FLOAT), kLimit, kWhenOn, 1),
    ShownWhen(MakeField(kSpeedY, "Camera speed Y", FieldKind::FLOAT), kLimit, kWhenOn, 1),
};
const ClassDescriptor kCameraDescriptor = {CameraComponent::kTypeCode, "Camera", nullptr, 4, kCameraFields};


// A uniform number in (0, 1] from the C library's generator.
float RandomUnit() {
    int32_t draw = RandomInt();
    while (draw > 2147483645) draw = RandomInt();
    if (draw == 0) draw = 1;
    return static_cast<float>(static_cast<double>(draw) * (1.0 / 2147483648.0));
}

Handle<CameraManager> CameraOf(int32_t pool) {
    Handle<AppRoot> root = GetAppRoot(pool);
    return root.IsValid() ? root->cameraManager : Handle<CameraManager>();
}

} // namespace

// Screen shake

void ScreenShakeComponent::Init() {
    GameComponent::Init();
    duration = ValueField::Constant(0.0);
    frequency = ValueField::Constant(0.0);
    amplitude = ValueField::Constant(0.0);
    angle = ValueField::Constant(0.0);
    random = ValueField::Constant(0.0);
    elapsed = -1.0f;
}

const ClassDescriptor* ScreenShakeComponent::GetDescriptor() const { return &kShakeDescriptor; }

void ScreenShakeComponent::WriteFields(FieldValue* values) {
    duration.ExportField(values[0], kShakeFields[0]);
    amplitude.ExportField(values[1], kShakeFields[1]);
    frequency.ExportField(values[2], kShakeFields[2]);
    angle.ExportField(values[3], kShakeFields[3]);
    random.ExportField(values[4], kShakeFields[4]);
}

void ScreenShakeComponent::ReadField(int32_t index, const FieldValue& value) {
    ValueField* fields[] = {&duration, &amplitude, &frequency, &angle, &random};
    if (index >= 0 && index < 5) fields[index]->ImportField(value, kShakeFields[index], GetPool());
}

int32_t ScreenShakeComponent::Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t) const {
    const int32_t group = WriteGroupChunk(archive, kTypeCode, parentChunk);
    if (group < 0) return group;
    WriteValueChunk(archive, kDuration, duration, group);
    WriteValueChunk(archive, kAmplitude, amplitude, group);
    WriteValueChunk(archive, kFrequency, frequency, group);
    WriteValueChunk(archive, kAngle, angle, group);
    WriteValueChunk(archive, kRandom, random, group);
    return group;
}

void ScreenShakeComponent::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid()) return;
    const int32_t pool = GetPool();
    ReadValueChunk(archive, chunk, kDuration, duration, pool);
    ReadValueChunk(archive, chunk, kAmplitude, amplitude, pool);
    ReadValueChunk(archive, chunk, kFrequency, frequency, pool);
    ReadValueChunk(archive, chunk, kAngle, angle, pool);
    ReadValueChunk(archive, chunk, kRandom, random, pool);
    Handle<AppRoot> root = GetAppRoot(pool);
    if (root.IsValid() && root->mode == AppRoot::kModePlayer && !IsActive()) elapsed = 0.0f;
}

void ScreenShakeComponent::SetParameters(const ValueField& durationField, const ValueField& amplitudeField,
                                         const ValueField& frequencyField, const ValueField& angleField,
                                         int32_t randomPattern) {
    const int32_t pool = GetPool();
    duration = ValueField::Constant(durationField.Evaluate(pool));
    amplitude = ValueField::Constant(amplitudeField.Evaluate(pool));
    frequency = ValueField::Constant(frequencyField.Evaluate(pool));
    angle = ValueField::Constant(angleField.Evaluate(pool));
    random = ValueField::Constant(static_cast<double>(randomPattern));
}

void ScreenShakeComponent::Start() {
    if (!IsActive()) elapsed = 0.0f;
}

bool ScreenShakeComponent::IsFinished() const {
    return elapsed > static_cast<float>(duration.Evaluate(GetPool()));
}

Vec2 ScreenShakeComponent::GetOffset() const {
    const int32_t pool = GetPool();
    const float a = static_cast<float>(amplitude.Evaluate(pool));
    if (random.Evaluate(pool) != 0.0) {
        const float u1 = RandomUnit();
        const float u2 = RandomUnit();
        return Vec2{a * u1, a * u2};
    }
    const float f = static_cast<float>(frequency.Evaluate(pool));
    const float theta = static_cast<float>(angle.Evaluate(pool)) * 0.017453292f;
    const float s = std::sin(f * elapsed);
    return Vec2{a * s * std::sin(theta), a * s * std::cos(theta)};
}

void ScreenShakeProcessor::Process() {
    Handle<CameraManager> camera = CameraOf(GetPool());
    if (!camera.IsValid()) return;
    Vec2 offset{0.0f, 0.0f};
    for (const ComponentEntry& e : GetEntries()) {
        if (!e.component.IsValid() || !e.owner.IsValid() || !e.owner->IsEnabledInHierarchy()) continue;
        ScreenShakeComponent* shake = static_cast<ScreenShakeComponent*>(e.component.Get());
        if (!shake->IsActive()) continue;
        shake->Advance(GetObjectClockDelta(e.owner));
        offset = offset + shake->GetOffset();
        if (shake->IsFinished()) shake->Stop();
    }
    // One report per frame: zero first, then the sum of this frame's shakes.
    camera->SetShakeOffset(offset);
}

// Camera

void CameraComponent::Init() {
    GameComponent::Init();
    zoomLevel = ValueField::Constant(1.0);
    speedX = ValueField::Constant(0.0);
    speedY = ValueField::Constant(0.0);
    limitSpeed = 1;
}

const ClassDescriptor* CameraComponent::GetDescriptor() const { return &kCameraDescriptor; }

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

float CameraComponent::GetZoom() const { return static_cast<float>(zoomLevel.Evaluate(GetPool())); }

Vec2 CameraComponent::GetSpeedLimit() const {
    const int32_t pool = GetPool();
    return Vec2{static_cast<float>(speedX.Evaluate(pool)), static_cast<float>(speedY.Evaluate(pool))};
}

namespace {
// Moves c towards t by at most step, never past it.
float Approach(float c, float t, float step) {
    if (c > t) return std::fmax(t, c - step);
    if (c < t) return std::fmin(t, c + step);
    return c;
}
} // namespace

void CameraProcessor::Process() {
    const ComponentEntry* active = nullptr;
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
        target = Vec2{Approach(current.x, target.x, std::fabs(speed.x) * dt),
                      Approach(current.y, target.y, std::fabs(speed.y) * dt)};
    }
    camera->SetPosition(target);
    camera->SetZoom(component->GetZoom());
}

} // namespace PL
