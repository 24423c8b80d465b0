/*
 * Implements five actions that hand their work to the host: quitting, opening a URL and changing
 * the window mode go through hooks, while the cursor and ads use the input manager and the
 * platform held by the app root. The first four do their work entirely in Start. Showing an ad
 * takes several steps: Start gives the platform a record with the action's id, the callback finds
 * the action by that id and stores the result, and a later Update runs one of two child sequences.
 */
#include "engine/actions/QuitAction.h"

#include <string>

#include "engine/actions/ActionMonitor.h"
#include "engine/actions/ActionSequence.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/Platform.h"
#include "engine/scene/InputManager.h"

namespace PL {

namespace {

const ClassDescriptor kQuitDescriptor = {QuitAction::kTypeCode, "Quit", "Quits the game.", 0, nullptr};
const ActionClassInfo kQuitInfo = {0, &kQuitDescriptor};

constexpr uint32_t kUrlTag = FourCC("URL!");
const FieldDescriptor kUrlFields[] = {
    {kUrlTag, "URL", FieldKind::STRING, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};
const ClassDescriptor kUrlDescriptor = {OpenURLAction::kTypeCode, "Open URL",
                                        "Opens a web browser with a specific URL.", 1, kUrlFields};
const ActionClassInfo kUrlInfo = {1, &kUrlDescriptor};

constexpr uint32_t kWindowTag = FourCC("ADJS");
// The position in this list is the value of windowMode, both in the field slot and in the archive,
// so the order must stay.
const char* const kWindowModes[] = {"Ful Screen", "Windowed"};
const FieldDescriptor kWindowFields[] = {
    {kWindowTag, "Window Mode", FieldKind::STRINGLIST, kWindowModes, 2, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};
const ClassDescriptor kWindowDescriptor = {AdjustWindowAction::kTypeCode, "Adjust Window",
                                           "Changes settings about the game window.", 1, kWindowFields};
const ActionClassInfo kWindowInfo = {1, &kWindowDescriptor};

// Position 0 shows the cursor, the reverse of the `visible` member, where 0 hides it. The field
// methods of SetMouseVisibilityAction convert between the two, while the archive stores the member
// itself.
const char* const kCursorOptions[] = {"Show Mouse", "Hide Mouse"};
const FieldDescriptor kCursorFields[] = {
    {FourCC("SMVA"), "Cursor Visibility", FieldKind::STRINGLIST, kCursorOptions, 2, 0, nullptr, 0, 0, 0.0f, 0.0f,
     0.0f},
};
const ClassDescriptor kCursorDescriptor = {SetMouseVisibilityAction::kTypeCode, "Show / Hide Cursor",
                                           "Hide or show the mouse cursor.", 1, kCursorFields};
const ActionClassInfo kCursorInfo = {1, &kCursorDescriptor};

constexpr uint32_t kWaitTag = FourCC("WAIT");
constexpr uint32_t kPlacementTag = FourCC("PLMT");
constexpr uint32_t kRewardTag = FourCC("RWRD");
constexpr uint32_t kElseTag = FourCC("ELSE");
// ShowAdAction::Read looks for this code below the reward and else chunks, so it has to match the
// chunk that the child sequences' own Write creates there.
constexpr uint32_t kSequenceTag = FourCC("ATSQ");
// Positions are the slot numbers in ShowAdAction. Slots 0 and 1 pass through WriteFields and
// ReadField, while 2 and 3 carry the ids of the child sequences and are filled in Init.
const FieldDescriptor kAdFields[] = {
    {kWaitTag, nullptr, FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kPlacementTag, "Ad placement name", FieldKind::STRING, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kRewardTag, "Action to run on reward", FieldKind::ACTION_OBJECT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kElseTag, "Action to on cancel or error", FieldKind::ACTION_OBJECT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f,
     0.0f},
};
const ClassDescriptor kAdDescriptor = {ShowAdAction::kTypeCode, "Show Ad",
                                       "Shows a video ad and runs a reward action, if fully viewed by the user.", 4,
                                       kAdFields};
const ActionClassInfo kAdInfo = {2, &kAdDescriptor};

// A one-byte payload for chunks that matter for their code and their children, not for their
// value.
const uint8_t kZero = 0;

// Callers check the archive first, since it is dereferenced here without a test. They treat a
// negative result as failure and add no children then.
int32_t AddActionChunk(const Handle<Archive>& archive, uint32_t code, int32_t parentChunk) {
    return archive->AddChunk(code, parentChunk, &kZero, 1, true);
}

// A text member from a string child; unchanged when the child is missing.
void ReadText(const Handle<Archive>& archive, int32_t chunk, uint32_t tag, Handle<StringObject>& text, int32_t pool,
              const char* fallback) {
    // A missing child puts the fallback into the text, replacing what was there. A caller that
    // wants to keep the old text has to check for the child itself, as OpenURLAction::Read does.
    const int32_t child = archive->FindChild(tag, chunk);
    const std::string value = child >= 0 ? std::string(archive->GetChunkText(child)) : std::string(fallback);
    if (!text.IsValid()) text = StringObject::Create(pool, "");
    text->SetString(value);
}

// The result may come straight from the string object's CStr, so use it at once, as the Describe
// methods do, and do not keep it.
const char* TextOr(const Handle<StringObject>& text, const char* fallback) {
    return text.IsValid() && text->CStr()[0] != '\0' ? text->CStr() : fallback;
}

} // namespace

// Quit

Object* QuitAction::Factory(int32_t pool) { return CreateByIdiom<QuitAction>(pool); }

void QuitAction::Start() { CallQuitHook(); }

void QuitAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    if (archive.IsValid()) AddActionChunk(archive, kTypeCode, parentChunk);
}

// Nothing to restore: Write stores a bare marker chunk, and its type code says everything about
// this action.
void QuitAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    (void)archive;
    (void)chunk;
}

const ActionClassInfo* QuitAction::GetActionClassInfo() const { return &kQuitInfo; }

Handle<StringObject> QuitAction::Describe() { return SetDescription("%s", "Quit the game"); }

// Open URL

Object* OpenURLAction::Factory(int32_t pool) { return CreateByIdiom<OpenURLAction>(pool); }

void OpenURLAction::Init() {
    url = StringObject::Create(GetPool(), "");
    Action::Init();
}

void OpenURLAction::Start() {
    // An empty address is not passed on, so an action that was not filled in does nothing.
    if (url.IsValid() && url->CStr()[0] != '\0') CallOpenUrlHook(url->CStr());
}

void OpenURLAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    if (!archive.IsValid()) return;
    const int32_t chunk = AddActionChunk(archive, kTypeCode, parentChunk);
    if (chunk >= 0 && url.IsValid() && url->CStr()[0] != '\0') WriteStringChunk(archive, kUrlTag, url, chunk);
}

void OpenURLAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    // Returning when the child is missing keeps the present url; ReadText would set it to the
    // fallback. Write leaves the child out for an empty url.
    if (!archive.IsValid() || chunk < 0 || archive->FindChild(kUrlTag, chunk) < 0) return;
    ReadText(archive, chunk, kUrlTag, url, GetPool(), "");
}

const ActionClassInfo* OpenURLAction::GetActionClassInfo() const { return &kUrlInfo; }

Handle<StringObject> OpenURLAction::Describe() { return SetDescription("Open %s", TextOr(url, "???")); }

void OpenURLAction::WriteFields(FieldValue* values) {
    values[0].valueIsText = 1;
    SetFieldText(values[0], url.IsValid() ? url->CStr() : "");
}

void OpenURLAction::ReadField(int32_t index, const FieldValue& value) {
    if (index != 0) return;
    if (!url.IsValid()) url = StringObject::Create(GetPool(), "");
    // A null text pointer is taken as empty text, which clears the url.
    url->Set(value.value.text ? value.value.text : "");
}

// Adjust Window

Object* AdjustWindowAction::Factory(int32_t pool) { return CreateByIdiom<AdjustWindowAction>(pool); }

void AdjustWindowAction::Init() {
    windowMode = 0;
    Action::Init();
}

// Any value other than 0 counts as windowed, so a stored 5 reaches the hook as 1. Describe uses
// the same rule.
void AdjustWindowAction::Start() { CallWindowModeHook(windowMode == 0 ? 0 : 1); }

void AdjustWindowAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    if (!archive.IsValid()) return;
    const int32_t chunk = AddActionChunk(archive, kTypeCode, parentChunk);
    if (chunk >= 0) archive->AddChunk(kWindowTag, chunk, &windowMode, 4, true);
}

void AdjustWindowAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    // Reset first, so a chunk without the mode child gives full screen and not the mode from
    // before.
    windowMode = 0;
    archive->ReadChunkValue(archive->FindChild(kWindowTag, chunk), &windowMode);
}

const ActionClassInfo* AdjustWindowAction::GetActionClassInfo() const { return &kWindowInfo; }

Handle<StringObject> AdjustWindowAction::Describe() {
    return SetDescription("%s", windowMode == 0 ? "Set the window to full screen mode."
                                                : "Set the window to windowed mode.");
}

void AdjustWindowAction::WriteFields(FieldValue* values) { values[0].value.i = windowMode; }

void AdjustWindowAction::ReadField(int32_t index, const FieldValue& value) {
    if (index == 0) windowMode = value.value.i;
}

// Set Mouse Visibility

Object* SetMouseVisibilityAction::Factory(int32_t pool) { return CreateByIdiom<SetMouseVisibilityAction>(pool); }

void SetMouseVisibilityAction::Init() {
    visible = 1;
    Action::Init();
}

void SetMouseVisibilityAction::Start() {
    Handle<AppRoot> root = GetAppRoot(GetPool());
    // Without an app root or input manager the request is dropped; it is not kept for later.
    if (root.IsValid() && root->inputManager.IsValid()) root->inputManager->SetMouseVisible(visible != 0);
}

void SetMouseVisibilityAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    // The flag is the action chunk's own byte, not a child as in the other actions here. Read
    // therefore takes the value from `chunk` directly.
    if (archive.IsValid()) archive->AddChunk(kTypeCode, parentChunk, &visible, 1, true);
}

void SetMouseVisibilityAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (archive.IsValid()) archive->ReadChunkValue(chunk, &visible);
}

const ActionClassInfo* SetMouseVisibilityAction::GetActionClassInfo() const { return &kCursorInfo; }

Handle<StringObject> SetMouseVisibilityAction::Describe() {
    return SetDescription("%s", visible ? "Show Mouse" : "Hide Mouse");
}

// Turns the flag into a position in kCursorOptions: visible 1 gives 0, "Show Mouse", and visible 0
// gives 1, "Hide Mouse".
void SetMouseVisibilityAction::WriteFields(FieldValue* values) { values[0].value.i = visible ? 0 : 1; }

void SetMouseVisibilityAction::ReadField(int32_t index, const FieldValue& value) {
    // The reverse of WriteFields: 0 makes the cursor visible and any other value hides it.
    if (index == 0) visible = value.value.i == 0 ? 1 : 0;
}

// Show Ad

Object* ShowAdAction::Factory(int32_t pool) { return CreateByIdiom<ShowAdAction>(pool); }

void ShowAdAction::Init() {
    reward = NewChildSequence();
    otherwise = NewChildSequence();
    placement = StringObject::Create(GetPool(), "");
    wait = 1;
    pending = 0;
    arrived = 0;
    result = 0;
    Action::Init();
    // The ids go in after Action::Init, and just when m_fields is set. WriteFields does not touch
    // slots 2 and 3, so this is where the sequences become reachable through the fields.
    if (m_fields) {
        m_fields[2].value.id = reward.GetId();
        m_fields[3].value.id = otherwise.GetId();
    }
}

void ShowAdAction::Start() {
    // One request at a time: starting again while an ad is outstanding does nothing, so a second
    // record is not created.
    if (pending) return;
    Handle<AppRoot> root = GetAppRoot(GetPool());
    // Without a platform no flag is set and neither child is run, so IsDone does not wait for a
    // result that cannot come.
    if (!root.IsValid() || !root->platform.IsValid()) return;
    // The platform keeps only this record, never a pointer to the action.
    int64_t* record = new int64_t(GetId());
    // Set before ShowAd, because the callback could run inside that call. If it were set
    // afterwards, it would overwrite the 0 from SetAdResult and IsDone would stay false.
    pending = 1;
    root->platform->ShowAd(placement.IsValid() ? placement->CStr() : "", record, &ShowAdAction::OnAdFinished);
}

// Takes ownership of the record from Start and frees it, so the platform must report once per
// request. The action may be gone by now; that is why it is looked up by id. The dynamic_cast also
// turns away an object of another type, and then the result is dropped.
void ShowAdAction::OnAdFinished(int32_t resultCode, void* userData) {
    if (!userData) return;
    int64_t* record = static_cast<int64_t*>(userData);
    const int64_t id = *record;
    delete record;
    ShowAdAction* action = dynamic_cast<ShowAdAction*>(ObjectTable::Instance().GetObject(id));
    if (action) action->SetAdResult(resultCode);
}

// Just stores the result; the child is started from Update, outside the platform's callback. Keeps
// the low eight bits: 1 stays 1 and selects the reward, while 256 becomes 0 and selects the other
// sequence.
void ShowAdAction::SetAdResult(int32_t resultCode) {
    result = static_cast<uint8_t>(resultCode & 0xFF);
    pending = 0;
    arrived = 1;
}

void ShowAdAction::Update() {
    if (!arrived) return;
    // Cleared before the child starts, so one result runs one child once and later updates do
    // nothing.
    arrived = 0;
    RunChild(result != 0 ? reward : otherwise);
}

bool ShowAdAction::IsDone() const {
    // Covers each stage in turn: `pending` until the callback, `arrived` until the next Update,
    // then the child that was run. Without the `arrived` test the action would look finished
    // between the callback and Update, before its child had started.
    return !pending && !arrived && IsChildStopped(reward) && IsChildStopped(otherwise);
}

void ShowAdAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    if (!archive.IsValid()) return;
    const int32_t chunk = AddActionChunk(archive, kTypeCode, parentChunk);
    if (chunk < 0) return;
    archive->AddChunk(kWaitTag, chunk, &wait, 1, true);
    if (placement.IsValid() && placement->CStr()[0] != '\0') WriteStringChunk(archive, kPlacementTag, placement, chunk);
    // Reward and else each get a marker chunk with the sequence written below it. The two
    // sequences have the same type, so the marker is what tells them apart in Read.
    const int32_t rewardChunk = archive->AddChunk(kRewardTag, chunk, &kZero, 1, true);
    if (rewardChunk >= 0 && reward.IsValid()) reward->Write(archive, rewardChunk, exportFlag);
    const int32_t elseChunk = archive->AddChunk(kElseTag, chunk, &kZero, 1, true);
    if (elseChunk >= 0 && otherwise.IsValid()) otherwise->Write(archive, elseChunk, exportFlag);
}

void ShowAdAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    // An absent flag means no waiting, unlike Init, which sets wait to 1. The run state in
    // pending, arrived and result is neither stored nor changed here.
    wait = 0;
    archive->ReadChunkValue(archive->FindChild(kWaitTag, chunk), &wait);
    ReadText(archive, chunk, kPlacementTag, placement, GetPool(), "");
    const int32_t rewardChunk = archive->FindChild(kRewardTag, chunk);
    // Goes down two levels, from the marker to the sequence chunk inside it. Without the marker
    // the sequence made in Init stays as it is.
    if (rewardChunk >= 0) ReadChild(archive, archive->FindChild(kSequenceTag, rewardChunk), reward);
    const int32_t elseChunk = archive->FindChild(kElseTag, chunk);
    if (elseChunk >= 0) ReadChild(archive, archive->FindChild(kSequenceTag, elseChunk), otherwise);
}

const ActionClassInfo* ShowAdAction::GetActionClassInfo() const { return &kAdInfo; }

Handle<StringObject> ShowAdAction::Describe() { return SetDescription("Show Ad on '%s'", TextOr(placement, "???")); }

void ShowAdAction::WriteFields(FieldValue* values) {
    values[0].value.b = wait;
    values[1].valueIsText = 1;
    SetFieldText(values[1], placement.IsValid() ? placement->CStr() : "");
}

// Slots 2 and 3 are ignored here; they hold the sequence ids set in Init.
void ShowAdAction::ReadField(int32_t index, const FieldValue& value) {
    if (index == 0) wait = value.value.b ? 1 : 0;
    if (index == 1) {
        if (!placement.IsValid()) placement = StringObject::Create(GetPool(), "");
        placement->Set(value.value.text ? value.value.text : "");
    }
}

} // namespace PL
