// Asset_reload and CopyFileToFolder on real temporary folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "support/ImageTestSupport.h"
#include "support/RefusingDisk.h"
#include "support/TempDir.h"
#include "StageWorld.h"
#include "editor/core/AssetCommands.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/StageCommands.h"
#include "engine/core/Fields.h"
#include "engine/media/ImageAssetImportSettings.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/SnippetAsset.h"
#include "engine/scene/SnippetComponent.h"
#include "editor/core/ObjectCommands.h"
#include "engine/core/Log.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/ImageAsset.h"
#include "engine/text/SaveGameManager.h"
#include "editor/core/SelectionCommands.h"

namespace PL::test {
namespace {

// Gives each test the stage world with a temporary folder as the asset database's base, so a test
// can name one file both by its full path and by its key, as "Intro.pls". The snippet tests
// further down build on this fixture too.
class AssetReloadTest : public StageWorld {
protected:
    // The base SetUp must run first, because the next line uses the root it provides. The base
    // folder is handed over with a trailing slash.
    void SetUp() override {
        StageWorld::SetUp();
        root->assetDatabase->SetBaseFolder((dir.Path() + "/").c_str());
    }
    // Belongs to the fixture object, so a test that calls TearDown and SetUp by hand keeps the
    // same folder and the files in it.
    TempDir dir;
};

TEST_F(AssetReloadTest, AnImageSavedElsewhereReloadsButTheSceneBeingEditedStays) {
    const std::string emptyScene = dir / "Empty.pls";
    // Saved before anything is added, so these bytes are a valid scene without objects. They later
    // play the part of another program's save.
    ASSERT_TRUE(Scene_save(emptyScene.c_str(), 0));
    const uint8_t red[4] = {255, 0, 0, 255};
    const std::string png = dir / "Hero.png";
    ASSERT_TRUE(WriteSolidPng(png, 64, 32, red));
    Scene_add_image(png.c_str(), 100, 100);
    ASSERT_EQ(scene->GetObjects().size(), 1u);
    // The same handle is kept across the reload, so the later size checks show that the component
    // already on the stage follows its image, not that a new one was made.
    Handle<RenderImageComponent> image = (*scene->GetObjects().begin())->GetComponent<RenderImageComponent>();
    ASSERT_TRUE(image.IsValid());
    ASSERT_EQ(image->GetImagePixelSize().x, 64.0f);

    // The same path gets a picture of another size. Going from 64 x 32 to 20 x 10 lets the pixel
    // size alone tell a fresh read from the old one.
    ASSERT_TRUE(WriteSolidPng(png, 20, 10, red));
    Asset_reload(png.c_str());
    EXPECT_EQ(image->GetImagePixelSize().x, 20.0f) << "the image on the stage shows the new file";
    EXPECT_EQ(image->GetImagePixelSize().y, 10.0f);

    // The scene being edited, saved and loaded under a name, then changed on
    // disk by another save: the editor's scene is not replaced.
    const std::string scenePath = dir / "Intro.pls";
    ASSERT_TRUE(Scene_save(scenePath.c_str(), 0));
    ASSERT_TRUE(Load_scene("Intro.pls"));
    // Asset and scene are taken after the load, because the ids compared below must be those the
    // load made current.
    Handle<SceneAsset> current = root->sceneManager->GetCurrentAsset();
    Handle<Scene> edited = root->sceneManager->GetCurrentScene();
    ASSERT_TRUE(edited.IsValid());
    const size_t objects = edited->GetObjects().size();
    // The file is about to hold a scene without objects. If the edited scene were empty as well,
    // the object count at the end could not tell a kept scene from a replaced one.
    ASSERT_GT(objects, 0u);
    const std::vector<uint8_t> empty = ReadBytes(emptyScene);
    ASSERT_TRUE(WriteBytes(scenePath, empty.data(), empty.size())); // another program's save
    // The premise of the check: the path must lead to the asset of the scene being edited.
    // Otherwise the reload would touch some other asset and the unchanged scene would prove
    // nothing.
    ASSERT_EQ(root->assetDatabase->Find(scenePath.c_str()).GetId(), current.GetId());
    Asset_reload(scenePath.c_str());
    EXPECT_EQ(root->sceneManager->GetCurrentScene().GetId(), edited.GetId());
    EXPECT_EQ(root->sceneManager->GetCurrentScene()->GetObjects().size(), objects);

    // A path nobody registered, or that is gone: nothing happens.
    Asset_reload((dir / "gone.png").c_str());
    // A null path has no result to check; the call only has to return.
    Asset_reload(nullptr);
}

// The scene being edited is never replaced from disk: another program's
// save of its file is reported, not its own save, and the next save is told
// of it until the author drops the edits, which reads the file into a fresh
// scene (its undo steps going with the old one). A file that cannot be read
// drops nothing.
TEST_F(AssetReloadTest, TheOpenSceneChangedOnDiskIsReportedAndReadOnlyWhenEditsAreDropped) {
    const std::string scenePath = dir / "Intro.pls";
    const std::string outside = dir / "Outside.pls";
    Scene_add_empty_game_object();
    // The object count tells the versions apart: one in Outside.pls, two when Intro.pls is first
    // saved, three after the edit that follows its loading.
    ASSERT_TRUE(Scene_save(outside.c_str(), 0)); // one object: the other program's version
    Scene_add_empty_game_object();
    ASSERT_TRUE(Scene_save(scenePath.c_str(), 0));
    ASSERT_TRUE(Load_scene(scenePath.c_str()));
    EXPECT_EQ(Asset_reload(scenePath.c_str()), OutsideChange::kNone) << "as it was read";
    Scene_add_empty_game_object();
    // The edit has to leave an undo step, or the count of 0 expected after the edits are dropped
    // would hold from the start.
    ASSERT_GT(root->undoManager->GetCheckpointCount(), 0);
    ASSERT_TRUE(Scene_save(scenePath.c_str(), 0));
    EXPECT_EQ(Asset_reload(scenePath.c_str()), OutsideChange::kNone) << "its own save";
    EXPECT_TRUE(Scene_outside_versions(scenePath.c_str()).empty());
    Handle<Scene> edited = root->sceneManager->GetCurrentScene();
    ASSERT_EQ(edited->GetObjects().size(), 3u);

    // Copied by the file system and not by Scene_save, so the editor has no part in this change
    // and must find it by looking at the file.
    std::filesystem::copy_file(outside, scenePath, std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(Asset_reload(scenePath.c_str()), OutsideChange::kOpenScene);
    EXPECT_EQ(root->sceneManager->GetCurrentScene().GetId(), edited.GetId());
    const std::vector<OutsideVersion> changed = Scene_outside_versions(scenePath.c_str());
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].file, scenePath);
    EXPECT_EQ(changed[0].what, "scene");
    EXPECT_TRUE(Scene_outside_versions((dir / "Elsewhere.pls").c_str()).empty()) << "a file never read";

    // Keeps the other program's one-object version, so it can be put back once the unreadable file
    // has been tried.
    const std::vector<uint8_t> good = ReadBytes(scenePath);
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the next line reads the file.
    std::ofstream(scenePath, std::ios::binary) << "not a scene";
    EXPECT_FALSE(Asset_drop_edits(scenePath.c_str()));
    EXPECT_EQ(root->sceneManager->GetCurrentScene().GetId(), edited.GetId()) << "the edits stay";
    EXPECT_EQ(edited->GetObjects().size(), 3u);
    ASSERT_TRUE(WriteBytes(scenePath, good.data(), good.size()));
    EXPECT_TRUE(Asset_drop_edits(scenePath.c_str()));
    Handle<Scene> read = root->sceneManager->GetCurrentScene();
    ASSERT_TRUE(read.IsValid());
    // A different id shows a fresh scene was made rather than the old one refilled. Its single
    // object is the one from Outside.pls, against three in the scene that was dropped.
    EXPECT_NE(read.GetId(), edited.GetId());
    EXPECT_EQ(read->GetObjects().size(), 1u);
    EXPECT_EQ(root->undoManager->GetCheckpointCount(), 0);
    EXPECT_TRUE(Scene_outside_versions(scenePath.c_str()).empty());
    EXPECT_EQ(root->sceneManager->GetCurrentAsset()->GetSavedFile(), scenePath) << "still saved where it was";
    EXPECT_EQ(Asset_reload(scenePath.c_str()), OutsideChange::kNone);
}

TEST_F(AssetReloadTest, SnippetsAreSavedInsideTheTargetFolderWhateverTheObjectIsCalled) {
    std::filesystem::create_directories(dir / "Snips");
    std::ofstream(dir / "Snips/notes.txt") << "notes";
    // Each row pairs an object name with the file it must give. The slashes of "a/../b" turn into
    // underscores, so the name cannot climb out of the folder, while ".." and the empty name fall
    // back to "Object".
    const struct {
        const char* name;
        const char* file;
    } rows[] = {{"Door", "Door.snip"}, {"a/../b", "a_.._b.snip"}, {"..", "Object.snip"}, {"", "Object.snip"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Scene_add_empty_game_object();
        Handle<GameObject> object;
        // Objects of earlier rows are still in the scene, so the one just added is picked as the
        // one with the highest id.
        for (const auto& candidate : scene->GetObjects())
            if (!object.IsValid() || candidate.GetId() > object.GetId()) object = candidate;
        ASSERT_TRUE(object.IsValid());
        object->SetName(row.name);
        // A file path stands for its folder.
        Object_save_to_snippet(uint64_t(object.GetId()), (dir / "Snips/notes.txt").c_str());
        EXPECT_TRUE(std::filesystem::exists(dir / (std::string("Snips/") + row.file)));
        // The last two rows both give Object.snip. Without this removal the final row would pass
        // on the file the row before it wrote.
        std::filesystem::remove(dir / (std::string("Snips/") + row.file));
    }
    std::filesystem::remove(dir / "Snips/notes.txt");
    // Counts through the whole temporary folder, not just Snips, so a file that a name such as
    // "a/../b" had put elsewhere would show up as a second entry.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path())) ++entries;
    EXPECT_EQ(entries, 1u) << "nothing but the Snips folder itself";
    Object_save_to_snippet(uint64_t(-1), (dir / "Snips").c_str()); // an unknown id: nothing
    EXPECT_TRUE(std::filesystem::is_empty(dir / "Snips"));
}

TEST_F(AssetReloadTest, ImageImportSettingsAreMadeOnceAndEditsReachTheProject) {
    EXPECT_EQ(Project_get_image_import_settings_descriptor("Art/hero.png"), nullptr);
    EXPECT_EQ(Project_get_image_import_settings_values("Art/hero.png"), nullptr);
    Project_add_image_import_settings("Art/hero.png");
    // The second call for the same path must find the settings of the first, so the map holds one
    // entry and not two.
    Project_add_image_import_settings("Art/hero.png");
    ASSERT_EQ(root->project->GetImportSettingsMap().size(), 1u);
    const ClassDescriptor* descriptor = Project_get_image_import_settings_descriptor("Art/hero.png");
    FieldValue* values = Project_get_image_import_settings_values("Art/hero.png");
    ASSERT_NE(descriptor, nullptr);
    ASSERT_NE(values, nullptr);
    ASSERT_EQ(descriptor->Count(), 2);
    EXPECT_STREQ(descriptor->fields[0].label, "Smooth Scaling");
    EXPECT_STREQ(descriptor->fields[1].label, "Remove Alpha Fringing");
    // Adding settings may itself have left the project unsaved. Marking it saved here means the
    // dirty state checked at the end comes from the changed value alone.
    Project_mark_saved();
    // The values stand in the order of the descriptor's fields, so index 0 is "Smooth Scaling".
    // Both the value and its changed flag are set before the array is handed back.
    values[0].value.b = 1;
    values[0].changed = 1;
    Project_set_image_import_settings_values("Art/hero.png", values);
    auto settings = root->project->FindImportSettings("Art/hero.png");
    ASSERT_TRUE(settings.IsValid());
    EXPECT_TRUE(static_cast<ImageAssetImportSettings*>(settings.Get())->smoothScaling);
    EXPECT_TRUE(Project_is_dirty());
}

// The import settings are the editor project's whichever root is current:
// changed while a game plays, the project is unsaved after Stop.
TEST_F(AssetReloadTest, AnImportSettingChangedDuringPlayLeavesTheProjectUnsaved) {
    Project_add_image_import_settings("Art/hero.png");
    Project_mark_saved();
    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    ASSERT_TRUE(play.IsValid());
    // The play root must be a different root from the editor's, or the test would not show which
    // project receives the edit.
    ASSERT_NE(play.GetId(), root.GetId());
    FieldValue* values = Project_get_image_import_settings_values("Art/hero.png");
    ASSERT_NE(values, nullptr);
    values[0].value.b = 1;
    values[0].changed = 1;
    Project_set_image_import_settings_values("Art/hero.png", values);
    // The test lets go of its own handle before the play root is unregistered. Only then is the
    // editor's project asked whether it is unsaved.
    play.Reset();
    UnregisterAppRoot(GetPlayerPool());
    EXPECT_TRUE(Project_is_dirty());
}

TEST_F(AssetReloadTest, SmoothScalingReloadsALoadedImageAtOnceAndOnlyStoresForOthers) {
    const uint8_t red[4] = {255, 0, 0, 255};
    ASSERT_TRUE(WriteSolidPng(dir / "hero.png", 8, 8, red));
    Handle<ImageAsset> loaded = root->assetDatabase->FindOrCreate<ImageAsset>("hero.png", true);
    ASSERT_TRUE(loaded.IsValid() && loaded->IsLoaded());
    ASSERT_FALSE(loaded->GetBuildMips());
    // Registers the asset without loading it. Its file is written right after, so if it stays
    // unloaded later, that is not for want of a file.
    Handle<ImageAsset> idle = root->assetDatabase->FindOrAddEmpty<ImageAsset>("idle.png");
    ASSERT_TRUE(idle.IsValid() && !idle->IsLoaded());
    ASSERT_TRUE(WriteSolidPng(dir / "idle.png", 4, 4, red));
    // The file changes on disk: only a fresh decode shows the new size.
    ASSERT_TRUE(WriteSolidPng(dir / "hero.png", 16, 4, red));

    // Sends one smooth scaling edit with a type code of the caller's choice. The ASSERT inside
    // ends only this lambda and not the test, so the checks after each call still run.
    const auto smooth = [](const char* path, uint32_t code) {
        Project_add_image_import_settings(path);
        FieldValue* values = Project_get_image_import_settings_values(path);
        ASSERT_NE(values, nullptr);
        values[0].code = code;
        values[0].value.b = 1;
        values[0].changed = 1;
        Project_set_image_import_settings_values(path, values);
    };
    // False both when the path has no settings and when they exist with the flag off. The first
    // call below adds settings and still expects false, because its value is refused.
    const auto stored = [this](const char* path) {
        auto settings = root->project->FindImportSettings(path);
        return settings.IsValid() && static_cast<ImageAssetImportSettings*>(settings.Get())->smoothScaling;
    };

    // By now the file is 16 pixels wide while the loaded image is 8, so a width that is still 8
    // shows the refused edit started no decode.
    smooth("hero.png", FourCC("XXXX"));
    EXPECT_FALSE(stored("hero.png")) << "values whose type codes do not match are ignored";
    EXPECT_EQ(loaded->GetWidth(), 8) << "and nothing is reloaded";

    smooth("hero.png", ImageAssetImportSettings::kSmoothScalingCode);
    EXPECT_TRUE(stored("hero.png"));
    EXPECT_TRUE(loaded->GetBuildMips()) << "the setting reaches the image";
    EXPECT_EQ(loaded->GetWidth(), 16) << "decoded again at once";

    smooth("idle.png", ImageAssetImportSettings::kSmoothScalingCode);
    EXPECT_TRUE(stored("idle.png"));
    EXPECT_FALSE(idle->IsLoaded()) << "an image not loaded stays so";
}

TEST_F(AssetReloadTest, DeletingAllSaveGamesClearsExactlyTheWrittenSlots) {
    const std::string saves = dir / "Saves";
    std::filesystem::create_directories(saves);
    // The folder has to be set before the slots are written, so that their files land where the
    // listing below looks.
    Engine_setSaveFolder(saves.c_str());
    Handle<SaveGameManager> manager = root->saveGameManager;
    ASSERT_TRUE(manager.IsValid());
    for (int32_t slot : {0, 5, 99}) ASSERT_TRUE(manager->WriteSlot(slot, 0, root->GetPool()));
    // One slot is held in memory as well, so the deletion is tried both on slots that were only
    // written and on one that was also read.
    manager->LoadSlot(5, root->GetPool()); // one of them read into memory
    // Maps each file name to its size. Taken before and after the deletion, the two maps show
    // whether files appeared, vanished or shrank.
    const auto listing = [&saves] {
        std::map<std::string, uintmax_t> files;
        for (const auto& entry : std::filesystem::directory_iterator(saves))
            files[entry.path().filename().string()] = entry.file_size();
        return files;
    };
    const std::map<std::string, uintmax_t> before = listing();
    ASSERT_EQ(before.size(), 3u);
    // Each file needs more than one byte at the start, or the smaller size expected afterwards
    // would say little.
    for (const auto& [name, size] : before) ASSERT_GT(size, 1u) << name;

    SaveGame_delete_all();
    const std::map<std::string, uintmax_t> after = listing();
    ASSERT_EQ(after.size(), 3u) << "no file made";
    for (int32_t slot : {0, 5, 99}) {
        SCOPED_TRACE(slot);
        // The slot's file name is cut down to its last part, because the listing is keyed by bare
        // names without the folder.
        const std::string name = std::filesystem::path(manager->SlotFileName(slot)->Str()).filename().string();
        ASSERT_EQ(after.count(name), 1u);
        EXPECT_LT(after.at(name), before.at(name)) << "emptied";
        // A new manager has no slots in memory, so what it reports must come from the file. Asking
        // the first manager could give an answer from what it had already read.
        Handle<SaveGameManager> fresh = NewObject<SaveGameManager>(root->GetPool());
        fresh->SetFolder(saves);
        fresh->LoadSlot(slot, root->GetPool());
        EXPECT_EQ(fresh->GetSlotInfo(slot).type, -1) << "reads back as empty";
    }
}

TEST_F(AssetReloadTest, ObjectImageGivesTheFirstImagesLevelAndLoadingFollowsTheDatabase) {
    const uint8_t blue[4] = {0, 0, 255, 255};
    const std::string png = dir / "Door.png";
    ASSERT_TRUE(WriteSolidPng(png, 24, 12, blue));
    Scene_add_image(png.c_str(), 0, 0);
    ASSERT_EQ(scene->GetObjects().size(), 1u);
    Handle<GameObject> door = *scene->GetObjects().begin();
    Handle<RenderImageComponent> image = door->GetComponent<RenderImageComponent>();
    ASSERT_TRUE(image.IsValid() && image->image.IsValid());
    uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    Object_get_image(uint64_t(door.GetId()), &pixels, &width, &height);
    EXPECT_EQ(width, 24);
    EXPECT_EQ(height, 12);
    // Compares addresses and not contents, so a copy would fail here. The caller gets a view of
    // memory that belongs to the image and must not free it.
    EXPECT_EQ(pixels, image->image->GetPixels()) << "the image's own pixels";
    ASSERT_NE(pixels, nullptr);
    // Pixels are stored as red, green, blue, alpha, so index 2 is the blue of the first pixel, 255
    // in the picture written above.
    EXPECT_EQ(pixels[2], 255);
    // Overwrites the 24 left by the first call, so the width checked next has to come from the
    // second one.
    width = height = -1;
    Object_get_image(uint64_t(door.GetId()), nullptr, &width, nullptr); // null outputs are skipped
    EXPECT_EQ(width, 24);

    EXPECT_EQ(Assets_is_loading(), root->assetDatabase->IsLoading());
    EXPECT_FALSE(Assets_is_loading());
}

// A plain TEST without the fixture, since the fixture would provide the very root that must stay
// absent.
TEST(AssetReloadWithoutRoot, DoesNotCreateTheEditorRoot) {
    // An earlier test in the same process may have left a root registered under 0, so it is
    // removed before the check.
    UnregisterAppRoot(0);
    Asset_reload("/tmp/anything.png");
    EXPECT_FALSE(HasAppRoot(0));
}

class CopyFileToFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty break function is in place while a test runs, as several of them make copies
        // fail on purpose. TearDown sets it back to null.
        SetBreakFunction([] {});
        std::filesystem::create_directories(dir / "src");
        std::filesystem::create_directories(dir / "Assets");
        ASSERT_TRUE(WriteBytes(dir / "src/pic.png", "NEW", 3));
    }
    void TearDown() override { SetBreakFunction(nullptr); }
    // Gives the file's bytes as a string, so that a failed comparison prints readable text.
    std::string Read(const std::string& path) {
        const std::vector<uint8_t> bytes = ReadBytes(path);
        return std::string(bytes.begin(), bytes.end());
    }
    TempDir dir;
};

TEST_F(CopyFileToFolderTest, CopiesUnderItsOwnNameWithOrWithoutTrailingSlash) {
    for (const std::string& folder : {dir / "Assets", dir / "Assets/"}) {
        // Takes away the copy from the pass before, so the spelling with the slash must make its
        // own. On the first pass there is nothing to remove, which is no error.
        std::filesystem::remove(dir / "Assets/pic.png");
        CopyFileToFolder((dir / "src/pic.png").c_str(), folder.c_str());
        EXPECT_EQ(Read(dir / "Assets/pic.png"), "NEW") << folder;
    }
    // Replacing a different file of the same name.
    ASSERT_TRUE(WriteBytes(dir / "Assets/pic.png", "OLD CONTENT", 11));
    // The old content has 11 bytes and the new one 3. Writing over it without cutting the file
    // short would leave "NEW CONTENT", which the comparison would catch.
    CopyFileToFolder((dir / "src/pic.png").c_str(), (dir / "Assets").c_str());
    EXPECT_EQ(Read(dir / "Assets/pic.png"), "NEW");
    // No temporary file is left beside it.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir / "Assets")) ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST_F(CopyFileToFolderTest, NeverEmptiesAnExistingDestination) {
    ASSERT_TRUE(WriteBytes(dir / "Assets/pic.png", "KEEP", 4));
    // Into the folder it already lies in, under the same or another spelling.
    CopyFileToFolder((dir / "Assets/pic.png").c_str(), (dir / "Assets").c_str());
    // This path names the same folder, but only after the ".." is resolved, so comparing the two
    // strings would not notice that source and destination are one file.
    CopyFileToFolder((dir / "Assets/pic.png").c_str(), (dir / "src/../Assets/").c_str());
    EXPECT_EQ(Read(dir / "Assets/pic.png"), "KEEP");
    // A hard link to it elsewhere is the same file too.
    ASSERT_EQ(::link((dir / "Assets/pic.png").c_str(), (dir / "pic.png").c_str()), 0);
    // The two paths stay different however they are resolved, yet lead to the same file. Opening
    // the destination for writing would cut the source to nothing before it was read.
    CopyFileToFolder((dir / "pic.png").c_str(), (dir / "Assets").c_str());
    EXPECT_EQ(Read(dir / "Assets/pic.png"), "KEEP");

    // Sources that cannot be read: missing, and a folder of the same name.
    std::filesystem::create_directories(dir / "other/pic.png");
    CopyFileToFolder((dir / "missing/pic.png").c_str(), (dir / "Assets").c_str());
    CopyFileToFolder((dir / "other/pic.png").c_str(), (dir / "Assets").c_str());
    EXPECT_EQ(Read(dir / "Assets/pic.png"), "KEEP");
    // A copy that failed halfway might leave a temporary file next to the kept one, so the folder
    // must still hold a single entry.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir / "Assets")) ++entries;
    EXPECT_EQ(entries, 1u);

    // A destination folder that does not exist: nothing is made.
    CopyFileToFolder((dir / "src/pic.png").c_str(), (dir / "nowhere").c_str());
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
}

} // namespace
} // namespace PL::test

namespace PL::test {
namespace {

// The log callback is a plain function with no argument for a test's own data, so the text is kept
// in a static that callback and tests share. SetUp must clear it, or lines of an earlier test
// would remain.
std::string& SnippetLog() {
    static std::string text;
    return text;
}
// Serves as both log callbacks. A null text counts as an empty line, and the newline keeps
// messages apart.
void KeepLog(const char* text) { SnippetLog() += std::string(text ? text : "") + "\n"; }

// A project folder with Characters/hero.png, and Hero with a child Arm.
class SnippetSaveTest : public AssetReloadTest {
protected:
    // The base SetUp comes first, since the objects need its scene. The log is cleared and the
    // callbacks are set last, so lines logged while the objects are made are not taken for the
    // test's own.
    void SetUp() override {
        AssetReloadTest::SetUp();
        std::filesystem::create_directories(dir / "Characters");
        const uint8_t red[4] = {255, 0, 0, 255};
        ASSERT_TRUE(WriteSolidPng(dir / "Characters/hero.png", 4, 4, red));
        hero = Square("Hero", Vec2{0, 0});
        arm = Square("Arm", Vec2{20, 0}, 0, 5.0f, hero);
        SnippetLog().clear();
        SetLogCallbacks(&KeepLog, &KeepLog);
    }
    // The callbacks are taken off before the base is torn down, so nothing logged during that
    // reaches the kept text.
    void TearDown() override {
        SetLogCallbacks(nullptr, nullptr);
        AssetReloadTest::TearDown();
    }
    uint64_t Id() const { return uint64_t(hero.GetId()); }
    // Counts how many of the two objects carry a snippet component: 0 when no link was made, 2
    // when the whole tree is linked. A result of 1 would mean a half-linked tree.
    int Links() const {
        return int(hero->GetComponent<SnippetComponent>().IsValid()) + int(arm->GetComponent<SnippetComponent>().IsValid());
    }
    // Paths are relative to the temporary folder, as the project's keys are, and the search goes
    // into subfolders so a misplaced file is found too. The order is whatever the file system
    // gives, so the tests compare lists of at most one file.
    std::vector<std::string> Files() const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path()))
            if (entry.path().extension() == ".snip") out.push_back(std::filesystem::relative(entry.path(), dir.Path()));
        return out;
    }
    Handle<GameObject> hero, arm;
};

TEST_F(SnippetSaveTest, TheFolderArgumentIsAPathOrAProjectKey) {
    struct Row {
        std::string folder;
        const char* name;
        const char* file; // null: nothing written
    };
    const std::vector<Row> rows = {
        {dir / "Characters", "Hero", "Characters/Hero.snip"},
        {"Characters/", "Hero", "Characters/Hero.snip"},
        {dir / "Characters/hero.png", "Hero", "Characters/Hero.snip"},
        {"Characters/hero.png", "Hero", "Characters/Hero.snip"},
        {"", "Hero", "Hero.snip"},
        {"Characters/", "a/b", "Characters/a_b.snip"},
        {"Characters/", "..", "Characters/Object.snip"},
        {"Missing/", "Hero", nullptr},
        {"Missing", "Hero", nullptr},
        {"Characters/Missing", "Hero", nullptr},
        {dir / "Missing", "Hero", nullptr},
        {"../", "Hero", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.folder + " " + row.name);
        // Each row starts with a fresh scene and unlinked objects. The test framework has already
        // run SetUp once and runs TearDown at the end, so the calls stay in pairs.
        TearDown();
        SetUp();
        // The temporary folder outlives the SetUp above, so the file of the row before is still
        // there. Files returns a finished list, so nothing is removed while the folder is being
        // walked.
        for (const std::string& file : Files()) std::filesystem::remove(dir / file);
        hero->SetName(row.name);
        // Renaming or setting up the objects must not count, so the dirty state checked at the end
        // of the row can only come from the save.
        Project_mark_saved();
        const bool saved = Object_save_to_snippet(Id(), row.folder.c_str());
        if (!row.file) {
            EXPECT_FALSE(saved);
            EXPECT_EQ(Links(), 0) << "no link to a file that was not written";
            EXPECT_EQ(Files(), std::vector<std::string>{});
            // The log has to name the folder asked for. Its first two characters are searched,
            // "Mi" for "Missing/" and ".." for "../".
            EXPECT_NE(SnippetLog().find(row.folder.empty() ? "snippet" : row.folder.substr(0, 2)), std::string::npos)
                << SnippetLog();
            continue;
        }
        EXPECT_TRUE(saved);
        EXPECT_EQ(Files(), std::vector<std::string>{row.file});
        EXPECT_EQ(Links(), 2) << "every object of the tree links to the file";
        EXPECT_STREQ(Object_get_snippet_name(Id()), row.file);
        EXPECT_STREQ(Object_get_snippet_name(uint64_t(arm.GetId())), row.file);
        EXPECT_TRUE(Project_is_dirty());
    }
}

// A snippet the disk has no room for is told as a scene's save is, in the
// same words, and leaves no link to a file that was not written.
TEST_F(SnippetSaveTest, AFullDiskIsToldAsASavesIs) {
    std::string why;
    // Starts as true, so the false expected below must have come from the call.
    bool saved = true;
    {
        // Lives only inside this block, so the checks after it, which walk the folder, run once it
        // is gone.
        const test::RefusingDisk full(ENOSPC);
        saved = Object_save_to_snippet(Id(), "Characters/", nullptr, &why);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(why, "its disk is full (No space left on device)");
    EXPECT_EQ(Links(), 0);
    EXPECT_EQ(Files(), std::vector<std::string>{});
}

TEST_F(SnippetSaveTest, WithoutAProjectFolderNothingIsWritten) {
    root->assetDatabase->SetBaseFolder("");
    const auto cwd = std::filesystem::current_path();
    // The working directory becomes the temporary folder, where Characters exists. A relative path
    // taken from the working directory would therefore succeed and leave a file that Files finds.
    // The old directory is put back before the test ends.
    std::filesystem::current_path(dir.Path());
    EXPECT_FALSE(Object_save_to_snippet(Id(), ""));
    EXPECT_FALSE(Object_save_to_snippet(Id(), "Characters/"));
    // Even a full path to an existing folder is refused, since without a project folder the file
    // would have no key to be linked by.
    EXPECT_FALSE(Object_save_to_snippet(Id(), (dir / "Characters").c_str()));
    std::filesystem::current_path(cwd);
    EXPECT_EQ(Files(), std::vector<std::string>{});
    EXPECT_EQ(Links(), 0);
}

TEST_F(SnippetSaveTest, TheSavedFileLoadsAsASnippetOfTheObjectWithItsChildren) {
    ASSERT_TRUE(Object_save_to_snippet(Id(), "Characters/"));
    const std::vector<uint8_t> bytes = ReadBytes(dir / "Characters/Hero.snip");
    ASSERT_FALSE(bytes.empty());
    // A new asset and not the database's own, so its content can only come from the bytes on disk.
    Handle<SnippetAsset> fresh = NewObject<SnippetAsset>(root->GetPool());
    uint8_t* copy = new uint8_t[bytes.size()];
    std::memcpy(copy, bytes.data(), bytes.size());
    // The result of Decode says who owns the buffer. On kCallerFrees it is released here; on
    // another result it must be left alone, which is why a separate heap copy is passed and not
    // the vector's memory.
    if (fresh->Decode(copy, static_cast<uint32_t>(bytes.size())) == Asset::kCallerFrees) delete[] copy;
    ASSERT_TRUE(fresh->IsLoaded());
    Handle<GameObject> instance = fresh->Instantiate(scene);
    ASSERT_TRUE(instance.IsValid());
    EXPECT_EQ(instance->GetName()->Str(), "Hero");
    ASSERT_EQ(instance->GetChildren().size(), 1u);
    EXPECT_EQ(instance->GetChildren()[0]->GetName()->Str(), "Arm");
    EXPECT_NE(instance.GetId(), hero.GetId()) << "a new instance, not the saved object";
}

// A save that writes nothing says why, in a log line and to the caller.
TEST_F(SnippetSaveTest, ASaveThatWritesNothingGivesItsCause) {
    std::filesystem::create_directories(dir / "Taken/Hero.snip"); // a folder where the file would go
    std::filesystem::create_directories(dir / "Piped");
    // Opening a named pipe for writing normally waits until someone reads from it, so the save has
    // to recognise it before it opens the file, or this test would hang.
    ASSERT_EQ(::mkfifo((dir / "Piped/Hero.snip").c_str(), 0644), 0); // a named pipe where it would go
    const struct {
        const char* what;
        uint64_t id; // 0: the hero
        std::string folder;
        const char* cause;
    } rows[] = {
        {"an id that names no object", uint64_t(-1), "Characters/", "the object is no longer in the scene"},
        {"a folder that is not there", 0, "Missing/", "there is no such folder"},
        {"a folder outside the project", 0, "../", "the folder lies outside the project"},
        {"a folder in its place", 0, "Taken/", "it is a folder, not a regular file"},
        {"a named pipe in its place", 0, "Piped/", "it is a named pipe, not a regular file"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Cleared for each row, so the cause found in the log belongs to this save and not to the
        // one before.
        SnippetLog().clear();
        std::string why;
        // An id of 0 in a row stands for the hero, whose real id is known only at run time. The
        // first row passes the highest possible id, which names no object.
        EXPECT_FALSE(Object_save_to_snippet(row.id ? row.id : Id(), row.folder.c_str(), nullptr, &why));
        EXPECT_EQ(why, row.cause);
        EXPECT_NE(SnippetLog().find(row.cause), std::string::npos) << SnippetLog();
        EXPECT_EQ(Links(), 0);
    }
}

// A save writes the snippet's content from the object saved: its other
// places in the scene are rebuilt from it, the object saved stays itself
// (its ids are what the Tools rows and a drag name).
TEST_F(SnippetSaveTest, ASaveRebuildsTheOtherPlacesAndKeepsTheObjectSaved) {
    ASSERT_TRUE(Object_save_to_snippet(Id(), "Characters/"));
    Handle<SnippetAsset> snippet = root->assetDatabase->FindTyped<SnippetAsset>("Characters/Hero.snip");
    ASSERT_TRUE(snippet.IsValid());
    const Handle<GameObject> copy = snippet->Instantiate(scene);
    ASSERT_TRUE(copy.IsValid());
    ASSERT_EQ(copy->GetChildren().size(), 1u);

    // The rename makes the second save differ from the first, so a place rebuilt from the new
    // content has a child "Hand" and a stale one still has "Arm".
    arm->SetName("Hand");
    ASSERT_TRUE(Object_save_to_snippet(Id(), "Characters/"));
    EXPECT_EQ(scene->GetObjects().count(hero), 1u);
    EXPECT_EQ(scene->GetObjects().count(arm), 1u);
    EXPECT_EQ(arm->GetParent(), hero);
    // The handle still identifies the old instance after it has left the scene, so it can be
    // looked up to show that it was replaced and not edited in place.
    EXPECT_EQ(scene->GetObjects().count(copy), 0u) << "the other place was rebuilt";
    std::vector<std::string> children;
    // The rebuilt instance has a new id, so it is found by its name, leaving out the saved hero. A
    // second leftover instance or one still holding "Arm" would make the list differ from the
    // single "Hand".
    for (const Handle<GameObject>& object : scene->GetObjects())
        if (object != hero && object->GetName()->Str() == "Hero")
            for (const Handle<GameObject>& child : object->GetChildren()) children.push_back(child->GetName()->Str());
    EXPECT_EQ(children, std::vector<std::string>{"Hand"}) << "from the content saved now";
}

TEST_F(SnippetSaveTest, LinksSurviveASaveAndReopenAndBreakingRemovesThem) {
    ASSERT_TRUE(Object_save_to_snippet(Id(), "Characters/"));
    Handle<SnippetAsset> loaded = root->assetDatabase->FindTyped<SnippetAsset>("Characters/Hero.snip");
    ASSERT_TRUE(loaded.IsValid()) << "the database's own asset, under the file's key";
    ASSERT_TRUE(Scene_save((dir / "Room.pls").c_str(), 0));
    ASSERT_TRUE(Load_scene("Room.pls"));
    Handle<Scene> reopened = root->sceneManager->GetCurrentScene();
    ASSERT_TRUE(reopened.IsValid());
    int heroes = 0;
    for (const auto& object : reopened->GetObjects()) {
        // The reopened scene holds new objects, so the hero is looked up by name and not through
        // the fixture's handle. The child Arm is passed over here.
        if (!object.IsValid() || !object->GetName().IsValid() || object->GetName()->Str() != "Hero") continue;
        ++heroes;
        EXPECT_STREQ(Object_get_snippet_name(uint64_t(object.GetId())), "Characters/Hero.snip");
        Object_break_snippet_connection(uint64_t(object.GetId()));
        EXPECT_EQ(Object_get_snippet_name(uint64_t(object.GetId())), nullptr);
    }
    // Also guards the loop itself: with no hero found, none of the checks inside it would have
    // run.
    EXPECT_EQ(heroes, 1) << "nothing doubles";
}

// Another program removes a snippet's file while its copies are on the
// stage (a checkout, a sync): the copies stay as they are, a save writes
// them, the scene opened while the file is gone shows them, and once the
// file is back they are rebuilt from it as before.
TEST_F(SnippetSaveTest, CopiesOfASnippetWhoseFileIsGoneStayAsTheyAre) {
    ASSERT_TRUE(Object_save_to_snippet(Id(), "Characters/"));
    Handle<SnippetAsset> snippet = root->assetDatabase->FindTyped<SnippetAsset>("Characters/Hero.snip");
    ASSERT_TRUE(snippet.IsValid());
    ASSERT_TRUE(snippet->Instantiate(scene).IsValid());
    ASSERT_TRUE(Scene_save((dir / "Room.pls").c_str(), 0));
    const std::string file = dir / "Characters/Hero.snip";
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses around the first iterator are needed; without them this line would
    // declare a function instead of a string.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The test gives up its own handle, so it is not what keeps the asset alive once the file is
    // gone.
    snippet.Reset();
    // The heroes of the scene on the stage, each with its children's names.
    auto heroes = [&] {
        std::vector<std::vector<std::string>> found;
        for (const Handle<GameObject>& object : root->sceneManager->GetCurrentScene()->GetObjects()) {
            if (!object.IsValid() || object->GetName()->Str() != "Hero") continue;
            // The entry is added before the children are looked at, so a hero that lost its child
            // shows as an empty list instead of going unnoticed.
            found.emplace_back();
            for (const Handle<GameObject>& child : object->GetChildren()) found.back().push_back(child->GetName()->Str());
        }
        return found;
    };
    const std::vector<std::vector<std::string>> both{{"Arm"}, {"Arm"}};
    ASSERT_EQ(heroes(), both);

    ASSERT_EQ(std::remove(file.c_str()), 0);
    Asset_reload(file.c_str());
    // Runs the events waiting in the queue, so that anything the reload put off happens before the
    // copies are checked.
    root->eventManager->ProcessEvents();
    EXPECT_EQ(heroes(), both) << "the file gone";
    // Writes over the Room.pls made while the snippet file existed, so the scene loaded next was
    // both saved and opened without it.
    ASSERT_TRUE(Scene_save((dir / "Room.pls").c_str(), 0));
    ASSERT_TRUE(Load_scene("Room.pls"));
    EXPECT_EQ(heroes(), both) << "saved and opened while the file is gone";

    // Puts back the very bytes read earlier. The temporary stream closes here, so the file is
    // complete when the reload looks at it.
    std::ofstream(file, std::ios::binary) << bytes;
    Asset_reload(file.c_str());
    root->eventManager->ProcessEvents();
    ASSERT_TRUE(Load_scene("Room.pls"));
    EXPECT_EQ(heroes(), both) << "the file back";
    for (const Handle<GameObject>& object : root->sceneManager->GetCurrentScene()->GetObjects()) {
        if (object.IsValid() && object->GetName()->Str() == "Hero") {
            // The names and children alone would also match plain objects. This shows that each
            // copy kept its link through the save and load without the file.
            EXPECT_STREQ(Object_get_snippet_name(uint64_t(object.GetId())), "Characters/Hero.snip");
        }
    }
}

} // namespace
} // namespace PL::test
