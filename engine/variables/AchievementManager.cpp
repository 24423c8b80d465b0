/*
 * Keeps achievements as records, each tied to a project variable that supplies its progress and
 * whose id is also the record's id. The records live in one list, with an index from id to
 * position and another from lower-cased name to id; a change to the list must keep both in step.
 * Sync sends progress to the platform until a record is complete. Write and Read store the list as
 * nested archive chunks, and Read drops or remakes records that clash or have lost their variable.
 */
#include "engine/variables/AchievementManager.h"

#include <cstring>
#include <string>

#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/FourCC.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/variables/VariableDatabase.h"

namespace PL {

namespace {

constexpr uint32_t kGroupTag = FourCC("ACHM");
constexpr uint32_t kRecordTag = FourCC("ACH1");
constexpr uint32_t kTypeTag = FourCC("TYPE");
constexpr uint32_t kNameTag = FourCC("ACHN");
constexpr size_t kRecordSize = 48;

AchievementManager::VariablesLookup g_projectVariables = nullptr;

Handle<VariableDatabase> ProjectVariables(int32_t pool) {
    return g_projectVariables ? g_projectVariables(pool) : Handle<VariableDatabase>();
}

// As StringObject::EqualsIgnoreCase compares: ASCII letters only.
std::string Folded(const char* text) {
    std::string out = text ? text : "";
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

std::string FoldedName(const AchievementRecord& record) {
    return Folded(record.name.IsValid() ? record.name->CStr() : "");
}

bool IsKnownType(int32_t type) { return type >= 0 && type <= 2; }

} // namespace

// Until a lookup is set, AddAchievement adds nothing and Read keeps no record.
void AchievementManager::SetProjectVariablesLookup(VariablesLookup lookup) { g_projectVariables = lookup; }

// The pointer leads into the list, so it must not be held across a call that adds or removes
// records.
AchievementRecord* AchievementManager::Find(uint64_t id) {
    const auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : &m_records[it->second];
}

// The indexes are filled first: the size before the push is the new record's position, and the
// name must be read before the record is moved away.
void AchievementManager::Append(AchievementRecord record) {
    m_byId.emplace(record.progress.variableId, m_records.size());
    m_byName.emplace(FoldedName(record), record.progress.variableId);
    m_records.push_back(std::move(record));
}

// Erasing a record shifts the later ones down by one, so their stored positions must be renewed.
// On an emptied list, as in Read, this just clears both indexes.
void AchievementManager::Reindex() {
    m_byId.clear();
    m_byName.clear();
    for (size_t i = 0; i < m_records.size(); ++i) {
        m_byId.emplace(m_records[i].progress.variableId, i);
        m_byName.emplace(FoldedName(m_records[i]), m_records[i].progress.variableId);
    }
}

const AchievementRecord* AchievementManager::Find(uint64_t id) const {
    return const_cast<AchievementManager*>(this)->Find(id);
}

uint64_t AchievementManager::AddAchievement(const char* name, int32_t type) {
    const char* text = name ? name : "";
    // A name already in use, letter case aside, gives that record's id and adds nothing.
    if (const uint64_t existing = FindByName(text)) return existing;
    Handle<VariableDatabase> variables = ProjectVariables(GetPool());
    if (!variables.IsValid()) return 0;
    AchievementRecord record;
    // The variable comes first, with progress 0, because its id becomes the record's.
    record.progress.variableId = variables->SetValue(std::string("Ach_") + text, 0.0);
    record.name = StringObject::Create(GetPool(), text);
    record.type = type;
    Append(std::move(record));
    return 0;
}

// The variable is removed along with the record. The loop must end after the erase, which
// invalidates the iterator.
void AchievementManager::RemoveAchievement(uint64_t id) {
    for (auto it = m_records.begin(); it != m_records.end(); ++it) {
        if (it->progress.variableId != id) continue;
        Handle<VariableDatabase> variables = ProjectVariables(GetPool());
        if (variables.IsValid()) variables->Remove(id);
        m_records.erase(it);
        Reindex();
        return;
    }
}

// 0 means that no record has the name, and a null name gives the same.
uint64_t AchievementManager::FindByName(const char* name) const {
    if (!name) return 0;
    const auto it = m_byName.find(Folded(name));
    return it == m_byName.end() ? 0 : it->second;
}

const char* AchievementManager::GetName(uint64_t id) const {
    const AchievementRecord* r = Find(id);
    return r && r->name.IsValid() ? r->name->CStr() : nullptr;
}

void AchievementManager::Rename(uint64_t id, const char* name) {
    AchievementRecord* r = Find(id);
    if (!r) return;
    const char* text = name ? name : "";
    // Must run while the record still holds its old name. The entry is erased only if it leads to
    // this id, since another record may own it. Erasing before the new entry is added also lets a
    // change of case alone, win to Win, be indexed again under the same key.
    const auto named = m_byName.find(FoldedName(*r));
    if (named != m_byName.end() && named->second == id) m_byName.erase(named);
    r->name = StringObject::Create(GetPool(), text);
    m_byName.emplace(Folded(text), id);
    Handle<VariableDatabase> variables = ProjectVariables(GetPool());
    if (variables.IsValid()) variables->Rename(id, std::string("Ach: ") + text);
}

int32_t AchievementManager::GetType(uint64_t id) const {
    const AchievementRecord* r = Find(id);
    return r ? r->type : 0;
}

void AchievementManager::SetType(uint64_t id, int32_t type) {
    if (AchievementRecord* r = Find(id)) r->type = type;
}

// Positions shift when an earlier record is removed, so callers should keep ids rather than
// indexes. Out of range gives 0.
uint64_t AchievementManager::GetIdAt(int32_t index) const {
    if (index < 0 || index >= GetCount()) return 0;
    return m_records[static_cast<size_t>(index)].progress.variableId;
}

ValueField AchievementManager::GetProgressField(uint64_t id) const {
    const AchievementRecord* r = Find(id);
    return r ? r->progress : ValueField();
}

bool AchievementManager::IsReported(uint64_t id) const {
    const AchievementRecord* r = Find(id);
    return r && r->reported != 0;
}

// The indexes can be copied as they are because the records keep their positions. The reported
// flags come along too.
void AchievementManager::CopyFrom(const Handle<AchievementManager>& source) {
    if (!source.IsValid() || source.Get() == this) return;
    m_records = source->m_records;
    m_byId = source->m_byId;
    m_byName = source->m_byName;
}

// Progress of 0.4 is sent on each sync and the record stays open. At 1 or more the record is
// flagged and sent a last time, and later syncs skip it.
void AchievementManager::Sync() {
    Handle<Platform> platform;
    if (HasAppRoot(GetPool())) platform = GetAppRoot(GetPool())->platform;
    for (AchievementRecord& r : m_records) {
        if (r.reported) continue;
        const double progress = r.progress.Evaluate(GetPool());
        if (progress >= 1.0) r.reported = 1;
        if (platform.IsValid()) platform->ReportAchievement(r.name.IsValid() ? r.name->CStr() : "", static_cast<float>(progress));
    }
}

// A record chunk has the id at byte 0, the constant at byte 8 and zeros up to 48; type and name
// are child chunks. The reported flag is not stored, so Read derives it from the progress. An
// empty list still writes its group, which tells Read to clear the list.
void AchievementManager::Write(const Handle<Archive>& archive, int32_t parent) const {
    if (!archive.IsValid()) return;
    const uint8_t zero = 0;
    const int32_t group = archive->AddChunk(kGroupTag, parent, &zero, 1, true);
    if (group < 0) return;
    for (const AchievementRecord& r : m_records) {
        uint8_t data[kRecordSize] = {};
        std::memcpy(data, &r.progress.variableId, 8);
        std::memcpy(data + 8, &r.progress.constant, 8);
        const int32_t chunk = archive->AddChunk(kRecordTag, group, data, kRecordSize, true);
        if (chunk < 0) continue;
        archive->AddChunk(kTypeTag, chunk, &r.type, sizeof(r.type), true);
        WriteStringChunk(archive, kNameTag, r.name, chunk);
    }
}

// Lists ids and names without using the manager's own records or the variables. A record whose id
// cannot be read is skipped.
std::vector<std::pair<uint64_t, std::string>> AchievementManager::ReadStored(const Archive& archive,
                                                                             int32_t parent) {
    std::vector<std::pair<uint64_t, std::string>> stored;
    const int32_t group = archive.FindChild(kGroupTag, parent);
    if (group < 0) return stored;
    for (int32_t child = archive.GetChild(group, 0); child >= 0; child = archive.GetNextSibling(child)) {
        uint64_t id = 0;
        if (!archive.ReadChunkFixed(child, &id, sizeof(id))) continue;
        stored.emplace_back(id, std::string(archive.GetChunkText(archive.FindChild(kNameTag, child))));
    }
    return stored;
}

void AchievementManager::Read(const Handle<Archive>& archive, int32_t parent) {
    if (!archive.IsValid()) return;
    const int32_t group = archive->FindChild(kGroupTag, parent);
    // Without a group the current records stay as they are; with one they are all replaced.
    if (group < 0) return;
    m_records.clear();
    Reindex();
    Handle<VariableDatabase> variables = ProjectVariables(GetPool());
    int mended = 0, sameName = 0, sameVariable = 0;
    for (int32_t child = archive->GetChild(group, 0); child >= 0; child = archive->GetNextSibling(child)) {
        // Straight from the bytes: the field's own unpacking would remap the
        // id in the editor root.
        uint8_t head[16] = {};
        uint64_t id = 0;
        double constant = 0.0;
        if (archive->ReadChunkFixed(child, head, sizeof(head))) {
            std::memcpy(&id, head, 8);
            std::memcpy(&constant, head + 8, 8);
        }
        int32_t type = 0;
        archive->ReadChunkValue(archive->FindChild(kTypeTag, child), &type);
        if (!IsKnownType(type)) {
            type = 0;
            ++mended;
        }
        const std::string name(archive->GetChunkText(archive->FindChild(kNameTag, child)));
        // The name is checked before the variable: of Win followed by WIN, the second is dropped
        // even if it has a variable of its own.
        if (FindByName(name.c_str()) != 0) {
            ++sameName;
            continue;
        }
        if (variables.IsValid() && variables->HasVariable(id)) {
            // Find gives one record per id, so a second record on the same variable could not be
            // reached by it.
            if (Find(id)) {
                ++sameVariable;
                continue;
            }
            AchievementRecord record;
            record.progress.variableId = id;
            record.progress.constant = constant;
            record.name = StringObject::Create(GetPool(), name.c_str());
            record.type = type;
            // Exactly 1 stays unreported so that the first sync reports it.
            record.reported = record.progress.Evaluate(GetPool()) > 1.0 ? 1 : 0;
            Append(std::move(record));
            continue;
        }
        // Its variable is gone: made again under the name's own, unless
        // another record already counts on that one.
        if (variables.IsValid() && Find(variables->GetId(std::string("Ach_") + name))) {
            ++sameVariable;
            continue;
        }
        // The record starts over with progress 0; its stored id and constant are not carried over.
        AddAchievement(name.c_str(), type);
    }
    if (mended)
        PL_LOG("Warning: %d achievement record(s) of an unknown type were read as all or nothing", mended);
    if (sameName)
        PL_LOG("Warning: %d achievement record(s) named as an earlier one (letter case aside) were dropped", sameName);
    if (sameVariable)
        PL_LOG("Warning: %d achievement record(s) on the variable of an earlier one were dropped", sameVariable);
}

} // namespace PL
