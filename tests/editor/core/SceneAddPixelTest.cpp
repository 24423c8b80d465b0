// The road of one image edit, read back from the stage: a dropped image shows
// its colour at the drop point, undo takes it away and redo brings it back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "editor/core/Commands.h"
#include "editor/core/StageCommands.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "support/RenderTestUtil.h"
#include "support/TempDir.h"

namespace PL {
namespace {

using PLTest::Near;
using PLTest::Pixel;
using PLTest::StageImage;

class SceneAddPixelTest : public PLTest::RenderTest {
protected:
    void SetUp() override {
        m_stageW = 320;
        m_stageH = 200;
        RenderTest::SetUp();
        if (HasFatalFailure()) return;
        std::vector<uint8_t> red(16 * 16 * 4);
        for (size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 255;
        path = dir.Path() + "/red.png";
        ASSERT_NE(stbi_write_png(path.c_str(), 16, 16, 4, red.data(), 16 * 4), 0);
        root->assetDatabase->SetBaseFolder((dir.Path() + "/").c_str());
        scene = OpenEmptyScene();
        ASSERT_TRUE(scene.IsValid());
    }
    void TearDown() override {
        scene = Handle<Scene>();
        RenderTest::TearDown();
    }
    StageImage Draw() { return DrawScene(*scene); }

    TempDir dir;
    std::string path;
    Handle<Scene> scene;
};

TEST_F(SceneAddPixelTest, TheDroppedImageShowsAtItsDropPointUntilUndoneAndAfterRedo) {
    // The drop point in stage pixels, y up as the camera takes it; read back
    // from the top.
    const int32_t x = 100, y = 60;
    const uint32_t px = uint32_t(x), py = uint32_t(m_stageH - y);
    const StageImage before = Draw();
    const Pixel background = before.At(px, py);
    ASSERT_FALSE(Near(background, {255, 0, 0, 255}, 10)) << "the stage is not red to begin with";

    Scene_add_image(path.c_str(), x, y);
    ASSERT_EQ(scene->GetObjects().size(), 1u);
    const StageImage added = Draw();
    EXPECT_TRUE(Near(added.At(px, py), {255, 0, 0, 255}, 10));
    EXPECT_TRUE(Near(added.At(px + 40, py), background, 10)) << "only around the drop point";
    EXPECT_TRUE(Near(added.At(px, py + 40), background, 10)) << "only around the drop point";

    Edit_Undo();
    EXPECT_TRUE(Near(Draw().At(px, py), background, 10));

    Edit_Redo();
    EXPECT_TRUE(Near(Draw().At(px, py), {255, 0, 0, 255}, 10));
}

} // namespace
} // namespace PL
