/*
 * Tests the image asset from file bytes to pixels, through its pixel operations, and out again to
 * encoded files. Helpers build one quadrant picture in many formats, and the decode tests compare
 * the result with the colour expected at each position, loosened for lossy coders. The faster
 * pixel routines are checked against slow, literal versions written here, on random images with
 * fixed seeds so that a failure repeats. Buffer ownership runs through the whole file: SetPixels
 * is handed a fresh block, Decode leaves its input with the caller, and Encode's return value
 * tells who owns the output. The export size test also depends on package builder settings reached
 * through the app root.
 */
#include "TestPaths.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <stb_image_write.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include "support/MediaTestUtil.h"
#include "engine/core/AppRoot.h"
#include "engine/media/ImageAsset.h"
#include "engine/media/ImageFile.h"
#include "engine/scene/PackageBuilder.h"

using namespace PL;
using namespace PLTest;

namespace {

Handle<ImageAsset> NewImage() { return NewObject<ImageAsset>(0); }

// stb_image_write may deliver one file in several pieces, so this appends to the vector passed as
// context and doesn't overwrite it.
void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// Decodes through the asset; the caller's copy of the bytes is freed here.
Handle<ImageAsset> DecodeBytes(const std::vector<uint8_t>& file) {
    Handle<ImageAsset> image = NewImage();
    // The extra byte keeps the request above zero for an empty file. Decode takes a null pointer
    // as a request for the placeholder, which would hide the bad-bytes case; the length passed on
    // is still the real one.
    uint8_t* bytes = AllocBytes(file.size() + 1);
    if (!file.empty()) std::memcpy(bytes, file.data(), file.size());
    EXPECT_EQ(image->Decode(bytes, static_cast<uint32_t>(file.size())), Asset::kCallerFrees);
    FreeBytes(bytes);
    return image;
}

// Callers that give the block to SetPixels don't free it afterwards, while the one that passes it
// to Decode does so itself with FreeBytes.
uint8_t* CopyPixels(const std::vector<uint8_t>& pixels) {
    uint8_t* out = AllocBytes(pixels.size());
    std::memcpy(out, pixels.data(), pixels.size());
    return out;
}

// Copies the pixels out, so the result outlives later changes to the image. Rows are taken as
// tightly packed: 2 x 2 with one channel gives 4 bytes. An image without pixels gives an empty
// vector.
std::vector<uint8_t> Level0(const Handle<ImageAsset>& image) {
    const ImageLevel& l = image->GetLevel(0);
    if (!l.pixels) return {};
    return std::vector<uint8_t>(l.pixels, l.pixels + static_cast<size_t>(l.width) * l.height * l.channels);
}

std::string FixtureDir() { return PL_MEDIA_FIXTURE_DIR; }

// kExact allows no difference. kNear allows 12 per channel, skips pixels near the quadrant edges
// and ignores colour where the expected alpha is 0.
enum class Expect { kExact, kNear };

// One row of the format table: make returns a complete file, and the remaining fields say how far
// the decoded quadrants may differ from QuadColor.
struct DecodeCase {
    const char* name;
    std::vector<uint8_t> (*make)();
    Expect expect;
    bool opaqueOnly;   // no alpha in the format: expected alpha 255, colour as stored
    bool gifPalette;   // GIF: the half-transparent quadrant is opaque green
    int partialTolerance = 0; // PSD stores colour over a white matte that stb takes off again
};

// stbi_write_png_to_func has an extra stride argument.
int WritePngToFunc(stbi_write_func* f, void* c, int w, int h, int comp, const void* d) {
    // The stride is one tightly packed row, so 16 RGBA pixels give 64 bytes.
    return stbi_write_png_to_func(f, c, w, h, comp, d, w * comp);
}

std::vector<uint8_t> WriteStb(int (*writer)(stbi_write_func*, void*, int, int, int, const void*)) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> pixels = QuadPixels();
    writer(AppendBytes, &out, kQuadSide, kQuadSide, 4, pixels.data());
    return out;
}
std::vector<uint8_t> MakePng() { return WriteStb(WritePngToFunc); }
std::vector<uint8_t> MakeBmp() { return WriteStb(stbi_write_bmp_to_func); }
std::vector<uint8_t> MakeTga() { return WriteStb(stbi_write_tga_to_func); }
std::vector<uint8_t> MakeJpeg() {
    std::vector<uint8_t> out;
    std::vector<uint8_t> pixels = QuadPixels();
    // JPEG needs its own call because the quality argument doesn't fit the writer signature
    // WriteStb takes. The format has no alpha, so the fourth channel is dropped and the colours
    // are stored as they are.
    stbi_write_jpg_to_func(AppendBytes, &out, kQuadSide, kQuadSide, 4, pixels.data(), 100);
    return out;
}
std::vector<uint8_t> MakeWebP(bool lossless) {
    std::vector<uint8_t> pixels = QuadPixels();
    uint8_t* data = nullptr;
    size_t size = lossless ? WebPEncodeLosslessRGBA(pixels.data(), kQuadSide, kQuadSide, kQuadSide * 4, &data)
                           : WebPEncodeRGBA(pixels.data(), kQuadSide, kQuadSide, kQuadSide * 4, 90, &data);
    // The encoder returns memory of its own, so the bytes are copied before WebPFree releases
    // them.
    std::vector<uint8_t> out(data, data + size);
    WebPFree(data);
    return out;
}
std::vector<uint8_t> MakeWebPLossless() { return MakeWebP(true); }
std::vector<uint8_t> MakeWebPLossy() { return MakeWebP(false); }

// Copies the assembled file and then releases libwebp's block, leaving the caller's WebPData
// empty.
std::vector<uint8_t> Taken(WebPData& data) {
    std::vector<uint8_t> out(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    return out;
}

// Two frames by libwebp's animation encoder, as img2webp makes them: the
// quadrants, then opaque white.
std::vector<uint8_t> MakeAnimatedWebP(bool lossless) {
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(kQuadSide, kQuadSide, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = lossless;
    config.quality = 90;
    const std::vector<uint8_t> white(kQuadSide * kQuadSide * 4, 0xFF);
    int timestamp = 0;
    // The second frame is plain white, so a decoder that returned the last frame, or a blend of
    // both, would not match the quadrants.
    for (const std::vector<uint8_t>& frame : {QuadPixels(), white}) {
        WebPPicture picture;
        WebPPictureInit(&picture);
        // Keeps the picture in ARGB instead of YUV, so the lossless case isn't altered by a colour
        // conversion.
        picture.use_argb = 1;
        picture.width = picture.height = kQuadSide;
        WebPPictureImportRGBA(&picture, frame.data(), kQuadSide * 4);
        WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
        WebPPictureFree(&picture);
        timestamp += 100;
    }
    // A null frame ends the animation and gives the last frame its duration: the frames start at 0
    // and 100 ms, and this call passes 200.
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData out;
    WebPDataInit(&out);
    WebPAnimEncoderAssemble(encoder, &out);
    WebPAnimEncoderDelete(encoder);
    return Taken(out);
}
std::vector<uint8_t> MakeAnimatedWebPLossless() { return MakeAnimatedWebP(true); }
std::vector<uint8_t> MakeAnimatedWebPLossy() { return MakeAnimatedWebP(false); }

// As gif2webp makes of a GIF whose first frame covers part of its screen:
// the quadrants at (2, 4) on a 20 x 24 canvas whose background the file
// says is opaque white, then the whole canvas opaque white.
constexpr int kPlacedX = 2, kPlacedY = 4, kCanvasWidth = 20, kCanvasHeight = 24;
std::vector<uint8_t> MakePlacedFrameWebP() {
    WebPMux* mux = WebPMuxNew();
    WebPMuxAnimParams params{0xFFFFFFFFu, 0};
    WebPMuxSetAnimationParams(mux, &params);
    const std::vector<uint8_t> quad = QuadPixels();
    const std::vector<uint8_t> white(kCanvasWidth * kCanvasHeight * 4, 0xFF);
    const struct {
        const std::vector<uint8_t>* pixels;
        int width, height, x, y;
    } frames[] = {{&quad, kQuadSide, kQuadSide, kPlacedX, kPlacedY}, {&white, kCanvasWidth, kCanvasHeight, 0, 0}};
    for (const auto& frame : frames) {
        uint8_t* bitstream = nullptr;
        const size_t size =
            WebPEncodeLosslessRGBA(frame.pixels->data(), frame.width, frame.height, frame.width * 4, &bitstream);
        // WebP stores frame offsets halved, so they have to be even; 2 and 4 survive unchanged.
        // With blending on, transparent pixels of the frame show the canvas beneath them.
        WebPMuxFrameInfo info{};
        info.bitstream = {bitstream, size};
        info.x_offset = frame.x;
        info.y_offset = frame.y;
        info.duration = 100;
        info.id = WEBP_CHUNK_ANMF;
        info.dispose_method = WEBP_MUX_DISPOSE_BACKGROUND;
        info.blend_method = WEBP_MUX_BLEND;
        // The last argument makes the mux copy the bitstream, which is why it can be freed on the
        // next line while the mux lives on.
        WebPMuxPushFrame(mux, &info, 1);
        WebPFree(bitstream);
    }
    WebPMuxSetCanvasSize(mux, kCanvasWidth, kCanvasHeight);
    WebPData out;
    WebPDataInit(&out);
    WebPMuxAssemble(mux, &out);
    WebPMuxDelete(mux);
    return Taken(out);
}

// The first frame as libwebp's own animation decoder draws it.
std::vector<uint8_t> LibwebpFirstFrame(const std::vector<uint8_t>& file) {
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    // MODE_RGBA gives colour that isn't multiplied by alpha, so half-transparent pixels can be
    // compared byte for byte with the engine's output.
    options.color_mode = MODE_RGBA;
    const WebPData data{file.data(), file.size()};
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    WebPAnimInfo info{};
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    std::vector<uint8_t> out;
    // The canvas belongs to the decoder, so it has to be copied before the decoder is deleted. If
    // a step fails the result stays empty and the caller's comparison with real pixels fails.
    if (decoder && WebPAnimDecoderGetInfo(decoder, &info) && WebPAnimDecoderGetNext(decoder, &canvas, &timestamp))
        out.assign(canvas, canvas + size_t{info.canvas_width} * info.canvas_height * 4);
    WebPAnimDecoderDelete(decoder);
    return out;
}
// These three come from fixture files because stb_image_write has no writer for GIF, PSD or 16-bit
// PNG.
std::vector<uint8_t> ReadGif() { return ReadBytes(FixtureDir() + "/quad.gif"); }
std::vector<uint8_t> ReadPsd() { return ReadBytes(FixtureDir() + "/quad.psd"); }
std::vector<uint8_t> ReadPng16() { return ReadBytes(FixtureDir() + "/quad16.png"); }

} // namespace

TEST(ImageAssetTest, DecodesEveryFormatToRgba) {
    const DecodeCase cases[] = {
        {"png", MakePng, Expect::kExact, false, false},
        {"bmp", MakeBmp, Expect::kExact, false, false},
        {"tga", MakeTga, Expect::kExact, false, false},
        {"webp lossless", MakeWebPLossless, Expect::kExact, false, false},
        {"gif", ReadGif, Expect::kExact, false, true},
        {"psd", ReadPsd, Expect::kExact, false, false, 4},
        {"png 16-bit", ReadPng16, Expect::kExact, false, false},
        {"jpeg", MakeJpeg, Expect::kNear, true, false},
        {"webp lossy", MakeWebPLossy, Expect::kNear, false, false},
        {"webp animated lossless", MakeAnimatedWebPLossless, Expect::kExact, false, false},
        {"webp animated lossy", MakeAnimatedWebPLossy, Expect::kNear, false, false},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = c.make();
        ASSERT_FALSE(file.empty()) << "fixture missing";
        Handle<ImageAsset> image = DecodeBytes(file);
        ASSERT_TRUE(image->IsLoaded());
        EXPECT_FALSE(image->IsPlaceholder());
        EXPECT_TRUE(image->NeedsUpload());
        ASSERT_EQ(image->GetWidth(), kQuadSide);
        ASSERT_EQ(image->GetHeight(), kQuadSide);
        ASSERT_EQ(image->GetChannels(), 4);
        const uint8_t* px = image->GetPixels();
        for (int y = 0; y < kQuadSide; ++y)
            for (int x = 0; x < kQuadSide; ++x) {
                std::vector<uint8_t> want = QuadColor(x, y);
                // GIF transparency is on or off, so the quadrant with alpha 128 is expected as
                // fully opaque.
                if (c.gifPalette && want[3] == 128) want[3] = 255;
                if (c.opaqueOnly) want[3] = 255;
                const uint8_t* got = px + (y * kQuadSide + x) * 4;
                // Taken after the alpha adjustments above. For JPEG the expected alpha is now 255,
                // so the colour of the quadrant that was transparent is still checked.
                const bool transparent = want[3] == 0;
                // Lossy coders blur colour across the quadrant edges.
                const bool nearEdge = std::abs(2 * x - kQuadSide + 1) < 5 || std::abs(2 * y - kQuadSide + 1) < 5;
                // With a side of 16, the test |2x - 15| < 5 holds for x from 6 to 9, so the four
                // middle columns, and likewise the four middle rows, are left out for lossy
                // formats.
                if (c.expect == Expect::kNear && nearEdge) continue;
                for (int ch = 0; ch < 4; ++ch) {
                    if (c.expect == Expect::kNear && transparent && ch < 3) continue; // colour under alpha 0 is free
                    int tolerance = c.expect == Expect::kExact ? 0 : 12;
                    // Applies just to partly transparent pixels. Taking off the white matte
                    // divides by the alpha, so at 128 of 255 half a step of rounding in the stored
                    // byte grows to about a whole step.
                    if (want[3] != 0 && want[3] != 255 && ch < 3) tolerance = std::max(tolerance, c.partialTolerance);
                    EXPECT_NEAR(got[ch], want[ch], tolerance) << "pixel " << x << "," << y << " channel " << ch;
                }
            }
    }
}

// An animated WebP reads as its first frame, where the file places it on a
// transparent canvas, as libwebp's own animation decoder draws it, the file's
// background colour a hint neither follows; never as damaged. The seeds the
// fuzz target starts from are these files (PL_WRITE_WEBP_SEEDS writes them).
TEST(ImageAssetTest, AnAnimatedWebPReadsAsItsFirstFrame) {
    const struct {
        const char* seed;
        std::vector<uint8_t> (*make)();
        int width, height, x, y; // the canvas, and where the quadrants lie on it
        int tolerance;
    } rows[] = {
        {"animated_lossless.webp", MakeAnimatedWebPLossless, kQuadSide, kQuadSide, 0, 0, 0},
        {"animated_lossy.webp", MakeAnimatedWebPLossy, kQuadSide, kQuadSide, 0, 0, 12},
        {"animated_placed_frame.webp", MakePlacedFrameWebP, kCanvasWidth, kCanvasHeight, kPlacedX, kPlacedY, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.seed);
        const std::vector<uint8_t> file = row.make();
        if (std::getenv("PL_WRITE_WEBP_SEEDS"))
            WriteBytes(std::string(PL_SOURCE_DIR) + "/tests/fuzz/corpus/image/" + row.seed, file);
        // Confirms that the generated file really is an animation; a still image would let the
        // rest pass without testing the first-frame path.
        WebPBitstreamFeatures features{};
        ASSERT_EQ(WebPGetFeatures(file.data(), file.size(), &features), VP8_STATUS_OK);
        ASSERT_TRUE(features.has_animation);
        DecodedImage decoded = DecodeImageFile(file.data(), file.size());
        ASSERT_EQ(decoded.status, DecodedImage::kDecoded) << decoded.failure;
        ASSERT_EQ(decoded.width, row.width);
        ASSERT_EQ(decoded.height, row.height);
        // The pixels are copied because FreeDecodedImage releases the block they came from, and
        // they are needed for three comparisons below.
        const std::vector<uint8_t> pixels(decoded.pixels, decoded.pixels + size_t{4} * row.width * row.height);
        FreeDecodedImage(decoded);
        // Equality is required for the lossy row too, since both sides decode the same bitstream;
        // the tolerance is for comparing with the original colours.
        EXPECT_EQ(pixels, LibwebpFirstFrame(file));
        for (int y = 0; y < row.height; ++y)
            for (int x = 0; x < row.width; ++x) {
                // Converts canvas to quadrant coordinates. In the placed row, canvas (5, 4)
                // becomes (3, 0) and takes its quadrant colour, while (0, 0) becomes (-2, -4),
                // lies outside the frame and must be fully transparent.
                const int qx = x - row.x, qy = y - row.y;
                const bool placed = qx >= 0 && qy >= 0 && qx < kQuadSide && qy < kQuadSide;
                const std::vector<uint8_t> want = placed ? QuadColor(qx, qy) : std::vector<uint8_t>{0, 0, 0, 0};
                const uint8_t* got = &pixels[size_t{4} * (y * row.width + x)];
                // Lossy coders blur colour across the quadrant edges.
                if (row.tolerance && (std::abs(2 * qx - kQuadSide + 1) < 5 || std::abs(2 * qy - kQuadSide + 1) < 5))
                    continue;
                // Where alpha should be 0 the loop starts at channel 3 and checks alpha alone; the
                // comparison with libwebp above has already covered the colour bytes.
                for (int ch = want[3] == 0 ? 3 : 0; ch < 4; ++ch)
                    EXPECT_NEAR(got[ch], want[ch], row.tolerance) << "pixel " << x << "," << y << " channel " << ch;
            }
        // The image asset reads the same.
        Handle<ImageAsset> image = DecodeBytes(file);
        ASSERT_TRUE(image->IsLoaded());
        EXPECT_FALSE(image->IsPlaceholder());
        EXPECT_EQ(Level0(image), pixels);
    }
}

TEST(ImageAssetTest, BadBytesLeaveTheImageEmptyAndNullGivesThePlaceholder) {
    // "RIFF" + 4 + "WEBP", 12 bytes: not WebP by size, and stb_image cannot read it.
    std::vector<uint8_t> riff = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B', 'P'};
    Handle<ImageAsset> image = DecodeBytes(riff);
    EXPECT_FALSE(image->IsLoaded());
    EXPECT_FALSE(image->IsPlaceholder());

    std::vector<uint8_t> png = MakePng();
    // Half a PNG still has a valid signature and header, so this fails inside the pixel data and
    // not at format detection. A partial picture must not be kept.
    png.resize(png.size() / 2);
    image = DecodeBytes(png);
    EXPECT_FALSE(image->IsLoaded());
    EXPECT_FALSE(image->IsPlaceholder());

    // A null pointer means no file at all, which differs from a damaged one: the image counts as
    // loaded, with 8 x 8 pixels of opaque magenta.
    EXPECT_EQ(image->Decode(nullptr, 0), Asset::kCallerFrees);
    ASSERT_TRUE(image->IsLoaded());
    EXPECT_TRUE(image->IsPlaceholder());
    ASSERT_EQ(image->GetWidth(), 8);
    ASSERT_EQ(image->GetHeight(), 8);
    ASSERT_EQ(image->GetChannels(), 4);
    for (int i = 0; i < 64; ++i) {
        const uint8_t* p = image->GetPixels() + i * 4;
        EXPECT_EQ(p[0], 0xFF);
        EXPECT_EQ(p[1], 0x00);
        EXPECT_EQ(p[2], 0xFF);
        EXPECT_EQ(p[3], 0xFF);
    }
    image->Unload();
    EXPECT_FALSE(image->IsLoaded());
    EXPECT_FALSE(image->IsPlaceholder());
    // Unloading leaves one level entry without pixels, so GetLevel(0) remains usable; Level0
    // relies on this when it tests for null.
    EXPECT_EQ(image->GetLevels().size(), 1u);
}

TEST(ImageAssetTest, MipChainsHalveUntilASideIsBelowSix) {
    // The lists leave out level 0. A level is halved while its shorter side is at least 6: 12 x 40
    // gives 6 x 20, then 3 x 10, where 3 stops it. 5 x 100 starts below the limit and gets no
    // further level.
    struct Case {
        int w, h;
        std::vector<std::pair<int, int>> levels;
    } cases[] = {
        {16, 16, {{8, 8}, {4, 4}}},
        {12, 40, {{6, 20}, {3, 10}}},
        {5, 100, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Handle<ImageAsset> image = NewImage();
        image->SetBuildMips(true);
        // With one value throughout, averaging can't change it, so 0x80 must appear in each
        // smaller level.
        std::vector<uint8_t> pixels(static_cast<size_t>(c.w) * c.h * 4, 0x80);
        image->SetPixels(CopyPixels(pixels), c.w, c.h, 4);
        // SetPixels just marks the levels stale; BuildMipChain does the work and clears the mark.
        EXPECT_TRUE(image->LevelsStale());
        EXPECT_EQ(image->GetLevels().size(), 1u); // nothing built until asked
        image->BuildMipChain();
        EXPECT_FALSE(image->LevelsStale());
        ASSERT_EQ(image->GetLevels().size(), c.levels.size() + 1);
        for (size_t i = 0; i < c.levels.size(); ++i) {
            EXPECT_EQ(image->GetLevel(i + 1).width, c.levels[i].first);
            EXPECT_EQ(image->GetLevel(i + 1).height, c.levels[i].second);
            EXPECT_EQ(image->GetLevel(i + 1).channels, 4);
            EXPECT_EQ(image->GetLevel(i + 1).pixels[0], 0x80);
        }
    }
}

TEST(ImageAssetTest, MipDownsamplingMatchesResizePixels) {
    std::mt19937 rng(77);
    // The sizes cover an exact halving, a ratio that isn't whole (37 to 18), a jump of 16 times, a
    // very flat image, and one with its width unchanged.
    struct Case {
        int w, h, nw, nh;
    } cases[] = {{16, 16, 8, 8}, {37, 23, 18, 11}, {64, 64, 4, 4}, {12, 40, 3, 10}, {301, 7, 150, 3}, {5, 5, 5, 2}};
    for (const Case& c : cases)
        for (int channels = 1; channels <= 4; ++channels) {
            SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " -> " + std::to_string(c.nw) + "x" +
                         std::to_string(c.nh) + " channels " + std::to_string(channels));
            std::vector<uint8_t> px(static_cast<size_t>(c.w) * c.h * channels);
            for (uint8_t& b : px) b = static_cast<uint8_t>(rng());
            uint8_t* fast = DownsamplePixels(px.data(), c.w, c.h, channels, c.nw, c.nh);
            uint8_t* reference = ResizePixels(px.data(), c.w, c.h, channels, c.nw, c.nh);
            ASSERT_NE(fast, nullptr);
            ASSERT_NE(reference, nullptr);
            int worst = 0;
            for (size_t i = 0; i < static_cast<size_t>(c.nw) * c.nh * channels; ++i)
                worst = std::max(worst, std::abs(fast[i] - reference[i]));
            // The two routines may round differently, so one step per byte is accepted and nothing
            // more.
            EXPECT_LE(worst, 1);
            FreeBytes(fast);
            FreeBytes(reference);
        }
    EXPECT_EQ(DownsamplePixels(nullptr, 4, 4, 4, 2, 2), nullptr);
    std::vector<uint8_t> px(16, 1);
    EXPECT_EQ(DownsamplePixels(px.data(), 2, 2, 4, 4, 4), nullptr); // growing is not its job
}

TEST(ImageAssetTest, DecodeWithBuildMipsBuildsTheChainAndClearsStale) {
    std::vector<uint8_t> png = MakePng();
    Handle<ImageAsset> image = NewImage();
    image->SetBuildMips(true);
    uint8_t* bytes = CopyPixels(png);
    image->Decode(bytes, static_cast<uint32_t>(png.size()));
    FreeBytes(bytes);
    // Unlike SetPixels, Decode builds the chain itself when mips are on, so nothing is left stale.
    EXPECT_FALSE(image->LevelsStale());
    ASSERT_EQ(image->GetLevels().size(), 3u); // 16 -> 8 -> 4
    // Turning mips off and rebuilding drops the chain.
    image->SetBuildMips(false);
    image->SetLevelsStale(true);
    image->BuildMipChain();
    EXPECT_EQ(image->GetLevels().size(), 1u);
}

namespace {

// The pass-by-pass form the fast version must equal.
std::vector<uint8_t> LiteralFringing(std::vector<uint8_t> px, int w, int h) {
    // Pixels are handled as 32-bit words with red in the lowest byte and alpha in the highest,
    // which assumes a little-endian machine. The shifts by 24 below therefore test alpha.
    std::vector<uint32_t> words(static_cast<size_t>(w) * h);
    std::memcpy(words.data(), px.data(), words.size() * 4);
    const std::vector<uint32_t> saved = words;
    bool anyVisible = false;
    for (uint32_t word : words) anyVisible |= (word >> 24) != 0;
    // Without this return the loop below would not end: with no visible pixel there is no colour
    // to spread, and each pass would meet transparent pixels again.
    if (!anyVisible) return px;
    bool metTransparent = true;
    while (metTransparent) {
        metTransparent = false;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // A reference, so a pixel filled now is already seen as visible by the pixels
                // after it in the same pass. That makes colour run right and down within one pass
                // but left and up by one step per pass.
                uint32_t& p = words[static_cast<size_t>(y) * w + x];
                if (p >> 24) continue;
                metTransparent = true;
                // The order right, left, below, above is part of the result, because the first
                // visible neighbour wins.
                const int nx[4] = {x + 1, x - 1, x, x};
                const int ny[4] = {y, y, y + 1, y - 1};
                for (int k = 0; k < 4; ++k) {
                    if (nx[k] < 0 || nx[k] >= w || ny[k] < 0 || ny[k] >= h) continue;
                    const uint32_t n = words[static_cast<size_t>(ny[k]) * w + nx[k]];
                    if (n >> 24) {
                        // Copies the neighbour's alpha as well, which marks this pixel as filled;
                        // the real alpha is put back at the end.
                        p = n;
                        break;
                    }
                }
            }
    }
    // Combines the spread colour with the saved alpha, so transparency is the same as before and
    // just the hidden colours differ.
    for (size_t i = 0; i < words.size(); ++i) words[i] = (words[i] & 0x00FFFFFFu) | (saved[i] & 0xFF000000u);
    std::memcpy(px.data(), words.data(), words.size() * 4);
    return px;
}

// Runs the engine's own version on a copy, giving a result that can be compared directly with
// LiteralFringing.
std::vector<uint8_t> Fringe(const std::vector<uint8_t>& px, int w, int h) {
    Handle<ImageAsset> image = NewImage();
    image->SetPixels(CopyPixels(px), w, h, 4);
    image->RemoveAlphaFringing();
    return Level0(image);
}

} // namespace

TEST(ImageAssetTest, AlphaFringingFillsTheOneRowExamples) {
    // opaque, transparent x3: every pixel takes its left neighbour in pass 1.
    std::vector<uint8_t> row1 = {10, 20, 30, 255, 1, 1, 1, 0, 2, 2, 2, 0, 3, 3, 3, 0};
    std::vector<uint8_t> out1 = Fringe(row1, 4, 1);
    EXPECT_EQ(out1, (std::vector<uint8_t>{10, 20, 30, 255, 10, 20, 30, 0, 10, 20, 30, 0, 10, 20, 30, 0}));
    // transparent x3, opaque: filled right to left over three passes.
    std::vector<uint8_t> row2 = {1, 1, 1, 0, 2, 2, 2, 0, 3, 3, 3, 0, 50, 60, 70, 128};
    std::vector<uint8_t> out2 = Fringe(row2, 4, 1);
    EXPECT_EQ(out2, (std::vector<uint8_t>{50, 60, 70, 0, 50, 60, 70, 0, 50, 60, 70, 0, 50, 60, 70, 128}));
    // Ties the reference to the hand-worked results as well, so the random test that follows
    // doesn't rest on an unchecked reference.
    EXPECT_EQ(out1, LiteralFringing(row1, 4, 1));
    EXPECT_EQ(out2, LiteralFringing(row2, 4, 1));
}

TEST(ImageAssetTest, AlphaFringingEqualsThePassByPassFormOnRandomImages) {
    std::mt19937 rng(1234);
    for (int n = 0; n < 4000; ++n) {
        // Sides run from 1 to 12, which includes single rows, single columns and single pixels,
        // where most neighbours fall outside the image.
        const int w = 1 + static_cast<int>(rng() % 12), h = 1 + static_cast<int>(rng() % 12);
        const int visiblePercent = static_cast<int>(rng() % 40); // sparse sources make long chains
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < px.size(); i += 4) {
            const uint32_t r = static_cast<uint32_t>(rng());
            px[i] = static_cast<uint8_t>(r);
            px[i + 1] = static_cast<uint8_t>(r >> 8);
            px[i + 2] = static_cast<uint8_t>(r >> 16);
            // A visible pixel gets an alpha from 1 to 255, so it can't turn transparent by chance.
            // When visiblePercent is 0 the whole image is transparent and must come back
            // unchanged.
            px[i + 3] = static_cast<int>(rng() % 100) < visiblePercent ? static_cast<uint8_t>(1 + rng() % 255) : 0;
        }
        ASSERT_EQ(Fringe(px, w, h), LiteralFringing(px, w, h)) << "image " << n << " " << w << "x" << h;
    }
}

TEST(ImageAssetTest, AlphaFringingLeavesTransparentAndNonRgbaImagesUnchanged) {
    std::vector<uint8_t> clear(6 * 5 * 4);
    // The colour bytes differ from pixel to pixel although alpha is 0, so an unwanted fill would
    // be noticed.
    for (size_t i = 0; i < clear.size(); ++i) clear[i] = (i % 4 == 3) ? 0 : static_cast<uint8_t>(i);
    EXPECT_EQ(Fringe(clear, 6, 5), clear);

    Handle<ImageAsset> rgb = NewImage();
    std::vector<uint8_t> px = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Three pixels of three channels: both operations work on RGBA, so they must leave these nine
    // bytes as they are.
    rgb->SetPixels(CopyPixels(px), 3, 1, 3);
    rgb->RemoveAlphaFringing();
    rgb->ClearSimilarRegion(0, 0, 0.0f);
    EXPECT_EQ(Level0(rgb), px);
}

// The plain rule, pixel by pixel: a breadth-first walk over the matching
// colours from the start; every other pixel next to the walk is border.
std::vector<uint8_t> ReferenceClear(std::vector<uint8_t> px, int w, int h, int sx, int sy, float tolerance) {
    auto word = [&](int i) {
        uint32_t v;
        std::memcpy(&v, &px[size_t(i) * 4], 4);
        return v;
    };
    // Alpha is masked off, so the walk compares colour alone and passes from opaque white into
    // transparent white.
    const uint32_t target = word(sy * w + sx) & 0xFFFFFFu;
    std::vector<int> state(size_t(w * h), 0); // 1 region, 2 border
    std::vector<int> queue{sy * w + sx};
    state[size_t(sy * w + sx)] = 1;
    // The queue grows while it is walked, hence the index instead of iterators. Region pixels are
    // marked before being queued, so none enters twice.
    for (size_t q = 0; q < queue.size(); ++q) {
        const int x = queue[q] % w, y = queue[q] / w;
        const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
        for (int k = 0; k < 4; ++k) {
            if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) continue;
            const int i = ny[k] * w + nx[k];
            if (state[size_t(i)] == 1) continue;
            const uint32_t g = word(i) & 0xFFFFFFu;
            // Both words have alpha 0 here. ColorsMatch refuses words whose alphas differ, so
            // passing unmasked ones would change the outcome.
            if (g == target || ColorsMatch(target, g, tolerance)) {
                state[size_t(i)] = 1;
                queue.push_back(i);
            } else {
                state[size_t(i)] = 2;
            }
        }
    }
    for (int i = 0; i < w * h; ++i) {
        const uint32_t v = word(i), g = v & 0xFFFFFFu;
        uint32_t out = v;
        if (state[size_t(i)] == 1) out = g;
        // A border pixel within four times the tolerance also loses its alpha; otherwise alpha is
        // capped at 0x44. With tolerance 8 the wider limit is 32; beyond it, alpha 255 becomes
        // 0x44 while 0x20 stays 0x20.
        if (state[size_t(i)] == 2)
            out = ColorsMatch(target, g, 4.0f * tolerance) ? g : g | (std::min<uint32_t>(v >> 24, 0x44u) << 24);
        std::memcpy(&px[size_t(i) * 4], &out, 4);
    }
    return px;
}

TEST(ImageAssetTest, ClearSimilarRegionAgreesWithThePlainRuleOnRandomImages) {
    std::mt19937 random(7);
    // Holds two near-whites, a half-transparent grey that a wider tolerance may reach, a clearly
    // different red, and white with alpha 0 to test that alpha is ignored.
    const uint8_t palette[5][4] = {
        {255, 255, 255, 255}, {250, 250, 250, 255}, {200, 200, 200, 120}, {255, 0, 0, 255}, {255, 255, 255, 0}};
    for (int round = 0; round < 60; ++round) {
        const int w = 1 + int(random() % 23), h = 1 + int(random() % 17);
        std::vector<uint8_t> px;
        for (int i = 0; i < w * h; ++i) {
            // Odd rounds use the whole palette, even ones mostly near-whites.
            const uint8_t* c = palette[random() % (round % 2 ? 5u : 3u)];
            px.insert(px.end(), c, c + 4);
        }
        const int sx = int(random() % uint32_t(w)), sy = int(random() % uint32_t(h));
        // Gives 0, 8, 16 or 24; at 0 the region consists of pixels with exactly the start colour.
        const float tolerance = float(random() % 4) * 8.0f;
        SCOPED_TRACE(testing::Message() << "round " << round << ": " << w << "x" << h << " from " << sx << "," << sy
                                        << " tolerance " << tolerance);
        Handle<ImageAsset> image = NewImage();
        image->SetPixels(CopyPixels(px), w, h, 4);
        image->ClearSimilarRegion(sx, sy, tolerance);
        EXPECT_EQ(Level0(image), ReferenceClear(px, w, h, sx, sy, tolerance));
    }
}

TEST(ImageAssetTest, ClearSimilarRegionClearsTheConnectedAreaAndMarksItsEdge) {
    // 5 x 4; 'a' is the start colour, the a's at (4, 0) are not connected.
    const char* rows[] = {"aab.a", "a.bba", "aaa.b", "b..ab"};
    const int w = 5, h = 4;
    auto color = [](char c) -> std::vector<uint8_t> {
        if (c == 'a') return {200, 10, 10, 255};
        if (c == 'b') return {10, 200, 10, 255};
        return {10, 10, 200, 255};
    };
    std::vector<uint8_t> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::vector<uint8_t> c = color(rows[y][x]);
            px.insert(px.end(), c.begin(), c.end());
        }
    Handle<ImageAsset> image = NewImage();
    image->SetPixels(CopyPixels(px), w, h, 4);
    // SetPixels comes before this, so the upload flag checked below must have been raised by
    // ClearSimilarRegion itself.
    image->ClearNeedsUpload();
    image->ClearSimilarRegion(0, 0, 0.0f);
    EXPECT_TRUE(image->NeedsUpload());
    const std::vector<uint8_t> out = Level0(image);
    // The expected region is written out by hand. The 'a' at (3, 3) meets (2, 2) just at a corner,
    // so it stays outside: pixels connect through their sides.
    auto inRegion = [&](int x, int y) {
        static const bool region[4][5] = {
            {1, 1, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 1, 1, 0, 0}, {0, 0, 0, 0, 0}};
        return region[y][x];
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            const size_t i = static_cast<size_t>(y * w + x);
            bool edge = false;
            const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
            for (int k = 0; k < 4; ++k) {
                const int nx = x + dx[k], ny = y + dy[k];
                edge |= !inRegion(x, y) && nx >= 0 && nx < w && ny >= 0 && ny < h && inRegion(nx, ny);
            }
            // For example, (0, 0) is cleared, (2, 0) beside the region drops to 0x44, and (3, 0)
            // keeps 255. With tolerance 0 the wider limit is 0 too, so no border pixel is cleared
            // completely.
            const uint8_t wantAlpha = inRegion(x, y) ? 0 : edge ? 0x44 : 255;
            EXPECT_EQ(out[i * 4 + 3], wantAlpha);
            EXPECT_EQ(std::memcmp(&out[i * 4], &px[i * 4], 3), 0); // colours stay
        }
}

TEST(ImageAssetTest, ColorsMatchAndLab) {
    auto word = [](uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; };
    // Equal words match even at a negative tolerance, and one step of alpha is refused even at
    // 1000. The last two rows put the limit on either side of a colour difference of about 1.05.
    struct Case {
        uint32_t c1, c2;
        float tolerance;
        bool match;
    } cases[] = {
        {word(1, 2, 3, 4), word(1, 2, 3, 4), 0.0f, true},
        {word(1, 2, 3, 4), word(1, 2, 3, 4), -5.0f, true},
        {word(200, 100, 50, 255), word(200, 100, 51, 255), 0.0f, false},
        {word(200, 100, 50, 255), word(200, 100, 51, 255), -1.0f, false},
        {word(200, 100, 50, 255), word(200, 100, 50, 254), 1000.0f, false},
        {word(200, 100, 50, 255), word(205, 100, 50, 255), 1.1f, true},
        {word(200, 100, 50, 255), word(205, 100, 50, 255), 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.c1) + " " + std::to_string(c.c2) + " " + std::to_string(c.tolerance));
        EXPECT_EQ(ColorsMatch(c.c1, c.c2, c.tolerance), c.match);
    }
    // This is the distance behind the last two table rows, which match at 1.1 and not at 1.0.
    EXPECT_NEAR(ColorDifference(RgbToLab(200, 100, 50), RgbToLab(205, 100, 50)), 1.05f, 0.02f);
    LabColor white = RgbToLab(255, 255, 255);
    // White sits at the top of the lightness scale and has no colour, so a and b must be close to
    // 0.
    EXPECT_NEAR(white.l, 100.0f, 0.02f);
    EXPECT_NEAR(white.a, 0.0f, 0.02f);
    EXPECT_NEAR(white.b, 0.0f, 0.02f);
    LabColor red = RgbToLab(255, 0, 0);
    EXPECT_NEAR(red.l, 53.23f, 0.01f);
    EXPECT_NEAR(red.a, 80.11f, 0.01f);
    EXPECT_NEAR(red.b, 67.22f, 0.01f);
}

TEST(ImageAssetTest, ResizeExpandsRgbInOrderAndKeepsOtherChannelCounts) {
    Handle<ImageAsset> rgb = NewImage();
    std::vector<uint8_t> px;
    // Three different channel values reveal a swapped order, and equal pixels keep the resampling
    // from altering them.
    for (int i = 0; i < 4; ++i) px.insert(px.end(), {10, 20, 30});
    rgb->SetPixels(CopyPixels(px), 2, 2, 3);
    rgb->Resize(4, 4);
    ASSERT_EQ(rgb->GetChannels(), 4);
    ASSERT_EQ(rgb->GetWidth(), 4);
    const std::vector<uint8_t> out = Level0(rgb);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + i * 4, out.begin() + i * 4 + 4),
                  (std::vector<uint8_t>{10, 20, 30, 255}));

    Handle<ImageAsset> alpha = NewImage();
    // A single channel isn't expanded: 3 x 5 pixels still take 15 bytes, with the value 77 kept.
    alpha->SetPixels(CopyPixels(std::vector<uint8_t>(4, 77)), 2, 2, 1);
    alpha->Resize(3, 5);
    EXPECT_EQ(alpha->GetChannels(), 1);
    EXPECT_EQ(alpha->GetWidth(), 3);
    EXPECT_EQ(alpha->GetHeight(), 5);
    EXPECT_EQ(Level0(alpha), std::vector<uint8_t>(15, 77));

    Handle<ImageAsset> empty = NewImage();
    empty->Resize(4, 4); // nothing to resample: unchanged
    EXPECT_FALSE(empty->IsLoaded());
}

TEST(ImageAssetTest, FlipVerticallyReversesRows) {
    Handle<ImageAsset> image = NewImage();
    // An odd number of rows: {1, 2} and {5, 6} change places, {3, 4} stays in the middle, and the
    // order within a row is kept.
    image->SetPixels(CopyPixels({1, 2, 3, 4, 5, 6}), 2, 3, 1);
    image->FlipVertically();
    EXPECT_EQ(Level0(image), (std::vector<uint8_t>{5, 6, 3, 4, 1, 2}));
}

namespace {

// The sizes start at 0, so an export that gave no bytes also fails the caller's size checks.
struct DecodedWebP {
    int width = 0, height = 0;
};

// Exports the image and returns the size stored in the resulting WebP. Encode returning false
// means the bytes are the caller's, so they are freed here once the header has been read.
DecodedWebP ExportSize(const Handle<ImageAsset>& image) {
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    EXPECT_FALSE(image->Encode(bytes, size, true)); // the caller owns the export
    DecodedWebP out;
    EXPECT_TRUE(bytes != nullptr && size > 0);
    if (bytes) {
        EXPECT_TRUE(WebPGetInfo(bytes, size, &out.width, &out.height));
        FreeBytes(bytes);
    }
    return out;
}

} // namespace

TEST(ImageAssetTest, ExportHonoursTheTextureSizeLimitOnlyWhileExporting) {
    Handle<AppRoot> root = GetEditorAppRoot(true);
    ASSERT_TRUE(root->packageBuilder.IsValid());
    PackageBuilder& builder = *root->packageBuilder;
    Handle<ImageAsset> image = NewImage();
    image->SetPixels(CopyPixels(std::vector<uint8_t>(2048u * 1024u * 4u, 0x60)), 2048, 1024, 4);

    // The limit needs both busy and kLimitImageSize, and Encode takes neither as an argument; it
    // picks them up from the builder in the app root.
    builder.busy = 1;
    builder.imageOptions = PackageBuilder::kLimitImageSize;
    builder.maxImageSize = 1024;
    DecodedWebP limited = ExportSize(image);
    // The longer side is brought to the limit and the other follows in proportion: 2048 x 1024
    // becomes 1024 x 512.
    EXPECT_EQ(limited.width, 1024);
    EXPECT_EQ(limited.height, 512);

    builder.imageOptions = 0;
    DecodedWebP full = ExportSize(image);
    EXPECT_EQ(full.width, 2048);
    EXPECT_EQ(full.height, 1024);

    builder.imageOptions = PackageBuilder::kLimitImageSize;
    builder.busy = 0; // not exporting: never resized
    DecodedWebP idle = ExportSize(image);
    EXPECT_EQ(idle.width, 2048);
    EXPECT_EQ(image->GetWidth(), 2048); // the asset itself is never changed
}

TEST(ImageAssetTest, EncodeFormsByChannelsAndPurpose) {
    // One channel exports as PNG.
    Handle<ImageAsset> gray = NewImage();
    gray->SetPixels(CopyPixels({0, 64, 128, 255}), 2, 2, 1);
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    EXPECT_FALSE(gray->Encode(bytes, size, true));
    ASSERT_GT(size, 8u);
    EXPECT_EQ(std::memcmp(bytes, "\x89PNG", 4), 0);
    FreeBytes(bytes);

    // Without export: the raw pixels, still owned by the asset.
    EXPECT_TRUE(gray->Encode(bytes, size, false));
    // Encode returned true, so the pointer is the asset's own pixel block and must not be freed
    // here. Its size is 2 x 2 x 1 = 4 bytes.
    EXPECT_EQ(bytes, gray->GetPixels());
    EXPECT_EQ(size, 4u);

    // EncodePNG round-trips exactly.
    std::vector<uint8_t> quad = QuadPixels();
    Handle<ImageAsset> image = NewImage();
    image->SetPixels(CopyPixels(quad), kQuadSide, kQuadSide, 4);
    image->EncodePNG(bytes, size);
    ASSERT_NE(bytes, nullptr);
    Handle<ImageAsset> back = NewImage();
    back->Decode(bytes, static_cast<uint32_t>(size));
    // Decode leaves its input with the caller, so the encoded block can be released before the
    // pixels are compared.
    FreeBytes(bytes);
    EXPECT_EQ(Level0(back), quad);

    // Nothing to export: null, false.
    Handle<ImageAsset> empty = NewImage();
    // Both variables still hold values from the earlier encodes, so the checks show that a refused
    // export overwrites them with null and 0.
    EXPECT_FALSE(empty->Encode(bytes, size, true));
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(size, 0u);
    empty->EncodeJPEG(bytes, size, 90);
    EXPECT_EQ(bytes, nullptr);
}
