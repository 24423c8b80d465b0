/*
 * Two actions that work with animations on game objects. AnimateAction gives an object a new
 * AnimationComponent, copies its own settings into it, plays it, and reports done once that
 * component has ended and been removed or its object is gone. SetAnimationFrameAction adds no
 * component: Start walks the target's components and sends each kind the commands it supports.
 * Both read two file forms, chunks per field and an older fixed record, and exchange their fields
 * with an editor through descriptor tables whose row order matches the field indices.
 */
#include "engine/actions/AnimateAction.h"

#include <cstring>
#include <vector>

#include "engine/actions/ActionHelpers.h"
#include "engine/actions/ComponentSequences.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/GameObjectReference.h"
#include "engine/core/NumberToInt.h"
#include "engine/scene/AnimationComponent.h"
#include "engine/scene/FlipbookComponent.h"
#include "engine/scene/FrameAnimationComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/TimedEffect.h"

namespace PL {

namespace {

// Row numbers of kAnimateFields and of the value arrays in WriteFields and ReadField. The order
// must agree with the table, so a new field goes into both at the same place.
enum AnimateField {
    kWaitField = 0,
    kHasColorField,
    kModeField,
    kTargetField,
    kVariableField,
    kPropertyField,
    kCurveField,
    kLoopField,
    kDurationField,
    kStartValueField,
    kEndValueField,
    kStartColorField,
    kEndColorField,
    kWhenDisabledField,
    kAnimateFieldCount
};

// A choice is stored as its position in these lists, and that number goes into the file:
// reordering a list changes what saved actions do. Rotation, for instance, is targetProperty 2.
const char* const kModes[] = {"Object", "Variable"};
const char* const kProperties[] = {"X Position",       "Y Position",       "Rotation",       "Scale X",
                                   "Scale Y",          "Tint Color",       "Opacity",        "Local X Position",
                                   "Local Y Position", "Local Rotation",   "Local Scale X",  "Local Scale Y"};
const char* const kCurves[] = {"Linear",  "Ease In",           "Ease Out",           "Ease In and Out",
                               "Clamped", "Ease In Overshoot", "East Out Overshoot", "Ease In and Out Overshoot"};
const char* const kLoops[] = {"Once", "Loop", "Ping Pong"};
const int32_t kZeroShows[] = {0};
const int32_t kOneShows[] = {1};
// Serves three purposes: the mode row's code, the condition for rows that depend on the mode, and
// the chunk whose presence tells Read that the file has the newer form.
constexpr uint32_t kModeTag = FourCC("ANMO");
constexpr uint32_t kHasColorTag = FourCC("HCOL");

// The when argument names the field a row depends on, and shows lists the values that reveal it.
// The length is passed as 1 whenever shows is set, so each such list must hold exactly one value.
#define PL_FIELD(code, label, kind, options, count, when, shows) \
    {FourCC(code), label, FieldKind::kind, options, count, when, shows, (shows) ? 1u : 0u, 0, 0.0f, 0.0f, 0.0f}
// The number rows and the colour rows depend on HCOL in opposite ways, so either Start Value and
// End Value are shown or the two colours.
const FieldDescriptor kAnimateFields[] = {
    PL_FIELD("WAIT", nullptr, BOOLEAN, nullptr, 0, 0, nullptr),
    PL_FIELD("HCOL", nullptr, BOOLEAN, nullptr, 0, 0, nullptr),
    PL_FIELD("ANMO", "Mode", STRINGLIST, kModes, 2, 0, nullptr),
    PL_FIELD("ANTO", "Target object", OBJECT_REFERENCE, nullptr, 0, kModeTag, kZeroShows),
    PL_FIELD("TVAR", "Target variable", FLOAT, nullptr, 0, kModeTag, kOneShows),
    PL_FIELD("ANTG", "Target", STRINGLIST, kProperties, 12, kModeTag, kZeroShows),
    PL_FIELD("ANCV", "Type", STRINGLIST, kCurves, 8, 0, nullptr),
    PL_FIELD("ANLP", "Loop Type", STRINGLIST, kLoops, 3, 0, nullptr),
    PL_FIELD("ANDR", "Duration", FLOAT, nullptr, 0, 0, nullptr),
    PL_FIELD("ANSV", "Start Value", FLOAT, nullptr, 0, kHasColorTag, kZeroShows),
    PL_FIELD("ANEV", "End Value", FLOAT, nullptr, 0, kHasColorTag, kZeroShows),
    PL_FIELD("ANSC", "Start Color", COLOR, nullptr, 0, kHasColorTag, kOneShows),
    PL_FIELD("ANEC", "End Color", COLOR, nullptr, 0, kHasColorTag, kOneShows),
    PL_FIELD("ANRD", "Animate when target is disabled", BOOLEAN, nullptr, 0, 0, nullptr),
};
const ClassDescriptor kAnimateDescriptor = {AnimateAction::kTypeCode, "Animate", "Animates a target value over time.",
                                            kAnimateFieldCount, kAnimateFields};
const ActionClassInfo kAnimateInfo = {2, &kAnimateDescriptor};

const char* const kCommands[] = {"Set Frame", "Pause", "Play", "Rewind"};
// Same code as the loop type in the Animate table. The two do not clash, because chunks are
// searched for under their own action's chunk.
constexpr uint32_t kCommandTag = FourCC("ANLP");
const int32_t kSetFrameShows[] = {0};
// The clip options follow the target's first frame animation.
FieldDescriptor g_controlFields[] = {
    PL_FIELD("SETO", "Target object", OBJECT_REFERENCE, nullptr, 0, 0, nullptr),
    PL_FIELD("ANLP", "Animation Command", STRINGLIST, kCommands, 4, 0, nullptr),
    PL_FIELD("SEAF", "Frame", INTEGER, nullptr, 0, kCommandTag, kSetFrameShows),
    PL_FIELD("ANSL", "Clip", AUTOCOMPLETE_STRING, nullptr, 0, 0, nullptr),
};
#undef PL_FIELD
const ClassDescriptor kControlDescriptor = {SetAnimationFrameAction::kTypeCode, "Control Animation Action",
                                            "Allows animations to be controlled.", 4, g_controlFields};
const ActionClassInfo kControlInfo = {1, &kControlDescriptor};

// One list for all actions of this class. GetActionClassInfo refills it on each call, so it
// describes the action asked last.
ActionOptionList& ClipOptions() {
    static ActionOptionList list;
    return list;
}

Handle<Scene> SceneOf(int32_t pool) { return HasAppRoot(pool) ? GetCurrentScene(pool) : Handle<Scene>(); }

void WriteColorChunk(const Handle<Archive>& archive, uint32_t tag, int32_t parent, const Color& color) {
    const float values[4] = {color.r, color.g, color.b, color.a};
    archive->AddChunk(tag, parent, values, sizeof values, true);
}

Color ReadColorChunk(const Handle<Archive>& archive, uint32_t tag, int32_t parent) {
    float values[4];
    // Missing (or short): opaque black, as older files meant.
    if (!archive->ReadChunkFixed(archive->FindChild(tag, parent), values, sizeof values))
        return Color{0.0f, 0.0f, 0.0f, 1.0f};
    return Color{values[0], values[1], values[2], values[3]};
}

// Copied as bytes, since a position in the record need not be aligned for a float.
Color ColorFrom(const uint8_t* bytes) {
    float values[4];
    std::memcpy(values, bytes, sizeof values);
    return Color{values[0], values[1], values[2], values[3]};
}

int32_t ReadInt(const Handle<Archive>& archive, uint32_t tag, int32_t parent) {
    int32_t value = 0;
    if (!archive->ReadChunkValue(archive->FindChild(tag, parent), &value)) value = 0;
    return value;
}

uint8_t ReadByte(const Handle<Archive>& archive, uint32_t tag, int32_t parent) {
    uint8_t value = 0;
    if (!archive->ReadChunkValue(archive->FindChild(tag, parent), &value)) value = 0;
    return value;
}

} // namespace

// Animate

Object* AnimateAction::Factory(int32_t pool) { return CreateByIdiom<AnimateAction>(pool); }

void AnimateAction::Init() {
    targetProperty = 0;
    curve = 0;
    loopType = 0;
    duration = ValueField();
    startValue = ValueField();
    endValue = ValueField();
    // White here, while a file without a colour chunk reads as opaque black.
    startColor = Color{1.0f, 1.0f, 1.0f, 1.0f};
    endColor = Color{1.0f, 1.0f, 1.0f, 1.0f};
    waitFlag = 0;
    target = GameObjectReference::Create(GameObjectReference::kNone, GetPool());
    placed = Handle<AnimationComponent>();
    targetVariable = ValueField();
    mode = 0;
    animateWhenDisabled = 0;
    m_carrierId = 0;
    Action::Init();
}

// Looks the owner up by id on each call, so an object that has left the scene gives an empty
// handle. Owner id 0 stands for no owner, as in a default ActionContext.
Handle<GameObject> AnimateAction::FindOwner() const {
    const uint64_t owner = GetContextOwnerId();
    Handle<Scene> scene = SceneOf(GetPool());
    return owner != 0 && scene.IsValid() ? scene->FindObjectById(owner) : Handle<GameObject>();
}

// Forgets the component without removing it from its object; IsDone turns true by this.
void AnimateAction::Release() {
    placed = Handle<AnimationComponent>();
    m_carrierId = 0;
}

// Picks a carrier for the component: the target object in mode 0, the context's owner in mode 1,
// where a variable is animated and no target object is needed. If no component is placed or still
// watched, IsDone is true right away and the sequence moves on.
void AnimateAction::Start() {
    const int32_t pool = GetPool();
    Handle<GameObject> object = ResolveObject(target);
    if (!object.IsValid() && targetVariable.variableId == 0) return;
    Handle<GameObject> carrier;
    if (mode == 0 && object.IsValid()) {
        carrier = object;
    } else if (mode == 1 && targetVariable.variableId != 0) {
        carrier = FindOwner();
    }
    // An earlier component stays on its object; only the newest is watched.
    if (carrier.IsValid()) {
        placed = carrier->AddComponent<AnimationComponent>();
        m_carrierId = placed.IsValid() ? carrier->GetUniqueId() : 0;
        if (placed.IsValid() && mode == 1) placed->targetVariable = targetVariable;
    }
    // Still set without a carrier when an earlier Start's component is being watched; that one is
    // then set up and played again.
    if (!placed.IsValid()) return;
    AnimationComponent& animation = *placed;
    animation.mode = mode;
    animation.target = targetProperty;
    animation.curve = curve;
    animation.loopType = loopType;
    // The duration is evaluated here only as a check. A usable one is passed on as the field
    // itself, an unusable one becomes a constant 0 with a warning, whereas start and end values
    // are evaluated now and fixed: a variable worth 3 at this moment stays 3 for this run.
    const double seconds = duration.Evaluate(pool);
    if (IsUsableSeconds(seconds)) {
        animation.duration = duration;
    } else {
        WarnActionNumber(*this, "duration", seconds, "it jumps to its end value");
        animation.duration = ValueField::Constant(0.0);
    }
    animation.startValue = ValueField::Constant(startValue.Evaluate(pool));
    animation.endValue = ValueField::Constant(endValue.Evaluate(pool));
    animation.startColor = startColor;
    animation.endColor = endColor;
    animation.animateWhenDisabled = animateWhenDisabled;
    animation.Play();
}

void AnimateAction::Update() {
    if (!placed.IsValid()) return;
    Handle<Scene> scene = SceneOf(GetPool());
    // The carrier is looked up by its id before the component is touched: an object that is gone
    // has no component to remove, so the action just lets go and counts as done.
    Handle<GameObject> carrier = scene.IsValid() && m_carrierId != 0 ? scene->FindObjectById(m_carrierId)
                                                                     : Handle<GameObject>();
    if (!carrier.IsValid()) {
        Release();
        return;
    }
    // While this holds the action stays undone, so a sequence waiting for it stays here as long as
    // the component runs.
    if (placed->IsRunning()) return;
    carrier->RemoveComponentByHandle(Handle<GameComponent>(placed));
    Release();
}

bool AnimateAction::IsDone() const { return !placed.IsValid(); }

// Each setting gets its own chunk beneath the action's marker chunk. Widths must match Read: flags
// and mode take 1 byte; property, curve and loop type take 4. The colour switch is left out
// because it follows from mode and property.
void AnimateAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    const int32_t chunk = WriteMarkerChunk(archive, kTypeCode, parentChunk);
    if (chunk < 0) return;
    archive->AddChunk(FourCC("WAIT"), chunk, &waitFlag, 1, true);
    archive->AddChunk(kModeTag, chunk, &mode, 1, true);
    WriteReferenceChunk(archive, FourCC("ANTO"), chunk, target);
    WriteValueFieldChunk(archive, FourCC("TVAR"), chunk, targetVariable);
    archive->AddChunk(FourCC("ANTG"), chunk, &targetProperty, 4, true);
    archive->AddChunk(FourCC("ANCV"), chunk, &curve, 4, true);
    archive->AddChunk(FourCC("ANLP"), chunk, &loopType, 4, true);
    WriteValueFieldChunk(archive, FourCC("ANDR"), chunk, duration);
    WriteValueFieldChunk(archive, FourCC("ANSV"), chunk, startValue);
    WriteValueFieldChunk(archive, FourCC("ANEV"), chunk, endValue);
    WriteColorChunk(archive, FourCC("ANSC"), chunk, startColor);
    WriteColorChunk(archive, FourCC("ANEC"), chunk, endColor);
    archive->AddChunk(FourCC("ANRD"), chunk, &animateWhenDisabled, 1, true);
}

void AnimateAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    const int32_t pool = GetPool();
    // Write adds the mode chunk even for mode 0, so its absence marks the older form.
    if (archive->FindChild(kModeTag, chunk) >= 0) {
        waitFlag = ReadByte(archive, FourCC("WAIT"), chunk);
        mode = ReadByte(archive, FourCC("ANMO"), chunk) ? 1 : 0;
        animateWhenDisabled = ReadByte(archive, FourCC("ANRD"), chunk);
        ReadReferenceInto(archive, FourCC("ANTO"), chunk, target, pool);
        targetProperty = ReadInt(archive, FourCC("ANTG"), chunk);
        curve = ReadInt(archive, FourCC("ANCV"), chunk);
        loopType = ReadInt(archive, FourCC("ANLP"), chunk);
        // A missing value field is left as it was.
        ReadValueFieldChunk(archive, FourCC("TVAR"), chunk, targetVariable, pool);
        ReadValueFieldChunk(archive, FourCC("ANDR"), chunk, duration, pool);
        ReadValueFieldChunk(archive, FourCC("ANSV"), chunk, startValue, pool);
        ReadValueFieldChunk(archive, FourCC("ANEV"), chunk, endValue, pool);
        startColor = ReadColorChunk(archive, FourCC("ANSC"), chunk);
        endColor = ReadColorChunk(archive, FourCC("ANEC"), chunk);
        return;
    }
    // The older form: one fixed record; a shorter one counts as missing.
    uint8_t record[kOldRecordSize];
    if (!archive->ReadChunkFixed(chunk, record, sizeof record)) return;
    // Signed bytes: 255 in the record becomes -1, not 255.
    targetProperty = static_cast<int8_t>(record[0]);
    curve = static_cast<int8_t>(record[1]);
    loopType = static_cast<int8_t>(record[2]);
    duration.Unpack(record + 8, ValueField::kPackedSize, pool);
    // Start value at 40 and end value at 56, then two colours of 16 bytes each from 72 to 103, the
    // target value in 104 to 111 and the wait flag at 112. mode and targetVariable are not read
    // from this record and keep their values.
    startValue.Unpack(record + 40, ValueField::kPackedSize, pool);
    endValue.Unpack(record + 56, ValueField::kPackedSize, pool);
    startColor = ColorFrom(record + 72);
    endColor = ColorFrom(record + 88);
    uint64_t targetValue = 0;
    std::memcpy(&targetValue, record + 104, 8);
    if (!target.IsValid()) target = GameObjectReference::Create(targetValue, pool);
    target->SetValue(targetValue);
    waitFlag = record[112];
    animateWhenDisabled = 0;
}

const ActionClassInfo* AnimateAction::GetActionClassInfo() const { return &kAnimateInfo; }

// Evaluates the duration now, so the text shows the value it has at the time of the call.
Handle<StringObject> AnimateAction::Describe() {
    return SetDescription("Animate %s's %s in %g seconds (%s, %s)", DescribedName(ResolveObject(target)),
                          OptionName(kProperties, 12, targetProperty), duration.Evaluate(GetPool()),
                          OptionName(kLoops, 3, loopType), OptionName(kCurves, 8, curve));
}

void AnimateAction::WriteFields(FieldValue* values) {
    values[kWaitField].value.b = waitFlag;
    // Derived, not stored: 1 only when an object's tint colour is animated, which swaps the value
    // rows for the colour rows. Variable mode gives 0 whatever the property, so it keeps the
    // number rows.
    values[kHasColorField].value.b = mode == 0 && targetProperty == AnimationComponent::kTintColor ? 1 : 0;
    values[kModeField].value.i = mode;
    values[kTargetField].value.id = GameObjectReference::GetTargetId(target, GetPool());
    targetVariable.ExportField(values[kVariableField], kAnimateFields[kVariableField]);
    values[kVariableField].constantOnly = 2; // a variable, never a constant
    values[kPropertyField].value.i = targetProperty;
    values[kCurveField].value.i = curve;
    values[kLoopField].value.i = loopType;
    duration.ExportField(values[kDurationField], kAnimateFields[kDurationField]);
    startValue.ExportField(values[kStartValueField], kAnimateFields[kStartValueField]);
    endValue.ExportField(values[kEndValueField], kAnimateFields[kEndValueField]);
    // Relies on kEndColorField following kStartColorField directly: i = 0 fills row 11, i = 1 row
    // 12.
    const Color* colors[] = {&startColor, &endColor};
    for (int i = 0; i < 2; ++i) {
        float* out = values[kStartColorField + i].value.color;
        out[0] = colors[i]->r;
        out[1] = colors[i]->g;
        out[2] = colors[i]->b;
        out[3] = colors[i]->a;
    }
    values[kWhenDisabledField].value.b = animateWhenDisabled;
}

void AnimateAction::ReadField(int32_t index, const FieldValue& value) {
    const int32_t pool = GetPool();
    const float* c = value.value.color;
    switch (index) {
    case kWaitField: waitFlag = value.value.b ? 1 : 0; break;
    case kModeField: mode = value.value.i != 0 ? 1 : 0; break;
    case kTargetField: GameObjectReference::SetTargetId(target, value.value.id); break;
    case kVariableField: targetVariable.ImportField(value, kAnimateFields[index], pool); break;
    case kPropertyField: targetProperty = value.value.i; break;
    case kCurveField: curve = value.value.i; break;
    case kLoopField: loopType = value.value.i; break;
    case kDurationField: duration.ImportField(value, kAnimateFields[index], pool); break;
    case kStartValueField: startValue.ImportField(value, kAnimateFields[index], pool); break;
    case kEndValueField: endValue.ImportField(value, kAnimateFields[index], pool); break;
    case kStartColorField: startColor = Color{c[0], c[1], c[2], c[3]}; break;
    case kEndColorField: endColor = Color{c[0], c[1], c[2], c[3]}; break;
    case kWhenDisabledField: animateWhenDisabled = value.value.b ? 1 : 0; break;
    default: break; // the colour switch is always derived
    }
}

// Control Animation

Object* SetAnimationFrameAction::Factory(int32_t pool) { return CreateByIdiom<SetAnimationFrameAction>(pool); }

// A clip of -1 means none has been chosen, and the Play command then runs the component without
// naming one.
void SetAnimationFrameAction::Init() {
    target = GameObjectReference::Create(GameObjectReference::kNone, GetPool());
    frame = ValueField();
    command = kPlay;
    clip = -1;
    m_clipName.clear();
    Action::Init();
}

// Sends the command to each frame animation, flipbook and animation component on the target. The
// frame number and the clip matter only to frame animations; Set Frame passes the other two kinds
// by.
void SetAnimationFrameAction::Start() {
    const int32_t pool = GetPool();
    Handle<GameObject> object = ResolveObject(target);
    if (!object.IsValid()) return;
    const float clockTime = static_cast<float>(ContextClockTime(*this));
    // A copy: a component's own work must not change the list walked.
    const std::vector<Handle<GameComponent>> components = object->GetComponents();
    for (const Handle<GameComponent>& component : components) {
        if (!component.IsValid()) continue;
        const uint32_t type = component->GetTypeCode();
        if (type == FrameAnimationComponent::kTypeCode) {
            auto* clips = static_cast<FrameAnimationComponent*>(component.Get());
            // With Play, clip -1 calls Play and clip 2 calls PlaySequence(2). Rewind goes to frame
            // 0 through SetFrame.
            if (command == kSetFrame) clips->SetFrame(NumberToInt32(frame.Evaluate(pool)));
            else if (command == kPause) clips->Stop();
            else if (command == kPlay && clip == -1) clips->Play();
            else if (command == kPlay) clips->PlaySequence(clip);
            else if (command == kRewind) clips->SetFrame(0);
        } else if (type == FlipbookComponent::kTypeCode) {
            auto* flipbook = static_cast<FlipbookComponent*>(component.Get());
            if (command == kPause) flipbook->Pause();
            else if (command == kPlay) flipbook->Play(clockTime);
            else if (command == kRewind) flipbook->ShowFirstFrame();
        } else if (type == AnimationComponent::kTypeCode) {
            auto* animation = static_cast<AnimationComponent*>(component.Get());
            if (command == kPause) animation->Pause();
            else if (command == kPlay) animation->Play();
            else if (command == kRewind) animation->Rewind();
        }
    }
}

void SetAnimationFrameAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    const int32_t chunk = WriteMarkerChunk(archive, kTypeCode, parentChunk);
    if (chunk < 0) return;
    // This chunk also marks the newer form for Read.
    WriteReferenceChunk(archive, FourCC("SETO"), chunk, target);
    archive->AddChunk(kCommandTag, chunk, &command, 4, true);
    WriteValueFieldChunk(archive, FourCC("SEAF"), chunk, frame);
    archive->AddChunk(FourCC("ANSL"), chunk, &clip, 4, true);
}

void SetAnimationFrameAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    const int32_t pool = GetPool();
    if (archive->FindChild(FourCC("SETO"), chunk) >= 0) {
        ReadReferenceInto(archive, FourCC("SETO"), chunk, target, pool);
        command = ReadInt(archive, FourCC("ANLP"), chunk);
        ReadValueFieldChunk(archive, FourCC("SEAF"), chunk, frame, pool);
        // Set first because the result of the read below is not checked; a file without this chunk
        // means no chosen clip.
        clip = -1;
        archive->ReadChunkValue(archive->FindChild(FourCC("ANSL"), chunk), &clip);
        return;
    }
    // The older form: one fixed record; a shorter one counts as missing.
    uint8_t record[kOldRecordSize];
    if (!archive->ReadChunkFixed(chunk, record, sizeof record)) return;
    uint64_t targetValue = 0;
    // Target in bytes 0 to 7, frame from byte 8. No command is read from the record, so it is
    // taken as Set Frame, and clip stays as it was.
    std::memcpy(&targetValue, record, 8);
    if (!target.IsValid()) target = GameObjectReference::Create(targetValue, pool);
    target->SetValue(targetValue);
    frame.Unpack(record + 8, ValueField::kPackedSize, pool);
    command = kSetFrame;
}

// Const, yet it rewrites row 3 of the shared g_controlFields with the clip names of this action's
// target. The options hold until the next call, from whichever action; ask for the info again
// before showing another action's fields.
const ActionClassInfo* SetAnimationFrameAction::GetActionClassInfo() const {
    std::vector<std::string_view> names;
    Handle<GameObject> object = ResolveObject(target);
    Handle<FrameAnimationComponent> clips =
        object.IsValid() ? object->GetComponent<FrameAnimationComponent>() : Handle<FrameAnimationComponent>();
    // An unnamed clip adds an empty string, so that positions in the list equal clip numbers.
    if (clips.IsValid())
        for (const FrameAnimationSequence& sequence : clips->sequences)
            names.emplace_back(sequence.name.IsValid() ? sequence.name->CStr() : "");
    ActionOptionList& options = ClipOptions();
    options.Assign(names);
    options.ApplyTo(g_controlFields[3]);
    return &kControlInfo;
}

Handle<StringObject> SetAnimationFrameAction::Describe() {
    const char* name = DescribedName(ResolveObject(target));
    if (command == kSetFrame)
        return SetDescription("Set animation on %s to frame %d", name, NumberToInt32(frame.Evaluate(GetPool())));
    return SetDescription("%s animation on %s", OptionName(kCommands, 4, command), name);
}

void SetAnimationFrameAction::WriteFields(FieldValue* values) {
    values[0].value.id = GameObjectReference::GetTargetId(target, GetPool());
    values[1].value.i = command;
    frame.ExportField(values[2], g_controlFields[2]);
    // Marked as text before the early returns, so the row's kind is set even without a target or
    // clips.
    values[3].valueIsText = 1;
    if (!target.IsValid() || target->GetValue() == GameObjectReference::kNone) return;
    Handle<GameObject> object = ResolveObject(target);
    Handle<FrameAnimationComponent> clips =
        object.IsValid() ? object->GetComponent<FrameAnimationComponent>() : Handle<FrameAnimationComponent>();
    if (!clips.IsValid()) return;
    // An unchosen clip is shown as clip 0. The range check is needed because the target may have
    // changed since clip was set: clip 3 on an object with two clips shows an empty text.
    const int32_t shown = clip == -1 ? 0 : clip;
    const bool exists = shown >= 0 && shown < clips->GetSequenceCount();
    const Handle<StringObject>& clipName = exists ? clips->sequences[static_cast<size_t>(shown)].name
                                                  : Handle<StringObject>();
    // Kept in a member, so the characters outlive this call.
    m_clipName = clipName.IsValid() ? clipName->CStr() : "";
    SetFieldText(values[3], m_clipName.c_str());
}

void SetAnimationFrameAction::ReadField(int32_t index, const FieldValue& value) {
    switch (index) {
    case 0: GameObjectReference::SetTargetId(target, value.value.id); break;
    case 1: command = value.value.i; break;
    case 2: frame.ImportField(value, g_controlFields[2], GetPool()); break;
    case 3: {
        Handle<GameObject> object = ResolveObject(target);
        Handle<FrameAnimationComponent> clips =
            object.IsValid() ? object->GetComponent<FrameAnimationComponent>() : Handle<FrameAnimationComponent>();
        if (!clips.IsValid()) break;
        // The editor sends a name, which is turned into a position on the current target. An
        // unknown name picks clip 0, or -1 when the component has no clips; without a frame
        // animation the clip is left alone.
        const int32_t found = clips->FindSequence(FieldText(value));
        clip = found >= 0 ? found : (clips->GetSequenceCount() > 0 ? 0 : -1);
        break;
    }
    default: break;
    }
}

} // namespace PL
