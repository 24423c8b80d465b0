/*
 * Carries out save-game, achievement and clock requests by passing them to a service held by the
 * app root of the action's pool. A missing root, project or service turns the request into nothing
 * rather than an error. Init sets defaults, Read replaces them from the chunk that Write laid
 * down, and Start does the whole work in one call. GetActionClassInfo hands out a static field
 * table, and the positions in it are the indexes that WriteFields and ReadField use. The clock
 * table is rewritten on request and shared by the clock actions, so its names are those of the
 * latest request.
 */
#include "engine/text/SaveGameAction.h"

#include <cmath>
#include <string_view>
#include <vector>

#include "engine/actions/ActionHelpers.h"
#include "engine/actions/ComponentSequences.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/NumberToInt.h"
#include "engine/core/TimeManager.h"
#include "engine/scene/Project.h"
#include "engine/text/SaveGameManager.h"
#include "engine/variables/AchievementManager.h"

namespace PL {

namespace {

constexpr uint32_t kWaitTag = FourCC("WAIT");
constexpr uint32_t kOperationTag = FourCC("OPER");
constexpr uint32_t kSlotTag = FourCC("SLOT");
// The position is the Operation value, so "Delete Slot" at 3 is kDelete. Write stores that number
// in the archive, so a new order would change the meaning of actions already stored.
const char* const kOperations[] = {"Save Game", "Restore Game", "Load Meta Data", "Delete Slot"};
// WriteFields and ReadField address these rows by position: 0 wait, 1 operation, 2 slot. A moved
// row needs both methods changed with it.
const FieldDescriptor kSaveFields[] = {
    {kWaitTag, nullptr, FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kOperationTag, "Operation", FieldKind::STRINGLIST, kOperations, 4, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kSlotTag, "Slot", FieldKind::INTEGER, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};
const ClassDescriptor kSaveDescriptor = {SaveGameAction::kTypeCode, "Save / Restore Game",
                                         "Save a game in progress or Restore a saved game.", 3, kSaveFields};
const ActionClassInfo kSaveInfo = {2, &kSaveDescriptor};

const ClassDescriptor kSyncDescriptor = {SyncAchievementsAction::kTypeCode, "Sync Achievements Action",
                                         "Validates the progress of all achievements.", 0, nullptr};
const ActionClassInfo kSyncInfo = {1, &kSyncDescriptor};

constexpr uint32_t kClockTag = FourCC("CLTP");
constexpr uint32_t kScaleTag = FourCC("CLTS");
// The row of g_clockFields whose options are replaced at run time.
constexpr int32_t kClockField = 0;
// The clock options are the project's clock names, refreshed on every
// descriptor request.
FieldDescriptor g_clockFields[] = {
    {kClockTag, "Clock", FieldKind::STRINGLIST, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kScaleTag, "Time Scale", FieldKind::FLOAT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};
const ClassDescriptor kClockDescriptor = {SetClockAction::kTypeCode, "Set Clock Action",
                                          "Sets the time scale of a clock.", 2, g_clockFields};
const ActionClassInfo kClockInfo = {1, &kClockDescriptor};

// One list for the whole program, built on first use. It has to outlive the request that fills it,
// because the static field table goes on using it.
ActionOptionList& ClockOptions() {
    static ActionOptionList list;
    return list;
}

// Asks whether the pool has a root before fetching it, so a pool without one gives an empty
// handle.
Handle<AppRoot> RootOf(int32_t pool) { return HasAppRoot(pool) ? GetAppRoot(pool) : Handle<AppRoot>(); }

// The pointer is borrowed: the handles used to find it are gone on return. Callers use it within
// their own call and do not store it.
Project* ProjectOf(int32_t pool) {
    Handle<AppRoot> root = RootOf(pool);
    return root.IsValid() && root->project.IsValid() ? root->project.Get() : nullptr;
}

} // namespace

// Save Game

Object* SaveGameAction::Factory(int32_t pool) { return CreateByIdiom<SaveGameAction>(pool); }

// Starts with done set, so an action that was never started holds nothing up.
void SaveGameAction::Init() {
    slot = ValueField::Constant(0.0);
    wait = 1;
    done = 1;
    operation = kSave;
    Action::Init();
}

// Evaluates the field anew on each call, so Start and Describe each use the value of that moment.
// A field value of 2.9 means slot 2.
int32_t SaveGameAction::SlotNumber() const { return NumberToInt32(slot.Evaluate(GetPool())); }

// Runs the chosen operation to its end before returning, so done is 0 only during this call.
void SaveGameAction::Start() {
    done = 0;
    const int32_t pool = GetPool();
    const int32_t number = SlotNumber();
    Handle<AppRoot> root = RootOf(pool);
    SaveGameManager* saves = root.IsValid() && root->saveGameManager.IsValid() ? root->saveGameManager.Get() : nullptr;
    if (saves) {
        switch (operation) {
        // Type 0 makes WriteSlot include the project variables, and it is the one type RestoreSlot
        // puts back.
        case kSave: saves->WriteSlot(number, 0, pool); break;
        // ApplySlot loads the slot itself when it is not cached, so no earlier Load Meta Data is
        // needed.
        case kRestore: saves->ApplySlot(number, pool); break;
        case kLoadMetaData: saves->LoadSlot(number, pool); break;
        case kDelete: saves->ClearSlot(number, pool); break;
        default: break; // a damaged operation does nothing
        }
    }
    // Set even without a manager or after a failed operation; otherwise a sequence waiting on this
    // action could hang.
    done = 1;
}

// No work is left for later frames. Setting done also releases an action that Read left at 0.
void SaveGameAction::Update() { done = 1; }

// The three values become children of a marker chunk, so nothing more is written when the marker
// could not be added. The sizes 1 and 4 are those of wait and operation.
void SaveGameAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    const int32_t chunk = WriteMarkerChunk(archive, kTypeCode, parentChunk);
    if (chunk < 0) return;
    WriteValueFieldChunk(archive, kSlotTag, chunk, slot);
    archive->AddChunk(kWaitTag, chunk, &wait, 1, true);
    archive->AddChunk(kOperationTag, chunk, &operation, 4, true);
}

void SaveGameAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    ReadValueFieldOr(archive, kSlotTag, chunk, slot, GetPool(), 0.0);
    // The defaults go in first because the results of the two reads below are not checked. Without
    // them, an action read a second time could keep values from the earlier chunk.
    wait = 1;
    operation = kSave;
    archive->ReadChunkValue(archive->FindChild(kWaitTag, chunk), &wait);
    archive->ReadChunkValue(archive->FindChild(kOperationTag, chunk), &operation);
    // Unlike after Init, a freshly read action counts as unfinished until Start or Update has run.
    done = 0;
}

const ActionClassInfo* SaveGameAction::GetActionClassInfo() const { return &kSaveInfo; }

Handle<StringObject> SaveGameAction::Describe() {
    const int32_t number = SlotNumber();
    switch (operation) {
    case kSave: return SetDescription("Save game in slot %d", number);
    case kRestore: return SetDescription("Restore game in slot %d", number);
    case kDelete: return SetDescription("Delete game in slot %d", number);
    case kLoadMetaData:
        // No text of its own: the last one stays.
        if (!m_description.IsValid()) m_description = StringObject::Create(GetPool(), "");
        return m_description;
    default: return SetDescription("%s", "???");
    }
}

void SaveGameAction::WriteFields(FieldValue* values) {
    values[0].value.b = wait;
    values[1].value.i = operation;
    slot.ExportField(values[2], kSaveFields[2]);
}

// Fields arrive one at a time. The operation is taken without a range check, which is why Start
// and Describe both have a default case.
void SaveGameAction::ReadField(int32_t index, const FieldValue& value) {
    if (index == 0) wait = value.value.b ? 1 : 0;
    if (index == 1) operation = value.value.i;
    if (index == 2) slot.ImportField(value, kSaveFields[2], GetPool());
}

// Sync Achievements

Object* SyncAchievementsAction::Factory(int32_t pool) { return CreateByIdiom<SyncAchievementsAction>(pool); }

void SyncAchievementsAction::Start() {
    Handle<AppRoot> root = RootOf(GetPool());
    if (root.IsValid() && root->achievementManager.IsValid()) root->achievementManager->Sync();
}

// The action has no settings, so the marker chunk alone records it and Read has nothing to take
// from it.
void SyncAchievementsAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    WriteMarkerChunk(archive, kTypeCode, parentChunk);
}

void SyncAchievementsAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    (void)archive;
    (void)chunk;
}

const ActionClassInfo* SyncAchievementsAction::GetActionClassInfo() const { return &kSyncInfo; }

Handle<StringObject> SyncAchievementsAction::Describe() { return Handle<StringObject>(); }

// Set Clock

Object* SetClockAction::Factory(int32_t pool) { return CreateByIdiom<SetClockAction>(pool); }

// Clock 0 makes Start return at once, so a new action changes nothing until a clock is chosen.
void SetClockAction::Init() {
    clock = 0;
    timeScale = ValueField::Constant(1.0);
    Action::Init();
}

// The scale is evaluated only when a clock is set. Zero and negative scales are finite, so they
// pass the check and reach the time manager.
void SetClockAction::Start() {
    if (clock == 0) return;
    const double scale = timeScale.Evaluate(GetPool());
    // A scale that is no number would stop every wait and move on that clock.
    if (!std::isfinite(scale)) {
        WarnActionNumber(*this, "time scale", scale, "the clock keeps its scale");
        return;
    }
    Handle<AppRoot> root = RootOf(GetPool());
    if (root.IsValid() && root->timeManager.IsValid()) root->timeManager->SetClockScale(clock, static_cast<float>(scale));
}

void SetClockAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    const int32_t chunk = WriteMarkerChunk(archive, kTypeCode, parentChunk);
    if (chunk < 0) return;
    // Stores the clock's id, not its place in the list, so the action still finds its clock after
    // the project's clocks are reordered.
    archive->AddChunk(kClockTag, chunk, &clock, sizeof clock, true);
    WriteValueFieldChunk(archive, kScaleTag, chunk, timeScale);
}

void SetClockAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    // Missing or short: no clock.
    if (!archive->ReadChunkValue(archive->FindChild(kClockTag, chunk), &clock)) clock = 0;
    ReadValueFieldOr(archive, kScaleTag, chunk, timeScale, GetPool(), 0.0);
}

// Although const, this rewrites the shared clock table. Ask again before showing another action's
// fields, since the names may come from a different project.
const ActionClassInfo* SetClockAction::GetActionClassInfo() const {
    std::vector<std::string_view> names;
    if (const Project* project = ProjectOf(GetPool())) {
        for (int32_t i = 0; i < project->GetTimeScaleCount(); ++i) {
            const char* name = project->GetTimeScaleName(i);
            // A clock without a name still takes a place, so that list positions stay equal to the
            // project's clock indexes.
            names.emplace_back(name ? name : "");
        }
    }
    // Keeps the list from being empty: WriteFields reports index 0 when there is no clock, and
    // that then falls on "None".
    if (names.empty()) names.emplace_back("None");
    ActionOptionList& options = ClockOptions();
    options.Assign(names);
    options.ApplyTo(g_clockFields[kClockField]);
    return &kClockInfo;
}

// Shows "NONE" for clock 0 and for a project that is missing or has no clocks.
Handle<StringObject> SetClockAction::Describe() {
    const char* name = "NONE";
    const Project* project = ProjectOf(GetPool());
    if (clock != 0 && project && project->GetTimeScaleCount() > 0) {
        // A clock no longer in the project reads as the first one.
        const int32_t index = project->FindTimeScale(clock);
        const char* found = project->GetTimeScaleName(index >= 0 ? index : 0);
        name = found ? found : "";
    }
    return SetDescription("Set %s clock's time scale to %g", name, timeScale.Evaluate(GetPool()));
}

// Turns the stored id into a list index, and ReadField turns it back. With clock ids 40 and 70,
// clock 70 is shown as index 1, and choosing index 1 stores 70. An id that is not found is shown
// as index 0.
void SetClockAction::WriteFields(FieldValue* values) {
    const Project* project = ProjectOf(GetPool());
    const int32_t index = project ? project->FindTimeScale(clock) : -1;
    values[0].value.i = index >= 0 ? index : 0;
    timeScale.ExportField(values[1], g_clockFields[1]);
}

void SetClockAction::ReadField(int32_t index, const FieldValue& value) {
    if (index == 0) {
        const Project* project = ProjectOf(GetPool());
        // Without project clocks the id stays as it is.
        if (project && project->GetTimeScaleCount() > 0) clock = project->GetTimeScale(value.value.i).clockId;
    }
    if (index == 1) timeScale.ImportField(value, g_clockFields[1], GetPool());
}

} // namespace PL
