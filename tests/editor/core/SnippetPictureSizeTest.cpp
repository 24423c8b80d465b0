// Linked copies of a snippet whose picture another program writes again at
// another size: the copies show it at its new size, and a scene that opens
// (saved since or not) finds them holding what their snippet holds, read
// now; they are left as they are, untold, and the scene counts as saved. A
// copy placed from the snippet shows the picture at its new size too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StageWorld.h"
#include "support/ImageTestSupport.h"
#include "support/SnippetCopyRows.h"
#include "support/TempDir.h"
#include "editor/core/AssetCommands.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/StageCommands.h"

namespace PL::test {
namespace {

std::vector<std::string>& Alerts() {
    static std::vector<std::string> alerts;
    return alerts;
}

constexpr uint8_t kRed[4] = {255, 0, 0, 255};

// A project folder holding pic.png (64 x 64) and pic.snip, an object showing
// it; Main.pls holds two copies of the snippet and a square after them, and
// is open as the author opens it, read from its file.
class SnippetPictureSizeTest : public StageWorld {
protected:
    void SetUp() override {
        StageWorld::SetUp();
        root->assetDatabase->SetBaseFolder((dir.Path() + "/").c_str());
        SetAlertHook([](const char* message, const char*) { Alerts().push_back(message ? message : ""); });
        ASSERT_TRUE(WriteSolidPng(dir / "pic.png", 64, 64, kRed));
        Scene_add_image((dir / "pic.png").c_str(), 300, 300);
        const Handle<GameObject> picture = selection->GetSelected(0);
        ASSERT_TRUE(picture.IsValid());
        Frame(); // the picture gives the object its bounds, as on the stage
        ASSERT_TRUE(Object_save_to_snippet(uint64_t(picture.GetId()), ""));
        Scene_add_snippet((dir / "pic.snip").c_str(), 500, 300);
        Square("Square", Vec2{700, 300});
        Frame();
        ASSERT_TRUE(Scene_save(Main().c_str(), 0));
        Open();
        ASSERT_EQ(SnippetCopyRows(),
                  (std::vector<std::string>{"pic (linked) 64 x 64", "pic (linked) 64 x 64", "Square"}));
    }
    void TearDown() override {
        SetAlertHook(nullptr);
        StageWorld::TearDown();
    }

    std::string Main() const { return dir / "Main.pls"; }
    // New Scene, then the file opened again and drawn, as the author does.
    void Open() {
        Scene_new();
        Alerts().clear();
        ASSERT_TRUE(Scene_open_file(Main().c_str()));
        scene = root->sceneManager->GetCurrentScene();
        Project_mark_saved();
        Frame();
    }
    // Another program writes the picture again at this size; the folder
    // watch hears it.
    void RewritePicture(int width, int height) {
        ASSERT_TRUE(WriteSolidPng(dir / "pic.png", width, height, kRed));
        Asset_reload((dir / "pic.png").c_str());
        Frame();
    }
    TempDir dir;
};

TEST_F(SnippetPictureSizeTest, ACopyFollowingItsPicturesNewSizeStillHoldsItsSnippet) {
    const std::vector<std::string> grown = {"pic (linked) 96 x 48", "pic (linked) 96 x 48", "Square"};
    RewritePicture(96, 48);
    ASSERT_EQ(SnippetCopyRows(), grown) << "drawn again at the new size";
    EXPECT_FALSE(Project_is_dirty());

    const std::vector<uint8_t> before = ReadBytes(Main());
    const struct {
        const char* how;
        bool save; // else the file holds the copies at the old size
    } rows[] = {{"saved, then opened", true}, {"opened as saved before", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        if (row.save) {
            ASSERT_TRUE(Scene_save(Main().c_str(), 0));
        } else {
            ASSERT_TRUE(WriteBytes(Main(), before.data(), before.size()));
        }
        Open();
        EXPECT_EQ(SnippetCopyRows(), grown) << "as they were, in their places";
        EXPECT_EQ(Alerts(), std::vector<std::string>{});
        EXPECT_FALSE(Project_is_dirty());
    }

    // Placed now, a copy shows the picture at its size too.
    Scene_add_snippet((dir / "pic.snip").c_str(), 300, 500);
    Frame();
    EXPECT_EQ(SnippetCopyRows().back(), "pic (linked) 96 x 48");
    EXPECT_EQ(Alerts(), std::vector<std::string>{});
}

} // namespace
} // namespace PL::test
