/*
 * Moves the camera by a decaying-free sine swing or by random jumps for as long as a shake lasts.
 * The component holds five parameters, which can be edited, stored in an archive or set from a
 * call, and the time elapsed in the current run. Once per frame the processor advances each
 * running shake by its owner's clock, adds up their offsets and hands the camera one sum. A shake
 * that has run out, or whose duration is unusable, is stopped there.
 */
#include "engine/scene/ScreenShakeComponent.h"

#include <cmath>

#include "engine/core/AppRoot.h"
#include "engine/core/Random.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/ComponentChunks.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/ObjectClock.h"
#include "engine/scene/ScreenShakeProcessor.h"
#include "engine/scene/TimedEffect.h"

namespace PL {

namespace {

constexpr uint32_t kDuration = FourCC("CSDR");
constexpr uint32_t kAmplitude = FourCC("CSAM");
constexpr uint32_t kFrequency = FourCC("CSFQ");
constexpr uint32_t kAngle = FourCC("CSAN");
constexpr uint32_t kRandom = FourCC("CSRN");

// The order is a contract: WriteFields and ReadField address these entries by index, and the
// descriptor below repeats their count of 5.
const FieldDescriptor kShakeFields[] = {
    MakeField(kDuration, "Duration", FieldKind::FLOAT),   MakeField(kAmplitude, "Amplitude", FieldKind::FLOAT),
    MakeField(kFrequency, "Frequency", FieldKind::FLOAT), MakeField(kAngle, "Angle", FieldKind::FLOAT),
    MakeField(kRandom, "Random", FieldKind::BOOLEAN),
};
const ClassDescriptor kShakeDescriptor = {ScreenShakeComponent::kTypeCode, "ScreenShake", nullptr, 5, kShakeFields};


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
    // Below zero until a run begins; Start and Read set it to 0 for that.
    elapsed = -1.0f;
}

const ClassDescriptor* ScreenShakeComponent::GetClassDescriptor() { return &kShakeDescriptor; }

void ScreenShakeComponent::WriteFields(FieldValue* values) {
    duration.ExportField(values[0], kShakeFields[0]);
    amplitude.ExportField(values[1], kShakeFields[1]);
    frequency.ExportField(values[2], kShakeFields[2]);
    angle.ExportField(values[3], kShakeFields[3]);
    random.ExportField(values[4], kShakeFields[4]);
}

void ScreenShakeComponent::ReadField(int32_t index, const FieldValue& value) {
    // Same order as kShakeFields, so one index picks both the member and its descriptor. Other
    // indexes are ignored.
    ValueField* fields[] = {&duration, &amplitude, &frequency, &angle, &random};
    if (index >= 0 && index < 5) fields[index]->ImportField(value, kShakeFields[index], GetPool());
}

int32_t ScreenShakeComponent::Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t) const {
    const int32_t group = WriteGroupChunk(archive, kTypeCode, parentChunk);
    // A negative result means there is no group to write into, so it is passed back and no values
    // are written.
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
    // In player mode, reading the component also starts the shake. A run already under way keeps
    // its elapsed time.
    if (root.IsValid() && root->mode == AppRoot::kModePlayer && !IsActive()) elapsed = 0.0f;
}

void ScreenShakeComponent::SetParameters(const ValueField& durationField, const ValueField& amplitudeField,
                                         const ValueField& frequencyField, const ValueField& angleField,
                                         int32_t randomPattern) {
    const int32_t pool = GetPool();
    // Each field is evaluated once, here, and stored as a constant, so a field that would later
    // evaluate differently no longer affects this shake.
    duration = ValueField::Constant(durationField.Evaluate(pool));
    amplitude = ValueField::Constant(amplitudeField.Evaluate(pool));
    frequency = ValueField::Constant(frequencyField.Evaluate(pool));
    angle = ValueField::Constant(angleField.Evaluate(pool));
    random = ValueField::Constant(static_cast<double>(randomPattern));
}

void ScreenShakeComponent::Start() {
    // Starting a running shake does not restart it.
    if (!IsActive()) elapsed = 0.0f;
}

bool ScreenShakeComponent::IsFinished() const {
    // The comparison is strict: with a duration of 0.5, a shake at exactly 0.5 still runs. An
    // unusable duration counts as finished.
    return !HasUsableDuration() || elapsed > static_cast<float>(duration.Evaluate(GetPool()));
}

bool ScreenShakeComponent::HasUsableDuration() const { return IsUsableSeconds(duration.Evaluate(GetPool())); }

Vec2 ScreenShakeComponent::GetOffset() const {
    const int32_t pool = GetPool();
    const float a = static_cast<float>(amplitude.Evaluate(pool));
    // Checked up front because the random branch returns without the finite test at the end.
    if (!std::isfinite(a)) return Vec2{0.0f, 0.0f};
    // Any non-zero value selects random mode, which draws a new offset on each call and ignores
    // frequency, angle and elapsed time.
    if (random.Evaluate(pool) != 0.0) {
        const float u1 = RandomUnit();
        const float u2 = RandomUnit();
        return Vec2{a * u1, a * u2};
    }
    const float f = static_cast<float>(frequency.Evaluate(pool));
    // The angle is in degrees; the factor is pi / 180.
    const float theta = static_cast<float>(angle.Evaluate(pool)) * 0.017453292f;
    // The frequency is in radians per second, not cycles: a value of about 6.28 gives one full
    // swing per second.
    const float s = std::sin(f * elapsed);
    // Angle 0 swings along y and 90 along x. With amplitude 10 and s at 1, they give about (0, 10)
    // and (10, 0).
    const Vec2 offset{a * s * std::sin(theta), a * s * std::cos(theta)};
    // An amplitude, frequency or angle that is no number moves nothing.
    return std::isfinite(offset.x) && std::isfinite(offset.y) ? offset : Vec2{0.0f, 0.0f};
}

void ScreenShakeProcessor::Process() {
    Handle<CameraManager> camera = CameraOf(GetPool());
    if (!camera.IsValid()) return;
    Vec2 offset{0.0f, 0.0f};
    for (const ComponentEntry& e : GetEntries()) {
        // Skipped before Advance, so a shake whose owner is disabled pauses and later resumes
        // where it was.
        if (!e.component.IsValid() || !e.owner.IsValid() || !e.owner->IsEnabledInHierarchy()) continue;
        ScreenShakeComponent* shake = static_cast<ScreenShakeComponent*>(e.component.Get());
        if (!shake->IsActive()) continue;
        if (!shake->HasUsableDuration()) {
            WarnUnusableNumber("Screen Shake", e.owner.Get(), "duration", shake->duration.Evaluate(GetPool()),
                               "the shake ends");
            // Stopping it also keeps the warning from coming back every frame.
            shake->Stop();
            continue;
        }
        // Time moves on before the offset is taken, so the first frame already shows a swing
        // instead of the zero at elapsed 0.
        shake->Advance(GetObjectClockDelta(e.owner));
        offset = offset + shake->GetOffset();
        // Tested after the offset was added, so the frame that passes the duration still
        // contributes.
        if (shake->IsFinished()) shake->Stop();
    }
    // One report per frame: zero first, then the sum of this frame's shakes.
    camera->SetShakeOffset(offset);
}

} // namespace PL
