// A dialogue plays in the runtime: a scene written by the editor root with a
// text box, an action library, choice boxes and a dialog flow over a script
// file is loaded into a play root and read through with the Return key.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support/EngineTickTest.h"
#include "support/TempDir.h"
#include "engine/actions/ActionLibraryComponent.h"
#include "engine/actions/EventComponent.h"
#include "engine/actions/SetVariableAction.h"
#include "engine/core/AppRoot.h"
#include "engine/core/TimeSource.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/FontAsset.h"
#include "engine/media/TextAsset.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "engine/sound/SoundManager.h"
#include "engine/text/DialogFlowComponent.h"
#include "engine/text/SetTextDatabaseAction.h"
#include "engine/text/TextComponent.h"
#include "engine/variables/VariableDatabase.h"
#include "support/ActionHarness.h"

namespace PL {
namespace {


// Builds a small project in a temporary folder, saves it, then plays it tick by tick from a second
// root. WriteProject has to come first: it leaves the scene file and the snapshots of bytes and
// folder names that are compared after play. Setting the running flag or choosing an option steers
// the dialogue; its effects are read back from the text boxes, the scene variable and the shared
// probe log. The editor root stays registered during play, so the last part can rewrite the script
// and watch the editor's own dialogue take it up.
std::set<std::string> FolderNames(const std::string& path) {
    std::set<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) names.insert(entry->d_name);
        closedir(dir);
    }
    return names;
}

// Parses to four blocks: the header Start with no text of its own, the action block Narrator with
// the long text and both choices, then Ask and Leave. The long text is meant to overflow the small
// box into several pages.
const char kScript[] =
    ":: Start\n"
    "[Narrator]\n"
    "The lamp by the door flickers while the keeper counts the coins on the table, "
    "one by one, and never once looks up at you. Outside the rain keeps falling on "
    "the roofs of the old town.\n"
    "[[Ask about the door|Ask]]\n"
    "[[Leave quietly|Leave]]\n"
    ":: Ask\n"
    "It stays shut.\n"
    ":: Leave\n"
    "You step out into the rain.\n";

class DialogEndToEndTest : public test::EngineTickTest {
protected:
    // The probe type has to be registered before WriteProject adds probes by type code. The log is
    // shared between tests, so events left by an earlier one would spoil the start counts.
    void SetUp() override {
        EngineTickTest::SetUp();
        test::ProbeAction::Register();
        test::ProbeLog().clear();
    }
    void TearDown() override {
        EngineTickTest::TearDown();
        // Pool 0 holds the objects that Add creates; its root goes last, after the base fixture
        // has finished its own teardown.
        UnregisterAppRoot(0);
    }


    Handle<GameObject> Add(const Handle<Scene>& scene, const char* name) {
        Handle<GameObject> object = NewObject<GameObject>(0);
        object->SetName(name);
        scene->AddObject(object);
        return object;
    }
    // Needs the font member, so WriteProject loads the font before it adds a box.
    Handle<TextComponent> AddBox(const Handle<GameObject>& object, float width, float height) {
        Handle<TextComponent> box = object->AddComponent<TextComponent>();
        box->SetFont(font);
        box->SetSize(16);
        box->SetBoxSize(width, height);
        return box;
    }

    // The editor root writes "intro.txt" and "Talk.pls".
    void WriteProject() {
        Handle<AppRoot> editor = GetEditorAppRoot(true);
        editor->assetDatabase->SetBaseFolder((dir.Path() + "/").c_str());
        {
            std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ASSERT_TRUE(WriteBytes(dir / "mono.ttf", bytes.data(), bytes.size()));
        }
        // The array ends in a terminating zero, which sizeof counts; taking one off keeps it out
        // of the script file.
        ASSERT_TRUE(WriteBytes(dir / "intro.txt", kScript, sizeof kScript - 1));
        font = editor->assetDatabase->FindOrCreate<FontAsset>("mono.ttf", true);
        ASSERT_TRUE(font->IsLoaded());

        // Talk.pls has not been written at this point. The load still has to succeed and give a
        // current asset, which is filled in memory and reaches the disk with the Save below.
        ASSERT_TRUE(Load_scene("Talk.pls"));
        Handle<SceneAsset> asset = editor->sceneManager->GetCurrentAsset();
        Handle<Scene> scene = asset->GetScene();
        // SetValue hands back the variable's id, which the action below uses as its target.
        // Starting from 0 makes the later 1 proof that the Narrator list ran.
        const uint64_t talked = scene->variables->SetValue("talked", 0.0);

        Handle<GameObject> box = Add(scene, "Box");
        AddBox(box, 240, 40);
        Handle<GameObject> lib = Add(scene, "Lib");
        Handle<ActionLibraryComponent> library = lib->AddComponent<ActionLibraryComponent>();
        Handle<SetVariableAction> set(library->AddEntry("Narrator")->AddAction(SetVariableAction::kTypeCode));
        set->target.Set(talked, 0, 0, 0.0);
        set->expression->Set("1");

        Handle<GameObject> dialogObject = Add(scene, "Dialog");
        Handle<DialogFlowComponent> dialog = dialogObject->AddComponent<DialogFlowComponent>();
        dialog->SetScript(editor->assetDatabase->GetTextAsset("intro.txt", true));
        // Start and Narrator count separately, so three names with text still make four blocks.
        ASSERT_EQ(dialog->GetBlockCount(), 4);
        // Links are stored as object ids and not as handles, so they can be written to the scene
        // and resolved again among the objects of the play root.
        dialog->textBox->SetValue(box->GetUniqueId());
        dialog->actionLibrary->SetValue(lib->GetUniqueId());
        for (int i = 0; i < 2; ++i) {
            Handle<GameObject> text = Add(scene, ("Choice" + std::to_string(i)).c_str());
            AddBox(text, 240, 20);
            Handle<GameObject> pick = Add(scene, ("Pick" + std::to_string(i)).c_str());
            Handle<EventComponent> trigger = pick->AddComponent<EventComponent>();
            trigger->eventType = EventComponent::kTrigger;
            trigger->actions->AddAction(test::ProbeAction::kTypeCode);
            DialogFlowComponent::ChoiceSlot slot;
            slot.text = GameObjectReference::Create(text->GetUniqueId(), 0);
            slot.object = GameObjectReference::Create(pick->GetUniqueId(), 0);
            // The position in choiceSlots is the choice number: slot 0 shows the first choice,
            // slot 1 the second.
            dialog->choiceSlots.push_back(slot);
        }
        ASSERT_TRUE(editor->assetDatabase->Save(Handle<Asset>(asset)));
        // Both snapshots are taken after the save, so whatever differs later was written during
        // play.
        sceneBytes = ReadBytes(dir / "Talk.pls");
        ASSERT_FALSE(sceneBytes.empty());
        folder = FolderNames(dir.Path());
    }

    TempDir dir;
    Handle<FontAsset> font;
    std::vector<uint8_t> sceneBytes;
    std::set<std::string> folder;
};

// Gives the first object of that name, or an empty handle if there is none. WriteProject keeps
// names distinct by adding an index, as in Choice0 and Choice1.
Handle<GameObject> Named(const Handle<Scene>& scene, const std::string& name) {
    for (const Handle<GameObject>& object : scene->GetObjects())
        if (object->GetName()->Str() == name) return object;
    return {};
}

TEST_F(DialogEndToEndTest, ADialogueIsReadThroughWithReturnAndAChoice) {
    WriteProject();
    // A failed ASSERT in WriteProject returns from that method alone, so the test has to stop
    // itself here.
    if (HasFatalFailure()) return;

    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    ASSERT_TRUE(Load_scene("Talk.pls"));
    Handle<Scene> scene = play->sceneManager->GetCurrentScene();
    ASSERT_TRUE(scene.IsValid());
    Handle<GameObject> dialogObject = Named(scene, "Dialog");
    ASSERT_TRUE(dialogObject.IsValid());
    Handle<DialogFlowComponent> dialog = dialogObject->GetComponent<DialogFlowComponent>();
    ASSERT_TRUE(dialog.IsValid());
    Handle<TextComponent> box = Named(scene, "Box")->GetComponent<TextComponent>();
    ASSERT_TRUE(box.IsValid());
    const uint64_t picks[2] = {Named(scene, "Pick0")->GetUniqueId(), Named(scene, "Pick1")->GetUniqueId()};

    // Starting the dialogue: what a "Start Dialog" action does.
    dialog->running = 1;
    Tick();
    ASSERT_EQ(box->text.substr(0, 8), "The lamp");
    EXPECT_EQ(scene->variables->GetValueByName("talked"), 1.0);
    ASSERT_GE(box->pageStarts.size(), 2u) << "the first block spans pages";

    // Return releases page through the text until the choices show.
    InputManager& input = *play->inputManager;
    // The one is widened before the shift, since a shift by 41 does not fit a 32-bit int.
    const uint64_t returnKey = uint64_t{1} << 41;
    std::set<int32_t> pages;
    // Showing the choices clears running and ends the loop; the bound of 40 keeps a stuck dialogue
    // from hanging the test. The page is noted before the press, so the last page is counted too.
    for (int press = 0; press < 40 && dialog->running; ++press) {
        pages.insert(box->currentPage);
        input.OnKeyDown(returnKey);
        Tick();
        input.OnKeyUp(returnKey);
        Tick();
    }
    // Equal sizes mean that no page was skipped on the way to the choices.
    EXPECT_EQ(pages.size(), box->pageStarts.size());
    EXPECT_EQ(dialog->running, 0) << "waits for a choice";
    EXPECT_EQ(Named(scene, "Choice0")->GetComponent<TextComponent>()->text, "Ask about the door");
    EXPECT_EQ(Named(scene, "Choice1")->GetComponent<TextComponent>()->text, "Leave quietly");
    for (uint64_t pick : picks) {
        size_t starts = 0;
        // The comparison adds 1 for a start event owned by this pick object and 0 otherwise, so a
        // trigger fired twice would show as 2.
        for (const test::ProbeEvent& e : test::ProbeLog()) starts += e.what == 'S' && e.context.ownerId == pick;
        EXPECT_EQ(starts, 1u);
    }
    // Further ticks without input must leave the dialogue waiting.
    Tick();
    Tick();
    EXPECT_EQ(dialog->running, 0);

    // Clicking choice 1: what its "Select Choice" action does.
    dialog->ChooseOption(1);
    Tick();
    EXPECT_EQ(box->text, "You step out into the rain.");
    EXPECT_EQ(scene->variables->GetValueByName("talked"), 1.0);
    for (const char* answered : {"Choice0", "Choice1"}) {
        SCOPED_TRACE(answered);
        EXPECT_EQ(Named(scene, answered)->GetComponent<TextComponent>()->text, "");
    }

    // The play root is taken down before the comparison, so a write during its shutdown would be
    // noticed as well.
    UnregisterAppRoot(play->GetPool());
    EXPECT_EQ(ReadBytes(dir / "Talk.pls"), sceneBytes) << "play writes nothing to the project";
    EXPECT_EQ(FolderNames(dir.Path()), folder);

    // In the editor, a rewritten script file is parsed again once reloaded.
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    ASSERT_TRUE(editor.IsValid());
    Handle<DialogFlowComponent> edited =
        Named(editor->sceneManager->GetCurrentScene(), "Dialog")->GetComponent<DialogFlowComponent>();
    const std::string shorter = ":: Only\nOne block now.\n";
    ASSERT_TRUE(WriteBytes(dir / "intro.txt", shorter.data(), shorter.size()));
    // Reload goes by asset name. The tick after it comes before the status is read, which must
    // then report one block in place of four.
    editor->assetDatabase->Reload(edited->GetScript()->GetName());
    Tick();
    EXPECT_STREQ(edited->GetStatus(), "1 blocks");
}

} // namespace
} // namespace PL
