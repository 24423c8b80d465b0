/*
 * Steps a value or colour from a start to an end and writes it to an object or a variable. Elapsed
 * time is the shared state: negative means stopped, Play brings it to 0 and Advance adds to it
 * unless paused. From there GetNormalizedTime folds it into one pass according to the loop type,
 * Ease bends that along the curve, and GetValue or GetColor blends the two ends for Apply to
 * write. The settings also pass through the field table for editing and through tagged chunks, or
 * an older flat record, for storage.
 */
#include "engine/scene/AnimationComponent.h"

#include <cmath>
#include <cstring>

#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/scene/ComponentChunks.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RenderImageComponent.h"

namespace PL {

namespace {

// Names a field only: Write stores no chunk for it, since WriteFields derives the flag from mode
// and target.
constexpr uint32_t kHasColorCode = FourCC("HCOL");
constexpr uint32_t kModeTag = FourCC("ANMO");
constexpr uint32_t kVariableTag = FourCC("TVAR");
constexpr uint32_t kTargetTag = FourCC("ANTG");
constexpr uint32_t kCurveTag = FourCC("ANCV");
constexpr uint32_t kLoopTag = FourCC("ANLP");
constexpr uint32_t kRewindTag = FourCC("ANRW");
constexpr uint32_t kDurationTag = FourCC("ANDR");
// Read and Write carry this value through the archive, but the field table has no entry for it and
// no calculation here uses it.
constexpr uint32_t kReservedTag = FourCC("ANSD");
constexpr uint32_t kStartTag = FourCC("ANSV");
constexpr uint32_t kEndTag = FourCC("ANEV");
constexpr uint32_t kStartColorTag = FourCC("ANSC");
constexpr uint32_t kEndColorTag = FourCC("ANEC");
constexpr uint32_t kWhenDisabledTag = FourCC("ANRD");

// The entries of these name tables follow the numbering of the matching enums, so a new enum value
// needs its name at the same position and a new count in kFields.
const char* const kModeNames[] = {"Object", "Variable"};
const char* const kTargetNames[] = {"X Position",       "Y Position",       "Rotation",       "Scale X",
                                    "Scale Y",          "Tint Color",       "Opacity",        "Local X Position",
                                    "Local Y Position", "Local Rotation",   "Local Scale X",  "Local Scale Y"};
const char* const kCurveNames[] = {"Linear",  "Ease In",           "Ease Out",           "Ease In and Out",
                                   "Clamped", "Ease In Overshoot", "East Out Overshoot", "Ease In and Out Overshoot"};
const char* const kLoopNames[] = {"Once", "Loop", "Ping Pong"};
const int32_t kZero[] = {0};
const int32_t kOne[] = {1};

// Positions in kFields, in the same order: WriteFields and ReadField use them to index both the
// values and the descriptors. The end colour must directly follow the start colour, because
// WriteFields reaches it as kFieldStartColor + 1.
enum FieldIndex : int32_t {
    kFieldHasColor,
    kFieldMode,
    kFieldVariable,
    kFieldTarget,
    kFieldCurve,
    kFieldLoop,
    kFieldDuration,
    kFieldStart,
    kFieldEnd,
    kFieldStartColor,
    kFieldEndColor,
    kFieldRewind,
    kFieldWhenDisabled,
};

// The start and end values and the start and end colours depend on opposite states of the derived
// colour flag, while the variable and the target depend on opposite modes.
const FieldDescriptor kFields[] = {
    MakeField(kHasColorCode, nullptr, FieldKind::BOOLEAN),
    WithOptions(MakeField(kModeTag, "Mode", FieldKind::STRINGLIST), kModeNames, 2),
    ShownWhen(MakeField(kVariableTag, "Target variable", FieldKind::FLOAT), kModeTag, kOne, 1),
    ShownWhen(WithOptions(MakeField(kTargetTag, "Target", FieldKind::STRINGLIST), kTargetNames, 12), kModeTag, kZero,
              1),
    WithOptions(MakeField(kCurveTag, "Type", FieldKind::STRINGLIST), kCurveNames, 8),
    WithOptions(MakeField(kLoopTag, "Loop Type", FieldKind::STRINGLIST), kLoopNames, 3),
    MakeField(kDurationTag, "Duration", FieldKind::FLOAT),
    ShownWhen(MakeField(kStartTag, "Start Value", FieldKind::FLOAT), kHasColorCode, kZero, 1),
    ShownWhen(MakeField(kEndTag, "End Value", FieldKind::FLOAT), kHasColorCode, kZero, 1),
    ShownWhen(MakeField(kStartColorTag, "Start Color", FieldKind::COLOR), kHasColorCode, kOne, 1),
    ShownWhen(MakeField(kEndColorTag, "End Color", FieldKind::COLOR), kHasColorCode, kOne, 1),
    MakeField(kRewindTag, "Rewind When Disabled", FieldKind::BOOLEAN),
    MakeField(kWhenDisabledTag, "Animate When Disabled", FieldKind::BOOLEAN),
};
const ClassDescriptor kDescriptor = {AnimationComponent::kTypeCode, "Animation", nullptr,
                                     static_cast<int64_t>(sizeof(kFields) / sizeof(kFields[0])), kFields};

constexpr Color kWhite = {1.0f, 1.0f, 1.0f, 1.0f};

// The chunk is 16 bytes, four floats in the order r, g, b, a, set by the local array and not by
// the layout of Color.
void WriteColorChunk(const Handle<Archive>& archive, uint32_t tag, const Color& color, int32_t parent) {
    const float channels[4] = {color.r, color.g, color.b, color.a};
    archive->AddChunk(tag, parent, channels, sizeof(channels), true);
}

// Opaque white stands in when the four floats cannot be read, so the result never holds
// uninitialised channels.
Color ReadColorChunk(const Handle<Archive>& archive, int32_t parent, uint32_t tag) {
    float channels[4];
    if (!archive->ReadChunkFixed(archive->FindChild(tag, parent), channels, sizeof(channels))) return kWhite;
    return {channels[0], channels[1], channels[2], channels[3]};
}

// An axis is divided only when both sides are non-zero.
float DivideScale(float desired, float parent) {
    // A wanted scale of 3 under a parent of 2 gives 1.5; under a parent of 0 the wanted scale is
    // returned unchanged, which avoids an infinite result.
    return desired != 0.0f && parent != 0.0f ? desired / parent : desired;
}

} // namespace

const ClassDescriptor* AnimationComponent::GetClassDescriptor() { return &kDescriptor; }

void AnimationComponent::Init() {
    target = kXPosition;
    curve = kLinear;
    loopType = kOnce;
    // A length of 0 is not usable, so until a duration is set the animation counts as finished
    // even after Play, and its normalized time is 1.
    duration = ValueField::Constant(0.0);
    reserved = ValueField::Constant(0.0);
    startValue = ValueField::Constant(0.0);
    endValue = ValueField::Constant(0.0);
    startColor = kWhite;
    endColor = kWhite;
    // Negative is the stopped state that IsRunning tests; 0 would already count as running.
    elapsed = -1.0f;
    rewindWhenDisabled = 0;
    paused = 0;
    mode = kModeObject;
    targetVariable = ValueField::Constant(0.0);
    animateWhenDisabled = 0;
    // The base class is initialised last, when all the fields of this class hold their defaults.
    GameComponent::Init();
}

void AnimationComponent::WriteFields(FieldValue* values) {
    if (!values) return;
    // Set only for a tint in object mode. In variable mode Apply writes a number whatever the
    // target is, so the flag is 0 even if target still says tint.
    values[kFieldHasColor].value.b = mode == kModeObject && target == kTintColor ? 1 : 0;
    values[kFieldMode].value.i = mode;
    targetVariable.ExportField(values[kFieldVariable], kFields[kFieldVariable]);
    values[kFieldTarget].value.i = target;
    values[kFieldCurve].value.i = curve;
    values[kFieldLoop].value.i = loopType;
    duration.ExportField(values[kFieldDuration], kFields[kFieldDuration]);
    startValue.ExportField(values[kFieldStart], kFields[kFieldStart]);
    endValue.ExportField(values[kFieldEnd], kFields[kFieldEnd]);
    const Color* colors[] = {&startColor, &endColor};
    for (int i = 0; i < 2; ++i) {
        float* out = values[kFieldStartColor + i].value.color;
        out[0] = colors[i]->r;
        out[1] = colors[i]->g;
        out[2] = colors[i]->b;
        out[3] = colors[i]->a;
    }
    values[kFieldRewind].value.b = rewindWhenDisabled;
    values[kFieldWhenDisabled].value.b = animateWhenDisabled;
}

// Takes one edited field back. The derived colour flag falls to the default case and is ignored.
// Numbers are stored as given: Apply skips a target out of range, Ease refuses an unknown curve,
// and an unknown loop type plays once.
void AnimationComponent::ReadField(int32_t index, const FieldValue& value) {
    const int32_t pool = GetPool();
    switch (index) {
    case kFieldMode: mode = static_cast<uint8_t>(value.value.i); break;
    case kFieldVariable: targetVariable.ImportField(value, kFields[kFieldVariable], pool); break;
    case kFieldTarget: target = value.value.i; break;
    case kFieldCurve: curve = value.value.i; break;
    case kFieldLoop: loopType = value.value.i; break;
    case kFieldDuration: duration.ImportField(value, kFields[kFieldDuration], pool); break;
    case kFieldStart: startValue.ImportField(value, kFields[kFieldStart], pool); break;
    case kFieldEnd: endValue.ImportField(value, kFields[kFieldEnd], pool); break;
    case kFieldStartColor:
    case kFieldEndColor: {
        const float* in = value.value.color;
        (index == kFieldStartColor ? startColor : endColor) = {in[0], in[1], in[2], in[3]};
        break;
    }
    case kFieldRewind: rewindWhenDisabled = value.value.b; break;
    case kFieldWhenDisabled: animateWhenDisabled = value.value.b; break;
    default: break;
    }
}

// Returns the index of the group chunk, or -1 if it could not be made. Elapsed time and the paused
// flag are not stored, so a saved animation does not remember how far it had run.
int32_t AnimationComponent::Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t) const {
    const int32_t chunk = WriteGroupChunk(archive, kTypeCode, parentChunk);
    if (chunk < 0) return -1;
    WriteByteChunk(archive, kModeTag, mode, chunk);
    WriteValueChunk(archive, kVariableTag, targetVariable, chunk);
    WriteInt32Chunk(archive, kTargetTag, target, chunk);
    WriteInt32Chunk(archive, kCurveTag, curve, chunk);
    WriteInt32Chunk(archive, kLoopTag, loopType, chunk);
    WriteByteChunk(archive, kRewindTag, rewindWhenDisabled, chunk);
    WriteValueChunk(archive, kDurationTag, duration, chunk);
    WriteValueChunk(archive, kReservedTag, reserved, chunk);
    WriteValueChunk(archive, kStartTag, startValue, chunk);
    WriteValueChunk(archive, kEndTag, endValue, chunk);
    WriteColorChunk(archive, kStartColorTag, startColor, chunk);
    WriteColorChunk(archive, kEndColorTag, endColor, chunk);
    WriteByteChunk(archive, kWhenDisabledTag, animateWhenDisabled, chunk);
    return chunk;
}

void AnimationComponent::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    const int32_t pool = GetPool();
    // Write adds a target chunk every time, so its presence tells the tagged form from the old
    // flat record.
    if (archive->FindChild(kTargetTag, chunk) >= 0) {
        mode = ReadByteChunk(archive, chunk, kModeTag, 0);
        ReadValueChunk(archive, chunk, kVariableTag, targetVariable, pool);
        target = ReadInt32Chunk(archive, chunk, kTargetTag, 0);
        curve = ReadInt32Chunk(archive, chunk, kCurveTag, 0);
        loopType = ReadInt32Chunk(archive, chunk, kLoopTag, 0);
        rewindWhenDisabled = ReadByteChunk(archive, chunk, kRewindTag, 0);
        ReadValueChunk(archive, chunk, kDurationTag, duration, pool);
        ReadValueChunk(archive, chunk, kReservedTag, reserved, pool);
        ReadValueChunk(archive, chunk, kStartTag, startValue, pool);
        ReadValueChunk(archive, chunk, kEndTag, endValue, pool);
        startColor = ReadColorChunk(archive, chunk, kStartColorTag);
        endColor = ReadColorChunk(archive, chunk, kEndColorTag);
        animateWhenDisabled = ReadByteChunk(archive, chunk, kWhenDisabledTag, 0);
    } else {
        ReadOldRecord(archive->GetChunkData(chunk), static_cast<size_t>(archive->GetChunkSize(chunk)));
    }
    const Handle<AppRoot> root = GetAppRoot(pool);
    // Only a root in player mode starts the animation on load; under any other root, elapsed keeps
    // the value it had before.
    if (root.IsValid() && root->mode == AppRoot::kModePlayer) Play();
}

// Fields the record holds whole are read; the rest keep their values.
void AnimationComponent::ReadOldRecord(const uint8_t* data, size_t size) {
    // Reset before the null check, so it is 0 even when there is no data. The mode and the rewind
    // flag are not touched here and keep their earlier values.
    animateWhenDisabled = 0;
    if (!data) return;
    // The three choices are signed bytes: 0xFF becomes -1, which Apply ignores as a target.
    if (size >= 1) target = static_cast<int8_t>(data[0]);
    if (size >= 2) curve = static_cast<int8_t>(data[1]);
    if (size >= 3) loopType = static_cast<int8_t>(data[2]);
    // Four 16-byte values start at offsets 8, 24, 40 and 56, and two colours at 72 and 88, which
    // ends the full record at 104. Bytes 3 to 7 are skipped.
    ValueField* fields[] = {&duration, &reserved, &startValue, &endValue};
    for (size_t i = 0; i < 4; ++i) {
        const size_t at = 8 + 16 * i;
        // A record of 60 bytes fills the first three values, the third ending at 56, and leaves
        // the fourth, which would need 72.
        if (size >= at + 16) fields[i]->Unpack(data + at, 16, GetPool());
    }
    Color* colors[] = {&startColor, &endColor};
    for (size_t i = 0; i < 2; ++i) {
        const size_t at = 72 + 16 * i;
        if (size < at + 16) continue;
        float channels[4];
        // Copied bytewise because the record's address need not be aligned for floats.
        std::memcpy(channels, data + at, sizeof(channels));
        *colors[i] = {channels[0], channels[1], channels[2], channels[3]};
    }
}

// Starts a stopped animation at 0 and resumes a paused one where it was. One that has run past its
// end stays there, so playing it again takes Rewind or Stop first.
void AnimationComponent::Play() {
    if (elapsed < 0.0f) elapsed = 0.0f;
    paused = 0;
}

float AnimationComponent::Rewind() {
    const float previous = elapsed;
    // A stopped animation stays stopped, and the negative time returned tells the caller so.
    if (elapsed >= 0.0f) elapsed = 0.0f;
    return previous;
}

void AnimationComponent::Stop() {
    elapsed = -1.0f;
    paused = 0;
}

// Elapsed time is not wrapped at the duration; it keeps growing, and GetNormalizedTime and
// IsFinished work out the pass from it.
void AnimationComponent::Advance(float deltaSeconds) {
    if (!paused) elapsed += deltaSeconds;
}

bool AnimationComponent::HasUsableDuration() const {
    const double d = duration.Evaluate(GetPool());
    return std::isfinite(d) && d > 0.0;
}

bool AnimationComponent::IsFinished() const {
    if (elapsed < 0.0f) return true;
    // Without a usable length even a loop has no pass to repeat.
    if (!HasUsableDuration()) return true;
    if (loopType == kLoop || loopType == kPingPong) return false;
    // Strictly greater: with a duration of 2, an elapsed time of exactly 2 already shows the end
    // value but is not finished until the next advance.
    return static_cast<double>(elapsed) > duration.Evaluate(GetPool());
}

float AnimationComponent::GetNormalizedTime() const {
    const double d = duration.Evaluate(GetPool());
    // Written as a negated comparison so that NaN fails it too. The 1 returned puts the animation
    // at its end value.
    if (!(d > 0.0) || !std::isfinite(d)) return 1.0f;
    const double t = elapsed;
    // A time within 0.00001 of the duration counts as having reached it, so rounding in the summed
    // frame times does not hold back the end.
    if (t < d && std::fabs(t - d) >= 1e-5) return static_cast<float>(t / d);
    if (loopType != kLoop && loopType != kPingPong) return 1.0f;
    // With a duration of 2 and 2.5 elapsed, r is 0.25. A loop returns that; a ping pong is in pass
    // 1, which is odd and runs backwards, so it returns 0.75. At 4.5 it is in pass 2 and returns
    // 0.25 again.
    const double r = std::fmod(t, d) / d;
    if (loopType == kLoop) return static_cast<float>(r);
    // The pass count stays a double: a tiny duration must not overflow an
    // integer conversion.
    const double passes = std::floor(t / d);
    // With 10 elapsed and a duration of 1e-308 the division overflows to infinity, which has no
    // odd or even pass, so the end is used.
    if (!std::isfinite(passes) || !std::isfinite(r)) return 1.0f;
    return static_cast<float>(std::fmod(passes, 2.0) != 0.0 ? 1.0 - r : r);
}

bool AnimationComponent::Ease(int32_t curve, float t, float* factor) {
    // A quarter turn scaled by t, in radians: the last two factors convert to degrees and back and
    // cancel out, so t = 1 gives half of pi.
    const float theta = t * 3.1415927f * 0.5f * 57.295776f * 0.017453292f;
    float e = 0.0f;
    switch (curve) {
    case kLinear: e = t; break;
    case kEaseIn: e = 1.0f - std::cos(theta); break;
    case kEaseOut: e = std::sin(theta); break;
    case kEaseInOut: e = (3.0f - 2.0f * t) * t * t; break;
    // A step, not a blend: the start holds for the first nine tenths, then the value jumps to the
    // end.
    case kClamped: e = t < 0.9f ? 0.0f : 1.0f; break;
    // Dips below 0 before rising: t = 0.3 gives about -0.08.
    case kEaseInOvershoot: e = 2.70158f * t * t * t - 1.70158f * t * t; break;
    case kEaseOutOvershoot: {
        // The ease-in overshoot mirrored about the end, with u running from -1 to 0: t = 0.7 gives
        // about 1.08.
        const float u = t - 1.0f;
        e = 1.0f + 2.70158f * u * u * u + 1.70158f * u * u;
        break;
    }
    case kEaseInOutOvershoot:
        // Each half is scaled to cover half the range, and both formulas give 0.5 at t = 0.5, so
        // the curve has no jump there.
        if (t < 0.5f) {
            e = (2.0f * t) * (2.0f * t) * (7.189819f * t - 2.5949094f) / 2.0f;
        } else {
            const float d = 2.0f * t - 2.0f;
            e = (d * d * (3.5949094f * d + 2.5949094f) + 2.0f) / 2.0f;
        }
        break;
    // The caller's factor is left untouched, so the result must be checked before it is used.
    default: return false;
    }
    *factor = e;
    return true;
}

double AnimationComponent::GetValue() const {
    float e = 0.0f;
    if (!Ease(curve, GetNormalizedTime(), &e)) return 0.0;
    const int32_t pool = GetPool();
    // The factor is not clamped, which lets the overshoot curves pass the ends: from 10 to 20, a
    // factor of 1.08 gives 20.8.
    return startValue.Evaluate(pool) * (1.0 - e) + endValue.Evaluate(pool) * e;
}

Color AnimationComponent::GetColor() const {
    float e = 0.0f;
    if (!Ease(curve, GetNormalizedTime(), &e)) return startColor;
    return LerpColor(startColor, endColor, e);
}

void AnimationComponent::Apply(const Handle<GameObject>& object) {
    if (mode == kModeVariable) {
        // The object plays no part in this mode and may be invalid; without a bound variable
        // nothing is written.
        if (targetVariable.IsBound()) targetVariable.SetValue(GetPool(), GetValue());
        return;
    }
    if (!object.IsValid() || target < 0 || target >= kTargetCount) return;
    // Handled before the switch because it blends colours, where the other targets share one
    // number.
    if (target == kTintColor) {
        SetObjectTint(object, GetColor());
        return;
    }
    const float v = static_cast<float>(GetValue());
    const Handle<GameObject>& parent = object->GetParent();
    switch (target) {
    case kXPosition: {
        // The setter takes both axes, so the current position is read first to keep the other one.
        Vec2 p = object->GetWorldPosition();
        p.x = v;
        object->SetWorldPosition(p);
        break;
    }
    case kYPosition: {
        Vec2 p = object->GetWorldPosition();
        p.y = v;
        object->SetWorldPosition(p);
        break;
    }
    // The value is a world rotation, but only the local one is set, so the parent's is taken off:
    // 90 under a parent at 30 sets 60.
    case kRotation: object->SetLocalRotation(v - (parent.IsValid() ? parent->GetWorldRotation() : 0.0f)); break;
    case kScaleX:
    case kScaleY: {
        // Starts from the world scale of both axes, so the one not animated keeps its size in the
        // world. Animating X to 3 under a parent scaled (2, 4), with a world Y of 4, sets the
        // local scale to (1.5, 1).
        Vec2 desired = object->GetWorldScale();
        (target == kScaleX ? desired.x : desired.y) = v;
        const Vec2 up = parent.IsValid() ? parent->GetWorldScale() : Vec2{1.0f, 1.0f};
        object->SetLocalScale({DivideScale(desired.x, up.x), DivideScale(desired.y, up.y)});
        break;
    }
    case kOpacity: SetObjectOpacity(object, v); break;
    // The local targets need no conversion through the parent; each replaces one component and
    // passes the other back as it is.
    case kLocalXPosition: object->SetLocalPosition({v, object->GetLocalPosition().y}); break;
    case kLocalYPosition: object->SetLocalPosition({object->GetLocalPosition().x, v}); break;
    case kLocalRotation: object->SetLocalRotation(v); break;
    case kLocalScaleX: object->SetLocalScale({v, object->GetLocalScale().y}); break;
    case kLocalScaleY: object->SetLocalScale({object->GetLocalScale().x, v}); break;
    default: break;
    }
}

} // namespace PL
