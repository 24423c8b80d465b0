/*
 * Saves projects to temporary files, inspects the chunks in them, and loads them into a newly
 * built editor root to see whether settings, ids and order survive. The fixture pins the clock and
 * the random draws, so output can be compared byte for byte with committed files, and a reloaded
 * project is expected to save to identical bytes. Hand-built archives cover short, duplicate and
 * unknown chunks, where a default or a skipped entry is expected rather than a failed load. The
 * last test checks which variables a settings-only write may change.
 */
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "SceneFileSupport.h"
#include "engine/core/AppRoot.h"
#include "engine/core/GenericStorage.h"
#include "engine/core/Random.h"
#include "engine/core/TimeManager.h"
#include "engine/core/TimeSource.h"
#include "engine/media/ImageAssetImportSettings.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/Project.h"
#include "engine/variables/AchievementManager.h"
#include "engine/variables/ListDatabase.h"
#include "engine/variables/VariableDatabase.h"

namespace PL {
namespace {

uint64_t g_now = 0;
// A reading is 1000 later than the one before, so two readings differ, while the sequence as a
// whole repeats from run to run because SetUp resets it.
uint64_t PinnedClock() { return g_now += 1000; }
int32_t g_draw = 0;
// Counts 1, 2, 3 and on, so whatever is drawn from it repeats between runs and the saved bytes can
// be compared with a committed file.
int32_t PinnedDraw() { return ++g_draw; }

// Packs four characters with the first in the highest byte: "GRID" becomes 0x47524944. The casts
// to uint8_t keep a character above 127 from being sign-extended over the others. Four bytes are
// read without a length check, so the string must be at least that long, counting its NUL.
uint32_t Code(const char* s) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}

std::string ProjectFixturePath(const std::string& name) { return SceneFixturePath(name); }

// The project file's own chunks, for the fixture's dump.
std::string DecodeProjectChunk(const Archive& archive, int32_t i) {
    // The tag picks the form of the payload. A tag whose payload is too short for its read fails
    // that condition and falls through the rest, ending in the empty string like a tag that isn't
    // listed.
    const uint32_t tag = archive.GetChunkTag(i);
    char line[160];
    int32_t n[4];
    uint64_t u = 0;
    double d = 0.0;
    float f = 0.0f;
    uint8_t b = 0;
    auto is = [&](const char* code) { return tag == Code(code); };
    if (is("SYSV") || is("ACHM") || is("TLST") || is("IMPT") || is("BTTN") || is("BENT") || is("VAXS") ||
        is("AENT"))
        return "group";
    if (is("SCRN") && archive.ReadChunkFixed(i, n, 16)) {
        std::snprintf(line, sizeof(line), "width %d height %d origin %d resize %d", n[0], n[1], n[2], n[3]);
        return line;
    }
    if (is("GRID") && archive.ReadChunkFixed(i, n, 8)) {
        std::snprintf(line, sizeof(line), "ruler %d grid %d", n[0], n[1]);
        return line;
    }
    // The pointer's type sets how many bytes are read: one for &b here, and four for n on the next
    // line, where n[0] alone is filled.
    if ((is("ANTI") || is("ANEA") || is("AFLG")) && archive.ReadChunkValue(i, &b)) return std::to_string(b);
    if ((is("STID") || is("TYPE") || is("INDX") || is("EXCL")) && archive.ReadChunkValue(i, n)) return std::to_string(n[0]);
    if (is("TITL") || is("CMPY") || is("COPY") || is("STRT") || is("IPTH") || is("TNAM") || is("BNAM") || is("ACHN") ||
        is("ANAM"))
        return "\"" + std::string(archive.GetChunkText(i)) + "\"";
    if (is("VRDB") && archive.ReadChunkValue(i, &u)) return "rows " + std::to_string(u);
    // The two halves are copied raw, so the size is checked first. The tag decides which variable
    // receives which half, and memcpy makes no assumption that the chunk data is aligned for a
    // double.
    if ((is("VREN") || is("ACH1")) && archive.GetChunkSize(i) >= 16) {
        const uint8_t* data = archive.GetChunkData(i);
        // 'VREN' holds the value first, 'ACH1' the id.
        const bool valueFirst = is("VREN");
        std::memcpy(valueFirst ? static_cast<void*>(&d) : static_cast<void*>(&u), data, 8);
        std::memcpy(valueFirst ? static_cast<void*>(&u) : static_cast<void*>(&d), data + 8, 8);
        std::snprintf(line, sizeof(line), "%s 0x%016" PRIx64 " %s %g", "id", u, is("VREN") ? "value" : "constant", d);
        return line;
    }
    if ((is("TMID") || is("IDEN") || is("BTNS") || is("KEYS") || is("MOUS") || is("AXMK")) &&
        archive.ReadChunkValue(i, &u)) {
        std::snprintf(line, sizeof(line), "0x%016" PRIx64, u);
        return line;
    }
    // std::to_string gives six decimals, so a scale of 0.5 appears in the dump as 0.500000.
    if (is("TSCL") && archive.ReadChunkValue(i, &f)) return std::to_string(f);
    return {};
}

std::vector<std::string> RootTags(const Archive& archive) {
    std::vector<std::string> out;
    // -1 stands for the root as parent, and a negative index ends the walk, which covers an
    // archive without chunks as well. The order of siblings is kept, because the callers compare
    // it.
    for (int32_t c = archive.GetChild(-1, 0); c >= 0; c = archive.GetNextSibling(c)) out.push_back(TagText(archive.GetChunkTag(c)));
    return out;
}

// Gives a test pinned time and draws, a temporary directory and a new editor root. Fresh replaces
// the handles, so a reference into root or project taken before a load belongs to the old root and
// has to be fetched again afterwards.
class ProjectFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The counters are reset and the sources installed before Fresh, so the root is built from
        // pinned values and doesn't depend on which tests ran earlier.
        g_now = 1'000'000'000'000ull;
        g_draw = 0;
        SetTimeSource(&PinnedClock);
        SetRandomFunction(&PinnedDraw);
        Fresh();
    }
    void TearDown() override {
        SetTimeSource(nullptr);
        SetRandomFunction(nullptr);
    }

    // Opening a project releases the editor root and builds a new one.
    void Fresh() {
        // Both registrations are dropped before the editor root is requested, so that the request
        // builds a new one. The clock and draw counters are not reset here: a reloaded project
        // continues the sequences instead of repeating them, so an id that matches after a load
        // isn't simply the same draw made again.
        UnregisterAppRoot(GetPlayerPool());
        UnregisterAppRoot(0);
        root = GetEditorAppRoot(true);
        project = root->project;
        storage = NewObject<GenericStorage>(0);
    }
    std::vector<uint8_t> Save(const std::string& name) {
        const std::string path = dir / name;
        // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void.
        // After a failed save the test goes on with whatever ReadBytes finds.
        EXPECT_TRUE(project->Save(path.c_str(), storage));
        return ReadBytes(path);
    }
    // The load goes into a root that has not seen the saved values, so what is found afterwards
    // came from the file or from the defaults.
    bool LoadFresh(const std::string& path) {
        Fresh();
        return project->Load(path.c_str(), storage);
    }

    TempDir dir;
    Handle<AppRoot> root;
    Handle<Project> project;
    Handle<StorageInterface> storage;
};

// The state of a project to which nothing was applied. It is checked after failed loads too, where
// it shows that no part of the bad file got in. The single time scale counted here is the built-in
// "Default".
void ExpectDefaults(const Project& p) {
    EXPECT_EQ(p.screenWidth, 1024);
    EXPECT_EQ(p.screenHeight, 768);
    EXPECT_EQ(p.originLocation, 1);
    EXPECT_EQ(p.resizeBehaviour, 3);
    EXPECT_EQ(p.gridUnits, 50);
    EXPECT_EQ(p.rulerUnits, 100);
    EXPECT_STREQ(p.GetTitle(), "");
    EXPECT_STREQ(p.GetFirstScene(), "");
    EXPECT_EQ(p.antiAliasing, 0);
    EXPECT_EQ(p.steamAppId, 0);
    EXPECT_EQ(p.usageStatistics, 1);
    EXPECT_EQ(p.GetTimeScaleCount(), 1);
    EXPECT_TRUE(p.GetImportSettingsMap().empty());
    EXPECT_EQ(p.variables->GetVariableCount(), 0u);
    EXPECT_EQ(p.systemVariables->GetVariableCount(), 5u);
}

TEST_F(ProjectFileTest, NewProjectIsWrittenByteForByte) {
    const std::vector<uint8_t> bytes = Save("new.plp");
    Handle<Archive> archive = NewObject<Archive>(0);
    ASSERT_TRUE(ReadImage(*archive, bytes));
    const std::string dump = DumpArchive(*archive, &DecodeProjectChunk);
    // With this variable set, the fixtures are rewritten from the current output before they are
    // read back, so the comparison then passes by construction and such a run says nothing about a
    // changed format.
    if (std::getenv("PL_WRITE_PROJECT_FIXTURES")) {
        ASSERT_TRUE(WriteBytes(ProjectFixturePath("new_project.plp"), bytes.data(), bytes.size()));
        ASSERT_TRUE(WriteBytes(ProjectFixturePath("new_project.txt"), dump.data(), dump.size()));
    }
    EXPECT_EQ(bytes, ReadBytes(ProjectFixturePath("new_project.plp")));
    const std::vector<uint8_t> committedDump = ReadBytes(ProjectFixturePath("new_project.txt"));
    EXPECT_EQ(dump, std::string(committedDump.begin(), committedDump.end()));

    // Root chunks: what empty databases write, then the settings.
    Handle<Archive> empty = NewObject<Archive>(0);
    // The databases' own root chunks are taken from writing empty ones instead of being spelled
    // out, so the test checks their place in the order without fixing which tags they use.
    NewObject<VariableDatabase>(0)->Write(empty, -1);
    std::vector<std::string> expected = RootTags(*empty);
    expected.push_back("SYSV");
    Handle<Archive> emptyLists = NewObject<Archive>(0);
    NewObject<ListDatabase>(0)->Write(emptyLists, -1);
    for (const std::string& t : RootTags(*emptyLists)) expected.push_back(t);
    for (const char* t : {"SCRN", "GRID", "ANTI", "STID", "ANEA", "ACHM", "TLST"}) expected.push_back(t);
    EXPECT_EQ(RootTags(*archive), expected);
    const int32_t grid = archive->FindChild(FourCC("GRID"), -1);
    ASSERT_EQ(archive->GetChunkSize(grid), 8u);
    // Little-endian: 0x64 is the ruler unit of 100 and comes first, 0x32 is the grid unit of 50.
    EXPECT_EQ(std::memcmp(archive->GetChunkData(grid), "\x64\0\0\0\x32\0\0\0", 8), 0);
    EXPECT_EQ(archive->GetChildCount(archive->FindChild(FourCC("SYSV"), -1)) > 0, true);
    // The project has one time scale, "Default", yet the list is empty: that one is not written,
    // and a loaded project has it anyway.
    EXPECT_EQ(archive->GetChildCount(archive->FindChild(FourCC("TLST"), -1)), 0);
    EXPECT_EQ(archive->GetChildCount(archive->FindChild(FourCC("ACHM"), -1)), 0);

    // Read into a fresh root: the same settings, and the same bytes again.
    uint64_t systemIds[5];
    // Copied out, because LoadFresh replaces the project and with it the array.
    std::memcpy(systemIds, project->systemVariableIds, sizeof(systemIds));
    ASSERT_TRUE(LoadFresh(dir / "new.plp"));
    EXPECT_EQ(project->loaded, 1);
    ExpectDefaults(*project);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(project->systemVariableIds[i], systemIds[i]) << i;
    // Saving what was loaded has to give the same bytes, which also catches a stored value that is
    // read wrongly but has no check of its own above.
    EXPECT_EQ(Save("again.plp"), bytes);
}

// Virtual axes are kept in their own root chunk after the buttons.
TEST_F(ProjectFileTest, AxesAreWrittenByteForByteAndReadBack) {
    // One ordinary axis and one without a name object and with values outside the usual range.
    // Both ids are chosen here, and AddVirtualAxis is expected to keep them.
    VirtualAxis steer;
    steer.id = 0x1111222233334444ull;
    steer.name = StringObject::Create(0, "Steer");
    steer.controller = 1;
    // A mask with one bit for an axis index, so this axis combines index 0 with kAxisMouseX.
    steer.axes = (uint64_t{1} << 0) | (uint64_t{1} << kAxisMouseX);
    steer.invert = 1;
    VirtualAxis unnamed;
    unnamed.id = 0x0000000000000007ull;
    unnamed.controller = 0xFFFFFFFFu; // matches no controller, kept as given
    unnamed.axes = uint64_t{1} << 63; // beyond the axis table, kept as given
    root->inputManager->AddVirtualAxis(steer);
    root->inputManager->AddVirtualAxis(unnamed);

    const std::vector<uint8_t> bytes = Save("axes.plp");
    Handle<Archive> archive = NewObject<Archive>(0);
    ASSERT_TRUE(ReadImage(*archive, bytes));
    const std::string dump = DumpArchive(*archive, &DecodeProjectChunk);
    if (std::getenv("PL_WRITE_PROJECT_FIXTURES")) {
        ASSERT_TRUE(WriteBytes(ProjectFixturePath("axes_project.plp"), bytes.data(), bytes.size()));
        ASSERT_TRUE(WriteBytes(ProjectFixturePath("axes_project.txt"), dump.data(), dump.size()));
    }
    EXPECT_EQ(bytes, ReadBytes(ProjectFixturePath("axes_project.plp")));
    const std::vector<uint8_t> committedDump = ReadBytes(ProjectFixturePath("axes_project.txt"));
    EXPECT_EQ(dump, std::string(committedDump.begin(), committedDump.end()));
    std::vector<std::string> tags = RootTags(*archive);
    // back() on an empty vector is undefined, so the size is asserted before it is used.
    ASSERT_GE(tags.size(), 2u);
    EXPECT_EQ(tags.back(), "VAXS");
    EXPECT_EQ(archive->GetChildCount(archive->FindChild(FourCC("VAXS"), -1)), 2);
    EXPECT_LT(archive->FindChild(FourCC("ANAM"), archive->GetChild(archive->FindChild(FourCC("VAXS"), -1), 1)), 0)
        << "an axis without a name object has no 'ANAM'";

    ASSERT_TRUE(LoadFresh(dir / "axes.plp"));
    InputManager& input = *root->inputManager;
    ASSERT_EQ(input.GetVirtualAxisCount(), 2);
    EXPECT_EQ(input.GetVirtualButtonCount(), 0);
    EXPECT_EQ(input.GetVirtualAxisId(0), steer.id);
    EXPECT_EQ(input.GetVirtualAxisId(1), unnamed.id);
    const VirtualAxis s = input.GetVirtualAxis(steer.id);
    ASSERT_TRUE(s.name.IsValid());
    EXPECT_STREQ(s.name->CStr(), "Steer");
    EXPECT_EQ(s.controller, 1u);
    EXPECT_EQ(s.axes, steer.axes);
    EXPECT_EQ(s.invert, 1);
    const VirtualAxis u = input.GetVirtualAxis(unnamed.id);
    // The null name comes back as an empty string object. The repeat save below still matches, so
    // an empty name is left out of the file in the same way as a null one.
    ASSERT_TRUE(u.name.IsValid());
    EXPECT_STREQ(u.name->CStr(), "");
    EXPECT_EQ(u.controller, 0xFFFFFFFFu);
    EXPECT_EQ(u.axes, uint64_t{1} << 63);
    EXPECT_EQ(u.invert, 0);
    EXPECT_EQ(Save("again.plp"), bytes);

    // Without axes again the file is the new project's.
    input.RemoveVirtualAxis(steer.id);
    input.RemoveVirtualAxis(unnamed.id);
    EXPECT_EQ(Save("none.plp"), ReadBytes(ProjectFixturePath("new_project.plp")));
}

// Buttons keep the input manager's order when one in the middle goes, and a
// nameless button is written without 'BNAM' and reads back as "".
TEST_F(ProjectFileTest, ButtonsFollowTheInputManagersOrder) {
    InputManager& input = *root->inputManager;
    // AddVirtualButton returns the id under which the button is kept, which is how a
    // default-constructed one can be named later.
    const uint64_t first = input.AddVirtualButton(VirtualButton());
    const uint64_t middle = input.AddVirtualButton(VirtualButton());
    const uint64_t last = input.AddVirtualButton(VirtualButton());
    input.RemoveVirtualButton(middle);
    const std::vector<uint8_t> bytes = Save("buttons.plp");
    Handle<Archive> archive = NewObject<Archive>(0);
    ASSERT_TRUE(ReadImage(*archive, bytes));
    const int32_t bttn = archive->FindChild(FourCC("BTTN"), -1);
    ASSERT_EQ(archive->GetChildCount(bttn), 2);
    uint64_t ids[2] = {};
    for (int32_t i = 0; i < 2; ++i) {
        const int32_t bent = archive->GetChild(bttn, i);
        EXPECT_EQ(archive->GetChunkTag(bent), FourCC("BENT"));
        EXPECT_TRUE(archive->ReadChunkValue(archive->FindChild(FourCC("IDEN"), bent), &ids[i]));
        // A negative index means that there is no such child.
        EXPECT_LT(archive->FindChild(FourCC("BNAM"), bent), 0);
    }
    EXPECT_EQ(ids[0], first);
    EXPECT_EQ(ids[1], last);
    EXPECT_LT(archive->FindChild(FourCC("VAXS"), -1), 0);
    ASSERT_TRUE(LoadFresh(dir / "buttons.plp"));
    // The manager is fetched through root again, since input still refers to the one belonging to
    // the root that LoadFresh released.
    ASSERT_EQ(root->inputManager->GetVirtualButtonCount(), 2);
    EXPECT_EQ(root->inputManager->GetVirtualButtonId(0), first);
    EXPECT_EQ(root->inputManager->GetVirtualButtonId(1), last);
    EXPECT_EQ(Save("again.plp"), bytes);
}

TEST_F(ProjectFileTest, EverySettingRoundTrips) {
    // The values set here differ from those in ExpectDefaults, so a setting that is not stored or
    // not read shows up as its default after the load.
    project->SetTitle("Lighthouse");
    project->SetCompany("Harbour Games");
    project->SetCopyright("(c) 2026");
    project->SetFirstScene("Scenes/Intro.pls");
    project->SetScreenSize(1920.0f, 1080.0f);
    project->originLocation = 0;
    project->resizeBehaviour = 1;
    project->gridUnits = 25;
    project->rulerUnits = 200;
    project->antiAliasing = 1;
    project->steamAppId = 480;
    project->usageStatistics = 0;
    const uint64_t lives = project->variables->SetValue("lives", 3.0);
    const uint64_t speed = project->variables->SetValue("speed", -1.5);
    // An id of 0 makes a folder row, which takes its name from the parallel array. The two
    // variables already have names, so their places there are null.
    const uint64_t order[3] = {0, lives, speed};
    const char* names[3] = {"Player", nullptr, nullptr};
    project->variables->SetOrder(order, names, 3);
    const uint64_t list = project->lists->CreateList();
    project->lists->SetListName(list, "Inventory");
    project->lists->AppendRow(list, ValueField::Constant(1.0));
    project->lists->AppendRow(list, ValueField::Constant(2.0));
    AchievementManager& achievements = *root->achievementManager;
    achievements.AddAchievement("Boss Beaten", 0);
    achievements.AddAchievement("Collector", 2);
    const uint64_t boss = achievements.FindByName("Boss Beaten");
    const uint64_t collector = achievements.FindByName("Collector");
    // Renamed after the id was taken: the id has to stay the same, while the variable behind it
    // takes the new name and is found after the load as "Ach: Hoarder".
    achievements.Rename(collector, "Hoarder");
    // An achievement and its progress variable share one id, so writing the variable sets what
    // GetProgressField evaluates to after the load.
    project->variables->SetValueById(boss, 0.5);
    Handle<ImageAssetImportSettings> smooth = NewObject<ImageAssetImportSettings>(0);
    smooth->smoothScaling = true;
    Handle<ImageAssetImportSettings> fringe = NewObject<ImageAssetImportSettings>(0);
    fringe->removeAlphaFringing = true;
    // Added as b, then A, while the chunks are expected as A, then b. The file follows the order
    // of the paths, in which 'A' (0x41) comes before 'b' (0x62), and not the order of insertion.
    project->AddImportSettings("b.png", Handle<AssetImportSettings>(smooth));
    project->AddImportSettings("A.png", Handle<AssetImportSettings>(fringe));
    // AddTimeScale returns an index, not an id. "Default" holds index 0, so these two become 1 and
    // 2, and their clock ids are looked up for the comparison after the load.
    const int32_t slow = project->AddTimeScale("Slow", 0.5f);
    const int32_t fast = project->AddTimeScale("Fast", 2.0f);
    const uint64_t slowId = project->GetTimeScale(slow).clockId;
    const uint64_t fastId = project->GetTimeScale(fast).clockId;
    VirtualButton b;
    b.name = StringObject::Create(0, "B");
    b.controller = 2;
    b.controllerButtons = 0x30;
    // A bit above the 32nd, so a mask cut to 32 bits on the way to the file or back would come out
    // as 0.
    b.keys = uint64_t{1} << 44;
    b.mouseButtons = 1;
    b.mode = 1;
    const uint64_t bId = root->inputManager->AddVirtualButton(b);
    VirtualButton a;
    a.keys = 1;
    // The button named "B" went in first and this one has no name, so sorting by name would turn
    // the two round.
    const uint64_t aId = root->inputManager->AddVirtualButton(a);

    const std::vector<uint8_t> bytes = Save("full.plp");
    Handle<Archive> archive = NewObject<Archive>(0);
    ASSERT_TRUE(ReadImage(*archive, bytes));
    const int32_t impt = archive->FindChild(FourCC("IMPT"), -1);
    ASSERT_EQ(archive->GetChildCount(impt), 2);
    EXPECT_EQ(archive->GetChunkText(archive->GetChild(impt, 0)), "A.png");
    EXPECT_EQ(archive->GetChunkText(archive->GetChild(impt, 1)), "b.png");

    ASSERT_TRUE(LoadFresh(dir / "full.plp"));
    const Project& p = *project;
    EXPECT_STREQ(p.GetTitle(), "Lighthouse");
    EXPECT_STREQ(p.GetCompany(), "Harbour Games");
    EXPECT_STREQ(p.GetCopyright(), "(c) 2026");
    EXPECT_STREQ(p.GetFirstScene(), "Scenes/Intro.pls");
    EXPECT_EQ(p.screenWidth, 1920);
    EXPECT_EQ(p.screenHeight, 1080);
    EXPECT_EQ(p.originLocation, 0);
    EXPECT_EQ(p.resizeBehaviour, 1);
    EXPECT_EQ(p.gridUnits, 25);
    EXPECT_EQ(p.rulerUnits, 200);
    EXPECT_EQ(p.antiAliasing, 1);
    EXPECT_EQ(p.steamAppId, 480);
    EXPECT_EQ(p.usageStatistics, 0);
    EXPECT_EQ(p.variables->GetValue(lives), 3.0);
    EXPECT_EQ(p.variables->GetValue(speed), -1.5);
    ASSERT_GE(p.variables->GetOrder().size(), 1u);
    EXPECT_EQ(p.variables->GetOrder()[0].id, 0u);
    EXPECT_EQ(p.variables->GetOrder()[0].name->Str(), "Player");
    EXPECT_STREQ(p.lists->GetListName(list), "Inventory");
    EXPECT_EQ(p.lists->GetRowCount(list), 2);
    // Import settings by path.
    ASSERT_EQ(p.GetImportSettingsMap().size(), 2u);
    // dynamic_cast gives null for a null pointer and for settings of another class, so one
    // assertion covers both cases. The checks on the opposite flag then show that the two settings
    // were not exchanged.
    auto* loadedSmooth = dynamic_cast<ImageAssetImportSettings*>(p.FindImportSettings("b.png").Get());
    auto* loadedFringe = dynamic_cast<ImageAssetImportSettings*>(p.FindImportSettings("A.png").Get());
    ASSERT_TRUE(loadedSmooth && loadedFringe);
    EXPECT_TRUE(loadedSmooth->smoothScaling && !loadedSmooth->removeAlphaFringing);
    EXPECT_TRUE(loadedFringe->removeAlphaFringing && !loadedFringe->smoothScaling);
    // Time scales: ids, order, scales, and the clocks at those scales.
    ASSERT_EQ(p.GetTimeScaleCount(), 3);
    EXPECT_STREQ(p.GetTimeScaleName(0), "Default");
    EXPECT_EQ(p.GetTimeScale(1).clockId, slowId);
    EXPECT_STREQ(p.GetTimeScaleName(1), "Slow");
    EXPECT_EQ(p.GetTimeScale(1).scale, 0.5f);
    EXPECT_EQ(p.GetTimeScale(2).clockId, fastId);
    EXPECT_STREQ(p.GetTimeScaleName(2), "Fast");
    // Loading must also create the clocks in the time manager with the scales from the file, not
    // just list them in the project.
    ASSERT_NE(root->timeManager->FindClock(slowId), nullptr);
    EXPECT_EQ(root->timeManager->FindClock(slowId)->scale, 0.5f);
    ASSERT_NE(root->timeManager->FindClock(fastId), nullptr);
    EXPECT_EQ(root->timeManager->FindClock(fastId)->scale, 2.0f);
    // Achievements keep ids, constants, types and names.
    AchievementManager& loaded = *root->achievementManager;
    ASSERT_EQ(loaded.GetCount(), 2);
    EXPECT_EQ(loaded.GetIdAt(0), boss);
    EXPECT_EQ(loaded.GetIdAt(1), collector);
    EXPECT_STREQ(loaded.GetName(collector), "Hoarder");
    EXPECT_EQ(loaded.GetType(collector), 2);
    EXPECT_EQ(loaded.GetType(boss), 0);
    EXPECT_EQ(loaded.GetProgressField(boss).Evaluate(0), 0.5);
    EXPECT_STREQ(p.variables->GetName(collector), "Ach: Hoarder");
    // Buttons B, A with their ids; A named "".
    ASSERT_EQ(root->inputManager->GetVirtualButtonCount(), 2);
    EXPECT_EQ(root->inputManager->GetVirtualButtonId(0), bId);
    EXPECT_EQ(root->inputManager->GetVirtualButtonId(1), aId);
    const VirtualButton lb = root->inputManager->GetVirtualButton(bId);
    EXPECT_STREQ(lb.name->CStr(), "B");
    EXPECT_EQ(lb.controller, 2u);
    EXPECT_EQ(lb.controllerButtons, 0x30u);
    EXPECT_EQ(lb.keys, uint64_t{1} << 44);
    EXPECT_EQ(lb.mouseButtons, 1u);
    EXPECT_EQ(lb.mode, 1u);
    const VirtualButton la = root->inputManager->GetVirtualButton(aId);
    ASSERT_TRUE(la.name.IsValid());
    EXPECT_STREQ(la.name->CStr(), "");
    EXPECT_EQ(la.keys, 1u);

    EXPECT_EQ(Save("again.plp"), bytes);

    // A title set and then cleared writes no 'TITL'.
    project->SetTitle("Temporary");
    // Clearing has to count as having no title, so the chunk is expected to be absent rather than
    // present with an empty text.
    project->SetTitle("");
    Handle<Archive> cleared = NewObject<Archive>(0);
    ASSERT_TRUE(ReadImage(*cleared, Save("cleared.plp")));
    EXPECT_LT(cleared->FindChild(FourCC("TITL"), -1), 0);
    ASSERT_TRUE(LoadFresh(dir / "cleared.plp"));
    EXPECT_STREQ(project->GetTitle(), "");
}

// Builds a project file chunk by chunk.
struct FileBuilder {
    // Must stay declared before chunks: members are initialised in declaration order, and chunks
    // is built from archive.
    Handle<Archive> archive = NewObject<Archive>(0);
    ChunkBuilder chunks{archive};
    std::vector<uint8_t> Image() const { return ImageOf(*archive); }
};

TEST_F(ProjectFileTest, DamagedAndUnusualFiles) {
    // A valid image to cut.
    project->SetTitle("Never applied");
    // The title set above makes a partly applied file visible, as ExpectDefaults requires an empty
    // one.
    const std::vector<uint8_t> valid = Save("valid.plp");
    // The header is followed by three whole entries and 10 more bytes, so the image ends inside
    // the entry table.
    std::vector<uint8_t> cut(valid.begin(), valid.begin() + Archive::kHeaderSize + Archive::kEntrySize * 3 + 10);
    std::vector<uint8_t> noise(600);
    uint32_t seed = 12345;
    // A linear congruential step: unsigned arithmetic wraps modulo 2^32, and the fixed seed gives
    // the same 600 bytes in each run. Bits 16 to 23 are taken because the low bits of such a
    // generator repeat after a short period.
    for (uint8_t& byte : noise) byte = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);

    // One file and its expected outcome. A null bytes function means that no file exists, unlike
    // one returning an empty vector, which gives a file of zero bytes.
    struct Row {
        const char* name;
        std::function<std::vector<uint8_t>()> bytes; // null: no file
        bool result;
        std::function<void(Project&, AppRoot&)> check;
    };
    const auto defaults = [](Project& p, AppRoot&) { ExpectDefaults(p); };
    const std::vector<Row> rows = {
        {"missing file", nullptr, false, defaults},
        {"zero bytes", [] { return std::vector<uint8_t>(); }, false, defaults},
        {"random bytes", [&] { return noise; }, false, defaults},
        {"cut inside the entry table", [&] { return cut; }, false, defaults},
        {"an archive without project chunks",
         [] {
             // A readable archive counts as loaded even when it holds nothing the project knows,
             // so the expected result is true with the defaults in place.
             FileBuilder f;
             f.chunks.Text(FourCC("XTRA"), -1, "other");
             return f.Image();
         },
         true, defaults},
        {"system variables without realTime",
         [] {
             FileBuilder f;
             const int32_t sysv = f.chunks.Value(FourCC("SYSV"), -1, uint8_t{0});
             Handle<VariableDatabase> system = NewObject<VariableDatabase>(0);
             // Four of the five names, set to 7, so values taken from the file can be told from
             // the 0 of the variable that the load has to add.
             for (const char* n : {"time", "deltaTime", "mouseX", "mouseY"}) system->SetValue(n, 7.0);
             system->Write(f.archive, sysv);
             return f.Image();
         },
         true,
         [](Project& p, AppRoot&) {
             EXPECT_EQ(p.systemVariables->GetVariableCount(), 5u);
             const uint64_t realTime = p.systemVariables->GetId("realTime");
             ASSERT_NE(realTime, 0u);
             EXPECT_EQ(p.systemVariables->GetValue(realTime), 0.0);
             // The id table has fixed positions, realTime at index 2 and time at 0, and must point
             // at the added variable as well as at those from the file.
             EXPECT_EQ(p.systemVariableIds[2], realTime);
             EXPECT_EQ(p.systemVariableIds[0], p.systemVariables->GetId("time"));
             EXPECT_EQ(p.systemVariables->GetValueByName("time"), 7.0);
         }},
        {"no system variables at all",
         [] {
             FileBuilder f;
             f.chunks.Value(FourCC("STID"), -1, int32_t{9});
             return f.Image();
         },
         true,
         [](Project& p, AppRoot&) {
             EXPECT_EQ(p.steamAppId, 9);
             // With no 'SYSV' in the file, the table must still agree with the database name by
             // name, so that lookups by index and by name reach the same variable.
             for (int i = 0; i < 5; ++i)
                 EXPECT_EQ(p.systemVariables->GetId(Project::kSystemVariableNames[i]), p.systemVariableIds[i]);
         }},
        {"a clock id of 0 is ignored",
         [] {
             FileBuilder f;
             const int32_t tlst = f.chunks.Value(FourCC("TLST"), -1, uint8_t{0});
             // 0 is the id of the built-in "Default", so this entry is dropped: its name must not
             // replace "Default", and the entry after it must still be read.
             const int32_t zero = f.chunks.Value(FourCC("TMID"), tlst, uint64_t{0});
             f.chunks.Text(FourCC("TNAM"), zero, "Zero");
             const int32_t real = f.chunks.Value(FourCC("TMID"), tlst, uint64_t{77});
             f.chunks.Text(FourCC("TNAM"), real, "Real");
             return f.Image();
         },
         true,
         [](Project& p, AppRoot& r) {
             ASSERT_EQ(p.GetTimeScaleCount(), 2);
             EXPECT_STREQ(p.GetTimeScaleName(0), "Default");
             EXPECT_EQ(p.GetTimeScale(0).clockId, 0u);
             EXPECT_STREQ(p.GetTimeScaleName(1), "Real");
             EXPECT_EQ(p.GetTimeScale(1).scale, 1.0f) << "no 'TSCL': scale 1";
             EXPECT_TRUE(r.timeManager->HasClock(77));
         }},
        {"short fixed-size chunks count as missing",
         [] {
             FileBuilder f;
             // Used for chunks of 15 bytes out of 16, 4 out of 8 and 2 out of 4. Copying such a
             // chunk in part would show, for example as a screen width of 1 instead of 1024.
             const int32_t screen[4] = {1, 2, 3, 4};
             f.chunks.Raw(FourCC("SCRN"), -1, screen, 15);
             // These 4 bytes hold a complete ruler unit of 1, yet rulerUnits is expected to stay
             // 100: the chunk is taken whole or not at all.
             f.chunks.Raw(FourCC("GRID"), -1, screen, 4);
             f.chunks.Raw(FourCC("STID"), -1, screen, 2);
             const int32_t tlst = f.chunks.Value(FourCC("TLST"), -1, uint8_t{0});
             const uint64_t id = 55;
             // An entry with a 7-byte id is dropped together with its name, while the next one,
             // whose scale has 3 bytes, is kept and falls back to a scale of 1.
             const int32_t shortId = f.chunks.Raw(FourCC("TMID"), tlst, &id, 7);
             f.chunks.Text(FourCC("TNAM"), shortId, "Short");
             const int32_t shortScale = f.chunks.Value(FourCC("TMID"), tlst, uint64_t{56});
             const float scale = 3.0f;
             f.chunks.Raw(FourCC("TSCL"), shortScale, &scale, 3);
             const int32_t bttn = f.chunks.Value(FourCC("BTTN"), -1, uint8_t{0});
             const int32_t bent = f.chunks.Value(FourCC("BENT"), bttn, uint8_t{0});
             // With ones in all 64 bits, even one byte taken from a short chunk would make its
             // field nonzero. In the full 8-byte 'IDEN' the same value is a valid id, so the
             // button itself survives.
             const uint64_t full = ~uint64_t{0};
             f.chunks.Raw(FourCC("IDEN"), bent, &full, 8);
             for (const char* t : {"INDX", "EXCL"}) f.chunks.Raw(Code(t), bent, &full, 3);
             for (const char* t : {"BTNS", "KEYS", "MOUS"}) f.chunks.Raw(Code(t), bent, &full, 7);
             f.chunks.Value(FourCC("XTRA"), bttn, uint8_t{0}); // not a button
             return f.Image();
         },
         true,
         [](Project& p, AppRoot& r) {
             EXPECT_EQ(p.screenWidth, 1024);
             EXPECT_EQ(p.originLocation, 1);
             EXPECT_EQ(p.gridUnits, 50);
             EXPECT_EQ(p.rulerUnits, 100);
             EXPECT_EQ(p.steamAppId, 0);
             ASSERT_EQ(p.GetTimeScaleCount(), 2) << "a 7-byte 'TMID' has no id";
             EXPECT_EQ(p.GetTimeScale(1).clockId, 56u);
             EXPECT_EQ(p.GetTimeScale(1).scale, 1.0f);
             EXPECT_STREQ(p.GetTimeScaleName(1), "") << "no 'TNAM': an empty name";
             ASSERT_EQ(r.inputManager->GetVirtualButtonCount(), 1);
             const VirtualButton b = r.inputManager->GetVirtualButton(r.inputManager->GetVirtualButtonId(0));
             EXPECT_EQ(b.id, ~uint64_t{0});
             EXPECT_EQ(b.controller, 0u);
             EXPECT_EQ(b.controllerButtons, 0u);
             EXPECT_EQ(b.keys, 0u);
             EXPECT_EQ(b.mouseButtons, 0u);
             EXPECT_EQ(b.mode, 0u);
         }},
        {"short and damaged axis chunks are read as far as they go",
         [] {
             FileBuilder f;
             const int32_t vaxs = f.chunks.Value(FourCC("VAXS"), -1, uint8_t{0});
             const uint64_t full = ~uint64_t{0};
             const int32_t first = f.chunks.Value(FourCC("AENT"), vaxs, uint8_t{0});
             // The four fields from here on are too short: 4 bytes out of 8, 2 out of 4, 7 out of
             // 8 and 0 out of 1. The axis is still created, with zeros for the mask, the
             // controller and the flag, and with its name.
             f.chunks.Raw(FourCC("IDEN"), first, &full, 4);
             f.chunks.Raw(FourCC("INDX"), first, &full, 2);
             f.chunks.Raw(FourCC("AXMK"), first, &full, 7);
             f.chunks.Raw(FourCC("AFLG"), first, &full, 0);
             // The last argument leaves out the closing NUL, so the end of the text has to come
             // from the chunk's size.
             f.chunks.Text(FourCC("ANAM"), first, "Unended", false);
             f.chunks.Value(FourCC("XTRA"), vaxs, uint8_t{0}); // not an axis
             // This entry follows an unknown sibling and holds an unknown child, and its four
             // known fields must be read in spite of both.
             const int32_t second = f.chunks.Value(FourCC("AENT"), vaxs, uint8_t{0});
             f.chunks.Value(FourCC("IDEN"), second, uint64_t{42});
             f.chunks.Value(FourCC("INDX"), second, int32_t{3});
             f.chunks.Value(FourCC("AXMK"), second, uint64_t{0x0C});
             f.chunks.Value(FourCC("AFLG"), second, uint8_t{1});
             f.chunks.Value(FourCC("OTHR"), second, uint8_t{9}); // an unknown field
             // Only the first 'VAXS' counts.
             const int32_t later = f.chunks.Value(FourCC("VAXS"), -1, uint8_t{0});
             const int32_t ignored = f.chunks.Value(FourCC("AENT"), later, uint8_t{0});
             f.chunks.Value(FourCC("IDEN"), ignored, uint64_t{99});
             return f.Image();
         },
         true,
         [](Project&, AppRoot& r) {
             InputManager& input = *r.inputManager;
             ASSERT_EQ(input.GetVirtualAxisCount(), 2);
             // A 4-byte 'IDEN' gives id 0, so the axis gets a new one.
             const uint64_t made = input.GetVirtualAxisId(0);
             EXPECT_NE(made, 0u);
             // 99 is the id inside the second 'VAXS'. Together with the count of 2, this shows
             // that the later group was passed over.
             EXPECT_NE(made, 99u);
             const VirtualAxis a = input.GetVirtualAxis(made);
             EXPECT_EQ(a.controller, 0u);
             EXPECT_EQ(a.axes, 0u);
             EXPECT_EQ(a.invert, 0);
             ASSERT_TRUE(a.name.IsValid());
             EXPECT_STREQ(a.name->CStr(), "Unended");
             EXPECT_EQ(input.GetVirtualAxisId(1), 42u);
             const VirtualAxis b = input.GetVirtualAxis(42);
             EXPECT_EQ(b.controller, 3u);
             EXPECT_EQ(b.axes, 0x0Cu);
             EXPECT_EQ(b.invert, 1);
             ASSERT_TRUE(b.name.IsValid());
             EXPECT_STREQ(b.name->CStr(), "") << "no 'ANAM': an empty name";
         }},
        {"a second axis or button of one id keeps the first",
         [] {
             FileBuilder f;
             const int32_t vaxs = f.chunks.Value(FourCC("VAXS"), -1, uint8_t{0});
             const int32_t bttn = f.chunks.Value(FourCC("BTTN"), -1, uint8_t{0});
             // Axes and buttons both use the id 42 here, and one of each is expected to remain, so
             // the two kinds do not share a set of ids. Within a kind, "Second" repeats an id and
             // is dropped.
             for (const char* name : {"First", "Second"}) {
                 const int32_t axis = f.chunks.Value(FourCC("AENT"), vaxs, uint8_t{0});
                 f.chunks.Value(FourCC("IDEN"), axis, uint64_t{42});
                 f.chunks.Text(FourCC("ANAM"), axis, name);
                 const int32_t button = f.chunks.Value(FourCC("BENT"), bttn, uint8_t{0});
                 f.chunks.Value(FourCC("IDEN"), button, uint64_t{42});
                 f.chunks.Text(FourCC("BNAM"), button, name);
             }
             // A further axis with a new id shows that reading goes on after the duplicate instead
             // of stopping there.
             const int32_t other = f.chunks.Value(FourCC("AENT"), vaxs, uint8_t{0});
             f.chunks.Value(FourCC("IDEN"), other, uint64_t{43});
             return f.Image();
         },
         true,
         [](Project&, AppRoot& r) {
             InputManager& input = *r.inputManager;
             ASSERT_EQ(input.GetVirtualAxisCount(), 2);
             EXPECT_STREQ(input.GetVirtualAxis(42).name->CStr(), "First");
             EXPECT_EQ(input.GetVirtualAxisId(1), 43u);
             ASSERT_EQ(input.GetVirtualButtonCount(), 1);
             EXPECT_STREQ(input.GetVirtualButton(42).name->CStr(), "First");
         }},
        {"a title without its NUL",
         [] {
             FileBuilder f;
             f.chunks.Text(FourCC("TITL"), -1, "Unended", false);
             return f.Image();
         },
         true, [](Project& p, AppRoot&) { EXPECT_STREQ(p.GetTitle(), "Unended"); }},
        {"import paths without settings or with an unknown class are skipped; the last of a path wins",
         [] {
             FileBuilder f;
             const int32_t impt = f.chunks.Value(FourCC("IMPT"), -1, uint8_t{0});
             // With no child chunk there are no settings to apply, and the 'ZZZZ' child below
             // matches no settings class. Neither path may appear in the map, which is expected to
             // hold one entry.
             f.chunks.Text(FourCC("IPTH"), impt, "bare.png");
             const int32_t unknown = f.chunks.Text(FourCC("IPTH"), impt, "odd.png");
             f.chunks.Value(FourCC("ZZZZ"), unknown, uint8_t{0});
             // The same path is written twice, first with smoothing off and then with it on.
             // Finding true afterwards shows that the later entry replaced the earlier one.
             for (uint8_t smooth : {uint8_t{0}, uint8_t{1}}) {
                 const int32_t path = f.chunks.Text(FourCC("IPTH"), impt, "a.png");
                 Handle<ImageAssetImportSettings> s = NewObject<ImageAssetImportSettings>(0);
                 s->smoothScaling = smooth != 0;
                 s->Write(f.archive, path);
             }
             return f.Image();
         },
         true,
         [](Project& p, AppRoot&) {
             ASSERT_EQ(p.GetImportSettingsMap().size(), 1u);
             auto* s = dynamic_cast<ImageAssetImportSettings*>(p.FindImportSettings("a.png").Get());
             ASSERT_NE(s, nullptr);
             EXPECT_TRUE(s->smoothScaling);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir / "row.plp";
        // The rows share one path, so a file left by an earlier row has to go, or a row without a
        // file would load that one.
        std::remove(path.c_str());
        if (row.bytes) {
            const std::vector<uint8_t> bytes = row.bytes();
            const uint8_t none = 0;
            // data() of an empty vector may be null, so a write of zero bytes is given the address
            // of a real byte instead.
            ASSERT_TRUE(WriteBytes(path, bytes.empty() ? &none : bytes.data(), bytes.size()));
        }
        EXPECT_EQ(LoadFresh(path), row.result);
        // loaded has to agree with what Load returned. The row's check then runs in either case,
        // on the root that LoadFresh built, so a failed load is examined for leftovers too.
        EXPECT_EQ(project->loaded, row.result ? 1 : 0);
        row.check(*project, *root);
    }
}


// A write of the settings alone keeps the variables as the file held them
// (an unsaved variable or value stays out), but for the achievements' own,
// which go with them: an achievement added puts its variable in, one
// removed takes it out, one renamed renames it there, its stored value
// kept; the other rows, a folder among them, stay as they were, in order.
TEST_F(ProjectFileTest, ASettingsWriteCarriesTheAchievementsOwnVariablesAlone) {
    const std::string path = dir / "kept.plp";
    // Turns the order into text that one comparison can cover: "Gold 3" for a variable and
    // "[Stats]" for a folder, which has id 0. A row whose id has no record comes out as "? 0", so
    // a dangling row would show as well.
    const auto listed = [](const VariableDatabase& variables) {
        std::vector<std::string> rows;
        for (const VariableDatabase::OrderEntry& e : variables.GetOrder()) {
            const VariableDatabase::Record* r = e.id ? variables.FindRecord(e.id) : nullptr;
            char value[32];
            std::snprintf(value, sizeof value, "%g", r ? r->value : 0.0);
            rows.push_back(e.id == 0 ? "[" + (e.name.IsValid() ? e.name->Str() : std::string()) + "]"
                                     : (r ? r->name : std::string("?")) + " " + value);
        }
        return rows;
    };
    Handle<VariableDatabase> variables = project->variables;
    AchievementManager& achievements = *root->achievementManager;
    const uint64_t gold = variables->SetValue("Gold", 3.0);
    achievements.AddAchievement("Finale", 0);
    achievements.AddAchievement("Boss", 2);
    const uint64_t finale = achievements.FindByName("Finale"), boss = achievements.FindByName("Boss");
    variables->SetValueById(boss, 0.25);
    // The folder stands between Gold and the achievements' rows, so the later comparison also
    // shows whether a settings write keeps a row that isn't a variable in its place.
    const uint64_t order[] = {gold, 0, finale, boss};
    const char* const names[] = {"Gold", "Stats", "Ach_Finale", "Ach_Boss"};
    variables->SetOrder(order, names, 4);
    // With false as the last argument the variables are written too. This fixes the stored values,
    // Gold 3 and Boss 0.25, that the settings write further down must keep.
    ASSERT_TRUE(project->SaveFile(path.c_str(), storage, false));
    // Unsaved edits, then the achievements changed and the settings written.
    variables->SetValue("Silver", 1.0);
    variables->SetValueById(gold, 9.0);
    variables->SetValueById(boss, 0.75);
    // From here the achievements change in the three ways that do touch the stored variables: one
    // row to take out, one to rename and one to put in.
    achievements.RemoveAchievement(finale);
    achievements.Rename(boss, "Chief");
    achievements.AddAchievement("Encore", 0);
    const uint64_t encore = achievements.FindByName("Encore");
    project->SetTitle("Written");
    ASSERT_TRUE(project->SaveFile(path.c_str(), storage, true));

    ASSERT_TRUE(LoadFresh(path));
    EXPECT_STREQ(project->GetTitle(), "Written");
    // Gold and the folder are as stored, the row of Finale is gone, Boss keeps its place and its
    // 0.25 under the new name, and Encore is appended with 0. The variable of an added achievement
    // is named with "Ach_" in front, that of a renamed one with "Ach: ".
    EXPECT_EQ(listed(*project->variables),
              (std::vector<std::string>{"Gold 3", "[Stats]", "Ach: Chief 0.25", "Ach_Encore 0"}));
    EXPECT_EQ(root->achievementManager->GetCount(), 2);
    EXPECT_EQ(root->achievementManager->FindByName("Chief"), boss) << "bound to the renamed variable";
    EXPECT_EQ(root->achievementManager->FindByName("Encore"), encore) << "bound to the variable written";

    // A file without a variables chunk, or with one that counts no row
    // (which the reader takes as none), takes the added one's.
    for (const bool chunk : {false, true}) {
        SCOPED_TRACE(chunk ? "a variables chunk counting none" : "no variables chunk");
        const std::string bare = dir / "bare.plp";
        FileBuilder f;
        // A database without rows still writes its chunk, so the two passes start from different
        // files but must end with the same list.
        if (chunk) NewObject<VariableDatabase>(0)->Write(f.archive, -1);
        f.chunks.Text(FourCC("TITL"), -1, "Bare");
        const std::vector<uint8_t> image = f.Image();
        ASSERT_TRUE(WriteBytes(bare, image.data(), image.size()));
        ASSERT_TRUE(LoadFresh(bare));
        // Neither saved nor an achievement's, so it must be absent from the list below. Writing
        // the current database because the file has no rows of its own would let it in.
        project->variables->SetValue("Silver", 1.0);
        root->achievementManager->AddAchievement("Encore", 0);
        // Noted before the save, because the achievement has to come back bound to this same
        // variable and not to one made anew during the load.
        const uint64_t added = root->achievementManager->FindByName("Encore");
        ASSERT_TRUE(project->SaveFile(bare.c_str(), storage, true));
        ASSERT_TRUE(LoadFresh(bare));
        EXPECT_STREQ(project->GetTitle(), "Bare");
        EXPECT_EQ(listed(*project->variables), (std::vector<std::string>{"Ach_Encore 0"}));
        EXPECT_EQ(root->achievementManager->FindByName("Encore"), added);
    }
}

} // namespace
} // namespace PL
