/*
 * Implements three actions: one holds its sequence until a clock has moved on by a number of
 * seconds, one carries a text note, and one adds or lifts a click block. Each pairs a static field
 * table with WriteFields and ReadField, which carry values by row index, and with Write and Read,
 * which keep the same state in archive chunks. For the timed wait, Start records the clock and
 * IsDone later compares against it.
 */
#include "engine/actions/WaitAction.h"

#include <cmath>

#include "engine/actions/ActionHelpers.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/TimeManager.h"
#include "engine/scene/InputManager.h"

namespace PL {

namespace {

const FieldDescriptor kWaitFields[] = {
    {FourCC("WTSC"), "Seconds to wait", FieldKind::FLOAT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};
const ClassDescriptor kWaitDescriptor = {WaitAction::kTypeCode, "Wait",
                                         "Waits for the given number of seconds before continuing.", 1, kWaitFields};
const ActionClassInfo kWaitInfo = {0, &kWaitDescriptor};

const FieldDescriptor kNotesFields[] = {
    {FourCC("NOTE"), nullptr, FieldKind::NOTE_TEXT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};
const ClassDescriptor kNotesDescriptor = {NotesAction::kTypeCode, "Notes", "Editor-Only: Holds user written notes.",
                                          1, kNotesFields};
const ActionClassInfo kNotesInfo = {1, &kNotesDescriptor};

// The order gives the choice its meaning: row 0 is block = 1 and row 1 is block = 0, so
// WriteFields and ReadField swap the value. Reordering these names means changing both.
const char* const kBlockOptions[] = {"Block Clicks", "Allow Clicks"};
const FieldDescriptor kBlockFields[] = {
    {FourCC("WCBC"), "Block Setting", FieldKind::STRINGLIST, kBlockOptions, 2, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};
const ClassDescriptor kBlockDescriptor = {BlockClicksAction::kTypeCode, "Block Clicks", "Block or unblock mouse clicks.",
                                          1, kBlockFields};
const ActionClassInfo kBlockInfo = {1, &kBlockDescriptor};

constexpr uint32_t kNoteTextTag = FourCC("NTID");

} // namespace

// Wait

Object* WaitAction::Factory(int32_t pool) { return CreateByIdiom<WaitAction>(pool); }

void WaitAction::Init() {
    startTime = -1.0f;
    seconds = ValueField();
    Action::Init();
}

// Without a root or time manager the time is 0, so a wait of positive length started then does not
// finish until a clock is available.
double WaitAction::ClockTime() const {
    Handle<AppRoot> root = GetAppRoot(GetPool());
    if (!root.IsValid() || !root->timeManager.IsValid()) return 0.0;
    return root->timeManager->GetClockTime(GetContextClockId()).time;
}

void WaitAction::Start() {
    startTime = static_cast<float>(ClockTime());
    // Nothing from this check is kept: IsDone evaluates the field again on each call, so a bound
    // variable that changes during the wait moves its end.
    CheckedSeconds(*this, seconds.Evaluate(GetPool()), "time to wait");
}

bool WaitAction::IsDone() const {
    const double s = seconds.Evaluate(GetPool());
    // A bound time that is no number would never be reached.
    if (!std::isfinite(s)) return true;
    // Started at 12.5 with 3 seconds to wait, the action is done at the first check where the
    // clock reads 15.5 or more.
    return ClockTime() >= s + static_cast<double>(startTime);
}

void WaitAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    if (!archive.IsValid()) return;
    // Read asks for exactly this many bytes, so the whole buffer is stored in the action's own
    // chunk.
    uint8_t packed[ValueField::kPackedSize];
    seconds.Pack(packed);
    archive->AddChunk(kTypeCode, parentChunk, packed, sizeof packed, true);
}

void WaitAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid()) return;
    uint8_t packed[ValueField::kPackedSize];
    // A short record counts as missing: the action keeps its state.
    if (!archive->ReadChunkFixed(chunk, packed, sizeof packed)) return;
    seconds.Unpack(packed, sizeof packed, GetPool());
}

const ActionClassInfo* WaitAction::GetActionClassInfo() const { return &kWaitInfo; }

Handle<StringObject> WaitAction::Describe() { return SetDescription("Wait %g seconds", seconds.Evaluate(GetPool())); }

void WaitAction::WriteFields(FieldValue* values) { seconds.ExportField(values[0], kWaitFields[0]); }

void WaitAction::ReadField(int32_t index, const FieldValue& value) {
    if (index == 0) seconds.ImportField(value, kWaitFields[0], GetPool());
}

// Notes

Object* NotesAction::Factory(int32_t pool) { return CreateByIdiom<NotesAction>(pool); }

// Exports leave the action out entirely. Otherwise its chunk carries one zero byte, and the text
// goes into a child chunk, added only when the parent was made and a note exists.
void NotesAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    if (exportFlag || !archive.IsValid()) return;
    const uint8_t zero = 0;
    const int32_t chunk = archive->AddChunk(kTypeCode, parentChunk, &zero, 1, true);
    if (chunk >= 0 && note.IsValid()) WriteStringChunk(archive, kNoteTextTag, note, chunk);
}

void NotesAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    const int32_t text = archive->FindChild(kNoteTextTag, chunk);
    // A chunk without a text child leaves the current note alone.
    if (text < 0) return;
    const std::string value(archive->GetChunkText(text));
    if (!note.IsValid()) note = StringObject::Create(GetPool(), "");
    note->SetString(value);
}

const ActionClassInfo* NotesAction::GetActionClassInfo() const { return &kNotesInfo; }

Handle<StringObject> NotesAction::Describe() {
    // Made on demand, so a note that was never filled in still gives the caller a text object.
    if (!note.IsValid()) note = StringObject::Create(GetPool(), "");
    return note;
}

void NotesAction::WriteFields(FieldValue* values) {
    values[0].valueIsText = 1;
    SetFieldText(values[0], note.IsValid() ? note->CStr() : "");
}

void NotesAction::ReadField(int32_t index, const FieldValue& value) {
    // An emptied note keeps its previous text.
    if (index != 0 || !value.value.text || value.value.text[0] == '\0') return;
    // An existing text object is changed in place, so a handle handed out by Describe shows the
    // new text too.
    if (!note.IsValid()) note = StringObject::Create(GetPool(), "");
    note->Set(value.value.text);
}

// Block Clicks

Object* BlockClicksAction::Factory(int32_t pool) { return CreateByIdiom<BlockClicksAction>(pool); }

void BlockClicksAction::Init() {
    block = 1;
    Action::Init();
}

void BlockClicksAction::Start() {
    Handle<AppRoot> root = GetAppRoot(GetPool());
    if (!root.IsValid() || !root->inputManager.IsValid()) return;
    InputManager& input = *root->inputManager;
    if (block) {
        // Not while another owner captures the clicks.
        if (input.CanReceiveClick(kBlocker)) input.AddClickCapture(kBlocker);
    } else {
        input.RemoveClickCapture(kBlocker);
    }
}

void BlockClicksAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    if (archive.IsValid()) archive->AddChunk(kTypeCode, parentChunk, &block, 1, true);
}

void BlockClicksAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    uint8_t value = 0;
    // Read through a temporary, so a failed read leaves block unchanged. Start treats every
    // non-zero byte as a request to block.
    if (archive.IsValid() && archive->ReadChunkFixed(chunk, &value, 1)) block = value;
}

const ActionClassInfo* BlockClicksAction::GetActionClassInfo() const { return &kBlockInfo; }

Handle<StringObject> BlockClicksAction::Describe() {
    return SetDescription("%s", block ? "Start Blocking Clicks" : "Allow Clicks");
}

void BlockClicksAction::WriteFields(FieldValue* values) { values[0].value.i = block ? 0 : 1; }

void BlockClicksAction::ReadField(int32_t index, const FieldValue& value) {
    // The reverse of WriteFields: row 0 gives 1, every other value gives 0.
    if (index == 0) block = value.value.i == 0 ? 1 : 0;
}

} // namespace PL
