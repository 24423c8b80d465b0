// Sprites through the render system against the same quads drawn straight
// through the GPU layer in one submit. One iteration is one whole frame,
// ending in frame() and a one-pixel read-back, so the GPU work counts.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "engine/entry/EngineEntry.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Device.h"
#include "engine/gpu/Gpu.h"
#include "engine/media/RenderContext.h"
#include "engine/media/RenderSystem.h"
#include "engine/scene/Project.h"

using namespace PL;

namespace {

// Both paths draw to a stage of this size. It also bounds the random positions and scales the bare
// path's vertices to clip space, so the two pictures match only while all of these use the same
// constants.
constexpr uint32_t kStageW = 1024, kStageH = 768;
constexpr float kSide = 32.0f;

struct Placement {
    float x, y, rotation;
};

// The fixed seed gives the same list for the same n, so both benchmarks draw identical sprites.
// Centres lie within the stage, but a quad near an edge may hang over it.
std::vector<Placement> Placements(int64_t n) {
    std::mt19937 rng(20261212);
    std::uniform_real_distribution<float> px(0.0f, float(kStageW)), py(0.0f, float(kStageH)), rot(0.0f, 360.0f);
    std::vector<Placement> out(static_cast<size_t>(n));
    for (Placement& p : out) p = {px(rng), py(rng), rot(rng)};
    return out;
}

std::vector<uint8_t> TexturePixels() {
    std::vector<uint8_t> px(64 * 64 * 4);
    // i is a byte offset that moves one RGBA pixel at a time, and the casts wrap: at i = 40 red is
    // 280 - 256 = 24. Alpha is 255 throughout, so the blending has no transparent texels to deal
    // with.
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = uint8_t(i * 7);
        px[i + 1] = uint8_t(i >> 5);
        px[i + 2] = 200;
        px[i + 3] = 255;
    }
    return px;
}

// Headless GPU layer and the editor root, for the whole run.
struct World {
    World() {
        // Must come before gpu::init, since the GL driver reads it when it loads. The final 0
        // keeps a value that the environment already sets.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        gpu::Init init;
        init.width = kStageW;
        init.height = kStageH;
        ok = gpu::init(init);
        // On failure root and readBack stay unset, so each benchmark checks ok before it uses
        // them.
        if (!ok) return;
        root = GetEditorAppRoot(true);
        root->project->screenWidth = int32_t(kStageW);
        root->project->screenHeight = int32_t(kStageH);
        // Puts y = 0 at the bottom, as in the clip space the bare path computes for itself.
        root->project->originLocation = ScreenSettings::kBottomLeft;
        root->device->SetWindowSize(Vec2(float(kStageW), float(kStageH)));
        readBack = gpu::createTexture2D(1, 1, false, 1, gpu::TextureFormat::RGBA8,
                                        gpu::TEXTURE_READ_BACK | gpu::TEXTURE_BLIT_DST);
    }
    bool ok = false;
    Handle<AppRoot> root;
    gpu::TextureHandle readBack;
    uint8_t pixel[4] = {};
};

// Created by the first benchmark that asks and shared by the later ones, so the GPU layer is
// started here only once.
World& GetWorld() {
    static World world;
    return world;
}

// Copies one pixel of the target in a view that runs after every other,
// and runs the frame; the read makes the frame wait for the GPU.
constexpr gpu::ViewId kReadView = 250;
void EndWithReadBack(gpu::FrameBufferHandle target) {
    World& w = GetWorld();
    gpu::setViewFrameBuffer(kReadView, target);
    gpu::touch(kReadView);
    gpu::blit(kReadView, w.readBack, 0, 0, gpu::getTexture(target), 0, 0, 1, 1);
    // The destination lives in World rather than in a local because the frame runs after this
    // function has returned: the caller must follow with gpu::frame() or rs.EndFrame().
    gpu::readTexture(w.readBack, w.pixel);
}

// Seconds per frame by sprite count. The render-system benchmark reads the bare figures for its
// ratio, so the bare one has to run first.
std::map<int64_t, double> g_bareSeconds;
std::map<int64_t, double> g_systemSeconds;

// For example, 0.5 s over 100 iterations is stored as 0.005 s per frame and shown as 200 fps. A
// repeated run with the same count replaces the earlier figure.
void ReportFrames(benchmark::State& state, double seconds, std::map<int64_t, double>& into) {
    const double perFrame = seconds / double(state.iterations());
    into[state.range(0)] = perFrame;
    state.counters["fps"] = 1.0 / perFrame;
}

// ---- The bare path: quads placed on the CPU, one buffer, one submit.

const char* kBareVs = R"(#version 330 core
in vec2 a_position;
in vec2 a_texcoord0;
in vec4 a_color0;
out vec2 v_uv;
out vec4 v_color;
void main() { v_uv = a_texcoord0; v_color = a_color0; gl_Position = vec4(a_position, 0.0, 1.0); }
)";
const char* kBareFs = R"(#version 330 core
uniform sampler2D s_texColor;
in vec2 v_uv;
in vec4 v_color;
out vec4 o_color;
void main() { o_color = texture(s_texColor, v_uv) * v_color; }
)";

void BM_SpritesBareGpu(benchmark::State& state) {
    World& w = GetWorld();
    if (!w.ok) {
        state.SkipWithError("no GPU layer");
        return;
    }
    const int64_t n = state.range(0);
    // The + 1 takes in the terminating zero of the shader text.
    gpu::ShaderHandle vs = gpu::createShader(gpu::copy(kBareVs, uint32_t(std::strlen(kBareVs) + 1)));
    gpu::ShaderHandle fs = gpu::createShader(gpu::copy(kBareFs, uint32_t(std::strlen(kBareFs) + 1)));
    gpu::ProgramHandle program = gpu::createProgram(vs, fs, true);
    gpu::UniformHandle sampler = gpu::createUniform("s_texColor", gpu::UniformType::Sampler);
    const std::vector<uint8_t> px = TexturePixels();
    gpu::TextureHandle tex = gpu::createTexture2D(64, 64, false, 1, gpu::TextureFormat::RGBA8, gpu::TEXTURE_NONE,
                                                  gpu::copy(px.data(), uint32_t(px.size())));
    gpu::FrameBufferHandle target = gpu::createFrameBuffer(kStageW, kStageH, gpu::TextureFormat::RGB8);
    // Eight floats in the order in which the vertices are filled in below; the two must change
    // together.
    gpu::VertexLayout layout;
    layout.begin()
        .add(gpu::Attrib::Position, 2, gpu::AttribType::Float)
        .add(gpu::Attrib::TexCoord0, 2, gpu::AttribType::Float)
        .add(gpu::Attrib::Color0, 4, gpu::AttribType::Float)
        .end();
    // The same quads, turned and placed, in clip space.
    std::vector<RenderVertex> vertices;
    vertices.reserve(size_t(n) * 6);
    const float h = kSide * 0.5f;
    // Two triangles as x, y, u, v around the centre. v is 1 at the bottom and 0 at the top, which
    // puts the first texture row at the upper edge.
    const float corners[6][4] = {{-h, -h, 0, 1}, {-h, h, 0, 0}, {h, h, 1, 0}, {-h, -h, 0, 1}, {h, h, 1, 0}, {h, -h, 1, 1}};
    for (const Placement& p : Placements(n)) {
        const float r = p.rotation * 3.14159265f / 180.0f, c = std::cos(r), s = std::sin(r);
        for (const auto& k : corners) {
            // Turns clockwise with y pointing up, then moves to the centre. At 90 degrees c is 0
            // and s is 1, so the corner (-16, -16) becomes (-16, 16): bottom left goes to top
            // left.
            const float x = k[0] * c + k[1] * s + p.x, y = k[1] * c - k[0] * s + p.y;
            // Maps stage pixels to -1..1: x = 0 gives -1, 512 gives 0 and 1024 gives 1. The four
            // ones are a white colour, which leaves the texture unchanged in the shader.
            vertices.push_back({2.0f * x / float(kStageW) - 1.0f, 2.0f * y / float(kStageH) - 1.0f, k[2], k[3], 1, 1,
                                1, 1});
        }
    }
    // Created with room for one vertex; the resize flag lets the update below grow it to n * 6.
    gpu::DynamicVertexBufferHandle vb = gpu::createDynamicVertexBuffer(1, layout, gpu::BUFFER_ALLOW_RESIZE);
    gpu::update(vb, 0, gpu::copy(vertices.data(), uint32_t(vertices.size() * sizeof(RenderVertex))));
    gpu::setViewFrameBuffer(1, target);
    gpu::setViewRect(1, 0, 0, kStageW, kStageH);
    gpu::setViewClear(1, gpu::CLEAR_COLOR, 0x969696ff);
    // Runs a frame before the clock starts, so the uploads and view setup are not charged to the
    // first measured one.
    gpu::frame();

    double seconds = 0.0;
    for (auto _ : state) {
        // Timed by hand as well, because ReportFrames needs the seconds as a number to store for
        // the ratio and linearity counters.
        const auto start = std::chrono::steady_clock::now();
        gpu::touch(1);
        gpu::setVertexBuffer(0, vb, 0, uint32_t(vertices.size()));
        gpu::setTexture(0, sampler, tex);
        gpu::setState(gpu::STATE_WRITE_RGB | gpu::stateBlendFunc(gpu::BLEND_SRC_ALPHA, gpu::BLEND_INV_SRC_ALPHA));
        gpu::submit(1, program);
        EndWithReadBack(target);
        gpu::frame();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ReportFrames(state, seconds, g_bareSeconds);
    // View 1 lets go of the target before the target is destroyed.
    gpu::setViewFrameBuffer(1, gpu::FrameBufferHandle());
    gpu::destroy(vb);
    gpu::destroy(target);
    gpu::destroy(tex);
    gpu::destroy(sampler);
    gpu::destroy(program);
    gpu::frame();
}

// ---- The render-system path: a draw list of N sprite items over ranges
// built once, sorted and submitted through the render system every frame.

void BM_SpritesRenderSystem(benchmark::State& state) {
    World& w = GetWorld();
    if (!w.ok) {
        state.SkipWithError("no GPU layer");
        return;
    }
    const int64_t n = state.range(0);
    RenderSystem_Linux& rs = RenderSystem_Linux::Get();
    Engine_installRenderCallbacks();
    gpu::Init init;
    init.width = kStageW;
    init.height = kStageH;
    rs.Init(init);
    // Zoom 1 and no offset keep one unit equal to one stage pixel, as the bare path assumes.
    RenderSystem_Linux::OnCameraZoom(1.0f);
    RenderSystem_Linux::OnCameraOffset(0.0f, 0.0f);
    RenderContext& context = *w.root->renderContext;
    // Drops ranges left in the shared context, so that only this run's quads are in it.
    context.Reset();

    const std::vector<uint8_t> px = TexturePixels();
    const int32_t texture = RenderSystem_Linux::OnCreateTexture(px.data(), 64, 64, 4, false);
    const std::vector<Placement> placements = Placements(n);
    std::vector<int32_t> firsts(static_cast<size_t>(n));
    // Every sprite gets a range of its own although all have the same size; the loop below finds
    // it again by index.
    for (int64_t i = 0; i < n; ++i) firsts[size_t(i)] = context.BuildQuad(kSide, kSide);
    context.verticesDirty = true;
    std::mt19937 rng(7);
    std::vector<int32_t> keys(static_cast<size_t>(n));
    // Sixteen keys in random order give the sort real work while many items share a key: about 62
    // each for 1,000 sprites.
    for (int32_t& k : keys) k = int32_t(rng() % 16);

    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The list is rebuilt in every frame, so clearing, adding and sorting are all part of the
        // measured cost; the vertex ranges are not built again.
        rs.BeginFrame(false);
        context.ClearDrawList();
        for (int64_t i = 0; i < n; ++i) {
            const Placement& p = placements[size_t(i)];
            // Starts from zeros, so only the fields that differ are set. The texture offsets in
            // uvOffsetScale[0] and [1] stay 0, while the scales in [2] and [3] must be 1 to show
            // the whole image.
            DrawItem item{};
            item.firstVertex = firsts[size_t(i)];
            item.vertexCount = 6;
            item.textureId = texture;
            item.position[0] = p.x;
            item.position[1] = p.y;
            item.scale[0] = 1.0f;
            item.scale[1] = 1.0f;
            item.sortKey = keys[size_t(i)];
            item.rotation = p.rotation;
            item.tint[0] = item.tint[1] = item.tint[2] = item.tint[3] = 1.0f;
            item.uvOffsetScale[2] = item.uvOffsetScale[3] = 1.0f;
            item.blendMode = 1;
            context.AddDrawItem(item);
        }
        context.Flush();
        // Belongs between Flush and EndFrame: the sprites are submitted by then, and the read
        // still joins the same frame.
        EndWithReadBack(rs.GetStageFrameBuffer());
        rs.EndFrame();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ReportFrames(state, seconds, g_systemSeconds);
    const auto bare = g_bareSeconds.find(n);
    // Bare time over system time: 4 ms against 5 ms gives 0.8, and 1 means equal speed. If the
    // bare run was filtered out, there is no counter.
    if (bare != g_bareSeconds.end()) state.counters["ratio"] = bare->second / g_systemSeconds[n];
    // Cost per added sprite, 10,000 to 100,000 against 1,000 to 10,000.
    if (n == 100000 && g_systemSeconds.count(1000) && g_systemSeconds.count(10000)) {
        // Taking differences cancels the fixed cost of a frame. With 1, 10 and 100 ms both slopes
        // are 1 microsecond per sprite and linearity is 1; above 1, sprites cost more as their
        // number grows.
        const double low = (g_systemSeconds[10000] - g_systemSeconds[1000]) / 9000.0;
        const double high = (g_systemSeconds[100000] - g_systemSeconds[10000]) / 90000.0;
        state.counters["linearity"] = high / low;
    }
    context.ClearDrawList();
    context.Reset();
    // Pairs with the Init above, which each run of this function calls again.
    rs.Shutdown();
}

} // namespace

// Benchmarks run in the order of registration, so the bare times are there when the ratio is
// computed; likewise 100,000 comes last for the linearity counter.
BENCHMARK(BM_SpritesBareGpu)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpritesRenderSystem)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
