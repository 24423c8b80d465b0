/*
 * Puts a keyed text into a text box and steers a dialog flow, each on a target object that is
 * looked up when needed. A target or component that cannot be found makes the action do nothing.
 * Init or Read sets an action up, Start acts on the target, and a waiting text action is then
 * polled through IsDone. In editing, WriteFields and ReadField use positions in the field tables.
 * The text action's key and text belong together: the key has to arrive first, and
 * ApplyTextKeyEdit decides what the pair means.
 */
#include "engine/text/SetTextAction.h"

#include <cstring>

#include "engine/actions/ActionHelpers.h"
#include "engine/actions/ComponentSequences.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/GameObjectReference.h"
#include "engine/core/NumberToInt.h"
#include "engine/media/Asset.h"
#include "engine/scene/GameObject.h"
#include "engine/text/DialogFlowComponent.h"
#include "engine/text/TextComponent.h"
#include "engine/text/TextDatabase.h"
#include "engine/text/TextDatabaseAccess.h"

namespace PL {

namespace {

// The tag of the key's chunk in archives; the "Text key" field in the table below has a different
// one.
constexpr uint32_t kKeyChunkTag = FourCC("STTI");
// Positions in g_setTextFields, used by WriteFields and ReadField. Keep the key before the text,
// since the text edit relies on the key received just before it.
enum SetTextField { kWaitField = 0, kTargetField, kKeyField, kTextField };
// The key options follow the current text database.
FieldDescriptor g_setTextFields[] = {
    {FourCC("WAIT"), nullptr, FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("STTB"), "Target text box", FieldKind::OBJECT_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("STKY"), "Text key", FieldKind::AUTOCOMPLETE_STRING, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("STTX"), "Text", FieldKind::STRING, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};
const ClassDescriptor kSetTextDescriptor = {SetTextAction::kTypeCode, "Set Text", "Displays text in a text box.", 4,
                                            g_setTextFields};
const ActionClassInfo kSetTextInfo = {2, &kSetTextDescriptor};

// One list shared by all text actions. It outlives each request because the static field table
// goes on using it.
ActionOptionList& KeyOptions() {
    static ActionOptionList list;
    return list;
}

constexpr uint32_t kTargetTag = FourCC("TGTO");
constexpr uint32_t kOperationTag = FourCC("ACTN");
constexpr uint32_t kChoiceTag = FourCC("BRCH");
constexpr uint32_t kLabelTag = FourCC("LABL");
// The position is the operation's number, which DialogAction::Write also stores, so the order has
// to stay as it is.
const char* const kOperations[] = {"Select Choice", "Jump to Label", "Start Dialog", "Pause Dialog"};
const int32_t kShowForChoice[] = {0};
const int32_t kShowForLabel[] = {1};
// WriteFields and ReadField use these positions, 0 to 3. Choice is tied to operation 0 and Label
// to operation 1, through the two value lists above.
const FieldDescriptor kDialogFields[] = {
    {kTargetTag, "Target Object", FieldKind::OBJECT_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kOperationTag, "Action", FieldKind::STRINGLIST, kOperations, 4, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kChoiceTag, "Choice", FieldKind::INTEGER, nullptr, 0, kOperationTag, kShowForChoice, 1, 0, 0.0f, 0.0f, 0.0f},
    {kLabelTag, "Label", FieldKind::STRING, nullptr, 0, kOperationTag, kShowForLabel, 1, 0, 0.0f, 0.0f, 0.0f},
};
const ClassDescriptor kDialogDescriptor = {DialogAction::kTypeCode, "Control Dialog",
                                           "Control a Dialog Flow component", 4, kDialogFields};
const ActionClassInfo kDialogInfo = {1, &kDialogDescriptor};

// Gives an empty handle when the pool has no root, so callers need only one check.
Handle<TextDatabase> CurrentDatabase(int32_t pool) {
    if (!HasAppRoot(pool)) return {};
    Handle<AppRoot> root = GetAppRoot(pool);
    return root.IsValid() ? root->GetTextDatabase() : Handle<TextDatabase>();
}

} // namespace

// Tells a text edit from a change of key. If the key is "a" and "a" arrives with "Hi", the text of
// "a" becomes "Hi". If "b" arrives instead, the text is not stored, because it may still be the
// one shown for "a"; the action only moves to "b".
void ApplyTextKeyEdit(int32_t pool, std::string& key, const std::string& newKey, const std::string& newText) {
    Handle<TextDatabase> database = CurrentDatabase(pool);
    if (!database.IsValid()) return;
    if (!newKey.empty() && !newText.empty() && newKey == key) database->SetText(newKey.c_str(), newText.c_str());
    // A key the database does not know is dropped and the old one stays, so a mistyped key does
    // not detach the action from its text.
    if (database->HasKey(newKey.c_str())) key = newKey;
}

// Set Text

Object* SetTextAction::Factory(int32_t pool) { return CreateByIdiom<SetTextAction>(pool); }

// With waitFlag at 0, a new action counts as done at once. The target reference exists from here
// on but names no object.
void SetTextAction::Init() {
    textKey.clear();
    target = GameObjectReference::Create(GameObjectReference::kNone, GetPool());
    waitFlag = 0;
    voiceOverSounds.clear();
    Action::Init();
}

// An empty key is handed to the box like any other. If the object or its text box is missing,
// nothing is shown, and IsDone does not wait either.
void SetTextAction::Start() {
    Handle<GameObject> object = ResolveObject(target);
    if (!object.IsValid()) return;
    Handle<TextComponent> box = object->GetComponent<TextComponent>();
    if (box.IsValid()) box->SetTextKey(textKey);
}

// Looks the target up again on each call, so a box that disappears during the wait ends it instead
// of blocking the sequence.
bool SetTextAction::IsDone() const {
    if (!waitFlag) return true;
    Handle<GameObject> object = ResolveObject(target);
    Handle<TextComponent> box = object.IsValid() ? object->GetComponent<TextComponent>() : Handle<TextComponent>();
    return !box.IsValid() || box->IsFullyRevealed();
}

void SetTextAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    if (!archive.IsValid()) return;
    // The record holds the target in bytes 0 to 7 and the wait flag in byte 8. It starts zeroed so
    // that no stray memory is written out with it. The key has no fixed length and goes into a
    // child chunk.
    uint8_t record[kRecordSize] = {};
    const uint64_t targetValue = target.IsValid() ? target->GetValue() : 0;
    std::memcpy(record, &targetValue, 8);
    record[8] = waitFlag;
    const int32_t chunk = archive->AddChunk(kTypeCode, parentChunk, record, sizeof record, true);
    // An empty key gets no chunk; Read turns the missing chunk back into an empty key.
    if (chunk >= 0 && !textKey.empty()) WriteCStringChunk(archive, kKeyChunkTag, textKey.c_str(), chunk);
}

void SetTextAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    // Cleared before the first return, so sounds from an earlier read do not remain when this one
    // fails.
    voiceOverSounds.clear();
    if (!archive.IsValid() || chunk < 0) return;
    // A record shorter than its fixed size counts as missing.
    uint8_t record[kRecordSize];
    if (!archive->ReadChunkFixed(chunk, record, sizeof record)) return;
    uint64_t targetValue = 0;
    std::memcpy(&targetValue, record, 8);
    // An existing reference object is kept and only given the new value. One is created only when
    // the action has none, for instance when Init has not run.
    if (!target.IsValid()) target = GameObjectReference::Create(targetValue, GetPool());
    target->SetValue(targetValue);
    waitFlag = record[8];
    textKey = ReadTextChild(archive, chunk, kKeyChunkTag, "");
    // The sounds come from the text the database holds now, so it has to be available before
    // actions are read. Start and ReadField do not refresh this list.
    if (!textKey.empty()) CollectVoiceOverSounds(LookUpText(GetPool(), textKey), voiceOverSounds, GetPool());
}

// Although const, this rewrites the shared field table, so the key choices are those of the latest
// request.
const ActionClassInfo* SetTextAction::GetActionClassInfo() const {
    ActionOptionList& options = KeyOptions();
    options.Assign(GetTextKeyChoices(GetPool()));
    options.ApplyTo(g_setTextFields[kKeyField]);
    return &kSetTextInfo;
}

Handle<StringObject> SetTextAction::Describe() {
    return SetDescription("Set %s text to %s ", DescribedName(ResolveObject(target)), textKey.c_str());
}

void SetTextAction::WriteFields(FieldValue* values) {
    values[kWaitField].value.b = waitFlag;
    values[kTargetField].value.id = GameObjectReference::GetTargetId(target, GetPool());
    values[kKeyField].valueIsText = 1;
    SetFieldText(values[kKeyField], textKey.c_str());
    // Kept in a member rather than a local, so the characters given to the field last beyond this
    // call.
    m_shownText = LookUpText(GetPool(), textKey);
    values[kTextField].valueIsText = 1;
    SetFieldText(values[kTextField], m_shownText.c_str());
}

void SetTextAction::ReadField(int32_t index, const FieldValue& value) {
    switch (index) {
    case kWaitField: waitFlag = value.value.b ? 1 : 0; break;
    case kTargetField: GameObjectReference::SetTargetId(target, value.value.id); break;
    // Only remembered here. The action's key stays unchanged until the text field arrives, because
    // ApplyTextKeyEdit has to compare the new key with the old one.
    case kKeyField: m_pendingKey = FieldText(value); break;
    case kTextField: ApplyTextKeyEdit(GetPool(), textKey, m_pendingKey, FieldText(value)); break;
    default: break;
    }
}

// Control Dialog

Object* DialogAction::Factory(int32_t pool) { return CreateByIdiom<DialogAction>(pool); }

// The label starts as an empty handle, not an empty string, so the other methods check it before
// use.
void DialogAction::Init() {
    operation = kSelectChoice;
    choice = ValueField();
    label = Handle<StringObject>();
    target = GameObjectReference::Create(GameObjectReference::kNone, GetPool());
    Action::Init();
}

// An object without a dialog flow component is ignored, as is an unknown operation.
void DialogAction::Start() {
    Handle<GameObject> object = ResolveObject(target);
    if (!object.IsValid()) return;
    Handle<DialogFlowComponent> flow(object->FindComponent(DialogFlowComponent::kTypeCode));
    if (!flow.IsValid()) return;
    switch (operation) {
    // The number is evaluated at this moment and loses its fraction, so 1.9 selects choice 1.
    case kSelectChoice: flow->ChooseOption(NumberToInt32(choice.Evaluate(GetPool()))); break;
    // An unset label is passed on as null, so GoToBlock has to accept that.
    case kJumpToLabel: flow->GoToBlock(label.IsValid() ? label->CStr() : nullptr); break;
    // Start and pause only change the running flag; no block or choice is selected here.
    case kStart: flow->running = 1; break;
    case kPause: flow->running = 0; break;
    default: break;
    }
}

// Target, operation and choice are written whatever the operation is, so a setting that is not in
// use survives storing. An empty label gets no chunk.
void DialogAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    const int32_t chunk = WriteMarkerChunk(archive, kTypeCode, parentChunk);
    if (chunk < 0) return;
    WriteReferenceChunk(archive, kTargetTag, chunk, target);
    archive->AddChunk(kOperationTag, chunk, &operation, 4, true);
    WriteValueFieldChunk(archive, kChoiceTag, chunk, choice);
    if (label.IsValid() && label->CStr()[0] != '\0') WriteStringChunk(archive, kLabelTag, label, chunk);
}

void DialogAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    ReadReferenceInto(archive, kTargetTag, chunk, target, GetPool());
    // Reset first because the result of the read is not checked; a leftover operation from before
    // could otherwise remain.
    operation = 0;
    archive->ReadChunkValue(archive->FindChild(kOperationTag, chunk), &operation);
    choice = ValueField();
    ReadValueFieldChunk(archive, kChoiceTag, chunk, choice, GetPool());
    if (archive->FindChild(kLabelTag, chunk) < 0) return;
    // After Init there is no string object yet, so one is made before the text is set.
    if (!label.IsValid()) label = StringObject::Create(GetPool(), "");
    label->SetString(ReadTextChild(archive, chunk, kLabelTag, ""));
}

const ActionClassInfo* DialogAction::GetActionClassInfo() const { return &kDialogInfo; }

// An unset label reads "(none)", while a label that is set but empty leaves a gap in the sentence.
Handle<StringObject> DialogAction::Describe() {
    const char* name = DescribedName(ResolveObject(target));
    switch (operation) {
    case kSelectChoice:
        return SetDescription("Select choice %d from dialog %s.", NumberToInt32(choice.Evaluate(GetPool())), name);
    case kJumpToLabel:
        return SetDescription("Jump to label %s in dialog %s.", label.IsValid() ? label->CStr() : "(none)", name);
    case kStart: return SetDescription("Start dialog %s.", name);
    case kPause: return SetDescription("Pause dialog %s.", name);
    default:
        // Another operation leaves the summary as it was.
        if (!m_description.IsValid()) m_description = StringObject::Create(GetPool(), "");
        return m_description;
    }
}

void DialogAction::WriteFields(FieldValue* values) {
    values[0].value.id = GameObjectReference::GetTargetId(target, GetPool());
    values[1].value.i = operation;
    choice.ExportField(values[2], kDialogFields[2]);
    // A missing label and an empty one look the same to the editor: both are given as null text.
    const bool labelled = label.IsValid() && label->CStr()[0] != '\0';
    values[3].valueIsText = 1;
    SetFieldText(values[3], labelled ? label->CStr() : nullptr);
}

void DialogAction::ReadField(int32_t index, const FieldValue& value) {
    switch (index) {
    case 0: GameObjectReference::SetTargetId(target, value.value.id); break;
    case 1: operation = value.value.i; break;
    case 2: choice.ImportField(value, kDialogFields[2], GetPool()); break;
    case 3:
        // Null text means no new label was given, so the current one stays. This pairs with
        // WriteFields, which gives null for an empty label.
        if (!value.value.text) break;
        if (!label.IsValid()) label = StringObject::Create(GetPool(), "");
        label->Set(value.value.text);
        break;
    default: break;
    }
}

} // namespace PL
