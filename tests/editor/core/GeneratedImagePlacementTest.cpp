#include <gtest/gtest.h>

#include <cstring>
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
#include "support/TempDir.h"

namespace PL::test {
namespace {

void AppendBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

// A 3 x 2 picture whose pixels differ, so a copy that lost them shows.
std::string Png3x2() {
    std::vector<uint8_t> pixels(3 * 2 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 11);
    std::string out;
    stbi_write_png_to_func(&AppendBytes, &out, 3, 2, 4, pixels.data(), 3 * 4);
    return out;
}

std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Passes everything to the root's storage but refuses to write pictures.
class NoPictureWrites : public StorageInterface {
public:
    explicit NoPictureWrites(Handle<StorageInterface> inner) : m_inner(std::move(inner)) {}
    bool WriteFile(const char* path, const void* data, uint64_t size) override {
        const std::string p = path ? path : "";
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
    void Finish() override {}

private:
    Handle<StorageInterface> m_inner;
};

// An editor root with a current scene saved in a temporary project folder,
// and group 7 holding one picture named "x_1.png".
class GeneratedImagePlacementTest : public StageWorld {
protected:
    static constexpr int32_t kGroup = 7;
    void SetUp() override {
        StageWorld::SetUp();
        root->assetDatabase->SetBaseFolder((dir.Path() + "/").c_str());
        images = root->imageGenerationManager;
        ASSERT_TRUE(images.IsValid());
        const std::string png = Png3x2();
        images->AddResult(kGroup, reinterpret_cast<const uint8_t*>(png.data()), png.size(), "x", 200, 0);
        ASSERT_EQ(images->GetResultCount(kGroup), 1u);
        Hooks() = HookLog();
    }
    void TearDown() override {
        images.Reset();
        StageWorld::TearDown();
    }
    std::string SaveScene() {
        EXPECT_TRUE(Scene_save(scenePath.c_str(), 0));
        return ReadText(scenePath);
    }
    Handle<GameObject> Placed() {
        for (const auto& object : scene->GetObjects())
            if (object->saved && std::string(object->GetName()->CStr()) == "Generated image") return object;
        return Handle<GameObject>();
    }

    TempDir dir;
    std::string scenePath = dir / "Room.scene";
    Handle<ImageGenerationManager> images;
};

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
    EXPECT_EQ(ReadText(dir / "x_1.png").substr(1, 3), "PNG");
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
    ASSERT_TRUE(WriteBytes(dir / "x_1.png", "keep", 4));
    Scene_add_generated_image(kGroup, 0);
    EXPECT_EQ(ReadText(dir / "x_1.png"), "keep");
    EXPECT_EQ(ReadText(dir / "x_1 2.png").substr(1, 3), "PNG");
    ASSERT_TRUE(Placed().IsValid());
    EXPECT_STREQ(Placed()->GetComponent<RenderImageComponent>()->image->GetName(), "x_1 2.png");

    // The same result placed again: a second object and a third file.
    Scene_add_generated_image(kGroup, 0);
    EXPECT_EQ(SavedCount(), 2);
    EXPECT_TRUE(std::filesystem::exists(dir / "x_1 3.png"));
    EXPECT_EQ(ReadText(dir / "x_1.png"), "keep");
}

TEST_F(GeneratedImagePlacementTest, AnUnwritablePictureTravelsInsideTheSceneFile) {
    Handle<StorageInterface> real = root->contentStorage;
    root->contentStorage = NewObject<NoPictureWrites>(root->GetPool(), real);
    Scene_add_generated_image(kGroup, 0);
    root->contentStorage = real;

    Handle<GameObject> placed = Placed();
    ASSERT_TRUE(placed.IsValid());
    EXPECT_FALSE(std::filesystem::exists(dir / "x_1.png"));
    EXPECT_EQ(placed->GetComponent<RenderImageComponent>()->embeddedImage, 1);
    EXPECT_EQ(Hooks().undoLabels, std::vector<std::string>{"Add Image"});

    const std::string saved = SaveScene();
    // Reopened from its bytes alone, the object still shows the picture.
    Handle<SceneAsset> reopened = NewObject<SceneAsset>(root->GetPool());
    uint8_t* bytes = AllocBytes(saved.size());
    std::memcpy(bytes, saved.data(), saved.size());
    if (reopened->Decode(bytes, static_cast<uint32_t>(saved.size())) == Asset::kCallerFrees) FreeBytes(bytes);
    ASSERT_TRUE(reopened->GetScene().IsValid());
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
    for (const auto& [group, index] : std::vector<std::pair<int32_t, int32_t>>{{kGroup, 1}, {kGroup, -1}, {8, 0}, {-1, 0}}) {
        Scene_add_generated_image(group, index);
        EXPECT_EQ(SavedCount(), 0) << group << "/" << index;
    }
    EXPECT_TRUE(Hooks().undoLabels.empty());
    EXPECT_TRUE(SelectedIds().empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

} // namespace
} // namespace PL::test
