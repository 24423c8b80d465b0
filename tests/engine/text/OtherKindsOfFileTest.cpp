// A named pipe, a folder or a socket in a project, named like a text
// database, a scene and a picture: the databases, the scenes and the
// pictures read through the asset database all refuse it at once, each with
// one log line naming it, and nothing is written over it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "TextDatabaseTestSupport.h"
#include "support/PipeDeadline.h"
#include "engine/core/JobManager.h"
#include "engine/media/ImageAsset.h"
#include "engine/scene/SceneAsset.h"

namespace PL {
namespace {

using test::OtherKind;

class OtherKindsOfFileTest : public TextRootTest {
protected:
    size_t LinesNaming(const std::string& name) const {
        size_t count = 0;
        for (const std::string& line : CapturedLog())
            if (line.find(name) != std::string::npos && line.find("not a regular file") != std::string::npos) ++count;
        return count;
    }
    bool IsRegular(const std::string& name) const {
        struct stat st {};
        return ::lstat((dir / name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
};

TEST_F(OtherKindsOfFileTest, ADatabaseASceneAndAPictureOfAnotherKindAreRefusedAtOnce) {
    const char* kDatabase = "Text Database (Pipe).txt";
    const char* kScene = "Room.pls";
    const char* kPicture = "Hero.png";
    for (OtherKind kind : {OtherKind::kPipe, OtherKind::kFolder, OtherKind::kSocket}) {
        SCOPED_TRACE(test::NameOf(kind));
        for (const char* name : {kDatabase, kScene, kPicture}) {
            std::filesystem::remove_all(dir / name);
            ASSERT_TRUE(test::MakeOtherKind(dir / name, kind)) << name;
        }
        manager->Reset();
        CapturedLog().clear();
        Handle<TextDatabase> database;
        Handle<SceneAsset> scene;
        Handle<ImageAsset> picture;
        const bool ended =
            test::EndsWithin({dir / kDatabase, dir / kScene, dir / kPicture}, [&] {
                database = manager->GetDatabase("Pipe");
                scene = assets->FindOrCreate<SceneAsset>(kScene, true);
                picture = assets->FindOrCreate<ImageAsset>(kPicture, true);
                // As the folder watch has them looked at again.
                for (const char* name : {kDatabase, kScene, kPicture}) {
                    assets->ChangedOnDisk(name);
                    assets->NoteDiskVersion(name);
                    assets->Reload(name);
                }
                for (int i = 0; i < 50 && root->jobManager->GetJobCount() > 0; ++i) root->jobManager->Update();
                Drain();
                // An edit, then a save: the database does not write over it.
                database->SetText("hello", "Hello");
                manager->SaveAll();
            });
        ASSERT_TRUE(ended) << "a read waited on the " << test::NameOf(kind);
        ASSERT_TRUE(database.IsValid());
        EXPECT_TRUE(database->IsFailed());
        EXPECT_EQ(database->GetEntryCount(), 1) << "what the author typed stays";
        ASSERT_TRUE(scene.IsValid());
        EXPECT_FALSE(scene->IsLoaded());
        ASSERT_TRUE(picture.IsValid());
        EXPECT_TRUE(!picture->IsLoaded() || picture->IsPlaceholder());
        for (const char* name : {kDatabase, kScene, kPicture}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(LinesNaming(name), 1u);
            EXPECT_FALSE(IsRegular(name)) << "left as it is";
        }
    }
}

} // namespace
} // namespace PL
