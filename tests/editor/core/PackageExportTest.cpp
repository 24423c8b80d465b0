// Package export over a small project of two scenes that refer to each other,
// checked with GNU tar and bsdtar and read back by a player root.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/ArchiveDump.h"
#include "support/ClickTestScene.h"
#include "support/EngineTickTest.h"
#include "support/ImageTestSupport.h"
#include "support/MediaTestUtil.h"
#include "support/PipeDeadline.h"
#include "support/RefusingDisk.h"
#include "support/SoundTestUtil.h"
#include "support/TempDir.h"
#include "editor/core/AssetCommands.h"
#include "editor/core/Commands.h"
#include "editor/core/HierarchyCommands.h"
#include "editor/core/ListCommands.h"
#include "editor/core/StageCommands.h"
#include "editor/core/Editor.h"
#include "editor/core/PlayCommands.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/HostHooks.h"
#include "engine/core/Log.h"
#include "engine/core/PackageStorage.h"
#include "engine/core/ProcessEnd.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/FontAsset.h"
#include "engine/media/ImageAsset.h"
#include "engine/media/SoundAsset.h"
#include "engine/actions/ChangeSceneAction.h"
#include "engine/actions/ClickableComponent.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/ComponentChunks.h"
#include "engine/scene/FlipbookComponent.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/PackageBuilder.h"
#include "engine/scene/Project.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SnippetAsset.h"
#include "engine/scene/SnippetComponent.h"
#include "engine/scene/SoundComponent.h"
#include "engine/scene/UndoManager.h"
#include "engine/sound/SoundManager.h"
#include "engine/text/TextComponent.h"
#include "engine/text/TextDatabaseAccess.h"
#include "engine/text/TextDatabaseManager.h"
#include "engine/variables/ListDatabase.h"
#include "engine/variables/VariableDatabase.h"
#include "services/AnalyticsManager.h"

namespace PL {
namespace {

// Refers to another scene as Change Scene's preload does: reading it
// registers that scene's asset.
class SceneReferenceComponent : public GameComponent {
public:
    static constexpr uint32_t kTypeCode = FourCC("TSRF");
    static constexpr uint32_t kName = FourCC("TSRN");
    uint32_t GetTypeCode() const override { return kTypeCode; }
    const ClassDescriptor* GetDescriptor() const override { return nullptr; }
    static Object* Factory(int32_t pool) { return CreateByIdiom<SceneReferenceComponent>(pool); }

    int32_t Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t) const override {
        const int32_t group = WriteGroupChunk(archive, kTypeCode, parentChunk);
        if (group >= 0) archive->AddChunk(kName, group, target.c_str(), target.size() + 1, true);
        return group;
    }
    void Read(const Handle<Archive>& archive, int32_t chunk) override {
        const int32_t name = archive->FindChild(kName, chunk);
        if (name < 0) return;
        target = archive->GetChunkText(name);
        Handle<AppRoot> root = GetAppRoot(GetPool());
        scene = root->assetDatabase->FindOrAddEmpty<SceneAsset>(target.c_str());
    }

    std::string target;
    Handle<SceneAsset> scene;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

bool IsMp3(const std::vector<uint8_t>& bytes) {
    if (bytes.size() >= 3 && std::memcmp(bytes.data(), "ID3", 3) == 0) return true;
    return bytes.size() >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0;
}

bool IsWebP(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
           std::memcmp(bytes.data() + 8, "WEBP", 4) == 0;
}

// The built-in images and the text database are registered too; scene files
// only in their own pass.
const std::vector<std::string> kEntries = {"a.pls",      "Error",    "Text Database.txt", "White",
                                           "big.png",    "loop.wav", "tall.png",          "b.pls",
                                           "button.png", "img2.png", "project.plp"};

// What differs between two scene files, chunk by chunk; "" when nothing.
std::string SceneDifference(std::vector<uint8_t> a, std::vector<uint8_t> b) {
    Handle<Archive> first = NewObject<Archive>(0), second = NewObject<Archive>(0);
    uint8_t* bytesA = AllocBytes(a.size());
    uint8_t* bytesB = AllocBytes(b.size());
    std::memcpy(bytesA, a.data(), a.size());
    std::memcpy(bytesB, b.data(), b.size());
    if (!first->Read(bytesA, a.size()) || !second->Read(bytesB, b.size())) return "unreadable";
    return ArchiveDifference(*first, *second);
}

// The file as reading and writing it again gives it (reading puts objects
// on the layers the scene has).
std::vector<uint8_t> Reencoded(const std::vector<uint8_t>& file) {
    Handle<SceneAsset> scene = NewObject<SceneAsset>(GetEditorAppRoot(false)->GetPool());
    uint8_t* bytes = AllocBytes(file.size());
    std::memcpy(bytes, file.data(), file.size());
    if (scene->Decode(bytes, uint32_t(file.size())) == Asset::kCallerFrees) FreeBytes(bytes);
    uint8_t* out = nullptr;
    uint64_t size = 0;
    const bool owned = scene->Encode(out, size, false);
    std::vector<uint8_t> result(out, out + size);
    if (out && !owned) FreeBytes(out);
    return result;
}

std::vector<std::string> g_progress;
std::vector<std::string> g_errors;
// A progress line that starts so raises the signal, once: the desktop's
// end as that step comes.
std::string g_endAt;
int g_endSignal = 0;
void EndIfDue(const std::string& line) {
    if (g_endAt.empty() || line.rfind(g_endAt, 0) != 0) return;
    g_endAt.clear();
    raise(g_endSignal);
}

// Another program's act as a progress line that starts so comes, once.
std::string g_actAt;
std::function<void()> g_act;
void ActIfDue(const std::string& line) {
    if (g_actAt.empty() || line.rfind(g_actAt, 0) != 0) return;
    g_actAt.clear();
    g_act();
}

class PackageExportTest : public test::EngineTickTest {
protected:
    void SetUp() override {
        EngineTickTest::SetUp();
        InstallEditorServiceFactories();
        RegisterFactory(SceneReferenceComponent::kTypeCode, &SceneReferenceComponent::Factory);
        AnalyticsManager::ResetProcessState();
        UnregisterAppRoot(GetPlayerPool());
        UnregisterAppRoot(0);
        g_progress.clear();
        g_errors.clear();
        g_endAt.clear();
        SetProgressHooks([](const char* text) {
                             g_progress.push_back(std::string("begin ") + text);
                             EndIfDue(g_progress.back());
                         },
                         [](const char* text, float fraction) {
                             char line[300];
                             std::snprintf(line, sizeof line, "update %s %.3f", text, fraction);
                             g_progress.push_back(line);
                             EndIfDue(line);
                         },
                         [] { g_progress.push_back("end"); });
        SetBreakFunction([] {});
        SetLogCallbacks([](const char*) {}, [](const char* text) { g_errors.push_back(text); });
        std::filesystem::create_directories(dir / "project");
        root = GetEditorAppRoot(true);
        root->assetDatabase->SetBaseFolder((dir / "project/").c_str());
    }
    void TearDown() override {
        root.Reset();
        UnregisterAppRoot(GetPlayerPool());
        UnregisterAppRoot(0);
        SetProgressHooks(nullptr, nullptr, nullptr);
        SetLogCallbacks(nullptr, nullptr);
        SetBreakFunction(nullptr);
        AnalyticsManager::ResetProcessState();
        SoundManager::SetDeviceMode(SoundManager::DeviceMode::kNone);
        EngineTickTest::TearDown();
    }

    std::string Project(const std::string& name) const { return dir / ("project/" + name); }

    void AddImage(Scene& scene, const char* file) {
        Handle<GameObject> object = NewObject<GameObject>(0);
        object->SetName(file);
        scene.AddObject(object);
        object->AddComponent<RenderImageComponent>()->SetImage(
            root->assetDatabase->FindOrCreate<ImageAsset>(file, true));
    }
    void AddSound(Scene& scene, const char* file) {
        Handle<GameObject> object = NewObject<GameObject>(0);
        object->SetName(file);
        scene.AddObject(object);
        object->AddComponent<SoundComponent>()->SetSound(root->assetDatabase->FindOrCreate<SoundAsset>(file, true));
    }
    void AddSceneReference(Scene& scene, const char* target) {
        Handle<GameObject> object = NewObject<GameObject>(0);
        object->SetName(target);
        scene.AddObject(object);
        object->AddComponent<SceneReferenceComponent>()->target = target;
    }
    void SaveCurrent() {
        Tick();
        ASSERT_TRUE(root->assetDatabase->Save(Handle<Asset>(root->sceneManager->GetCurrentAsset())));
    }

    // a.pls shows art/pic.png through a linked copy of art/pic.snip, both
    // saved; the snippet's bytes as saved.
    void SaveAsSnippet(std::vector<uint8_t>* saved) {
        ASSERT_TRUE(Load_scene("a.pls"));
        Scene& a = *root->sceneManager->GetCurrentScene();
        AddImage(a, "art/pic.png");
        Handle<GameObject> pic = test::FindNamed(a, "art/pic.png");
        ASSERT_TRUE(pic.IsValid());
        pic->SetName("Pic");
        Tick();
        ASSERT_TRUE(Object_save_to_snippet(uint64_t(pic.GetId()), Project("art").c_str(), "pic.snip"));
        SaveCurrent();
        if (HasFatalFailure()) return;
        *saved = ReadBytes(Project("art/pic.snip"));
        ASSERT_FALSE(saved->empty());
    }
    // A fresh editor on a.pls, holding only what it uses, the snippet's file
    // as saved.
    void OpenWithTheSnippetAsSaved(const std::vector<uint8_t>& saved) {
        root.Reset();
        UnregisterAppRoot(0);
        root = GetEditorAppRoot(true);
        root->assetDatabase->SetBaseFolder((dir / "project/").c_str());
        root->project->SetFirstScene("a.pls");
        ASSERT_TRUE(WriteBytes(Project("art/pic.snip"), saved.data(), saved.size()));
        ASSERT_TRUE(Load_scene("a.pls"));
        for (int frame = 0; frame < 20; ++frame) Tick();
    }

    // a.pls (first scene): big.png, tall.png, a looping loop.wav and a
    // reference to b.pls; b.pls: img2.png, the click-test button and a
    // reference back; a text database; b.pls current and saved.
    void BuildProject(const std::vector<std::string>& extraSounds = {}, const std::string& extraImage = "") {
        static const uint8_t kRed[4] = {200, 20, 20, 255};
        ASSERT_TRUE(WriteSolidPng(Project("big.png"), 2048, 1024, kRed));
        ASSERT_TRUE(WriteSolidPng(Project("tall.png"), 1000, 1500, kRed));
        ASSERT_TRUE(WriteSolidPng(Project("img2.png"), 16, 16, kRed));
        const std::vector<uint8_t> wav = PLTest::MakeWav16(48000, 1, 0.2, PLTest::Tone(440.0, 48000, 0.3f));
        ASSERT_TRUE(WriteBytes(Project("loop.wav"), wav.data(), wav.size()));
        if (!extraImage.empty()) {
            ASSERT_TRUE(WriteSolidPng(Project(extraImage), 8, 8, kRed));
        }

        ASSERT_TRUE(Load_scene("a.pls"));
        Scene& a = *root->sceneManager->GetCurrentScene();
        AddImage(a, "big.png");
        AddImage(a, "tall.png");
        AddSound(a, "loop.wav");
        for (const std::string& sound : extraSounds) AddSound(a, sound.c_str());
        if (!extraImage.empty()) AddImage(a, extraImage.c_str());
        AddSceneReference(a, "b.pls");
        SaveCurrent();

        ASSERT_TRUE(Load_scene("b.pls"));
        Scene& b = *root->sceneManager->GetCurrentScene();
        AddImage(b, "img2.png");
        const test::ClickTestObjects click = test::AddClickTestObjects(*root, b);
        ASSERT_TRUE(click.button.IsValid());
        AddSceneReference(b, "a.pls");
        SaveCurrent();

        root->textDatabaseManager->GetDatabase("Default")->SetText("greeting", "Hello");
        root->textDatabaseManager->SaveAll();
        root->project->SetFirstScene("a.pls");
        root->project->SetTitle("Export Test");
    }

    // Runs frames until the builder is idle; false when it never is.
    bool RunExport(const std::string& path, int web) {
        Package_Export(path.c_str(), web);
        for (int frame = 0; frame < 200; ++frame) {
            if (!root->packageBuilder->busy) return true;
            Tick();
        }
        return !root->packageBuilder->busy;
    }

    // The package's scene of that name, decoded.
    Handle<SceneAsset> PackedScene(const std::string& package, const char* key) {
        Handle<SceneAsset> packed = NewObject<SceneAsset>(root->GetPool());
        const std::vector<uint8_t> scene = Entry(package, key);
        uint8_t* bytes = AllocBytes(scene.size());
        std::memcpy(bytes, scene.data(), scene.size());
        if (packed->Decode(bytes, uint32_t(scene.size())) == Asset::kCallerFrees) FreeBytes(bytes);
        return packed;
    }
    // A desktop export run to its end: what its starter heard of it.
    std::vector<ExportOutcome> ExportHeard(const std::string& path) {
        g_errors.clear();
        std::vector<ExportOutcome> outcomes;
        root->packageBuilder->onFinished = [&outcomes](const ExportOutcome& heard) { outcomes.push_back(heard); };
        EXPECT_TRUE(RunExport(path, 0));
        root->packageBuilder->onFinished = nullptr;
        return outcomes;
    }

    std::vector<std::string> List(const std::string& tool, const std::string& path) {
        int status = -1;
        const std::string out = RunCommand(tool + " -tf '" + path + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << tool << ": " << out;
        return Lines(out);
    }

    // The entry's bytes as the package storage reads them.
    static std::vector<uint8_t> Entry(const std::string& package, const char* name) {
        Handle<PackageStorage> storage = NewObject<PackageStorage>(0);
        std::vector<uint8_t> out;
        uint8_t* data = nullptr;
        uint64_t size = 0;
        if (storage->OpenRead(package.c_str()) && storage->ReadFile(name, &data, &size)) {
            out.assign(data, data + size);
            FreeStorageBuffer(data);
        }
        return out;
    }
    static std::pair<int32_t, int32_t> ImageSize(const std::vector<uint8_t>& bytes) {
        if (bytes.empty()) return {0, 0};
        Handle<ImageAsset> image = NewObject<ImageAsset>(0);
        uint8_t* copy = AllocBytes(bytes.size());
        std::memcpy(copy, bytes.data(), bytes.size());
        if (image->Decode(copy, static_cast<uint32_t>(bytes.size())) == Asset::kCallerFrees) FreeBytes(copy);
        return {image->GetWidth(), image->GetHeight()};
    }
    // The first scene opened, and its assets of those keys held as read:
    // the editor holds them through an export.
    void HoldAsRead(const std::vector<std::string>& keys, std::vector<Handle<Asset>>& held) {
        ASSERT_TRUE(Load_scene("a.pls"));
        for (const std::string& key : keys) held.push_back(root->assetDatabase->Find(key.c_str()));
        for (int frame = 0; frame < 20; ++frame) Tick();
        for (const Handle<Asset>& asset : held) ASSERT_TRUE(asset.IsValid() && asset->IsLoaded());
    }
    // A desktop export run to its end, another program acting as the
    // progress line `at` comes (empty: before the export begins), once: the
    // keys it left out, sorted. The progress hooks act (ActIfDue).
    std::vector<std::string> MissingWhenActing(const std::string& out, const char* at,
                                               const std::function<void()>& act) {
        g_act = act;
        g_actAt = at;
        if (!*at) act();
        const std::vector<ExportOutcome> outcomes = ExportHeard(out);
        EXPECT_TRUE(g_actAt.empty()) << "never came";
        g_actAt.clear();
        EXPECT_EQ(outcomes.size(), 1u);
        if (outcomes.size() != 1) return {"(no outcome)"};
        EXPECT_TRUE(outcomes[0].usable);
        std::vector<std::string> missing = outcomes[0].missingKeys;
        std::sort(missing.begin(), missing.end());
        return missing;
    }
    bool ErrorMentions(const std::string& text) const {
        for (const std::string& line : g_errors)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    TempDir dir;
    Handle<AppRoot> root;
};

TEST_F(PackageExportTest, AWebPackageHoldsEveryReachableSceneOnceInWritingOrder) {
    BuildProject();
    if (HasFatalFailure()) return;
    root->project->usageStatistics = 1;
    AnalyticsManager* analytics = static_cast<AnalyticsManager*>(root->Slot(15).Get());
    ASSERT_NE(analytics, nullptr);
    analytics->Start("0000000001.0000000002");
    g_progress.clear();
    // The export's own sound manager only encodes: it opens no device even
    // when managers made now would.
    SoundManager::SetDeviceMode(SoundManager::DeviceMode::kDevice);
    const std::string out = dir / "out.plk";
    Package_Export(out.c_str(), 1);
    ASSERT_TRUE(root->soundManager.IsValid());
    EXPECT_FALSE(root->soundManager->HasDevice());
    EXPECT_FALSE(root->soundManager->HasSilentClock());
    EXPECT_EQ(SoundManager::GetDeviceMode(), SoundManager::DeviceMode::kDevice);
    SoundManager::SetDeviceMode(SoundManager::DeviceMode::kNone);
    for (int frame = 0; frame < 200 && root->packageBuilder->busy; ++frame) Tick();
    ASSERT_FALSE(root->packageBuilder->busy);

    bool reported = false;
    for (const auto& event : analytics->GetSentEvents()) reported |= event.name == "Package_Export_web";
    EXPECT_TRUE(reported);

    EXPECT_EQ(List("tar", out), kEntries);
    EXPECT_EQ(List("bsdtar", out), kEntries);

    // The project file is what Project::Save writes for this project.
    int status = -1;
    const std::string project = RunCommand("tar -xOf '" + out + "' project.plp", &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(root->project->Save(Project("reference.plp").c_str(), root->assetDatabase->GetStorage()));
    const std::vector<uint8_t> reference = ReadBytes(Project("reference.plp"));
    EXPECT_EQ(std::vector<uint8_t>(project.begin(), project.end()), reference);

    // Images are WebP under their own keys, limited to 1024 a side; the
    // sound is MP3 whatever its name says.
    EXPECT_TRUE(IsWebP(Entry(out, "big.png")));
    EXPECT_EQ(ImageSize(Entry(out, "big.png")), std::make_pair(1024, 512));
    EXPECT_EQ(ImageSize(Entry(out, "tall.png")), std::make_pair(682, 1024));
    EXPECT_TRUE(IsMp3(Entry(out, "loop.wav")));

    // Each scene's pass begins with its key and ("", 0); each asset is shown
    // at index / count as it is written, and once before when it comes next.
    const std::vector<std::string> progress = {
        "begin Export Package",
        "begin a.pls",
        "update  0.000",
        "update Error 0.000",
        "update Text Database.txt 0.125",
        "update Text Database.txt 0.125",
        "update White 0.250",
        "update White 0.250",
        "update b.pls 0.500",
        "update b.pls 0.500",
        "update big.png 0.625",
        "update big.png 0.625",
        "update loop.wav 0.750",
        "update loop.wav 0.750",
        "update tall.png 0.875",
        "update tall.png 0.875",
        "begin b.pls",
        "update  0.000",
        "update Error 0.000",
        "update Text Database.txt 0.100",
        "update White 0.200",
        "update a.pls 0.300",
        "update a.pls 0.300",
        "update big.png 0.500",
        "update button.png 0.600",
        "update button.png 0.600",
        "update img2.png 0.700",
        "update img2.png 0.700",
        "update loop.wav 0.800",
        "update tall.png 0.900",
        "end",
    };
    EXPECT_EQ(g_progress, progress);

    // The editor is back where it was.
    Handle<SceneAsset> current = root->sceneManager->GetCurrentAsset();
    ASSERT_TRUE(current.IsValid());
    EXPECT_STREQ(current->GetName(), "b.pls");
    ASSERT_TRUE(current->IsLoaded());
    EXPECT_TRUE(test::FindNamed(*current->GetScene(), "Button").IsValid()) << "read from its file";
    EXPECT_EQ(root->undoManager->GetCheckpointCount(), 0);
    EXPECT_FALSE(root->soundManager.IsValid());
    EXPECT_FALSE(root->assetDatabase->IsSynchronous());
    EXPECT_TRUE(g_errors.empty()) << g_errors.front();
}

TEST_F(PackageExportTest, ADesktopPackageKeepsImageSizesAndIsTheSameEachTime) {
    BuildProject();
    if (HasFatalFailure()) return;
    const std::string first = dir / "first.plk", second = dir / "second.plk";
    ASSERT_TRUE(RunExport(first, 0));
    ASSERT_TRUE(RunExport(second, 0));
    EXPECT_EQ(List("tar", first), kEntries);
    EXPECT_EQ(ImageSize(Entry(first, "big.png")), std::make_pair(2048, 1024));
    EXPECT_EQ(ImageSize(Entry(first, "tall.png")), std::make_pair(1000, 1500));
    const std::vector<uint8_t> bytes = ReadBytes(first);
    EXPECT_FALSE(bytes.empty());
    EXPECT_TRUE(bytes == ReadBytes(second)) << "two exports of one project differ";
    // Outside an export nothing is resized.
    EXPECT_EQ(root->packageBuilder->GetImageSizeLimit(), 0);
}

// A scene never saved comes back as it was, still without a file: its
// objects and variables under its own name, nothing to undo; a save then
// writes all of it.
TEST_F(PackageExportTest, ANeverSavedSceneComesBackWithItsObjectsAndVariables) {
    BuildProject();
    if (HasFatalFailure()) return;
    Scene_new();
    const std::string name = root->sceneManager->GetCurrentAsset()->GetName();
    Scene& drafted = *root->sceneManager->GetCurrentScene();
    AddImage(drafted, "img2.png");
    drafted.variables->SetValue("coins", 7.0);
    ASSERT_TRUE(RunExport(dir / "out.plk", 0));
    EXPECT_EQ(List("tar", dir / "out.plk"), kEntries);

    Handle<SceneAsset> current = root->sceneManager->GetCurrentAsset();
    ASSERT_TRUE(current.IsValid() && current->GetScene().IsValid());
    EXPECT_EQ(current->GetName(), name);
    EXPECT_EQ(current->GetSavedFile(), "");
    const Scene& after = *current->GetScene();
    EXPECT_TRUE(test::FindNamed(after, "img2.png").IsValid());
    EXPECT_EQ(after.variables->GetValueByName("coins"), 7.0);
    EXPECT_EQ(root->undoManager->GetCheckpointCount(), 0);

    ASSERT_TRUE(Scene_save(Project("Drafted.pls").c_str(), 0));
    ASSERT_TRUE(Load_scene("Drafted.pls"));
    const Scene& read = *root->sceneManager->GetCurrentScene();
    EXPECT_TRUE(test::FindNamed(read, "img2.png").IsValid());
    EXPECT_EQ(read.variables->GetValueByName("coins"), 7.0);
}

// However the open scene came to be, the export gives back that asset with
// the objects it held, and saving it again writes the file it had.
TEST_F(PackageExportTest, TheSceneOpenBeforeAnExportIsOpenAfterItWithItsObjects) {
    struct Row {
        const char* how;
        const char* opened;  // a file to open first, or null for File > New Scene
        const char* savedAs; // the Save As file, or null when not saved again
        const char* added;   // the object added before the save
        const char* unsaved; // an object added after it, never saved
    };
    const Row rows[] = {
        {"a new scene saved as Level.pls", nullptr, "Level.pls", "hero", nullptr},
        {"an opened scene saved as another file", "b.pls", "copy.pls", "extra", nullptr},
        {"an opened scene with a change not saved", "b.pls", nullptr, nullptr, "unsaved"},
        {"a new scene saved, then changed", nullptr, "Level2.pls", "hero", "sidekick"},
        {"a new scene never saved", nullptr, nullptr, nullptr, "drafted"},
    };
    BuildProject();
    if (HasFatalFailure()) return;
    const auto add = [&](const char* name) {
        Handle<GameObject> object = NewObject<GameObject>(root->GetPool());
        object->SetName(name);
        root->sceneManager->GetCurrentScene()->AddObject(object);
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.how);
        if (row.opened) {
            ASSERT_TRUE(Load_scene(row.opened));
        } else {
            Scene_new();
        }
        if (row.added) add(row.added);
        std::vector<uint8_t> saved;
        if (row.savedAs) {
            ASSERT_TRUE(Scene_save(Project(row.savedAs).c_str(), 0));
            saved = ReadBytes(Project(row.savedAs));
        }
        if (row.unsaved) add(row.unsaved);
        const std::string name = root->sceneManager->GetCurrentAsset()->GetName();

        ASSERT_TRUE(RunExport(dir / "out.plk", 0));
        EXPECT_EQ(List("tar", dir / "out.plk"), kEntries);

        Handle<SceneAsset> after = root->sceneManager->GetCurrentAsset();
        ASSERT_TRUE(after.IsValid() && after->GetScene().IsValid());
        EXPECT_STREQ(after->GetName(), name.c_str());
        const Scene& scene = *after->GetScene();
        for (const char* name : {row.added, row.unsaved}) {
            if (name) {
                EXPECT_TRUE(test::FindNamed(scene, name).IsValid()) << name;
            }
        }
        if (row.opened) {
            EXPECT_TRUE(test::FindNamed(scene, "Button").IsValid());
        }
        EXPECT_EQ(root->undoManager->GetCheckpointCount(), 0);
        if (row.savedAs && !row.unsaved) {
            ASSERT_TRUE(Scene_save(Project(row.savedAs).c_str(), 0));
            EXPECT_EQ(SceneDifference(Reencoded(saved), ReadBytes(Project(row.savedAs))), "")
                << "the next save changed it";
        }
    }
}

// The Tools pane's rows of the current scene as an author reads them: the
// name, "(green)" for a linked copy of a snippet, and where the stage draws
// it (0 undermost), in the pane's order.
std::vector<std::string> ToolsRows() {
    std::vector<std::string> rows;
    const SceneObjectRow* row = nullptr;
    int32_t count = 0;
    Scene_get_objects(&row, &count);
    Handle<Scene> scene = GetEditorAppRoot(false)->sceneManager->GetCurrentScene();
    for (int32_t i = 0; i < count; ++i) {
        Handle<GameObject> object;
        for (const Handle<GameObject>& o : scene->GetObjects())
            if (uint64_t(o.GetId()) == row[i].objectId) object = o;
        const bool linked = object.IsValid() && object->GetComponent<SnippetComponent>().IsValid();
        const auto below =
            std::count_if(row, row + count, [&](const SceneObjectRow& r) { return r.layer < row[i].layer; });
        rows.push_back(std::string(row[i].name ? row[i].name : "") + (linked ? " (green)" : "") + " drawn " +
                       std::to_string(below));
    }
    return rows;
}

// Copies of a snippet among other objects, placed in this session: each kind
// of export gives the scene back with its objects in the order they were, in
// the Tools pane, on the stage and in what the next save writes, whether the
// export writes that scene or not.
TEST_F(PackageExportTest, EachKindOfExportGivesTheScenesObjectsBackInTheirOrder) {
    BuildProject();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Load_scene("a.pls"));
    Scene& a = *root->sceneManager->GetCurrentScene();
    AddImage(a, "img2.png");
    Handle<GameObject> button = test::FindNamed(a, "img2.png");
    button->SetName("Button");
    Tick(); // the picture gives the object its bounds, as on the stage
    ASSERT_TRUE(Object_save_to_snippet(uint64_t(button.GetId()), Project("").c_str()));
    const std::string snippet = Project("Button.snip");
    ASSERT_TRUE(std::filesystem::exists(snippet));
    ASSERT_TRUE(Scene_save(Project("a.pls").c_str(), 0));

    const struct {
        const char* scene;
        bool first; // the project's first scene, which the export opens itself
        int web;
    } rows[] = {{"Level1.pls", true, 0}, {"Level2.pls", true, 1}, {"Level3.pls", false, 0}, {"Level4.pls", false, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.scene) + (row.web ? " for the web" : " for the desktop"));
        // Dropped on the stage: a copy, a picture, a copy, a picture.
        Scene_new();
        Scene_add_snippet(snippet.c_str(), 10, 10);
        Scene_add_image(Project("img2.png").c_str(), 30, 30);
        Scene_add_snippet(snippet.c_str(), 20, 20);
        Scene_add_image(Project("big.png").c_str(), 40, 40);
        Tick();
        ASSERT_TRUE(Scene_save(Project(row.scene).c_str(), 0));
        root->project->SetFirstScene(row.first ? row.scene : "a.pls");
        const std::vector<std::string> before = ToolsRows();
        ASSERT_EQ(before.size(), 4u);
        const std::vector<uint8_t> saved = ReadBytes(Project(row.scene));

        ASSERT_TRUE(RunExport(dir / "out.plk", row.web));
        for (int frame = 0; frame < 3; ++frame) Tick(); // the snippet loads again and refreshes its copies
        EXPECT_EQ(ToolsRows(), before);
        ASSERT_TRUE(Scene_save(Project(row.scene).c_str(), 0));
        EXPECT_EQ(SceneDifference(Reencoded(saved), ReadBytes(Project(row.scene))), "")
            << "the next save writes it otherwise";
    }
}

TEST_F(PackageExportTest, RefusedExportsSendTheUsageEventAndTouchNothing) {
    root->project->usageStatistics = 1;
    AnalyticsManager* analytics = static_cast<AnalyticsManager*>(root->Slot(15).Get());
    ASSERT_NE(analytics, nullptr);
    analytics->Start("0000000001.0000000002");
    Scene_new();
    const Handle<SceneAsset> current = root->sceneManager->GetCurrentAsset();
    const struct {
        const char* name;
        const char* firstScene;
        std::string path;
        bool playing;
        const char* error; // null: refused without a message
    } rows[] = {
        {"no first scene", "", dir / "out.plk", false, nullptr},
        {"a path that cannot be opened", "a.pls", dir / "missing/out.plk", false, "cannot be opened"},
        {"a game running", "a.pls", dir / "out.plk", true, "only the editor exports"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        g_errors.clear();
        root->project->SetFirstScene(row.firstScene);
        if (row.playing) {
            GetPlayModeAppRoot(true)->project->SetFirstScene(row.firstScene);
        }
        const size_t sent = analytics->GetSentEvents().size();
        Package_Export(row.path.c_str(), 0);
        ASSERT_EQ(analytics->GetSentEvents().size(), row.playing ? sent : sent + 1);
        if (!row.playing) {
            EXPECT_EQ(analytics->GetSentEvents().back().name, "Package_Export_desktop");
        }
        if (row.error) {
            EXPECT_TRUE(ErrorMentions(row.error));
        } else {
            EXPECT_TRUE(g_errors.empty());
        }
        UnregisterAppRoot(GetPlayerPool());
        EXPECT_FALSE(root->packageBuilder->busy);
        EXPECT_FALSE(std::filesystem::exists(row.path));
        EXPECT_TRUE(root->sceneManager->GetCurrentAsset() == current) << "the editor's scene stays";
        EXPECT_FALSE(root->soundManager.IsValid());
    }
}

TEST_F(PackageExportTest, ASecondExportWhileOneRunsLeavesTheFirstWhole) {
    BuildProject();
    if (HasFatalFailure()) return;
    const std::string out = dir / "out.plk", other = dir / "other.plk";
    Package_Export(out.c_str(), 1);
    Tick();
    ASSERT_TRUE(root->packageBuilder->busy);
    Package_Export(out.c_str(), 1);
    Package_Export(other.c_str(), 0);
    EXPECT_TRUE(ErrorMentions("another export is running"));
    EXPECT_FALSE(std::filesystem::exists(other)) << "a refused export touches no file";
    for (int frame = 0; frame < 200 && root->packageBuilder->busy; ++frame) Tick();
    ASSERT_FALSE(root->packageBuilder->busy);
    EXPECT_EQ(List("tar", out), kEntries);
    EXPECT_EQ(List("bsdtar", out), kEntries);
    EXPECT_EQ(ImageSize(Entry(out, "big.png")), std::make_pair(1024, 512)) << "the first export's options hold";
}

TEST_F(PackageExportTest, FailedEntriesAreLoggedByKeyAndTheRestReadsBack) {
    // Random bytes no decoder takes; a key the archive cannot hold (120 bytes,
    // no "/"); an image outside the project folder.
    std::vector<uint8_t> noise(4000);
    uint32_t seed = 12345;
    for (uint8_t& byte : noise) byte = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    std::filesystem::create_directories(dir / "project");
    ASSERT_TRUE(WriteBytes(Project("noise.wav"), noise.data(), noise.size()));
    const std::string longKey = std::string(116, 'k') + ".png";
    BuildProject({"noise.wav"}, longKey);
    if (HasFatalFailure()) return;
    std::filesystem::create_directories(dir / "user");
    SetAllowedUserFolder((dir / "user").c_str());
    static const uint8_t kBlue[4] = {0, 0, 200, 255};
    const std::string outside = dir / "user/outside.png";
    ASSERT_TRUE(WriteSolidPng(outside, 4, 4, kBlue));
    ASSERT_TRUE(Load_scene("a.pls"));
    AddImage(*root->sceneManager->GetCurrentScene(), outside.c_str());
    SaveCurrent();
    if (HasFatalFailure()) return;

    const std::string out = dir / "out.plk";
    const std::vector<ExportOutcome> outcomes = ExportHeard(out);
    SetAllowedUserFolder(nullptr);
    // Whoever started the export hears its end once, with the missing keys.
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].path, out);
    EXPECT_TRUE(outcomes[0].usable);
    std::vector<std::string> missing = outcomes[0].missingKeys;
    std::sort(missing.begin(), missing.end());
    std::vector<std::string> expected = {"noise.wav", longKey, outside};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(missing, expected);
    EXPECT_FALSE(root->packageBuilder->onFinished) << "called once, then let go";
    EXPECT_TRUE(ErrorMentions("\"noise.wav\"")) << "an encoding without bytes";
    EXPECT_TRUE(ErrorMentions("\"" + longKey + "\"")) << "a name the archive refuses";
    EXPECT_TRUE(ErrorMentions("\"" + outside + "\"")) << "a key outside the project";
    EXPECT_TRUE(ErrorMentions(out + " finished with 3 entries missing"));

    const std::vector<std::string> listed = List("tar", out);
    EXPECT_EQ(List("bsdtar", out), listed);
    for (const std::string& entry : kEntries)
        EXPECT_NE(std::find(listed.begin(), listed.end(), entry), listed.end()) << entry;
    for (const std::string& entry : listed) {
        EXPECT_EQ(entry.find('/'), std::string::npos) << "nothing outside the package: " << entry;
        EXPECT_NE(entry, "noise.wav");
    }
    EXPECT_FALSE(Entry(out, "a.pls").empty());
    EXPECT_FALSE(Entry(out, "project.plp").empty());
}

// Files of a scene's assets that another program takes away before the
// export reads them: a picture, a sound and a font under art/, and a
// flipbook made from art/flip/. Each way the files go leaves the picture,
// the sound and the font out of the package, named in the outcome and the
// log with why (the picture's 8 x 8 magenta placeholder never goes in
// under its name); the flipbook's frames are its own, and go in with its
// scene whatever becomes of their folder.
TEST_F(PackageExportTest, AssetsWhoseFilesAreGoneAreLeftOutAndNamed) {
    BuildProject();
    if (HasFatalFailure()) return;
    static const uint8_t kGreen[4] = {20, 200, 20, 255};
    std::filesystem::create_directories(Project("art/flip"));
    ASSERT_TRUE(WriteSolidPng(Project("art/pic.png"), 64, 64, kGreen));
    ASSERT_TRUE(WriteSolidPng(Project("art/flip/f1.png"), 8, 8, kGreen));
    ASSERT_TRUE(WriteSolidPng(Project("art/flip/f2.png"), 8, 8, kGreen));
    const std::vector<uint8_t> wav = PLTest::MakeWav16(48000, 1, 0.2, PLTest::Tone(440.0, 48000, 0.3f));
    ASSERT_TRUE(WriteBytes(Project("art/tone.wav"), wav.data(), wav.size()));
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", Project("art/font.ttf"));
    ASSERT_TRUE(Load_scene("a.pls"));
    AddImage(*root->sceneManager->GetCurrentScene(), "art/pic.png");
    AddSound(*root->sceneManager->GetCurrentScene(), "art/tone.wav");
    Scene_add_font(Project("art/font.ttf").c_str(), 0, 0);
    const std::string frames[] = {Project("art/flip/f1.png"), Project("art/flip/f2.png")};
    const char* framePaths[] = {frames[0].c_str(), frames[1].c_str()};
    Scene_add_flipbook(framePaths, 2, 100, 0);
    for (int frame = 0; frame < 20; ++frame) Tick();
    SaveCurrent();
    if (HasFatalFailure()) return;
    const std::string out = dir / "out.plk";
    ASSERT_TRUE(RunExport(out, 0));
    const std::vector<std::string> whole = List("tar", out);
    for (const char* key : {"art/pic.png", "art/tone.wav", "art/font.ttf"})
        ASSERT_NE(std::find(whole.begin(), whole.end(), key), whole.end()) << key << " while its file is there";

    const std::vector<std::string> gone = {"art/font.ttf", "art/pic.png", "art/tone.wav"};
    enum class Way { kRemoved, kMovedOut, kFolderInPlace, kFolderMovedAway };
    const struct {
        const char* how;
        Way way;
        bool held; // the editor holds the assets through the export, as read before
        const char* why;
    } rows[] = {
        {"removed", Way::kRemoved, false, "its file is gone"},
        {"moved out of the project", Way::kMovedOut, false, "its file is gone"},
        {"a folder put in its place", Way::kFolderInPlace, false, "what stands in its place is no regular file"},
        {"its folder moved away", Way::kFolderMovedAway, false, "its file is gone"},
        {"removed while the editor holds what it read", Way::kRemoved, true, "its file is gone"},
        {"a folder in its place while the editor holds what it read", Way::kFolderInPlace, true,
         "what stands in its place is no regular file"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        std::vector<Handle<Asset>> held;
        if (row.held) HoldAsRead(gone, held);
        if (HasFatalFailure()) return;
        std::filesystem::create_directories(dir / "away");
        for (const std::string& key : gone) {
            if (row.way == Way::kFolderMovedAway) continue;
            // A copy kept aside, to be put back afterwards.
            std::filesystem::copy_file(Project(key), dir / ("away/" + key.substr(4)));
            if (row.way == Way::kMovedOut) std::filesystem::rename(Project(key), dir / ("out-" + key.substr(4)));
            else std::filesystem::remove(Project(key));
            if (row.way == Way::kFolderInPlace) std::filesystem::create_directories(Project(key));
        }
        if (row.way == Way::kFolderMovedAway) std::filesystem::rename(Project("art"), dir / "away/art");

        const std::vector<ExportOutcome> outcomes = ExportHeard(out);
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_TRUE(outcomes[0].usable);
        std::vector<std::string> missing = outcomes[0].missingKeys;
        std::sort(missing.begin(), missing.end());
        EXPECT_EQ(missing, gone);
        EXPECT_TRUE(outcomes[0].keysWithoutFile.empty());
        for (const std::string& key : gone) {
            EXPECT_TRUE(ErrorMentions("Export: \"" + key + "\" is missing from " + out + ": " + row.why)) << key;
            EXPECT_TRUE(Entry(out, key.c_str()).empty()) << key << " has a stand-in";
        }
        EXPECT_TRUE(ErrorMentions(out + " finished with 3 entries missing"));
        std::vector<std::string> expected = whole;
        expected.erase(std::remove_if(expected.begin(), expected.end(),
                                      [&](const std::string& entry) {
                                          return std::find(gone.begin(), gone.end(), entry) != gone.end();
                                      }),
                       expected.end());
        EXPECT_EQ(List("tar", out), expected);
        // The flipbook plays its own frames in the package's scene.
        Handle<SceneAsset> packed = PackedScene(out, "a.pls");
        ASSERT_TRUE(packed->GetScene().IsValid());
        Handle<GameObject> flip = test::FindNamed(*packed->GetScene(), "f1");
        ASSERT_TRUE(flip.IsValid());
        ASSERT_TRUE(flip->GetComponent<FlipbookComponent>().IsValid());
        EXPECT_EQ(flip->GetComponent<FlipbookComponent>()->GetFrameCount(), 2);

        held.clear();
        packed.Reset();
        if (row.way == Way::kFolderMovedAway) {
            std::filesystem::rename(dir / "away/art", Project("art"));
        } else {
            for (const std::string& key : gone) {
                std::filesystem::remove_all(Project(key));
                std::filesystem::remove(dir / ("out-" + key.substr(4)));
                std::filesystem::rename(dir / ("away/" + key.substr(4)), Project(key));
            }
        }
        std::filesystem::remove_all(dir / "away");
    }
    // A picture the editor holds as it found it gone, its file put back
    // since: the export takes it from the file.
    std::filesystem::rename(Project("art/pic.png"), dir / "pic.png");
    ASSERT_TRUE(Load_scene("a.pls"));
    Handle<ImageAsset> held = root->assetDatabase->FindImage("art/pic.png");
    ASSERT_TRUE(held.IsValid());
    for (int frame = 0; frame < 20 && !held->IsLoaded(); ++frame) Tick();
    ASSERT_TRUE(held->IsPlaceholder());
    std::filesystem::rename(dir / "pic.png", Project("art/pic.png"));
    ASSERT_TRUE(RunExport(out, 0));
    EXPECT_EQ(List("tar", out), whole);
    EXPECT_EQ(ImageSize(Entry(out, "art/pic.png")), std::make_pair(64, 64));
    EXPECT_FALSE(held->IsPlaceholder());
}

// A linked list's rows are in its scene's file: its own file gone is
// nothing the game lacks, so the outcome names it neither missing nor
// without a file, whether the package holds the game as saved or not.
TEST_F(PackageExportTest, AListWhoseFileIsGoneIsNotNamed) {
    BuildProject();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WriteBytes(Project("rows.csv"), "1,2\n3,4\n", 8));
    ASSERT_TRUE(Load_scene("a.pls"));
    List_import("rows.csv", "Rows", 0, 0, true);
    ASSERT_EQ(root->sceneManager->GetCurrentScene()->GetLists()->GetListCount(), 1u);
    SaveCurrent();
    if (HasFatalFailure()) return;
    const std::string projectFile = Project("Export.plp");
    ASSERT_TRUE(root->project->Save(projectFile.c_str(), root->assetDatabase->GetStorage()));
    ASSERT_TRUE(std::filesystem::remove(Project("rows.csv")));
    for (const bool asSaved : {true, false}) {
        SCOPED_TRACE(asSaved ? "as saved" : "as the editor holds it");
        const std::string out = dir / "out.plk";
        std::vector<ExportOutcome> outcomes;
        root->packageBuilder->onFinished = [&](const ExportOutcome& outcome) { outcomes.push_back(outcome); };
        Package_Export(out.c_str(), 0, asSaved ? projectFile.c_str() : nullptr);
        for (int frame = 0; frame < 200 && root->packageBuilder->busy; ++frame) Tick();
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_TRUE(outcomes[0].usable);
        EXPECT_TRUE(outcomes[0].missingKeys.empty()) << outcomes[0].missingKeys.front();
        EXPECT_TRUE(outcomes[0].keysWithoutFile.empty()) << outcomes[0].keysWithoutFile.front();
        const std::vector<std::string> listed = List("tar", out);
        EXPECT_EQ(std::find(listed.begin(), listed.end(), "rows.csv"), listed.end());
        // The rows travel in the scene.
        Handle<SceneAsset> packed = PackedScene(out, "a.pls");
        ASSERT_TRUE(packed->GetScene().IsValid());
        std::vector<uint64_t> keys;
        packed->GetScene()->GetLists()->GetKeys(keys);
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(packed->GetScene()->GetLists()->GetRowCount(keys[0]), 2);
    }
}

// The game starts at its first scene: a package without it cannot be
// played, so an export that cannot take it from its file writes nothing and
// names it, as it would a project file it could not write.
TEST_F(PackageExportTest, AFirstSceneWhoseFileIsGoneWritesNoPackage) {
    BuildProject();
    if (HasFatalFailure()) return;
    const std::string out = dir / "out.plk";
    ASSERT_TRUE(WriteBytes(out, "earlier", 7));
    ASSERT_TRUE(std::filesystem::remove(Project("a.pls")));
    const std::vector<ExportOutcome> outcomes = ExportHeard(out);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].usable);
    EXPECT_TRUE(outcomes[0].kept);
    EXPECT_NE(std::find(outcomes[0].missingKeys.begin(), outcomes[0].missingKeys.end(), "a.pls"),
              outcomes[0].missingKeys.end());
    EXPECT_TRUE(ErrorMentions("Export: \"a.pls\" is missing from " + out + ": its file is gone"));
    EXPECT_TRUE(ErrorMentions("Export of " + out + " failed: 1 entry is missing, and the package already there"));
    const std::vector<uint8_t> kept = ReadBytes(out);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "earlier");
    // The editor is back on its scene.
    ASSERT_TRUE(root->sceneManager->GetCurrentAsset().IsValid());
    EXPECT_STREQ(root->sceneManager->GetCurrentAsset()->GetName(), "b.pls");
}

// An export that does not finish (its project closed midway, a disk that
// takes no more) writes nothing at the package's path: an earlier package
// there stays byte for byte, and no cut one is left, nor its temporary.
TEST_F(PackageExportTest, AnUnfinishedExportLeavesTheEarlierPackageAsItWas) {
    BuildProject();
    if (HasFatalFailure()) return;
    const std::string earlier(5000, 'E');
    const struct {
        const char* name;
        bool closed; // else the disk is full
        bool earlier;
    } rows[] = {
        {"the project closed midway", true, true},
        {"the project closed midway, nothing there before", true, false},
        {"the disk full midway", false, true},
        {"the disk full midway, nothing there before", false, false},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        g_errors.clear();
        const std::string name = "out" + std::to_string(++n) + ".plk", out = dir / name;
        if (row.earlier) {
            ASSERT_TRUE(WriteBytes(out, earlier.data(), earlier.size()));
        }
        const std::string left = row.earlier ? "the package already there is kept as it was" : "nothing was written there";
        if (row.closed) {
            Package_Export(out.c_str(), 0);
            Tick();
            Tick();
            ASSERT_TRUE(root->packageBuilder->busy);
            root.Reset();
            UnregisterAppRoot(0);
            EXPECT_TRUE(ErrorMentions("Export of " + out + " cancelled before it was finished: " + left));
            root = GetEditorAppRoot(true);
            root->assetDatabase->SetBaseFolder((dir / "project/").c_str());
            root->project->SetFirstScene("a.pls");
        } else {
            std::vector<ExportOutcome> outcomes;
            root->packageBuilder->onFinished = [&](const ExportOutcome& outcome) { outcomes.push_back(outcome); };
            {
                const test::RefusingDisk full(ENOSPC, 2048, name);
                ASSERT_TRUE(RunExport(out, 0));
            }
            ASSERT_EQ(outcomes.size(), 1u);
            EXPECT_FALSE(outcomes[0].usable);
            EXPECT_EQ(outcomes[0].writeError, ENOSPC);
            EXPECT_EQ(outcomes[0].kept, row.earlier);
            EXPECT_TRUE(ErrorMentions("Export of " + out + " failed")) << "the log says so";
            EXPECT_TRUE(ErrorMentions(left));
        }
        if (row.earlier) {
            const std::vector<uint8_t> bytes = ReadBytes(out);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), earlier);
        } else {
            EXPECT_FALSE(std::filesystem::exists(out));
        }
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            EXPECT_NE(entry.path().filename().string()[0], '.') << "a temporary left: " << entry.path();
    }
}

// The desktop's end (a SIGTERM or SIGINT) at each step of an export: before
// its first entry, as each entry comes to be encoded and written, just
// before the rename. From then on nothing more is written, the package
// already at the path stays byte for byte, the log says the export was
// cancelled, and the editor's shutdown leaves no temporary. A picture's and
// a sound's encoding, long for a large one, gives nothing once asked to end.
TEST_F(PackageExportTest, AnEndAskedForAtAnyStepLeavesTheEarlierPackage) {
    BuildProject();
    if (HasFatalFailure()) return;
    // SDL's handlers, which queue the quit for the main loop, stand behind.
    struct sigaction quiet {}, termBefore {}, intBefore {};
    quiet.sa_handler = [](int) {};
    sigemptyset(&quiet.sa_mask);
    ASSERT_EQ(sigaction(SIGTERM, &quiet, &termBefore), 0);
    ASSERT_EQ(sigaction(SIGINT, &quiet, &intBefore), 0);
    NoteEndSignals();
    static int writesAfterEnd;
    SetReplaceStepHookForTests([](ReplaceStep step, const char*) {
        if (ProcessEndAsked() && step == ReplaceStep::kWrite) ++writesAfterEnd;
        if (step == ReplaceStep::kRename && g_endAt == "rename") {
            g_endAt.clear();
            raise(g_endSignal);
        }
    });
    struct Row {
        std::string name;
        std::string at; // the progress line's start, "rename", or empty: before the first step
        int signal;
    };
    std::vector<Row> rows{{"before its first entry", "", SIGTERM}, {"just before the rename", "rename", SIGTERM},
                          {"just before the rename, by SIGINT", "rename", SIGINT}};
    for (const std::string& key : kEntries) {
        if (key == "project.plp") continue;
        const bool scene = key.size() > 4 && key.compare(key.size() - 4, 4, ".pls") == 0;
        rows.push_back({"as " + key + " comes", (scene ? "begin " : "update ") + key + (scene ? "" : " "),
                        key == "loop.wav" ? SIGINT : SIGTERM});
    }
    const std::string earlier(5000, 'E');
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ForgetProcessEndForTests();
        g_errors.clear();
        writesAfterEnd = 0;
        const std::string out = dir / ("out" + std::to_string(++n) + ".plk");
        ASSERT_TRUE(WriteBytes(out, earlier.data(), earlier.size()));
        bool told = false;
        root->packageBuilder->onFinished = [&told](const ExportOutcome&) { told = true; };
        g_endSignal = row.signal;
        g_endAt = row.at;
        Package_Export(out.c_str(), 0);
        if (row.at.empty()) raise(row.signal);
        for (int frame = 0; frame < 200 && root->packageBuilder->busy && !ProcessEndAsked(); ++frame) Tick();
        ASSERT_TRUE(ProcessEndAsked()) << "the signal never came";
        for (int frame = 0; frame < 5; ++frame) Tick();
        EXPECT_EQ(writesAfterEnd, 0) << "written after the end was asked for";
        // The editor shuts down: its root goes.
        root.Reset();
        UnregisterAppRoot(0);
        EXPECT_FALSE(told) << "no one is left to tell";
        EXPECT_TRUE(ErrorMentions("Export of " + out +
                                  " cancelled before it was finished: the package already there is kept as it was"));
        const std::vector<uint8_t> bytes = ReadBytes(out);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), earlier);
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            EXPECT_NE(entry.path().filename().string()[0], '.') << "a temporary left: " << entry.path();
        root = GetEditorAppRoot(true);
        root->assetDatabase->SetBaseFolder((dir / "project/").c_str());
        root->project->SetFirstScene("a.pls");
    }
    SetReplaceStepHookForTests(nullptr);

    // A picture and a sound whose encoding is asked to end give no bytes.
    root->soundManager = NewObject<SoundManager>(root->GetPool(), SoundManager::WithoutDevice{});
    Handle<ImageAsset> picture = root->assetDatabase->FindOrCreate<ImageAsset>("big.png", true);
    Handle<SoundAsset> sound = root->assetDatabase->FindOrCreate<SoundAsset>("loop.wav", true);
    for (const Handle<Asset>& asset : {Handle<Asset>(picture), Handle<Asset>(sound)}) {
        SCOPED_TRACE(asset->GetName());
        uint8_t* bytes = nullptr;
        uint64_t size = 0;
        ForgetProcessEndForTests();
        asset->Encode(bytes, size, true);
        EXPECT_GT(size, 0u) << "encoded while no end is asked for";
        FreeBytes(bytes);
        bytes = nullptr;
        size = 0;
        AskProcessEnd();
        asset->Encode(bytes, size, true);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(bytes, nullptr);
    }
    ForgetProcessEndForTests();
    StopNotingEndSignals();
    sigaction(SIGTERM, &termBefore, nullptr);
    sigaction(SIGINT, &intBefore, nullptr);
}

TEST_F(PackageExportTest, APlayerRootReadsThePackageBackAndPlaysIt) {
    BuildProject();
    if (HasFatalFailure()) return;
    root->project->SetCompany("Loom Works");
    const std::string out = dir / "out.plk";
    ASSERT_TRUE(RunExport(out, 1));
    ASSERT_FALSE(GetPlayModeAppRoot(false).IsValid());

    Handle<AppRoot> player = GetPlayerAppRoot(true);
    ASSERT_TRUE(GetCurrentAppRoot() == player);
    Handle<PackageStorage> content(dynamic_cast<PackageStorage*>(player->contentStorage.Get()));
    ASSERT_TRUE(content.IsValid());
    ASSERT_TRUE(content->OpenRead(out.c_str()));
    ASSERT_TRUE(player->project->Load("project.plp", player->contentStorage));
    EXPECT_STREQ(player->project->GetTitle(), "Export Test");
    EXPECT_STREQ(player->project->GetCompany(), "Loom Works");
    EXPECT_STREQ(player->project->GetFirstScene(), "a.pls");

    ASSERT_TRUE(Load_scene("a.pls"));
    Handle<ImageAsset> big = player->assetDatabase->FindTyped<ImageAsset>("big.png");
    Handle<ImageAsset> tall = player->assetDatabase->FindTyped<ImageAsset>("tall.png");
    ASSERT_TRUE(big.IsValid() && tall.IsValid());
    for (int frame = 0; frame < 20 && !(big->IsLoaded() && tall->IsLoaded()); ++frame) Tick();
    EXPECT_EQ(std::make_pair(big->GetWidth(), big->GetHeight()), std::make_pair(1024, 512));
    EXPECT_EQ(std::make_pair(tall->GetWidth(), tall->GetHeight()), std::make_pair(682, 1024));

    ASSERT_TRUE(Load_scene("b.pls"));
    Handle<Scene> scene = player->sceneManager->GetCurrentScene();
    Handle<GameObject> button = test::FindNamed(*scene, "Button");
    ASSERT_TRUE(button.IsValid());
    for (int frame = 0; frame < 20 && button->GetBoundsPoints().size() != 4; ++frame) Tick();
    const Vec2 at = player->cameraManager->WorldToScreen(button->GetWorldPosition());
    const int32_t x = static_cast<int32_t>(at.x), y = static_cast<int32_t>(at.y);
    player->inputManager->OnPointerMove(x, y, 0.0f, 0.0f);
    player->inputManager->OnPointerDown(x, y, 0);
    Tick();
    player->inputManager->OnPointerUp(x, y, false, 0);
    for (int frame = 0; frame < 8; ++frame) Tick();
    EXPECT_EQ(scene->variables->GetValueByName("Score"), 10.0);

    scene.Reset();
    button.Reset();
    big.Reset();
    tall.Reset();
    content.Reset();
    player.Reset();
    UnregisterAppRoot(GetPlayerPool());
    EXPECT_FALSE(HasAppRoot(GetPlayerPool()));
    EXPECT_TRUE(GetCurrentAppRoot() == root);
}

// ---- Files another program changes while the export runs -----------------

// A picture, a sound, a font and a snippet of the first scene, each put
// over by another version while the export runs. Over before its turn
// (once the export has read it with its scene, or before the export began
// while the editor held what it read, the change never heard), the
// package holds the new version; over after its turn, the version read
// (written in the order of their names).
// A new version that does not decode is left out and named. The editor
// keeps what it read, and the version it knows, for the folder watch to
// bring the change to the stage once the export is over.
TEST_F(PackageExportTest, FilesChangedWhileTheExportRunsGoInAsTheyAreAtTheirTurn) {
    BuildProject();
    if (HasFatalFailure()) return;
    std::filesystem::create_directories(Project("art"));
    enum Version { kOld, kNew, kBroken };
    static const uint8_t kRed[4] = {220, 20, 20, 255}, kBlue[4] = {20, 20, 220, 255};
    const std::vector<uint8_t> fonts[] = {ReadBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
                                          ReadBytes("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf")};
    ASSERT_FALSE(fonts[kOld].empty() || fonts[kNew].empty());
    const std::vector<uint8_t> sounds[] = {PLTest::MakeWav16(48000, 1, 0.2, PLTest::Tone(440.0, 48000, 0.3f)),
                                           PLTest::MakeWav16(48000, 1, 0.6, PLTest::Tone(660.0, 48000, 0.3f))};
    std::vector<uint8_t> snippets[2];
    const auto put = [&](Version version, const std::string& key) {
        if (version == kBroken) return WriteBytes(Project(key), "another program's bytes", 23);
        if (key == "art/pic.png")
            return version == kOld ? WriteSolidPng(Project(key), 64, 64, kRed)
                                   : WriteSolidPng(Project(key), 96, 48, kBlue);
        const std::vector<uint8_t>& bytes = key == "art/tone.wav"   ? sounds[version]
                                            : key == "art/font.ttf" ? fonts[version]
                                                                    : snippets[version];
        return WriteBytes(Project(key), bytes.data(), bytes.size());
    };
    const std::vector<std::string> keys = {"art/bit.snip", "art/font.ttf", "art/pic.png", "art/tone.wav"};

    ASSERT_TRUE(put(kOld, "art/pic.png") && put(kOld, "art/tone.wav") && put(kOld, "art/font.ttf"));
    ASSERT_TRUE(Load_scene("a.pls"));
    Scene& a = *root->sceneManager->GetCurrentScene();
    AddImage(a, "img2.png");
    Handle<GameObject> bit = test::FindNamed(a, "img2.png");
    bit->SetName("OldBit");
    Tick();
    ASSERT_TRUE(Object_save_to_snippet(uint64_t(bit.GetId()), Project("art").c_str(), "bit.snip"));
    snippets[kOld] = ReadBytes(Project("art/bit.snip"));
    // The same objects under another name: a version the snippet's reader takes.
    const std::string old(snippets[kOld].begin(), snippets[kOld].end());
    const size_t name = old.find("OldBit");
    ASSERT_NE(name, std::string::npos);
    snippets[kNew] = snippets[kOld];
    std::memcpy(snippets[kNew].data() + name, "NewBit", 6);
    AddImage(a, "art/pic.png");
    AddSound(a, "art/tone.wav");
    Scene_add_font(Project("art/font.ttf").c_str(), 0, 0);
    for (int frame = 0; frame < 20; ++frame) Tick();
    SaveCurrent();
    if (HasFatalFailure()) return;

    // Which version of each the package holds.
    const std::string out = dir / "out.plk";
    const auto packed = [&](const std::string& key) -> std::string {
        const std::vector<uint8_t> entry = Entry(out, key.c_str());
        if (entry.empty()) return "none";
        if (key == "art/pic.png") {
            DecodedImage image = DecodeImageFile(entry.data(), entry.size());
            std::string seen = "unreadable";
            if (image.pixels) {
                const bool blue = image.pixels[2] > 150 && image.pixels[0] < 100;
                seen = std::to_string(image.width) + " x " + std::to_string(image.height) + (blue ? " blue" : " red");
            }
            FreeDecodedImage(image);
            return seen;
        }
        if (key == "art/tone.wav") {
            const double seconds = double(PLTest::DecodeAll(entry).size() / 2) / 48000.0;
            return std::abs(seconds - 0.6) < 0.1 ? "new" : std::abs(seconds - 0.2) < 0.1 ? "old" : "unplayable";
        }
        const std::string text(entry.begin(), entry.end());
        if (key == "art/font.ttf") return entry == fonts[kNew] ? "new" : entry == fonts[kOld] ? "old" : "other";
        return text.find("NewBit") != std::string::npos   ? "new"
               : text.find("OldBit") != std::string::npos ? "old"
                                                          : "other";
    };
    const std::map<std::string, std::string> olds = {
        {"art/bit.snip", "old"}, {"art/font.ttf", "old"}, {"art/pic.png", "64 x 64 red"}, {"art/tone.wav", "old"}};
    const std::map<std::string, std::string> news = {
        {"art/bit.snip", "new"}, {"art/font.ttf", "new"}, {"art/pic.png", "96 x 48 blue"}, {"art/tone.wav", "new"}};
    ASSERT_TRUE(RunExport(out, 0));
    for (const std::string& key : keys) EXPECT_EQ(packed(key), olds.at(key)) << key << " while nothing changes";

    SetProgressHooks([](const char* text) { ActIfDue(std::string("begin ") + text); },
                     [](const char* text, float) { ActIfDue(std::string("update ") + text + " "); }, [] {});
    const struct {
        const char* how;
        const char* at; // the progress line it comes at; empty: before the export
        Version version;
        bool held;       // the editor holds the assets through the export, as read before
        size_t firstNew; // the keys from this one on go in as put over
    } rows[] = {
        {"before their turns, once the export read them", "begin a.pls", kNew, false, 0},
        {"between the font's turn and the picture's", "update art/pic.png ", kNew, false, 2},
        {"after their turns", "begin b.pls", kNew, false, 4},
        {"before the export, unheard, while the editor holds what it read", "", kNew, true, 0},
        {"before their turns, by bytes that do not decode", "begin a.pls", kBroken, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        for (const std::string& key : keys) ASSERT_TRUE(put(kOld, key));
        std::vector<Handle<Asset>> held;
        if (row.held) HoldAsRead(keys, held);
        if (HasFatalFailure()) return;
        const auto putOver = [&] {
            for (const std::string& key : keys) ASSERT_TRUE(put(row.version, key));
        };
        const std::vector<std::string> missing = MissingWhenActing(out, row.at, putOver);
        if (row.version == kBroken) {
            EXPECT_EQ(missing, keys);
            for (const std::string& key : keys) {
                const char* why = key == "art/tone.wav"
                                      ? "it could not be encoded"
                                      : "its file changed since it was read, and what it holds now cannot be decoded";
                EXPECT_TRUE(ErrorMentions("Export: \"" + key + "\" is missing from " + out + ": " + why)) << key;
                EXPECT_EQ(packed(key), "none") << key;
            }
            continue;
        }
        EXPECT_TRUE(missing.empty()) << missing.front();
        for (size_t i = 0; i < keys.size(); ++i)
            EXPECT_EQ(packed(keys[i]), (i >= row.firstNew ? news : olds).at(keys[i])) << keys[i];
        if (!row.held) continue;
        // The stage keeps what the editor read until the folder watch tells
        // of the change, which it reads then.
        const auto* picture = dynamic_cast<const ImageAsset*>(held[2].Get());
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(std::make_pair(picture->GetWidth(), picture->GetHeight()), std::make_pair(64, 64));
        for (const std::string& key : keys) EXPECT_TRUE(root->assetDatabase->ChangedOnDisk(key.c_str())) << key;
    }
    g_actAt.clear();
    g_act = nullptr;
}


// ---- What the snippets packed use ----------------------------------------

// The bytes with every run of `from` put as `to`, of the same length: an
// archive's names change, its chunks' sizes stay.
std::vector<uint8_t> Renamed(std::vector<uint8_t> bytes, const std::string& from, const std::string& to) {
    EXPECT_EQ(from.size(), to.size());
    size_t count = 0;
    for (auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end()); at != bytes.end();
         at = std::search(at + 1, bytes.end(), from.begin(), from.end())) {
        std::copy(to.begin(), to.end(), at);
        ++count;
    }
    EXPECT_GT(count, 0u) << from;
    return bytes;
}

// The first scene holds a linked copy of art/pic.snip (art/pic.png). Another
// program puts a version of the snippet over its file that uses a file
// nothing else uses, while the export runs before the snippet's turn or
// before the export began, unheard. The game rebuilds the copy from the
// snippet as packed, so what that version uses goes in too, checked as any
// entry is: a file gone or that does not decode is left out and named, and
// a snippet it places brings what that one uses. The snippet put over after
// its turn goes in as read, and what only its new version uses does not.
TEST_F(PackageExportTest, ASnippetTakenAsItsFileNowHoldsBringsWhatItUses) {
    BuildProject();
    if (HasFatalFailure()) return;
    std::filesystem::create_directories(Project("art"));
    static const uint8_t kRed[4] = {220, 20, 20, 255}, kCyan[4] = {20, 220, 220, 255};
    ASSERT_TRUE(WriteSolidPng(Project("art/pic.png"), 32, 32, kRed));
    ASSERT_TRUE(WriteSolidPng(Project("art/cya.png"), 24, 24, kCyan));
    ASSERT_TRUE(WriteSolidPng(Project("art/sub.png"), 20, 20, kCyan));
    ASSERT_TRUE(WriteBytes(Project("art/bad.png"), "another program's bytes", 23));
    std::vector<uint8_t> saved;
    SaveAsSnippet(&saved);
    if (HasFatalFailure()) return;
    // A snippet of its own, showing a picture nothing else shows.
    const std::vector<uint8_t> other =
        Renamed(Renamed(saved, "art/pic.snip", "art/oth.snip"), "art/pic.png", "art/sub.png");
    ASSERT_TRUE(WriteBytes(Project("art/oth.snip"), other.data(), other.size()));

    SetProgressHooks([](const char* text) { ActIfDue(std::string("begin ") + text); },
                     [](const char* text, float) { ActIfDue(std::string("update ") + text + " "); }, [] {});
    const std::string out = dir / "out.plk";
    const struct {
        const char* how;
        const char* at; // the progress line it comes at; empty: before the export
        std::vector<uint8_t> version;
        std::vector<std::string> in;      // entries the package holds
        std::vector<std::string> notIn;   // and those it does not
        std::vector<std::string> missing; // named missing, sorted
        const char* why;                  // the log's reason for the first of them
    } rows[] = {
        {"to show a picture nothing else uses", "begin a.pls", Renamed(saved, "art/pic.png", "art/cya.png"),
         {"art/pic.snip", "art/cya.png", "art/pic.png"}, {}, {}, ""},
        {"to show a picture nothing else uses, before the export, unheard", "",
         Renamed(saved, "art/pic.png", "art/cya.png"), {"art/pic.snip", "art/cya.png"}, {}, {}, ""},
        {"to show a picture whose file is gone", "begin a.pls", Renamed(saved, "art/pic.png", "art/gon.png"),
         {"art/pic.snip"}, {"art/gon.png"}, {"art/gon.png"}, "its file is gone"},
        {"to show a picture that does not decode", "begin a.pls", Renamed(saved, "art/pic.png", "art/bad.png"),
         {"art/pic.snip"}, {"art/bad.png"}, {"art/bad.png"}, "it could not be encoded"},
        {"to place another snippet", "begin a.pls", Renamed(saved, "art/pic.snip", "art/oth.snip"),
         {"art/pic.snip", "art/oth.snip", "art/sub.png"}, {}, {}, ""},
        {"after its turn", "begin b.pls", Renamed(saved, "art/pic.png", "art/cya.png"), {"art/pic.snip"},
         {"art/cya.png"}, {}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        OpenWithTheSnippetAsSaved(saved);
        if (HasFatalFailure()) return;
        for (const char* unused : {"art/cya.png", "art/gon.png", "art/bad.png", "art/oth.snip", "art/sub.png"})
            ASSERT_FALSE(root->assetDatabase->Find(unused).IsValid()) << unused << " is held before the export";
        const auto putOver = [&] {
            ASSERT_TRUE(WriteBytes(Project("art/pic.snip"), row.version.data(), row.version.size()));
        };
        EXPECT_EQ(MissingWhenActing(out, row.at, putOver), row.missing);
        if (!row.missing.empty()) {
            EXPECT_TRUE(ErrorMentions("Export: \"" + row.missing[0] + "\" is missing from " + out + ": " + row.why));
        }
        const std::vector<std::string> listed = List("tar", out);
        for (const std::string& key : row.in)
            EXPECT_NE(std::find(listed.begin(), listed.end(), key), listed.end()) << key << " is not in the package";
        for (const std::string& key : row.notIn)
            EXPECT_EQ(std::find(listed.begin(), listed.end(), key), listed.end()) << key << " is in the package";
        const std::vector<uint8_t> packed = Entry(out, "art/pic.snip");
        EXPECT_EQ(packed, *row.at && std::string(row.at) == "begin b.pls" ? saved : row.version)
            << "the snippet as its file held it at its turn";
        if (std::find(row.in.begin(), row.in.end(), "art/cya.png") != row.in.end()) {
            EXPECT_EQ(ImageSize(Entry(out, "art/cya.png")), std::make_pair(24, 24));
        }
    }
    g_actAt.clear();
    g_act = nullptr;
}

// A snippet only a Spawn Snippet action places: the game builds its copies
// from the file, so the picture its object shows and the scene its Change
// Scene action leads to go in with it, though no scene's objects name them.
TEST_F(PackageExportTest, ASnippetOnlyAnActionPlacesGoesInWithWhatItUses) {
    BuildProject();
    if (HasFatalFailure()) return;
    std::filesystem::create_directories(Project("art"));
    static const uint8_t kRed[4] = {220, 20, 20, 255};
    ASSERT_TRUE(WriteSolidPng(Project("art/pic.png"), 32, 32, kRed));
    ASSERT_TRUE(WriteSolidPng(Project("art/crt.png"), 12, 10, kRed));
    // The crate, made in a scene the game never reaches: a picture and a
    // click that leads to c.pls.
    ASSERT_TRUE(Load_scene("c.pls"));
    SaveCurrent();
    ASSERT_TRUE(Load_scene("workshop.pls"));
    Scene& workshop = *root->sceneManager->GetCurrentScene();
    AddImage(workshop, "art/pic.png");
    Handle<GameObject> crate = test::FindNamed(workshop, "art/pic.png");
    ASSERT_TRUE(crate.IsValid());
    Handle<ChangeSceneAction> leave(crate->AddComponent<ClickableComponent>()->actions->AddAction(ChangeSceneAction::kTypeCode));
    ASSERT_TRUE(leave.IsValid());
    leave->sceneName = StringObject::Create(root->GetPool(), "c.pls");
    leave->Preload();
    Tick();
    ASSERT_TRUE(Object_save_to_snippet(uint64_t(crate.GetId()), Project("art").c_str(), "crt.snip"));
    // Showing a picture nothing else shows.
    const std::vector<uint8_t> snippet = Renamed(ReadBytes(Project("art/crt.snip")), "art/pic.png", "art/crt.png");
    ASSERT_TRUE(WriteBytes(Project("art/crt.snip"), snippet.data(), snippet.size()));
    ASSERT_TRUE(Load_scene("a.pls"));
    Scene& a = *root->sceneManager->GetCurrentScene();
    Handle<GameObject> spawner = NewObject<GameObject>(0);
    spawner->SetName("Spawner");
    a.AddObject(spawner);
    Handle<SpawnSnippetAction> spawn(
        spawner->AddComponent<ClickableComponent>()->actions->AddAction(SpawnSnippetAction::kTypeCode));
    ASSERT_TRUE(spawn.IsValid());
    spawn->snippet = root->assetDatabase->FindOrAddEmpty<SnippetAsset>("art/crt.snip");
    SaveCurrent();
    if (HasFatalFailure()) return;
    // A fresh editor, holding only what the first scene and those it leads
    // to use.
    root.Reset();
    UnregisterAppRoot(0);
    root = GetEditorAppRoot(true);
    root->assetDatabase->SetBaseFolder((dir / "project/").c_str());
    root->project->SetFirstScene("a.pls");

    const std::string out = dir / "out.plk";
    const std::vector<ExportOutcome> outcomes = ExportHeard(out);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].missingKeys.empty()) << outcomes[0].missingKeys.front();
    const std::vector<std::string> listed = List("tar", out);
    for (const char* key : {"art/crt.snip", "art/crt.png", "c.pls"})
        EXPECT_NE(std::find(listed.begin(), listed.end(), key), listed.end()) << key << " is not in the package";
    for (const char* key : {"art/pic.png", "workshop.pls"})
        EXPECT_EQ(std::find(listed.begin(), listed.end(), key), listed.end()) << key << " is in the package";
    EXPECT_EQ(Entry(out, "art/crt.snip"), snippet);
    EXPECT_EQ(ImageSize(Entry(out, "art/crt.png")), std::make_pair(12, 10));
}



// The snippet another program puts over its file before its turn shows,
// in its new version, what is no picture: a named pipe, a folder, a link
// that leads round in a loop; or a picture reached through a link to a file
// outside the project. What is no regular file is left out and named, as
// any entry whose file stands so is, and the export neither hangs on the
// pipe nor packs it; the linked picture goes in.
TEST_F(PackageExportTest, ASnippetTakenAnewThatShowsWhatIsNoPictureHasItLeftOutAndNamed) {
    BuildProject();
    if (HasFatalFailure()) return;
    std::filesystem::create_directories(Project("art"));
    static const uint8_t kRed[4] = {220, 20, 20, 255}, kCyan[4] = {20, 220, 220, 255};
    ASSERT_TRUE(WriteSolidPng(Project("art/pic.png"), 32, 32, kRed));
    ASSERT_TRUE(WriteSolidPng(dir / "outside.png", 24, 24, kCyan));
    ASSERT_TRUE(test::MakeOtherKind(Project("art/pip.png"), test::OtherKind::kPipe));
    ASSERT_TRUE(test::MakeOtherKind(Project("art/dir.png"), test::OtherKind::kFolder));
    ASSERT_EQ(::symlink("lop.png", Project("art/lop.png").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "outside.png").c_str(), Project("art/lnk.png").c_str()), 0);
    std::vector<uint8_t> saved;
    SaveAsSnippet(&saved);
    if (HasFatalFailure()) return;
    SetProgressHooks([](const char* text) { ActIfDue(std::string("begin ") + text); },
                     [](const char* text, float) { ActIfDue(std::string("update ") + text + " "); }, [] {});
    const std::string out = dir / "out.plk";
    const struct {
        const char* how;
        const char* shows;
        bool goesIn; // else left out and named
    } rows[] = {
        {"a named pipe", "art/pip.png", false},
        {"a folder", "art/dir.png", false},
        {"a link that leads round in a loop", "art/lop.png", false},
        {"a link to a picture outside the project", "art/lnk.png", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        OpenWithTheSnippetAsSaved(saved);
        if (HasFatalFailure()) return;
        const std::vector<uint8_t> version = Renamed(saved, "art/pic.png", row.shows);
        const auto putOver = [&] { ASSERT_TRUE(WriteBytes(Project("art/pic.snip"), version.data(), version.size())); };
        std::vector<std::string> missing;
        ASSERT_TRUE(test::EndsWithin({Project("art/pip.png")}, [&] { missing = MissingWhenActing(out, "begin a.pls", putOver); }))
            << "the export hung";
        const std::vector<std::string> listed = List("tar", out);
        EXPECT_EQ(Entry(out, "art/pic.snip"), version);
        const bool in = std::find(listed.begin(), listed.end(), row.shows) != listed.end();
        const bool named = std::find(missing.begin(), missing.end(), row.shows) != missing.end();
        EXPECT_EQ(in, row.goesIn);
        EXPECT_EQ(named, !row.goesIn);
        if (row.goesIn) {
            EXPECT_EQ(ImageSize(Entry(out, row.shows)), std::make_pair(24, 24));
        }
    }
    g_actAt.clear();
    g_act = nullptr;
}

// ---- What the texts packed use -------------------------------------------

// The first scene shows a text of the project's text database whose page
// plays a voice-over (`<p 'vo=...'>`). The package holds the text database
// as its file holds it, and the game plays the voice-over that text names,
// so that sound goes in with it (or is named missing), whichever version it
// is: one another program put over the file before the export or while it
// runs, or the file as saved when the author's edit of the row stays
// unsaved ("Don't Save"), the editor then holding only the sound its own
// edit names.
TEST_F(PackageExportTest, TheVoiceOverATextDatabaseAsPackedNamesGoesInWithIt) {
    BuildProject();
    if (HasFatalFailure()) return;
    const std::vector<uint8_t> wav = PLTest::MakeWav16(48000, 1, 0.1, PLTest::Tone(330.0, 48000, 0.3f));
    for (const char* voice : {"voice1.wav", "voice2.wav"}) ASSERT_TRUE(WriteBytes(Project(voice), wav.data(), wav.size()));
    const std::vector<uint8_t> font = ReadBytes(PLTest::DejaVuSansPath());
    ASSERT_TRUE(WriteBytes(Project("font.ttf"), font.data(), font.size()));
    const std::string said1 = "Hi<p 'vo=voice1.wav'>there", said2 = "Hi<p 'vo=voice2.wav'>there";
    root->textDatabaseManager->GetDatabase("Default")->SetText("greeting", said1.c_str());
    ASSERT_TRUE(root->textDatabaseManager->SaveAll());
    const std::vector<uint8_t> saved = ReadBytes(Project("Text Database.txt"));
    ASSERT_NE(std::string(saved.begin(), saved.end()).find("voice1.wav"), std::string::npos);
    const std::vector<uint8_t> other = Renamed(saved, "voice1.wav", "voice2.wav");
    ASSERT_TRUE(Load_scene("a.pls"));
    {
        Scene& a = *root->sceneManager->GetCurrentScene();
        Handle<GameObject> box = NewObject<GameObject>(0);
        box->SetName("Box");
        a.AddObject(box);
        Handle<TextComponent> text = box->AddComponent<TextComponent>();
        text->SetFont(root->assetDatabase->FindOrCreate<FontAsset>("font.ttf", true));
        text->SetSize(20);
        text->SetBoxSize(400, 100);
        text->SetTextKey("greeting");
    }
    SaveCurrent();
    if (HasFatalFailure()) return;
    const std::string projectFile = Project("Export.plp");
    ASSERT_TRUE(root->project->Save(projectFile.c_str(), root->assetDatabase->GetStorage()));

    SetProgressHooks([](const char* text) { ActIfDue(std::string("begin ") + text); },
                     [](const char* text, float) { ActIfDue(std::string("update ") + text + " "); }, [] {});
    const std::string out = dir / "out.plk";
    enum class Change { kNone, kFileBefore, kFileWhileRunning, kUnsavedEdit };
    const struct {
        const char* how;
        Change change;
        const char* packedNames; // the voice-over the packed text names
    } rows[] = {
        {"the text as saved and held", Change::kNone, "voice1.wav"},
        {"another program's version put over it before the export, unheard", Change::kFileBefore, "voice2.wav"},
        {"another program's version put over it while the export runs", Change::kFileWhileRunning, "voice2.wav"},
        {"the author's edit of the row unsaved, the package holding the file as saved", Change::kUnsavedEdit,
         "voice1.wav"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        ASSERT_TRUE(WriteBytes(Project("Text Database.txt"), saved.data(), saved.size()));
        // A fresh editor, holding what the scene and its text use.
        root.Reset();
        UnregisterAppRoot(0);
        root = GetEditorAppRoot(true);
        root->assetDatabase->SetBaseFolder((dir / "project/").c_str());
        root->project->SetFirstScene("a.pls");
        ASSERT_TRUE(Load_scene("a.pls"));
        for (int frame = 0; frame < 20; ++frame) Tick();
        ASSERT_EQ(LookUpText(0, "greeting"), said1);
        ASSERT_TRUE(root->assetDatabase->Find("voice1.wav").IsValid()) << "the text box's voice-over is held";
        const auto putOver = [&] {
            ASSERT_TRUE(WriteBytes(Project("Text Database.txt"), other.data(), other.size()));
        };
        if (row.change == Change::kUnsavedEdit) {
            root->textDatabaseManager->GetDatabase("Default")->SetText("greeting", said2.c_str());
            for (int frame = 0; frame < 20; ++frame) Tick();
        }
        g_act = putOver;
        g_actAt = row.change == Change::kFileWhileRunning ? "begin a.pls" : "";
        if (row.change == Change::kFileBefore) putOver();
        g_errors.clear();
        std::vector<ExportOutcome> outcomes;
        root->packageBuilder->onFinished = [&](const ExportOutcome& outcome) { outcomes.push_back(outcome); };
        Package_Export(out.c_str(), 0, projectFile.c_str());
        for (int frame = 0; frame < 200 && root->packageBuilder->busy; ++frame) Tick();
        root->packageBuilder->onFinished = nullptr;
        EXPECT_TRUE(g_actAt.empty()) << "never came";
        g_actAt.clear();
        ASSERT_EQ(outcomes.size(), 1u);
        const std::vector<uint8_t> text = Entry(out, "Text Database.txt");
        ASSERT_NE(std::string(text.begin(), text.end()).find(row.packedNames), std::string::npos)
            << "the package's text database names " << row.packedNames;
        const std::vector<std::string> listed = List("tar", out);
        const bool packed = std::find(listed.begin(), listed.end(), row.packedNames) != listed.end();
        const bool named = std::find(outcomes[0].missingKeys.begin(), outcomes[0].missingKeys.end(),
                                     row.packedNames) != outcomes[0].missingKeys.end();
        EXPECT_TRUE(packed || named) << "the package's text plays " << row.packedNames
                                     << ", which it does not hold, and the outcome names nothing missing";
    }
    g_act = nullptr;
}

} // namespace
} // namespace PL
