/*
 * Draws small scenes through the GPU layer on a headless GL context and compares single pixels
 * with values worked out by hand. Draws, clears and texture reads are recorded first and carried
 * out when gpu::frame() runs, so a test records, calls FrameAndRead and then checks the picture
 * that ReadBack fetched. Quad builds vertices from pixel rectangles; Draw copies them into
 * transient memory and submits them with a fitting program. A test that reuses a view puts its
 * rectangle or scissor back first, and tests about refusals empty the log beforehand so that they
 * count just the new messages.
 */
#include <cstring>
#include <vector>

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "engine/gpu/Gpu.h"
#include "engine/gpu/GpuTestHooks.h"
#include "support/HeadlessGL.h"

namespace {

// Eight floats, 32 bytes, with no padding. The order and the size have to agree with Layout(),
// because vertices are copied into the buffers as raw bytes of sizeof(V) each.
struct V {
    float x, y, u, v, r, g, b, a;
};
using Color = std::array<float, 4>;

gpu::VertexLayout Layout() { return PositionUvColorLayout(); }

// A quad over pixels [x0, x1) x [y0, y1) of a w x h target, top-left based;
// uv (u0, v0) at the top-left corner. `ccw` flips the winding.
void Quad(std::vector<V>& out, float w, float h, float x0, float y0, float x1, float y1, Color c, float u0 = 0,
          float v0 = 0, float u1 = 1, float v1 = 1, bool ccw = false) {
    // Maps pixels to clip space and flips y, since pixel rows count downwards and clip space
    // counts upwards. With w = h = 64, x = 32 gives 0 and x = 64 gives 1, while y = 0 gives 1 and
    // y = 64 gives -1.
    const float cx0 = x0 / w * 2 - 1, cx1 = x1 / w * 2 - 1, cy0 = 1 - y0 / h * 2, cy1 = 1 - y1 / h * 2;
    // v0 goes with the upper edge and v1 with the lower one, so a texture's first row lands at the
    // top of the quad.
    const V tl{cx0, cy0, u0, v0, c[0], c[1], c[2], c[3]}, tr{cx1, cy0, u1, v0, c[0], c[1], c[2], c[3]};
    const V bl{cx0, cy1, u0, v1, c[0], c[1], c[2], c[3]}, br{cx1, cy1, u1, v1, c[0], c[1], c[2], c[3]};
    // Both orders cover the same area. The default one is tl, tr, br, tl, br, bl, so elements 0,
    // 1, 2 and 5 are the four distinct corners; the indexed draw test picks them by those
    // positions.
    if (ccw) out.insert(out.end(), {bl, br, tr, bl, tr, tl});
    else out.insert(out.end(), {tl, tr, br, tl, br, bl});
}

// Fixture that owns the two stock programs and the sampler, made anew for each test, and the
// helpers that turn a colour or a texture into a recorded draw.
class GpuRender : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the lines below would create programs with no working context.
        if (HasFatalFailure()) return;
        color = ColorProgram();
        textured = TextureProgram();
        // The uniform test creates "s_tex" a second time and expects this same handle back, so the
        // name and the type here are part of that test.
        sampler = gpu::createUniform("s_tex", gpu::UniformType::Sampler);
        ASSERT_TRUE(gpu::isValid(color));
        ASSERT_TRUE(gpu::isValid(textured));
    }

    // Records a draw of the vertices through a transient buffer.
    void Draw(gpu::ViewId view, const std::vector<V>& verts, uint64_t state = gpu::STATE_DEFAULT,
              gpu::TextureHandle tex = {}, gpu::ProgramHandle program = {}) {
        gpu::TransientVertexBuffer tvb;
        // A request that does not fit leaves data null. The ASSERT then leaves Draw before the
        // copy, but it does not end the calling test, which goes on to its next line.
        gpu::allocTransientVertexBuffer(&tvb, uint32_t(verts.size()), Layout());
        ASSERT_NE(tvb.data, nullptr);
        // The vertices are copied while recording, so the caller's vector may be gone by the time
        // the frame runs, as it is after FullQuad returns.
        std::memcpy(tvb.data, verts.data(), verts.size() * sizeof(V));
        gpu::setVertexBuffer(0, &tvb, 0, uint32_t(verts.size()));
        if (gpu::isValid(tex)) gpu::setTexture(0, sampler, tex);
        gpu::setState(state);
        // An explicit program wins; otherwise a valid texture selects the textured program and a
        // plain draw gets the colour one. An invalid program passed in is therefore replaced
        // without notice, which is why the broken shader test submits by hand.
        gpu::submit(view, gpu::isValid(program) ? program : (gpu::isValid(tex) ? textured : color));
    }

    // Treats the target as 1 x 1, so the quad spans clip space from -1 to 1 whatever the real
    // size. Which pixels it reaches is then up to the view rectangle and the scissors.
    void FullQuad(gpu::ViewId view, Color c, uint64_t state = gpu::STATE_DEFAULT) {
        std::vector<V> v;
        Quad(v, 1, 1, 0, 0, 1, 1, c);
        Draw(view, v, state);
    }

    // The vertex colour is white, so texels arrive unscaled. Passing uv values above 1 is how the
    // wrap and clamp test reaches past the texture's edge.
    void TexturedFull(gpu::ViewId view, gpu::TextureHandle tex, float u0 = 0, float v0 = 0, float u1 = 1,
                      float v1 = 1) {
        std::vector<V> v;
        Quad(v, 1, 1, 0, 0, 1, 1, {1, 1, 1, 1}, u0, v0, u1, v1);
        Draw(view, v, gpu::STATE_DEFAULT, tex);
    }

    // The colour is packed with red in the highest byte and alpha in the lowest, so 0x0000ffff is
    // opaque blue. The touch makes view 0 clear even in a frame where nothing is drawn to it.
    void ClearBack(uint32_t rgba) {
        gpu::setViewClear(0, gpu::CLEAR_COLOR, rgba);
        gpu::touch(0);
    }

    // The order matters: reading back before gpu::frame() would fetch the previous picture, as the
    // test on draws submitted after a frame shows.
    void FrameAndRead() {
        gpu::frame();
        gl->ReadBack();
    }

    gpu::ProgramHandle color, textured;
    gpu::UniformHandle sampler;
};

// 0x96 is 150. The second frame sets a red clear without a touch and expects the grey to stay, so
// the back buffer has to keep its content from one frame to the next.
TEST_F(GpuRender, ATouchedViewIsClearedAndAnUntouchedOneIsNot) {
    gpu::setViewClear(0, gpu::CLEAR_COLOR, 0x969696ff);
    gpu::touch(0);
    FrameAndRead();
    ExpectPixel(10, 10, {150, 150, 150, 255});

    gpu::setViewClear(0, gpu::CLEAR_COLOR, 0xff0000ff); // not touched this frame
    FrameAndRead();
    ExpectPixel(10, 10, {150, 150, 150, 255}, "untouched view");
}

// The clear belongs to the view and not to the moment of the call. Were it carried out in call
// order, after the draw, the red left half at x = 5 would come out blue.
TEST_F(GpuRender, ATouchAfterTheDrawsStillClearsBeforeThem) {
    std::vector<V> v;
    Quad(v, 64, 64, 0, 0, 32, 64, {1, 0, 0, 1});
    Draw(0, v);
    ClearBack(0x0000ffff);
    FrameAndRead();
    ExpectPixel(5, 5, {255, 0, 0, 255}, "drawn half");
    ExpectPixel(50, 5, {0, 0, 255, 255}, "cleared half");
}

TEST_F(GpuRender, DrawsSubmittedAfterAFrameAppearInTheNextOne) {
    ClearBack(0x0000ffff);
    FrameAndRead();
    FullQuad(0, {0, 1, 0, 1});
    // Reads back without running a frame: the green quad has been submitted but the picture still
    // has to be the blue one from before.
    gl->ReadBack();
    ExpectPixel(5, 5, {0, 0, 255, 255}, "nothing draws at submit");
    FrameAndRead();
    ExpectPixel(5, 5, {0, 255, 0, 255}, "next frame");
}

// Both quads fill the target without blending, so the view that runs last decides the colour, and
// one pixel is enough to tell the order.
TEST_F(GpuRender, ViewOrderRunsViewsInTheGivenOrder) {
    FullQuad(1, {1, 0, 0, 1});
    FullQuad(2, {0, 1, 0, 1});
    FrameAndRead();
    ExpectPixel(5, 5, {0, 255, 0, 255}, "identity: view 2 last");

    // Lists the views in running order: 2 first and 1 after it, so view 1's red ends on top.
    // Calling setViewOrder without arguments later brings back ascending ids.
    const gpu::ViewId order[] = {2, 1};
    gpu::setViewOrder(0, 2, order);
    FullQuad(1, {1, 0, 0, 1});
    FullQuad(2, {0, 1, 0, 1});
    FrameAndRead();
    ExpectPixel(5, 5, {255, 0, 0, 255}, "view 2 before view 1");

    gpu::setViewOrder(); // identity again
    FullQuad(1, {1, 0, 0, 1});
    FullQuad(2, {0, 1, 0, 1});
    FrameAndRead();
    ExpectPixel(5, 5, {0, 255, 0, 255}, "reset");
}

TEST_F(GpuRender, ADrawWithATextureDestroyedBeforeTheFrameIsDropped) {
    const uint8_t white[4] = {255, 255, 255, 255};
    gpu::TextureHandle tex = gpu::createTexture2D(1, 1, false, 1, gpu::TextureFormat::RGBA8, 0, gpu::copy(white, 4));
    ClearBack(0x000000ff);
    TexturedFull(0, tex);
    // The handle dies while a recorded draw still names it. Views 1 and 2 come after that draw, so
    // blue at x = 50 and green at x = 5 show that the frame carried on past it.
    gpu::destroy(tex);
    FullQuad(1, {0, 0, 1, 1}); // later draws still run
    std::vector<V> half;
    Quad(half, 64, 64, 0, 0, 32, 64, {0, 1, 0, 1});
    Draw(2, half);
    FrameAndRead();
    ExpectPixel(50, 5, {0, 0, 255, 255});
    ExpectPixel(5, 5, {0, 255, 0, 255});
}

TEST_F(GpuRender, AViewWhoseFrameBufferWasDestroyedDrawsNowhere) {
    // Puts black into the back buffer in a frame of its own. The next frame does not touch view 0,
    // so a red clear or a green quad falling back from the destroyed target would stay visible.
    ClearBack(0x000000ff);
    FrameAndRead();
    gpu::FrameBufferHandle fb = gpu::createFrameBuffer(8, 8, gpu::TextureFormat::RGBA8);
    gpu::setViewFrameBuffer(1, fb);
    gpu::setViewClear(1, gpu::CLEAR_COLOR, 0xff0000ff);
    FullQuad(1, {0, 1, 0, 1});
    gpu::destroy(fb);
    FrameAndRead();
    ExpectPixel(5, 5, {0, 0, 0, 255}, "the back buffer is untouched");
}

TEST_F(GpuRender, ViewRectanglesAndScissors) {
    // The top half of the picture.
    ClearBack(0x000000ff);
    // The arguments are x, y, width and height from the top left. The quad's clip space is fitted
    // into this rectangle, so rows 0 to 31 turn red and row 60 keeps the black clear.
    gpu::setViewRect(1, 0, 0, 64, 32);
    FullQuad(1, {1, 0, 0, 1});
    FrameAndRead();
    ExpectPixel(10, 5, {255, 0, 0, 255}, "top half");
    ExpectPixel(10, 60, {0, 0, 0, 255}, "bottom half");

    // View scissor and draw scissor intersect: x in [16, 48) and [32, 64) give [32, 48).
    gpu::setViewRect(1, 0, 0, 64, 64);
    gpu::setViewScissor(1, 16, 0, 32, 64);
    ClearBack(0x000000ff);
    // Width 32 from x = 32 ends at 64, while the view's scissor ends at 16 + 32 = 48. Pixel 20
    // lies inside the view's scissor alone, pixel 50 inside the draw's alone, and pixel 40 inside
    // both.
    gpu::setScissor(32, 0, 32, 64);
    FullQuad(1, {0, 1, 0, 1});
    FrameAndRead();
    ExpectPixel(20, 10, {0, 0, 0, 255}, "outside the draw scissor");
    ExpectPixel(40, 10, {0, 255, 0, 255}, "inside both");
    ExpectPixel(50, 10, {0, 0, 0, 255}, "outside the view scissor");

    // (0, 0, 0, 0) clips nothing.
    gpu::setViewScissor(1, 0, 0, 0, 0);
    // No draw scissor is set this time, and the corners still have to turn blue, so the one from
    // the previous draw must not carry over.
    FullQuad(1, {0, 0, 1, 1});
    FrameAndRead();
    ExpectPixel(0, 0, {0, 0, 255, 255});
    ExpectPixel(63, 63, {0, 0, 255, 255});
}

TEST_F(GpuRender, RectanglesOutsideTheTargetAreClippedNotWrapped) {
    ClearBack(0x000000ff);
    // The rectangle runs from -16 to -16 + 32 = 16 on both axes. A negative origin stored as
    // unsigned would become a huge offset, and the visible 16 x 16 corner would be lost.
    gpu::setViewScissor(1, -16, -16, 32, 32); // only [0, 16) x [0, 16) remains
    FullQuad(1, {1, 1, 1, 1});
    FrameAndRead();
    ExpectPixel(8, 8, {255, 255, 255, 255});
    ExpectPixel(20, 8, {0, 0, 0, 255});
    ExpectPixel(60, 60, {0, 0, 0, 255});

    // With its default arguments the call lifts the scissor set above, so the oversized rectangle
    // is tested by itself.
    gpu::setViewScissor(1);
    // 64000 fits into 16 unsigned bits but would read as -1536 if taken as signed, so this also
    // guards the width and height against a change of type.
    gpu::setViewRect(1, 0, 0, 64000, 64000); // far larger than the target
    gpu::setViewClear(1, gpu::CLEAR_COLOR, 0x00ff00ff);
    gpu::touch(1);
    FrameAndRead();
    ExpectPixel(60, 60, {0, 255, 0, 255});
}

// One row of the blend table: a label for failure messages, the state word to draw with, and the
// resulting red, green, blue and alpha from 0 to 255.
struct StateCase {
    const char* name;
    uint64_t state;
    std::array<int, 4> expected;
};

using namespace gpu;
// Shared by the table rows "sprite default" and "ui", which differ by the MSAA bit and expect the
// same pixel.
constexpr uint64_t kSpriteDefault = STATE_DEFAULT | stateBlendFunc(BLEND_SRC_ALPHA, BLEND_INV_SRC_ALPHA);

// The words the draw lists store: the names must keep giving them.
static_assert(kSpriteDefault == 0x656500F);
// The factors can be read off the digits: across these rows ONE appears as 2, SRC_ALPHA as 5 and
// INV_SRC_ALPHA as 6, with the source digit below the destination digit and the pair written
// twice. The low 7 is the RGB write mask.
static_assert((STATE_WRITE_RGB | stateBlendFunc(BLEND_ONE, BLEND_INV_SRC_ALPHA)) == 0x6262007);
static_assert((STATE_WRITE_RGB | stateBlendFunc(BLEND_SRC_ALPHA, BLEND_ONE)) == 0x2525007);
static_assert((STATE_WRITE_RGB | stateBlendFunc(BLEND_INV_DST_COLOR, BLEND_ZERO)) == 0x1a1a007);
// The MSAA bit lies above bit 31, so a state word has to stay 64 bits wide wherever it is passed
// or stored.
static_assert((STATE_MSAA | STATE_DEFAULT) == 0x10000000000000Full);

// Destination (0.2, 0.4, 0.6, 0.8), source (0.8, 0.6, 0.4, 0.5).
const StateCase kStates[] = {
    {"sprite default", kSpriteDefault, {128, 128, 128, 166}}, // s*0.5 + d*0.5; a 0.25+0.4
    {"opaque", STATE_WRITE_RGB | stateBlendFunc(BLEND_ONE, BLEND_INV_SRC_ALPHA), {230, 204, 179, 204}}, // s + d*0.5, alpha kept
    {"alpha", STATE_WRITE_RGB | stateBlendFunc(BLEND_SRC_ALPHA, BLEND_INV_SRC_ALPHA), {128, 128, 128, 204}}, // alpha kept
    {"additive", STATE_WRITE_RGB | stateBlendFunc(BLEND_SRC_ALPHA, BLEND_ONE), {153, 179, 204, 204}},    // s*0.5 + d
    {"invert", STATE_WRITE_RGB | stateBlendFunc(BLEND_INV_DST_COLOR, BLEND_ZERO), {163, 92, 41, 204}},   // s*(1-d)
    {"ui", STATE_MSAA | kSpriteDefault, {128, 128, 128, 166}},                                         // MSAA bit ignored
    {"ui image", STATE_MSAA | STATE_DEFAULT, {204, 153, 102, 128}},
    {"plain write", gpu::STATE_WRITE_RGB | gpu::STATE_WRITE_A, {204, 153, 102, 128}},
    {"ONE/ONE", gpu::STATE_DEFAULT | gpu::stateBlendFunc(gpu::BLEND_ONE, gpu::BLEND_ONE), {255, 255, 255, 255}},
    {"SRC_ALPHA/INV_SRC_ALPHA", gpu::STATE_DEFAULT | gpu::stateBlendFunc(gpu::BLEND_SRC_ALPHA, gpu::BLEND_INV_SRC_ALPHA),
     {128, 128, 128, 166}},
    {"ONE/ONE MIN",
     gpu::STATE_DEFAULT | gpu::stateBlendFunc(gpu::BLEND_ONE, gpu::BLEND_ONE) | gpu::stateBlendEquation(gpu::EQUATION_MIN),
     {51, 102, 102, 128}},
    {"ONE/ONE MAX",
     gpu::STATE_DEFAULT | gpu::stateBlendFunc(gpu::BLEND_ONE, gpu::BLEND_ONE) | gpu::stateBlendEquation(gpu::EQUATION_MAX),
     {204, 153, 153, 204}},
};

// Two rows traced: "invert" gives red 0.8 * (1 - 0.2) = 0.64, which is 163. "ONE/ONE" gives alpha
// 0.5 + 0.8 = 1.3, clamped to 255. MIN and MAX ignore the factors and compare the raw values, so
// MIN red is 0.2, or 51.
TEST_F(GpuRender, RenderStatesBlendAsWorkedOutByHand) {
    for (const StateCase& c : kStates) {
        // Each state is drawn with both windings and has to give the same pixel, so a state that
        // culled one side would fail here.
        for (bool ccw : {false, true}) {
            // 0x336699cc is (51, 102, 153, 204), or (0.2, 0.4, 0.6, 0.8). It is cleared again for
            // each draw, since otherwise the result of the previous blend would be the next one's
            // destination.
            ClearBack(0x336699cc);
            std::vector<V> v;
            Quad(v, 1, 1, 0, 0, 1, 1, {0.8f, 0.6f, 0.4f, 0.5f}, 0, 0, 1, 1, ccw);
            Draw(0, v, c.state);
            FrameAndRead();
            ExpectPixel(30, 30, c.expected, (std::string(c.name) + (ccw ? " ccw" : " cw")).c_str());
        }
    }
}

TEST_F(GpuRender, TextureFormatsSampleAsTheyShould) {
    // A8, 13 pixels wide: (0, 0, 0, a), rows of odd width included.
    gpu::reset(13, 2);
    uint8_t alpha[13 * 2];
    // The largest value is 25 * 9 = 225, so all 26 texels differ and fit a byte. A row is 13
    // bytes, not a multiple of 4; with GL's default unpack alignment the second row would be read
    // three bytes too late.
    for (int i = 0; i < 26; ++i) alpha[i] = uint8_t(i * 9);
    gpu::TextureHandle a8 = gpu::createTexture2D(13, 2, false, 1, gpu::TextureFormat::A8, 0, gpu::copy(alpha, 26));
    ASSERT_TRUE(gpu::isValid(a8));
    // Target and texture are both 13 x 2, so each pixel samples the centre of its own texel. Pixel
    // (3, 1) is entry 13 + 3 = 16 and expects alpha 144.
    TexturedFull(0, a8);
    FrameAndRead();
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 13; ++x) ExpectPixel(x, y, {0, 0, 0, alpha[y * 13 + x]}, "A8");

    // BGRA8 takes R-first bytes.
    const uint8_t red[4] = {0xFF, 0x00, 0x00, 0xFF};
    // If the bytes were taken in the order the format's name suggests, this texel would come out
    // blue instead of red.
    gpu::TextureHandle bgra = gpu::createTexture2D(1, 1, false, 1, gpu::TextureFormat::BGRA8, 0, gpu::copy(red, 4));
    TexturedFull(0, bgra);
    FrameAndRead();
    ExpectPixel(3, 1, {255, 0, 0, 255}, "BGRA8");
}

TEST_F(GpuRender, AMipChainSamplesOnlyTheUploadedLevels) {
    gpu::reset(8, 8);
    gpu::TextureHandle tex = gpu::createTexture2D(64, 64, true, 1, gpu::TextureFormat::RGBA8);
    // Each uploaded level has one flat colour, so the pixel read back names the level that was
    // sampled.
    const uint8_t colors[3][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    for (uint8_t level = 0; level < 3; ++level) {
        // Levels 0, 1 and 2 are 64, 32 and 16 texels wide. The smaller levels of the chain get no
        // data, so sampling has to stop at level 2.
        const uint16_t size = uint16_t(64 >> level);
        std::vector<uint8_t> px(size_t(size) * size * 4);
        for (size_t i = 0; i < px.size(); i += 4) std::memcpy(&px[i], colors[level], 4);
        gpu::updateTexture2D(tex, 0, level, 0, 0, size, size, gpu::copy(px.data(), uint32_t(px.size())));
    }
    TexturedFull(0, tex); // 64 texels over 8 pixels: level 3 wanted, level 2 is the last uploaded
    FrameAndRead();
    ExpectPixel(4, 4, {0, 0, 255, 255});
}

TEST_F(GpuRender, SubRectangleUpdatesLandInPlaceAndOnesPastTheEdgeAreRefused) {
    gpu::reset(4, 4);
    std::vector<uint8_t> white(4 * 4 * 4, 255);
    gpu::TextureHandle tex =
        gpu::createTexture2D(4, 4, false, 1, gpu::TextureFormat::RGBA8, 0, gpu::copy(white.data(), 64));
    const uint8_t red[8] = {255, 0, 0, 255, 255, 0, 0, 255};
    // Layer 0, level 0, then x = 1, y = 2, width 2 and height 1: two texels of four bytes,
    // matching the 8 bytes of red.
    gpu::updateTexture2D(tex, 0, 0, 1, 2, 2, 1, gpu::copy(red, 8));
    // Empties the log so that the count below covers the refused update alone.
    HeadlessGL::TakeLog();
    // x = 3 plus width 2 makes 5 on a texture 4 wide. The update is refused whole rather than
    // clipped, so texel (3, 3) has to stay white in the loop below.
    gpu::updateTexture2D(tex, 0, 0, 3, 3, 2, 1, gpu::copy(red, 8)); // one pixel past the right edge
    EXPECT_EQ(HeadlessGL::TakeLog().size(), 1u);
    TexturedFull(0, tex);
    FrameAndRead();
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            const bool inside = y == 2 && (x == 1 || x == 2);
            ExpectPixel(x, y, inside ? std::array<int, 4>{255, 0, 0, 255} : std::array<int, 4>{255, 255, 255, 255});
        }
}

TEST_F(GpuRender, DefaultSamplingRepeatsAndFrameBufferTexturesClamp) {
    gpu::reset(4, 1);
    // Four columns: red, green, blue, white.
    const uint8_t cols[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    gpu::TextureHandle tex = gpu::createTexture2D(4, 1, false, 1, gpu::TextureFormat::RGBA8, 0, gpu::copy(cols, 16));
    // With u running from 1 to 2 over four pixels, the centres are 1.125, 1.375 and so on.
    // Repeating gives red and green for the first two; clamping would give the white last column
    // everywhere.
    TexturedFull(0, tex, 1.0f, 0, 2.0f, 1); // u 1.125 samples like 0.125
    FrameAndRead();
    ExpectPixel(0, 0, {255, 0, 0, 255}, "repeat");
    ExpectPixel(1, 0, {0, 255, 0, 255}, "repeat");

    // A target whose left half is red and right half green; u 1.25 clamps to green.
    gpu::FrameBufferHandle fb = gpu::createFrameBuffer(4, 1, gpu::TextureFormat::RGBA8);
    gpu::setViewFrameBuffer(1, fb);
    gpu::setViewClear(1, gpu::CLEAR_COLOR, 0x00ff00ff);
    std::vector<V> left;
    Quad(left, 4, 1, 0, 0, 2, 1, {1, 0, 0, 1});
    Draw(1, left);
    // Both ends of u are 1.25, so the whole picture samples one column. Repeating would read 0.25,
    // in the red half, and clamping reads the green right edge. View 2 runs after view 1, when the
    // target is already filled.
    TexturedFull(2, gpu::getTexture(fb), 1.25f, 0, 1.25f, 1);
    FrameAndRead();
    ExpectPixel(0, 0, {0, 255, 0, 255}, "clamp");
}

TEST_F(GpuRender, FrameBufferFormats) {
    // RGB8 samples with alpha 1.
    gpu::FrameBufferHandle rgb = gpu::createFrameBuffer(8, 8, gpu::TextureFormat::RGB8);
    gpu::setViewFrameBuffer(1, rgb);
    // The clear has alpha 0, but the target stores no alpha, so the textured draw has to see 1 and
    // write 255.
    gpu::setViewClear(1, gpu::CLEAR_COLOR, 0x40608000);
    gpu::touch(1);
    TexturedFull(2, gpu::getTexture(rgb));
    FrameAndRead();
    ExpectPixel(10, 10, {64, 96, 128, 255}, "RGB8");

    // RGBA32F keeps 1.5 after two ONE/ONE passes of 0.75; a halving pass shows 191.
    gpu::FrameBufferHandle hdr = gpu::createFrameBuffer(8, 8, gpu::TextureFormat::RGBA32F);
    gpu::setViewFrameBuffer(3, hdr);
    // Starts the sum from zero: the two passes then add up to exactly 0.75 + 0.75 = 1.5.
    gpu::setViewClear(3, gpu::CLEAR_COLOR, 0x00000000);
    const uint64_t add = gpu::STATE_DEFAULT | gpu::stateBlendFunc(gpu::BLEND_ONE, gpu::BLEND_ONE);
    FullQuad(3, {0.75f, 0.75f, 0.75f, 0.75f}, add);
    FullQuad(3, {0.75f, 0.75f, 0.75f, 0.75f}, add);
    std::vector<V> half;
    Quad(half, 1, 1, 0, 0, 1, 1, {0.5f, 0.5f, 0.5f, 0.5f});
    // Halving brings 1.5 down to 0.75, which is 191. A target that clamped at 1 would show about
    // 128 here.
    Draw(4, half, gpu::STATE_DEFAULT, gpu::getTexture(hdr));
    std::vector<float> floats(8 * 8 * 4, 0.0f);
    // Just the request is made here; the floats arrive during the frame, so the vector must
    // neither be resized nor go out of scope before then.
    gpu::readTexture(gpu::getTexture(hdr), floats.data());
    FrameAndRead();
    EXPECT_FLOAT_EQ(floats[0], 1.5f);
    ExpectPixel(10, 10, {191, 191, 191, 191}, "halved");
    gpu::destroy(rgb);
    gpu::destroy(hdr);
    gpu::frame();
}

TEST_F(GpuRender, ReadTextureFillsTheBufferInTheFrameItNames) {
    gpu::FrameBufferHandle fb = gpu::createFrameBuffer(4, 4, gpu::TextureFormat::RGBA8);
    gpu::setViewFrameBuffer(1, fb);
    gpu::setViewClear(1, gpu::CLEAR_COLOR, 0x11223344);
    gpu::touch(1);
    // Filled with a marker that differs from the clear colour's bytes, so a read that wrote too
    // early would show.
    std::vector<uint8_t> buf(4 * 4 * 4, 0xAB);
    const uint32_t ready = gpu::readTexture(gpu::getTexture(fb), buf.data());
    EXPECT_EQ(buf[0], 0xAB) << "filled before the frame";
    // readTexture returns the number of the frame that will have filled the buffer, and
    // gpu::frame() returns the same number when it has run. The bytes arrive red first: 0x11 at
    // index 0 and alpha 0x44 at index 3.
    EXPECT_EQ(gpu::frame(), ready);
    EXPECT_EQ(buf[0], 0x11);
    EXPECT_EQ(buf[3], 0x44);
}

// Textures a blit copied between are freed once destroyed: no frame buffer
// object keeps one attached, which holds its storage past the delete (a
// capture's two pictures, up to a gigabyte each, stayed until the next blit).
TEST_F(GpuRender, TexturesABlitCopiedAreHeldByNoFrameBufferOnceDestroyed) {
    gpu::FrameBufferHandle src = gpu::createFrameBuffer(4, 4, gpu::TextureFormat::RGB8);
    gpu::TextureHandle dst = gpu::createTexture2D(4, 4, false, 1, gpu::TextureFormat::RGBA8,
                                                  gpu::TEXTURE_READ_BACK | gpu::TEXTURE_BLIT_DST);
    gpu::blit(0, dst, 0, 0, gpu::getTexture(src));
    gpu::frame();
    gpu::destroy(dst);
    gpu::destroy(src);
    // A second frame after the destroys, so that deletions held back until a frame have been
    // carried out before GL is asked.
    gpu::frame();
    GLint bound = 0;
    // The loop below binds one frame buffer object after another, so the current binding is kept
    // here and put back afterwards.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    int attached = 0;
    // Probes the names 1 to 255 directly, because GL offers no list of its frame buffer objects.
    for (GLuint fbo = 1; fbo < 256; ++fbo) {
        if (!glIsFramebuffer(fbo)) continue;
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        GLint type = GL_NONE, name = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        if (type != GL_TEXTURE) continue;
        ++attached;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
        // Deleting a texture detaches it from the currently bound frame buffer object, not from
        // others. Such an object keeps the storage alive although the name is no longer a texture,
        // and glIsTexture then returns false.
        EXPECT_TRUE(glIsTexture(GLuint(name))) << "frame buffer object " << fbo << " holds deleted texture " << name;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
    // Keeps the loop from passing without having looked at a single texture attachment.
    EXPECT_GE(attached, 1) << "the back buffer's own attachment is seen";
}

TEST_F(GpuRender, BlitsCopyTheOverlapAndRgbSourcesReadBackOpaque) {
    gpu::FrameBufferHandle stage = gpu::createFrameBuffer(4, 4, gpu::TextureFormat::RGB8);
    gpu::setViewFrameBuffer(1, stage);
    gpu::setViewClear(1, gpu::CLEAR_COLOR, 0x00ff0000);
    gpu::touch(1);
    std::vector<uint8_t> red(8 * 8 * 4);
    // The vector starts as zeros, so setting bytes 0 and 3 makes opaque red.
    for (size_t i = 0; i < red.size(); i += 4) red[i] = 255, red[i + 3] = 255;
    gpu::TextureHandle dst = gpu::createTexture2D(8, 8, false, 1, gpu::TextureFormat::RGBA8,
                                                  gpu::TEXTURE_READ_BACK | gpu::TEXTURE_BLIT_DST,
                                                  gpu::copy(red.data(), uint32_t(red.size())));
    // The stage is cleared in a frame of its own. The blit is recorded on view 0, which comes
    // before view 1 in the default order, so in one frame it could copy the stage before its
    // clear.
    gpu::frame();
    gpu::blit(0, dst, 0, 0, gpu::getTexture(stage), 0, 0, 8, 8); // larger than the 4x4 source
    std::vector<uint8_t> out(8 * 8 * 4, 0);
    gpu::readTexture(dst, out.data());
    gpu::frame();
    int green = 0;
    for (size_t i = 0; i < out.size(); i += 4) {
        if (out[i] == 0 && out[i + 1] == 255) {
            ++green;
            EXPECT_EQ(out[i + 3], 255) << "RGB8 reads back opaque";
        } else {
            EXPECT_EQ(out[i], 255) << "outside the overlap stays red";
        }
    }
    // The 8 x 8 request is cut to the 4 x 4 source: 16 green texels, with the other 48 still red.
    EXPECT_EQ(green, 16);
}

TEST_F(GpuRender, DynamicBuffersGrowOnUpdateAndDrawARange) {
    const gpu::VertexLayout layout = Layout();
    // Made for a single vertex, so the update with 10000 of them, 320000 bytes, has to enlarge it.
    gpu::DynamicVertexBufferHandle vb = gpu::createDynamicVertexBuffer(1, layout, gpu::BUFFER_ALLOW_RESIZE);
    std::vector<V> verts;
    while (verts.size() < 5000) Quad(verts, 1, 1, 0, 0, 1, 1, {1, 0, 0, 1});
    // Quads add six vertices at a time, so the loop stops at 5004. Trimming to 5000 puts the green
    // quad at exactly 5000 to 5005, the range drawn below; with a wrong start the pixel would come
    // out red.
    verts.resize(5000);
    Quad(verts, 1, 1, 0, 0, 1, 1, {0, 1, 0, 1});
    while (verts.size() < 10000) Quad(verts, 1, 1, 0, 0, 1, 1, {1, 0, 0, 1});
    verts.resize(10000);
    gpu::update(vb, 0, gpu::copy(verts.data(), uint32_t(verts.size() * sizeof(V))));
    gpu::setVertexBuffer(0, vb, 5000, 6);
    gpu::submit(0, color);
    FrameAndRead();
    ExpectPixel(30, 30, {0, 255, 0, 255});
    gpu::destroy(vb);
}

TEST_F(GpuRender, TransientSpaceIsReportedAndOverdrawnAllocationsAreRefused) {
    const gpu::VertexLayout layout = Layout();
    // Asking for more than could ever fit returns what is left, counted in whole vertices of this
    // layout.
    const uint32_t all = gpu::getAvailTransientVertexBuffer(0xFFFFFFFF, layout);
    EXPECT_GE(all * layout.getStride(), 6u << 20);
    EXPECT_GE(gpu::getAvailTransientIndexBuffer(0xFFFFFFFF) * 2, 2u << 20);

    ClearBack(0x000000ff);
    FullQuad(0, {0, 0, 1, 1});
    // One quad takes six vertices, drawn from the same space that the next allocation uses.
    EXPECT_EQ(gpu::getAvailTransientVertexBuffer(0xFFFFFFFF, layout), all - 6);
    gpu::TransientVertexBuffer tvb;
    HeadlessGL::TakeLog();
    // Asks for six more vertices than are left. The answer is a null pointer and one log message,
    // not a shorter buffer.
    gpu::allocTransientVertexBuffer(&tvb, all, layout);
    EXPECT_EQ(tvb.data, nullptr);
    EXPECT_EQ(HeadlessGL::TakeLog().size(), 1u);
    FrameAndRead();
    ExpectPixel(5, 5, {0, 0, 255, 255}, "the frame's other draws still run");
    EXPECT_EQ(gpu::getAvailTransientVertexBuffer(0xFFFFFFFF, layout), all) << "a new frame has all space";
}

TEST_F(GpuRender, IndexedDrawsHonourTheVertexOffset) {
    std::vector<V> verts;
    std::vector<V> quad;
    Quad(quad, 64, 64, 0, 0, 32, 32, {1, 0, 0, 1});
    // Takes the four corners tl, tr, br and bl out of the six vertices, to match the indices 0, 1,
    // 2 and 0, 2, 3 below.
    verts.insert(verts.end(), {quad[0], quad[1], quad[2], quad[5]});
    quad.clear();
    Quad(quad, 64, 64, 32, 32, 64, 64, {0, 1, 0, 1});
    verts.insert(verts.end(), {quad[0], quad[1], quad[2], quad[5]});
    gpu::TransientVertexBuffer tvb;
    gpu::TransientIndexBuffer tib;
    gpu::allocTransientVertexBuffer(&tvb, 8, Layout());
    gpu::allocTransientIndexBuffer(&tib, 6);
    std::memcpy(tvb.data, verts.data(), 8 * sizeof(V));
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(tib.data, idx, sizeof(idx));
    ClearBack(0x000000ff);
    // Indices count from the start vertex: index 0 means vertex 4, the green quad's first corner.
    // If the offset were dropped, the red quad would appear at (10, 10).
    gpu::setVertexBuffer(0, &tvb, 4, 4);
    gpu::setIndexBuffer(&tib, 0, 6);
    gpu::submit(0, color);
    FrameAndRead();
    ExpectPixel(10, 10, {0, 0, 0, 255}, "first quad not drawn");
    ExpectPixel(50, 50, {0, 255, 0, 255}, "second quad");
}

TEST_F(GpuRender, AFragmentShaderThatDoesNotCompileGivesAnInvalidProgram) {
    HeadlessGL::TakeLog();
    gpu::ProgramHandle bad = MakeProgram("#version 330 core\nin vec2 a_position;\nvoid main(){gl_Position=vec4(a_position,0,1);}\n",
                                         "#version 330 core\nvoid main() { this is not glsl }\n", "ok.vs",
                                         "broken_fs.glsl");
    EXPECT_FALSE(gpu::isValid(bad));
    const auto log = HeadlessGL::TakeLog();
    // An ASSERT, because the next line reads log[0]. The message has to carry the file name given
    // for the fragment shader.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("broken_fs.glsl"), std::string::npos) << log[0];

    ClearBack(0x000000ff);
    std::vector<V> v;
    Quad(v, 1, 1, 0, 0, 1, 1, {1, 1, 1, 1});
    // Recorded by hand because Draw would swap the invalid program for the colour one, and the
    // quad would appear.
    gpu::TransientVertexBuffer tvb;
    gpu::allocTransientVertexBuffer(&tvb, 6, Layout());
    std::memcpy(tvb.data, v.data(), 6 * sizeof(V));
    gpu::setVertexBuffer(0, &tvb, 0, 6);
    gpu::submit(0, bad);
    // The submit reports the bad program once and draws nothing, so the pixel keeps the black
    // clear.
    EXPECT_EQ(HeadlessGL::TakeLog().size(), 1u);
    FrameAndRead();
    ExpectPixel(5, 5, {0, 0, 0, 255});
}

TEST_F(GpuRender, UniformsAreSharedByNameAndPersistUntilSetAgain) {
    gpu::UniformHandle a = gpu::createUniform("s_tex", gpu::UniformType::Sampler);
    EXPECT_EQ(a, sampler);
    // Gives back the handle created above. The fixture's own use of the same uniform has to
    // survive this.
    gpu::destroy(a);
    EXPECT_FALSE(gpu::isValid(gpu::createUniform("s_tex", gpu::UniformType::Vec4))) << "another type is refused";

    const char* fs = R"(#version 330 core
uniform vec4 u_tint;
in vec4 v_color;
out vec4 o_color;
void main() { o_color = v_color * u_tint; }
)";
    const char* vs = R"(#version 330 core
in vec2 a_position;
in vec4 a_color0;
out vec4 v_color;
void main() { v_color = a_color0; gl_Position = vec4(a_position, 0.0, 1.0); }
)";
    gpu::ProgramHandle tinted = MakeProgram(vs, fs);
    gpu::UniformHandle tint = gpu::createUniform("u_tint", gpu::UniformType::Vec4);
    const float value[4] = {0, 1, 0, 1};
    // Set once, before two submits. Both recorded draws have to carry the value, so it must not be
    // used up by the first.
    gpu::setUniform(tint, value);
    std::vector<V> left, right;
    Quad(left, 64, 64, 0, 0, 32, 64, {1, 1, 1, 1});
    Quad(right, 64, 64, 32, 0, 64, 64, {1, 1, 1, 1});
    Draw(0, left, gpu::STATE_DEFAULT, {}, tinted);
    Draw(0, right, gpu::STATE_DEFAULT, {}, tinted);
    // Looks at the recording before the frame runs: one view with two draws. No texture is bound,
    // so u_tint is the sole uniform listed.
    const auto recorded = gpu::test::recordedFrame();
    ASSERT_EQ(recorded.size(), 1u);
    ASSERT_EQ(recorded[0].draws.size(), 2u);
    for (const auto& d : recorded[0].draws) {
        ASSERT_EQ(d.uniforms.size(), 1u);
        EXPECT_EQ(d.uniforms[0].name, "u_tint");
        EXPECT_EQ(d.uniforms[0].values, std::vector<float>(value, value + 4));
    }
    FrameAndRead();
    ExpectPixel(5, 5, {0, 255, 0, 255});
    ExpectPixel(50, 5, {0, 255, 0, 255});

    // The sampler survived one destroy: textured draws still bind it.
    const uint8_t white[4] = {255, 255, 255, 255};
    gpu::TextureHandle tex = gpu::createTexture2D(1, 1, false, 1, gpu::TextureFormat::RGBA8, 0, gpu::copy(white, 4));
    TexturedFull(0, tex);
    FrameAndRead();
    ExpectPixel(5, 5, {255, 255, 255, 255});
}

TEST_F(GpuRender, ViewTransformsFeedThePredefinedUniforms) {
    const char* vs = R"(#version 330 core
uniform mat4 u_modelViewProj;
in vec2 a_position;
in vec4 a_color0;
out vec4 v_color;
void main() { v_color = a_color0; gl_Position = u_modelViewProj * vec4(a_position, 0.0, 1.0); }
)";
    const char* fs = R"(#version 330 core
uniform vec4 u_viewRect;
in vec4 v_color;
out vec4 o_color;
void main() { o_color = v_color * vec4(u_viewRect.z / 64.0, 1.0, 1.0, 1.0); }
)";
    gpu::ProgramHandle ortho = MakeProgram(vs, fs);
    float proj[16];
    // Pixel coordinates with y down, as the UI sets them up.
    gpu::mtxOrtho(proj, 0, 64, 64, 0, 0, 1000, 0, gpu::getCaps()->homogeneousDepth);
    // No view matrix is given and no model matrix is set, so u_modelViewProj is the projection
    // alone. Its bottom is 64 and its top 0, which turns pixel (8, 40) into (-0.75, -0.25).
    gpu::setViewTransform(0, nullptr, proj);
    // The shader scales red by the width divided by 64. At 64 the factor is 1 and white stays
    // white; a uniform left at zero would take the red away.
    gpu::setViewRect(0, 0, 0, 64, 64);
    ClearBack(0x000000ff);
    std::vector<V> v;
    // Pixels (8..24) x (40..56), given directly in pixel units.
    v.push_back({8, 40, 0, 0, 1, 1, 1, 1});
    v.push_back({24, 40, 0, 0, 1, 1, 1, 1});
    v.push_back({24, 56, 0, 0, 1, 1, 1, 1});
    v.push_back({8, 40, 0, 0, 1, 1, 1, 1});
    v.push_back({24, 56, 0, 0, 1, 1, 1, 1});
    v.push_back({8, 56, 0, 0, 1, 1, 1, 1});
    Draw(0, v, gpu::STATE_DEFAULT, {}, ortho);
    FrameAndRead();
    ExpectPixel(16, 48, {255, 255, 255, 255});
    // The rectangle mirrored top to bottom would cover rows 8 to 24, so this point catches a
    // projection with y the wrong way up.
    ExpectPixel(16, 20, {0, 0, 0, 255});
    ExpectPixel(30, 48, {0, 0, 0, 255});
}

} // namespace
