/*
 * Provides three screen actions: a fade, a shake and a retired camera move that does nothing. Each
 * is described by a field table for the editor and moves its settings between members, field
 * values and archive chunks. The fade hands its work to the root's screen effects and, for the
 * out-and-in type, starts a second fade from Update. The shake puts a temporary object into the
 * current scene and takes it out again from Update. Both therefore need Update calls after Start
 * to finish their work.
 */
#include "engine/actions/FadeScreenAction.h"

#include <cstring>
#include <string>

#include "engine/actions/ActionHelpers.h"
#include "engine/actions/ComponentSequences.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/ImageAsset.h"
#include "engine/media/ScreenEffects.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/ScreenShakeComponent.h"
#include "engine/scene/TimedEffect.h"

namespace PL {

namespace {

constexpr uint32_t kWaitTag = FourCC("WAIT");
constexpr uint32_t kTypeTag = FourCC("FDTP");
constexpr uint32_t kDurationTag = FourCC("FDWS");
constexpr uint32_t kColourTag = FourCC("FDTC");
constexpr uint32_t kHoldTag = FourCC("FDHT");
constexpr uint32_t kUseMaskTag = FourCC("FDM0");
constexpr uint32_t kMaskFieldTag = FourCC("FDM1");
constexpr uint32_t kReverseTag = FourCC("FDRV");
constexpr uint32_t kTintTag = FourCC("FDAT");
// The archive keeps the mask's name under this tag, while kMaskFieldTag names the editor row.
constexpr uint32_t kMaskChunk = FourCC("FDAI");
// The older layout: one record in the action chunk's own data.
constexpr size_t kOlderRecordSize = 42;

// The index is the stored fade type, so the order must not change.
const char* const kFadeTypes[] = {"Fade Out", "Fade In", "Fade to Color", "Fade Out, Fade In"};
// Ties the colour row to every type but "Fade In" (1), where Start takes the colour already on
// screen and ignores the field.
const int32_t kShowColour[] = {0, 2, 3};
const int32_t kShowHold[] = {3};
const int32_t kShowMask[] = {1};
// WriteFields and ReadField address these rows by index, 0 to 8, and hand rows 2 and 4 to the
// value fields. Moving a row means changing both methods.
const FieldDescriptor kFadeFields[] = {
    {kWaitTag, nullptr, FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kTypeTag, "Fade type", FieldKind::STRINGLIST, kFadeTypes, 4, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kDurationTag, "Fade duration", FieldKind::FLOAT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kColourTag, "Target color", FieldKind::COLOR, nullptr, 0, kTypeTag, kShowColour, 3, 0, 0.0f, 0.0f, 0.0f},
    {kHoldTag, "Fade out hold time", FieldKind::FLOAT, nullptr, 0, kTypeTag, kShowHold, 1, 0, 0.0f, 0.0f, 0.0f},
    {kUseMaskTag, "Use fade mask", FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kMaskFieldTag, "Fade mask texture", FieldKind::ASSET_REFERENCE, nullptr, 0, kUseMaskTag, kShowMask, 1, 0, 0.0f,
     0.0f, 0.0f},
    {kReverseTag, "Reverse", FieldKind::BOOLEAN, nullptr, 0, kUseMaskTag, kShowMask, 1, 0, 0.0f, 0.0f, 0.0f},
    {kTintTag, "Animate Tint", FieldKind::BOOLEAN, nullptr, 0, kUseMaskTag, kShowMask, 1, 0, 0.0f, 0.0f, 0.0f},
};
// The row count is written by hand here: 9 must stay equal to the length of kFadeFields, and
// likewise 6 for the shake's table.
const ClassDescriptor kFadeDescriptor = {FadeScreenAction::kTypeCode, "Fade Screen",
                                         "Fades the screen out, in, or to a color.", 9, kFadeFields};
const ActionClassInfo kFadeInfo = {2, &kFadeDescriptor};

// In the order duration, amplitude, frequency, angle. Write and Read pair these tags by index with
// their arrays of members, so all three must keep the same order.
constexpr uint32_t kShakeTags[] = {FourCC("CSDR"), FourCC("CSAM"), FourCC("CSFQ"), FourCC("CSAN")};
constexpr uint32_t kPatternTag = FourCC("CSTP");
const char* const kPatterns[] = {"Random", "Linear"};
const int32_t kShowLinear[] = {1};
// The pattern sits at row 3, between amplitude and frequency, so row numbers do not match the
// indexes of kShakeTags.
const FieldDescriptor kShakeFields[] = {
    {kWaitTag, nullptr, FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("CSDR"), "Duration", FieldKind::FLOAT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("CSAM"), "Amplitude", FieldKind::FLOAT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kPatternTag, "Pattern Type", FieldKind::STRINGLIST, kPatterns, 2, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("CSFQ"), "Frequency", FieldKind::FLOAT, nullptr, 0, kPatternTag, kShowLinear, 1, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("CSAN"), "Angle", FieldKind::FLOAT, nullptr, 0, kPatternTag, kShowLinear, 1, 0, 0.0f, 0.0f, 0.0f},
};
const ClassDescriptor kShakeDescriptor = {ScreenShakeAction::kTypeCode, "Shake Screen",
                                          "Causes the screen to shake at the requested frequency and amplitude", 6,
                                          kShakeFields};
const ActionClassInfo kShakeInfo = {2, &kShakeDescriptor};

const char* const kCameraText = "This action is no longer used.  Use the Camera component to animate the camera instead.";
const FieldDescriptor kCameraFields[] = {
    {FourCC("CMWS"), "Deprecated", FieldKind::LABEL, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};
const ClassDescriptor kCameraDescriptor = {CameraAction::kTypeCode, "Move Camera",
                                           "Deprecated: Use the Camera component instead.", 1, kCameraFields};
const ActionClassInfo kCameraInfo = {2, &kCameraDescriptor};

// Lends a plain pointer to what the root holds, or null when there is no root or no effects
// object. Callers test it and do not keep it beyond the call.
ScreenEffects* EffectsOf(int32_t pool) {
    Handle<AppRoot> root = GetAppRoot(pool);
    return root.IsValid() && root->screenEffects.IsValid() ? root->screenEffects.Get() : nullptr;
}

Handle<AssetDatabase> AssetsOf(int32_t pool) {
    Handle<AppRoot> root = GetAppRoot(pool);
    return root.IsValid() ? root->assetDatabase : Handle<AssetDatabase>();
}

// Keeps the red, green and blue parts, so a fade to the result changes opacity and not hue: (1, 0,
// 0, 1) becomes (1, 0, 0, 0).
Color Transparent(Color colour) {
    colour.a = 0.0f;
    return colour;
}

} // namespace

// Fade Screen

Object* FadeScreenAction::Factory(int32_t pool) { return CreateByIdiom<FadeScreenAction>(pool); }

// These are the settings of a newly made action. They differ from what Read assumes for missing
// chunks: white here but black there, and tint animation on here but off there.
void FadeScreenAction::Init() {
    startTime = -1.0f;
    duration = ValueField::Constant(0.0);
    colour = Color{1.0f, 1.0f, 1.0f, 1.0f};
    wait = 1;
    mask = Handle<ImageAsset>();
    reverse = 0;
    animateTint = 1;
    fadeType = kFadeOutIn;
    hold = ValueField::Constant(0.0);
    useMask = 0;
    secondHalfStarted = 0;
    Action::Init();
}

// Starts the first or sole fade. The times are worked out before the effects object is looked up,
// so IsDone has valid numbers even when there is nothing to draw with.
void FadeScreenAction::Start() {
    // Narrowed to float. Update and IsDone narrow the clock the same way before comparing, so both
    // sides are rounded alike.
    startTime = static_cast<float>(ContextClockTime(*this));
    secondHalfStarted = 0;
    const int32_t pool = GetPool();
    // Evaluated once and kept: a bound variable that changes during the fade does not shift its
    // timing.
    m_seconds = CheckedSeconds(*this, duration.Evaluate(pool), "fade duration");
    // The hold time counts for the out-and-in type alone; for the others it is not evaluated and
    // stays 0.
    m_holdSeconds = fadeType == kFadeOutIn ? CheckedSeconds(*this, hold.Evaluate(pool), "hold time") : 0.0;
    ScreenEffects* effects = EffectsOf(pool);
    if (!effects) return;
    // Fading in means taking the present cover colour to zero opacity, whichever action put it
    // there.
    const Color target = fadeType == kFadeIn ? Transparent(effects->GetFadeColor()) : colour;
    // Tint animation is asked for only when there is a mask to go with it.
    effects->StartFade(mask, reverse, animateTint && mask.IsValid() ? 1 : 0, target, static_cast<float>(m_seconds));
}

// Starts the way back of an out-and-in fade, once; the other types are left to run by themselves.
void FadeScreenAction::Update() {
    if (fadeType != kFadeOutIn || secondHalfStarted) return;
    ScreenEffects* effects = EffectsOf(GetPool());
    if (!effects) return;
    const double now = static_cast<float>(ContextClockTime(*this));
    const double d = m_seconds;
    // The fade runs on the root's game time, whatever clock the action reads.
    if (now > d + static_cast<double>(startTime) + m_holdSeconds && effects->GetFadeProgress() >= 1.0f) {
        // The way back has the same duration, the reverse flag inverted, and the action's own
        // colour at zero opacity as its target.
        effects->StartFade(mask, reverse ? 0 : 1, animateTint && mask.IsValid() ? 1 : 0, Transparent(colour),
                           static_cast<float>(d));
        secondHalfStarted = 1;
    }
}

// A single fade is done one duration after the start. The out-and-in type needs two durations and
// the hold: with a start at 10, a duration of 2 and a hold of 1, that is 10 + 4 + 1 = 15.
bool FadeScreenAction::IsDone() const {
    const double d = m_seconds;
    const double now = static_cast<float>(ContextClockTime(*this));
    if (fadeType != kFadeOutIn) return now >= static_cast<double>(startTime) + d;
    // Never done before the way back has started: the screen would stay covered.
    return secondHalfStarted && now >= static_cast<double>(startTime) + 2.0 * d + m_holdSeconds;
}

// Stores each setting in a child chunk of its own. The type child must be among them, since Read
// takes its absence as the sign of the older layout.
void FadeScreenAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    const int32_t chunk = WriteMarkerChunk(archive, kTypeCode, parentChunk);
    if (chunk < 0) return;
    archive->AddChunk(kTypeTag, chunk, &fadeType, 4, true);
    WriteValueFieldChunk(archive, kDurationTag, chunk, duration);
    const float rgba[4] = {colour.r, colour.g, colour.b, colour.a};
    archive->AddChunk(kColourTag, chunk, rgba, sizeof rgba, true);
    WriteValueFieldChunk(archive, kHoldTag, chunk, hold);
    archive->AddChunk(kUseMaskTag, chunk, &useMask, 1, true);
    archive->AddChunk(kReverseTag, chunk, &reverse, 1, true);
    archive->AddChunk(kTintTag, chunk, &animateTint, 1, true);
    archive->AddChunk(kWaitTag, chunk, &wait, 1, true);
    // The mask is saved by name, not by content; Read looks the name up in the asset database.
    WriteAssetNameChild(archive, chunk, kMaskChunk, mask.IsValid() ? mask->GetName() : nullptr);
}

// Reads either layout into the same members, then resolves the mask name, a step that both share.
void FadeScreenAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    const int32_t pool = GetPool();
    const int32_t typeChunk = archive->FindChild(kTypeTag, chunk);
    bool older = false;
    if (typeChunk < 0) {
        // A shorter record counts as missing: the members keep their values.
        uint8_t record[kOlderRecordSize];
        // Offsets in the record: wait at 0, the packed duration from 8, four colour floats from 24
        // to 39, reverse at 40 and tint at 41, which makes 42 bytes.
        if (archive->ReadChunkFixed(chunk, record, sizeof record)) {
            older = true;
            wait = record[0];
            duration.Unpack(record + 8, ValueField::kPackedSize, pool);
            float rgba[4];
            // Copied bytewise, because a byte array need not be aligned for floats.
            std::memcpy(rgba, record + 24, sizeof rgba);
            colour = Color{rgba[0], rgba[1], rgba[2], rgba[3]};
            reverse = record[40];
            animateTint = record[41];
            // The older record has no type, so it follows from the opacity: an alpha of 0 means a
            // fade in, and any other value, such as 0.5, a fade out.
            fadeType = colour.a != 0.0f ? kFadeOut : kFadeIn;
        }
    } else {
        // Defaults go in ahead of the reads in this branch, so settings from before the load do
        // not linger where a child is missing.
        fadeType = kFadeOutIn;
        archive->ReadChunkValue(typeChunk, &fadeType);
        ReadValueFieldOr(archive, kDurationTag, chunk, duration, pool, 0.0);
        float rgba[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        if (!archive->ReadChunkFixed(archive->FindChild(kColourTag, chunk), rgba, sizeof rgba)) {
            // Set again after a failed read, so the colour is opaque black whatever the buffer
            // holds by then.
            rgba[0] = rgba[1] = rgba[2] = 0.0f;
            rgba[3] = 1.0f;
        }
        colour = Color{rgba[0], rgba[1], rgba[2], rgba[3]};
        ReadValueFieldOr(archive, kHoldTag, chunk, hold, pool, 0.0);
        useMask = reverse = animateTint = 0;
        wait = 1;
        archive->ReadChunkValue(archive->FindChild(kUseMaskTag, chunk), &useMask);
        archive->ReadChunkValue(archive->FindChild(kReverseTag, chunk), &reverse);
        archive->ReadChunkValue(archive->FindChild(kTintTag, chunk), &animateTint);
        archive->ReadChunkValue(archive->FindChild(kWaitTag, chunk), &wait);
    }
    bool found = false;
    // A missing child reads as "none". That and an empty name both mean no mask, and the mask
    // member is then left as it was.
    const std::string name = ReadTextChild(archive, chunk, kMaskChunk, "none");
    Handle<AssetDatabase> assets = AssetsOf(pool);
    if (name != "none" && !name.empty() && assets.IsValid()) {
        Handle<ImageAsset> image = assets->FindOrCreate<ImageAsset>(name.c_str(), false);
        if (image.IsValid()) {
            mask = image;
            found = true;
        }
    }
    // The older layout has no mask switch, so the switch is on exactly when the named image was
    // obtained.
    if (older) useMask = found ? 1 : 0;
}

const ActionClassInfo* FadeScreenAction::GetActionClassInfo() const { return &kFadeInfo; }

// Evaluates the duration at the time of the call, so a bound variable shows its present value, as
// in "Fade In in 2 seconds".
Handle<StringObject> FadeScreenAction::Describe() {
    return SetDescription("%s in %g seconds", OptionName(kFadeTypes, 4, fadeType), duration.Evaluate(GetPool()));
}

// Fills one entry for each row of kFadeFields, so values must point to at least nine entries;
// there is no null test here.
void FadeScreenAction::WriteFields(FieldValue* values) {
    values[0].value.b = wait;
    values[1].value.i = fadeType;
    duration.ExportField(values[2], kFadeFields[2]);
    values[3].value.color[0] = colour.r;
    values[3].value.color[1] = colour.g;
    values[3].value.color[2] = colour.b;
    values[3].value.color[3] = colour.a;
    hold.ExportField(values[4], kFadeFields[4]);
    values[5].value.b = useMask;
    values[6].valueIsText = 1;
    SetFieldText(values[6], mask.IsValid() ? mask->GetName() : "");
    values[7].value.b = reverse;
    values[8].value.b = animateTint;
}

// Switches are reduced to 0 or 1, as they are saved as single bytes. An index outside the table is
// ignored.
void FadeScreenAction::ReadField(int32_t index, const FieldValue& value) {
    const int32_t pool = GetPool();
    switch (index) {
    case 0: wait = value.value.b ? 1 : 0; break;
    case 1: fadeType = value.value.i; break;
    case 2: duration.ImportField(value, kFadeFields[2], pool); break;
    case 3: colour = Color{value.value.color[0], value.value.color[1], value.value.color[2], value.value.color[3]}; break;
    case 4: hold.ImportField(value, kFadeFields[4], pool); break;
    case 5: useMask = value.value.b ? 1 : 0; break;
    case 6: {
        const char* name = FieldText(value);
        Handle<AssetDatabase> assets = AssetsOf(pool);
        // An empty name or a missing asset database leaves the present mask in place.
        if (name[0] == '\0' || !assets.IsValid()) break;
        Handle<ImageAsset> found = assets->FindOrCreate<ImageAsset>(name, true);
        if (found.IsValid()) mask = found;
        break;
    }
    case 7: reverse = value.value.b ? 1 : 0; break;
    case 8: animateTint = value.value.b ? 1 : 0; break;
    default: break;
    }
}

// Shake Screen

Object* ScreenShakeAction::Factory(int32_t pool) { return CreateByIdiom<ScreenShakeAction>(pool); }

// An empty shake handle doubles as the "done" state, so an action that has not been started counts
// as done.
void ScreenShakeAction::Init() {
    wait = 0;
    effectObject = Handle<GameObject>();
    shake = Handle<ScreenShakeComponent>();
    duration = ValueField::Constant(0.0);
    frequency = ValueField::Constant(0.0);
    amplitude = ValueField::Constant(0.0);
    angle = ValueField::Constant(0.0);
    pattern = 0;
    Action::Init();
}

// Returning early leaves the shake handle empty, so IsDone holds at once and an unusable duration
// or a missing scene does not keep the action waiting.
void ScreenShakeAction::Start() {
    Handle<Scene> scene = GetCurrentScene(GetPool());
    if (!scene.IsValid()) return;
    const double seconds = duration.Evaluate(GetPool());
    if (!IsUsableSeconds(seconds)) {
        WarnActionNumber(*this, "duration", seconds, "the screen does not shake");
        return;
    }
    // The shake lives in a component on an object made just for it. The component is set up and
    // started before the object joins the scene. Pattern 0, "Random", is passed on as 1 and any
    // other pattern as 0.
    effectObject = NewObject<GameObject>(GetPool());
    shake = effectObject->AddComponent<ScreenShakeComponent>();
    // The fields are read now: a later change of a bound variable leaves a
    // running shake alone.
    shake->SetParameters(duration, amplitude, frequency, angle, pattern == 0 ? 1 : 0);
    shake->Start();
    effectObject->SetName("Camera Shake Effect");
    scene->AddObject(effectObject);
}

// Waits while the shake is active, then removes the temporary object and drops both handles. With
// nothing started it just clears empty handles.
void ScreenShakeAction::Update() {
    if (effectObject.IsValid() && shake.IsValid() && shake->IsActive()) return;
    Handle<Scene> scene = GetCurrentScene(GetPool());
    if (scene.IsValid() && effectObject.IsValid()) scene->RemoveObject(effectObject);
    effectObject = Handle<GameObject>();
    shake = Handle<ScreenShakeComponent>();
}

// Follows the handle that Update clears, not the component's own state, so the action ends after
// the clean-up step and not before it.
bool ScreenShakeAction::IsDone() const { return !shake.IsValid(); }

void ScreenShakeAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    const int32_t chunk = WriteMarkerChunk(archive, kTypeCode, parentChunk);
    if (chunk < 0) return;
    archive->AddChunk(kWaitTag, chunk, &wait, 1, true);
    const ValueField* numbers[] = {&duration, &amplitude, &frequency, &angle};
    for (size_t i = 0; i < 4; ++i) WriteValueFieldChunk(archive, kShakeTags[i], chunk, *numbers[i]);
    archive->AddChunk(kPatternTag, chunk, &pattern, 4, true);
}

void ScreenShakeAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    // The duration child marks a readable chunk; without it the action keeps its settings.
    if (!archive.IsValid() || chunk < 0 || archive->FindChild(kShakeTags[0], chunk) < 0) return;
    // Only the saved settings are set here; a shake that is already running keeps its object and
    // handles.
    wait = 0;
    pattern = 0;
    archive->ReadChunkValue(archive->FindChild(kWaitTag, chunk), &wait);
    // Same order as kShakeTags and the array in Write. A missing number falls back to 0.
    ValueField* numbers[] = {&duration, &amplitude, &frequency, &angle};
    for (size_t i = 0; i < 4; ++i) ReadValueFieldOr(archive, kShakeTags[i], chunk, *numbers[i], GetPool(), 0.0);
    archive->ReadChunkValue(archive->FindChild(kPatternTag, chunk), &pattern);
}

const ActionClassInfo* ScreenShakeAction::GetActionClassInfo() const { return &kShakeInfo; }

Handle<StringObject> ScreenShakeAction::Describe() {
    return SetDescription("%s shake for %g seconds", OptionName(kPatterns, 2, pattern), duration.Evaluate(GetPool()));
}

// Needs six entries, one for each row of kShakeFields, with the pattern at 3.
void ScreenShakeAction::WriteFields(FieldValue* values) {
    values[0].value.b = wait;
    duration.ExportField(values[1], kShakeFields[1]);
    amplitude.ExportField(values[2], kShakeFields[2]);
    values[3].value.i = pattern;
    frequency.ExportField(values[4], kShakeFields[4]);
    angle.ExportField(values[5], kShakeFields[5]);
}

void ScreenShakeAction::ReadField(int32_t index, const FieldValue& value) {
    const int32_t pool = GetPool();
    switch (index) {
    case 0: wait = value.value.b ? 1 : 0; break;
    case 1: duration.ImportField(value, kShakeFields[1], pool); break;
    case 2: amplitude.ImportField(value, kShakeFields[2], pool); break;
    case 3: pattern = value.value.i; break;
    case 4: frequency.ImportField(value, kShakeFields[4], pool); break;
    case 5: angle.ImportField(value, kShakeFields[5], pool); break;
    default: break;
    }
}

// Move Camera

Object* CameraAction::Factory(int32_t pool) { return CreateByIdiom<CameraAction>(pool); }

// Writes a bare marker, which keeps the action's place among its siblings in the archive. It has
// no settings, so Read has nothing to take.
void CameraAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    WriteMarkerChunk(archive, kTypeCode, parentChunk);
}

void CameraAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    (void)archive;
    (void)chunk;
}

const ActionClassInfo* CameraAction::GetActionClassInfo() const { return &kCameraInfo; }

Handle<StringObject> CameraAction::Describe() {
    // The sentence is passed as an argument and not as the format, so a percent sign added to it
    // later would stay plain text.
    return SetDescription("%s", "Does nothing. Use Camera component instead.");
}

// The one row is a label, so the notice is filled in as text; ReadField ignores whatever comes
// back.
void CameraAction::WriteFields(FieldValue* values) {
    values[0].valueIsText = 1;
    SetFieldText(values[0], kCameraText);
}

void CameraAction::ReadField(int32_t index, const FieldValue& value) {
    (void)index;
    (void)value;
}

} // namespace PL
