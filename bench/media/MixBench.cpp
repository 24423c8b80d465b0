// Mixing cost: CPU time per second of output for 32 voices.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/core/AppRoot.h"
#include "engine/media/SoundDecoder.h"
#include "engine/sound/SoundManager.h"
#include "engine/media/SoundAsset.h"

namespace {

using namespace PL;

// 2 s of a tone as 16-bit PCM WAV bytes.
std::vector<uint8_t> Wav16(int rate, int channels, double hz) {
    char path[] = "/tmp/pl_bench_XXXXXX";
    const int fd = mkstemp(path);
    // mkstemp is used only to claim a unique name; libsndfile opens the file again by its path.
    if (fd >= 0) close(fd);
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path, SFM_WRITE, &info);
    const int64_t frames = rate * 2;
    std::vector<float> data(static_cast<size_t>(frames * channels));
    // Samples are interleaved. At an amplitude of 0.02, 32 voices add up to 0.64 at most at unit
    // gain, which stays below full scale.
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            data[static_cast<size_t>(i * channels + c)] = 0.02f * static_cast<float>(std::sin(6.283185 * hz * i / rate));
    // Counts frames, not samples: 96,000 for 48 kHz whatever the channel count. libsndfile
    // converts the floats to 16 bits.
    sf_writef_float(f, data.data(), frames);
    sf_close(f);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path);
    return bytes;
}

std::vector<uint8_t> Mp3Of(const std::vector<uint8_t>& wav) {
    std::vector<int16_t> pcm;
    uint8_t* copy = AllocBytes(wav.size());
    std::memcpy(copy, wav.data(), wav.size());
    DecodeToInt16(ShareBytes(copy), static_cast<uint32_t>(wav.size()), pcm);
    // The samples are taken as interleaved stereo, so half their number is the frame count.
    Mp3Result r = EncodeMp3Stereo48k(pcm.data(), static_cast<int64_t>(pcm.size() / 2));
    std::vector<uint8_t> out(r.bytes, r.bytes + r.size);
    // The result was copied into out just above, so the encoder's buffer can go.
    if (r.bytes) FreeBytes(r.bytes);
    return out;
}

// This clock adds up the CPU time of all threads in the process, so mixing work done on another
// thread would count too.
double ProcessCpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Decode is given its own AllocBytes copy, never the vector's storage, which the caller's vector
// frees itself.
Handle<SoundAsset> Asset(const std::vector<uint8_t>& bytes) {
    Handle<SoundAsset> a = NewObject<SoundAsset>(0);
    uint8_t* copy = AllocBytes(bytes.size());
    std::memcpy(copy, bytes.data(), bytes.size());
    a->Decode(copy, static_cast<uint32_t>(bytes.size()));
    return a;
}

void MixSecond(benchmark::State& state, bool mp3) {
    // Chosen before the manager is created, so that it is made without a sound device.
    SoundManager::SetDeviceMode(SoundManager::DeviceMode::kNone);
    Handle<AppRoot> root = GetEditorAppRoot(true);
    Handle<SoundManager> sm = NewObject<SoundManager>(0);
    std::vector<Handle<SoundAsset>> assets;
    // Two assets a round make the 32 voices: 16 of 48 kHz stereo and 16 of 44.1 kHz mono, each
    // with its own pitch.
    for (int i = 0; i < 16; ++i) {
        std::vector<uint8_t> a = Wav16(48000, 2, 300 + 10 * i);
        std::vector<uint8_t> b = Wav16(44100, 1, 500 + 10 * i);
        assets.push_back(Asset(mp3 ? Mp3Of(a) : a));
        assets.push_back(Asset(mp3 ? Mp3Of(b) : b));
    }
    std::vector<float> out(1024 * 2);
    double cpu = 0.0;
    for (auto _ : state) {
        // Every pass restarts all voices off the clock. The sounds last 2 s and a pass mixes 47
        // calls of 1,024 frames, about 1.003 s, so no voice runs out midway.
        state.PauseTiming();
        sm->StopAll();
        sm->Update();
        for (auto& a : assets) sm->AllocateVoice(a, kSoundEffect);
        state.ResumeTiming();
        const double start = ProcessCpuSeconds();
        // One second of output in 1,024-frame calls.
        for (int done = 0; done < 48000; done += 1024) {
            std::fill(out.begin(), out.end(), 0.0f);
            sm->Mix(out.data(), 1024);
        }
        cpu += ProcessCpuSeconds() - start;
        benchmark::DoNotOptimize(out.data());
    }
    // CPU seconds per second of output: 0.02 is 2% of one core.
    state.counters["cpu_per_output_second"] = cpu / static_cast<double>(state.iterations());
    // Releases the manager while the assets and the root are still held; by scope alone the assets
    // would go first.
    sm.Reset();
}

void BM_Mix32Voices(benchmark::State& state) { MixSecond(state, false); }
void BM_Mix32Mp3Voices(benchmark::State& state) { MixSecond(state, true); }

} // namespace

// Reported as CPU seconds per second of output.
BENCHMARK(BM_Mix32Voices)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
// The process clock replaces the main thread's in the CPU column, in line with the counter
// MixSecond keeps.
BENCHMARK(BM_Mix32Mp3Voices)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
