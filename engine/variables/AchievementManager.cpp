#include "engine/variables/AchievementManager.h"

#include <cstring>
#include <string>

#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/FourCC.h"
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

} // namespace

void AchievementManager::SetProjectVariablesLookup(VariablesLookup lookup) { g_projectVariables = lookup; }

AchievementRecord* AchievementManager::Find(uint64_t id) {
    for (AchievementRecord& r : m_records)
        if (r.progress.variableId == id) return &r;
    return nullptr;
}

const AchievementRecord* AchievementManager::Find(uint64_t id) const {
    return const_cast<AchievementManager*>(this)->Find(id);
}

uint64_t AchievementManager::AddAchievement(const char* name, int32_t type) {
    const char* text = name ? name : "";
    if (const uint64_t existing = FindByName(text)) return existing;
    Handle<VariableDatabase> variables = ProjectVariables(GetPool());
    if (!variables.IsValid()) return 0;
    AchievementRecord record;
    record.progress.variableId = variables->SetValue(std::string("Ach_") + text, 0.0);
    record.name = StringObject::Create(GetPool(), text);
    record.type = type;
    m_records.push_back(std::move(record));
    return 0;
}

void AchievementManager::RemoveAchievement(uint64_t id) {
    for (auto it = m_records.begin(); it != m_records.end(); ++it) {
        if (it->progress.variableId != id) continue;
        Handle<VariableDatabase> variables = ProjectVariables(GetPool());
        if (variables.IsValid()) variables->Remove(id);
        m_records.erase(it);
        return;
    }
}

uint64_t AchievementManager::FindByName(const char* name) const {
    if (!name) return 0;
    for (const AchievementRecord& r : m_records)
        if (r.name.IsValid() && r.name->EqualsIgnoreCase(name)) return r.progress.variableId;
    return 0;
}

const char* AchievementManager::GetName(uint64_t id) const {
    const AchievementRecord* r = Find(id);
    return r && r->name.IsValid() ? r->name->CStr() : nullptr;
}

void AchievementManager::Rename(uint64_t id, const char* name) {
    AchievementRecord* r = Find(id);
    if (!r) return;
    const char* text = name ? name : "";
    r->name = StringObject::Create(GetPool(), text);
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

void AchievementManager::CopyFrom(const Handle<AchievementManager>& source) {
    if (!source.IsValid() || source.Get() == this) return;
    m_records = source->m_records;
}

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

void AchievementManager::Read(const Handle<Archive>& archive, int32_t parent) {
    if (!archive.IsValid()) return;
    const int32_t group = archive->FindChild(kGroupTag, parent);
    if (group < 0) return;
    m_records.clear();
    Handle<VariableDatabase> variables = ProjectVariables(GetPool());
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
        const std::string name(archive->GetChunkText(archive->FindChild(kNameTag, child)));
        if (variables.IsValid() && variables->HasVariable(id)) {
            AchievementRecord record;
            record.progress.variableId = id;
            record.progress.constant = constant;
            record.name = StringObject::Create(GetPool(), name.c_str());
            record.type = type;
            // Exactly 1 stays unreported so that the first sync reports it.
            record.reported = record.progress.Evaluate(GetPool()) > 1.0 ? 1 : 0;
            m_records.push_back(std::move(record));
            continue;
        }
        const uint64_t existing = AddAchievement(name.c_str(), type);
        if (existing != 0) {
            if (AchievementRecord* r = Find(existing)) r->reported = 0;
        }
    }
}

} // namespace PL
