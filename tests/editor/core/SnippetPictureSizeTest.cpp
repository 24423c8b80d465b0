// Linked copies of a snippet whose picture another program writes again at
// another size (or empties, or removes): the copies show it as the stage
// shows it, and a scene that opens (saved since or not) finds them holding
// what their snippet holds, read now; they are left as they are, untold, and
// the scene counts as saved. A copy placed from the snippet shows the picture
// so too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
    // Another program empties the picture's file (0 bytes, which do not
    // decode); the folder watch hears it.
    void EmptyPicture() {
        { std::ofstream emptied(dir / "pic.png", std::ios::binary | std::ios::trunc); }
        ASSERT_EQ(std::filesystem::file_size(dir / "pic.png"), 0u);
        Asset_reload((dir / "pic.png").c_str());
        Frame();
    }
    // Another program removes the picture's file; the folder watch hears it.
    void RemovePicture() {
        ASSERT_TRUE(std::filesystem::remove(dir / "pic.png"));
        Asset_reload((dir / "pic.png").c_str());
        Frame();
    }
    TempDir dir;
};

// The picture written again at another size (the largest side a picture may
// have too) draws the copies at it; emptied, it draws them at 0 x 0 as a
// picture that no longer decodes; removed, they keep their size.
TEST_F(SnippetPictureSizeTest, ACopyFollowingItsPicturesNewSizeStillHoldsItsSnippet) {
    const std::vector<uint8_t> before = ReadBytes(Main());
    const struct {
        const char* how;
        int width; // 0: emptied; -1: removed
        int height;
        const char* copy; // each copy's row once the watch hears of it
    } pictures[] = {
        {"rewritten at 96 x 48", 96, 48, "pic (linked) 96 x 48"},
        {"rewritten 16384 wide", 16384, 2, "pic (linked) 16384 x 2"},
        {"emptied", 0, 0, "pic (linked) 0 x 0"},
        {"removed", -1, 0, "pic (linked) 64 x 64"},
    };
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.how);
        ASSERT_TRUE(WriteBytes(Main(), before.data(), before.size()));
        RewritePicture(64, 64);
        Open();
        if (picture.width > 0) {
            RewritePicture(picture.width, picture.height);
        } else if (picture.width == 0) {
            EmptyPicture();
        } else {
            RemovePicture();
        }
        const std::vector<std::string> drawn = {picture.copy, picture.copy, "Square"};
        ASSERT_EQ(SnippetCopyRows(), drawn) << "drawn again as the stage shows the picture";
        EXPECT_FALSE(Project_is_dirty());

        const struct {
            const char* how;
            bool save; // else the file holds the copies as the picture was
        } opens[] = {{"saved, then opened", true}, {"opened as saved before", false}};
        for (const auto& open : opens) {
            SCOPED_TRACE(open.how);
            if (open.save) {
                ASSERT_TRUE(Scene_save(Main().c_str(), 0));
            } else {
                ASSERT_TRUE(WriteBytes(Main(), before.data(), before.size()));
            }
            Open();
            EXPECT_EQ(SnippetCopyRows(), drawn) << "as they were, in their places";
            EXPECT_EQ(Alerts(), std::vector<std::string>{});
            EXPECT_FALSE(Project_is_dirty());
        }

        // Placed now, a copy shows the picture so too.
        Scene_add_snippet((dir / "pic.snip").c_str(), 300, 500);
        Frame();
        EXPECT_EQ(SnippetCopyRows().back(), picture.copy);
        EXPECT_EQ(Alerts(), std::vector<std::string>{});
    }
}

} // namespace
} // namespace PL::test
