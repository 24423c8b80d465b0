// A play root opens a scene file whose text box reads its text from the
// project's text databases, and follows a switch of language.
#include <gtest/gtest.h>

#include "engine/core/Archive.h"
#include "tests/engine/text/TextPixelSupport.h"

using namespace PL;
using namespace PLTest;

namespace {
class TextEndToEndTest : public TextPixelTest {};
} // namespace

TEST_F(TextEndToEndTest, APlayRootShowsTheSceneTextInTheCurrentLanguage) {
    UsePlayRoot();
    TempDir project;
    WriteBytes(project.File("DejaVuSans.ttf"), ReadBytes(DejaVuSansPath()));
    WriteText(project.File("Text Database.txt"), "intro=\xe2\x96\x88\n");
    WriteText(project.File("Text Database (French).txt"), "intro=\xe2\x96\x88 \xe2\x96\x88\n");
    AssetDatabase& assets = *root->assetDatabase;
    assets.SetBaseFolder(project.Base().c_str());
    assets.SetSynchronous(true);
    // The scene file: one text box keyed "intro", in the font of the project.
    {
        Handle<GameObject> o = NewObject<GameObject>(root->GetPool());
        o->SetLocalPosition(Centre());
        scene->AddObject(o);
        Handle<TextComponent> keyed = o->AddComponent<TextComponent>();
        keyed->SetFont(assets.FindOrCreate<FontAsset>("DejaVuSans.ttf", true));
        keyed->SetSize(kBlockSize);
        keyed->SetBoxSize(260, 120);
        keyed->textColor = {1, 0, 0, 1};
        keyed->SetTextKey("intro");
        // The fixture's own object leaves the scene before the write, so the file does not carry a
        // second text box that the search below could find first.
        scene->RemoveObject(owner);
        added.clear();
        Handle<Archive> file = scene->Write(false);
        uint64_t length = 0;
        uint8_t* bytes = file->Write(&length);
        ASSERT_NE(bytes, nullptr);
        // The vector copies the written bytes, so the buffer can be freed on the next line and
        // still reach the file.
        WriteBytes(project.File("Intro.pls"), std::vector<uint8_t>(bytes, bytes + length));
        FreeStorageBuffer(bytes);
        scene->RemoveObject(o);
    }
    // These handles still refer to the scene built by hand. They are dropped so that what follows
    // can only read the loaded one.
    box = {};
    owner = {};
    ASSERT_TRUE(Load_scene("Intro.pls"));
    scene = root->sceneManager->GetCurrentScene();
    play->scene = scene; // frames now update the loaded scene
    // Walks the processors of phase 4 and takes the first entry of the text processor. An empty
    // handle comes back when no text was loaded, which the assertion below catches.
    auto loaded = [&]() -> Handle<TextComponent> {
        for (const Handle<ComponentProcessor>& p : *scene->GetPhaseProcessors(4))
            if (std::string(p->GetName()) == "TextProcessor" && !p->GetEntries().empty())
                return Handle<TextComponent>(p->GetEntries()[0].component);
        return {};
    };
    box = loaded();
    ASSERT_TRUE(box.IsValid());
    font = box->font;
    for (const Handle<ComponentProcessor>& p : *scene->GetPhaseProcessors(4))
        if (std::string(p->GetName()) == "TextProcessor") owner = p->GetEntries()[0].owner;
    // Draws at least two frames before it trusts the page to be revealed, and at most 40, then
    // returns the image of one more.
    auto reveal = [&] {
        for (int frame = 0; frame < 40 && (frame < 2 || !box->IsPageRevealed()); ++frame) Draw();
        return Draw();
    };
    StageImage img = reveal();
    EXPECT_EQ(box->text, "\xe2\x96\x88");
    EXPECT_TRUE(Near(At(img, Mid(Block(0))), kRed, 3));
    // Kept from the first language, because img is overwritten. One block leaves this place empty;
    // the French text, block, space, block, fills it.
    const Pixel second = At(img, Mid(Block(1)));

    root->textDatabaseManager->SetCurrent("French");
    root->eventManager->ProcessEvents();
    img = reveal();
    EXPECT_EQ(box->text, "\xe2\x96\x88 \xe2\x96\x88");
    EXPECT_TRUE(Near(At(img, Mid(Block(0))), kRed, 3));
    EXPECT_TRUE(Near(At(img, Mid(Block(1))), kRed, 3));
    EXPECT_FALSE(Near(second, kRed, 3));
}

