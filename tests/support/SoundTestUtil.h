#pragma once
// Test sounds made with libsndfile (WAV, FLAC) and our own MP3 encoder, and
// small signal measurements.
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/MediaTestUtil.h"
#include "engine/media/Asset.h"
#include "engine/media/SoundDecoder.h"

namespace PLTest {

constexpr double kPi = 3.14159265358979323846;

// Sample of channel ch at frame i, in -1..1.
using SampleFn = std::function<float(int ch, int64_t i)>;

inline std::vector<uint8_t> MakeSoundFile(int format, int rate, int channels, int64_t frames, const SampleFn& fn) {
    TempDir dir;
    const std::string path = dir.File("sound");
    SF_INFO info;
    std::memset(&info, 0, sizeof(info));
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return {};
    std::vector<float> data(static_cast<size_t>(frames) * static_cast<size_t>(channels));
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) data[static_cast<size_t>(i * channels + c)] = fn(c, i);
    sf_writef_float(f, data.data(), frames);
    sf_close(f);
    return ReadBytes(path);
}

inline SampleFn Tone(double hz, int rate, float amplitude) {
    return [=](int, int64_t i) { return amplitude * static_cast<float>(std::sin(2.0 * kPi * hz * i / rate)); };
}

inline std::vector<uint8_t> MakeWav16(int rate, int channels, double seconds, const SampleFn& fn) {
    return MakeSoundFile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, channels,
                         static_cast<int64_t>(std::llround(seconds * rate)), fn);
}

inline PL::SharedBytes Share(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return nullptr;
    uint8_t* copy = PL::AllocBytes(bytes.size());
    std::memcpy(copy, bytes.data(), bytes.size());
    return PL::ShareBytes(copy);
}

// MP3 bytes of the given 16-bit stereo 48 kHz sound.
inline std::vector<uint8_t> MakeMp3(double seconds, const SampleFn& fn) {
    const int64_t frames = static_cast<int64_t>(std::llround(seconds * 48000));
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2);
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c) pcm[static_cast<size_t>(i * 2 + c)] = static_cast<int16_t>(fn(c, i) * 32767.0f);
    PL::Mp3Result r = PL::EncodeMp3Stereo48k(pcm.data(), frames);
    std::vector<uint8_t> out(r.bytes, r.bytes + r.size);
    if (r.bytes) PL::FreeBytes(r.bytes);
    return out;
}

// Everything the decoder gives, read in calls of `step` frames.
inline std::vector<float> DecodeAll(const std::vector<uint8_t>& bytes, int64_t step = 4096) {
    PL::SoundDecoder d;
    std::vector<float> out;
    if (!d.Open(Share(bytes), static_cast<uint32_t>(bytes.size()))) return out;
    std::vector<float> buf(static_cast<size_t>(step) * 2);
    for (;;) {
        const int64_t n = d.Read(buf.data(), step);
        if (n <= 0) break;
        out.insert(out.end(), buf.begin(), buf.begin() + n * 2);
        if (n < step) break;
    }
    return out;
}

// Magnitude of one frequency in channel ch of interleaved stereo (Goertzel),
// normalised so a full-scale sine of that frequency gives its amplitude.
inline double ToneLevel(const std::vector<float>& stereo, int ch, double hz, int64_t begin, int64_t count,
                        int rate = 48000) {
    const double w = 2.0 * kPi * hz / rate;
    double re = 0.0, im = 0.0;
    for (int64_t i = 0; i < count; ++i) {
        const double s = stereo[static_cast<size_t>((begin + i) * 2 + ch)];
        re += s * std::cos(w * i);
        im -= s * std::sin(w * i);
    }
    return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(count);
}

// The strongest of 50 Hz steps from 100 Hz to 5 kHz.
inline double StrongestFrequency(const std::vector<float>& stereo, int64_t begin, int64_t count) {
    double best = 0.0, bestHz = 0.0;
    for (double hz = 100.0; hz <= 5000.0; hz += 50.0) {
        const double level = ToneLevel(stereo, 0, hz, begin, count);
        if (level > best) {
            best = level;
            bestHz = hz;
        }
    }
    return bestHz;
}

} // namespace PLTest
