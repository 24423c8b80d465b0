// Flipbooks: the run coding, the import job, playback and the chunk.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "support/ComponentFixtures.h"
#include "support/ImageTestSupport.h"
#include "engine/core/HostHooks.h"
#include "engine/core/JobManager.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/FlipbookComponent.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SelectionManager.h"
#include "engine/core/TimeManager.h"
#include "support/ActionHarness.h"

namespace PL {
namespace {

using test::PlayHarness;

// Pixels are read as little-endian words of R, G, B, A bytes: red is the low byte and alpha the
// high one, so the PNG colour {255, 0, 0, 255} compares equal to kRed.
constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000, kWhite = 0xFFFFFFFF;
// The two greys differ by a single step in red (100 and 101), which is the smallest difference a
// tolerance can be tried on.
constexpr uint32_t kGrey = 0xFF646464, kGrey2 = 0xFF646465;

// Without a previous frame this codes a key frame; with one, pixels equal to it can be coded as
// skips.
std::vector<uint8_t> Encode(const std::vector<uint32_t>& pixels, int32_t w, int32_t h,
                            const std::vector<uint32_t>* previous, float tolerance) {
    return EncodeRunCodedFrame(pixels.data(), w, h, previous ? previous->data() : nullptr, tolerance);
}

// Gives the expected bytes of one case: the top-level chunk with that index in the fixture. They
// are copied out because the archive handle ends with this function.
std::vector<uint8_t> Stream(int32_t index) {
    const Handle<Archive> archive = test::ArchiveFromBytes(test::ComponentFixtureBytes("flip_streams.bin"), 0);
    const int32_t chunk = archive->GetChild(-1, index);
    const uint8_t* data = archive->GetChunkData(chunk);
    return std::vector<uint8_t>(data, data + archive->GetChunkSize(chunk));
}

TEST(FlipbookCodingTest, EncoderStreams) {
    EXPECT_EQ(Encode(std::vector<uint32_t>(10, kRed), 10, 1, nullptr, 0.0f), Stream(0)) << "one run to the row's end";
    EXPECT_EQ(Encode({kRed, kRed, kRed, kGreen, kBlue, kGreen}, 6, 1, nullptr, 0.0f), Stream(1))
        << "three equal pixels stay a literal";
    std::vector<uint32_t> same(32);
    // The 32 values all differ, so no run can form, and only the comparison with the previous
    // frame can shorten the stream.
    for (size_t i = 0; i < same.size(); ++i) same[i] = static_cast<uint32_t>(i * 7919) | 0xFF000000u;
    EXPECT_EQ(Encode(same, 16, 2, &same, 0.0f), Stream(2)) << "an unchanged frame: one skip per row";
    // The same five greys are coded twice. With the tolerance taken as 0.7 they must give the
    // stored stream, and with exactly 0 they must not, which shows that a negative value is not
    // treated as 0.
    EXPECT_EQ(Encode({kGrey, kGrey2, kGrey, kGrey2, kGrey}, 5, 1, nullptr, -1.0f), Stream(3))
        << "a negative tolerance codes as 0.7";
    EXPECT_NE(Encode({kGrey, kGrey2, kGrey, kGrey2, kGrey}, 5, 1, nullptr, 0.0f), Stream(3));

    // The pixel that ends a skip is compared like any other.
    std::vector<uint32_t> before(11, kBlue), now(10, kBlue);
    // The frames agree on pixels 0 to 9 only. Pixel 10 goes from blue to red and ends the skip,
    // and pixels 11 to 15 go from white to blue, so a skip that swallowed pixel 10 would leave it
    // blue.
    before.insert(before.end(), 5, kWhite);
    now.push_back(kRed);
    now.insert(now.end(), 5, kBlue);
    const std::vector<uint8_t> coded = Encode(now, 16, 1, &before, 0.0f);
    EXPECT_EQ(coded, Stream(4));
    // Decoding starts from a copy of the previous frame, because skipped pixels are not in the
    // stream and keep whatever the destination holds.
    std::vector<uint32_t> shown = before;
    DecodeFlipbookFrame(coded.data(), coded.size(), reinterpret_cast<uint8_t*>(shown.data()), shown.size() * 4);
    EXPECT_EQ(shown, now);
}

// The decoder the processor allows and the plain one give the same pixels.
using Decoder = bool (*)(const uint8_t*, uint64_t, uint8_t*, uint64_t);
class FlipbookDecoderTest : public ::testing::TestWithParam<Decoder> {};
// The suffix is chosen by position, so the name lambda has to follow the order of the functions in
// Values.
INSTANTIATE_TEST_SUITE_P(BothDecoders, FlipbookDecoderTest,
                         ::testing::Values(&DecodeFlipbookFrame, &DecodeFlipbookFramePlain),
                         [](const auto& info) { return info.index == 0 ? std::string("Best") : std::string("Plain"); });

TEST_P(FlipbookDecoderTest, ExactRoundTripsOfRandomFrames) {
    const Decoder decode = GetParam();
    // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing size
    // and round can be repeated.
    std::mt19937 random(77);
    // Widths 17 and 31 leave odd pixels at the end of a row, where a decoder that works in blocks
    // has to finish pixel by pixel.
    const int32_t sizes[][2] = {{16, 2}, {17, 3}, {31, 8}, {64, 64}};
    for (const auto& size : sizes) {
        const int32_t w = size[0], h = size[1];
        const size_t n = static_cast<size_t>(w * h);
        // Few colours in blocks, so that runs and skips both occur.
        auto frame = [&](const std::vector<uint32_t>* base) {
            // A frame with a base starts as a copy of it. About half of its blocks of 1 to 9
            // pixels are then left alone, which gives skips, and the others are repainted with one
            // pixel in five drawn anew, which mixes runs with literals.
            std::vector<uint32_t> out = base ? *base : std::vector<uint32_t>(n, kWhite);
            const uint32_t palette[] = {kRed, kGreen, kBlue, kWhite, kGrey, kGrey2};
            for (size_t i = 0; i < n;) {
                const size_t len = 1 + random() % 9;
                const bool keep = base && random() % 2 == 0;
                const uint32_t colour = palette[random() % 6];
                for (size_t k = 0; k < len && i < n; ++k, ++i)
                    if (!keep) out[i] = random() % 5 == 0 ? palette[random() % 6] : colour;
            }
            return out;
        };
        for (int round = 0; round < 20; ++round) {
            const std::vector<uint32_t> first = frame(nullptr);
            const std::vector<uint32_t> second = frame(&first);
            // No palette colour is 0, so a pixel that the key frame fails to write shows up in the
            // comparison.
            std::vector<uint32_t> shown(n, 0);
            std::vector<uint8_t> coded = Encode(first, w, h, nullptr, 0.0f);
            decode(coded.data(), coded.size(), reinterpret_cast<uint8_t*>(shown.data()), n * 4);
            ASSERT_EQ(shown, first) << w << " x " << h << " key frame, round " << round;
            // The delta is decoded onto the key frame still held in shown; clearing the buffer in
            // between would lose the skipped pixels.
            coded = Encode(second, w, h, &first, 0.0f);
            decode(coded.data(), coded.size(), reinterpret_cast<uint8_t*>(shown.data()), n * 4);
            ASSERT_EQ(shown, second) << w << " x " << h << " delta frame, round " << round;
        }
    }
}

// A code word has its kind in the top byte (1 literal, 2 repeat, 4 skip) and its pixel count in
// the low 24 bits. A literal is followed by that many pixels, a repeat by one. These cases break
// the promise of the count, on the stream's side or the destination's.
TEST_P(FlipbookDecoderTest, ShortStreamsAndBuffersWriteOnlyWhatIsThere) {
    const Decoder decode = GetParam();
    const uint32_t words[] = {0x01000005u, kRed, kGreen}; // a literal of 5 with 2 pixels present
    uint32_t pixels[4] = {1, 2, 3, 4};
    decode(reinterpret_cast<const uint8_t*>(words), sizeof(words), reinterpret_cast<uint8_t*>(pixels), sizeof(pixels));
    EXPECT_EQ(pixels[0], kRed);
    EXPECT_EQ(pixels[1], kGreen);
    EXPECT_EQ(pixels[2], 3u);
    // A repeat of 9 into a buffer of 4 pixels: the four are filled and the other five dropped.
    const uint32_t repeat[] = {0x02000009u, kBlue};
    decode(reinterpret_cast<const uint8_t*>(repeat), sizeof(repeat), reinterpret_cast<uint8_t*>(pixels),
           sizeof(pixels));
    EXPECT_EQ(pixels[3], kBlue) << "stops at the destination's end";
    const uint32_t lone[] = {0x02000003u}; // a repeat without its pixel
    const uint32_t skipFar[] = {0x04FFFFFFu, 0x01000001u, kRed};
    // Four calls in a row must leave this pair alone: a repeat with no pixel, a skip far past the
    // end followed by a literal, a stream shorter than one word, and a destination shorter than
    // one pixel.
    uint32_t untouched[2] = {7, 8};
    decode(reinterpret_cast<const uint8_t*>(lone), 4, reinterpret_cast<uint8_t*>(untouched), 8);
    decode(reinterpret_cast<const uint8_t*>(skipFar), sizeof(skipFar), reinterpret_cast<uint8_t*>(untouched), 8);
    decode(reinterpret_cast<const uint8_t*>(words), 3, reinterpret_cast<uint8_t*>(untouched), 8);
    decode(reinterpret_cast<const uint8_t*>(words), sizeof(words), reinterpret_cast<uint8_t*>(untouched), 3);
    EXPECT_EQ(untouched[0], 7u);
    EXPECT_EQ(untouched[1], 8u);
    // A size that is not a multiple of 4 ignores the trailing bytes.
    uint32_t one[1] = {0};
    // Seven bytes hold one whole word, the literal's header, and three bytes of its first pixel.
    // That pixel is incomplete and must not be written in part.
    decode(reinterpret_cast<const uint8_t*>(words), 7, reinterpret_cast<uint8_t*>(one), 4);
    EXPECT_EQ(one[0], 0u);
}

// Runs and literals of every length up to 70 (several vector blocks), each
// followed by a skip: the run's pixels all change, and the skipped pixels
// after it keep theirs.
TEST_P(FlipbookDecoderTest, EveryRunLengthWritesExactlyItsPixels) {
    const Decoder decode = GetParam();
    for (const uint32_t kind : {0x01000000u, 0x02000000u}) {
        for (uint32_t n = 1; n <= 70; ++n) {
            std::vector<uint32_t> words = {kind | n};
            // A literal carries n different pixels, so a shifted or doubled block is noticed; a
            // repeat carries just one.
            for (uint32_t k = 0; k < (kind == 0x01000000u ? n : 1); ++k) words.push_back(0xFF000000u | (k + 1));
            words.push_back(0x04000000u | 8); // skip 8
            words.push_back(0x01000001u);
            words.push_back(kRed);
            // Room for the n pixels of the run, 8 skipped, 1 red and 3 that the stream never
            // reaches. The filler value tells untouched pixels from written ones.
            std::vector<uint32_t> pixels(n + 12, 0xDEADBEEFu);
            decode(reinterpret_cast<const uint8_t*>(words.data()), words.size() * 4,
                   reinterpret_cast<uint8_t*>(pixels.data()), pixels.size() * 4);
            const std::string what = (kind == 0x01000000u ? "literal of " : "repeat of ") + std::to_string(n);
            for (uint32_t k = 0; k < n; ++k)
                ASSERT_EQ(pixels[k], 0xFF000000u | (kind == 0x01000000u ? k + 1 : 1)) << what << ", pixel " << k;
            for (uint32_t k = n; k < n + 8; ++k) ASSERT_EQ(pixels[k], 0xDEADBEEFu) << what << ", skipped " << k;
            EXPECT_EQ(pixels[n + 8], kRed) << what;
            for (uint32_t k = n + 9; k < n + 12; ++k) EXPECT_EQ(pixels[k], 0xDEADBEEFu) << what << ", after " << k;
        }
    }
}

// Red and green frames of 16 x 2 written as PNGs beside the scene.
class FlipbookTest : public ::testing::Test {
protected:
    void SetUp() override {
        const uint8_t red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255}, blue[4] = {0, 0, 255, 255};
        ASSERT_TRUE(WriteSolidPng(dir / "red.png", 16, 2, red));
        ASSERT_TRUE(WriteSolidPng(dir / "green.png", 16, 2, green));
        ASSERT_TRUE(WriteSolidPng(dir / "blue.png", 16, 2, blue));
        // Twice the width of the others, so it cannot join a flipbook that starts with one of
        // them.
        ASSERT_TRUE(WriteSolidPng(dir / "wide.png", 32, 2, blue));
        h.root->assetDatabase->SetBaseFolder((dir.Path() + "/").c_str());
    }
    Handle<FlipbookComponent> Make(int32_t pool) {
        return Handle<FlipbookComponent>(
            dynamic_cast<FlipbookComponent*>(CreateObject(FlipbookComponent::kTypeCode, pool)));
    }
    // Reads the first pixel of the display image. That is enough to tell the frames apart, as each
    // is one solid colour, but the image must exist.
    static uint32_t Shown(const Handle<FlipbookComponent>& f) {
        uint32_t pixel = 0;
        std::memcpy(&pixel, f->displayImage->GetPixels(), 4);
        return pixel;
    }

    // Members are destroyed in reverse order, so the folder is still there while the harness and
    // its root go away.
    TempDir dir;
    PlayHarness h;
    test::LogCapture logs;
};

TEST_F(FlipbookTest, ImportInAPlayRootRunsAtOnce) {
    Handle<FlipbookComponent> f = Make(h.pool);
    f->AddFileName("red.png");
    f->AddFileName("green.png");
    f->tolerance = 0.0f;
    f->StartLoad();
    EXPECT_TRUE(f->PollLoad());
    ASSERT_EQ(f->GetFrameCount(), 2);
    EXPECT_EQ(f->compressedSize, 48u);
    // Two raw frames take 2 x 16 x 2 x 4 = 256 bytes, so 48 coded bytes give a ratio of 0.8125:
    // the share saved, not the share left.
    EXPECT_FLOAT_EQ(f->compressionRatio, 1.0f - 48.0f / 256.0f);
    EXPECT_EQ(Shown(f), kRed);
    EXPECT_FALSE(f->frameStats.IsValid()) << "stats texts are the editor's";

    // The chunk, byte for byte, and back.
    f->framesPerSecond = 4.0f;
    // The Playback test reads flip.bin and counts on this rate and loop flag, so a change here has
    // to go along with the fixture and that test's times.
    f->loop = 1;
    EXPECT_EQ(test::WrittenBytes(Handle<GameComponent>(f)), test::ComponentFixtureBytes("flip.bin"));
    test::ExpectFixtureRoundTrip<FlipbookComponent>("flip.bin", h.pool);

    // A file that fails ends the import with its name; the frames stay.
    f->AddFileName("wide.png");
    f->tolerance = 0.5f;
    f->StartLoad();
    // PollLoad returns true for a failed import too. It means finished, not succeeded, and a
    // caller has to look at the frame count.
    EXPECT_TRUE(f->PollLoad());
    EXPECT_EQ(f->GetFrameCount(), 2);
    EXPECT_TRUE(test::LogCapture::Contains("wide.png"));
    Handle<FlipbookComponent> missing = Make(h.pool);
    missing->AddFileName("nowhere.png");
    missing->StartLoad();
    EXPECT_TRUE(missing->PollLoad());
    EXPECT_EQ(missing->GetFrameCount(), 0);
    EXPECT_EQ(missing->compressionRatio, 0.0f);
    EXPECT_TRUE(test::LogCapture::Contains("nowhere.png"));
}

// The progress hooks are lambdas without captures, so they collect their texts in a global, which
// the test clears before it starts.
std::vector<std::string> g_progress;

TEST_F(FlipbookTest, ImportInTheEditorStepsOneFilePerFrame) {
    Handle<AppRoot> editor = GetEditorAppRoot(true);
    editor->assetDatabase->SetBaseFolder((dir.Path() + "/").c_str());
    g_progress.clear();
    SetProgressHooks([](const char* text) { g_progress.push_back(std::string("begin ") + text); },
                     [](const char* text, float fraction) {
                         // Cutting to four characters truncates and does not round: 2/3 prints as
                         // 0.666667 and is kept as 0.66.
                         g_progress.push_back(std::string(text) + " " + std::to_string(fraction).substr(0, 4));
                     },
                     []() { g_progress.push_back("end"); });
    Handle<FlipbookComponent> f = Make(editor->GetPool());
    for (const char* name : {"red.png", "green.png", "blue.png"}) f->AddFileName(name);
    f->tolerance = 0.0f;
    f->StartLoad();
    ASSERT_TRUE(f->loader.IsValid());
    // In the editor StartLoad only sets up the loader. PollLoad stays false until the Step calls
    // have gone through the files.
    EXPECT_FALSE(f->PollLoad());
    EXPECT_FLOAT_EQ(f->loader->GetProgress(), 0.0f);
    f->loader->Step();
    EXPECT_NEAR(f->loader->GetProgress(), 1.0f / 3.0f, 1e-6f);
    // The loader's list has two entries after one file, so its size is not the number of files
    // done.
    EXPECT_EQ(f->loader->frames.size(), 2u);
    f->loader->Step();
    f->loader->Step();
    EXPECT_TRUE(f->loader->IsDone());
    EXPECT_TRUE(f->PollLoad());
    EXPECT_EQ(f->GetFrameCount(), 3);
    // The fraction counts the files finished before the named one, so the first is reported at 0
    // and the last of three at 0.66, never at 1.
    EXPECT_EQ(g_progress, (std::vector<std::string>{"begin Importing Flipbook", "red.png 0.00", "green.png 0.33",
                                                    "blue.png 0.66", "end"}));
    ASSERT_TRUE(f->frameStats.IsValid());
    EXPECT_STREQ(f->frameStats->CStr(), "Frame Count: 3");
    // Three raw frames are 384 bytes, and 81.25% saved leaves 72 of them, far below one KB, so the
    // size reads 0.
    EXPECT_STREQ(f->compressionStats->CStr(), "Compressed Size: 0 KB (81.25%)");
    SetProgressHooks(nullptr, nullptr, nullptr);

    // A stopped import leaves no frames and ratio 0, never NaN.
    f->StartLoad();
    // The stop is only asked for here; the Step after it lets the loader end before PollLoad picks
    // up the result.
    f->loader->RequestStop();
    f->loader->Step();
    EXPECT_TRUE(f->PollLoad());
    EXPECT_EQ(f->GetFrameCount(), 0);
    EXPECT_EQ(f->compressionRatio, 0.0f);
    EXPECT_STREQ(f->compressionStats->CStr(), "Compressed Size: 0 KB (0.00%)");
}

TEST_F(FlipbookTest, Playback) {
    Handle<FlipbookComponent> f = test::ReadComponentFixture<FlipbookComponent>("flip.bin", h.pool);
    ASSERT_EQ(f->GetFrameCount(), 2);
    EXPECT_EQ(Shown(f), kRed) << "frame 0 at once";
    EXPECT_EQ(f->files.size(), 2u);

    // 4 fps, loop: green after one interval, red one interval after the last.
    f->Play(10.0f);
    f->Update(10.2f);
    EXPECT_EQ(Shown(f), kRed);
    f->Update(10.25f);
    EXPECT_EQ(Shown(f), kGreen);
    f->Update(10.5f);
    EXPECT_EQ(Shown(f), kRed);
    EXPECT_EQ(f->currentFrame, 0);
    // The wrap moves the start time to the moment of the change, so the next round is timed from
    // 10.5 and not from the Play call.
    EXPECT_FLOAT_EQ(f->startTime, 10.5f);

    // Loop off: stays on the last frame; Play starts again at 0.
    f->loop = 0;
    // Green is due at 10.75, a quarter second after the wrap. The two later updates would have
    // wrapped if loop were still on.
    f->Update(10.75f);
    f->Update(11.0f);
    f->Update(11.25f);
    EXPECT_EQ(Shown(f), kGreen);
    f->Play(20.0f);
    EXPECT_EQ(Shown(f), kRed);
    EXPECT_EQ(f->currentFrame, 0);

    // 0, negative and NaN rates never advance.
    for (float rate : {0.0f, -4.0f, NAN}) {
        f->framesPerSecond = rate;
        // Eighty seconds after Play, so a rate that counted at all would have moved the frame.
        f->Update(100.0f);
        EXPECT_EQ(f->currentFrame, 0) << rate;
    }
    // Paused holds; without frames Play and ShowFirstFrame change nothing.
    f->framesPerSecond = 4.0f;
    f->Pause();
    f->Update(200.0f);
    EXPECT_EQ(f->currentFrame, 0);
    Handle<FlipbookComponent> empty = Make(h.pool);
    empty->Play(3.0f);
    empty->ShowFirstFrame();
    // A start time of -1 stands for not started. Play must leave it when there is nothing to show.
    EXPECT_EQ(empty->startTime, -1.0f);
}

TEST_F(FlipbookTest, FieldsReimportOnlyForATolerance) {
    Handle<FlipbookComponent> f = Make(h.pool);
    // The fields are, by index, 0 the file names, 1 the rate, 2 the tolerance and 3 the loop flag.
    FieldValue* v = f->GetFields(false);
    EXPECT_STREQ(v[0].value.text, "(none)");
    f->AddFileName("red.png");
    f->AddFileName("green.png");
    f->tolerance = 0.0f;
    f->StartLoad();
    f->PollLoad();
    // The frames are thrown away so that the frame count shows whether SetFields imported again: 0
    // means no, 2 means yes.
    f->FreeFrames();
    // This set of values belongs to the test and is released with FreeFieldValues at the end.
    FieldValue* copy = f->GetFields(true);
    EXPECT_STREQ(copy[0].value.text, "red.png");
    copy[1].value.f = 12.0f;
    copy[3].value.b = 1;
    EXPECT_TRUE(f->SetFields(copy));
    EXPECT_EQ(f->framesPerSecond, 12.0f);
    EXPECT_EQ(f->GetFrameCount(), 0) << "rate and loop do not import again";
    copy[2].value.f = 0.000005f;
    EXPECT_TRUE(f->SetFields(copy));
    EXPECT_EQ(f->GetFrameCount(), 0) << "a change below 1e-5";
    // At least 0.000015 away from the current tolerance, whether or not the smaller change before
    // it was stored, so it passes the limit either way.
    copy[2].value.f = 0.00002f;
    EXPECT_TRUE(f->SetFields(copy));
    f->PollLoad();
    EXPECT_EQ(f->GetFrameCount(), 2);
    FreeFieldValues(copy, f->GetDescriptor());
}

TEST_F(FlipbookTest, ExportsAndDamagedRecords) {
    Handle<FlipbookComponent> f = test::ReadComponentFixture<FlipbookComponent>("flip.bin", h.pool);
    Handle<Archive> exported = NewObject<Archive>(h.pool);
    // The last argument 1 writes the export form: frames without their file names. It still has to
    // read back and show frame 0 with no source file at hand.
    f->Write(exported, -1, 1);
    EXPECT_EQ(exported->CountChunks(FlipbookComponent::kFileTag), 0);
    EXPECT_EQ(exported->CountChunks(FlipbookComponent::kFrameTag), 2);
    Handle<FlipbookComponent> back = test::ReadComponentFrom<FlipbookComponent>(test::ArchiveBytes(exported), h.pool);
    EXPECT_EQ(Shown(back), kRed);

    // A damaged record is refused as a whole: no frames, and no display image made from sizes that
    // cannot be right.
    for (const char* name : {"flip_bad_negative.bin", "flip_bad_huge.bin", "flip_bad_channels.bin"}) {
        Handle<FlipbookComponent> bad = test::ReadComponentFixture<FlipbookComponent>(name, h.pool);
        EXPECT_EQ(bad->GetFrameCount(), 0) << name;
        EXPECT_FALSE(bad->displayImage.IsValid()) << name;
    }
    EXPECT_TRUE(test::LogCapture::Contains("refused"));

    // No display image: 0 for its size.
    Handle<FlipbookComponent> none = Make(h.pool);
    Handle<Archive> archive = NewObject<Archive>(h.pool);
    none->Write(archive, -1, 0);
    int32_t record[8];
    // Words 4 to 6 of the fixed record describe the display image and must be 0, not left over,
    // when there is none.
    ASSERT_TRUE(archive->ReadChunkFixed(0, record, sizeof(record)));
    EXPECT_EQ(record[4], 0);
    EXPECT_EQ(record[5], 0);
    EXPECT_EQ(record[6], 0);
}

TEST_F(FlipbookTest, TheProcessorShowsAndAdvances) {
    Handle<GameObject> object = h.AddObject();
    Handle<RenderImageComponent> image = object->AddComponent<RenderImageComponent>();
    Handle<FlipbookComponent> f = object->AddComponent<FlipbookComponent>();
    f->AddFileName("red.png");
    f->AddFileName("green.png");
    f->framesPerSecond = 4.0f;
    f->StartLoad();
    // The test calls neither Play nor PollLoad. One frame has to hand the image over and also move
    // on from red to green.
    h.Frame();
    // Equal ids mean that the render image holds the flipbook's own display image, so later frames
    // show up without another copy.
    EXPECT_EQ(image->image.GetId(), f->displayImage.GetId());
    EXPECT_EQ(Shown(f), kGreen) << "never played: starts at once";
}

TEST_F(FlipbookTest, TheEditorPreviewsSelectedFlipbooksAndRestsTheOthers) {
    Handle<AppRoot> editor = GetEditorAppRoot(true);
    Handle<SceneAsset> asset = NewObject<SceneAsset>(editor->GetPool());
    asset->Decode(nullptr, 0);
    editor->sceneManager->SetScene(asset);
    Handle<Scene> scene = editor->sceneManager->GetCurrentScene();
    Handle<GameObject> object = NewObject<GameObject>(editor->GetPool());
    scene->AddObject(object);
    object->AddComponent<RenderImageComponent>();
    Handle<FlipbookComponent> f = test::ReadComponentFixture<FlipbookComponent>("flip.bin", editor->GetPool());
    // The flipbook comes ready from the fixture, so it is appended as it is and not created by
    // AddComponent.
    object->AppendComponent(Handle<GameComponent>(f));
    auto frame = [&] {
        // Time is moved on first, so that the scene's processors work with this frame's time.
        editor->timeManager->Update();
        scene->Update();
    };
    frame();
    frame();
    EXPECT_EQ(f->currentFrame, 0) << "not selected: resting on frame 0";
    editor->selectionManager->Select(object);
    frame();
    EXPECT_GE(f->startTime, 0.0f) << "selected: previewed from the start";
    // Timed from the recorded start, since the editor's own clock is not fixed: 0.3 s lies between
    // the first change at 0.25 and the wrap at 0.5.
    f->Update(f->startTime + 0.3f);
    EXPECT_EQ(Shown(f), kGreen);
    editor->selectionManager->Clear();
    frame();
    EXPECT_EQ(Shown(f), kRed) << "deselected: back on frame 0";
    EXPECT_EQ(f->startTime, -1.0f);
    frame();
    EXPECT_EQ(Shown(f), kRed);
    // The editor root is not a member of the fixture, so the object is taken out of its scene
    // here.
    scene->RemoveObject(object);
}

} // namespace
} // namespace PL
