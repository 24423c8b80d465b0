/*
 * Exercises the gpu layer's public calls against a real GL context and checks what they return,
 * what they log and what reaches the pixels. Most tests use the shared fixture, while the init
 * tests build and drop their own headless contexts and the last one opens an SDL window. Calls
 * record work that gpu::frame() then carries out, so the recorded frame must be inspected before
 * frame() and pixels after it. Refusals are counted through the captured log: the log is emptied,
 * one call is made, and exactly one line must follow.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/gpu/Gpu.h"
#include "engine/gpu/GpuTestHooks.h"
#include "support/HeadlessGL.h"

namespace {

using GpuApi = GpuTest;

TEST_F(GpuApi, CapsDescribeAnOpenGlRendererWithBottomLeftOrigin) {
    const gpu::Caps* caps = gpu::getCaps();
    EXPECT_EQ(caps->rendererType, gpu::RendererType::OpenGL);
    EXPECT_TRUE(caps->originBottomLeft);
    EXPECT_TRUE(caps->homogeneousDepth);
    EXPECT_GE(caps->maxViews, 256u);
    EXPECT_GE(caps->maxTextureSize, 2048u);
    EXPECT_GE(caps->maxFrameBufferSize, 2048u);
    // A frame buffer's colour lives in a texture, so its limit cannot be above the texture limit.
    EXPECT_LE(caps->maxFrameBufferSize, caps->maxTextureSize);
}

// Counting starts at one because zero is what frame() returns when the layer is not initialised.
TEST_F(GpuApi, FramesAreNumberedFromOne) {
    EXPECT_EQ(gpu::frame(), 1u);
    EXPECT_EQ(gpu::frame(), 2u);
}

TEST_F(GpuApi, VertexLayoutsHaveTheirStrides) {
    gpu::VertexLayout render, ui, full;
    render.begin()
        .add(gpu::Attrib::Position, 2, gpu::AttribType::Float)
        .add(gpu::Attrib::TexCoord0, 2, gpu::AttribType::Float)
        .add(gpu::Attrib::Color0, 4, gpu::AttribType::Float)
        .end();
    ui.begin()
        .add(gpu::Attrib::Position, 2, gpu::AttribType::Float)
        .add(gpu::Attrib::TexCoord0, 2, gpu::AttribType::Float)
        .add(gpu::Attrib::Color0, 4, gpu::AttribType::Uint8, true)
        .end();
    full.begin()
        .add(gpu::Attrib::Position, 3, gpu::AttribType::Float)
        .add(gpu::Attrib::TexCoord0, 2, gpu::AttribType::Float)
        .end();
    // Strides are the sums of the attributes: 8 + 8 + 16 = 32 with float colours, 8 + 8 + 4 = 20
    // with byte colours, and 12 + 8 = 20 with a three-float position.
    EXPECT_EQ(render.getStride(), 32);
    EXPECT_EQ(ui.getStride(), 20);
    // The colour follows two pairs of floats, so it begins at byte 16.
    EXPECT_EQ(ui.getOffset(gpu::Attrib::Color0), 16);
    EXPECT_EQ(full.getStride(), 20);
}

TEST_F(GpuApi, TextureSizeQueryCountsTheMipChain) {
    gpu::TextureInfo info;
    gpu::calcTextureSize(info, 4, 4, 1, false, false, 1, gpu::TextureFormat::RGBA8);
    // 4 x 4 pixels of four bytes.
    EXPECT_EQ(info.storageSize, 64u);
    EXPECT_EQ(info.bitsPerPixel, 32);
    gpu::calcTextureSize(info, 4, 4, 1, false, true, 1, gpu::TextureFormat::A8);
    // The chain runs down to a single pixel: 4 x 4, 2 x 2, 1 x 1. At one byte per pixel that is 16
    // + 4 + 1.
    EXPECT_EQ(info.numMips, 3);
    EXPECT_EQ(info.storageSize, 16u + 4u + 1u);
}

// The largest pictures the layer takes hold 2^29 bytes and more: their sizes
// are counted past 32 bits, where 16384 x 8192 x 32 bits wraps to nothing.
TEST_F(GpuApi, SizesOfTheLargestTexturesAreCountedPast32Bits) {
    // The first two rows sit on either side of the wrap: 16384 x 8192 x 32 is exactly 2^32 bits,
    // and one row of pixels fewer still fits. RGBA32F takes 16 bytes for each of 2^28 pixels, so
    // there even the byte count is 2^32 and needs a 64-bit result.
    const struct {
        uint16_t width, height;
        bool mips;
        gpu::TextureFormat format;
        uint64_t bytes;
    } cases[] = {
        {16384, 8191, false, gpu::TextureFormat::RGBA8, 16384ull * 8191 * 4},
        {16384, 8192, false, gpu::TextureFormat::RGBA8, 1ull << 29},
        {16384, 16384, false, gpu::TextureFormat::RGBA8, 1ull << 30},
        {16384, 16384, false, gpu::TextureFormat::RGB8, 3ull << 28},
        {16384, 16384, false, gpu::TextureFormat::RGBA32F, 1ull << 32},
        // Fifteen levels, 4^14 + 4^13 + ... + 1 pixels of four bytes.
        {16384, 16384, true, gpu::TextureFormat::RGBA8, 4 * ((1ull << 30) - 1) / 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.width << " x " << c.height << (c.mips ? " with mips" : "") << ", format " << int(c.format));
        gpu::TextureInfo info;
        gpu::calcTextureSize(info, c.width, c.height, 1, false, c.mips, 1, c.format);
        EXPECT_EQ(info.storageSize, c.bytes);
        // imageBytes takes no mip argument and measures one level, so it is compared only where
        // the texture has one level.
        if (!c.mips) {
            EXPECT_EQ(gpu::imageBytes(c.width, c.height, c.format), c.bytes);
        }
    }
}

// Creates and destroys a thousand textures to show that places are recycled, then looks at when a
// place comes back and under which index.
TEST_F(GpuApi, TextureHandlesAreNeverZeroAndComeBackAfterTheFrame) {
    for (int i = 0; i < 1000; ++i) {
        gpu::TextureHandle t = gpu::createTexture2D(2, 2, false, 1, gpu::TextureFormat::RGBA8);
        ASSERT_TRUE(gpu::isValid(t));
        ASSERT_NE(t.idx, 0) << "cycle " << i;
        gpu::destroy(t);
        // Frames run only every tenth cycle, so several destroyed textures are waiting at once
        // when their places are given back.
        if (i % 10 == 0) gpu::frame();
    }
    // A destroyed index is not reused before the frame has run.
    gpu::TextureHandle a = gpu::createTexture2D(2, 2, false, 1, gpu::TextureFormat::RGBA8);
    gpu::destroy(a);
    gpu::TextureHandle b = gpu::createTexture2D(2, 2, false, 1, gpu::TextureFormat::RGBA8);
    // The destroy of a is still pending, so b must get another place.
    EXPECT_NE(a.idx, b.idx);
    gpu::frame();
    // The place comes back, under a handle of its own.
    gpu::TextureHandle c = gpu::createTexture2D(2, 2, false, 1, gpu::TextureFormat::RGBA8);
    EXPECT_NE(c.idx, a.idx);
    // Only b and c are left. The thousand from the loop and a are gone, which shows that the
    // frames did release them.
    EXPECT_EQ(gpu::test::liveTextureCount(), 2u);
}

// A handle kept past its destroy (a pane's cached picture, a double destroy)
// must not reach the texture that took its place.
TEST_F(GpuApi, AStaleTextureHandleIsRefusedAndLeavesTheNewerTextureAlone) {
    gpu::TextureHandle stale = gpu::createTexture2D(2, 2, false, 1, gpu::TextureFormat::RGBA8);
    gpu::destroy(stale);
    gpu::frame();
    gpu::TextureHandle fresh = gpu::createTexture2D(2, 2, false, 1, gpu::TextureFormat::RGBA8);
    ASSERT_TRUE(gpu::isValid(fresh));
    // The newer texture must be told apart by its index alone, so an equal value here would make
    // the refusals below impossible.
    ASSERT_NE(fresh.idx, stale.idx);
    gpu::UniformHandle s = gpu::createUniform("s_tex", gpu::UniformType::Sampler);
    // Sixteen bytes hold a whole 2 x 2 RGBA8 picture, for reading and for the update.
    uint8_t pixel[16] = {};
    const uint8_t px[16] = {};
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    // Each entry uses the stale handle in a different call. In the blit it is the source and the
    // live texture is the destination, so the one log line can only be about the source.
    const Case cases[] = {
        {"destroy", [&] { gpu::destroy(stale); }},
        {"update", [&] { gpu::updateTexture2D(stale, 0, 0, 0, 0, 2, 2, gpu::copy(px, 16)); }},
        {"read", [&] { EXPECT_EQ(gpu::readTexture(stale, pixel), 0u); }},
        {"bind", [&] { gpu::setTexture(0, s, stale); }},
        {"blit", [&] { gpu::blit(0, fresh, 0, 0, stale); }},
    };
    for (const Case& c : cases) {
        // Taking the log empties it, so the count after the call covers that call alone.
        HeadlessGL::TakeLog();
        c.call();
        EXPECT_EQ(HeadlessGL::TakeLog().size(), 1u) << c.name;
    }
    // Destroys take effect in the frame. Had the stale destroy been queued against the shared
    // place, the newer texture would disappear here, and the read below would return 0.
    gpu::frame();
    // The double destroy above did not take the newer texture with it.
    HeadlessGL::TakeLog();
    EXPECT_NE(gpu::readTexture(fresh, pixel), 0u);
    EXPECT_TRUE(HeadlessGL::TakeLog().empty());
    gpu::destroy(fresh);
    gpu::destroy(s);
    gpu::frame();
}

// Without a sink of the layer's own, a refused call reaches the host's log
// sink like every other engine line (the editor's log, a test's capture).
TEST_F(GpuApi, WithoutItsOwnSinkTheLayerWritesToTheEngineLog) {
    // The callback is a plain function pointer, so the lambda cannot capture and the lines need
    // static storage. They then outlive the test, hence the clear before a repeated run.
    static std::vector<std::string> lines;
    lines.clear();
    PL::SetLogCallbacks([](const char* text) { lines.emplace_back(text); }, nullptr);
    // A null callback removes the layer's own sink, which sends its lines on to the engine log.
    gpu::setLogCallback(nullptr);
    const gpu::TextureHandle tex = gpu::createTexture2D(2, 2, false, 1, gpu::TextureFormat::RGBA8);
    gpu::destroy(tex);
    // The second destroy of the same handle is the refused call that produces the single line.
    gpu::destroy(tex);
    // The layer gets a silent sink before the engine callbacks are removed, so nothing later
    // writes into the static list.
    gpu::setLogCallback([](const char*) {});
    PL::SetLogCallbacks(nullptr, nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("gpu: destroy: invalid texture handle"), std::string::npos) << lines[0];
    gpu::frame();
}

TEST_F(GpuApi, FrameBufferTexturesAreOrdinaryTexturesAndGoWithTheirBuffer) {
    gpu::FrameBufferHandle fb = gpu::createFrameBuffer(16, 8, gpu::TextureFormat::RGBA8);
    ASSERT_TRUE(gpu::isValid(fb));
    gpu::TextureHandle tex = gpu::getTexture(fb);
    ASSERT_TRUE(gpu::isValid(tex));
    EXPECT_NE(tex.idx, 0);
    // The frame buffer owns its colour texture: destroying the buffer takes the texture along at
    // once, and a caller must not destroy the texture as well.
    gpu::destroy(fb);
    HeadlessGL::TakeLog();
    gpu::destroy(tex); // already gone with its frame buffer
    EXPECT_EQ(HeadlessGL::TakeLog().size(), 1u);
}

// Each case makes one bad call. Calls that return nothing report true, so for them the log count
// is the whole check; those that create something also report whether the handle came back
// invalid.
TEST_F(GpuApi, BadCallsAreRefusedWithOneLogLine) {
    gpu::TextureHandle tex = gpu::createTexture2D(4, 4, false, 1, gpu::TextureFormat::RGBA8);
    gpu::ProgramHandle prog = ColorProgram();
    gpu::VertexLayout layout;
    layout.begin().add(gpu::Attrib::Position, 2, gpu::AttribType::Float).end();
    // Room for three vertices, so the case that draws three starting at vertex 2 would need five.
    gpu::DynamicVertexBufferHandle vb = gpu::createDynamicVertexBuffer(3, layout);
    const uint32_t maxSize = gpu::getCaps()->maxTextureSize;
    // 64 bytes are exactly one 4 x 4 RGBA8 picture. The short update passes 63 of them, one byte
    // too few.
    const uint8_t px[64] = {};

    struct Case {
        const char* name;
        std::function<bool()> call; // true when the result is the refused one
    };
    const Case cases[] = {
        {"destroy an invalid texture", [] { gpu::destroy(gpu::TextureHandle{}); return true; }},
        {"update an invalid texture",
         [&] { gpu::updateTexture2D(gpu::TextureHandle{77}, 0, 0, 0, 0, 1, 1, gpu::copy(px, 4)); return true; }},
        {"update outside the texture",
         [&] { gpu::updateTexture2D(tex, 0, 0, 2, 2, 4, 4, gpu::copy(px, 64)); return true; }},
        {"update a missing mip", [&] { gpu::updateTexture2D(tex, 0, 1, 0, 0, 1, 1, gpu::copy(px, 4)); return true; }},
        {"zero-size texture",
         [] { return !gpu::isValid(gpu::createTexture2D(0, 4, false, 1, gpu::TextureFormat::RGBA8)); }},
        {"oversize texture",
         [&] {
             // Sizes are 16-bit, so the value is capped before the cast. Without the cap, a limit
             // of 65535 would turn 65536 into 0 and this would test the zero-size case instead.
             return !gpu::isValid(
                 gpu::createTexture2D(uint16_t(std::min(maxSize + 1, 65535u)), 4, false, 1, gpu::TextureFormat::RGBA8));
         }},
        {"zero-size frame buffer", [] { return !gpu::isValid(gpu::createFrameBuffer(0, 0, gpu::TextureFormat::RGBA8)); }},
        {"frame buffer past the driver's size",
         [] {
             // Asks for the frame buffer limit, which may be lower than the texture limit used
             // above. Only the height is too large here.
             const uint32_t most = gpu::getCaps()->maxFrameBufferSize;
             return !gpu::isValid(
                 gpu::createFrameBuffer(4, uint16_t(std::min(most + 1, 65535u)), gpu::TextureFormat::RGBA8));
         }},
        {"update with fewer bytes than the rectangle holds",
         [&] { gpu::updateTexture2D(tex, 0, 0, 0, 0, 4, 4, gpu::copy(px, 63)); return true; }},
        {"submit with an invalid program",
         [&] { gpu::setVertexBuffer(0, vb, 0, 3); gpu::submit(0, gpu::ProgramHandle{}); return true; }},
        {"submit with no vertices", [&] { gpu::submit(0, prog); return true; }},
        {"submit past the buffer's end",
         [&] { gpu::setVertexBuffer(0, vb, 2, 3); gpu::submit(0, prog); return true; }},
        {"view past the limit", [] { gpu::touch(300); return true; }},
        {"uniform of another type", [] {
             // The name is taken by a Vec4 while u lives, so asking for it as a sampler must fail.
             // One log line in total also means that the first create and the destroy are silent.
             gpu::UniformHandle u = gpu::createUniform("u_thing", gpu::UniformType::Vec4);
             const bool refused = !gpu::isValid(gpu::createUniform("u_thing", gpu::UniformType::Sampler));
             gpu::destroy(u);
             return refused;
         }},
    };
    for (const Case& c : cases) {
        HeadlessGL::TakeLog();
        EXPECT_TRUE(c.call()) << c.name;
        EXPECT_EQ(HeadlessGL::TakeLog().size(), 1u) << c.name;
    }
    // Must be read before frame(), which empties the recording and would make this check pass
    // whatever had been recorded.
    const auto recorded = gpu::test::recordedFrame();
    EXPECT_TRUE(recorded.empty()) << "no refused draw was recorded";
    gpu::frame();
}

TEST_F(GpuApi, TheTestHookListsTheRecordedFrame) {
    gpu::ProgramHandle prog = ColorProgram();
    gpu::UniformHandle s = gpu::createUniform("s_tex", gpu::UniformType::Sampler);
    gpu::TextureHandle tex = gpu::createTexture2D(2, 2, false, 1, gpu::TextureFormat::RGBA8);
    gpu::VertexLayout layout;
    layout.begin().add(gpu::Attrib::Position, 2, gpu::AttribType::Float).end();
    gpu::DynamicVertexBufferHandle vb = gpu::createDynamicVertexBuffer(3, layout);
    // View 4 is touched before anything goes to view 2, yet the list below has view 2 first: views
    // are listed by number, not by the order of the calls.
    gpu::touch(4);
    gpu::setVertexBuffer(0, vb, 0, 3);
    gpu::setTexture(1, s, tex);
    const uint64_t state = gpu::STATE_WRITE_RGB | gpu::stateBlendFunc(gpu::BLEND_SRC_ALPHA, gpu::BLEND_INV_SRC_ALPHA);
    gpu::setState(state);
    gpu::submit(2, prog);
    auto frame = gpu::test::recordedFrame();
    ASSERT_EQ(frame.size(), 2u);
    EXPECT_EQ(frame[0].view, 2);
    ASSERT_EQ(frame[0].draws.size(), 1u);
    EXPECT_EQ(frame[0].draws[0].program, prog);
    EXPECT_EQ(frame[0].draws[0].state, state);
    // The texture was bound to stage 1, so it must appear at index 1 and not be packed to the
    // front.
    EXPECT_EQ(frame[0].draws[0].textures[1], tex);
    EXPECT_EQ(frame[1].view, 4);
    EXPECT_TRUE(frame[1].touched);
    // Bindings were discarded by the submit.
    HeadlessGL::TakeLog();
    // The program is still valid, so the refusal can only come from the vertex buffer that is no
    // longer bound.
    gpu::submit(2, prog);
    EXPECT_EQ(HeadlessGL::TakeLog().size(), 1u);
    gpu::frame();
    EXPECT_TRUE(gpu::test::recordedFrame().empty());
}

TEST(GpuInit, InitShutdownAndInitAgain) {
    for (int round = 0; round < 2; ++round) {
        // The context lives for one round and is torn down at its end, so the second round starts
        // the layer afresh. Frame numbers start at one again too.
        HeadlessGL gl(8, 8);
        ASSERT_TRUE(gl.Ok()) << gl.Error();
        gpu::setViewClear(0, gpu::CLEAR_COLOR, 0xff0000ff);
        gpu::touch(0);
        EXPECT_EQ(gpu::frame(), 1u);
        gl.ReadBack();
        // The clear colour is written as RGBA, so 0xff0000ff is opaque red and the first byte of a
        // pixel is full.
        EXPECT_EQ(gl.Pixel(1, 1)[0], 255);
        EXPECT_EQ(gpu::test::glErrorCount(), 0u);
    }
}

// A client that outlives a shutdown (the editor's icons, kept by a singleton)
// holds handles of the old context: the new one refuses them, though its own
// first textures sit in the same places.
TEST(GpuInit, HandlesOfAnEarlierContextAreRefused) {
    // Declared outside the block so that the handle outlives the context that made it.
    gpu::TextureHandle old;
    {
        HeadlessGL gl(8, 8);
        ASSERT_TRUE(gl.Ok()) << gl.Error();
        old = gpu::createTexture2D(2, 2, false, 1, gpu::TextureFormat::RGBA8);
        ASSERT_TRUE(gpu::isValid(old));
    }
    HeadlessGL gl(8, 8);
    ASSERT_TRUE(gl.Ok()) << gl.Error();
    gpu::TextureHandle fresh = gpu::createTexture2D(2, 2, false, 1, gpu::TextureFormat::RGBA8);
    ASSERT_TRUE(gpu::isValid(fresh));
    // Both are the first texture of their context. Were their indices equal, the old handle would
    // pass for the new texture and the destroy below would remove it.
    EXPECT_NE(fresh.idx, old.idx);
    HeadlessGL::TakeLog();
    gpu::destroy(old);
    EXPECT_EQ(HeadlessGL::TakeLog().size(), 1u);
    // The refused destroy left the new context's only texture alive.
    EXPECT_EQ(gpu::test::liveTextureCount(), 1u);
}

// A plain test without the fixture, so nothing has initialised the layer. Creating returns an
// invalid handle and frame() returns 0, a number no real frame has.
TEST(GpuInit, CallsWithoutInitDoNothing) {
    EXPECT_FALSE(gpu::isValid(gpu::createTexture2D(4, 4, false, 1, gpu::TextureFormat::RGBA8)));
    gpu::touch(0);
    EXPECT_EQ(gpu::frame(), 0u);
}

// Runs under xvfb-run (see tests/CMakeLists.txt); skipped without a display.
TEST(GpuWindow, ASdlWindowClearsDrawsAndResizes) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // One extra reference keeps the GL driver loaded to the end, so that the
    // leak checker can still name (and skip) the driver's own allocations.
    ASSERT_EQ(SDL_GL_LoadLibrary(nullptr), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("gpu", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    gpu::Init init;
    init.nativeWindow = window;
    init.width = 1280;
    init.height = 720;
    init.reset = gpu::RESET_VSYNC | gpu::RESET_HIDPI;
    // Pins the combined value of the two flags, so a change to either constant is noticed here.
    ASSERT_EQ(init.reset, 0x20080u);
    ASSERT_TRUE(gpu::init(init));
    // Turned on before the first frame, because GL does not keep the contents of a window's back
    // buffer once it has been swapped.
    gpu::test::setCaptureBackBuffer(true);

    const char* vs = "#version 330 core\nin vec2 a_position;\nvoid main(){gl_Position=vec4(a_position,0,1);}\n";
    const char* fs = "#version 330 core\nout vec4 o;\nvoid main(){o=vec4(1,1,0,1);}\n";
    // The extra byte carries the terminating zero, so the copied source is still a complete C
    // string.
    gpu::ShaderHandle v = gpu::createShader(gpu::copy(vs, uint32_t(std::strlen(vs) + 1)));
    gpu::ShaderHandle f = gpu::createShader(gpu::copy(fs, uint32_t(std::strlen(fs) + 1)));
    gpu::ProgramHandle prog = gpu::createProgram(v, f, true);
    ASSERT_TRUE(gpu::isValid(prog));
    gpu::VertexLayout layout;
    layout.begin().add(gpu::Attrib::Position, 2, gpu::AttribType::Float).end();
    const float tri[6] = {-1, -1, 1, -1, -1, 1}; // lower-left half
    gpu::TransientVertexBuffer tvb;
    gpu::allocTransientVertexBuffer(&tvb, 3, layout);
    // The transient memory is written directly and must be filled before the frame draws from it.
    // Three vertices of two floats are the 24 bytes of tri.
    std::memcpy(tvb.data, tri, sizeof(tri));
    gpu::setViewClear(0, gpu::CLEAR_COLOR, 0x0000ffff);
    gpu::setViewRect(0, 0, 0, 1280, 720);
    gpu::setVertexBuffer(0, &tvb, 0, 3);
    gpu::submit(0, prog);
    gpu::frame();
    std::vector<uint8_t> px;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(gpu::test::readBackBuffer(px, w, h));
    ASSERT_EQ(w, 1280u);
    ASSERT_EQ(h, 720u);
    // Four bytes per pixel with row 0 at the top of the picture, as the checks below show: y = 40
    // is near the top and y = 680 near the bottom.
    auto at = [&](uint32_t x, uint32_t y) { return px.data() + (size_t(y) * w + x) * 4; };
    // The triangle's long edge runs from the top left corner to the bottom right. This point lies
    // above it and keeps the blue clear colour, while (40, 680) lies below it and is yellow.
    EXPECT_EQ(at(1200, 40)[2], 255) << "cleared blue top right";
    EXPECT_EQ(at(40, 680)[0], 255) << "triangle bottom left";
    EXPECT_EQ(at(40, 680)[1], 255);

    SDL_SetWindowSize(window, 800, 600);
    // Lets SDL handle the pending window events before the layer is reset to the new size.
    SDL_PumpEvents();
    // Passes the same flags as at init, so only the size changes.
    gpu::reset(800, 600, init.reset);
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window, &dw, &dh);
    EXPECT_EQ(dw, 800);
    EXPECT_EQ(dh, 600);
    gpu::setViewRect(0, 0, 0, 800, 600);
    gpu::touch(0);
    gpu::frame();
    // The read overwrites w and h, so they now show whether the back buffer followed the resize.
    ASSERT_TRUE(gpu::test::readBackBuffer(px, w, h));
    EXPECT_EQ(w, 800u);
    EXPECT_EQ(h, 600u);
    EXPECT_EQ(gpu::test::glErrorCount(), 0u);
    // The layer draws through a GL context tied to this window, so it is shut down while the
    // window still exists.
    gpu::shutdown();
    SDL_DestroyWindow(window);
    // No SDL_Quit: closing the display unloads the driver before the leak check.
}

} // namespace
