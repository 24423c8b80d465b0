/*
 * Checks how achievement records work together with the variables that hold their progress, with
 * the platform that gets the reports and with the archive they are stored in. A record shares its
 * id with its progress variable; Sync takes the value from there, reports it and flags the record
 * once it is complete. Each test starts from a new editor root whose platform only records, so the
 * reports can be compared exactly. The storage tests build an archive, turn it into bytes and read
 * it back before the manager sees it.
 */
#include "engine/variables/AchievementManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/FourCC.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/scene/Project.h"
#include "engine/variables/VariableDatabase.h"

namespace PL {
namespace {

// Keeps every report it is given.
class RecordingPlatform : public Platform {
public:
    // A null name is kept as an empty one, since a std::string cannot be built from null.
    void ReportAchievement(const char* name, float progress) override { reports.emplace_back(name ? name : "", progress); }
    std::vector<std::pair<std::string, float>> reports;
};

// The handles all belong to the current editor root and are replaced together by Fresh, so none
// may be kept from before that call.
class AchievementTest : public ::testing::Test {
protected:
    void SetUp() override { Fresh(); }
    void TearDown() override { UnregisterAppRoot(GetPlayerPool()); }

    // Unregisters the play root and the editor root before asking for a new one, so no records,
    // variables or report flags carry over. The recording platform has to be in place before the
    // first Sync, or its reports would go elsewhere.
    void Fresh() {
        UnregisterAppRoot(GetPlayerPool());
        UnregisterAppRoot(0);
        root = GetEditorAppRoot(true);
        platform = NewObject<RecordingPlatform>(0);
        root->platform = platform;
        manager = root->achievementManager;
        variables = root->project->variables;
    }
    // Empties the list as it returns it, so each check sees only the reports made since the one
    // before.
    std::vector<std::pair<std::string, float>> TakeReports() { return std::exchange(platform->reports, {}); }

    Handle<AppRoot> root;
    Handle<RecordingPlatform> platform;
    Handle<AchievementManager> manager;
    Handle<VariableDatabase> variables;
};

using Reports = std::vector<std::pair<std::string, float>>;

// The log callbacks capture nothing, so the text they gather has to live in a static that both
// they and the checks can reach. It outlasts a single row and must be cleared before each one.
std::string& ReadLog() {
    static std::string text;
    return text;
}

TEST_F(AchievementTest, AddRenameSyncAndRemove) {
    // Adding a new name returns 0. Adding one that exists returns the id of the existing record,
    // which keeps its type: the second call below passes 2 and the type stays 1.
    EXPECT_EQ(manager->AddAchievement("Boss Beaten", 1), 0u);
    // A new progress variable is called "Ach_" and the name, while a rename below gives it the
    // prefix "Ach: ".
    const uint64_t id = variables->GetId("Ach_Boss Beaten");
    ASSERT_NE(id, 0u);
    EXPECT_EQ(variables->GetValue(id), 0.0);
    EXPECT_EQ(manager->AddAchievement("boss beaten", 2), id) << "names are unique whatever their case";
    EXPECT_EQ(manager->GetCount(), 1);
    EXPECT_EQ(manager->FindByName("BOSS BEATEN"), id);
    EXPECT_EQ(manager->GetType(id), 1);

    manager->Rename(id, "Final Boss");
    EXPECT_STREQ(manager->GetName(id), "Final Boss");
    EXPECT_STREQ(variables->GetName(id), "Ach: Final Boss");
    // A taken name: the variable keeps its own, the record is renamed anyway.
    variables->SetValue("Ach: Taken", 0.0);
    manager->Rename(id, "Taken");
    EXPECT_STREQ(manager->GetName(id), "Taken");
    EXPECT_STREQ(variables->GetName(id), "Ach: Final Boss");
    // The variable has kept this name, so record and variable agree again before the reports are
    // checked.
    manager->Rename(id, "Final Boss");

    // Progress below 1 is reported at every Sync, changed or not, and leaves the flag unset, so
    // two calls give two reports.
    variables->SetValueById(id, 0.5);
    manager->Sync();
    manager->Sync();
    EXPECT_EQ(TakeReports(), (Reports{{"Final Boss", 0.5f}, {"Final Boss", 0.5f}}));
    EXPECT_FALSE(manager->IsReported(id));
    // Reaching 1.0 is reported once more and sets the flag, which stops every later report.
    variables->SetValueById(id, 1.0);
    manager->Sync();
    EXPECT_EQ(TakeReports(), (Reports{{"Final Boss", 1.0f}}));
    EXPECT_TRUE(manager->IsReported(id));
    manager->Sync();
    EXPECT_TRUE(TakeReports().empty()) << "a reported achievement is never reported again";

    // A progress variable removed some other way reads 0.
    manager->AddAchievement("Orphan", 0);
    const uint64_t orphan = manager->FindByName("Orphan");
    // Only the variable goes; the record stays and is still synced. The finished achievement is
    // already flagged, so the orphan's report is the only one.
    variables->Remove(orphan);
    manager->Sync();
    EXPECT_EQ(TakeReports(), (Reports{{"Orphan", 0.0f}}));

    // Removing an achievement removes its progress variable too. The one record left is the
    // orphan.
    manager->RemoveAchievement(id);
    EXPECT_FALSE(variables->HasVariable(id));
    EXPECT_EQ(manager->GetCount(), 1);
}

TEST_F(AchievementTest, UnknownIdsChangeNothing) {
    // Type 2 differs both from the 0 given for unknown ids and from the 1 passed to SetType below,
    // so a wrong answer or a stray change would show.
    manager->AddAchievement("Known", 2);
    const uint64_t known = manager->GetIdAt(0);
    const uint64_t unknown = known + 1;
    EXPECT_EQ(manager->GetName(unknown), nullptr);
    EXPECT_EQ(manager->GetType(unknown), 0);
    EXPECT_EQ(manager->GetIdAt(-1), 0u);
    EXPECT_EQ(manager->GetIdAt(1), 0u);
    EXPECT_EQ(manager->GetProgressField(unknown).variableId, 0u);
    EXPECT_EQ(manager->GetProgressField(unknown).constant, 0.0);
    // Taken before the calls with the unknown id, to show that they neither add nor remove a
    // variable.
    const size_t variableCount = variables->GetVariableCount();
    manager->Rename(unknown, "Other");
    manager->SetType(unknown, 1);
    manager->RemoveAchievement(unknown);
    EXPECT_EQ(manager->GetCount(), 1);
    EXPECT_STREQ(manager->GetName(known), "Known");
    EXPECT_EQ(manager->GetType(known), 2);
    EXPECT_EQ(variables->GetVariableCount(), variableCount);
    EXPECT_EQ(manager->GetProgressField(known).variableId, known);
}

TEST_F(AchievementTest, PlayModeSyncsOnlyItsCopies) {
    manager->AddAchievement("Done", 0);
    manager->AddAchievement("Half", 0);
    const uint64_t done = manager->FindByName("Done");
    const uint64_t half = manager->FindByName("Half");
    variables->SetValueById(done, 1.0);
    manager->Sync();
    ASSERT_TRUE(manager->IsReported(done));
    // Set after the Sync, so Half is complete but not yet flagged when the play root copies the
    // records. Done is complete and flagged.
    variables->SetValueById(half, 1.0);

    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    Handle<RecordingPlatform> playPlatform = NewObject<RecordingPlatform>(play->GetPool());
    // The play root gets a recorder of its own, which keeps its reports apart from the editor's.
    play->platform = playPlatform;
    Handle<AchievementManager> copy = play->achievementManager;
    EXPECT_TRUE(copy->IsReported(done)) << "flags are copied";
    EXPECT_FALSE(copy->IsReported(half));
    copy->Sync();
    // Done came with its flag set and is skipped, so Half is the only report.
    EXPECT_EQ(playPlatform->reports, (Reports{{"Half", 1.0f}}));
    EXPECT_TRUE(copy->IsReported(half));
    EXPECT_FALSE(manager->IsReported(half)) << "the editor's flags stay";
}

// An archive image read back, so every read goes through the bounded reads.
Handle<Archive> Reread(const Handle<Archive>& built) {
    uint64_t length = 0;
    uint8_t* image = built->Write(&length);
    Handle<Archive> archive = NewObject<Archive>(0);
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_TRUE(archive->Read(image, length));
    return archive;
}

// Adds one record in the stored layout: the id in bytes 0 to 7, the constant in bytes 8 to 15 and
// zeros up to 48. Type and name are child chunks, the name with its NUL; a null name adds no name
// chunk. Returns the index of the record's chunk.
int32_t AddRecord(const Handle<Archive>& a, int32_t group, uint64_t id, double constant, int32_t type,
                  const char* name) {
    uint8_t data[48] = {};
    std::memcpy(data, &id, 8);
    std::memcpy(data + 8, &constant, 8);
    const int32_t chunk = a->AddChunk(FourCC("ACH1"), group, data, sizeof(data), true);
    a->AddChunk(FourCC("TYPE"), chunk, &type, 4, true);
    if (name) a->AddChunk(FourCC("ACHN"), chunk, name, std::strlen(name) + 1, true);
    return chunk;
}

TEST_F(AchievementTest, WriteThenReadKeepsTheRecords) {
    manager->AddAchievement("First", 1);
    manager->AddAchievement("Second", 2);
    const uint64_t first = manager->GetIdAt(0);
    const uint64_t second = manager->GetIdAt(1);
    Handle<Archive> built = NewObject<Archive>(0);
    // A parent of -1 puts the group at the top level of the archive, and the reads below look for
    // it there.
    manager->Write(built, -1);
    Handle<Archive> archive = Reread(built);
    const int32_t group = archive->FindChild(FourCC("ACHM"), -1);
    ASSERT_EQ(archive->GetChildCount(group), 2);
    const int32_t record = archive->GetChild(group, 0);
    ASSERT_EQ(archive->GetChunkSize(record), 48u);
    const uint8_t zeros[32] = {};
    // After the 16 bytes of id and constant, the other 32 of the 48 have to be zero.
    EXPECT_EQ(std::memcmp(archive->GetChunkData(record) + 16, zeros, 32), 0);

    // The progress variables of both records still exist, so the second manager keeps the stored
    // ids and does not make new ones.
    Handle<AchievementManager> other = NewObject<AchievementManager>(0);
    other->Read(archive, -1);
    ASSERT_EQ(other->GetCount(), 2);
    EXPECT_EQ(other->GetIdAt(0), first);
    EXPECT_EQ(other->GetIdAt(1), second);
    EXPECT_STREQ(other->GetName(second), "Second");
    EXPECT_EQ(other->GetType(first), 1);
    EXPECT_EQ(other->GetType(second), 2);

    // A stored constant goes through a read and a write unchanged.
    Handle<Archive> withConstant = NewObject<Archive>(0);
    const int32_t stored = withConstant->AddChunk(FourCC("ACHM"), -1, "", 1, true);
    // 0.625 is 5/8 and exact in binary, so it can be compared with == after the round trip.
    AddRecord(withConstant, stored, first, 0.625, 1, "First");
    other->Read(Reread(withConstant), -1);
    Handle<Archive> rewritten = NewObject<Archive>(0);
    other->Write(rewritten, -1);
    Handle<Archive> back = Reread(rewritten);
    const int32_t chunk = back->GetChild(back->FindChild(FourCC("ACHM"), -1), 0);
    uint8_t head[16];
    // Reads just the first 16 bytes of the 48-byte chunk, which hold the id and the constant.
    ASSERT_TRUE(back->ReadChunkFixed(chunk, head, sizeof(head)));
    uint64_t id = 0;
    double constant = 0.0;
    std::memcpy(&id, head, 8);
    std::memcpy(&constant, head + 8, 8);
    EXPECT_EQ(id, first);
    EXPECT_EQ(constant, 0.625);
}

TEST_F(AchievementTest, ReadingHandBuiltFiles) {
    // One archive and what reading it must give. The build step may also set variables, which then
    // exist before the read; the check runs after it on the same manager, variables and platform.
    struct Row {
        const char* name;
        std::function<void(const Handle<Archive>&, VariableDatabase&)> build;
        std::function<void(AchievementManager&, VariableDatabase&, RecordingPlatform&)> check;
    };
    const std::vector<Row> rows = {
        {"progress 2 is reported at once, exactly 1 by the first sync",
         [](const Handle<Archive>& a, VariableDatabase& v) {
             const int32_t group = a->AddChunk(FourCC("ACHM"), -1, "", 1, true);
             // SetValue returns the id of the variable, so the record points to one that exists.
             AddRecord(a, group, v.SetValue("Ach_Over", 2.0), 0.0, 0, "Over");
             AddRecord(a, group, v.SetValue("Ach_Exact", 1.0), 0.0, 1, "Exact");
         },
         [](AchievementManager& m, VariableDatabase&, RecordingPlatform& p) {
             ASSERT_EQ(m.GetCount(), 2);
             // Progress above 1 sets the flag during the read itself, and no report reaches the
             // platform: the list below holds only Exact. Progress of exactly 1 is left for Sync.
             EXPECT_TRUE(m.IsReported(m.GetIdAt(0)));
             EXPECT_FALSE(m.IsReported(m.GetIdAt(1)));
             m.Sync();
             EXPECT_EQ(p.reports, (Reports{{"Exact", 1.0f}}));
         }},
        {"no 'ACHM' leaves the records",
         [](const Handle<Archive>& a, VariableDatabase&) { a->AddChunk(FourCC("XTRA"), -1, "", 1, true); },
         [](AchievementManager& m, VariableDatabase&, RecordingPlatform&) {
             // The record added before the read is still there. In the other rows an 'ACHM' is
             // found and the counts no longer include it.
             ASSERT_EQ(m.GetCount(), 1);
             EXPECT_EQ(m.FindByName("Existing") != 0, true);
         }},
        {"a lost progress variable is made again at 0; two of one name give one record",
         [](const Handle<Archive>& a, VariableDatabase&) {
             const int32_t group = a->AddChunk(FourCC("ACHM"), -1, "", 1, true);
             // Neither id belongs to a variable, so both records are looked up by name. The first
             // makes "Ach_Lost"; the second has the same name and adds no record.
             AddRecord(a, group, 0xDEAD, 0.0, 2, "Lost");
             AddRecord(a, group, 0xBEEF, 0.0, 2, "Lost");
         },
         [](AchievementManager& m, VariableDatabase& v, RecordingPlatform&) {
             ASSERT_EQ(m.GetCount(), 1);
             const uint64_t id = v.GetId("Ach_Lost");
             EXPECT_EQ(m.GetIdAt(0), id);
             EXPECT_EQ(v.GetValue(id), 0.0);
             EXPECT_FALSE(m.IsReported(id));
             EXPECT_EQ(m.GetType(id), 2);
         }},
        {"records the commands would refuse: the first of a name or a variable stays, unknown types read as 0",
         [](const Handle<Archive>& a, VariableDatabase& v) {
             const int32_t group = a->AddChunk(FourCC("ACHM"), -1, "", 1, true);
             const uint64_t boss = v.SetValue("Ach_Boss", 0.0);
             AddRecord(a, group, boss, 0.0, 1, "Boss");
             AddRecord(a, group, v.SetValue("Ach_BOSS", 0.0), 0.0, 2, "BOSS");
             AddRecord(a, group, boss, 0.0, 2, "Other name, same variable");
             AddRecord(a, group, v.SetValue("Ach_High", 0.0), 0.0, 99, "High");
             AddRecord(a, group, v.SetValue("Ach_Low", 0.0), 0.0, -7, "Low");
         },
         [](AchievementManager& m, VariableDatabase& v, RecordingPlatform&) {
             // Of the five records, BOSS falls to the name already taken and the fourth-named
             // "Other name, same variable" to the variable already used. Boss, High and Low
             // remain, the last two with type 0 in place of 99 and -7.
             ASSERT_EQ(m.GetCount(), 3);
             const uint64_t boss = v.GetId("Ach_Boss");
             EXPECT_EQ(m.FindByName("boss"), boss);
             EXPECT_STREQ(m.GetName(boss), "Boss");
             EXPECT_EQ(m.GetType(boss), 1);
             EXPECT_EQ(m.GetType(v.GetId("Ach_High")), 0);
             EXPECT_EQ(m.GetType(v.GetId("Ach_Low")), 0);
             for (const char* warning : {"unknown type", "named as an earlier one", "variable of an earlier one"})
                 EXPECT_NE(ReadLog().find(warning), std::string::npos) << warning;
         }},
        {"children of another tag, and short chunks, read within their bytes",
         [](const Handle<Archive>& a, VariableDatabase& v) {
             const int32_t group = a->AddChunk(FourCC("ACHM"), -1, "", 1, true);
             const uint64_t id = v.SetValue("Ach_Odd", 0.25);
             uint8_t data[16];
             const double constant = 0.75;
             std::memcpy(data, &id, 8);
             std::memcpy(data + 8, &constant, 8);
             // Children of the group are read as records whatever their tag, so this one counts
             // and its 16 bytes give the id and the constant.
             const int32_t odd = a->AddChunk(FourCC("ODD!"), group, data, 16, true);
             a->AddChunk(FourCC("ACHN"), odd, "Odd", 3, true); // no NUL
             // The 8 bytes of the id are present, but a 10-byte record is not read in part. If its
             // id were used, it would share the variable of the record before it and be dropped,
             // and the count would be 1.
             const int32_t shortRecord = a->AddChunk(FourCC("ACH1"), group, data, 10, true);
             const int16_t type = 2;
             // Two bytes where four are expected: the type reads as 0 and not as the 2 stored
             // here.
             a->AddChunk(FourCC("TYPE"), shortRecord, &type, 2, true);
             a->AddChunk(FourCC("ACHN"), shortRecord, "Tiny", 5, true);
         },
         [](AchievementManager& m, VariableDatabase& v, RecordingPlatform&) {
             ASSERT_EQ(m.GetCount(), 2);
             const uint64_t odd = v.GetId("Ach_Odd");
             EXPECT_EQ(m.GetIdAt(0), odd);
             // The name was stored as three bytes without a NUL, so its end has to come from the
             // chunk size.
             EXPECT_STREQ(m.GetName(odd), "Odd");
             EXPECT_EQ(m.GetProgressField(odd).constant, 0.75);
             // The 10-byte record has id 0: made again by name, type 0 from a 2-byte 'TYPE'.
             const uint64_t tiny = v.GetId("Ach_Tiny");
             ASSERT_NE(tiny, 0u);
             EXPECT_EQ(m.GetIdAt(1), tiny);
             EXPECT_EQ(m.GetType(tiny), 0);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        // Gives every row one record from before the read, which shows whether the read replaced
        // the records or left them.
        manager->AddAchievement("Existing", 0);
        Handle<Archive> built = NewObject<Archive>(0);
        row.build(built, *variables);
        ReadLog().clear();
        // Logging is caught only around the read, so the text holds nothing from building the
        // archive. The callbacks are taken off again before the checks run.
        SetLogCallbacks([](const char* t) { ReadLog() += t ? t : ""; }, [](const char* t) { ReadLog() += t ? t : ""; });
        manager->Read(Reread(built), -1);
        SetLogCallbacks(nullptr, nullptr);
        row.check(*manager, *variables, *platform);
    }
}

} // namespace
} // namespace PL
