// A room plays through the engine's frame entry: a button's click spawns a
// labelled crate, opens the door through its action library, starts the
// music, fades the screen out and leaves for the hall; scene files written by
// Scene::Write are read by a play root and stay untouched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actions/ActionLibraryComponent.h"
#include "engine/actions/ActionMonitor.h"
#include "engine/actions/AnimateAction.h"
#include "engine/actions/ChangeSceneAction.h"
#include "engine/actions/FadeScreenAction.h"
#include "engine/actions/PlaySoundAction.h"
#include "engine/actions/ClickableComponent.h"
#include "engine/actions/SendTriggerAction.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/StorageInterface.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/ScreenEffects.h"
#include "engine/media/SoundAsset.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SnippetAsset.h"
#include "engine/sound/SoundManager.h"
#include "engine/text/SetTextAction.h"
#include "engine/text/TextComponent.h"
#include "engine/text/TextDatabase.h"
#include "engine/variables/VariableDatabase.h"
#include "support/EngineTickTest.h"
#include "support/ImageTestSupport.h"
#include "support/SoundTestUtil.h"
#include "support/TempDir.h"

namespace PL {
namespace {

// AddAction works from a type code; the handle to T lets the caller set that action's own fields.
// Actions run in the order they are appended.
template <class T>
Handle<T> Append(const Handle<ActionSequence>& sequence) {
    return Handle<T>(sequence->AddAction(T::kTypeCode));
}

// Returns the first object with the name, or an empty handle if there is none. Objects without a
// name are skipped before their text is read.
Handle<GameObject> Named(const Handle<Scene>& scene, const std::string& name) {
    for (const Handle<GameObject>& object : scene->GetObjects())
        if (object->GetName().IsValid() && name == object->GetName()->CStr()) return object;
    return {};
}

std::vector<uint8_t> FileOf(const Handle<Scene>& scene) {
    uint64_t size = 0;
    uint8_t* bytes = scene->Write(false)->Write(&size);
    std::vector<uint8_t> out(bytes, bytes + size);
    // The bytes are copied out first, so the buffer from Write can be freed here and callers hold
    // only a vector.
    FreeStorageBuffer(bytes);
    return out;
}

class RoomEndToEndTest : public test::EngineTickTest {
protected:
    // The setup and the checks share these two values: where the door ends up and where the crate
    // appears.
    static constexpr float kDoorOpenY = 80.0f;
    static constexpr float kSpawnX = 40.0f;

    // The editor root writes the snippet "Crate.snip" (an object with a text
    // box), "music.wav", "Hall.pls" and "Room.pls".
    void WriteProject() {
        Handle<AppRoot> editor = GetEditorAppRoot(true);
        // The base folder ends in a slash, so plain names such as "Hall.pls" are found in the
        // temporary folder.
        editor->assetDatabase->SetBaseFolder((dir.Path() + "/").c_str());
        Handle<ImageAsset> pixels = MakeSolidImage(0, 64, 32);
        uint8_t* png = nullptr;
        uint64_t size = 0;
        pixels->EncodePNG(png, size);
        ASSERT_TRUE(png && WriteBytes(dir / "button.png", png, size));
        FreeStorageBuffer(png);

        const std::vector<uint8_t> music = PLTest::MakeWav16(48000, 1, 2.0, PLTest::Tone(440.0, 48000, 0.5f));
        ASSERT_TRUE(WriteBytes(dir / "music.wav", music.data(), music.size()));

        // The crate goes into the snippet and not into the room. An object named "Crate" found
        // during play must therefore have been spawned.
        Handle<GameObject> crate = NewObject<GameObject>(0);
        crate->SetName("Crate");
        crate->AddComponent<TextComponent>();
        Handle<SnippetAsset> snippet = NewObject<SnippetAsset>(0);
        snippet->CaptureObject(crate);
        uint8_t* bytes = nullptr;
        snippet->Encode(bytes, size, false);
        ASSERT_TRUE(bytes && WriteBytes(dir / "Crate.snip", bytes, size));
        // Encoded buffers are freed by the caller, each with its matching function: FreeBytes for
        // the snippet, FreeStorageBuffer for the image above.
        FreeBytes(bytes);

        Handle<SceneAsset> hall = NewObject<SceneAsset>(0);
        // Decoding no data gives a new empty scene, which is then written out as the hall.
        hall->Decode(nullptr, 0);
        hallBytes = FileOf(hall->GetScene());
        ASSERT_TRUE(WriteBytes(dir / "Hall.pls", hallBytes.data(), hallBytes.size()));

        Handle<SceneAsset> asset = NewObject<SceneAsset>(0);
        asset->Decode(nullptr, 0);
        Handle<Scene> scene = asset->GetScene();
        // Makes the room the editor's current scene, so that the tick at the end of this method
        // updates it.
        editor->sceneManager->SetScene(asset);
        // SetValue returns the variable's id. The spawn action below takes its x from that
        // variable, so a crate at 40 shows that the variable came through the file.
        const uint64_t spawnX = scene->variables->SetValue("spawnX", kSpawnX);

        Handle<GameObject> box = NewObject<GameObject>(0);
        box->SetName("Box");
        scene->AddObject(box);
        box->AddComponent<TextComponent>();

        Handle<GameObject> door = NewObject<GameObject>(0);
        door->SetName("Door");
        scene->AddObject(door);
        Handle<ActionSequence> open = door->AddComponent<ActionLibraryComponent>()->AddEntry("Open");
        Handle<AnimateAction> swing = Append<AnimateAction>(open);
        // kThis stands for the door, which owns the library, even though it is the button's click
        // that sets the entry off.
        swing->target->SetValue(GameObjectReference::kThis);
        swing->targetProperty = 1; // Y Position
        swing->duration = ValueField::Constant(1.0);
        swing->startValue = ValueField::Constant(0.0);
        swing->endValue = ValueField::Constant(kDoorOpenY);
        // Keeps the "Open" entry running until the swing has ended, so that whoever waits for the
        // entry waits for the full second.
        swing->waitFlag = 1;

        Handle<ImageAsset> image = editor->assetDatabase->FindOrCreate<ImageAsset>("button.png", true);
        ASSERT_TRUE(image.IsValid() && image->IsLoaded());
        Handle<GameObject> button = NewObject<GameObject>(0);
        button->SetName("Button");
        button->SetWorldPosition({100.0f, 50.0f});
        button->layer = 1;
        scene->AddObject(button);
        button->AddComponent<RenderImageComponent>()->SetImage(image);
        Handle<ClickableComponent> clickable = button->AddComponent<ClickableComponent>();
        clickable->type = ClickableComponent::kClick;
        // A reference to the component's own sequence. The steps run in the order added: spawn,
        // label, door, music, fade, change of scene.
        const Handle<ActionSequence>& click = clickable->actions;
        Handle<SpawnSnippetAction> spawn = Append<SpawnSnippetAction>(click);
        spawn->snippet = editor->assetDatabase->FindOrAddEmpty<SnippetAsset>("Crate.snip");
        spawn->x.Set(spawnX, 0, 0, 0.0);
        spawn->y = ValueField::Constant(-20.0);
        Handle<SetTextAction> label = Append<SetTextAction>(click);
        // kCurrent is the object the spawn before it has just made, so the label has to follow the
        // spawn.
        label->target->SetValue(GameObjectReference::kCurrent);
        label->textKey = "crate.label";
        Handle<SendTriggerAction> trigger = Append<SendTriggerAction>(click);
        // The door is addressed by its unique id, which the written file has to keep for the
        // trigger to find it in the play root.
        trigger->target->SetValue(door->GetUniqueId());
        trigger->triggerType = 1;
        trigger->triggerName->Set("Open");
        // Holds the click's sequence until the door is open. Without it the music would start
        // while the door still moves, and the frame order checked below would break.
        trigger->waitFlag = 1;
        Handle<PlaySoundAction> play = Append<PlaySoundAction>(click);
        play->sound = editor->assetDatabase->FindOrCreate<SoundAsset>("music.wav", true);
        ASSERT_TRUE(play->sound.IsValid() && play->sound->IsLoaded());
        play->playAs = 1; // music
        Handle<FadeScreenAction> fade = Append<FadeScreenAction>(click);
        fade->fadeType = FadeScreenAction::kFadeOut;
        fade->duration = ValueField::Constant(0.5);
        // The same for the fade: without the wait the hall would replace the room before the
        // screen is dark.
        fade->wait = 1;
        Handle<ChangeSceneAction> leave = Append<ChangeSceneAction>(click);
        leave->sceneName = StringObject::Create(0, "Hall.pls");
        leave->waitFlag = 1;

        Tick(); // the image processor gives the button its bounds
        ASSERT_EQ(button->GetBoundsPoints().size(), 4u);
        roomBytes = FileOf(scene);
        ASSERT_TRUE(WriteBytes(dir / "Room.pls", roomBytes.data(), roomBytes.size()));
    }

    TempDir dir;
    // The file contents as written, kept to compare with the files on disk after the room has been
    // played.
    std::vector<uint8_t> roomBytes, hallBytes;
};

TEST_F(RoomEndToEndTest, AClickSpawnsLabelsOpensTheDoorAndLeavesForTheHall) {
    WriteProject();
    // An assertion that fails in WriteProject leaves only that method, so the test has to stop
    // here itself.
    if (HasFatalFailure()) return;

    // The play root is made after the editor has set its base folder and becomes the current root,
    // which is where Load_scene puts the room.
    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    ASSERT_TRUE(Load_scene("Room.pls"));
    // Held for the whole test, so the loop can tell the room from the scene that replaces it and
    // can still read the door's position.
    Handle<SceneAsset> room = play->sceneManager->GetCurrentAsset();
    Handle<Scene> scene = room->GetScene();
    ASSERT_TRUE(scene.IsValid());
    // The action stores the key, not the text. Finding "Fragile" on the crate shows that the key
    // was looked up in the play root's text database.
    play->GetTextDatabase()->SetText("crate.label", "Fragile");
    Handle<GameObject> button = Named(scene, "Button"), door = Named(scene, "Door");
    ASSERT_TRUE(button.IsValid() && door.IsValid());

    InputManager& input = *play->inputManager;
    Tick(); // the button's image loads and gives it bounds
    Tick();
    // The click point is worked out from the button through the camera, so it does not depend on
    // the window's size.
    const Vec2 at = play->cameraManager->WorldToScreen(button->GetWorldPosition());
    input.OnPointerMove(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y), 0.0f, 0.0f);
    input.OnPointerDown(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y), 0);
    // Gives the press a frame of its own before the release arrives.
    Tick();
    input.OnPointerUp(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y), false, 0);

    // -1 means not seen yet; each event keeps the first frame in which it is seen.
    int doorOpenFrame = -1, musicFrame = -1, fadedFrame = -1, hallFrame = -1;
    Handle<GameObject> copy;
    // Ends as soon as the hall is current. The limit of 60 frames turns a sequence that hangs into
    // a failed check instead of an endless loop.
    for (int frame = 0; frame < 60 && hallFrame < 0; ++frame) {
        Tick();
        // The crate is checked in the first frame it is found, so the spawn and its label must
        // both have taken effect within the same tick.
        if (!copy.IsValid() && play->sceneManager->GetCurrentAsset() == room) {
            copy = Named(scene, "Crate");
            if (copy.IsValid()) {
                ASSERT_TRUE(copy->GetComponent<TextComponent>().IsValid());
                EXPECT_EQ(copy->GetComponent<TextComponent>()->text, "Fragile");
                EXPECT_FLOAT_EQ(copy->GetWorldPosition().x, kSpawnX);
            }
        }
        // The small margin allows for rounding in the animated end value.
        if (doorOpenFrame < 0 && door->GetWorldPosition().y >= kDoorOpenY - 1e-3f) doorOpenFrame = frame;
        if (musicFrame < 0 && play->soundManager->IsVoicePlaying(play->soundManager->GetChannelVoice(0)))
            musicFrame = frame;
        // The hall is tested first, so a completed fade counts only while the hall is not yet
        // current, and only once the music has been heard.
        const Handle<SceneAsset> current = play->sceneManager->GetCurrentAsset();
        if (current.IsValid() && current != room && std::string(current->GetName()) == "Hall.pls") {
            hallFrame = frame;
        } else if (fadedFrame < 0 && musicFrame >= 0 && play->screenEffects->GetFadeProgress() >= 1.0f) {
            fadedFrame = frame;
        }
    }
    ASSERT_TRUE(copy.IsValid());
    ASSERT_GE(doorOpenFrame, 0);
    ASSERT_GE(musicFrame, 0);
    ASSERT_GE(fadedFrame, 0);
    ASSERT_GE(hallFrame, 0);
    // The door swings for 1 s before the music; the 0.5 s fade ends before
    // the hall.
    EXPECT_GE(doorOpenFrame, 8);
    EXPECT_GT(musicFrame, doorOpenFrame);
    // Half the 8 frames asked of the door, as the fade takes half as long as the swing.
    EXPECT_GE(fadedFrame, musicFrame + 4);
    EXPECT_GT(hallFrame, fadedFrame);

    // Two more ticks let the actions finish after the change of scene before the counts are read.
    Tick();
    Tick();
    // No waiting action may leave clicks blocked, or stay counted as running or started, once the
    // room is gone.
    EXPECT_TRUE(input.CanReceiveClick(door->GetUniqueId()));
    EXPECT_EQ(play->actionMonitor->GetRunningCount(), 0u);
    EXPECT_EQ(play->actionMonitor->GetStartedCount(), 0u);
    // Spawning the crate and moving the door change the loaded scene; the files must stay the same
    // byte for byte.
    EXPECT_EQ(ReadBytes(dir / "Room.pls"), roomBytes);
    EXPECT_EQ(ReadBytes(dir / "Hall.pls"), hallBytes);
}

} // namespace
} // namespace PL
