/*
 * Carries out two actions: one sets or pushes the current text database, the other runs a text box
 * page by page on clicks or keys. Both reach their managers through the app root of their pool and
 * skip the work when a manager is absent. For paging, Init comes first, Start sets the text, notes
 * the frame and may capture clicks, and Update then reads input and turns pages until it raises
 * the done flag. The capture is given back when Update ends the run, or in Shutdown if it is cut
 * short. The inspector tables are shared by all instances.
 */
#include "engine/text/SetTextDatabaseAction.h"

#include <algorithm>
#include <cstring>

#include "engine/actions/ActionHelpers.h"
#include "engine/actions/ComponentSequences.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/media/Asset.h"
#include "engine/core/TimeManager.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/InputManager.h"
#include "engine/text/SetTextAction.h"
#include "engine/text/TextComponent.h"
#include "engine/text/TextDatabaseAccess.h"
#include "engine/text/TextDatabaseManager.h"

namespace PL {

namespace {

// These tags name the chunks in saved data, so changing one makes Read miss values stored earlier.
// The set type's tag is also its inspector field code, while the name is saved under another tag
// than its field.
constexpr uint32_t kSetTypeTag = FourCC("TDBT");
constexpr uint32_t kNameTag = FourCC("DBTX");
const char* const kSetTypes[] = {"Set database", "Push database on stack"};
// Both option lists are filled when the descriptor is asked for.
FieldDescriptor g_databaseFields[] = {
    {FourCC("TDBS"), "New text database name", FieldKind::STRINGLIST, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f,
     0.0f},
    {kSetTypeTag, "Set type", FieldKind::STRINGLIST, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};
const ClassDescriptor kDatabaseDescriptor = {SetTextDatabaseAction::kTypeCode, "Set Text Database",
                                             "Sets the current text database.", 2, g_databaseFields};
const ActionClassInfo kDatabaseInfo = {1, &kDatabaseDescriptor};

// A function-local static, so the option list outlives the call that applies it to the shared
// field table.
ActionOptionList& DatabaseOptions() {
    static ActionOptionList list;
    return list;
}

ActionOptionList& PaginateKeyOptions() {
    static ActionOptionList list;
    return list;
}

// Gives an empty handle when the pool has no app root or the root is not valid, so callers need a
// single validity check.
Handle<TextDatabaseManager> ManagerOf(int32_t pool) {
    if (!HasAppRoot(pool)) return {};
    Handle<AppRoot> root = GetAppRoot(pool);
    return root.IsValid() ? root->textDatabaseManager : Handle<TextDatabaseManager>();
}

// The views point at the manager's own strings and are not copies, so they are for use right away.
// No manager or no list gives an empty result, and null entries are skipped.
std::vector<std::string_view> DatabaseNames(const Handle<TextDatabaseManager>& manager) {
    std::vector<std::string_view> names;
    if (!manager.IsValid()) return names;
    const char* const* list = manager->GetNames();
    for (int i = 0; list && i < manager->GetCount(); ++i)
        if (list[i]) names.emplace_back(list[i]);
    return names;
}

// These values index both g_paginateFields and the inspector's value array, so their order must
// match the rows of the table. A row inserted in the middle needs its enumerator at the same
// place.
enum PaginateField { kWaitField = 0, kBoxField, kSetTextField, kKeyField, kTextField, kClickField, kBlockField };
// The key is saved under this tag, unlike the flags and references, which are saved under the
// codes of their inspector rows.
constexpr uint32_t kPaginateKeyChunkTag = FourCC("PTTK");
const int32_t kShowWhenSet[] = {1};
FieldDescriptor g_paginateFields[] = {
    {FourCC("WAIT"), nullptr, FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("PTTB"), "Target text box", FieldKind::OBJECT_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("PTST"), "Set text", FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("PTKY"), "Text key", FieldKind::AUTOCOMPLETE_STRING, nullptr, 0, FourCC("PTST"), kShowWhenSet, 1, 0, 0.0f,
     0.0f, 0.0f},
    {FourCC("PTTX"), "Text", FieldKind::STRING, nullptr, 0, FourCC("PTST"), kShowWhenSet, 1, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("PTCC"), "Click to continue object", FieldKind::OBJECT_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f,
     0.0f, 0.0f},
    {FourCC("PTMC"), "Block Clicks", FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};
// The row count is computed from the table, so it follows a new row by itself; the enum has to be
// extended by hand.
const ClassDescriptor kPaginateDescriptor = {PaginateTextAction::kTypeCode, "Paginate Text",
                                             "Manages multiple pages of text in a text box.",
                                             static_cast<int64_t>(sizeof(g_paginateFields) / sizeof(g_paginateFields[0])),
                                             g_paginateFields};
const ActionClassInfo kPaginateInfo = {2, &kPaginateDescriptor};

Handle<InputManager> InputOf(int32_t pool) {
    if (!HasAppRoot(pool)) return {};
    Handle<AppRoot> root = GetAppRoot(pool);
    return root.IsValid() ? root->inputManager : Handle<InputManager>();
}

// Falls back to 0 without a root or time manager. Start and Update both take their frame from
// here, so the two numbers can be compared.
int32_t FrameOf(int32_t pool) {
    if (!HasAppRoot(pool)) return 0;
    Handle<AppRoot> root = GetAppRoot(pool);
    return root.IsValid() && root->timeManager.IsValid() ? static_cast<int32_t>(root->timeManager->GetFrameCount())
                                                         : 0;
}

} // namespace

// Set Text Database

Object* SetTextDatabaseAction::Factory(int32_t pool) { return CreateByIdiom<SetTextDatabaseAction>(pool); }

void SetTextDatabaseAction::Init() {
    databaseName = "Default";
    setType = 0;
    Action::Init();
}

// A set type other than 0 or 1 changes nothing.
void SetTextDatabaseAction::Start() {
    Handle<TextDatabaseManager> manager = ManagerOf(GetPool());
    if (!manager.IsValid()) return;
    if (setType == 0) manager->SetCurrent(databaseName.c_str());
    else if (setType == 1) manager->Push(databaseName.c_str());
}

void SetTextDatabaseAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    const int32_t chunk = WriteMarkerChunk(archive, kTypeCode, parentChunk);
    if (chunk < 0) return;
    archive->AddChunk(kSetTypeTag, chunk, &setType, 4, true);
    // The size counts the terminating zero, so "Default" is stored as 8 bytes.
    archive->AddChunk(kNameTag, chunk, databaseName.c_str(), databaseName.size() + 1, true);
}

void SetTextDatabaseAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    // The default goes in first, so the action's earlier set type cannot survive when no value is
    // read.
    setType = 0;
    archive->ReadChunkValue(archive->FindChild(kSetTypeTag, chunk), &setType);
    databaseName = ReadTextChild(archive, chunk, kNameTag, "Default");
}

// Rebuilds the names on each request, so the options follow the manager's present list. The shared
// table is changed in place and therefore reflects the action that was asked last.
const ActionClassInfo* SetTextDatabaseAction::GetActionClassInfo() const {
    ActionOptionList& names = DatabaseOptions();
    names.Assign(DatabaseNames(ManagerOf(GetPool())));
    names.ApplyTo(g_databaseFields[0]);
    g_databaseFields[1].options = kSetTypes;
    g_databaseFields[1].optionCount = 2;
    return &kDatabaseInfo;
}

Handle<StringObject> SetTextDatabaseAction::Describe() {
    return SetDescription("Set text database to '%s', using action %i", databaseName.c_str(), setType);
}

void SetTextDatabaseAction::WriteFields(FieldValue* values) {
    Handle<TextDatabaseManager> manager = ManagerOf(GetPool());
    // Without a manager the field gets -1, an index that ReadField treats as the first name.
    values[0].value.i = manager.IsValid() ? manager->IndexOf(databaseName.c_str()) : -1;
    values[1].value.i = setType;
}

void SetTextDatabaseAction::ReadField(int32_t index, const FieldValue& value) {
    if (index == 1) setType = value.value.i;
    if (index != 0) return;
    // The index is looked up in a newly built list, so it means the right name only while the
    // databases are those the inspector was offered. With no databases the old name stays.
    const std::vector<std::string_view> names = DatabaseNames(ManagerOf(GetPool()));
    if (names.empty()) return;
    const int32_t chosen = value.value.i;
    // An index out of range picks the first name: with 3 names, 2 gives the last one, while -1 and
    // 3 both give index 0.
    const size_t at = chosen < 0 || static_cast<size_t>(chosen) >= names.size() ? 0 : static_cast<size_t>(chosen);
    databaseName = std::string(names[at]);
}

// Paginate Text

Object* PaginateTextAction::Factory(int32_t pool) { return CreateByIdiom<PaginateTextAction>(pool); }

const ActionClassInfo* PaginateTextAction::GetActionClassInfo() const {
    ActionOptionList& keys = PaginateKeyOptions();
    keys.Assign(GetTextKeyChoices(GetPool()));
    keys.ApplyTo(g_paginateFields[kKeyField]);
    return &kPaginateInfo;
}

void PaginateTextAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    const int32_t chunk = WriteMarkerChunk(archive, kTypeCode, parentChunk);
    if (chunk < 0) return;
    archive->AddChunk(g_paginateFields[kWaitField].code, chunk, &waitFlag, 1, true);
    WriteReferenceChunk(archive, g_paginateFields[kBoxField].code, chunk, textBox);
    archive->AddChunk(g_paginateFields[kSetTextField].code, chunk, &setText, 1, true);
    // An empty key is left out, so Read has to cope with this child being absent.
    if (!textKey.empty()) WriteCStringChunk(archive, kPaginateKeyChunkTag, textKey.c_str(), chunk);
    WriteReferenceChunk(archive, g_paginateFields[kClickField].code, chunk, clickToContinue);
    // Written even when the flag is 0, because Read takes the presence of this chunk as the mark
    // of the current form. Without it the data would be read as the old fixed record.
    archive->AddChunk(g_paginateFields[kBlockField].code, chunk, &blockClicks, 1, true);
}

void PaginateTextAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    // Cleared before the checks, so a read that fails also drops the sounds gathered for the
    // earlier key.
    voiceOverSounds.clear();
    if (!archive.IsValid() || chunk < 0) return;
    const int32_t pool = GetPool();
    const int32_t blockChunk = archive->FindChild(g_paginateFields[kBlockField].code, chunk);
    if (blockChunk >= 0) {
        uint8_t* flags[] = {&waitFlag, &setText, &blockClicks};
        const uint32_t tags[] = {g_paginateFields[kWaitField].code, g_paginateFields[kSetTextField].code,
                                 g_paginateFields[kBlockField].code};
        // Each flag is zeroed before its read, so one without a stored value ends up off and does
        // not keep its former state.
        for (size_t i = 0; i < 3; ++i) {
            *flags[i] = 0;
            archive->ReadChunkValue(archive->FindChild(tags[i], chunk), flags[i]);
        }
        ReadReferenceInto(archive, g_paginateFields[kBoxField].code, chunk, textBox, pool);
        ReadReferenceInto(archive, g_paginateFields[kClickField].code, chunk, clickToContinue, pool);
        textKey = ReadTextChild(archive, chunk, kPaginateKeyChunkTag, "");
        // The sounds come from the text the key has at load time; switching the database
        // afterwards does not gather them again here.
        if (!textKey.empty()) CollectVoiceOverSounds(LookUpText(pool, textKey), voiceOverSounds, pool);
        return;
    }
    // The older form: one fixed record; a shorter one counts as missing.
    uint8_t record[kOldRecordSize];
    if (!archive->ReadChunkFixed(chunk, record, sizeof record)) return;
    uint64_t boxValue = 0, clickValue = 0;
    // Layout of the 25 bytes: 0 to 7 hold the box's reference value, 8 the wait flag, 16 to 23 the
    // click object's value and 24 the block flag. Bytes 9 to 15 are ignored. Copying with memcpy
    // avoids an unaligned 64-bit read from the byte buffer.
    std::memcpy(&boxValue, record, 8);
    std::memcpy(&clickValue, record + 16, 8);
    // Existing reference objects are kept and get the new value below; one is created only where
    // the handle is empty, since SetValue needs an object.
    if (!textBox.IsValid()) textBox = GameObjectReference::Create(boxValue, pool);
    if (!clickToContinue.IsValid()) clickToContinue = GameObjectReference::Create(clickValue, pool);
    textBox->SetValue(boxValue);
    clickToContinue->SetValue(clickValue);
    waitFlag = record[8];
    blockClicks = record[24];
    // The old record carries no key, so set-text is turned off and Start leaves the box's own text
    // alone.
    setText = 0;
    textKey.clear();
}

Handle<StringObject> PaginateTextAction::Describe() {
    Handle<GameObject> box = ResolveObject(textBox);
    if (!box.IsValid()) return SetDescription("%s", "");
    if (setText) return SetDescription("Set %s text to %s, and paginate", DescribedName(box), textKey.c_str());
    return SetDescription("Paginate %s", DescribedName(box));
}

void PaginateTextAction::WriteFields(FieldValue* values) {
    values[kWaitField].value.b = waitFlag;
    values[kBoxField].value.id = GameObjectReference::GetTargetId(textBox, GetPool());
    values[kSetTextField].value.b = setText;
    values[kKeyField].valueIsText = 1;
    SetFieldText(values[kKeyField], textKey.c_str());
    // Kept in a member, so the pointer handed over below does not dangle once this method returns.
    m_shownText = LookUpText(GetPool(), textKey);
    values[kTextField].valueIsText = 1;
    SetFieldText(values[kTextField], m_shownText.c_str());
    Handle<GameObject> click = ResolveObject(clickToContinue);
    values[kClickField].value.id = click.IsValid() ? click.GetId() : -1;
    values[kBlockField].value.b = blockClicks;
}

void PaginateTextAction::ReadField(int32_t index, const FieldValue& value) {
    switch (index) {
    case kWaitField: waitFlag = value.value.b ? 1 : 0; break;
    case kBoxField: GameObjectReference::SetTargetId(textBox, value.value.id); break;
    case kSetTextField: setText = value.value.b ? 1 : 0; break;
    // The key is only stored here; the text field, next in index order, applies both together. If
    // the text came first, it would be paired with the key of an earlier edit.
    case kKeyField: m_pendingKey = FieldText(value); break;
    case kTextField: ApplyTextKeyEdit(GetPool(), textKey, m_pendingKey, FieldText(value)); break;
    case kClickField: GameObjectReference::SetTargetId(clickToContinue, value.value.id); break;
    case kBlockField: blockClicks = value.value.b ? 1 : 0; break;
    default: break;
    }
}

// Replaces both references and forgets a held capture without removing it from the input manager.
// It therefore has to run before Setup and Start, not after them.
void PaginateTextAction::Init() {
    const int32_t pool = GetPool();
    textKey.clear();
    textBox = GameObjectReference::Create(GameObjectReference::kNone, pool);
    waitFlag = 1;
    doneFlag = 0;
    clickToContinue = GameObjectReference::Create(GameObjectReference::kNone, pool);
    blockClicks = 0;
    startFrame = 0;
    setText = 0;
    m_captureKey = 0;
    m_captured = false;
    Action::Init();
}

// Gives the capture back before the base class shuts down, so an action stopped halfway does not
// leave the scene's clicks captured.
void PaginateTextAction::Shutdown() {
    ReleaseCapture();
    Action::Shutdown();
}

void PaginateTextAction::Setup(const Handle<GameObject>& textBoxObject, const Handle<GameObject>& clickObject,
                               bool wait, bool block) {
    // Creates the references if needed, so the values below have somewhere to go; an empty object
    // handle is stored as kNone.
    if (!textBox.IsValid()) textBox = GameObjectReference::Create(GameObjectReference::kNone, GetPool());
    if (!clickToContinue.IsValid())
        clickToContinue = GameObjectReference::Create(GameObjectReference::kNone, GetPool());
    textBox->SetValue(textBoxObject.IsValid() ? textBoxObject->GetUniqueId() : GameObjectReference::kNone);
    clickToContinue->SetValue(clickObject.IsValid() ? clickObject->GetUniqueId() : GameObjectReference::kNone);
    waitFlag = wait ? 1 : 0;
    blockClicks = block ? 1 : 0;
}

// The capture is keyed by the resolved box's unique id, so "this object"
// and the like capture the box itself; one entry at most is held.
void PaginateTextAction::ReleaseCapture() {
    if (!m_captured) return;
    // Cleared first, which makes further calls harmless; Update and Shutdown can both call this
    // for the same run.
    m_captured = false;
    Handle<InputManager> input = InputOf(GetPool());
    // Uses the key saved in Start and does not resolve the box again, so the entry can be removed
    // even after the box is gone.
    if (input.IsValid()) input->RemoveClickCapture(m_captureKey);
}

void PaginateTextAction::ShowClickToContinue(bool show) const {
    Handle<GameObject> object = ResolveObject(clickToContinue);
    if (object.IsValid()) object->enabled = show ? 1 : 0;
}

// Prepares a run but turns no page. If the box does not resolve, the text and capture steps are
// skipped and the first Update ends the action.
void PaginateTextAction::Start() {
    Handle<GameObject> box = ResolveObject(textBox);
    if (setText && box.IsValid()) {
        Handle<TextComponent> text = box->GetComponent<TextComponent>();
        if (text.IsValid()) text->SetTextKey(textKey);
    }
    doneFlag = 0;
    ShowClickToContinue(false);
    startFrame = FrameOf(GetPool());
    // A second Start while a capture is still held adds no other entry, so the single release
    // stays enough.
    if (blockClicks && box.IsValid() && !m_captured) {
        Handle<InputManager> input = InputOf(GetPool());
        if (input.IsValid()) {
            m_captureKey = box->GetUniqueId();
            input->AddClickCapture(m_captureKey);
            m_captured = true;
        }
    }
}

void PaginateTextAction::Update() {
    // Assumes the end first, so the early returns for a missing box or text component finish the
    // action and a waiting sequence is not held forever. It is set back to 0 once both are found.
    doneFlag = 1;
    Handle<GameObject> box = ResolveObject(textBox);
    if (!box.IsValid()) {
        ReleaseCapture();
        return;
    }
    Handle<TextComponent> text = box->GetComponent<TextComponent>();
    if (!text.IsValid()) {
        ShowClickToContinue(false);
        ReleaseCapture();
        return;
    }
    doneFlag = 0;
    bool show = false;
    Handle<InputManager> input = InputOf(GetPool());
    // The click that started the sequence does not count.
    if (input.IsValid() && startFrame < FrameOf(GetPool())) {
        const bool advance = input->WasClickedFor(box->GetUniqueId()) || input->WasKeyReleased(kSpaceKey) ||
                             input->WasKeyReleased(kReturnKey);
        if (advance) {
            // One input does one step, tested from the end backwards: finish if all text is out,
            // else turn a fully shown page, else reveal the rest of the page. A half-shown last
            // page thus takes two inputs, one to reveal it and one to finish.
            if (text->IsFullyRevealed()) {
                doneFlag = 1;
                ReleaseCapture();
            } else if (text->IsPageRevealed()) {
                text->SetPage(text->currentPage + 1);
            } else {
                text->RevealPage();
                show = true;
            }
        }
    }
    // Asked again after the input step, because that step may have revealed the page or turned to
    // a new one. A finished run is left out, so the object stays hidden at the end.
    if (text->IsPageRevealed() && !doneFlag) {
        // A page that ends at a clear code is turned without waiting for input, so the continue
        // object is not shown for it.
        if (text->IsAtClearCode()) {
            text->SetPage(text->currentPage + 1);
            show = false;
        } else {
            show = true;
        }
    }
    // Applied once per update, after all decisions, so the object's flag is not switched back and
    // forth within a frame.
    ShowClickToContinue(show);
}

} // namespace PL
