#include <gtest/gtest.h>

#include <ogg/ogg.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "support/SoundTestUtil.h"
#include "engine/media/SoundDecoder.h"

using namespace PLTest;

namespace {

struct SourceCase {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
    int64_t tolerance; // output frames
    bool lossless;
};

// 1 s of a 1 kHz tone at amplitude 0.5 in each source form.
std::vector<SourceCase> SourceCases() {
    return {
        {"wav16_mono_22050", [] { return MakeWav16(22050, 1, 1.0, Tone(1000, 22050, 0.5f)); }, 48, true},
        {"flac_stereo_44100",
         [] { return MakeSoundFile(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 44100, Tone(1000, 44100, 0.5f)); }, 48, true},
        // One MP3 frame plus the decoder's delay.
        {"mp3_stereo_48000", [] { return MakeMp3(1.0, Tone(1000, 48000, 0.5f)); }, 1152 + 1152, false},
    };
}

} // namespace

TEST(SoundDecoder, SourcesComeOutAsStereo48kWithTheirDurationPitchAndLevel) {
    for (const SourceCase& c : SourceCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = c.make();
        ASSERT_FALSE(bytes.empty());
        const std::vector<float> out = DecodeAll(bytes);
        const int64_t frames = static_cast<int64_t>(out.size() / 2);
        EXPECT_NEAR(static_cast<double>(frames), 48000.0, static_cast<double>(c.tolerance));
        // Measure away from the edges, over a whole number of cycles.
        const int64_t begin = 4800, count = 38400;
        ASSERT_GT(frames, begin + count);
        EXPECT_EQ(StrongestFrequency(out, begin, count), 1000.0);
        // Within 1% where the source form keeps the level.
        const double tolerance = c.lossless ? 0.005 : 0.1;
        for (int ch = 0; ch < 2; ++ch) EXPECT_NEAR(ToneLevel(out, ch, 1000.0, begin, count), 0.5, tolerance);
    }
}

TEST(SoundDecoder, CallSizeDoesNotChangeTheSamples) {
    const std::vector<uint8_t> wav = MakeWav16(44100, 1, 0.3, Tone(440, 44100, 0.7f));
    const std::vector<float> whole = DecodeAll(wav, 1 << 20);
    ASSERT_GT(whole.size(), 20000u);
    for (int64_t step : {7, 512, 2048}) {
        SCOPED_TRACE(step);
        const std::vector<float> parts = DecodeAll(wav, step);
        ASSERT_EQ(parts.size(), whole.size());
        for (size_t i = 0; i < whole.size(); ++i) ASSERT_EQ(parts[i], whole[i]) << i;
    }
}

TEST(SoundDecoder, ChannelMapping) {
    // Mono goes to both sides.
    std::vector<float> mono = DecodeAll(MakeWav16(48000, 1, 0.01, [](int, int64_t) { return 0.25f; }));
    ASSERT_EQ(mono.size(), 480u * 2);
    EXPECT_NEAR(mono[100], 0.25f, 1e-4);
    EXPECT_NEAR(mono[101], 0.25f, 1e-4);
    // Six channels fold down to two: even ones left, odd ones right.
    std::vector<float> six = DecodeAll(MakeSoundFile(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 6, 480,
                                                     [](int ch, int64_t) { return ch % 2 == 0 ? 0.3f : -0.6f; }));
    ASSERT_EQ(six.size(), 480u * 2);
    EXPECT_NEAR(six[10], 0.3f, 1e-6);
    EXPECT_NEAR(six[11], -0.6f, 1e-6);
}

TEST(SoundDecoder, BadAndOddBytes) {
    std::mt19937 rng(7);
    std::vector<uint8_t> random(4000);
    for (uint8_t& b : random) b = static_cast<uint8_t>(rng());
    const std::vector<uint8_t> full = MakeWav16(48000, 2, 0.5, Tone(300, 48000, 0.5f));
    const std::vector<uint8_t> truncated(full.begin(), full.begin() + static_cast<long>(full.size() / 2));
    const std::vector<uint8_t> empty = MakeWav16(48000, 2, 0.0, Tone(300, 48000, 0.5f));

    PL::SoundDecoder d;
    EXPECT_FALSE(d.Open(nullptr, 0));
    EXPECT_FALSE(d.Open(Share(random), static_cast<uint32_t>(random.size())));
    EXPECT_FALSE(d.IsOpen());
    EXPECT_EQ(d.Read(nullptr, 10), -1);

    // A truncated file gives what it holds, then ends.
    const std::vector<float> part = DecodeAll(truncated);
    EXPECT_NEAR(static_cast<double>(part.size() / 2), 12000.0, 8.0);
    // A file without frames opens or not, and gives nothing either way.
    EXPECT_TRUE(DecodeAll(empty).empty());

    for (int rate : {8000, 96000}) {
        SCOPED_TRACE(rate);
        const std::vector<float> out = DecodeAll(MakeWav16(rate, 1, 0.5, Tone(500, rate, 0.5f)));
        EXPECT_NEAR(static_cast<double>(out.size() / 2), 24000.0, 48.0);
    }
}

TEST(SoundDecoder, Mp3RoundTrip) {
    const std::vector<uint8_t> mp3 = MakeMp3(1.0, Tone(1000, 48000, 0.5f));
    ASSERT_GE(mp3.size(), 4u);
    // MPEG-1 Layer III, no CRC; 128 kbit/s (index 9); 48 kHz (index 1).
    EXPECT_EQ(mp3[0], 0xFF);
    EXPECT_EQ(mp3[1], 0xFB);
    EXPECT_EQ(mp3[2] >> 4, 9);
    EXPECT_EQ((mp3[2] >> 2) & 3, 1);
    EXPECT_NEAR(static_cast<double>(mp3.size()), 16000.0, 1600.0);

    const std::vector<float> back = DecodeAll(mp3);
    const double seconds = static_cast<double>(back.size() / 2) / 48000.0;
    EXPECT_GE(seconds, 1.0);
    EXPECT_LE(seconds, 1.05);
    EXPECT_EQ(StrongestFrequency(back, 4800, 38400), 1000.0);

    std::vector<int16_t> pcm;
    EXPECT_FALSE(PL::DecodeToInt16(Share({1, 2, 3, 4, 5}), 5, pcm));
    EXPECT_TRUE(pcm.empty());
}

TEST(SoundDecoder, RatesTheResamplerCannotTakeAreRefusedAtOpen) {
    struct Case {
        int rate;
        bool opens;
    };
    const Case cases[] = {{100, false},
                          {PL::SoundDecoder::kMinSourceRate - 1, false},
                          {PL::SoundDecoder::kMinSourceRate, true},
                          {PL::SoundDecoder::kMaxSourceRate, true},
                          {PL::SoundDecoder::kMaxSourceRate + 1, false},
                          {1000000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::vector<uint8_t> wav = MakeWav16(c.rate, 1, 0.05, Tone(50, c.rate, 0.5f));
        PL::SoundDecoder d;
        EXPECT_EQ(d.Open(Share(wav), static_cast<uint32_t>(wav.size())), c.opens);
        if (!c.opens) {
            EXPECT_FALSE(d.IsOpen());
            EXPECT_NE(std::string(d.GetError()).find(std::to_string(c.rate) + " Hz"), std::string::npos) << d.GetError();
            std::vector<int16_t> pcm;
            std::string error;
            EXPECT_FALSE(PL::DecodeToInt16(Share(wav), static_cast<uint32_t>(wav.size()), pcm, &error));
            EXPECT_EQ(error, d.GetError());
            continue;
        }
        // What opens plays to its end: 0.05 s at 48 kHz.
        EXPECT_NEAR(static_cast<double>(DecodeAll(wav).size() / 2), 2400.0, 48.0);
    }
}

TEST(SoundDecoder, AFailureMidStreamIsReportedNotCutShort) {
    // A FLAC cut in the middle: the decoder loses sync after the frames that
    // are whole, which is a read error, not the end of the sound.
    const std::vector<uint8_t> flac =
        MakeSoundFile(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, 40000, Tone(440, 44100, 0.5f));
    const std::vector<uint8_t> cut(flac.begin(), flac.begin() + static_cast<long>(flac.size() / 2));

    PL::SoundDecoder d;
    ASSERT_TRUE(d.Open(Share(cut), static_cast<uint32_t>(cut.size())));
    std::vector<float> block(1024 * 2);
    int64_t frames = 0, n = 0;
    while ((n = d.Read(block.data(), 1024)) > 0) frames += n;
    EXPECT_EQ(n, -1);
    EXPECT_GT(frames, 0);
    EXPECT_TRUE(d.HasFailed());
    EXPECT_STRNE(d.GetError(), "");
    EXPECT_EQ(d.Read(block.data(), 1024), -1); // and stays failed

    std::vector<int16_t> pcm;
    std::string error;
    EXPECT_FALSE(PL::DecodeToInt16(Share(cut), static_cast<uint32_t>(cut.size()), pcm, &error));
    EXPECT_TRUE(pcm.empty());
    EXPECT_FALSE(error.empty());

    // The whole file decodes to its full length.
    EXPECT_TRUE(PL::DecodeToInt16(Share(flac), static_cast<uint32_t>(flac.size()), pcm, &error));
    EXPECT_NEAR(static_cast<double>(pcm.size() / 2), 40000.0 * 48000 / 44100, 48.0);
}

TEST(SoundDecoder, DataLostInTheMiddleFailsTheDecode) {
    // Zero bytes over a FLAC frame in the middle: the library skips to the
    // next frame and says so on a read that still returns frames.
    const std::vector<uint8_t> flac =
        MakeSoundFile(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, 60001, Tone(440, 44100, 0.5f));
    ASSERT_GT(flac.size(), 1000u);
    std::vector<uint8_t> holed = flac;
    std::fill(holed.begin() + static_cast<long>(holed.size() / 2), holed.begin() + static_cast<long>(holed.size() / 2 + 200),
              uint8_t{0});

    std::vector<int16_t> pcm;
    std::string error;
    EXPECT_FALSE(PL::DecodeToInt16(Share(holed), static_cast<uint32_t>(holed.size()), pcm, &error));
    EXPECT_TRUE(pcm.empty());
    EXPECT_FALSE(error.empty());

    PL::SoundDecoder d;
    ASSERT_TRUE(d.Open(Share(holed), static_cast<uint32_t>(holed.size())));
    std::vector<float> block(4096 * 2);
    int64_t n = 0;
    while ((n = d.Read(block.data(), 4096)) > 0) {
    }
    EXPECT_EQ(n, -1) << "the player stops on the damage rather than playing on short";
    EXPECT_TRUE(d.HasFailed());

    // Whole, the same file decodes to its full length.
    ASSERT_TRUE(PL::DecodeToInt16(Share(flac), static_cast<uint32_t>(flac.size()), pcm, &error)) << error;
    EXPECT_NEAR(static_cast<double>(pcm.size() / 2), 60001.0 * 48000 / 44100, 48.0);
}

namespace {

// Length of the Ogg page at the start of the bytes (headers checked).
size_t FirstPageLength(const std::vector<uint8_t>& ogg) {
    const size_t segments = ogg.at(26);
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += ogg.at(27 + i);
    return 27 + segments + body;
}

} // namespace

// The sound-file library keeps its Vorbis set-up when the headers fail it, so
// these must be refused before it sees them: LeakSanitizer fails the test if not.
TEST(SoundDecoder, OggVorbisWithDamagedHeadersIsRefusedWithoutLeaking) {
    const std::vector<uint8_t> ogg =
        MakeSoundFile(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 2, 24000, Tone(1000, 48000, 0.5f));
    ASSERT_GT(ogg.size(), 100u);
    ASSERT_EQ(std::memcmp(ogg.data(), "OggS", 4), 0);
    const size_t first = FirstPageLength(ogg);
    ASSERT_EQ(ogg[26], 1) << "the identification header fills the first page alone";

    // Vorbis version 1 in the identification header, the page's checksum mended.
    std::vector<uint8_t> badVersion = ogg;
    badVersion[28 + 7] = 1;
    ogg_page page{badVersion.data(), 28, badVersion.data() + 28, static_cast<long>(first - 28)};
    ogg_page_checksum_set(&page);
    const std::vector<uint8_t> cut(ogg.begin(), ogg.begin() + static_cast<long>(first));
    // A second start-of-stream packet after the identification header.
    std::vector<uint8_t> twoStarts(ogg.begin(), ogg.begin() + static_cast<long>(first));
    twoStarts.insert(twoStarts.end(), ogg.begin(), ogg.end());

    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason; // null: opens
    } cases[] = {
        {"whole", ogg, nullptr},
        {"identification header of an unknown version", badVersion, "identification header"},
        {"cut after the first page", cut, "ends before"},
        {"the stream started twice", twoStarts, "Vorbis headers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PL::SoundDecoder decoder;
        const bool opened = decoder.Open(Share(c.bytes), static_cast<uint32_t>(c.bytes.size()));
        EXPECT_EQ(opened, c.reason == nullptr) << decoder.GetError();
        if (c.reason) {
            EXPECT_NE(std::string(decoder.GetError()).find(c.reason), std::string::npos) << decoder.GetError();
        }
    }
    EXPECT_NEAR(static_cast<double>(DecodeAll(ogg).size() / 2), 24000.0, 1200.0);
}
