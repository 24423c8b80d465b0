/*
 * Fills in the display of one save slot: it enables one object for a filled slot or another for an
 * empty one, and writes the save time into a text box. Start evaluates the slot number, asks the
 * save game manager for the slot's data and derives all three results from that one answer. The
 * references are resolved at that moment, and those that lead to no object are skipped. Init must
 * come first to create them; Read and the inspector methods then change what they point at.
 */
#include "engine/text/SetupSaveGameUIAction.h"

#include <cstdio>
#include <ctime>

#include "engine/actions/ComponentSequences.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/GameObjectReference.h"
#include "engine/core/NumberToInt.h"
#include "engine/scene/GameObject.h"
#include "engine/text/SaveGameManager.h"
#include "engine/text/TextComponent.h"

namespace PL {

namespace {

// Each tag is both the inspector field's code and the chunk name in saved data, so changing one
// cuts off values stored under it.
constexpr uint32_t kSlotTag = FourCC("SLOT");
constexpr uint32_t kFilledTag = FourCC("FILL");
constexpr uint32_t kEmptyTag = FourCC("EMPY");
constexpr uint32_t kDateTag = FourCC("DATE");
const FieldDescriptor kFields[] = {
    {kSlotTag, "Slot", FieldKind::INTEGER, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kFilledTag, "Object to enable if slot is filled", FieldKind::OBJECT_REFERENCE, nullptr, 0, 0, nullptr, 0, 0,
     0.0f, 0.0f, 0.0f},
    {kEmptyTag, "Object to enable if slot is empty", FieldKind::OBJECT_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f,
     0.0f, 0.0f},
    {kDateTag, "Time stamp text box", FieldKind::OBJECT_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};
// The 4 is the number of rows in kFields and has to be changed together with the table.
const ClassDescriptor kDescriptor = {SetupSaveGameUIAction::kTypeCode, "Setup Save Game UI",
                                     "Manipulate objects based on save game meta data.", 4, kFields};
const ActionClassInfo kInfo = {1, &kDescriptor};

} // namespace

Object* SetupSaveGameUIAction::Factory(int32_t pool) { return CreateByIdiom<SetupSaveGameUIAction>(pool); }

void SetupSaveGameUIAction::Init() {
    const int32_t pool = GetPool();
    slot = ValueField();
    filledObject = GameObjectReference::Create(GameObjectReference::kNone, pool);
    emptyObject = GameObjectReference::Create(GameObjectReference::kNone, pool);
    timeStampBox = GameObjectReference::Create(GameObjectReference::kNone, pool);
    Action::Init();
}

// Gives month/day/year and time in local time without padding, so 5 January 2024, 09:03:07 becomes
// "1/5/2024 9:3:7". A time that cannot be converted gives an empty string. The comparison after
// the cast catches values that do not fit a narrower time_t.
std::string SetupSaveGameUIAction::FormatSaveTime(int64_t secondsSince1970) {
    const time_t seconds = static_cast<time_t>(secondsSince1970);
    struct tm local {};
    // A damaged slot may hold a time the C library cannot convert.
    if (static_cast<int64_t>(seconds) != secondsSince1970 || !localtime_r(&seconds, &local)) return std::string();
    // Large enough for any values: six ints of at most 11 characters, five separators and the
    // terminating zero make 72.
    char text[96];
    // The C library counts months from 0 and years from 1900, hence the two additions.
    std::snprintf(text, sizeof text, "%d/%d/%d %d:%d:%d", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900,
                  local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

void SetupSaveGameUIAction::Start() {
    const int32_t pool = GetPool();
    Handle<AppRoot> root = GetAppRoot(pool);
    SaveGameManager::SlotInfo info;
    if (root.IsValid() && root->saveGameManager.IsValid())
        info = root->saveGameManager->GetSlotInfo(NumberToInt32(slot.Evaluate(pool)));
    // Both conditions are needed: a time of 0 or a type of -1 makes the slot count as empty.
    // Without a manager, info keeps the defaults of SlotInfo.
    const bool filled = info.time != 0 && info.type != -1;
    // Plain flags: no Enabled or Disabled receivers run.
    Handle<GameObject> shownWhenFilled = ResolveObject(filledObject);
    Handle<GameObject> shownWhenEmpty = ResolveObject(emptyObject);
    if (shownWhenFilled.IsValid()) shownWhenFilled->enabled = filled ? 1 : 0;
    // Takes the opposite value of the filled object, so if both references name the same object,
    // this later line decides.
    if (shownWhenEmpty.IsValid()) shownWhenEmpty->enabled = filled ? 0 : 1;
    Handle<GameObject> box = ResolveObject(timeStampBox);
    Handle<TextComponent> text = box.IsValid() ? box->GetComponent<TextComponent>() : Handle<TextComponent>();
    // Depends on the time alone, not on the type. The text is set even when there is no time,
    // which clears a stamp left by an earlier run.
    if (text.IsValid()) text->SetText(info.time != 0 ? FormatSaveTime(info.time) : std::string());
}

void SetupSaveGameUIAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    const int32_t chunk = WriteMarkerChunk(archive, kTypeCode, parentChunk);
    if (chunk < 0) return;
    WriteValueFieldChunk(archive, kSlotTag, chunk, slot);
    WriteReferenceChunk(archive, kFilledTag, chunk, filledObject);
    WriteReferenceChunk(archive, kEmptyTag, chunk, emptyObject);
    WriteReferenceChunk(archive, kDateTag, chunk, timeStampBox);
}

void SetupSaveGameUIAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    const int32_t pool = GetPool();
    // Reset before reading, so no part of the former slot value is left if the chunk is absent.
    slot = ValueField();
    ReadValueFieldChunk(archive, kSlotTag, chunk, slot, pool);
    ReadReferenceInto(archive, kFilledTag, chunk, filledObject, pool);
    ReadReferenceInto(archive, kEmptyTag, chunk, emptyObject, pool);
    ReadReferenceInto(archive, kDateTag, chunk, timeStampBox, pool);
}

const ActionClassInfo* SetupSaveGameUIAction::GetActionClassInfo() const { return &kInfo; }

Handle<StringObject> SetupSaveGameUIAction::Describe() {
    // Evaluates the slot now, so the number shown is the present one and may differ when the
    // action starts.
    return SetDescription("Setup UI for slot %d (enable %s, disable %s) ", NumberToInt32(slot.Evaluate(GetPool())),
                          DescribedName(ResolveObject(filledObject)), DescribedName(ResolveObject(emptyObject)));
}

// The indices here and in ReadField follow the row order of kFields; moving a row means changing
// both methods.
void SetupSaveGameUIAction::WriteFields(FieldValue* values) {
    const int32_t pool = GetPool();
    slot.ExportField(values[0], kFields[0]);
    values[1].value.id = GameObjectReference::GetTargetId(filledObject, pool);
    values[2].value.id = GameObjectReference::GetTargetId(emptyObject, pool);
    values[3].value.id = GameObjectReference::GetTargetId(timeStampBox, pool);
}

void SetupSaveGameUIAction::ReadField(int32_t index, const FieldValue& value) {
    switch (index) {
    case 0: slot.ImportField(value, kFields[0], GetPool()); break;
    case 1: GameObjectReference::SetTargetId(filledObject, value.value.id); break;
    case 2: GameObjectReference::SetTargetId(emptyObject, value.value.id); break;
    case 3: GameObjectReference::SetTargetId(timeStampBox, value.value.id); break;
    default: break;
    }
}

} // namespace PL
