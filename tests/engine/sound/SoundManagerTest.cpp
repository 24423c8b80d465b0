/*
 * Tests the sound manager mostly without a device: the test calls Mix itself and steps the clock
 * by hand. Mix moves voices through their sound and marks them ended, while Update, run through
 * Frame, steps fades, reads bound variables and frees ended voices, so many checks look at the
 * state between the two. Some tests mix on a second thread while the main thread controls the
 * manager. The device tests let SDL or the silent clock do the mixing in real time. Global
 * operator new is replaced in order to count allocations.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

#include "support/Patience.h"
#include "support/SoundTestUtil.h"
#include "engine/core/AppRoot.h"
#include "engine/core/TimeManager.h"
#include "engine/core/TimeSource.h"
#include "engine/media/AssetDatabase.h"
#include "engine/sound/SoundManager.h"
#include "engine/media/SoundAsset.h"
#include "engine/scene/Project.h"
#include "engine/variables/VariableDatabase.h"

// Counts every plain operator new of the process, to show that mixing makes
// none.
namespace {
// Atomic because several tests allocate on a mixer thread as well. Relaxed order is enough for a
// plain count.
std::atomic<long> g_newCount{0};
}
// All kept out of line: inlined into each other and their callers, they let the
// compiler see free() or operator new meet a pointer from a different
// allocation function and warn of a mismatch that is not one here.
[[gnu::noinline]] void* operator new(std::size_t size) {
    g_newCount.fetch_add(1, std::memory_order_relaxed);
    // A request for zero bytes must still return a usable, non-null pointer, which malloc(0) does
    // not guarantee.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) { return operator new(size); }
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    g_newCount.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
// Every replaced new gets its memory from malloc, so each matching delete has to be replaced too
// and hand it to free.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace PL;
using namespace PLTest;

namespace {

uint64_t g_nowNs = 0;
uint64_t SteppedNow() { return g_nowNs; }

Handle<SoundAsset> MakeAsset(const std::vector<uint8_t>& bytes, int32_t pool = 0) {
    Handle<SoundAsset> asset = NewObject<SoundAsset>(pool);
    if (bytes.empty()) {
        asset->Decode(nullptr, 0);
    } else {
        // The asset is given its own AllocBytes block, since the vector's memory goes away with
        // the caller.
        uint8_t* copy = AllocBytes(bytes.size());
        std::memcpy(copy, bytes.data(), bytes.size());
        asset->Decode(copy, static_cast<uint32_t>(bytes.size()));
    }
    return asset;
}

// A float WAV whose every sample is the same value.
std::vector<uint8_t> Dc(float value, double seconds, int channels = 2) {
    // The length is counted at 48 kHz, so 0.01 s makes 480 frames. Float samples keep values such
    // as 0.8 free of 16-bit rounding, which the close comparisons below need.
    return MakeSoundFile(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, channels, static_cast<int64_t>(seconds * 48000),
                         [value](int, int64_t) { return value; });
}

constexpr auto Const = &ValueField::Constant;

ValueField Bound(uint64_t id) {
    ValueField f;
    f.variableId = id;
    return f;
}

class SoundManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before the manager is created, so that no device pulls audio and the test
        // alone decides when Mix runs.
        SoundManager::SetDeviceMode(SoundManager::DeviceMode::kNone);
        // Forward only: a clock never steps back.
        g_nowNs += 1000000000;
        SetTimeSource(&SteppedNow);
        root = GetEditorAppRoot(true);
        // Absorbs the one-second jump, so that the first Frame measures only its own dt.
        root->timeManager->Update();
        sm = NewObject<SoundManager>(0);
    }
    void TearDown() override {
        // The manager goes first, while the stepped clock is still installed.
        sm.Reset();
        SetTimeSource(nullptr);
    }
    // One frame of dt seconds: the clock, then the manager's update.
    void Frame(double dt) {
        // Adding 0.5 rounds to the nearest nanosecond instead of cutting the fraction off.
        g_nowNs += static_cast<uint64_t>(dt * 1e9 + 0.5);
        // The time manager has to move first, because the sound manager's update steps fades by
        // this frame's time.
        root->timeManager->Update();
        sm->Update();
    }
    // The result is interleaved stereo: frame n sits at out[2n] and out[2n + 1].
    std::vector<float> Mix(int32_t frames) {
        std::vector<float> out(static_cast<size_t>(frames) * 2, 0.0f);
        sm->Mix(out.data(), frames);
        return out;
    }
    Handle<AppRoot> root;
    Handle<SoundManager> sm;
};

} // namespace

TEST_F(SoundManagerTest, ThirtyTwoVoicesMixToTheSumOfEachAlone) {
    struct VoiceSpec {
        int rate;
        int channels;
        double hz;
        double seconds;
        float volume;
    };
    std::vector<VoiceSpec> specs;
    for (int i = 0; i < 32; ++i) {
        // Even voices match the 48 kHz stereo output and odd ones need resampling and a second
        // channel, so both paths are mixed together. Every fourth voice lasts 1.3 s and ends
        // during the test.
        const bool stereo48 = i % 2 == 0;
        specs.push_back({stereo48 ? 48000 : 44100, stereo48 ? 2 : 1, 200.0 + 37.0 * i, i % 4 == 0 ? 1.3 : 2.5,
                         0.3f + 0.02f * static_cast<float>(i)});
    }
    // Each voice alone, rendered by its own decoder and scaled; amplitudes
    // keep every partial sum inside -1..1.
    const int64_t total = 96000;
    std::vector<double> expected(total * 2, 0.0);
    std::vector<Handle<SoundAsset>> assets;
    for (const VoiceSpec& s : specs) {
        // The 32 volumes add up to 19.52, and times the tone level of 0.05 that is about 0.976.
        // The clamp after each voice therefore never acts, and a plain sum is the right
        // expectation.
        const std::vector<uint8_t> wav = MakeWav16(s.rate, s.channels, s.seconds, Tone(s.hz, s.rate, 0.05f));
        std::vector<float> alone = DecodeAll(wav);
        // Long voices run past the two seconds compared here and are cut off; short ones add
        // nothing after their end.
        for (size_t k = 0; k < alone.size() && k < expected.size(); ++k) expected[k] += alone[k] * s.volume;
        assets.push_back(MakeAsset(wav));
    }
    std::vector<int32_t> voices;
    for (size_t i = 0; i < specs.size(); ++i) {
        const int32_t v = sm->AllocateVoice(assets[i], kSoundEffect);
        // A new table hands out indices from 0 upward, and the checks on voice 0 below rely on it.
        ASSERT_EQ(v, static_cast<int32_t>(i));
        sm->SetVoiceVolume(v, Const(specs[i].volume));
        voices.push_back(v);
    }
    // Voice 0 (48 kHz stereo, 1.3 s = 62,400 frames) ends in call 121 of 512 frames.
    std::vector<float> mix;
    // 96,000 frames take 187.5 calls, so 188 are made and the mix is 256 frames longer than what
    // is compared.
    for (int call = 0; call * 512 < total; ++call) {
        std::vector<float> part = Mix(512);
        mix.insert(mix.end(), part.begin(), part.end());
        // After this call 61,952 frames are mixed, still short of 62,400; the next one reaches
        // 62,464.
        if (call == 120) {
            EXPECT_TRUE(sm->IsVoicePlaying(0));
        }
        if (call == 121) {
            EXPECT_FALSE(sm->IsVoicePlaying(0));
        }
    }
    for (size_t i = 0; i < specs.size(); ++i) EXPECT_EQ(sm->IsVoicePlaying(voices[i]), specs[i].seconds > 2.0) << i;

    const std::string path = ::testing::TempDir() + "mix32.wav";
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(out, nullptr);
    // Writes just the compared frames, not the surplus from the last call.
    sf_writef_float(out, mix.data(), total);
    sf_close(out);
    SF_INFO readInfo{};
    SNDFILE* in = sf_open(path.c_str(), SFM_READ, &readInfo);
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(readInfo.frames, total);
    ASSERT_EQ(readInfo.channels, 2);
    std::vector<float> back(total * 2);
    sf_readf_float(in, back.data(), total);
    sf_close(in);
    for (size_t k = 0; k < back.size(); ++k) {
        // Checks the assumption behind the sum: beyond 1.0 the clamp would make the two sides
        // differ.
        ASSERT_LE(std::fabs(expected[k]), 1.0);
        ASSERT_NEAR(back[k], expected[k], 1e-6) << k;
    }

    // The ended voices are freed by the next update.
    for (size_t i = 0; i < specs.size(); ++i) EXPECT_FALSE(sm->IsVoiceFree(voices[i]));
    Frame(0.01);
    for (size_t i = 0; i < specs.size(); ++i) EXPECT_EQ(sm->IsVoiceFree(voices[i]), specs[i].seconds < 2.0) << i;
}

TEST_F(SoundManagerTest, EndedChannelVoiceLeavesItsChannelOnUpdate) {
    const int32_t channel = sm->GetChannel("effects");
    const int32_t v = sm->PlayOnChannel(MakeAsset(Dc(0.1f, 0.01)), kSoundEffect, channel, 0.0f);
    ASSERT_GE(v, 0);
    // The sound is 480 frames long, so a single mix of 1,024 ends it. The channel still names the
    // voice until Update runs.
    Mix(1024);
    EXPECT_FALSE(sm->IsVoicePlaying(v));
    EXPECT_EQ(sm->GetChannelVoice(channel), v);
    Frame(0.01);
    EXPECT_EQ(sm->GetChannelVoice(channel), -1);
    EXPECT_TRUE(sm->IsVoiceFree(v));
}

TEST_F(SoundManagerTest, ClampAfterEachVoiceFullTableBadBytesAndPause) {
    for (float value : {0.8f, 0.8f, -0.5f}) ASSERT_GE(sm->AllocateVoice(MakeAsset(Dc(value, 1.0)), kSoundEffect), 0);
    std::vector<float> out = Mix(64);
    // 0.8 + 0.8 is clamped to 1.0 before -0.5 is added, giving 0.5. Clamping only the final sum of
    // 1.1 would give 1.0.
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[127], 0.5f);

    Handle<SoundAsset> quiet = MakeAsset(Dc(0.0f, 1.0));
    // Fills the rest of the table, whatever its size; the loop ends at the first refusal.
    while (sm->AllocateVoice(quiet, kSoundEffect) >= 0) {
    }
    EXPECT_EQ(sm->AllocateVoice(quiet, kSoundEffect), -1);
    sm->StopAll();
    // Stopped voices become free only in Update, and the checks below need an empty table.
    Frame(0.01);

    // Undecodable bytes: -1, and no voice taken.
    std::vector<uint8_t> junk(500, 0x5A);
    EXPECT_EQ(sm->AllocateVoice(MakeAsset(junk), kSoundEffect), -1);
    EXPECT_EQ(sm->AllocateVoice(MakeAsset({}), kSoundEffect), -1);
    EXPECT_EQ(sm->AllocateVoice(Handle<SoundAsset>(), kSoundEffect), -1);
    for (int32_t i = 0; i < SoundManager::kVoiceCount; ++i) EXPECT_TRUE(sm->IsVoiceFree(i));

    // A ramp: sample i holds i / 2^15 (exact in float).
    Handle<SoundAsset> ramp = MakeAsset(MakeSoundFile(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, 4000,
                                                      [](int, int64_t i) { return static_cast<float>(i) / 32768.0f; }));
    const int32_t v = sm->AllocateVoice(ramp, kSoundEffect);
    ASSERT_EQ(v, 0);
    // Leaves the voice at frame 100. The 50 silent frames mixed during the pause must not move it,
    // so after resuming the first sample is 100 / 32768.
    Mix(100);
    sm->PauseVoice(v);
    EXPECT_TRUE(sm->IsVoicePlaying(v));
    std::vector<float> silent = Mix(50);
    EXPECT_EQ(silent[0], 0.0f);
    sm->ResumeVoice(v);
    std::vector<float> next = Mix(2);
    EXPECT_EQ(next[0], 100.0f / 32768.0f);
    // Index 2 is the left channel of the second frame, hence the ramp's next value.
    EXPECT_EQ(next[2], 101.0f / 32768.0f);
}

TEST_F(SoundManagerTest, VolumesBoundToVariablesAreClamped) {
    Handle<VariableDatabase> vars = root->project->variables;
    ASSERT_TRUE(vars.IsValid());
    vars->Create(901, "Music Volume", 1.7);
    // Binding reads the variable at once, so 1.7 shows up as 1.0 without a frame. Later changes to
    // the variable need an Update, which is why each is followed by Frame.
    sm->SetCategoryVolume(kSoundMusic, Bound(901));
    EXPECT_EQ(sm->GetCategoryVolume(kSoundMusic), 1.0f);
    vars->SetValueById(901, -0.2);
    Frame(0.01);
    EXPECT_EQ(sm->GetCategoryVolume(kSoundMusic), 0.0f);
    vars->SetValueById(901, 0.25);
    Frame(0.01);
    EXPECT_EQ(sm->GetCategoryVolume(kSoundMusic), 0.25f);

    // The category and master volumes scale the mix.
    sm->SetMasterVolume(Const(0.5));
    ASSERT_GE(sm->AllocateVoice(MakeAsset(Dc(0.8f, 1.0)), kSoundMusic), 0);
    // 0.8 * 0.25 * 0.5 = 0.1; the new master volume applies without a frame in between.
    EXPECT_FLOAT_EQ(Mix(4)[0], 0.8f * 0.25f * 0.5f);
}

TEST_F(SoundManagerTest, FadesStepWithTheFrameAndWriteTheirVariable) {
    Handle<VariableDatabase> vars = root->project->variables;
    vars->Create(902, "Voice Volume", 1.0);
    const int32_t v = sm->AllocateVoice(MakeAsset(Dc(0.5f, 10.0)), kSoundEffect);
    ASSERT_GE(v, 0);
    sm->SetVoiceVolume(v, Bound(902));
    sm->FadeVoice(v, Const(0.0), 2.0f);
    // The rate is the distance over the time: from 1.0 to 0.0 in 2 s is 0.5 per second, or 0.05
    // for each 0.1 s frame.
    EXPECT_FLOAT_EQ(sm->GetVoiceFadeRate(v), 0.5f);
    for (int step = 1; step <= 20; ++step) {
        Frame(0.1);
        // The twentieth step is left to the exact checks below: a finished fade must land on its
        // target itself, not merely close to it, and reset its rate to 0.
        if (step < 20) {
            EXPECT_NEAR(sm->GetVoiceVolume(v), 1.0 - 0.05 * step, 1e-5) << step;
            // The fade also writes the bound variable; otherwise the next update would read the
            // old volume back from it.
            EXPECT_NEAR(vars->GetValue(902), 1.0 - 0.05 * step, 1e-5) << step;
        }
    }
    EXPECT_EQ(sm->GetVoiceVolume(v), 0.0f);
    EXPECT_EQ(sm->GetVoiceFadeRate(v), 0.0f);
    EXPECT_EQ(vars->GetValue(902), 0.0);

    // 0 s: at once, and it stays; negative seconds do nothing.
    sm->FadeVoice(v, Const(0.7), 0.0f);
    EXPECT_FLOAT_EQ(sm->GetVoiceVolume(v), 0.7f);
    Frame(0.1);
    EXPECT_FLOAT_EQ(sm->GetVoiceVolume(v), 0.7f);
    sm->FadeVoice(v, Const(0.0), -1.0f);
    Frame(0.1);
    EXPECT_FLOAT_EQ(sm->GetVoiceVolume(v), 0.7f);
    EXPECT_EQ(sm->GetVoiceFadeRate(v), 0.0f);

    // Cross-fading a voice with itself does nothing.
    sm->CrossFade(v, v, Const(0.0), 1.0f);
    EXPECT_EQ(sm->GetVoiceFadeRate(v), 0.0f);
}

TEST_F(SoundManagerTest, Channels) {
    // Two channels exist from the start, so the first new name gets index 2. Asking for a known
    // name returns its index and adds nothing.
    EXPECT_EQ(sm->GetChannelCount(), 2);
    const int32_t a = sm->GetChannel("ambience");
    EXPECT_EQ(a, 2);
    EXPECT_EQ(sm->GetChannel("ambience"), 2);
    EXPECT_EQ(sm->GetChannel("steps"), 3);
    EXPECT_EQ(sm->GetChannel("doors"), 4);
    sm->StopChannel(a, 0.0f); // empty: nothing

    // An empty channel plays at full volume from the first frame.
    const int32_t first = sm->PlayOnChannel(MakeAsset(Dc(0.4f, 5.0)), kSoundMusic, 0, 0.5f);
    ASSERT_GE(first, 0);
    EXPECT_FLOAT_EQ(Mix(1)[0], 0.4f);

    // On a busy channel the old voice fades out while the new one plays.
    const int32_t second = sm->PlayOnChannel(MakeAsset(Dc(0.2f, 5.0)), kSoundMusic, 0, 1.0f);
    ASSERT_GE(second, 0);
    ASSERT_NE(second, first);
    EXPECT_EQ(sm->GetChannelVoice(0), second);
    // A full-volume voice fading over 1 s has rate 1.0.
    EXPECT_FLOAT_EQ(sm->GetVoiceFadeRate(first), 1.0f);
    // No frame has passed yet, so the old voice is still at 0.4 and the new one already adds its
    // full 0.2.
    EXPECT_FLOAT_EQ(Mix(1)[0], 0.6f);
    for (int i = 0; i < 10; ++i) Frame(0.1);
    EXPECT_EQ(sm->GetVoiceVolume(first), 0.0f);
    EXPECT_FLOAT_EQ(Mix(1)[0], 0.2f);
    // The faded voice plays on silently and stays busy.
    EXPECT_TRUE(sm->IsVoicePlaying(first));

    // Stopping with 0 s silences at once; the voice is still busy.
    sm->StopChannel(0, 0.0f);
    EXPECT_EQ(sm->GetChannelVoice(0), -1);
    // The channel lets go of the voice at once. Both voices go on playing at volume 0, so the sum
    // is exactly 0.
    EXPECT_EQ(Mix(1)[0], 0.0f);
    EXPECT_TRUE(sm->IsVoicePlaying(second));
}

TEST_F(SoundManagerTest, MixingAllocatesNothing) {
    for (int i = 0; i < 16; ++i) {
        ASSERT_GE(sm->AllocateVoice(MakeAsset(MakeWav16(44100, 1, 0.5, Tone(300 + i, 44100, 0.02f))), kSoundEffect), 0);
        ASSERT_GE(sm->AllocateVoice(MakeAsset(MakeWav16(48000, 2, 0.5, Tone(500 + i, 48000, 0.02f))), kSoundEffect), 0);
    }
    // The buffer is allocated before the count is read, so that only Mix can change it.
    std::vector<float> out(1024 * 2);
    const long before = g_newCount.load();
    // 40 * 1,024 = 40,960 frames, while each voice has 24,000. The calls therefore cover voices
    // ending and an idle table as well as steady playing.
    for (int i = 0; i < 40; ++i) sm->Mix(out.data(), 1024); // past the end of every voice
    EXPECT_EQ(g_newCount.load(), before);
}

TEST_F(SoundManagerTest, ReloadWhileMixingKeepsTheOldBytesForThePlayingVoice) {
    TempDir dir;
    root->assetDatabase->SetBaseFolder(dir.Base().c_str());
    WriteBytes(dir.File("step.wav"), Dc(0.25f, 0.5));
    Handle<SoundAsset> asset = root->assetDatabase->FindOrCreate<SoundAsset>("step.wav", true);
    ASSERT_TRUE(asset->IsLoaded());
    const int32_t v = sm->AllocateVoice(asset, kSoundEffect);
    ASSERT_GE(v, 0);
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    // Plays the part of the audio thread. The ASSERT checks stand before its start or after its
    // join, because returning early with a running std::thread member of the scope would terminate
    // the process.
    std::thread mixer([&] {
        std::vector<float> out(256 * 2);
        while (!stop.load()) {
            std::fill(out.begin(), out.end(), 0.0f);
            sm->Mix(out.data(), 256);
            // The playing voice may give only its original 0.25, or 0 once it has ended. Any 0.5
            // or 0.75 would mean it had picked up reloaded bytes.
            for (float s : out)
                if (s != 0.0f && s != 0.25f) wrong.fetch_add(1);
        }
    });
    // The file changes on disk and is reloaded, again and again: each reload
    // frees the asset's bytes while the voice is mixed.
    for (int i = 0; i < 20; ++i) {
        // The last round, i = 19, writes 0.5, and that is the value a newly started voice must
        // play at the end.
        WriteBytes(dir.File("step.wav"), Dc(i % 2 ? 0.5f : 0.75f, 0.5));
        root->assetDatabase->Reload("step.wav");
    }
    const auto deadline = std::chrono::steady_clock::now() + PL::test::kPatience;
    while (sm->IsVoicePlaying(v) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    stop = true;
    // Joined before the results are read, so the count of wrong samples is final.
    mixer.join();
    EXPECT_FALSE(sm->IsVoicePlaying(v));
    EXPECT_EQ(wrong.load(), 0);
    Frame(0.01);
    const int32_t again = sm->AllocateVoice(asset, kSoundEffect);
    ASSERT_GE(again, 0);
    EXPECT_FLOAT_EQ(Mix(1)[0], 0.5f);
}

TEST_F(SoundManagerTest, StressMixAgainstMainThreadControl) {
    std::vector<Handle<SoundAsset>> assets;
    for (double seconds : {0.02, 0.05, 0.3})
        assets.push_back(MakeAsset(MakeWav16(44100, 1, seconds, Tone(440, 44100, 0.1f))));
    assets.push_back(MakeAsset(MakeWav16(48000, 2, 0.1, Tone(440, 48000, 0.1f))));
    std::atomic<bool> stop{false};
    std::thread mixer([&] {
        std::vector<float> out(512 * 2);
        while (!stop.load()) {
            std::fill(out.begin(), out.end(), 0.0f);
            sm->Mix(out.data(), 512);
        }
    });
    // Two seconds of it, and at least a hundred rounds however busy the
    // machine is.
    const auto start = std::chrono::steady_clock::now();
    unsigned n = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(2) ||
           (n <= 100 && std::chrono::steady_clock::now() - start < PL::test::kPatience)) {
        ++n;
        // No mixed values are checked here; the test exercises starting, stopping, pausing and
        // fading while another thread mixes.
        const int32_t v = sm->AllocateVoice(assets[n % assets.size()], static_cast<int32_t>(n % 3));
        switch (n % 5) {
        case 0: sm->StopVoice(v); break;
        case 1: sm->PauseVoice(v); break;
        case 2: sm->FadeVoice(v, Const(0.0), 0.05f); break;
        case 3: sm->PlayOnChannel(assets[0], kSoundMusic, 0, 0.1f); break;
        default: sm->ResumeVoice(static_cast<int32_t>(n % 32)); break;
        }
        // Stops everything at regular intervals, so that paused voices, which do not advance by
        // themselves, cannot pile up and fill the table.
        if (n % 7 == 0) sm->StopAll();
        Frame(0.001);
    }
    stop = true;
    mixer.join();
    EXPECT_GT(n, 100u);
}

TEST_F(SoundManagerTest, EncodeMp3FromAnyDecodableSound) {
    Handle<SoundAsset> wav = MakeAsset(MakeWav16(22050, 1, 1.0, Tone(1000, 22050, 0.5f)));
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    SoundManager::EncodeMp3(wav, bytes, size);
    ASSERT_NE(bytes, nullptr);
    // 16,000 bytes for one second is 128 kbit/s; a tenth either way leaves room for encoder
    // framing.
    EXPECT_NEAR(static_cast<double>(size), 16000.0, 1600.0);
    std::vector<uint8_t> mp3(bytes, bytes + size);
    // The encoder's buffer belongs to the caller, so it is copied first and then released.
    FreeBytes(bytes);
    const std::vector<float> back = DecodeAll(mp3);
    EXPECT_EQ(StrongestFrequency(back, 4800, 38400), 1000.0);

    // Both outputs start with made-up values, so the checks show that a failed encode resets them.
    // The pointer is never followed.
    bytes = reinterpret_cast<uint8_t*>(8);
    size = 3;
    SoundManager::EncodeMp3(MakeAsset(std::vector<uint8_t>(64, 1)), bytes, size);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(size, 0u);
}

TEST_F(SoundManagerTest, Mp3BytesUnderAWavNamePlay) {
    TempDir dir;
    WriteBytes(dir.File("music.wav"), MakeMp3(0.5, Tone(700, 48000, 0.3f)));
    root->assetDatabase->SetBaseFolder(dir.Base().c_str());
    // The content decides how the file is decoded, not its extension, so MP3 data named .wav must
    // load and play.
    Handle<SoundAsset> asset = root->assetDatabase->FindOrCreate<SoundAsset>("music.wav", true);
    ASSERT_TRUE(asset->IsLoaded());
    const int32_t v = sm->AllocateVoice(asset, kSoundMusic);
    ASSERT_GE(v, 0);
    std::vector<float> out = Mix(24000);
    // The margin allows for the loss in MP3 encoding; an exact level cannot be expected.
    EXPECT_NEAR(ToneLevel(out, 0, 700.0, 4800, 9600), 0.3, 0.05);
}

namespace {

// A manager over a real SDL driver; each test runs in its own process.
class SoundDeviceTest : public ::testing::Test {
protected:
    void Start(const char* driver) {
        // The environment has to be set before the manager is created, because SDL reads the
        // driver name when its audio starts.
        setenv("SDL_AUDIODRIVER", driver, 1);
        // The disk driver writes its output to this file, so the test needs no sound hardware.
        setenv("SDL_DISKAUDIOFILE", (::testing::TempDir() + "pl_sound_disk.raw").c_str(), 1);
        SoundManager::SetDeviceMode(SoundManager::DeviceMode::kDevice);
        root = GetEditorAppRoot(true);
        sm = NewObject<SoundManager>(0);
        asset = MakeAsset(MakeWav16(48000, 2, 0.2, Tone(440, 48000, 0.2f)));
    }
    void TearDown() override {
        // Releases the manager while device mode is still on, then puts the static mode back.
        sm.Reset();
        SoundManager::SetDeviceMode(SoundManager::DeviceMode::kNone);
    }
    // True when the voice finished within the wait: by default as long as a
    // busy machine may take to play it.
    bool WaitFinished(int32_t v, double seconds = double(PL::test::kPatience.count())) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (sm->IsVoicePlaying(v)) {
            // Returning false lets a test also assert that a voice does not finish.
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    Handle<AppRoot> root;
    Handle<SoundManager> sm;
    Handle<SoundAsset> asset;
};

} // namespace

TEST_F(SoundDeviceTest, DiskDriverPlaysSuspendsAndResumes) {
    Start("disk");
    ASSERT_TRUE(sm->HasDevice());
    int32_t v = sm->AllocateVoice(asset, kSoundEffect);
    ASSERT_GE(v, 0);
    // Nobody calls Mix here, so the voice can end only if the device pulls the audio.
    EXPECT_TRUE(WaitFinished(v));
    sm->Update();
    EXPECT_TRUE(sm->IsVoiceFree(v));

    sm->SuspendDevice();
    v = sm->AllocateVoice(asset, kSoundEffect);
    // The sound lasts 0.2 s and the wait is three times that, so a voice still playing shows that
    // the suspended device has stopped consuming it.
    EXPECT_FALSE(WaitFinished(v, 0.6));
    sm->ResumeDevice();
    EXPECT_TRUE(WaitFinished(v));

    // Shutting down with voices playing closes cleanly.
    for (int i = 0; i < 4; ++i) sm->AllocateVoice(asset, kSoundEffect);
}

TEST_F(SoundDeviceTest, WithoutADeviceVoicesStillEndInRealTime) {
    // SDL knows no driver of this name, so opening fails and the silent clock has to move the
    // voices along instead.
    Start("no-such-driver");
    EXPECT_FALSE(sm->HasDevice());
    EXPECT_TRUE(sm->HasSilentClock());
    const int32_t v = sm->AllocateVoice(asset, kSoundEffect);
    ASSERT_GE(v, 0);
    EXPECT_TRUE(WaitFinished(v));
    sm->Update();
    EXPECT_TRUE(sm->IsVoiceFree(v));
}

TEST(SoundExport, ASoundAssetExportsAsMp3ThroughItsRootsManager) {
    SoundManager::SetDeviceMode(SoundManager::DeviceMode::kNone);
    Handle<AppRoot> player = GetPlayerAppRoot(true);
    ASSERT_TRUE(player->soundManager.IsValid());
    // Made in the player root's pool, which ties the asset to that root and its sound manager for
    // the export.
    Handle<SoundAsset> asset = MakeAsset(MakeWav16(44100, 2, 0.5, Tone(500, 44100, 0.4f)), player->GetPool());
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    EXPECT_TRUE(asset->Encode(bytes, size, false)); // a plain save: the file's own bytes
    // The plain save returns the asset's own block, so the test must not free it; only the
    // export's buffer is released below.
    EXPECT_EQ(bytes, asset->GetBytes());
    EXPECT_FALSE(asset->Encode(bytes, size, true)); // export: a new MP3 buffer for the caller
    ASSERT_NE(bytes, nullptr);
    ASSERT_GT(size, 4u);
    // 0xFF 0xFB opens an MPEG-1 Layer III frame without a checksum, so the data starts straight
    // with audio and has no tag in front.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFB);
    FreeBytes(bytes);
    UnregisterAppRoot(player->GetPool());
}
