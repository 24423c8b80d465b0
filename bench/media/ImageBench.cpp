// Image decoding, mip chains and alpha fringing, against the bare image
// reader's decode of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <stb_image_write.h>

#include "engine/core/Log.h"
#include "engine/media/ImageAsset.h"
#include "engine/media/ImageAssetImportSettings.h"
#include "engine/media/ImageFile.h"

using namespace PL;

namespace {

// Side in pixels of the square image that the decode and fringing benchmarks share. DecodeImage
// expects exactly 10 mip levels for it, so another side may need another count there.
constexpr int kSide = 2048;

// Sink for stb_image_write, which may hand over the encoded file in several pieces; each goes at
// the end of the vector passed as context.
void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// A gradient with per-pixel noise of up to 63 levels from a fixed seed.
const std::vector<uint8_t>& TestPng() {
    // Built on the first call and kept. The benchmarks fetch it before their loops, so making the
    // noise and encoding it stay out of the timings.
    static const std::vector<uint8_t> png = [] {
        std::vector<uint8_t> pixels(static_cast<size_t>(kSide) * kSide * 4);
        std::mt19937 rng(20240611u);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                uint8_t* p = &pixels[(static_cast<size_t>(y) * kSide + x) * 4];
                // One draw serves all four channels, six bits each. The gradients reach 191 at
                // most (2047 * 192 / 2048), so with noise of 63 a colour stops at 254 and is never
                // clipped.
                const uint32_t noise = static_cast<uint32_t>(rng());
                p[0] = static_cast<uint8_t>(std::min<uint32_t>(255, x * 192 / kSide + (noise & 63)));
                p[1] = static_cast<uint8_t>(std::min<uint32_t>(255, y * 192 / kSide + ((noise >> 6) & 63)));
                p[2] = static_cast<uint8_t>(std::min<uint32_t>(255, (x + y) * 96 / kSide + ((noise >> 12) & 63)));
                p[3] = static_cast<uint8_t>(192 + ((noise >> 18) & 63));
            }
        std::vector<uint8_t> out;
        stbi_write_png_to_func(Append, &out, kSide, kSide, 4, pixels.data(), kSide * 4);
        return out;
    }();
    return png;
}

void BM_ReaderDecode(benchmark::State& state) {
    const std::vector<uint8_t>& png = TestPng();
    for (auto _ : state) {
        DecodedImage decoded = DecodeImageFile(png.data(), png.size());
        benchmark::DoNotOptimize(decoded.pixels);
        // Freed inside the timed loop, so the figure covers decode and release together, as
        // DecodeImage's does with Unload.
        FreeDecodedImage(decoded);
    }
}

void DecodeImage(benchmark::State& state, bool smoothScaling) {
    const std::vector<uint8_t>& png = TestPng();
    std::vector<uint8_t> bytes = png;
    ImageAsset image; // private, never registered (as the thumbnail workers use it)
    image.Init();
    image.SetBuildMips(smoothScaling);
    for (auto _ : state) {
        image.Decode(bytes.data(), static_cast<uint32_t>(bytes.size()));
        benchmark::DoNotOptimize(image.GetPixels());
        // Levels are counted only when mips were asked for. A failed decode or a wrong chain
        // becomes an error instead of a fast result.
        if (!image.IsLoaded() || (smoothScaling && image.GetLevels().size() != 10)) state.SkipWithError("bad decode");
        image.Unload();
    }
}

void BM_ImageDecode(benchmark::State& state) { DecodeImage(state, false); }
void BM_ImageDecodeMips(benchmark::State& state) { DecodeImage(state, true); }

void BM_RemoveAlphaFringing(benchmark::State& state) {
    std::vector<uint8_t> pixels(static_cast<size_t>(kSide) * kSide * 4, 0);
    // Only the last 16 x 16 block (2032 to 2047 on both axes) is opaque. The rest is transparent
    // black, so just 256 of 4,194,304 pixels carry a colour.
    for (int y = kSide - 16; y < kSide; ++y)
        for (int x = kSide - 16; x < kSide; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * kSide + x) * 4];
            p[0] = 200;
            p[1] = 100;
            p[2] = 50;
            p[3] = 255;
        }
    ImageAsset image;
    image.Init();
    for (auto _ : state) {
        // Each pass starts from a fresh copy, not from the result of the pass before; the copying
        // is kept off the clock.
        state.PauseTiming();
        uint8_t* copy = AllocBytes(pixels.size());
        std::memcpy(copy, pixels.data(), pixels.size());
        image.SetPixels(copy, kSide, kSide, 4);
        state.ResumeTiming();
        image.RemoveAlphaFringing();
        benchmark::DoNotOptimize(image.GetPixels());
    }
    image.Unload();
    // The rate is pixels per second and kInvert turns it into seconds per pixel: a pass of 8.39 ms
    // over 4,194,304 pixels gives 2e-9, which is 2 ns.
    state.counters["ns_per_pixel"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kSide * kSide,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A 1 MB PNG whose header declares 16000 x 16000: refusing it must cost no
// more than reading its header (compare BM_ImageRefuseDeclaredBomb with
// BM_ReaderHeaderOfBomb), never a decode.
const std::vector<uint8_t>& BombPng() {
    static const std::vector<uint8_t> png = [] {
        std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
        // PNG stores its sizes high byte first: 16000 is 0x3E80, written as 00 00 3E 80.
        for (uint32_t side : {16000u, 16000u})
            for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(side >> s));
        out.insert(out.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0}); // RGBA; stb_image does not check CRCs
        const uint32_t idat = 1u << 20;
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(idat >> s));
        out.insert(out.end(), {'I', 'D', 'A', 'T', 0x78, 0x9C});
        // The chunk length counts the two zlib bytes already added, hence - 2; the + 4 is room for
        // the chunk's CRC. The whole file comes to 1,048,621 bytes.
        out.resize(out.size() + idat - 2 + 4, 0);
        return out;
    }();
    return png;
}

void BM_ReaderHeaderOfBomb(benchmark::State& state) {
    const std::vector<uint8_t>& png = BombPng();
    for (auto _ : state) {
        int32_t w = 0, h = 0;
        benchmark::DoNotOptimize(ReadImageFileSize(png.data(), png.size(), w, h));
    }
}

void BM_ImageRefuseDeclaredBomb(benchmark::State& state) {
    const std::vector<uint8_t>& png = BombPng();
    // Empty callbacks keep log output from a refusal in every pass out of the report.
    SetLogCallbacks([](const char*) {}, [](const char*) {});
    Handle<ImageAsset> image = NewObject<ImageAsset>(0);
    for (auto _ : state) {
        image->Decode(const_cast<uint8_t*>(png.data()), static_cast<uint32_t>(png.size()));
        if (image->IsLoaded()) state.SkipWithError("the bomb was decoded");
    }
    // The callbacks outlive this function, so they are cleared for the benchmarks that follow.
    SetLogCallbacks(nullptr, nullptr);
}

} // namespace

// The two header-only runs keep the default unit of nanoseconds; the full-image ones report
// milliseconds.
BENCHMARK(BM_ReaderHeaderOfBomb);
BENCHMARK(BM_ImageRefuseDeclaredBomb);
BENCHMARK(BM_ReaderDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageDecodeMips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveAlphaFringing)->Unit(benchmark::kMillisecond);
