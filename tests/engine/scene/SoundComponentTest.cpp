/*
 * Runs looping sound components in a stepped world with no audio device and checks when they take,
 * keep, lose and regain a voice. Each test builds sounds in memory or in a temporary folder and
 * attaches components to scene objects. It then alternates Frame, which lets components start,
 * stop or pause voices, with MixFirst, which consumes samples and so makes sounds end. Order
 * matters: a sound that runs out during a mix starts again only in a later frame. The last test
 * leaves frames aside and reads saved chunks back, in the current form and in older ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/Log.h"
#include "engine/core/TimeManager.h"
#include "engine/core/TimeSource.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/SceneAsset.h"
#include "engine/sound/SoundManager.h"
#include "engine/media/SoundAsset.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SoundComponent.h"
#include "SteppedWorld.h"
#include "support/SoundTestUtil.h"

namespace PL {
namespace {

constexpr auto Const = &ValueField::Constant;

class LoopingSoundTest : public ::testing::Test, protected SteppedWorld {
protected:
    // The device mode is chosen before Start, and the manager is fetched from root only after it.
    // StopAll followed by Update clears the voices before a test begins to count or claim them.
    void SetUp() override {
        SoundManager::SetDeviceMode(SoundManager::DeviceMode::kNone);
        Start(true);
        sm = root->soundManager;
        sm->StopAll();
        sm->Update();
    }
    void TearDown() override { Stop(); }
    // Decode gets its own AllocBytes copy, which is not freed here, so the vector passed in may be
    // a temporary.
    Handle<SoundAsset> Asset(const std::vector<uint8_t>& bytes) {
        Handle<SoundAsset> a = NewObject<SoundAsset>(root->GetPool());
        uint8_t* copy = AllocBytes(bytes.size());
        std::memcpy(copy, bytes.data(), bytes.size());
        a->Decode(copy, static_cast<uint32_t>(bytes.size()));
        return a;
    }
    // A constant signal makes the mixed sample equal value times volume, whatever the playback
    // position. Length is counted in 48 kHz frames: 0.1 seconds gives 4800, so a mix of 5000 runs
    // past the end.
    Handle<SoundAsset> Dc(float value, double seconds) {
        return Asset(PLTest::MakeSoundFile(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1,
                                           static_cast<int64_t>(seconds * 48000),
                                           [value](int, int64_t) { return value; }));
    }
    // Only sets the component up; the tests run a Frame before they expect a voice. Each call
    // appends its object, so objects[n] belongs to the n-th call, counted from zero, and tests
    // disable components through that index.
    Handle<SoundComponent> Looping(const Handle<SoundAsset>& sound, int32_t category, double vol = 1.0) {
        Handle<GameObject> o = NewObject<GameObject>(root->GetPool());
        scene->AddObject(o);
        Handle<SoundComponent> c = o->AddComponent<SoundComponent>();
        c->SetSound(sound);
        c->category = category;
        c->volume = Const(vol);
        objects.push_back(o);
        return c;
    }
    void Frame(double dt = 0.05) { Step(dt); }
    // Advances playback by the given number of frames but returns only the first sample of the
    // interleaved stereo buffer. The result therefore shows where playback stood before the call,
    // and the next call continues after these frames.
    float MixFirst(int32_t frames) {
        std::vector<float> out(static_cast<size_t>(frames) * 2, 0.0f);
        sm->Mix(out.data(), frames);
        return out[0];
    }
    Handle<SoundManager> sm;
    std::vector<Handle<GameObject>> objects;
};

} // namespace

TEST_F(LoopingSoundTest, EffectRestartsOnANewVoiceAtItsVolume) {
    Handle<SoundComponent> c = Looping(Dc(0.8f, 0.1), kSoundEffect, 0.5);
    Frame();
    ASSERT_TRUE(c->IsPlaying());
    // The serial is compared because a voice index can be handed out again, so an equal index
    // would not tell a restart from the old voice.
    const uint64_t first = c->voiceSerial;
    EXPECT_FLOAT_EQ(MixFirst(5000), 0.4f); // the whole sound: it ends
    EXPECT_FALSE(c->IsPlaying());
    Frame();
    ASSERT_TRUE(c->IsPlaying());
    EXPECT_GT(c->voiceSerial, first);
    // 0.8 times the component volume 0.5 gives 0.4, so the volume must be applied again to the new
    // voice.
    EXPECT_FLOAT_EQ(MixFirst(1), 0.4f);
}

TEST_F(LoopingSoundTest, MusicAndVoiceReplaceEachOtherOnChannelZero) {
    Handle<SoundComponent> music = Looping(Dc(0.2f, 0.1), kSoundMusic);
    // Added after the music, so it ends up holding channel 0 when both start in the same frame. At
    // 5 seconds it outlasts the 5000-frame mix that finishes the 4800-frame music.
    Handle<SoundComponent> line = Looping(Dc(0.3f, 5.0), kSoundVoice);
    Frame();
    ASSERT_TRUE(music->IsPlaying());
    ASSERT_TRUE(line->IsPlaying());
    EXPECT_EQ(sm->GetChannelVoice(0), line->voice);
    EXPECT_FLOAT_EQ(sm->GetVoiceFadeRate(music->voice), 2.0f);
    // The music ends and comes back, fading the voice line out.
    MixFirst(5000);
    Frame();
    ASSERT_TRUE(music->IsPlaying());
    EXPECT_EQ(sm->GetChannelVoice(0), music->voice);
    EXPECT_FLOAT_EQ(sm->GetVoiceFadeRate(line->voice), 2.0f);
}

TEST_F(LoopingSoundTest, DisableStopsEnableRestartsClockZeroPauses) {
    // Sample i holds i / 65536, which a float stores exactly, so a mixed value reveals the
    // playback position and can be compared with EXPECT_EQ.
    Handle<SoundAsset> ramp = Asset(PLTest::MakeSoundFile(
        SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, 48000, [](int, int64_t i) { return static_cast<float>(i) / 65536.0f; }));
    Handle<SoundComponent> c = Looping(ramp, kSoundEffect);
    Frame();
    const int32_t v = c->voice;
    // Moves playback away from zero; otherwise a resumed voice and a restarted one would give the
    // same first sample.
    MixFirst(100);
    objects[0]->enabled = 0;
    Frame();
    EXPECT_FALSE(sm->IsVoicePlaying(v));
    EXPECT_FALSE(c->IsPlaying());
    objects[0]->enabled = 1;
    Frame();
    ASSERT_TRUE(c->IsPlaying());
    EXPECT_EQ(MixFirst(100), 0.0f); // from the beginning

    // The mix after the restart left playback at frame 100. While the clock stands still, mixing
    // 10 frames must yield silence and consume nothing: the next sample has to be 100 / 65536, not
    // 110 / 65536.
    root->timeManager->SetClockScale(3, 0.0f);
    objects[0]->clockId = 3;
    Frame();
    EXPECT_TRUE(sm->IsVoicePaused(c->voice));
    EXPECT_EQ(MixFirst(10), 0.0f);
    root->timeManager->SetClockScale(3, 1.0f);
    Frame();
    EXPECT_FALSE(sm->IsVoicePaused(c->voice));
    EXPECT_EQ(MixFirst(1), 100.0f / 65536.0f); // where it was
}

TEST_F(LoopingSoundTest, BusyVoicesAreRetriedAndNeverAdopted) {
    Handle<SoundComponent> first = Looping(Dc(0.1f, 5.0), kSoundMusic);
    Frame();
    ASSERT_TRUE(first->IsPlaying());
    Handle<SoundAsset> filler = Dc(0.0f, 5.0);
    std::vector<int32_t> fill;
    // Takes voices until AllocateVoice returns a negative index, so the two components created
    // next find none free. The fillers bypass Looping, which leaves effect at objects[1] and
    // second at objects[2].
    for (int32_t v; (v = sm->AllocateVoice(filler, kSoundEffect)) >= 0;) fill.push_back(v);
    Handle<SoundComponent> effect = Looping(Dc(0.1f, 5.0), kSoundEffect);
    Handle<SoundComponent> second = Looping(Dc(0.1f, 5.0), kSoundMusic);
    Frame();
    EXPECT_FALSE(effect->IsPlaying());
    // The channel's old voice is the first music's, not the second's.
    EXPECT_FALSE(second->IsPlaying());
    EXPECT_EQ(second->voice, -1);
    // Disabling the component that got no voice must leave the first music playing on channel 0.
    // It also leaves effect as the only component still waiting when a voice is released below.
    objects[2]->enabled = 0;
    Frame();
    EXPECT_TRUE(first->IsPlaying());
    EXPECT_EQ(sm->GetChannelVoice(0), first->voice);

    // A voice comes free: the effect takes it in the next frame.
    sm->StopVoice(fill.back());
    Frame();
    EXPECT_TRUE(effect->IsPlaying());
}

TEST_F(LoopingSoundTest, StaleVoiceIndexDoesNotStopAnotherSound) {
    Handle<SoundComponent> c = Looping(Dc(0.1f, 0.01), kSoundEffect);
    Frame();
    const int32_t v = c->voice;
    ASSERT_GE(v, 0);
    // The sound is 480 frames long, so 1000 frames finish it. Disabling the object before the next
    // frame keeps the component from starting again.
    MixFirst(1000); // ends
    objects[0]->enabled = 0;
    Frame(); // released and disabled in the same frame: the index stays
    const int32_t other = sm->AllocateVoice(Dc(0.2f, 5.0), kSoundEffect);
    // The rest of the test depends on the same index being reused: the component still stores it,
    // while the voice now plays another sound. Stop, Pause and removal must all leave that voice
    // alone.
    ASSERT_EQ(other, v);
    c->Stop();
    c->Pause();
    objects[0]->GetComponentAt(0).Reset();
    objects[0]->RemoveComponent(0);
    EXPECT_TRUE(sm->IsVoicePlaying(other));
    EXPECT_FALSE(sm->IsVoicePaused(other));
}

TEST_F(LoopingSoundTest, EmptyNameAndEditorScenesNeverPlay) {
    Handle<GameObject> o = NewObject<GameObject>(root->GetPool());
    scene->AddObject(o);
    Handle<SoundComponent> c = o->AddComponent<SoundComponent>();
    // The array from GetFields(true) is edited, handed to SetFields, and then released here with
    // the descriptor of the same component.
    FieldValue* values = c->GetFields(true);
    SetFieldText(values[0], "");
    c->SetFields(values);
    FreeFieldValues(values, c->GetDescriptor());
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_FALSE(c->IsPlaying());
    // Looks at the voice slots too, since a voice started without the component recording it would
    // escape the check above.
    for (int32_t v = 0; v < SoundManager::kVoiceCount; ++v) EXPECT_TRUE(sm->IsVoiceFree(v));

    Handle<AppRoot> editor = GetEditorAppRoot(true);
    EXPECT_FALSE(editor->soundManager.IsValid());
    Handle<SceneAsset> asset = NewObject<SceneAsset>(0);
    asset->Decode(nullptr, 0);
    ASSERT_TRUE(asset->GetScene().IsValid());
    EXPECT_EQ(asset->GetScene()->GetProcessorsOfType(static_cast<int32_t>(SoundComponent::kTypeCode)), nullptr);
}

TEST_F(LoopingSoundTest, FieldsLoadTheNamedSoundAtOnce) {
    PLTest::TempDir dir;
    PLTest::WriteBytes(dir.File("hum.wav"), PLTest::MakeWav16(48000, 1, 0.1, PLTest::Tone(220, 48000, 0.3f)));
    root->assetDatabase->SetBaseFolder(dir.Base().c_str());
    // Starts with no sound, as an effect at volume 1.0, so all three fields have to change. No
    // Frame runs before the checks: SetFields itself must find and load the file.
    Handle<SoundComponent> c = Looping(Handle<SoundAsset>(), kSoundEffect);
    FieldValue* values = c->GetFields(true);
    EXPECT_EQ(values[0].value.text, nullptr);
    SetFieldText(values[0], "hum.wav");
    values[1].value.f = 0.5f;
    values[2].value.i = kSoundMusic;
    ASSERT_TRUE(c->SetFields(values));
    FreeFieldValues(values, c->GetDescriptor());
    ASSERT_TRUE(c->sound.IsValid());
    EXPECT_TRUE(c->sound->IsLoaded());
    EXPECT_EQ(c->category, kSoundMusic);
    EXPECT_FLOAT_EQ(static_cast<float>(c->volume.Evaluate(root->GetPool())), 0.5f);
    EXPECT_STREQ(c->GetFields(false)[0].value.text, "hum.wav");
}

// A sound whose file another program cut plays nothing, and says why in one
// log line for that version of the file, however many frames its objects
// (an effect and a music) try to start it; another cut version is told once
// more, and the file written whole again plays.
TEST_F(LoopingSoundTest, ASoundThatNoLongerDecodesIsLoggedOncePerVersion) {
    // The callbacks capture nothing, so the list they fill has to be static. It is cleared because
    // a static keeps its contents if the test is repeated in one process.
    static std::vector<std::string> lines;
    lines.clear();
    SetLogCallbacks([](const char* text) { lines.push_back(text); }, [](const char* text) { lines.push_back(text); });
    const auto told = [] {
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("Sound \"tone.wav\" cannot be played") != std::string::npos;
        });
    };
    PLTest::TempDir dir;
    const std::vector<uint8_t> whole = PLTest::MakeWav16(48000, 1, 0.1, PLTest::Tone(440, 48000, 0.3f));
    PLTest::WriteBytes(dir.File("tone.wav"), whole);
    root->assetDatabase->SetBaseFolder(dir.Base().c_str());
    Handle<SoundAsset> tone = root->assetDatabase->FindOrCreate<SoundAsset>("tone.wav", true);
    Handle<SoundComponent> effect = Looping(tone, kSoundEffect);
    Handle<SoundComponent> music = Looping(tone, kSoundMusic);
    Frame();
    ASSERT_TRUE(effect->IsPlaying() && music->IsPlaying());

    // Both lengths are below the 44 header bytes of a plain PCM WAV, so no samples survive. Two
    // different lengths make two distinct versions of the file.
    const size_t cuts[] = {30, 12};
    for (size_t i = 0; i < std::size(cuts); ++i) {
        SCOPED_TRACE("its first " + std::to_string(cuts[i]) + " bytes");
        PLTest::WriteBytes(dir.File("tone.wav"), std::vector<uint8_t>(whole.begin(), whole.begin() + long(cuts[i])));
        root->assetDatabase->Reload("tone.wav");
        for (int frame = 0; frame < 300; ++frame) {
            // 2400 frames at 48 kHz are 0.05 seconds, the same as the default step of Frame, so
            // mixing keeps pace with the world.
            MixFirst(2400); // each start heard out
            Frame();
        }
        EXPECT_FALSE(effect->IsPlaying());
        EXPECT_FALSE(music->IsPlaying());
        // Two components over 300 frames must add just one line per cut: the total is 1 after the
        // first and 2 after the second.
        EXPECT_EQ(told(), long(i + 1)) << lines.back();
    }

    PLTest::WriteBytes(dir.File("tone.wav"), whole);
    root->assetDatabase->Reload("tone.wav");
    Frame();
    EXPECT_TRUE(effect->IsPlaying());
    EXPECT_TRUE(music->IsPlaying());
    EXPECT_EQ(told(), 2);
    // Detaches the callbacks so that later tests do not log into this list.
    SetLogCallbacks(nullptr, nullptr);
}

TEST_F(LoopingSoundTest, ChunkFormsOldAndNew) {
    const int32_t pool = root->GetPool();
    Handle<SoundAsset> named = root->assetDatabase->FindOrAdd<SoundAsset>("loop.wav");
    Handle<SoundComponent> c = Looping(named, kSoundVoice, 0.25);
    Handle<Archive> a = NewObject<Archive>(pool);
    const int32_t chunk = c->Write(a, -1, 0);
    Handle<SoundComponent> back(static_cast<SoundComponent*>(CreateObject(FourCC("SNDC"), pool)));
    back->Read(a, chunk);
    EXPECT_EQ(back->category, kSoundVoice);
    EXPECT_EQ(back->volume.Evaluate(pool), 0.25);
    ASSERT_TRUE(back->sound.IsValid());
    EXPECT_STREQ(back->sound->GetName(), named->GetName());

    // Describes which child chunks a hand-built 'SNDC' gets and what Read must make of them. A
    // null sound leaves out 'SNDI', and volume false leaves out 'VOLM'.
    struct Form {
        const char* name;
        bool volume;
        int music; // -1: no 'MUSC'
        int smpl;  // -1: no 'SMPL'
        const char* sound;
        size_t soundSize;
        int32_t category;
        bool hasSound;
    };
    // Rows two and three both have 'MUSC' 1 and 'SMPL' 2 but expect 0 and 2: without 'VOLM'
    // neither is used, with it 'SMPL' decides. In row one 'MUSC' alone gives 1. Size 5 for "none"
    // includes its NUL, while size 7 for "abc.wav" does not, so the reader must rely on the chunk
    // size.
    const Form forms[] = {
        {"music flag without category", true, 1, -1, "none", 5, 1, false},
        {"no volume: oldest", false, 1, 2, "none", 5, 0, false},
        {"category wins over flag", true, 1, 2, nullptr, 0, 2, false},
        {"name without NUL", true, -1, 0, "abc.wav", 7, 0, true},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.name);
        Handle<Archive> o = NewObject<Archive>(pool);
        const int32_t top = o->AddChunk(FourCC("SNDC"), -1, "\0", 1, true);
        // The constant sits in the second eight bytes of the 16-byte volume; the first eight stay
        // zero.
        uint8_t packed[16] = {};
        const double half = 0.5;
        std::memcpy(packed + 8, &half, 8);
        if (f.volume) o->AddChunk(FourCC("VOLM"), top, packed, 16, true);
        const uint8_t music = static_cast<uint8_t>(f.music);
        if (f.music >= 0) o->AddChunk(FourCC("MUSC"), top, &music, 1, true);
        if (f.smpl >= 0) o->AddChunk(FourCC("SMPL"), top, &f.smpl, 4, true);
        if (f.sound) o->AddChunk(FourCC("SNDI"), top, f.sound, f.soundSize, true);
        Handle<SoundComponent> r(static_cast<SoundComponent*>(CreateObject(FourCC("SNDC"), pool)));
        // A preset unlike the stored 0.5 shows that Read leaves the volume untouched when 'VOLM'
        // is absent.
        r->volume = Const(0.75);
        r->Read(o, top);
        EXPECT_EQ(r->category, f.category);
        EXPECT_EQ(r->volume.Evaluate(pool), f.volume ? 0.5 : 0.75);
        EXPECT_EQ(r->sound.IsValid(), f.hasSound);
        if (f.hasSound) {
            EXPECT_STREQ(r->sound->GetName(), "abc.wav");
        }
    }
}

} // namespace PL
