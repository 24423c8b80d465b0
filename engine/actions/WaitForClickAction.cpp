/*
 * Implements two actions driven by input. The first waits for a click meant for its context owner
 * and may hold a click capture from Start until IsDone sees the click or Shutdown ends the action.
 * The second tests a key or virtual button once in Start, runs its child sequence if that input
 * was not yet consumed, and then takes its done state from the child. Both reach the input manager
 * through the root of their pool and treat a missing one as no input. The second also refills a
 * shared field table when asked for its class info, because the button choices depend on the root.
 */
#include "engine/actions/WaitForClickAction.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "engine/actions/ActionSequence.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/TimeManager.h"
#include "engine/scene/InputManager.h"

namespace PL {

namespace {

const FieldDescriptor kClickFields[] = {
    {FourCC("WCBC"), "Block Clicks", FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};
const ClassDescriptor kClickDescriptor = {WaitForClickAction::kTypeCode, "Wait for Click",
                                          "Waits until the user clicks the mouse before continuing.", 1, kClickFields};
const ActionClassInfo kClickInfo = {0, &kClickDescriptor};

const char* const kSourceNames[] = {"Keyboard", "Virtual Button"};
// The position is the value of method. Pressed tests whether the input is down now, while
// Triggered and Released test for the change.
const char* const kKeyMethodNames[] = {"Pressed", "Triggered", "Released"};
// Source values that go with the key row and the button row of g_keyFields: 0 for the keyboard, 1
// for a virtual button.
const int32_t kShowKey[] = {0};
const int32_t kShowButton[] = {1};
constexpr uint32_t kSourceTag = FourCC("CVIS");
constexpr uint32_t kKeyTag = FourCC("CVTV");
constexpr uint32_t kButtonTag = FourCC("CVVB");
constexpr uint32_t kMethodTag = FourCC("CVEQ");
constexpr uint32_t kWaitTag = FourCC("WAIT");

// The button options change with the running game's virtual buttons.
FieldDescriptor g_keyFields[] = {
    {kWaitTag, nullptr, FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kSourceTag, "Read from", FieldKind::STRINGLIST, kSourceNames, 2, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kKeyTag, "Key", FieldKind::STRINGLIST, nullptr, 0, kSourceTag, kShowKey, 1, 0, 0.0f, 0.0f, 0.0f},
    {kButtonTag, "Button", FieldKind::STRINGLIST, nullptr, 0, kSourceTag, kShowButton, 1, 0, 0.0f, 0.0f, 0.0f},
    {kMethodTag, "Method", FieldKind::STRINGLIST, kKeyMethodNames, 3, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("CLAT"), "Action to run:", FieldKind::ACTION_OBJECT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};
const ClassDescriptor kKeyDescriptor = {CheckKeyAction::kTypeCode, "Check Key or Button",
                                        "Checks to see if a key or virtual button is pressed.", 6, g_keyFields};
const ActionClassInfo kKeyInfo = {0, &kKeyDescriptor};

// Static because the field row it is applied to is used after GetActionClassInfo has returned. All
// CheckKeyAction objects share it.
ActionOptionList& ButtonOptions() {
    static ActionOptionList list;
    return list;
}

// The pointer is borrowed from the root, so callers fetch it again for each use instead of storing
// it.
InputManager* InputOf(int32_t pool) {
    Handle<AppRoot> root = GetAppRoot(pool);
    return root.IsValid() && root->inputManager.IsValid() ? root->inputManager.Get() : nullptr;
}

uint32_t FrameOf(int32_t pool) {
    Handle<AppRoot> root = GetAppRoot(pool);
    return root.IsValid() && root->timeManager.IsValid() ? root->timeManager->GetFrameCount() : 0;
}

} // namespace

// Wait for Click

Object* WaitForClickAction::Factory(int32_t pool) { return CreateByIdiom<WaitForClickAction>(pool); }

void WaitForClickAction::Init() {
    blockClicks = 1;
    startFrame = 0;
    Action::Init();
}

void WaitForClickAction::Shutdown() {
    // Released here as well as in IsDone, so an action shut down in the middle of its wait does
    // not keep the clicks.
    m_capture.Release();
    Action::Shutdown();
}

void WaitForClickAction::Start() {
    const uint64_t owner = GetContextOwnerId();
    // With owner id 0 there is no object to claim the clicks for, so the wait runs without a
    // capture.
    if (blockClicks && owner != 0) m_capture.Acquire(GetPool(), owner);
    // IsDone needs a later frame than this one: after a start in frame 100, a click seen in frame
    // 100 is ignored and one in frame 101 ends the wait. Without a time manager both counts are 0
    // and the wait goes on.
    startFrame = FrameOf(GetPool());
}

bool WaitForClickAction::IsDone() const {
    InputManager* input = InputOf(GetPool());
    if (!input) return false;
    // A release in the start frame belongs to whatever started the wait.
    if (!input->WasClickedFor(GetContextOwnerId()) || startFrame >= FrameOf(GetPool())) return false;
    // m_capture is mutable so that this const check can give the clicks back as soon as the wait
    // ends.
    m_capture.Release();
    return true;
}

void WaitForClickAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    if (archive.IsValid()) archive->AddChunk(kTypeCode, parentChunk, &blockClicks, 1, true);
}

void WaitForClickAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (archive.IsValid()) archive->ReadChunkValue(chunk, &blockClicks);
}

const ActionClassInfo* WaitForClickAction::GetActionClassInfo() const { return &kClickInfo; }

void WaitForClickAction::WriteFields(FieldValue* values) { values[0].value.b = blockClicks; }

void WaitForClickAction::ReadField(int32_t index, const FieldValue& value) {
    if (index == 0) blockClicks = value.value.b ? 1 : 0;
}

// Check For Key

Object* CheckKeyAction::Factory(int32_t pool) { return CreateByIdiom<CheckKeyAction>(pool); }

void CheckKeyAction::Init() {
    child = NewChildSequence();
    key = kDefaultKey;
    method = 0;
    waitFlag = 0;
    source = 0;
    buttonId = 0;
    Action::Init();
    // Row 5 is the child's row and holds the sequence's id. It is filled after Action::Init, and
    // only if field values exist by then.
    if (m_fields) m_fields[5].value.id = child.GetId();
}

bool CheckKeyAction::Test() const {
    InputManager* input = InputOf(GetPool());
    if (!input) return false;
    if (source == 0) {
        // The key bits wrap at 64: a key past the table would read another key.
        if (key < 0 || key > kLastKey) return false;
        const uint32_t k = static_cast<uint32_t>(key);
        switch (method) {
        case 0: return input->IsKeyDown(k);
        case 1: return input->WasKeyPressed(k);
        case 2: return input->WasKeyReleased(k);
        default: return false;
        }
    }
    switch (method) {
    case 0: return input->IsVirtualButtonDown(buttonId);
    case 1: return input->WasVirtualButtonPressed(buttonId);
    case 2: return input->WasVirtualButtonReleased(buttonId);
    default: return false;
    }
}

void CheckKeyAction::Start() {
    if (!Test()) return;
    // Test returned true, so the input manager exists and a keyboard key lies within 0 to
    // kLastKey; neither is checked again.
    InputManager* input = InputOf(GetPool());
    bool consumed;
    if (source == 0) {
        // The consumed state is read before this action sets it, or it would see its own mark.
        // With two checks on key 44 in one frame, the first reads false and runs its child; the
        // second reads true and does not.
        consumed = input->IsKeyConsumed(static_cast<uint32_t>(key));
        input->ConsumeKey(static_cast<uint32_t>(key));
    } else {
        consumed = input->IsVirtualButtonConsumed(buttonId);
        input->ConsumeVirtualButton(buttonId);
    }
    if (!consumed) RunChild(child);
}

bool CheckKeyAction::IsDone() const { return IsChildStopped(child); }

void CheckKeyAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    if (!archive.IsValid()) return;
    const uint8_t zero = 0;
    // The parent chunk holds a single zero byte and the values go into children. The key child is
    // written whatever the source, and Read recognises this layout by its presence.
    const int32_t chunk = archive->AddChunk(kTypeCode, parentChunk, &zero, 1, true);
    if (chunk < 0) return;
    archive->AddChunk(kWaitTag, chunk, &waitFlag, 1, true);
    archive->AddChunk(kSourceTag, chunk, &source, 4, true);
    archive->AddChunk(kKeyTag, chunk, &key, 4, true);
    archive->AddChunk(kButtonTag, chunk, &buttonId, 8, true);
    archive->AddChunk(kMethodTag, chunk, &method, 4, true);
    if (child.IsValid()) child->Write(archive, chunk, exportFlag);
}

void CheckKeyAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    const int32_t keyChunk = archive->FindChild(kKeyTag, chunk);
    if (keyChunk >= 0) {
        // Defaults go in first, so a value whose child chunk is absent does not keep what the
        // object held before.
        waitFlag = 0;
        source = 0;
        key = kDefaultKey;
        buttonId = 0;
        method = 0;
        archive->ReadChunkValue(archive->FindChild(kWaitTag, chunk), &waitFlag);
        archive->ReadChunkValue(archive->FindChild(kSourceTag, chunk), &source);
        archive->ReadChunkValue(keyChunk, &key);
        archive->ReadChunkValue(archive->FindChild(kButtonTag, chunk), &buttonId);
        archive->ReadChunkValue(archive->FindChild(kMethodTag, chunk), &method);
    } else {
        // The older layout: {key, method, wait} in the chunk's own data.
        uint8_t record[kOldRecordSize];
        if (archive->ReadChunkFixed(chunk, record, sizeof record)) {
            // Key is in bytes 0 to 3, method in 4 to 7 and wait in 8. The record has no source or
            // button, so those two members keep their values, which after Init mean the keyboard.
            std::memcpy(&key, record, 4);
            std::memcpy(&method, record + 4, 4);
            waitFlag = record[8];
        }
    }
    ReadChild(archive, archive->FindChild(ActionSequence::kChunkTag, chunk), child);
}

// Refills the table shared by all these actions for this one's pool, so use the result before
// another action asks for its info.
const ActionClassInfo* CheckKeyAction::GetActionClassInfo() const {
    g_keyFields[2].options = GetKeyNames();
    g_keyFields[2].optionCount = kLastKey + 1;
    std::vector<std::string_view> names;
    if (InputManager* input = InputOf(GetPool())) {
        const int32_t count = input->GetVirtualButtonCount();
        for (int32_t i = 0; i < count; ++i) {
            const VirtualButton button = input->GetVirtualButton(input->GetVirtualButtonId(i));
            // A button without a name still takes a place in the list, because WriteFields and
            // ReadField use the list position as the button's index.
            names.emplace_back(button.name.IsValid() ? button.name->CStr() : "");
        }
    }
    ActionOptionList& options = ButtonOptions();
    options.Assign(names);
    options.ApplyTo(g_keyFields[3]);
    return &kKeyInfo;
}

Handle<StringObject> CheckKeyAction::Describe() {
    const char* keyName = key >= 0 && key <= kLastKey ? GetKeyNames()[key] : "???";
    const char* methodName = method >= 0 && method < 3 ? kKeyMethodNames[method] : "???";
    return SetDescription("If %s is %s...", keyName, methodName);
}

void CheckKeyAction::WriteFields(FieldValue* values) {
    values[0].value.b = 1;
    values[1].value.i = source;
    values[2].value.i = key;
    int32_t position = 0;
    if (buttonId != 0) {
        InputManager* input = InputOf(GetPool());
        // The action stores the button's id, but the list shows its position. Without an input
        // manager the position is -1, which ReadField turns back into id 0.
        position = input ? input->GetVirtualButtonIndex(buttonId) : -1;
    }
    values[3].value.i = position;
    values[4].value.i = method;
    values[5].value.id = child.GetId();
}

void CheckKeyAction::ReadField(int32_t index, const FieldValue& value) {
    switch (index) {
    case 1: source = value.value.i; break;
    case 2: key = value.value.i; break;
    case 3: {
        InputManager* input = InputOf(GetPool());
        const int32_t position = value.value.i;
        buttonId = input && position >= 0 && position < input->GetVirtualButtonCount()
                       ? input->GetVirtualButtonId(position)
                       : 0;
        break;
    }
    case 4: method = value.value.i; break;
    default: break;
    }
}

} // namespace PL
