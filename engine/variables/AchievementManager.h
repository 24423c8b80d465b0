#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/variables/ValueField.h"
#include "engine/core/Handle.h"
#include "engine/core/StringObject.h"

namespace PL {

class Archive;
class VariableDatabase;

// One achievement: its progress is a project variable of its own (1 or
// more is complete).
struct AchievementRecord {
    ValueField progress; // bound to the progress variable, no owner
    Handle<StringObject> name;
    int32_t type = 0;    // 0 all or nothing, 1 percentage, 2 incremental
    uint8_t reported = 0; // a sync found it complete; never reported again
};

// A root's achievements. Every operation names an achievement by the id of
// its progress variable; the variables are the project variables of the
// manager's root.
class AchievementManager : public Object {
public:
    // The project's variables, which records name by id; the project lives
    // above the variables and installs the lookup.
    using VariablesLookup = Handle<VariableDatabase> (*)(int32_t pool);
    static void SetProjectVariablesLookup(VariablesLookup lookup);

    // Adds one unless an achievement of that name exists (letter case aside),
    // making the project variable "Ach_" + name at 0. Returns the existing
    // one's id, or 0 when it added one.
    uint64_t AddAchievement(const char* name, int32_t type);
    // Removes the record and its progress variable.
    void RemoveAchievement(uint64_t id);
    // Letter case aside; 0 when none.
    uint64_t FindByName(const char* name) const;
    // Null for an unknown id.
    const char* GetName(uint64_t id) const;
    // Renames the record and its variable to "Ach: " + name (the variable
    // keeps its name when that one is taken).
    void Rename(uint64_t id, const char* name);
    int32_t GetType(uint64_t id) const;
    void SetType(uint64_t id, int32_t type);
    // 0 out of range.
    uint64_t GetIdAt(int32_t index) const;
    // A copy; an empty field for an unknown id.
    ValueField GetProgressField(uint64_t id) const;
    bool IsReported(uint64_t id) const;
    int32_t GetCount() const { return static_cast<int32_t>(m_records.size()); }
    const std::vector<AchievementRecord>& GetRecords() const { return m_records; }

    // Replaces the records by copies of the source's, reported flags included.
    void CopyFrom(const Handle<AchievementManager>& source);
    // Reports every achievement not yet reported to the root's platform, and
    // flags those that are complete.
    void Sync();

    // 'ACHM' {0} > 'ACH1' {u64 variable id, f64 constant, 32 zero bytes}
    // > 'TYPE' {i32}, 'ACHN' {name, NUL}.
    void Write(const Handle<Archive>& archive, int32_t parent) const;
    // Without an 'ACHM' under the parent the records stay as they are.
    // Records the commands would not make are mended or dropped, with a
    // warning: a type out of range reads as 0, and a record whose name
    // another one has (letter case aside) or whose variable another one
    // counts on is dropped.
    void Read(const Handle<Archive>& archive, int32_t parent);
    // The variable id and name of each record stored under the parent, as
    // written (before Read's checks); none without an 'ACHM'.
    static std::vector<std::pair<uint64_t, std::string>> ReadStored(const Archive& archive, int32_t parent);

private:
    AchievementRecord* Find(uint64_t id);
    const AchievementRecord* Find(uint64_t id) const;
    void Append(AchievementRecord record);
    void Reindex();

    std::vector<AchievementRecord> m_records;
    // By variable id and by name folded to lower case: loading many is linear.
    std::unordered_map<uint64_t, size_t> m_byId;
    std::unordered_map<std::string, uint64_t> m_byName;
};

} // namespace PL
