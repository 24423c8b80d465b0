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
#include "engine/scene/Project.h"
#include "engine/text/SaveGameAction.h"
#include "support/ActionHarness.h"
#include "tests/engine/scene/SceneFileSupport.h"
#include "StoredFormSupport.h"

namespace PL {
namespace {

using test::As;
using test::Constant;
using test::Field;
using test::PlayHarness;

// A play root with scene variables, a named object with a variable of its
// own, a second named object, two project clocks and registered assets.
class WorldFormsTest : public ::testing::Test {
protected:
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
        slowClock = h.root->project->GetTimeScale(1).clockId;
        theme = h.root->assetDatabase->FindOrAdd<SoundAsset>("music/theme.wav");
        curtain = h.root->assetDatabase->FindOrAdd<ImageAsset>("masks/curtain.png");
    }

    Handle<Action> MakeAction(uint32_t code) const { return test::MakeAction(code, h.pool); }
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
    // Builds the archive chunk by chunk and reads it into a new action.
    Handle<Action> ReadBuilt(uint32_t code, const std::function<void(ChunkBuilder&)>& build) const {
        Handle<Archive> archive = NewObject<Archive>(h.pool);
        ChunkBuilder b(archive);
        build(b);
        return ReadBack(code, ImageOf(*archive));
    }
    void ExpectLayout(const Handle<Action>& action, const std::function<void(ChunkBuilder&)>& build) const {
        Handle<Archive> fixture = NewObject<Archive>(h.pool);
        ChunkBuilder b(fixture);
        build(b);
        const std::vector<uint8_t> expected = ImageOf(*fixture);
        const std::vector<uint8_t> written = Written(action);
        EXPECT_EQ(written, expected) << Dump(written) << "\n--- expected\n" << Dump(expected);
    }

    static void ExpectSameFields(const Handle<Action>& a, const Handle<Action>& b) { test::ExpectSameFields(a, b); }

    PlayHarness h;
    Handle<GameObject> crate, rail;
    Handle<SoundAsset> theme;
    Handle<ImageAsset> curtain;
    uint64_t hp = 0, max = 0, own = 0, slowClock = 0;
};

TEST_F(WorldFormsTest, EveryClassRoundTrips) {
    struct Row {
        uint32_t code;
        std::function<void(const Handle<Action>&)> set;
    };
    const uint64_t id = crate->GetUniqueId();
    const Row rows[] = {
        // System, layers and triggers.
        {QuitAction::kTypeCode, nullptr},
        {OpenURLAction::kTypeCode, [&](const Handle<Action>& a) { As<OpenURLAction>(a)->url->Set("https://x.org/?a=1"); }},
        {AdjustWindowAction::kTypeCode, [&](const Handle<Action>& a) { As<AdjustWindowAction>(a)->windowMode = 1; }},
        {SetMouseVisibilityAction::kTypeCode,
         [&](const Handle<Action>& a) { As<SetMouseVisibilityAction>(a)->visible = 0; }},
        {ShowAdAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<ShowAdAction>(a);
             x->wait = 0;
             x->placement->Set("level-end");
             PlayHarness::AddProbe(x->reward, "r");
             PlayHarness::AddProbe(x->otherwise, "e");
         }},
        {SendTriggerAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<SendTriggerAction>(a);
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
             x->clock = slowClock;
             x->timeScale = ValueField::Constant(0.25);
         }},
        // Scenes, text, save UI, animation
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(TagText(row.code));
        Handle<Action> action = MakeAction(row.code);
        ASSERT_TRUE(action.IsValid());
        if (row.set) row.set(action);
        const std::vector<uint8_t> image = Written(action);
        Handle<Action> back = ReadBack(row.code, image);
        ExpectSameFields(action, back);
        const std::vector<uint8_t> again = Written(back);
        EXPECT_EQ(again, image) << Dump(image) << "\n---\n" << Dump(again);
        // The row changed what a new action writes (classes without fields aside).
        if (row.set) {
            EXPECT_NE(Written(MakeAction(row.code)), image);
        }
    }
}

TEST_F(WorldFormsTest, NewActionsDescribe) {
    struct Row {
        uint32_t code;
        std::function<void(const Handle<Action>&)> set; // may be empty
        const char* text;
    };
    const Row rows[] = {
        {PlaySoundAction::kTypeCode, nullptr, "Play ??? as Sound Effect"},
        {StopSoundAction::kTypeCode, nullptr, "Stop Music"},
        {StopSoundAction::kTypeCode, [](const Handle<Action>& a) { As<StopSoundAction>(a)->customCategory->Set("steps"); },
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
             As<SetEnabledAction>(a)->target->SetValue(crate->GetUniqueId());
             As<SetEnabledAction>(a)->command = 2;
         },
         "Toggle Crate"},
        {SaveGameAction::kTypeCode,
         [](const Handle<Action>& a) {
             As<SaveGameAction>(a)->slot = ValueField::Constant(2.9);
             As<SaveGameAction>(a)->operation = 1;
         },
         "Restore game in slot 2"},
        {SetClockAction::kTypeCode,
         [&](const Handle<Action>& a) {
             As<SetClockAction>(a)->clock = slowClock;
             As<SetClockAction>(a)->timeScale = ValueField::Constant(0.5);
         },
         "Set Slow clock's time scale to 0.5"},
        // Scenes, text, save UI, animation
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        Handle<Action> action = MakeAction(row.code);
        ASSERT_TRUE(action.IsValid());
        if (row.set) row.set(action);
        Handle<StringObject> text = action->Describe();
        ASSERT_TRUE(text.IsValid());
        EXPECT_STREQ(text->CStr(), row.text);
    }
}

TEST_F(WorldFormsTest, DescriptionsThatKeepOrHaveNoText) {
    // Load Meta Data has no text of its own: the last one stays.
    Handle<SaveGameAction> save = As<SaveGameAction>(MakeAction(SaveGameAction::kTypeCode));
    EXPECT_STREQ(save->Describe()->CStr(), "Save game in slot 0");
    save->operation = SaveGameAction::kLoadMetaData;
    save->slot = ValueField::Constant(5.0);
    EXPECT_STREQ(save->Describe()->CStr(), "Save game in slot 0");
    EXPECT_FALSE(MakeAction(SyncAchievementsAction::kTypeCode)->Describe().IsValid());
    // Move Camera's field keeps both blanks after the first full stop.
    Handle<Action> camera = MakeAction(CameraAction::kTypeCode);
    EXPECT_STREQ(FieldText(camera->GetFields(false)[0]),
                 "This action is no longer used.  Use the Camera component to animate the camera instead.");
}

TEST_F(WorldFormsTest, LayoutsOfTheSoundScreenObjectAndGameStateClasses) {
    const uint8_t zero = 0;
    const uint64_t id = crate->GetUniqueId();
    {
        auto a = As<PlaySoundAction>(MakeAction(PlaySoundAction::kTypeCode));
        a->sound = theme;
        a->playAs = 1;
        a->crossFade = 0.5f;
        ExpectLayout(a, [&](ChunkBuilder& b) {
            const int32_t chunk = b.Raw(FourCC("ATPS"), -1, &zero, 1);
            b.Value(FourCC("WAIT"), chunk, uint8_t{0});
            b.Value(FourCC("SMPL"), chunk, int32_t{1});
            b.Value(FourCC("SNCF"), chunk, 0.5f);
            b.Number(FourCC("SNVV"), chunk, 1.0);
            b.Text(FourCC("SDAI"), chunk, "music/theme.wav");
        });
    }
    {
        auto a = As<StopSoundAction>(MakeAction(StopSoundAction::kTypeCode));
        a->customCategory->Set("steps");
        ExpectLayout(a, [&](ChunkBuilder& b) {
            const int32_t chunk = b.Raw(FourCC("ATSM"), -1, &zero, 1);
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
            const auto v = Field(hp, 0);
            b.Raw(FourCC("SVAV"), chunk, v.data(), 16);
        });
    }
    {
        auto a = As<FadeScreenAction>(MakeAction(FadeScreenAction::kTypeCode));
        a->duration = ValueField::Constant(1.0);
        ExpectLayout(a, [&](ChunkBuilder& b) {
            const int32_t chunk = b.Raw(FourCC("FDSC"), -1, &zero, 1);
            b.Value(FourCC("FDTP"), chunk, int32_t{3});
            b.Number(FourCC("FDWS"), chunk, 1.0);
            const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            b.Raw(FourCC("FDTC"), chunk, white, 16);
            b.Number(FourCC("FDHT"), chunk, 0.0);
            b.Value(FourCC("FDM0"), chunk, uint8_t{0});
            b.Value(FourCC("FDRV"), chunk, uint8_t{0});
            b.Value(FourCC("FDAT"), chunk, uint8_t{1});
            b.Value(FourCC("WAIT"), chunk, uint8_t{1});
            b.Text(FourCC("FDAI"), chunk, "none");
        });
    }
    {
        auto a = As<ScreenShakeAction>(MakeAction(ScreenShakeAction::kTypeCode));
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
    ExpectLayout(MakeAction(CameraAction::kTypeCode), [&](ChunkBuilder& b) { b.Raw(FourCC("ATCM"), -1, &zero, 1); });
    {
        auto a = As<SetEnabledAction>(MakeAction(SetEnabledAction::kTypeCode));
        a->target->SetValue(id);
        a->command = 1;
        ExpectLayout(a, [&](ChunkBuilder& b) {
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
            b.Value(FourCC("CLTP"), chunk, slowClock);
            b.Number(FourCC("CLTS"), chunk, 1.0);
        });
    }
}

TEST_F(WorldFormsTest, OlderPlaySoundLayouts) {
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
        b.Raw(FourCC("SMPL"), chunk, nullptr, 0);
        b.Value(FourCC("MUSC"), chunk, uint8_t{1});
        b.Number(FourCC("SNVV"), chunk, 0.75);
        b.Value(FourCC("SNVL"), chunk, 0.25f);
        b.Text(FourCC("SDAI"), chunk, "none");
    }));
    EXPECT_EQ(mixed->wait, 0);
    EXPECT_EQ(mixed->playAs, 1);
    EXPECT_FLOAT_EQ(static_cast<float>(mixed->volume.Evaluate(h.pool)), 0.25f);
    EXPECT_FALSE(mixed->sound.IsValid());
    // 'SNVL' without data is 1; a missing 'SNVV' is 1 too.
    auto empty = As<PlaySoundAction>(ReadBuilt(PlaySoundAction::kTypeCode, [&](ChunkBuilder& b) {
        const int32_t chunk = b.Raw(FourCC("ATPS"), -1, &one, 1);
        b.Value(FourCC("SMPL"), chunk, int32_t{0});
        b.Raw(FourCC("SNVL"), chunk, nullptr, 0);
    }));
    EXPECT_EQ(empty->volume.Evaluate(h.pool), 1.0);
}

// The older Fade Screen record: wait, duration, colour, reverse and tint in
// the chunk's own 42 bytes.
std::vector<uint8_t> OlderFadeRecord(float alpha, double duration) {
    std::vector<uint8_t> record(42, 0);
    record[0] = 1;
    const auto d = Constant(duration);
    std::memcpy(record.data() + 8, d.data(), 16);
    const float rgba[4] = {0.1f, 0.2f, 0.3f, alpha};
    std::memcpy(record.data() + 24, rgba, 16);
    record[40] = 1;
    record[41] = 0;
    return record;
}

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
            const int32_t chunk = b.Raw(FourCC("FDSC"), -1, record.data(), record.size());
            if (c.mask) b.Text(FourCC("FDAI"), chunk, c.mask);
        }));
        EXPECT_EQ(a->fadeType, c.type);
        EXPECT_EQ(a->useMask, c.useMask);
        EXPECT_EQ(a->wait, 1);
        EXPECT_EQ(a->reverse, 1);
        EXPECT_EQ(a->animateTint, 0);
        EXPECT_EQ(a->duration.Evaluate(h.pool), 2.0);
        EXPECT_FLOAT_EQ(a->colour.b, 0.3f);
    }
}

TEST_F(WorldFormsTest, MissingChildrenReadAsTheirDefaults) {
    const uint8_t zero = 0;
    auto fade = As<FadeScreenAction>(ReadBuilt(FadeScreenAction::kTypeCode, [&](ChunkBuilder& b) {
        const int32_t chunk = b.Raw(FourCC("FDSC"), -1, &zero, 1);
        b.Raw(FourCC("FDTP"), chunk, nullptr, 0);
    }));
    EXPECT_EQ(fade->fadeType, FadeScreenAction::kFadeOutIn);
    EXPECT_EQ(fade->wait, 1);
    EXPECT_EQ(fade->animateTint, 0);
    EXPECT_EQ(fade->colour.r, 0.0f);
    EXPECT_EQ(fade->colour.a, 1.0f);
    auto stop = As<StopSoundAction>(ReadBuilt(StopSoundAction::kTypeCode,
                                              [&](ChunkBuilder& b) { b.Raw(FourCC("ATSM"), -1, &zero, 1); }));
    EXPECT_EQ(stop->wait, 0);
    EXPECT_EQ(stop->fade, 0.5f);
    EXPECT_EQ(stop->stopCategory, 1);
    auto save = As<SaveGameAction>(ReadBuilt(SaveGameAction::kTypeCode,
                                             [&](ChunkBuilder& b) { b.Raw(FourCC("SAVE"), -1, &zero, 1); }));
    EXPECT_EQ(save->wait, 1);
    EXPECT_EQ(save->done, 0);
    EXPECT_EQ(save->slot.Evaluate(h.pool), 0.0);
    // A Shake Screen without its duration keeps everything.
    auto shake = As<ScreenShakeAction>(ReadBuilt(ScreenShakeAction::kTypeCode, [&](ChunkBuilder& b) {
        const int32_t chunk = b.Raw(FourCC("CSSA"), -1, &zero, 1);
        b.Value(FourCC("WAIT"), chunk, uint8_t{1});
        b.Value(FourCC("CSTP"), chunk, int32_t{1});
    }));
    EXPECT_EQ(shake->wait, 0);
    EXPECT_EQ(shake->pattern, 0);
}

TEST_F(WorldFormsTest, RecordsCutByOneByteKeepTheDefaults) {
    const uint64_t id = crate->GetUniqueId();
    uint8_t enable[16] = {};
    std::memcpy(enable, &id, 8);
    const int32_t disable = 1;
    std::memcpy(enable + 8, &disable, 4);
    auto whole = As<SetEnabledAction>(
        ReadBuilt(SetEnabledAction::kTypeCode, [&](ChunkBuilder& b) { b.Raw(FourCC("STEN"), -1, enable, 16); }));
    EXPECT_EQ(whole->target->GetValue(), id);
    EXPECT_EQ(whole->command, 1);
    auto cut = As<SetEnabledAction>(
        ReadBuilt(SetEnabledAction::kTypeCode, [&](ChunkBuilder& b) { b.Raw(FourCC("STEN"), -1, enable, 15); }));
    EXPECT_EQ(cut->target->GetValue(), GameObjectReference::kNone);
    EXPECT_EQ(cut->command, 0);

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
        b.Raw(FourCC("FPSP"), chunk, Constant(3.0).data(), 15);
        b.Raw(FourCC("FPTG"), chunk, &id, 7);
    }));
    EXPECT_EQ(path->target->GetValue(), GameObjectReference::kNone);
    EXPECT_EQ(path->path->GetValue(), GameObjectReference::kNone);
    EXPECT_EQ(path->speed.Evaluate(h.pool), 0.0);
    // A name without its NUL ends with the chunk.
    auto stop = As<StopSoundAction>(ReadBuilt(StopSoundAction::kTypeCode, [&](ChunkBuilder& b) {
        const uint8_t zero = 0;
        const int32_t chunk = b.Raw(FourCC("ATSM"), -1, &zero, 1);
        b.Text(FourCC("CHAN"), chunk, "steps", false);
    }));
    EXPECT_STREQ(stop->customCategory->CStr(), "steps");
}

} // namespace
} // namespace PL
