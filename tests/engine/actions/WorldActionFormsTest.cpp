// The stored forms and descriptions of the world actions (sound, screen,
// objects, system, game state, layers, triggers, scenes, text and
// animation): one round trip per class, byte layouts against chunk-by-chunk
// fixtures, older layouts, records cut short, and the texts of new actions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/actions/AnimateAction.h"
#include "engine/actions/ChangeSceneAction.h"
#include "engine/actions/FadeScreenAction.h"
#include "engine/actions/PlaySoundAction.h"
#include "engine/actions/QuitAction.h"
#include "engine/actions/SendTriggerAction.h"
#include "engine/actions/SetEnabledAction.h"
#include "engine/actions/SetLayerAction.h"
#include "engine/core/Archive.h"
#include "engine/core/GameObjectReference.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/ImageAsset.h"
#include "engine/media/SoundAsset.h"
#include "engine/scene/FrameAnimationComponent.h"
#include "engine/scene/Project.h"
#include "engine/scene/SnippetAsset.h"
#include "engine/text/SaveGameAction.h"
#include "engine/text/SetTextAction.h"
#include "engine/text/SetTextDatabaseAction.h"
#include "engine/text/SetupSaveGameUIAction.h"
#include "engine/text/TextDatabase.h"
#include "engine/text/TextDatabaseManager.h"
#include "support/ActionHarness.h"
#include "tests/engine/scene/SceneFileSupport.h"
#include "StoredFormSupport.h"

namespace PL {
namespace {

using test::As;
using test::Constant;
using test::Field;
using test::PlayHarness;
using test::Put;

// A play root with scene variables, a named object with a variable of its
// own, a second named object, two project clocks, registered assets and a
// text key.
class WorldFormsTest : public ::testing::Test {
protected:
    // Builds the world that the tests share. The ids are kept because bindings and fixtures need
    // the exact values that end up in the stored bytes. "hp" and "max" live in the scene and "own"
    // on the crate, so a field can be bound both without and with an owner.
    void SetUp() override {
        hp = h.scene->variables->SetValue("hp", 3.0);
        max = h.scene->variables->SetValue("max", 9.0);
        crate = h.AddObject();
        crate->SetName("Crate");
        own = crate->GetVariables()->SetValue("own", 1.0);
        rail = h.AddObject();
        rail->SetName("Rail");
        h.root->project->AddTimeScale("Slow", 0.5f);
        h.root->project->AddTimeScale("Menu", 1.0f);
        // Slow is added first and yet sits at index 1, so the project already has a clock at index
        // 0. Actions refer to a clock by this clockId, not by its index.
        slowClock = h.root->project->GetTimeScale(1).clockId;
        theme = h.root->assetDatabase->FindOrAdd<SoundAsset>("music/theme.wav");
        curtain = h.root->assetDatabase->FindOrAdd<ImageAsset>("masks/curtain.png");
        // The first key in the text database; the inspector test relies on it coming before the
        // key it adds itself.
        h.root->GetTextDatabase()->SetText("greeting", "Hello");
    }

    Handle<Action> MakeAction(uint32_t code) const { return test::MakeAction(code, h.pool); }
    // A field that follows a variable instead of holding a number. Owner 0 stands for a variable
    // without an owning object; an owner may also be one of the reserved reference values such as
    // kThis.
    ValueField Bound(uint64_t id, uint64_t owner = 0) const {
        ValueField field;
        field.Set(id, owner, h.pool, 0.0);
        return field;
    }
    Handle<GameObjectReference> Ref(uint64_t value) const { return GameObjectReference::Create(value, h.pool); }
    std::vector<uint8_t> Written(const Handle<Action>& action) const { return test::Written(action); }
    std::string Dump(const std::vector<uint8_t>& image) const { return test::Dump(image, h.pool); }
    Handle<Action> ReadBack(uint32_t code, const std::vector<uint8_t>& image) const {
        return test::ReadBack(code, image, h.pool);
    }
    // The image of an archive built chunk by chunk.
    std::vector<uint8_t> Build(const std::function<void(ChunkBuilder&)>& build) const {
        // The builder writes into the archive it is given, so build has to run before ImageOf
        // turns the archive into bytes.
        Handle<Archive> archive = NewObject<Archive>(h.pool);
        ChunkBuilder b(archive);
        build(b);
        return ImageOf(*archive);
    }
    // Builds the archive chunk by chunk and reads it into a new action.
    Handle<Action> ReadBuilt(uint32_t code, const std::function<void(ChunkBuilder&)>& build) const {
        // The same steps as Build, followed by a read. The result is an action whose fields come
        // from hand-made chunks and not from the class's own writer, which is how older and
        // damaged layouts get in.
        Handle<Archive> archive = NewObject<Archive>(h.pool);
        ChunkBuilder b(archive);
        build(b);
        return ReadBack(code, ImageOf(*archive));
    }
    // Compares whole images, so the order of the children, their sizes, their parents and any
    // extra or absent chunk all count, not just the values. Both images are dumped on a mismatch
    // because a vector of bytes alone is hard to read.
    void ExpectLayout(const Handle<Action>& action, const std::function<void(ChunkBuilder&)>& build) const {
        Handle<Archive> fixture = NewObject<Archive>(h.pool);
        ChunkBuilder b(fixture);
        build(b);
        const std::vector<uint8_t> expected = ImageOf(*fixture);
        const std::vector<uint8_t> written = Written(action);
        EXPECT_EQ(written, expected) << Dump(written) << "\n--- expected\n" << Dump(expected);
    }

    static void ExpectSameFields(const Handle<Action>& a, const Handle<Action>& b) { test::ExpectSameFields(a, b); }

    // Declared ahead of the handles below, so C++ constructs it before them and destroys it after
    // them: they are released while the harness still exists.
    PlayHarness h;
    Handle<GameObject> crate, rail;
    Handle<SoundAsset> theme;
    Handle<ImageAsset> curtain;
    // Filled by SetUp, which runs before each test body; 0 would mean an unbound field.
    uint64_t hp = 0, max = 0, own = 0, slowClock = 0;
};

// Each row changes a new action, writes it, reads the image into a second action and writes that
// one too. The fields of both actions and the bytes of both images have to agree. A new action
// class needs a row here, plus a layout block in one of the tests below if its bytes matter.
TEST_F(WorldFormsTest, EveryClassRoundTrips) {
    // One action class under test. An empty set function marks a class that is written just as it
    // was made, and it also switches off the check that the image differs from a new action's.
    struct Row {
        uint32_t code;
        std::function<void(const Handle<Action>&)> set;
    };
    const uint64_t id = crate->GetUniqueId();
    // The lambdas capture the locals and the fixture by reference; they are called in the loop
    // below, while all of these are still alive. The values are chosen to be stored, not to make
    // sense in a game.
    const Row rows[] = {
        // System, layers and triggers.
        {QuitAction::kTypeCode, nullptr},
        {OpenURLAction::kTypeCode,
         [&](const Handle<Action>& a) { As<OpenURLAction>(a)->url->Set("https://x.org/?a=1"); }},
        {AdjustWindowAction::kTypeCode, [&](const Handle<Action>& a) { As<AdjustWindowAction>(a)->windowMode = 1; }},
        {SetMouseVisibilityAction::kTypeCode,
         [&](const Handle<Action>& a) { As<SetMouseVisibilityAction>(a)->visible = 0; }},
        {ShowAdAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<ShowAdAction>(a);
             x->wait = 0;
             x->placement->Set("level-end");
             // The two lists get differently named probes, so reading one list into the other
             // would change the second image.
             PlayHarness::AddProbe(x->reward, "r");
             PlayHarness::AddProbe(x->otherwise, "e");
         }},
        {SendTriggerAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<SendTriggerAction>(a);
             // kCurrent, kThis and kParent are reserved values that share the reference's 8 bytes
             // with real object ids, so the rows mix both kinds.
             x->target->SetValue(GameObjectReference::kCurrent);
             x->waitFlag = 1;
             x->sendContext = 1;
             x->triggerType = 1;
             x->triggerName->Set("Open");
         }},
        {SetLayerAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<SetLayerAction>(a);
             x->target->SetValue(GameObjectReference::kThis);
             x->reference->SetValue(id);
             x->layerChange = 1;
         }},
        {SetObjectTransformAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<SetObjectTransformAction>(a);
             x->target->SetValue(GameObjectReference::kParent);
             // All four switches are turned on, so the positions, rotation and scales below are
             // stored together with active flags. The values mix constants, scene variables and
             // one variable owned by the crate.
             x->setPosition = x->setRotation = x->setScale = x->relativeToParent = 1;
             x->positionX = Bound(hp);
             x->positionY = Bound(own, id);
             x->rotation = ValueField::Constant(30.0);
             x->scaleX = ValueField::Constant(2.0);
             x->scaleY = Bound(max);
         }},
        // Sound.
        {PlaySoundAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<PlaySoundAction>(a);
             x->sound = theme;
             x->wait = 1;
             x->playAs = 2;
             x->customCategory->Set("steps");
             x->crossFade = 2.0f;
             // A binding with an owner fills both halves of the packed field: the id of "own"
             // first, the crate's id second.
             x->volume = Bound(own, id);
         }},
        {StopSoundAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<StopSoundAction>(a);
             x->wait = 0;
             x->fade = 1.5f;
             x->stopCategory = 0;
             x->customCategory->Set("steps");
         }},
        {SetVolumeAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<SetVolumeAction>(a);
             x->type = 2;
             x->volume = Bound(hp);
         }},
        // Screen.
        {FadeScreenAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<FadeScreenAction>(a);
             x->fadeType = 2;
             x->duration = Bound(hp);
             // Four components of which two are equal; the round trip in the Animate row uses
             // eight different ones and so also notices a change of order.
             x->colour = Color{0.25f, 0.5f, 0.75f, 0.5f};
             x->hold = ValueField::Constant(0.5);
             x->useMask = 1;
             x->mask = curtain;
             x->reverse = 1;
             x->animateTint = 0;
             x->wait = 0;
         }},
        {ScreenShakeAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<ScreenShakeAction>(a);
             x->wait = 1;
             x->duration = Bound(hp);
             x->amplitude = ValueField::Constant(4.0);
             // The owner here is a reserved reference value instead of an object's id. It has to
             // be stored as it stands and not be turned into whichever object it points at.
             x->frequency = Bound(own, GameObjectReference::kThis);
             x->angle = ValueField::Constant(45.0);
             x->pattern = 1;
         }},
        {CameraAction::kTypeCode, nullptr},
        // Objects.
        {SetEnabledAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<SetEnabledAction>(a);
             x->target->SetValue(id);
             x->command = 2;
         }},
        {ReplaceImageAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<ReplaceImageAction>(a);
             x->target->SetValue(GameObjectReference::kCurrent);
             x->image = curtain;
             x->preload = 1;
             x->wait = 1;
         }},
        {FollowPathAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<FollowPathAction>(a);
             x->target->SetValue(GameObjectReference::kThis);
             // Target and path are references of the same size, so they get different values;
             // otherwise an exchange of the two would go unnoticed.
             x->path->SetValue(rail->GetUniqueId());
             x->loopType = 2;
             x->speed = Bound(max);
             x->wait = 1;
         }},
        // Game state.
        {SaveGameAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<SaveGameAction>(a);
             x->slot = Bound(hp);
             x->wait = 0;
             x->operation = 3;
         }},
        {SyncAchievementsAction::kTypeCode, nullptr},
        {SetClockAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<SetClockAction>(a);
             // The clock is kept as the id read in SetUp, so adding or reordering clocks does not
             // change what the action means.
             x->clock = slowClock;
             x->timeScale = ValueField::Constant(0.25);
         }},
        // Scenes, text, save UI, animation
        {ChangeSceneAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<ChangeSceneAction>(a);
             x->sceneName = StringObject::Create(h.pool, "Hall.pls");
             x->Preload();
             x->waitFlag = 0;
         }},
        {SpawnSnippetAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<SpawnSnippetAction>(a);
             // Registers a snippet under this name without needing a file; the name is what the
             // stored form carries.
             x->snippet = h.root->assetDatabase->FindOrAddEmpty<SnippetAsset>("Crate.snip");
             x->x = Bound(hp);
             x->y = ValueField::Constant(-4.5);
         }},
        {DestroyObjectAction::kTypeCode,
         [&](const Handle<Action>& a) { As<DestroyObjectAction>(a)->target->SetValue(GameObjectReference::kParent); }},
        {SetParentAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<SetParentAction>(a);
             x->target->SetValue(GameObjectReference::kCurrent);
             x->newParent->SetValue(id);
         }},
        {SetTextAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<SetTextAction>(a);
             x->target->SetValue(id);
             x->textKey = "greeting";
             x->waitFlag = 1;
         }},
        {DialogAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<DialogAction>(a);
             x->target->SetValue(GameObjectReference::kThis);
             x->operation = DialogAction::kJumpToLabel;
             // The choice is bound although the operation jumps to a label: fields that the chosen
             // operation may not need are still expected to survive the round trip.
             x->choice = Bound(own, id);
             x->label = StringObject::Create(h.pool, "Ending");
         }},
        {SetupSaveGameUIAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<SetupSaveGameUIAction>(a);
             x->slot = Bound(hp);
             x->filledObject->SetValue(id);
             x->emptyObject->SetValue(GameObjectReference::kThis);
             x->timeStampBox->SetValue(GameObjectReference::kCurrent);
         }},
        {AnimateAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<AnimateAction>(a);
             x->targetProperty = 5;
             // Together with the property, loop type and mode, this gives the small integers
             // values other than the zeros a new action writes for them, so a child that is
             // skipped on reading shows up.
             x->curve = 7;
             x->loopType = 2;
             x->duration = Bound(hp);
             x->startValue = ValueField::Constant(-1.0);
             x->endValue = Bound(own, id);
             // Eight different components: a start and end colour read in the wrong order, or one
             // copied over the other, cannot give back the same bytes.
             x->startColor = Color{0.1f, 0.2f, 0.3f, 0.4f};
             x->endColor = Color{0.5f, 0.6f, 0.7f, 0.8f};
             x->waitFlag = 1;
             x->target->SetValue(id);
             x->targetVariable = Bound(own, id);
             x->mode = 1;
             x->animateWhenDisabled = 1;
         }},
        {SetAnimationFrameAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<SetAnimationFrameAction>(a);
             x->target->SetValue(GameObjectReference::kThis);
             x->frame = Bound(hp);
             x->command = SetAnimationFrameAction::kSetFrame;
             // A new action has clip -1, so 3 shows that the value is really stored.
             x->clip = 3;
         }},
        {SetTextDatabaseAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<SetTextDatabaseAction>(a);
             x->databaseName = "French";
             x->setType = 1;
         }},
        {PaginateTextAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<PaginateTextAction>(a);
             x->textKey = "greeting";
             x->textBox->SetValue(GameObjectReference::kThis);
             x->waitFlag = 0;
             x->clickToContinue->SetValue(id);
             x->blockClicks = 1;
             x->setText = 1;
         }},
    };
    for (const Row& row : rows) {
        // Names the class in the output, since a failure inside the loop would otherwise not tell
        // which row caused it.
        SCOPED_TRACE(TagText(row.code));
        Handle<Action> action = MakeAction(row.code);
        ASSERT_TRUE(action.IsValid());
        if (row.set) row.set(action);
        const std::vector<uint8_t> image = Written(action);
        Handle<Action> back = ReadBack(row.code, image);
        ExpectSameFields(action, back);
        // The second write complements the field comparison. A value that is lost on reading falls
        // back to a default and changes these bytes, even if the inspector fields do not show it.
        const std::vector<uint8_t> again = Written(back);
        EXPECT_EQ(again, image) << Dump(image) << "\n---\n" << Dump(again);
        // The row changed what a new action writes (classes without fields aside).
        if (row.set) {
            // Guards against a row that proves nothing: if none of its settings reached the stored
            // form, two default images would match and the round trip would pass anyway.
            EXPECT_NE(Written(MakeAction(row.code)), image);
        }
    }
}

// Compares the text of freshly made actions, and of some with a few fields changed, with the exact
// string. Unset references, assets and names appear as three question marks, and a new action's
// numbers show its defaults, for example speed 1 for Follow Path and slot 0 for Save Game.
TEST_F(WorldFormsTest, NewActionsDescribe) {
    struct Row {
        uint32_t code;
        std::function<void(const Handle<Action>&)> set; // may be empty
        const char* text;
    };
    // Some question marks are escaped or split over two literals. Where trigraphs are enabled, two
    // question marks and a quote would become a caret, and two with a closing parenthesis a square
    // bracket, and the expected text would be wrong.
    const Row rows[] = {
        {PlaySoundAction::kTypeCode, nullptr, "Play ??? as Sound Effect"},
        {StopSoundAction::kTypeCode, nullptr, "Stop Music"},
        {StopSoundAction::kTypeCode,
         [](const Handle<Action>& a) { As<StopSoundAction>(a)->customCategory->Set("steps"); },
         "Stop sound effects in category steps"},
        {SetVolumeAction::kTypeCode, nullptr, "Set Master Volume volume to 1"},
        {FadeScreenAction::kTypeCode, nullptr, "Fade Out, Fade In in 0 seconds"},
        {ScreenShakeAction::kTypeCode, nullptr, "Random shake for 0 seconds"},
        {CameraAction::kTypeCode, nullptr, "Does nothing. Use Camera component instead."},
        {SetEnabledAction::kTypeCode, nullptr, "Enable ???"},
        {ReplaceImageAction::kTypeCode, nullptr, "Replace \?\?\?'s image with '\?\?\?'"},
        {FollowPathAction::kTypeCode, nullptr, "Make ??? follow the path: ??? at 1 speed (Once)"},
        {QuitAction::kTypeCode, nullptr, "Quit the game"},
        {OpenURLAction::kTypeCode, nullptr, "Open ???"},
        {SetMouseVisibilityAction::kTypeCode, nullptr, "Show Mouse"},
        {ShowAdAction::kTypeCode, nullptr, "Show Ad on '\?\?\?'"},
        {SaveGameAction::kTypeCode, nullptr, "Save game in slot 0"},
        {SetClockAction::kTypeCode, nullptr, "Set NONE clock's time scale to 1"},
        {SetObjectTransformAction::kTypeCode, nullptr, "??? -> "},
        {SendTriggerAction::kTypeCode, nullptr, "Trigger ???"},
        // Options out of range and named objects.
        {PlaySoundAction::kTypeCode, [](const Handle<Action>& a) { As<PlaySoundAction>(a)->playAs = 7; },
         "Play ??? as ???"},
        {SetEnabledAction::kTypeCode,
         [&](const Handle<Action>& a) {
             // With a real object as target, its name replaces the question marks, and command 2
             // changes the verb from Enable to Toggle.
             As<SetEnabledAction>(a)->target->SetValue(crate->GetUniqueId());
             As<SetEnabledAction>(a)->command = 2;
         },
         "Toggle Crate"},
        {SaveGameAction::kTypeCode,
         [](const Handle<Action>& a) {
             // The slot is cut to a whole number, not rounded: 2.9 is shown as 2.
             As<SaveGameAction>(a)->slot = ValueField::Constant(2.9);
             As<SaveGameAction>(a)->operation = 1;
         },
         "Restore game in slot 2"},
        {SetClockAction::kTypeCode,
         [&](const Handle<Action>& a) {
             // The text shows the clock's name, so the stored id has to be looked up in the
             // project; a new action's clock is found under no name and gives NONE.
             As<SetClockAction>(a)->clock = slowClock;
             As<SetClockAction>(a)->timeScale = ValueField::Constant(0.5);
         },
         "Set Slow clock's time scale to 0.5"},
        // Scenes, text, save UI, animation
        {ChangeSceneAction::kTypeCode, nullptr, "Change scene to ???"},
        {SpawnSnippetAction::kTypeCode, nullptr, "Spawn ???"},
        {DestroyObjectAction::kTypeCode, nullptr, "Destroy ???"},
        {SetParentAction::kTypeCode, nullptr, "Make ??? the parent of ???"},
        {SetTextAction::kTypeCode, nullptr, "Set ??? text to  "},
        {DialogAction::kTypeCode, nullptr, "Select choice 0 from dialog ???."},
        {SetupSaveGameUIAction::kTypeCode, nullptr,
         "Setup UI for slot 0 (enable ???, disable ??"
         "?) "},
        {AnimateAction::kTypeCode, nullptr,
         "Animate ??"
         "?'s X Position in 0 seconds (Once, Linear)"},
        {SetAnimationFrameAction::kTypeCode, nullptr, "Play animation on ???"},
        {SetTextDatabaseAction::kTypeCode, nullptr, "Set text database to 'Default', using action 0"},
        {PaginateTextAction::kTypeCode, nullptr, ""},
        {SetAnimationFrameAction::kTypeCode,
         [](const Handle<Action>& a) {
             // Needed before the frame matters: a new action's command describes itself as playing
             // the animation and mentions no frame.
             As<SetAnimationFrameAction>(a)->command = SetAnimationFrameAction::kSetFrame;
             // Cut to a whole number like the save slot, so 2.9 becomes frame 2.
             As<SetAnimationFrameAction>(a)->frame = ValueField::Constant(2.9);
         },
         "Set animation on ??? to frame 2"},
        {DialogAction::kTypeCode, [](const Handle<Action>& a) { As<DialogAction>(a)->operation = 3; },
         "Pause dialog ???."},
    };
    for (const Row& row : rows) {
        // Several rows share a class, so the expected text identifies the row better than the type
        // code would.
        SCOPED_TRACE(row.text);
        Handle<Action> action = MakeAction(row.code);
        ASSERT_TRUE(action.IsValid());
        if (row.set) row.set(action);
        Handle<StringObject> text = action->Describe();
        // Describe may return an invalid handle, as Sync Achievements does in the next test. Stop
        // here in that case, because the next line dereferences it.
        ASSERT_TRUE(text.IsValid());
        EXPECT_STREQ(text->CStr(), row.text);
    }
}

TEST_F(WorldFormsTest, DescriptionsThatKeepOrHaveNoText) {
    // Load Meta Data has no text of its own: the last one stays.
    Handle<SaveGameAction> save = As<SaveGameAction>(MakeAction(SaveGameAction::kTypeCode));
    // This first call matters beyond its own check: it produces the text that has to be left
    // standing below.
    EXPECT_STREQ(save->Describe()->CStr(), "Save game in slot 0");
    save->operation = SaveGameAction::kLoadMetaData;
    // The slot changes too, from 0 to 5. As the text still says slot 0 afterwards, it is the
    // earlier one and not a new description of the changed action.
    save->slot = ValueField::Constant(5.0);
    EXPECT_STREQ(save->Describe()->CStr(), "Save game in slot 0");
    // No text at all is an invalid handle here, which callers have to tell apart from an empty
    // string such as the one Paginate Text returns.
    EXPECT_FALSE(MakeAction(SyncAchievementsAction::kTypeCode)->Describe().IsValid());
    // Move Camera's field keeps both blanks after the first full stop.
    Handle<Action> camera = MakeAction(CameraAction::kTypeCode);
    EXPECT_STREQ(FieldText(camera->GetFields(false)[0]),
                 "This action is no longer used.  Use the Camera component to animate the camera instead.");
}

// Pins the exact bytes of each class. Every block makes an action, changes a few fields and
// rebuilds the expected archive by hand; whatever is not set shows the default a new action
// writes. Changing an expected tag, width or order here means that files already saved no longer
// match.
TEST_F(WorldFormsTest, LayoutsOfTheSoundScreenObjectAndGameStateClasses) {
    // The single byte in the head chunk of most classes. What they store sits in child chunks; the
    // head has to be there as their parent.
    const uint8_t zero = 0;
    const uint64_t id = crate->GetUniqueId();
    {
        auto a = As<PlaySoundAction>(MakeAction(PlaySoundAction::kTypeCode));
        a->sound = theme;
        a->playAs = 1;
        a->crossFade = 0.5f;
        ExpectLayout(a, [&](ChunkBuilder& b) {
            // Parent -1 puts a chunk at the top level. The returned index is then passed as the
            // parent of the children, so the head has to be added first.
            const int32_t chunk = b.Raw(FourCC("ATPS"), -1, &zero, 1);
            b.Value(FourCC("WAIT"), chunk, uint8_t{0});
            // An int32 with the kind of sound. Its presence also tells the newer layout from the
            // older one, where the head's own byte was the wait flag.
            b.Value(FourCC("SMPL"), chunk, int32_t{1});
            b.Value(FourCC("SNCF"), chunk, 0.5f);
            // The volume of a new action is the constant 1. As a packed field it takes 16 bytes:
            // eight zero bytes for the id, then the double.
            b.Number(FourCC("SNVV"), chunk, 1.0);
            // Assets are stored by registered name, not by id. There is no category chunk in this
            // fixture, so an action whose custom category is empty must not write one.
            b.Text(FourCC("SDAI"), chunk, "music/theme.wav");
        });
    }
    {
        auto a = As<StopSoundAction>(MakeAction(StopSoundAction::kTypeCode));
        a->customCategory->Set("steps");
        ExpectLayout(a, [&](ChunkBuilder& b) {
            const int32_t chunk = b.Raw(FourCC("ATSM"), -1, &zero, 1);
            // Only the category was set above; the wait flag 1, the fade of 0.5 and the type 1 are
            // what a new Stop Sound starts with.
            b.Value(FourCC("WAIT"), chunk, uint8_t{1});
            b.Value(FourCC("FADE"), chunk, 0.5f);
            b.Value(FourCC("TYPE"), chunk, int32_t{1});
            b.Text(FourCC("CHAN"), chunk, "steps");
        });
    }
    {
        auto a = As<SetVolumeAction>(MakeAction(SetVolumeAction::kTypeCode));
        a->volume = Bound(hp);
        ExpectLayout(a, [&](ChunkBuilder& b) {
            const int32_t chunk = b.Raw(FourCC("VOLM"), -1, &zero, 1);
            b.Value(FourCC("SVAT"), chunk, int32_t{0});
            // A bound field in its raw form: the id of "hp" in bytes 0 to 7 and the owner 0 in
            // bytes 8 to 15.
            const auto v = Field(hp, 0);
            b.Raw(FourCC("SVAV"), chunk, v.data(), 16);
        });
    }
    {
        auto a = As<FadeScreenAction>(MakeAction(FadeScreenAction::kTypeCode));
        a->duration = ValueField::Constant(1.0);
        ExpectLayout(a, [&](ChunkBuilder& b) {
            const int32_t chunk = b.Raw(FourCC("FDSC"), -1, &zero, 1);
            // A new action fades out and in again, which is stored as 3. Type, white colour, tint
            // and wait flag are all defaults; the duration is the one value set here.
            b.Value(FourCC("FDTP"), chunk, int32_t{3});
            b.Number(FourCC("FDWS"), chunk, 1.0);
            const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            b.Raw(FourCC("FDTC"), chunk, white, 16);
            b.Number(FourCC("FDHT"), chunk, 0.0);
            // The mask switch and the mask's name are separate children, so both are written even
            // though no mask is used.
            b.Value(FourCC("FDM0"), chunk, uint8_t{0});
            b.Value(FourCC("FDRV"), chunk, uint8_t{0});
            b.Value(FourCC("FDAT"), chunk, uint8_t{1});
            b.Value(FourCC("WAIT"), chunk, uint8_t{1});
            // A missing asset is stored as the word "none" and not as an empty text; reading maps
            // the word back to an invalid handle.
            b.Text(FourCC("FDAI"), chunk, "none");
        });
    }
    {
        auto a = As<ScreenShakeAction>(MakeAction(ScreenShakeAction::kTypeCode));
        // Four different numbers, because the four children have the same size and shape and would
        // otherwise hide an exchange: 2 belongs in CSDR, 3 in CSAM, 4 in CSFQ and 5 in CSAN.
        a->duration = ValueField::Constant(2.0);
        a->amplitude = ValueField::Constant(3.0);
        a->frequency = ValueField::Constant(4.0);
        a->angle = ValueField::Constant(5.0);
        ExpectLayout(a, [&](ChunkBuilder& b) {
            const int32_t chunk = b.Raw(FourCC("CSSA"), -1, &zero, 1);
            b.Value(FourCC("WAIT"), chunk, uint8_t{0});
            b.Number(FourCC("CSDR"), chunk, 2.0);
            b.Number(FourCC("CSAM"), chunk, 3.0);
            b.Number(FourCC("CSFQ"), chunk, 4.0);
            b.Number(FourCC("CSAN"), chunk, 5.0);
            b.Value(FourCC("CSTP"), chunk, int32_t{0});
        });
    }
    // Nothing but the head chunk and its zero byte; the class has no values of its own to store.
    ExpectLayout(MakeAction(CameraAction::kTypeCode), [&](ChunkBuilder& b) { b.Raw(FourCC("ATCM"), -1, &zero, 1); });
    {
        auto a = As<SetEnabledAction>(MakeAction(SetEnabledAction::kTypeCode));
        a->target->SetValue(id);
        a->command = 1;
        ExpectLayout(a, [&](ChunkBuilder& b) {
            // This class has one fixed 16-byte record and no children: the target's id in bytes 0
            // to 7, the command in 8 to 11 and zeros in 12 to 15. The zero initialisation supplies
            // those last four bytes, which are compared as well.
            uint8_t record[16] = {};
            std::memcpy(record, &id, 8);
            const int32_t command = 1;
            std::memcpy(record + 8, &command, 4);
            b.Raw(FourCC("STEN"), -1, record, 16);
        });
    }
    {
        auto a = As<ReplaceImageAction>(MakeAction(ReplaceImageAction::kTypeCode));
        a->target->SetValue(GameObjectReference::kThis);
        a->image = curtain;
        ExpectLayout(a, [&](ChunkBuilder& b) {
            const int32_t chunk = b.Raw(FourCC("ATRI"), -1, &zero, 1);
            b.Value(FourCC("WAIT"), chunk, uint8_t{0});
            b.Value(FourCC("PREL"), chunk, uint8_t{0});
            // The value is widened explicitly because the builder stores as many bytes as its
            // argument's type has, and a reference takes eight.
            b.Value(FourCC("OBJP"), chunk, uint64_t{GameObjectReference::kThis});
            b.Text(FourCC("IMGA"), chunk, "masks/curtain.png");
        });
    }
    {
        auto a = As<FollowPathAction>(MakeAction(FollowPathAction::kTypeCode));
        a->target->SetValue(id);
        a->path->SetValue(rail->GetUniqueId());
        ExpectLayout(a, [&](ChunkBuilder& b) {
            const int32_t chunk = b.Raw(FourCC("FPAC"), -1, &zero, 1);
            b.Value(FourCC("WAIT"), chunk, uint8_t{0});
            // Mind the tags: FPTO holds the target, the object that moves, and FPTG at the end
            // holds the path. The crate and the rail have different ids, so an exchange of the two
            // fails here.
            b.Value(FourCC("FPTO"), chunk, id);
            b.Value(FourCC("FPLP"), chunk, int32_t{0});
            b.Number(FourCC("FPSP"), chunk, 1.0);
            b.Value(FourCC("FPTG"), chunk, rail->GetUniqueId());
        });
    }
    {
        auto a = As<SaveGameAction>(MakeAction(SaveGameAction::kTypeCode));
        a->slot = ValueField::Constant(4.0);
        ExpectLayout(a, [&](ChunkBuilder& b) {
            const int32_t chunk = b.Raw(FourCC("SAVE"), -1, &zero, 1);
            // The slot comes ahead of the wait flag in this class, while several others above
            // start with WAIT. The comparison covers order, so the two cannot simply be swapped.
            b.Number(FourCC("SLOT"), chunk, 4.0);
            b.Value(FourCC("WAIT"), chunk, uint8_t{1});
            b.Value(FourCC("OPER"), chunk, int32_t{0});
        });
    }
    ExpectLayout(MakeAction(SyncAchievementsAction::kTypeCode),
                 [&](ChunkBuilder& b) { b.Raw(FourCC("SACH"), -1, &zero, 1); });
    {
        auto a = As<SetClockAction>(MakeAction(SetClockAction::kTypeCode));
        a->clock = slowClock;
        ExpectLayout(a, [&](ChunkBuilder& b) {
            const int32_t chunk = b.Raw(FourCC("CLOK"), -1, &zero, 1);
            // The full 8-byte clock id, followed by the default time scale of 1 as a packed
            // constant.
            b.Value(FourCC("CLTP"), chunk, slowClock);
            b.Number(FourCC("CLTS"), chunk, 1.0);
        });
    }
}

// Three hand-made archives show how reading picks between the layouts. Without SMPL the head's
// byte is the wait flag. With SMPL, even an empty one, the newer rules apply and the head's byte
// is ignored.
TEST_F(WorldFormsTest, OlderPlaySoundLayouts) {
    // Set to 1 so that it is visible whether the head's own byte was taken as the wait flag; the
    // current writer puts 0 there.
    const uint8_t one = 1;
    // No 'SMPL': the wait flag is the chunk's own byte; a sound effect at volume 1.
    auto older = As<PlaySoundAction>(ReadBuilt(PlaySoundAction::kTypeCode, [&](ChunkBuilder& b) {
        const int32_t chunk = b.Raw(FourCC("ATPS"), -1, &one, 1);
        b.Text(FourCC("SDAI"), chunk, "music/theme.wav");
    }));
    EXPECT_EQ(older->wait, 1);
    EXPECT_EQ(older->playAs, 0);
    EXPECT_EQ(older->volume.Evaluate(h.pool), 1.0);
    EXPECT_EQ(older->sound.GetId(), theme.GetId());
    // An empty 'SMPL' takes the older 'MUSC' byte; 'SNVL' overrides 'SNVV'.
    auto mixed = As<PlaySoundAction>(ReadBuilt(PlaySoundAction::kTypeCode, [&](ChunkBuilder& b) {
        const int32_t chunk = b.Raw(FourCC("ATPS"), -1, &one, 1);
        // Present but without data: enough to select the newer layout, but no kind can be read
        // from it, so the MUSC byte decides.
        b.Raw(FourCC("SMPL"), chunk, nullptr, 0);
        b.Value(FourCC("MUSC"), chunk, uint8_t{1});
        b.Number(FourCC("SNVV"), chunk, 0.75);
        // A plain float, unlike SNVV, which is a packed 16-byte field. The two carry different
        // volumes, 0.25 and 0.75, so the result shows which one won.
        b.Value(FourCC("SNVL"), chunk, 0.25f);
        b.Text(FourCC("SDAI"), chunk, "none");
    }));
    // The head's byte is 1 and there is no WAIT child. A result of 0 therefore proves that the
    // wait flag was looked for among the children.
    EXPECT_EQ(mixed->wait, 0);
    EXPECT_EQ(mixed->playAs, 1);
    EXPECT_FLOAT_EQ(static_cast<float>(mixed->volume.Evaluate(h.pool)), 0.25f);
    EXPECT_FALSE(mixed->sound.IsValid());
    // 'SNVL' without data is 1; a missing 'SNVV' is 1 too.
    auto empty = As<PlaySoundAction>(ReadBuilt(PlaySoundAction::kTypeCode, [&](ChunkBuilder& b) {
        const int32_t chunk = b.Raw(FourCC("ATPS"), -1, &one, 1);
        b.Value(FourCC("SMPL"), chunk, int32_t{0});
        // Without data there is no float to take, and no SNVV either. The volume has to become 1,
        // since 0 would make an old sound silent.
        b.Raw(FourCC("SNVL"), chunk, nullptr, 0);
    }));
    EXPECT_EQ(empty->volume.Evaluate(h.pool), 1.0);
}

// The older Fade Screen record: wait, duration, colour, reverse and tint in
// the chunk's own 42 bytes.
std::vector<uint8_t> OlderFadeRecord(float alpha, double duration) {
    // Starts as zeros, so the unused bytes 1 to 7 between the wait flag and the duration have a
    // known value. The size is exact: one byte less and the record no longer counts.
    std::vector<uint8_t> record(42, 0);
    record[0] = 1;
    const auto d = Constant(duration);
    // The duration is a complete packed field in bytes 8 to 23, so an old record could also hold a
    // binding there. The colour follows directly in bytes 24 to 39 as four floats.
    std::memcpy(record.data() + 8, d.data(), 16);
    const float rgba[4] = {0.1f, 0.2f, 0.3f, alpha};
    std::memcpy(record.data() + 24, rgba, 16);
    record[40] = 1;
    // The tint flag in the last byte, 41. A new action has it on, so the 0 here shows that the
    // byte is read and not left at its default.
    record[41] = 0;
    return record;
}

// The old record has no place for a fade type or a mask switch, so both are derived. Alpha 0 gives
// a fade in, while 1 and 0.5 give a fade out. The mask is switched on when FDAI names an image,
// and stays off for "none" or without that chunk.
TEST_F(WorldFormsTest, OlderFadeRecordReadsItsTypeFromAlphaAndItsMaskFlagFromTheMask) {
    const struct {
        float alpha;
        const char* mask; // null: no 'FDAI'
        int32_t type;
        uint8_t useMask;
    } cases[] = {
        {1.0f, nullptr, FadeScreenAction::kFadeOut, 0},
        {0.0f, nullptr, FadeScreenAction::kFadeIn, 0},
        {0.5f, "masks/curtain.png", FadeScreenAction::kFadeOut, 1},
        {0.5f, "none", FadeScreenAction::kFadeOut, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask ? c.mask : "no mask chunk");
        const std::vector<uint8_t> record = OlderFadeRecord(c.alpha, 2.0);
        auto a = As<FadeScreenAction>(ReadBuilt(FadeScreenAction::kTypeCode, [&](ChunkBuilder& b) {
            // No FDTP child is added, and that is what makes the reader take the head's own bytes
            // as the older record.
            const int32_t chunk = b.Raw(FourCC("FDSC"), -1, record.data(), record.size());
            if (c.mask) b.Text(FourCC("FDAI"), chunk, c.mask);
        }));
        // Both derived values are checked first; the remaining ones come straight from fixed
        // offsets and are the same for every case.
        EXPECT_EQ(a->fadeType, c.type);
        EXPECT_EQ(a->useMask, c.useMask);
        EXPECT_EQ(a->wait, 1);
        EXPECT_EQ(a->reverse, 1);
        EXPECT_EQ(a->animateTint, 0);
        EXPECT_EQ(a->duration.Evaluate(h.pool), 2.0);
        // Blue is the third float of the colour, at byte 24 + 8 = 32, so reading it correctly also
        // confirms the offset.
        EXPECT_FLOAT_EQ(a->colour.b, 0.3f);
    }
}

// What a missing child means is fixed per child and can differ from what a new action starts with.
// A new Fade Screen is white with its tint on, but a stored one that lacks these children is black
// with its tint off. Do not replace one set of defaults by the other.
TEST_F(WorldFormsTest, MissingChildrenReadAsTheirDefaults) {
    const uint8_t zero = 0;
    auto fade = As<FadeScreenAction>(ReadBuilt(FadeScreenAction::kTypeCode, [&](ChunkBuilder& b) {
        const int32_t chunk = b.Raw(FourCC("FDSC"), -1, &zero, 1);
        // An empty FDTP selects the newer layout without giving a type. Without it the one-byte
        // head would be judged as an older record that is too short.
        b.Raw(FourCC("FDTP"), chunk, nullptr, 0);
    }));
    EXPECT_EQ(fade->fadeType, FadeScreenAction::kFadeOutIn);
    EXPECT_EQ(fade->wait, 1);
    EXPECT_EQ(fade->animateTint, 0);
    // Red is 0 and alpha 1: opaque black, not the white of a new action.
    EXPECT_EQ(fade->colour.r, 0.0f);
    EXPECT_EQ(fade->colour.a, 1.0f);
    auto stop = As<StopSoundAction>(
        ReadBuilt(StopSoundAction::kTypeCode, [&](ChunkBuilder& b) { b.Raw(FourCC("ATSM"), -1, &zero, 1); }));
    // A stored action without WAIT does not wait, although a new one does. The fade and the type
    // fall back to the same 0.5 and 1 that a new action has.
    EXPECT_EQ(stop->wait, 0);
    EXPECT_EQ(stop->fade, 0.5f);
    EXPECT_EQ(stop->stopCategory, 1);
    auto save = As<SaveGameAction>(
        ReadBuilt(SaveGameAction::kTypeCode, [&](ChunkBuilder& b) { b.Raw(FourCC("SAVE"), -1, &zero, 1); }));
    // Here the missing flag reads as 1, the opposite of Stop Sound above. The default for a
    // missing WAIT has to be looked up class by class.
    EXPECT_EQ(save->wait, 1);
    EXPECT_EQ(save->done, 0);
    EXPECT_EQ(save->slot.Evaluate(h.pool), 0.0);
    // A Shake Screen without its duration keeps everything.
    auto shake = As<ScreenShakeAction>(ReadBuilt(ScreenShakeAction::kTypeCode, [&](ChunkBuilder& b) {
        const int32_t chunk = b.Raw(FourCC("CSSA"), -1, &zero, 1);
        // Both values differ from a new action's, and both must be ignored: for this class a
        // missing CSDR means that none of the children are applied.
        b.Value(FourCC("WAIT"), chunk, uint8_t{1});
        b.Value(FourCC("CSTP"), chunk, int32_t{1});
    }));
    EXPECT_EQ(shake->wait, 0);
    EXPECT_EQ(shake->pattern, 0);
}

// A fixed record is taken whole or not at all. Each case removes the last byte and expects
// defaults, even where the bytes of the interesting values are still complete. For single children
// the same holds child by child.
TEST_F(WorldFormsTest, RecordsCutByOneByteKeepTheDefaults) {
    const uint64_t id = crate->GetUniqueId();
    uint8_t enable[16] = {};
    std::memcpy(enable, &id, 8);
    const int32_t disable = 1;
    std::memcpy(enable + 8, &disable, 4);
    // The uncut record is read first. Without this control, the defaults found below could also
    // come from a fixture that was wrong to begin with.
    auto whole = As<SetEnabledAction>(
        ReadBuilt(SetEnabledAction::kTypeCode, [&](ChunkBuilder& b) { b.Raw(FourCC("STEN"), -1, enable, 16); }));
    EXPECT_EQ(whole->target->GetValue(), id);
    EXPECT_EQ(whole->command, 1);
    // Fifteen bytes still contain the id and the command, which end at byte 11, and just one
    // padding byte is gone. The record is refused all the same, so nothing is read beyond its end.
    auto cut = As<SetEnabledAction>(
        ReadBuilt(SetEnabledAction::kTypeCode, [&](ChunkBuilder& b) { b.Raw(FourCC("STEN"), -1, enable, 15); }));
    EXPECT_EQ(cut->target->GetValue(), GameObjectReference::kNone);
    EXPECT_EQ(cut->command, 0);

    // With alpha 0 a complete record would read as a fade in. The type fade out and in, duration 0
    // and alpha 1 expected below are therefore those of an action that took nothing from it.
    const std::vector<uint8_t> record = OlderFadeRecord(0.0f, 2.0);
    auto fade = As<FadeScreenAction>(ReadBuilt(FadeScreenAction::kTypeCode, [&](ChunkBuilder& b) {
        b.Raw(FourCC("FDSC"), -1, record.data(), record.size() - 1);
    }));
    EXPECT_EQ(fade->fadeType, FadeScreenAction::kFadeOutIn);
    EXPECT_EQ(fade->duration.Evaluate(h.pool), 0.0);
    EXPECT_EQ(fade->colour.a, 1.0f);

    // Short references and numbers read as none and the constant default.
    auto path = As<FollowPathAction>(ReadBuilt(FollowPathAction::kTypeCode, [&](ChunkBuilder& b) {
        const uint8_t zero = 0;
        const int32_t chunk = b.Raw(FourCC("FPAC"), -1, &zero, 1);
        b.Raw(FourCC("FPTO"), chunk, &id, 7);
        // The temporary vector lives until the end of this statement, which covers the call.
        // Fifteen of sixteen bytes are passed, so the number 3 must not come through.
        b.Raw(FourCC("FPSP"), chunk, Constant(3.0).data(), 15);
        b.Raw(FourCC("FPTG"), chunk, &id, 7);
    }));
    EXPECT_EQ(path->target->GetValue(), GameObjectReference::kNone);
    EXPECT_EQ(path->path->GetValue(), GameObjectReference::kNone);
    // The speed becomes 0 and not the 1 of a new action, because the chunk is present but too
    // short to hold a packed field.
    EXPECT_EQ(path->speed.Evaluate(h.pool), 0.0);
    // A name without its NUL ends with the chunk.
    auto stop = As<StopSoundAction>(ReadBuilt(StopSoundAction::kTypeCode, [&](ChunkBuilder& b) {
        const uint8_t zero = 0;
        const int32_t chunk = b.Raw(FourCC("ATSM"), -1, &zero, 1);
        // The last argument leaves out the terminating NUL. The chunk's size then has to limit the
        // text; reading on to the next zero byte would run past the data.
        b.Text(FourCC("CHAN"), chunk, "steps", false);
    }));
    EXPECT_STREQ(stop->customCategory->CStr(), "steps");
}

// The counterpart for scenes, text, save UI and animation, built in the same way. The trace texts
// give the order of the children; defaults that were not set on the action appear in the fixtures
// too.
TEST_F(WorldFormsTest, LayoutsOfTheSceneTextAndAnimationClasses) {
    const uint64_t id = crate->GetUniqueId();
    const uint8_t zero = 0, one = 1;
    {
        SCOPED_TRACE("Change Scene: the name in its own data, then WAIT");
        Handle<ChangeSceneAction> x = As<ChangeSceneAction>(MakeAction(ChangeSceneAction::kTypeCode));
        x->sceneName = StringObject::Create(h.pool, "Hall.pls");
        // The scene's name is the content of the head chunk itself, not of a child. Text returns
        // the head's index, which goes straight in as the parent of WAIT.
        ExpectLayout(Handle<Action>(x),
                     [&](ChunkBuilder& b) { b.Value(FourCC("WAIT"), b.Text(FourCC("ATCS"), -1, "Hall.pls"), one); });
        // Without a name the head still needs content and holds a single zero byte, the same as an
        // empty text would.
        x->sceneName = Handle<StringObject>();
        ExpectLayout(Handle<Action>(x),
                     [&](ChunkBuilder& b) { b.Value(FourCC("WAIT"), b.Value(FourCC("ATCS"), -1, zero), one); });
    }
    {
        SCOPED_TRACE("Spawn Snippet: POSX, POSY, then SNPH");
        Handle<SpawnSnippetAction> x = As<SpawnSnippetAction>(MakeAction(SpawnSnippetAction::kTypeCode));
        x->x = Bound(hp);
        x->y = ValueField::Constant(2.0);
        ExpectLayout(Handle<Action>(x), [&](ChunkBuilder& b) {
            const int32_t c = b.Value(FourCC("ATSS"), -1, zero);
            const std::vector<uint8_t> bx = Field(hp, 0), by = Constant(2.0);
            b.Raw(FourCC("POSX"), c, bx.data(), 16);
            b.Raw(FourCC("POSY"), c, by.data(), 16);
            // The snippet is stored after the position, and a missing one as "none", like the
            // other assets.
            b.Text(FourCC("SNPH"), c, "none");
        });
        // The same action again, now with a snippet. Everything before SNPH has to stay as it was.
        x->snippet = h.root->assetDatabase->FindOrAddEmpty<SnippetAsset>("Crate.snip");
        ExpectLayout(Handle<Action>(x), [&](ChunkBuilder& b) {
            const int32_t c = b.Value(FourCC("ATSS"), -1, zero);
            const std::vector<uint8_t> bx = Field(hp, 0), by = Constant(2.0);
            b.Raw(FourCC("POSX"), c, bx.data(), 16);
            b.Raw(FourCC("POSY"), c, by.data(), 16);
            b.Text(FourCC("SNPH"), c, "Crate.snip");
        });
    }
    {
        SCOPED_TRACE("Destroy Object and Set Parent");
        Handle<DestroyObjectAction> d = As<DestroyObjectAction>(MakeAction(DestroyObjectAction::kTypeCode));
        d->target->SetValue(id);
        // The inner call adds the head and returns its index, which becomes the parent of the SETO
        // child. The nesting guarantees that the head is added first.
        ExpectLayout(Handle<Action>(d),
                     [&](ChunkBuilder& b) { b.Value(FourCC("SETO"), b.Value(FourCC("KILO"), -1, zero), id); });
        Handle<SetParentAction> p = As<SetParentAction>(MakeAction(SetParentAction::kTypeCode));
        // The child and its new parent are two references of equal size; one gets a reserved value
        // and the other a real id, so their order is checked.
        p->target->SetValue(GameObjectReference::kThis);
        p->newParent->SetValue(id);
        ExpectLayout(Handle<Action>(p), [&](ChunkBuilder& b) {
            const int32_t c = b.Value(FourCC("ATSP"), -1, zero);
            b.Value(FourCC("TARG"), c, uint64_t{GameObjectReference::kThis});
            b.Value(FourCC("PRNT"), c, id);
        });
    }
    {
        SCOPED_TRACE("Set Text: the 16-byte record, then STTI");
        Handle<SetTextAction> x = As<SetTextAction>(MakeAction(SetTextAction::kTypeCode));
        x->target->SetValue(id);
        x->waitFlag = 1;
        x->textKey = "greeting";
        ExpectLayout(Handle<Action>(x), [&](ChunkBuilder& b) {
            // A fixed record of 16 bytes: the target's id in 0 to 7, the wait flag in 8 and zeros
            // up to 15. The text key has no fixed length and therefore follows as a child of the
            // record.
            std::vector<uint8_t> record(16, 0);
            Put(record, 0, id);
            record[8] = 1;
            b.Text(FourCC("STTI"), b.Raw(FourCC("ATST"), -1, record.data(), 16), "greeting");
        });
    }
    {
        SCOPED_TRACE("Control Dialog: TGTO, ACTN, BRCH, LABL");
        Handle<DialogAction> x = As<DialogAction>(MakeAction(DialogAction::kTypeCode));
        x->target->SetValue(id);
        x->operation = 1;
        x->label = StringObject::Create(h.pool, "End");
        ExpectLayout(Handle<Action>(x), [&](ChunkBuilder& b) {
            const int32_t c = b.Value(FourCC("DIAL"), -1, zero);
            b.Value(FourCC("TGTO"), c, id);
            b.Value(FourCC("ACTN"), c, int32_t{1});
            // The choice is written even though the operation is 1; the layout does not depend on
            // the operation.
            b.Number(FourCC("BRCH"), c, 0.0);
            b.Text(FourCC("LABL"), c, "End");
        });
    }
    {
        SCOPED_TRACE("Setup Save UI: SLOT, FILL, EMPY, DATE");
        Handle<SetupSaveGameUIAction> x = As<SetupSaveGameUIAction>(MakeAction(SetupSaveGameUIAction::kTypeCode));
        x->slot = ValueField::Constant(2.0);
        // Just one of the three references is set. The other two are still written, as 0, so the
        // chunk keeps the same four children whatever is filled in.
        x->emptyObject->SetValue(id);
        ExpectLayout(Handle<Action>(x), [&](ChunkBuilder& b) {
            const int32_t c = b.Value(FourCC("SVUI"), -1, zero);
            b.Number(FourCC("SLOT"), c, 2.0);
            b.Value(FourCC("FILL"), c, uint64_t{0});
            b.Value(FourCC("EMPY"), c, id);
            b.Value(FourCC("DATE"), c, uint64_t{0});
        });
    }
    {
        SCOPED_TRACE("Animate: the thirteen children in order");
        Handle<AnimateAction> x = As<AnimateAction>(MakeAction(AnimateAction::kTypeCode));
        x->target->SetValue(id);
        x->targetProperty = 6;
        x->duration = ValueField::Constant(1.5);
        ExpectLayout(Handle<Action>(x), [&](ChunkBuilder& b) {
            const int32_t c = b.Value(FourCC("ANAC"), -1, zero);
            // The default for both colours of a new action. A stored action that lacks the colour
            // children reads as black instead, so these must be written even when unchanged.
            const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            b.Value(FourCC("WAIT"), c, zero);
            // Besides giving the mode, this child marks the newer layout: the older form keeps its
            // values in a 113-byte head and has no ANMO.
            b.Value(FourCC("ANMO"), c, zero);
            b.Value(FourCC("ANTO"), c, id);
            // The target variable takes its full 16 bytes even in mode 0, where the target object
            // is given by ANTO.
            b.Number(FourCC("TVAR"), c, 0.0);
            b.Value(FourCC("ANTG"), c, int32_t{6});
            b.Value(FourCC("ANCV"), c, int32_t{0});
            b.Value(FourCC("ANLP"), c, int32_t{0});
            b.Number(FourCC("ANDR"), c, 1.5);
            b.Number(FourCC("ANSV"), c, 0.0);
            b.Number(FourCC("ANEV"), c, 0.0);
            b.Raw(FourCC("ANSC"), c, white, 16);
            b.Raw(FourCC("ANEC"), c, white, 16);
            b.Value(FourCC("ANRD"), c, zero);
        });
    }
    {
        SCOPED_TRACE("Control Animation: SETO, ANLP, SEAF, ANSL");
        Handle<SetAnimationFrameAction> x = As<SetAnimationFrameAction>(MakeAction(SetAnimationFrameAction::kTypeCode));
        x->target->SetValue(id);
        ExpectLayout(Handle<Action>(x), [&](ChunkBuilder& b) {
            const int32_t c = b.Value(FourCC("STAF"), -1, zero);
            b.Value(FourCC("SETO"), c, id);
            // The tag ANLP also occurs under Animate, where a new action writes 0. A tag gets its
            // meaning from the head chunk it belongs to, so the two must not share a default.
            b.Value(FourCC("ANLP"), c, int32_t{2});
            b.Number(FourCC("SEAF"), c, 0.0);
            // -1 stands for no clip. It is a signed value and has to keep its four bytes.
            b.Value(FourCC("ANSL"), c, int32_t{-1});
        });
    }
    {
        SCOPED_TRACE("Set Text Database: TDBT, then DBTX");
        ExpectLayout(MakeAction(SetTextDatabaseAction::kTypeCode), [&](ChunkBuilder& b) {
            const int32_t c = b.Value(FourCC("ATDB"), -1, zero);
            // The new action is written unchanged, so this also pins the default name "Default"
            // and the type 0.
            b.Value(FourCC("TDBT"), c, int32_t{0});
            b.Text(FourCC("DBTX"), c, "Default");
        });
    }
    {
        SCOPED_TRACE("Paginate Text: PTTK between PTST and PTCC");
        Handle<PaginateTextAction> x = As<PaginateTextAction>(MakeAction(PaginateTextAction::kTypeCode));
        // The click target is left unset and is stored as 0. PTST and PTMC are single bytes, while
        // both references take eight.
        x->textBox->SetValue(id);
        x->textKey = "greeting";
        ExpectLayout(Handle<Action>(x), [&](ChunkBuilder& b) {
            const int32_t c = b.Value(FourCC("ATPG"), -1, zero);
            b.Value(FourCC("WAIT"), c, one);
            b.Value(FourCC("PTTB"), c, id);
            b.Value(FourCC("PTST"), c, zero);
            b.Text(FourCC("PTTK"), c, "greeting");
            b.Value(FourCC("PTCC"), c, uint64_t{0});
            // The last child, and also the marker that tells this layout from the 25-byte record.
            b.Value(FourCC("PTMC"), c, zero);
        });
    }
}

// Reads the fixed records that came before the child chunks, each at its full size and then one
// byte short. A short one must leave an action that writes the same bytes as a new one. The last
// block covers children missing from the scene and text database chunks.
TEST_F(WorldFormsTest, OlderAnimationAndPagingRecordsAndMissingSceneChildren) {
    const uint64_t id = crate->GetUniqueId();
    const uint8_t zero = 0;
    {
        SCOPED_TRACE("the 113-byte Animate record");
        // Layout: three single bytes for property, curve and loop type, then from byte 8 four
        // packed fields of 16 bytes, two colours from 72, the target at 104 and the wait flag at
        // 112. That makes 113 bytes; bytes 3 to 7 stay zero.
        std::vector<uint8_t> record(AnimateAction::kOldRecordSize, 0);
        record[0] = 3;
        record[1] = 2;
        record[2] = 1;
        const std::vector<uint8_t> duration = Constant(2.5), skipped = Constant(9.0), start = Constant(-1.0),
                                   end = Field(hp, 0);
        std::memcpy(record.data() + 8, duration.data(), 16);
        // The field at byte 24 has no counterpart in the action. It gets 9 so that a reader which
        // forgets to step over it would report 9 as the start value instead of -1.
        std::memcpy(record.data() + 24, skipped.data(), 16);
        std::memcpy(record.data() + 40, start.data(), 16);
        std::memcpy(record.data() + 56, end.data(), 16);
        const float colors[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
        std::memcpy(record.data() + 72, colors, 32);
        Put(record, 104, id);
        record[112] = 1;
        Handle<AnimateAction> x = As<AnimateAction>(
            ReadBack(AnimateAction::kTypeCode,
                     Build([&](ChunkBuilder& b) { b.Raw(FourCC("ANAC"), -1, record.data(), record.size()); })));
        EXPECT_EQ(x->targetProperty, 3);
        EXPECT_EQ(x->curve, 2);
        EXPECT_EQ(x->loopType, 1);
        EXPECT_DOUBLE_EQ(x->duration.constant, 2.5);
        EXPECT_DOUBLE_EQ(x->startValue.constant, -1.0);
        // The end value is bound, not constant, which shows that old records go through the same
        // unpacking as new ones.
        EXPECT_EQ(x->endValue.variableId, hp);
        // The first and the last of the eight floats. Both being right means that the colours
        // start at byte 72 and end at 103.
        EXPECT_FLOAT_EQ(x->startColor.r, 0.1f);
        EXPECT_FLOAT_EQ(x->endColor.a, 0.8f);
        EXPECT_EQ(x->target->GetValue(), id);
        EXPECT_EQ(x->waitFlag, 1);
        // The old record has no place for these two, so they must come out as 0.
        EXPECT_EQ(x->mode, 0);
        EXPECT_EQ(x->animateWhenDisabled, 0);

        // Cut by one byte: the record counts as missing.
        record.pop_back();
        Handle<AnimateAction> cut = As<AnimateAction>(
            ReadBack(AnimateAction::kTypeCode,
                     Build([&](ChunkBuilder& b) { b.Raw(FourCC("ANAC"), -1, record.data(), record.size()); })));
        // Comparing bytes covers all stored values at once. It also tells the two kinds of default
        // apart: a new action has white colours, while the newer layout without colour children
        // would give black.
        EXPECT_EQ(Written(Handle<Action>(cut)), Written(MakeAction(AnimateAction::kTypeCode)));
    }
    {
        SCOPED_TRACE("Animate without colours is opaque black");
        Handle<AnimateAction> x =
            As<AnimateAction>(ReadBack(AnimateAction::kTypeCode, Build([&](ChunkBuilder& b) {
                                           // ANMO is needed to select the newer layout; only then
                                           // are the absent ANSC and ANEC judged as missing
                                           // colours.
                                           b.Value(FourCC("ANMO"), b.Value(FourCC("ANAC"), -1, zero), uint8_t{1});
                                       })));
        EXPECT_EQ(x->mode, 1);
        for (const Color& c : {x->startColor, x->endColor}) {
            EXPECT_FLOAT_EQ(c.r, 0.0f);
            EXPECT_FLOAT_EQ(c.g, 0.0f);
            EXPECT_FLOAT_EQ(c.b, 0.0f);
            EXPECT_FLOAT_EQ(c.a, 1.0f);
        }
    }
    {
        SCOPED_TRACE("the 24-byte Control Animation record");
        std::vector<uint8_t> record(SetAnimationFrameAction::kOldRecordSize, 0);
        // Layout: the target's id in bytes 0 to 7, then the frame as a packed field in 8 to 23, 24
        // bytes in all.
        Put(record, 0, id);
        const std::vector<uint8_t> frame = Constant(4.0);
        std::memcpy(record.data() + 8, frame.data(), 16);
        Handle<SetAnimationFrameAction> x = As<SetAnimationFrameAction>(
            ReadBack(SetAnimationFrameAction::kTypeCode,
                     Build([&](ChunkBuilder& b) { b.Raw(FourCC("STAF"), -1, record.data(), record.size()); })));
        EXPECT_EQ(x->target->GetValue(), id);
        EXPECT_DOUBLE_EQ(x->frame.constant, 4.0);
        // The old record could do nothing but set a frame, so the command is implied. It differs
        // from the one a new action has, which is why reading has to set it.
        EXPECT_EQ(x->command, SetAnimationFrameAction::kSetFrame);
        EXPECT_EQ(x->clip, -1);
        record.pop_back();
        Handle<Action> cut =
            ReadBack(SetAnimationFrameAction::kTypeCode,
                     Build([&](ChunkBuilder& b) { b.Raw(FourCC("STAF"), -1, record.data(), record.size()); }));
        EXPECT_EQ(Written(cut), Written(MakeAction(SetAnimationFrameAction::kTypeCode)));
    }
    {
        SCOPED_TRACE("the 25-byte Paginate Text record");
        std::vector<uint8_t> record(PaginateTextAction::kOldRecordSize, 0);
        // Layout: the text box at 0, the wait flag at 8, the click target at 16 and the block flag
        // at 24, 25 bytes in all. Bytes 9 to 15 are a gap that lines the second reference up on
        // eight bytes.
        Put(record, 0, id);
        // Written out although it is already zero: a new action waits, so the 0 read back shows
        // that this byte is used.
        record[8] = 0;
        Put(record, 16, uint64_t{GameObjectReference::kThis});
        record[24] = 1;
        Handle<PaginateTextAction> x = As<PaginateTextAction>(
            ReadBack(PaginateTextAction::kTypeCode,
                     Build([&](ChunkBuilder& b) { b.Raw(FourCC("ATPG"), -1, record.data(), record.size()); })));
        EXPECT_EQ(x->textBox->GetValue(), id);
        EXPECT_EQ(x->waitFlag, 0);
        EXPECT_EQ(x->clickToContinue->GetValue(), GameObjectReference::kThis);
        EXPECT_EQ(x->blockClicks, 1);
        // Neither the set-text switch nor a text key exists in the old record; the action keeps 0
        // and an empty key.
        EXPECT_EQ(x->setText, 0);
        EXPECT_EQ(x->textKey, "");
        record.pop_back();
        Handle<Action> cut =
            ReadBack(PaginateTextAction::kTypeCode,
                     Build([&](ChunkBuilder& b) { b.Raw(FourCC("ATPG"), -1, record.data(), record.size()); }));
        EXPECT_EQ(Written(cut), Written(MakeAction(PaginateTextAction::kTypeCode)));
    }
    {
        SCOPED_TRACE("Change Scene without WAIT waits; Set Text Database without DBTX is Default");
        Handle<ChangeSceneAction> change = As<ChangeSceneAction>(ReadBack(
            ChangeSceneAction::kTypeCode, Build([&](ChunkBuilder& b) { b.Text(FourCC("ATCS"), -1, "Hall.pls"); })));
        // A missing WAIT means waiting here, in line with what a new action writes, unlike Stop
        // Sound.
        EXPECT_EQ(change->waitFlag, 1);
        EXPECT_STREQ(change->sceneName->CStr(), "Hall.pls");
        // Reading the name also sets the asset handle, so the action needs no further call to have
        // one.
        EXPECT_TRUE(change->sceneAsset.IsValid());
        Handle<SetTextDatabaseAction> database = As<SetTextDatabaseAction>(ReadBack(
            SetTextDatabaseAction::kTypeCode,
            Build([&](ChunkBuilder& b) { b.Value(FourCC("TDBT"), b.Value(FourCC("ATDB"), -1, zero), int32_t{1}); })));
        EXPECT_EQ(database->databaseName, "Default");
        EXPECT_EQ(database->setType, 1);
    }
}

// Every fixed record and reference cut by one byte counts as missing, and a
// text without its NUL ends at the chunk's end; clean under ASan.
TEST_F(WorldFormsTest, SceneAndTextRecordsCutShortKeepTheDefaults) {
    const uint64_t id = crate->GetUniqueId();
    const uint8_t zero = 0;
    {
        SCOPED_TRACE("the 16-byte Set Text record");
        // Fifteen bytes hold the id and the wait flag completely, and just padding is missing. The
        // record must be refused anyway.
        std::vector<uint8_t> record(SetTextAction::kRecordSize - 1, 0);
        Put(record, 0, id);
        record[8] = 1;
        Handle<SetTextAction> x =
            As<SetTextAction>(ReadBack(SetTextAction::kTypeCode, Build([&](ChunkBuilder& b) {
                                           const int32_t c = b.Raw(FourCC("ATST"), -1, record.data(), record.size());
                                           // This child is intact, but it belongs to a refused
                                           // record and must not be applied either: the key stays
                                           // empty.
                                           b.Text(FourCC("STTI"), c, "greeting");
                                       })));
        EXPECT_EQ(x->target->GetValue(), GameObjectReference::kNone);
        EXPECT_EQ(x->waitFlag, 0);
        EXPECT_EQ(x->textKey, "");
    }
    {
        SCOPED_TRACE("8-byte references cut to 7");
        // Bytes other than zero, so that a reader which copied the seven it has would end up with
        // an id that is not 0.
        const std::vector<uint8_t> seven(7, 0x11);
        struct Cut {
            uint32_t code;
            // At most three tags are given per row. The remaining pointers are null by aggregate
            // initialisation and end the loop over the tags.
            const char* tags[4];
        };
        const Cut cuts[] = {
            {DestroyObjectAction::kTypeCode, {"SETO"}},
            {SetParentAction::kTypeCode, {"TARG", "PRNT"}},
            {DialogAction::kTypeCode, {"TGTO"}},
            {SetupSaveGameUIAction::kTypeCode, {"FILL", "EMPY", "DATE"}},
            {AnimateAction::kTypeCode, {"ANMO", "ANTO"}},
            {SetAnimationFrameAction::kTypeCode, {"SETO"}},
            {PaginateTextAction::kTypeCode, {"PTMC", "PTTB", "PTCC"}},
        };
        for (const Cut& c : cuts) {
            SCOPED_TRACE(TagText(c.code));
            // A reference cut short reads as none.
            const uint64_t none = 0;
            // Builds the chunk once with cut references and once with references stored as 0. If a
            // cut one counts as none, the two actions write the same bytes.
            auto read = [&](bool cutShort) {
                return ReadBack(c.code, Build([&](ChunkBuilder& b) {
                                    const int32_t chunk = b.Value(c.code, -1, zero);
                                    for (const char* tag : c.tags) {
                                        if (!tag) break;
                                        // The tags come from the table as strings and have to be
                                        // converted at run time before they can be compared with
                                        // the FourCC constants.
                                        const uint32_t code = StringToFourCC(tag);
                                        // The form markers stay whole bytes.
                                        if (code == FourCC("ANMO") || code == FourCC("PTMC")) {
                                            // Without an intact marker the one-byte head would be
                                            // taken for an older record that is too short. The
                                            // references would then not be looked at, and the
                                            // comparison would pass without testing them.
                                            b.Value(code, chunk, zero);
                                        } else if (cutShort) {
                                            b.Raw(code, chunk, seven.data(), seven.size());
                                        } else {
                                            b.Value(code, chunk, none);
                                        }
                                    }
                                }));
            };
            const std::vector<uint8_t> cut = Written(read(true));
            // Comparing the two results with each other, not with a new action, keeps out the
            // values whose missing-child default differs from a new action's.
            EXPECT_EQ(cut, Written(read(false))) << Dump(cut);
        }
    }
    {
        SCOPED_TRACE("texts without their NUL");
        Handle<ChangeSceneAction> change = As<ChangeSceneAction>(
            ReadBack(ChangeSceneAction::kTypeCode,
                     Build([&](ChunkBuilder& b) { b.Text(FourCC("ATCS"), -1, "Hall.pls", false); })));
        EXPECT_STREQ(change->sceneName->CStr(), "Hall.pls");
        Handle<SetTextDatabaseAction> database = As<SetTextDatabaseAction>(
            ReadBack(SetTextDatabaseAction::kTypeCode, Build([&](ChunkBuilder& b) {
                         b.Text(FourCC("DBTX"), b.Value(FourCC("ATDB"), -1, zero), "French", false);
                     })));
        EXPECT_EQ(database->databaseName, "French");
        Handle<SpawnSnippetAction> spawn = As<SpawnSnippetAction>(
            ReadBack(SpawnSnippetAction::kTypeCode, Build([&](ChunkBuilder& b) {
                         b.Text(FourCC("SNPH"), b.Value(FourCC("ATSS"), -1, zero), "Crate.snip", false);
                     })));
        // The next line dereferences the snippet, so the test has to stop if the name led to no
        // asset.
        ASSERT_TRUE(spawn->snippet.IsValid());
        EXPECT_STREQ(spawn->snippet->GetName(), "Crate.snip");
    }
}

// The option lists and field conversions the inspector sees, refreshed from
// the running game when the descriptor is asked for.
TEST_F(WorldFormsTest, InspectorFieldsFollowTheGame) {
    // Copies the options of one field into strings of its own. The descriptor can be refreshed
    // when it is next asked for, so keeping pointers to its texts could leave stale entries in the
    // comparison.
    auto options = [](const Handle<Action>& action, int32_t index) {
        const FieldDescriptor& field = action->GetDescriptor()->fields[index];
        std::vector<std::string> out;
        for (uint32_t i = 0; i < field.optionCount; ++i)
            out.emplace_back(field.options[i]);
        return out;
    };
    h.root->GetTextDatabase()->SetText("farewell", "Bye");
    const std::vector<std::string> keys = {"greeting", "farewell"};
    // The index is the field's position in the descriptor: the text key is field 2 for Set Text
    // and field 3 for Paginate Text. The keys are expected in the order they were added.
    EXPECT_EQ(options(MakeAction(SetTextAction::kTypeCode), 2), keys);
    EXPECT_EQ(options(MakeAction(PaginateTextAction::kTypeCode), 3), keys);

    {
        SCOPED_TRACE("Set Text Database: names, an index for the name, a clamped choice");
        // Called for its effect: asking for a database by name adds it, and afterwards the list
        // has two names, with French second.
        h.root->textDatabaseManager->GetDatabase("French");
        Handle<Action> a = MakeAction(SetTextDatabaseAction::kTypeCode);
        const std::vector<std::string> names = options(a, 0);
        ASSERT_EQ(names.size(), 2u);
        EXPECT_EQ(names[1], "French");
        EXPECT_EQ(options(a, 1), (std::vector<std::string>{"Set database", "Push database on stack"}));
        As<SetTextDatabaseAction>(a)->databaseName = "French";
        FieldValue* fields = a->GetFields(false);
        // The action stores the name but the inspector shows a list, so the value is the position
        // of the name: French is 1.
        EXPECT_EQ(fields[0].value.i, 1);
        // One value beyond each end of the list. Both give the first entry, so the choice is not
        // moved to the nearest one: 99 yields names[0] and not names[1].
        for (int32_t chosen : {99, -1}) {
            // With true the caller gets its own copy to edit and has to release it with
            // FreeFieldValues; the values from GetFields(false) are only read here and not freed.
            FieldValue* copy = a->GetFields(true);
            copy[0].value.i = chosen;
            ASSERT_TRUE(a->SetFields(copy));
            FreeFieldValues(copy, a->GetDescriptor());
            EXPECT_EQ(As<SetTextDatabaseAction>(a)->databaseName, names[0]);
            // A name that is in no list shows as -1. It also takes the name away from names[0], so
            // the next pass has to set it again to succeed.
            As<SetTextDatabaseAction>(a)->databaseName = "Nowhere";
            EXPECT_EQ(a->GetFields(false)[0].value.i, -1);
        }
    }
    {
        SCOPED_TRACE("Control Animation: the target's clips by name");
        Handle<FrameAnimationComponent> clips = crate->AddComponent<FrameAnimationComponent>();
        clips->CreateSequence("walk");
        clips->CreateSequence("jump");
        Handle<Action> a = MakeAction(SetAnimationFrameAction::kTypeCode);
        // Set before the options are asked for: the list is built from the clips of the object
        // that the target refers to.
        As<SetAnimationFrameAction>(a)->target->SetValue(crate->GetUniqueId());
        EXPECT_EQ(options(a, 3), (std::vector<std::string>{"walk", "jump"}));
        EXPECT_STREQ(FieldText(a->GetFields(false)[3]), "walk");
        const struct {
            const char* typed;
            int32_t clip;
        } picks[] = {{"jump", 1}, {"JUMP", 0}, {"walk", 0}};
        // The order of the picks matters. "jump" first moves the clip to 1, so the 0 after "JUMP"
        // shows that names are compared with case and that an unknown one selects the first clip;
        // it is not just an unchanged value.
        for (const auto& pick : picks) {
            FieldValue* copy = a->GetFields(true);
            SetFieldText(copy[3], pick.typed);
            ASSERT_TRUE(a->SetFields(copy));
            FreeFieldValues(copy, a->GetDescriptor());
            EXPECT_EQ(As<SetAnimationFrameAction>(a)->clip, pick.clip) << pick.typed;
        }
        // An index beyond the two clips must give an empty text instead of reading past the list.
        As<SetAnimationFrameAction>(a)->clip = 5;
        EXPECT_STREQ(FieldText(a->GetFields(false)[3]), "");
    }
    {
        SCOPED_TRACE("Change Scene: no name shows (none); a path becomes the registry key");
        // Paths that start with this folder are shortened to the part after it, which is the name
        // the asset is registered under.
        h.root->assetDatabase->SetBaseFolder("/project/");
        Handle<Action> a = MakeAction(ChangeSceneAction::kTypeCode);
        EXPECT_STREQ(FieldText(a->GetFields(false)[1]), "(none)");
        // Editing only the wait flag sends "(none)" back: still no scene.
        FieldValue* unchanged = a->GetFields(true);
        unchanged[0].value.b = 0;
        ASSERT_TRUE(a->SetFields(unchanged));
        FreeFieldValues(unchanged, a->GetDescriptor());
        EXPECT_EQ(As<ChangeSceneAction>(a)->waitFlag, 0);
        // The placeholder is plain text to the field, so it has to be recognised; otherwise a
        // scene called "(none)" would be stored and registered.
        EXPECT_FALSE(As<ChangeSceneAction>(a)->sceneName.IsValid());
        EXPECT_FALSE(As<ChangeSceneAction>(a)->sceneAsset.IsValid());
        EXPECT_STREQ(a->Describe()->CStr(), "Change scene to ???");
        FieldValue* copy = a->GetFields(true);
        SetFieldText(copy[1], "/project/Levels/Hall.pls");
        ASSERT_TRUE(a->SetFields(copy));
        // Freed before the checks below, so the action has to hold its own text and not a pointer
        // into the copy.
        FreeFieldValues(copy, a->GetDescriptor());
        EXPECT_STREQ(As<ChangeSceneAction>(a)->sceneName->CStr(), "Levels/Hall.pls");
        ASSERT_TRUE(As<ChangeSceneAction>(a)->sceneAsset.IsValid());
        // Choosing a scene registers the asset but does not load it; an edit in the inspector
        // needs the name and nothing of the scene's content.
        EXPECT_FALSE(As<ChangeSceneAction>(a)->sceneAsset->IsLoaded());
    }
}

} // namespace
} // namespace PL
