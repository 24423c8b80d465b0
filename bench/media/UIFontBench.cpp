// The interface's atlas as the texts gain a character: texts holding 2,000
// of Klee One's kanji, then one kanji more each iteration, given to the UI
// renderer as the shell gives it the texts' characters, and the frame that
// uploads it run. At backing scale 1 and 2. (A whole build of those texts,
// which each new character cost before the atlas kept room, measures some
// hundred times as long.)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Utf8.h"
#include "engine/gpu/Gpu.h"
#include "engine/media/FontAsset.h"
#include "engine/media/UIRenderer.h"

using namespace PL;

namespace {

constexpr const char* kKleeOne = "/usr/share/fonts/truetype/klee/KleeOne-Regular.ttf";
constexpr size_t kHeld = 2000;

std::vector<uint8_t> ReadFile(const char* path) {
    std::vector<uint8_t> bytes;
    if (std::FILE* f = std::fopen(path, "rb")) {
        uint8_t buffer[65536];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

void Quiet(const char*) {}

struct Gpu {
    Gpu() {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        gpu::Init init;
        init.width = 64;
        init.height = 64;
        ok = gpu::init(init);
    }
    bool ok = false;
};

void BM_UIAtlasOneNewKanji(benchmark::State& state) {
    static Gpu g;
    const std::vector<uint8_t> klee = ReadFile(kKleeOne);
    if (!g.ok || klee.empty()) {
        state.SkipWithError("no headless GPU or no Klee One");
        return;
    }
    std::vector<uint32_t> ideographs;
    for (uint32_t c = 0x4E00; c <= 0x9FFF; ++c) ideographs.push_back(c);
    const std::vector<uint32_t> kanji = CodePointsWithGlyphs(klee.data(), klee.size(), ideographs);
    std::string held;
    for (size_t i = 0; i < kHeld; ++i) AppendUtf8(held, kanji[i]);

    const float scale = float(state.range(0));
    SetLogCallbacks(&Quiet, &Quiet);
    UIRenderer::SetFontFolder("/usr/share/fonts/truetype/dejavu/");
    UIRenderer::SetTextFallbackFace(kKleeOne);
    UIRenderer::Init(scale);
    UIRenderer::RebuildFonts(held.c_str(), scale);
    gpu::frame();
    size_t next = kHeld;
    for (auto _ : state) {
        AppendUtf8(held, kanji[next++ % kanji.size()]);
        UIRenderer::AddCharacters(held.c_str());
        gpu::frame();
    }
    UIRenderer::Shutdown();
    SetLogCallbacks(nullptr, nullptr);
}

} // namespace

BENCHMARK(BM_UIAtlasOneNewKanji)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
