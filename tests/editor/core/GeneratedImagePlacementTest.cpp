/*
 * Tests the placing of a generated picture into a scene: the object, its image file, the undo step
 * and the way back through a saved scene file. The first fixture feeds results straight into the
 * image manager, while the second sends generation requests to a loopback server, so its tests
 * must run frames until the replies are in. Both point the asset database at a temporary folder,
 * and the tests compare object, database entry and file on disk with one another. A recurring
 * question is who owns a name: a new placement has to take a free file name and leave pictures
 * already shown or stored as they were.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <filesystem>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "StageWorld.h"
#include "editor/core/GenerationCommands.h"
#include "editor/core/PlayCommands.h"
#include "engine/core/StorageInterface.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/ImageAsset.h"
#include "engine/scene/RenderImageComponent.h"
#include "services/ImageGenerationManager.h"
#include "services/NetworkManager.h"
#include "services/OnlineServiceSettings.h"
#include "support/LoopbackHttpServer.h"
#include "support/Patience.h"
#include "support/TempDir.h"

namespace PL::test {
namespace {

// Write callback for the PNG encoder. The context is the target string, and the bytes are appended
// rather than assigned, so output handed over in several pieces still ends up whole.
void AppendBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

// A 3 x 2 picture whose pixels differ, so a copy that lost them shows.
std::string Png3x2() {
    std::vector<uint8_t> pixels(3 * 2 * 4);
    // The 24 bytes run from 0 to 23 * 11 = 253, so the cast to a byte wraps nothing and no two
    // bytes are equal.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 11);
    std::string out;
    stbi_write_png_to_func(&AppendBytes, &out, 3, 2, 4, pixels.data(), 3 * 4);
    return out;
}

// Builds the string from the byte range and not from a C string, so zero bytes inside a PNG
// survive and comparisons cover the whole file.
std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Passes everything to the root's storage but refuses to write pictures.
class NoPictureWrites : public StorageInterface {
public:
    explicit NoPictureWrites(Handle<StorageInterface> inner) : m_inner(std::move(inner)) {}
    bool WriteFile(const char* path, const void* data, uint64_t size) override {
        // A null path becomes an empty name here, which fails the suffix test below and is passed
        // on to the inner storage as it came.
        const std::string p = path ? path : "";
        // The match is case-sensitive and needs at least one character before the suffix:
        // "x_1.png" is refused, while "Room.scene" goes through. False is the failed write the
        // placement has to cope with.
        if (p.size() > 4 && p.compare(p.size() - 4, 4, ".png") == 0) return false;
        return m_inner->WriteFile(path, data, size);
    }
    bool ReadFile(const char* path, uint8_t** out, uint64_t* size) override { return m_inner->ReadFile(path, out, size); }
    bool Exists(const char* path) override { return m_inner->Exists(path); }
    void Load(const char* path) override { m_inner->Load(path); }
    bool GetCached(const char* path, uint8_t** data, uint64_t* size) override {
        return m_inner->GetCached(path, data, size);
    }
    bool IsFailed(const char* path) override { return m_inner->IsFailed(path); }
    void Unload(const char* path, bool freeData) override { m_inner->Unload(path, freeData); }
    // Not forwarded: the inner storage is the root's own, which the test puts back and goes on
    // using after this wrapper.
    void Finish() override {}

private:
    Handle<StorageInterface> m_inner;
};

// An editor root with a current scene saved in a temporary project folder,
// and group 7 holding one picture named "x_1.png".
class GeneratedImagePlacementTest : public StageWorld {
protected:
    static constexpr int32_t kGroup = 7;
    // The base class goes first because it provides the root used here. One result is then added
    // by hand under the name "x", with no request involved, and the tests find it as "x_1.png" at
    // index 0 of the group.
    void SetUp() override {
        StageWorld::SetUp();
        root->assetDatabase->SetBaseFolder((dir.Path() + "/").c_str());
        images = root->imageGenerationManager;
        ASSERT_TRUE(images.IsValid());
        const std::string png = Png3x2();
        images->AddResult(kGroup, reinterpret_cast<const uint8_t*>(png.data()), png.size(), "x", 200, 0);
        ASSERT_EQ(images->GetResultCount(kGroup), 1u);
        // Starts the hook log afresh, so the exact counts and labels the tests expect come from
        // the placement alone and not from the setup.
        Hooks() = HookLog();
    }
    // Lets go of the fixture's own handle to the manager before the base class takes the world
    // down, so this reference does not outlast it.
    void TearDown() override {
        images.Reset();
        StageWorld::TearDown();
    }
    // Saves to the same path each time and returns the file's content, which lets tests compare
    // scene states as text. A failed save is reported but does not stop the test, since the check
    // is an EXPECT.
    std::string SaveScene() {
        EXPECT_TRUE(Scene_save(scenePath.c_str(), 0));
        return ReadText(scenePath);
    }
    // Gives the first match in scene order, so after two placements it still returns the earlier
    // object if new ones are appended. Objects without the saved flag are passed over; with no
    // match the handle is invalid, which callers check.
    Handle<GameObject> Placed() {
        for (const auto& object : scene->GetObjects())
            if (object->saved && std::string(object->GetName()->CStr()) == "Generated image") return object;
        return Handle<GameObject>();
    }

    TempDir dir;
    // Must stay below dir: members are initialised in declaration order, and this path is built
    // from that folder.
    std::string scenePath = dir / "Room.scene";
    Handle<ImageGenerationManager> images;
};

// Takes the scene's text before and after the placement, then expects undo and redo to reproduce
// those two texts exactly. That covers the whole saved state, beyond the properties checked one by
// one.
TEST_F(GeneratedImagePlacementTest, PlacedAtTheOriginSelectedWrittenAndUndoable) {
    const std::string before = SaveScene();
    Scene_add_generated_image(kGroup, 0);

    Handle<GameObject> placed = Placed();
    ASSERT_TRUE(placed.IsValid());
    EXPECT_EQ(SavedCount(), 1);
    ExpectNear(placed->GetWorldPosition(), {0, 0}, 0.0f);
    EXPECT_EQ(SelectedIds(), std::vector<int64_t>{placed.GetId()});
    ASSERT_TRUE(placed->GetComponent<RenderBoundsComponent>().IsValid());
    EXPECT_EQ(placed->GetComponent<RenderBoundsComponent>()->kind, RenderBoundsComponent::kKindImage);
    Handle<RenderImageComponent> picture = placed->GetComponent<RenderImageComponent>();
    ASSERT_TRUE(picture.IsValid() && picture->image.IsValid());
    EXPECT_EQ(picture->embeddedImage, 0);
    EXPECT_STREQ(picture->image->GetName(), "x_1.png");
    // A PNG file starts with one non-letter byte followed by the letters "PNG", so characters 1 to
    // 3 identify the format without decoding it.
    EXPECT_EQ(ReadText(dir / "x_1.png").substr(1, 3), "PNG");
    // A single label and a single change notice show that object, components and selection were
    // recorded as one undo step.
    EXPECT_EQ(Hooks().undoLabels, std::vector<std::string>{"Add Image"});
    EXPECT_EQ(Hooks().documentChanged, 1);

    const std::string after = SaveScene();
    EXPECT_NE(after, before);
    Edit_Undo();
    EXPECT_EQ(SaveScene(), before);
    Edit_Redo();
    EXPECT_EQ(SaveScene(), after);
}

TEST_F(GeneratedImagePlacementTest, NeverWritesOverAnExistingFile) {
    // Four bytes that are no picture stand in the way of the proposed name, so the slightest
    // overwrite would show in the text read back.
    ASSERT_TRUE(WriteBytes(dir / "x_1.png", "keep", 4));
    Scene_add_generated_image(kGroup, 0);
    EXPECT_EQ(ReadText(dir / "x_1.png"), "keep");
    EXPECT_EQ(ReadText(dir / "x_1 2.png").substr(1, 3), "PNG");
    ASSERT_TRUE(Placed().IsValid());
    EXPECT_STREQ(Placed()->GetComponent<RenderImageComponent>()->image->GetName(), "x_1 2.png");

    // The same result placed again: a second object and a third file; the
    // first object keeps its own picture and file.
    const Handle<ImageAsset> first = Placed()->GetComponent<RenderImageComponent>()->image;
    Scene_add_generated_image(kGroup, 0);
    EXPECT_EQ(SavedCount(), 2);
    // With "x_1.png" and "x_1 2.png" both taken, the next free number is 3.
    EXPECT_TRUE(std::filesystem::exists(dir / "x_1 3.png"));
    EXPECT_EQ(ReadText(dir / "x_1.png"), "keep");
    EXPECT_STREQ(first->GetName(), "x_1 2.png");
    std::vector<std::string> shown;
    for (const auto& object : scene->GetObjects())
        if (object->saved) shown.push_back(object->GetComponent<RenderImageComponent>()->image->GetName());
    // Sorted because the order of objects in the scene is not what is being tested, only which
    // pictures they show.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"x_1 2.png", "x_1 3.png"}));
    // Compares addresses, not content: the name must still lead to the very asset the first object
    // holds, not to a second copy loaded from the file.
    EXPECT_EQ(root->assetDatabase->Find("x_1 2.png").Get(), static_cast<Asset*>(first.Get()));
}

// A result whose proposed name is a picture the scene already shows (a
// group id used before, a name given twice) leaves that picture alone.
TEST_F(GeneratedImagePlacementTest, AResultNamedLikeAShownPictureLeavesItAlone) {
    // The shown picture is 3 x 2 and the generated one below is 4 x 4, so a width alone tells
    // which of them ended up behind a name.
    ASSERT_TRUE(WriteBytes(dir / "9 - 1.png", Png3x2().data(), Png3x2().size()));
    const Handle<ImageAsset> shown = root->assetDatabase->FindOrCreate<ImageAsset>("9 - 1.png", true);
    ASSERT_TRUE(shown.IsValid() && shown->GetPixels());
    // A copy of the 3 * 2 * 4 = 24 bytes, taken before the placements. Keeping the pointer instead
    // would compare the buffer with itself and miss pixels replaced in place.
    const std::vector<uint8_t> pixels(shown->GetPixels(), shown->GetPixels() + 3 * 2 * 4);
    Handle<GameObject> owner = NewObject<GameObject>(scene->GetPool());
    owner->AddComponent<RenderImageComponent>()->SetImage(shown);
    scene->AddObject(owner);

    std::vector<uint8_t> white(4 * 4 * 4, 255);
    std::string png;
    stbi_write_png_to_func(&AppendBytes, &png, 4, 4, 4, white.data(), 4 * 4);
    // With no name given, the result is called after its group and its position counted from one:
    // group 9, index 0 becomes "9 - 1.png", the name already in use.
    images->AddResult(9, reinterpret_cast<const uint8_t*>(png.data()), png.size(), nullptr, 200, 0);
    ASSERT_EQ(images->GetResultName(9, 0), "9 - 1.png");
    Scene_add_generated_image(9, 0);
    Scene_add_generated_image(9, 0);

    // Checks the asset held since the start and the one the database now finds by name. Both must
    // be the same object with the old size and pixels.
    for (const Handle<ImageAsset>& image : {shown, root->assetDatabase->FindImage("9 - 1.png")}) {
        ASSERT_TRUE(image.IsValid());
        EXPECT_EQ(image.Get(), shown.Get());
        EXPECT_EQ(image->GetWidth(), 3);
        EXPECT_EQ(std::vector<uint8_t>(image->GetPixels(), image->GetPixels() + pixels.size()), pixels);
    }
    EXPECT_EQ(owner->GetComponent<RenderImageComponent>()->image.Get(), shown.Get());
    EXPECT_EQ(ReadText(dir / "9 - 1.png"), Png3x2());
    for (const char* file : {"9 - 1 2.png", "9 - 1 3.png"}) {
        const Handle<ImageAsset> placed = root->assetDatabase->FindImage(file);
        ASSERT_TRUE(placed.IsValid()) << file;
        EXPECT_EQ(placed->GetWidth(), 4) << file;
        EXPECT_EQ(ReadText(dir / file).substr(1, 3), "PNG") << file;
    }
}

TEST_F(GeneratedImagePlacementTest, AnUnwritablePictureTravelsInsideTheSceneFile) {
    Handle<StorageInterface> real = root->contentStorage;
    // The refusing storage is in place just for the placement. The real one returns before the
    // scene is saved and before any check can end the test early.
    root->contentStorage = NewObject<NoPictureWrites>(root->GetPool(), real);
    Scene_add_generated_image(kGroup, 0);
    root->contentStorage = real;

    Handle<GameObject> placed = Placed();
    ASSERT_TRUE(placed.IsValid());
    EXPECT_FALSE(std::filesystem::exists(dir / "x_1.png"));
    // The flag is 0 when the file could be written, as in the first test. Here it is 1, so the
    // scene file has to carry the picture itself.
    EXPECT_EQ(placed->GetComponent<RenderImageComponent>()->embeddedImage, 1);
    EXPECT_EQ(Hooks().undoLabels, std::vector<std::string>{"Add Image"});

    const std::string saved = SaveScene();
    // Reopened from its bytes alone, the object still shows the picture.
    Handle<SceneAsset> reopened = NewObject<SceneAsset>(root->GetPool());
    // Decode receives a buffer from the engine's own allocator. It is freed here only if the
    // result says the caller still owns it; otherwise freeing it would pull the bytes from under
    // the asset.
    uint8_t* bytes = AllocBytes(saved.size());
    std::memcpy(bytes, saved.data(), saved.size());
    if (reopened->Decode(bytes, static_cast<uint32_t>(saved.size())) == Asset::kCallerFrees) FreeBytes(bytes);
    ASSERT_TRUE(reopened->GetScene().IsValid());
    // Starts as false so the test also fails when the reopened scene has no object of that name
    // and the checks in the loop are never reached.
    bool shown = false;
    for (const auto& object : reopened->GetScene()->GetObjects()) {
        if (std::string(object->GetName()->CStr()) != "Generated image") continue;
        Handle<RenderImageComponent> picture = object->GetComponent<RenderImageComponent>();
        ASSERT_TRUE(picture.IsValid() && picture->image.IsValid());
        EXPECT_EQ(picture->image->GetWidth(), 3);
        EXPECT_EQ(picture->image->GetHeight(), 2);
        shown = picture->image->GetPixels() != nullptr;
    }
    EXPECT_TRUE(shown);
}

TEST_F(GeneratedImagePlacementTest, AResultThatIsNotTherePlacesNothing) {
    // Group 7 holds one result, so index 1 is just past the end and -1 just before the start.
    // Group 8 was never filled, and -1 is no group at all.
    for (const auto& [group, index] : std::vector<std::pair<int32_t, int32_t>>{{kGroup, 1}, {kGroup, -1}, {8, 0}, {-1, 0}}) {
        Scene_add_generated_image(group, index);
        EXPECT_EQ(SavedCount(), 0) << group << "/" << index;
    }
    EXPECT_TRUE(Hooks().undoLabels.empty());
    EXPECT_TRUE(SelectedIds().empty());
    // Holds because this test does not save the scene: the folder stays empty unless a rejected
    // placement leaves a picture file behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// The commands over an editor root whose text-to-image service is the
// loopback server.
class GenerationOverTheServerTest : public StageWorld {
protected:
    // The service settings are put in before the base class sets up the root, so that its services
    // work with the loopback addresses and test keys from the beginning. The user folder is
    // created before it is named as the allowed one.
    void SetUp() override {
        OnlineServiceSettings settings;
        settings.textToImageBase = server.Url("");
        settings.textToImageKey = "test-key";
        settings.openaiBase = server.Url("");
        settings.openaiImagesKey = "test-images-key";
        SetOnlineServiceSettings(settings);
        StageWorld::SetUp();
        root->assetDatabase->SetBaseFolder((dir.Path() + "/").c_str());
        std::filesystem::create_directories(dir / "user");
        SetAllowedUserFolder((dir / "user").c_str());
    }
    // The player root goes first, in case a failed check left a game running. The server stops
    // only after the editor's world is gone, and the process-wide settings return to their
    // defaults for the next test.
    void TearDown() override {
        UnregisterAppRoot(GetPlayerPool());
        SetAllowedUserFolder(nullptr);
        StageWorld::TearDown();
        server.Stop();
        SetOnlineServiceSettings(OnlineServiceSettings());
    }
    // Tests the condition before running a frame, so something already true costs nothing. The
    // frames move the replies along, the short sleep leaves time for the network side, and false
    // after the deadline keeps a lost reply from hanging the test.
    bool TickUntil(const std::function<bool()>& condition) {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // The service's pictures, on their way until the server releases them.
    void AnswerWhenReleased(const std::string& png) {
        server.Hold();
        LoopbackHttpServer::Reply reply;
        reply.body = png;
        reply.held = true;
        server.SetReply("POST", "/text2image", reply);
    }
    // Counts over the life of the server, not per generation, so a test with several rounds has to
    // compare against a running total.
    size_t Posts() const {
        size_t n = 0;
        for (const auto& r : server.Requests()) n += r.path == "/text2image";
        return n;
    }
    // Takes the scene as a parameter so that the editor's scene and the running game's can be
    // searched in the same way.
    std::vector<Handle<GameObject>> Generated(const Handle<Scene>& in) const {
        std::vector<Handle<GameObject>> out;
        for (const auto& object : in->GetObjects())
            if (object->GetName().IsValid() && std::string(object->GetName()->CStr()) == "Generated image")
                out.push_back(object);
        return out;
    }
    int32_t Pictures(int32_t group) const {
        int32_t n = 0;
        // Looks at eight slots although the tests expect four pictures, so surplus ones would
        // raise the count too. The pointer is reset for each slot and cannot carry over from the
        // one before.
        for (int32_t i = 0; i < 8; ++i) {
            const uint8_t* pixels = nullptr;
            int32_t w = 0, h = 0;
            Generate_get_image(group, i, &pixels, &w, &h);
            n += pixels != nullptr;
        }
        return n;
    }

    TempDir dir;
    LoopbackHttpServer server;
};

TEST_F(GenerationOverTheServerTest, AShownPictureKeepsItsPixelsThroughAGenerationAndTwoPlacements) {
    std::vector<uint8_t> red(2 * 2 * 4), blue(2 * 2 * 4);
    // Steps through RGBA pixels: byte 0 is red, byte 2 blue and byte 3 alpha. The rest stays zero
    // from the vector's construction.
    for (size_t i = 0; i < red.size(); i += 4) {
        red[i] = 255;
        blue[i + 2] = 255;
        red[i + 3] = blue[i + 3] = 255;
    }
    std::string redPng, bluePng;
    stbi_write_png_to_func(&AppendBytes, &redPng, 2, 2, 4, red.data(), 2 * 4);
    stbi_write_png_to_func(&AppendBytes, &bluePng, 2, 2, 4, blue.data(), 2 * 4);
    ASSERT_TRUE(WriteBytes(dir / "9 - 1.png", redPng.data(), redPng.size()));
    const Handle<ImageAsset> shown = root->assetDatabase->FindOrCreate<ImageAsset>("9 - 1.png", true);
    ASSERT_TRUE(shown.IsValid() && shown->GetPixels());
    Handle<GameObject> owner = NewObject<GameObject>(scene->GetPool());
    owner->AddComponent<RenderImageComponent>()->SetImage(shown);
    scene->AddObject(owner);

    // The images service: four nameless pictures, "<group> - <n>.png".
    const std::string picture = "{\"b64_json\": \"" + Base64Encode(bluePng.data(), bluePng.size()) + "\"}";
    LoopbackHttpServer::Reply reply;
    reply.body = "{\"data\": [" + picture + ", " + picture + ", " + picture + ", " + picture + "]}";
    server.SetReply("POST", "/v1/images/generations", reply);
    // The project already has "9 - 1.png". Had the ids reached 9 again, a nameless result would
    // have borne the name of the shown picture, so 10 is expected.
    const int32_t group = Generate_image("blue", 4, 256);
    EXPECT_EQ(group, 10) << "past the group the project's pictures name";
    ASSERT_TRUE(TickUntil([&] { return !Generate_is_pending(group); }));
    ASSERT_EQ(Pictures(group), 4);
    Scene_add_generated_image(group, 0);
    const std::vector<Handle<GameObject>> once = Generated(scene);
    ASSERT_EQ(once.size(), 1u);
    // Held across the second placement, so the checks below can tell whether placing the same
    // result again renamed the first picture or changed its pixels.
    const Handle<ImageAsset> firstPlaced = once[0]->GetComponent<RenderImageComponent>()->image;
    Scene_add_generated_image(group, 0);
    ASSERT_EQ(Generated(scene).size(), 2u);

    EXPECT_EQ(owner->GetComponent<RenderImageComponent>()->image.Get(), shown.Get());
    EXPECT_STREQ(shown->GetName(), "9 - 1.png");
    EXPECT_EQ(std::vector<uint8_t>(shown->GetPixels(), shown->GetPixels() + red.size()), red);
    EXPECT_EQ(ReadText(dir / "9 - 1.png"), redPng);
    EXPECT_EQ(root->assetDatabase->Find("9 - 1.png").Get(), static_cast<Asset*>(shown.Get()));
    EXPECT_STREQ(firstPlaced->GetName(), "10 - 1.png");
    EXPECT_EQ(std::vector<uint8_t>(firstPlaced->GetPixels(), firstPlaced->GetPixels() + blue.size()), blue);
    for (const char* file : {"10 - 1.png", "10 - 1 2.png"})
        EXPECT_EQ(ReadText(dir / file).substr(1, 3), "PNG") << file;
}

// Play started (and stopped) while the pictures are on their way: the
// requests are the editor's, so the pictures arrive and show once, and
// nothing is asked for twice.
TEST_F(GenerationOverTheServerTest, AGenerationOutlivesPlay) {
    std::vector<uint8_t> grey(2 * 2 * 4, 128);
    std::string png;
    stbi_write_png_to_func(&AppendBytes, &png, 2, 2, 4, grey.data(), 2 * 4);
    const std::string playScene = dir / "user/playerScene.pls";
    struct Case {
        const char* name;
        bool stopBeforeTheyArrive;
    } const cases[] = {{"arriving during play", false}, {"arriving after Stop", true}};
    // Runs on over both cases because the server keeps its request list: 4 after the first, 8
    // after the second.
    size_t posts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hold has to be set before the request goes out. Otherwise the pictures could arrive
        // before play has started, and the case would test nothing.
        AnswerWhenReleased(png);
        const int32_t group = Generate_dezgo(nullptr, "grey", "", nullptr, 0, 1);
        ASSERT_GE(group, 0);
        Player_start(playScene.c_str());
        ASSERT_TRUE(Player_is_running());
        const Handle<AppRoot> play = GetCurrentAppRoot();
        // The replies are still held during these frames, so the group must be pending whatever
        // the timing.
        for (int i = 0; i < 3; ++i) Frame();
        EXPECT_TRUE(Generate_is_pending(group)) << "the pane keeps waiting";
        if (c.stopBeforeTheyArrive) {
            Player_dispose();
            ASSERT_FALSE(Player_is_running());
        }
        server.Release();
        ASSERT_TRUE(TickUntil([&] { return !Generate_is_pending(group); }));
        EXPECT_FALSE(Generate_has_error(group));
        EXPECT_EQ(Pictures(group), 4);
        if (!c.stopBeforeTheyArrive) {
            // Placed while the game plays: into the editor's scene, not the game's.
            Scene_add_generated_image(group, 0);
            EXPECT_EQ(Generated(scene).size(), 1u);
            EXPECT_TRUE(Generated(play->sceneManager->GetCurrentScene()).empty());
            Player_dispose();
        }
        // Further frames after play has ended give a second delivery or a repeated request the
        // chance to show up in the two counts below.
        for (int i = 0; i < 5; ++i) Frame();
        EXPECT_EQ(Pictures(group), 4) << "shown after Stop as well";
        posts += 4;
        EXPECT_EQ(Posts(), posts) << "nothing asked for twice";
    }
}

} // namespace
} // namespace PL::test
