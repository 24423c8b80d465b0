// Runs of draws that differ only in vertex-stage vec4 uniforms go to GL as
// one draw. What a batch draws must be exactly what the single draws draw.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/gpu/Gpu.h"
#include "engine/gpu/GpuTestHooks.h"
#include "engine/gpu/UniformBatch.h"
#include "support/HeadlessGL.h"

namespace {

using gpu::detail::BatchedShader;
using gpu::detail::RewriteForBatches;

// Declares no uniforms, so in the cases that use it no vertex uniform is held back on the fragment
// shader's account.
const char* kPlainFs = "#version 330 core\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n";

// Each case rewrites one shader pair with u_viewRect reserved and room for 8 draws, then checks
// the result, the list of names and the new vertex source.
TEST(UniformBatchRewrite, WhichUniformsBecomeArrays) {
    struct Case {
        const char* what;
        std::string vs, fs;
        std::vector<std::string> batched; // empty: no batch form
    };
    const std::string head = "#version 330 core\nin vec2 a_position;\n";
    const std::string main = "void main() { gl_Position = vec4(a_position, 0.0, 1.0); }\n";
    // In the first case u_b has a doubled space, a precision word, a space before the semicolon
    // and a trailing note, so the rewrite has to cope with more than the tidiest form of a
    // declaration.
    const Case cases[] = {
        {"vertex-only vec4s", head + "uniform vec4 u_a;\nuniform  highp vec4 u_b ; // note\n" + main, kPlainFs,
         {"u_a", "u_b"}},
        {"one the fragment shader also declares stays",
         head + "uniform vec4 u_a;\nuniform vec4 u_shared;\n" + main,
         "#version 330 core\nuniform vec4 u_shared;\nout vec4 o;\nvoid main() { o = u_shared; }\n", {"u_a"}},
        {"the view's own uniforms stay", head + "uniform vec4 u_viewRect;\nuniform vec4 u_a;\n" + main, kPlainFs,
         {"u_a"}},
        {"arrays, matrices and shared lines stay",
         head + "uniform vec4 u_arr[2];\nuniform mat4 u_m;\nuniform vec4 u_x; uniform vec4 u_y;\n" + main, kPlainFs,
         {}},
        {"no main function", head + "uniform vec4 u_a;\n", kPlainFs, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BatchedShader out;
        const bool made = RewriteForBatches(c.vs, c.fs, {"u_viewRect"}, 8, out);
        // An empty list of expected names stands for a refusal, so the return value and the list
        // must agree.
        EXPECT_EQ(made, !c.batched.empty());
        EXPECT_EQ(out.batched, c.batched);
        if (!made) continue;
        // The version line stays first, the attribute follows it, and every
        // array is copied into its plain name at the start of main.
        EXPECT_EQ(out.vertexSource.rfind("#version 330 core\nin float a_plBatch;\n", 0), 0u) << out.vertexSource;
        // For u_a this looks for "uniform vec4 pl_batch_u_a[8];" and "u_a =
        // pl_batch_u_a[pl_batch];". The 8 is the capacity passed in above. Since the copy restores
        // the plain name, the rest of main can go on reading u_a unchanged.
        for (const std::string& name : c.batched) {
            EXPECT_NE(out.vertexSource.find("uniform vec4 pl_batch_" + name + "[8];"), std::string::npos);
            EXPECT_NE(out.vertexSource.find(name + " = pl_batch_" + name + "[pl_batch];"), std::string::npos);
        }
    }
}

// A sprite-like program: the vertex stage places and tints each quad from
// two vec4 uniforms; the fragment stage has one of its own.
const char* kSpriteVs = R"(#version 330 core
in vec2 a_position;
in vec2 a_texcoord0;
in vec4 a_color0;
uniform vec4 u_place;
uniform vec4 u_tint;
out vec2 v_uv;
out vec4 v_color;
void main() {
    vec2 p = a_position * u_place.z + u_place.xy;
    gl_Position = vec4(p, 0.0, 1.0);
    v_uv = a_texcoord0;
    v_color = a_color0 * u_tint;
}
)";
// u_gain is read here and not in the vertex stage, so it cannot become a batch array: a draw with
// another gain has to start a new GL draw.
const char* kSpriteFs = R"(#version 330 core
uniform sampler2D s_tex;
uniform vec4 u_gain;
in vec2 v_uv;
in vec4 v_color;
out vec4 o;
void main() { o = texture(s_tex, v_uv) * v_color * u_gain; }
)";

// Eight floats, 32 bytes, in the order position, texture coordinate, colour. Vertices are uploaded
// as raw bytes, so the fields must keep step with the layout given to the buffer.
struct V {
    float x, y, u, v, r, g, b, a;
};

class DrawBatch : public GpuTest {
protected:
    void SetUp() override {
        m_width = m_height = 96;
        GpuTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before any GPU object is made.
        if (HasFatalFailure()) return;
        program = MakeProgram(kSpriteVs, kSpriteFs, "sprite.vs", "sprite.fs");
        ASSERT_TRUE(gpu::isValid(program));
        place = gpu::createUniform("u_place", gpu::UniformType::Vec4);
        tint = gpu::createUniform("u_tint", gpu::UniformType::Vec4);
        gain = gpu::createUniform("u_gain", gpu::UniformType::Vec4);
        sampler = gpu::createUniform("s_tex", gpu::UniformType::Sampler);
        std::vector<uint8_t> a, b;
        // Sixteen texels each. Red in the first texture climbs from 40 to 190 and green in the
        // second from 0 to 225, so both fit a byte and a wrong texture or coordinate changes the
        // pixels. The second is also translucent.
        for (int i = 0; i < 4 * 4; ++i) {
            a.insert(a.end(), {uint8_t(40 + i * 10), 200, 90, 255});
            b.insert(b.end(), {250, uint8_t(i * 15), 30, 160});
        }
        texA = gpu::createTexture2D(4, 4, false, 1, gpu::TextureFormat::RGBA8, gpu::TEXTURE_NONE,
                                    gpu::copy(a.data(), uint32_t(a.size())));
        texB = gpu::createTexture2D(4, 4, false, 1, gpu::TextureFormat::RGBA8, gpu::TEXTURE_NONE,
                                    gpu::copy(b.data(), uint32_t(b.size())));
        // Three quads of different shapes; the buffer grows on update.
        vb = gpu::createDynamicVertexBuffer(4, PositionUvColorLayout(), gpu::BUFFER_ALLOW_RESIZE);
        // The buffer was made for 4 vertices and this writes 18, so it already has to grow here.
        Upload(1.0f);
    }

    // Replaces vertices 0 to 17 with three quads of six. The shade goes into a different colour
    // channel at three of the corners, so another shade gives other pixels without moving a quad.
    void Upload(float shade) {
        std::vector<V> v;
        auto quad = [&](float w, float h, float g) {
            const V a{-w, -h, 0, 1, 1, g, 1, 1}, b{-w, h, 0, 0, 1, 1, g, 1}, c{w, h, 1, 0, g, 1, 1, 1},
                d{w, -h, 1, 1, 1, 1, 1, 0.7f};
            // Two triangles, a b c and a c d, share the diagonal from a to c. There is no index
            // buffer, so those two corners are repeated.
            v.insert(v.end(), {a, b, c, a, c, d});
        };
        quad(0.10f, 0.10f, shade);
        quad(0.05f, 0.20f, shade * 0.5f);
        quad(0.25f, 0.08f, shade * 0.25f);
        gpu::update(vb, 0, gpu::copy(v.data(), uint32_t(v.size() * sizeof(V))));
    }

    struct Sprite {
        uint32_t quad;
        float x, y, size;
        float tint[4];
        gpu::TextureHandle tex;
        // Blending is on by default, so where sprites overlap the picture depends on their order,
        // and a batch that drew them out of order would show.
        uint64_t state = gpu::STATE_WRITE_RGB | gpu::STATE_WRITE_A |
                         gpu::stateBlendFunc(gpu::BLEND_SRC_ALPHA, gpu::BLEND_INV_SRC_ALPHA);
        float gain = 1.0f;
        bool scissor = false;
    };

    // Binds everything anew for each sprite, since a submit discards the texture and vertex
    // bindings. Quad n starts at vertex 6n, so quad 2 covers vertices 12 to 17.
    void Submit(const Sprite& s) {
        const float p[4] = {s.x, s.y, s.size, 0};
        const float g[4] = {s.gain, s.gain, s.gain, 1};
        gpu::setUniform(place, p);
        gpu::setUniform(tint, s.tint);
        gpu::setUniform(gain, g);
        gpu::setTexture(0, sampler, s.tex);
        gpu::setVertexBuffer(0, vb, s.quad * 6, 6);
        gpu::setState(s.state);
        // The lower or upper sprites are cut at 48 pixels, half the width and height of the 96
        // pixel target.
        if (s.scissor) gpu::setScissor(0, 0, 48, 48);
        gpu::submit(0, program);
    }

    // One frame of the sprites; the pixels and the GL draw calls it took.
    std::vector<uint8_t> Frame(const std::vector<Sprite>& sprites, bool batching, uint32_t& calls) {
        gpu::test::setDrawBatching(batching);
        gpu::setViewClear(0, gpu::CLEAR_COLOR, 0x203040ff);
        gpu::touch(0);
        for (const Sprite& s : sprites) Submit(s);
        // Submits only record, and the GL calls happen inside frame(), so the counter is read just
        // before and just after it. The difference belongs to this frame alone.
        const uint32_t before = gpu::test::glDrawCallCount();
        gpu::frame();
        calls = gpu::test::glDrawCallCount() - before;
        std::vector<uint8_t> rgba;
        uint32_t w = 0, h = 0;
        EXPECT_TRUE(gpu::test::readBackBuffer(rgba, w, h));
        // The switch outlives the frame, so it is put back on for whatever draws next.
        gpu::test::setDrawBatching(true);
        return rgba;
    }

    void TearDown() override {
        // SetUp makes the program first and stops if that fails. An invalid program therefore
        // means that none of the other handles were created and there is nothing to destroy.
        if (gpu::isValid(program)) {
            gpu::destroy(vb);
            gpu::destroy(texA);
            gpu::destroy(texB);
            gpu::destroy(place);
            gpu::destroy(tint);
            gpu::destroy(gain);
            gpu::destroy(sampler);
            gpu::destroy(program);
        }
        GpuTest::TearDown();
    }

    gpu::ProgramHandle program;
    gpu::UniformHandle place, tint, gain, sampler;
    gpu::TextureHandle texA, texB;
    gpu::DynamicVertexBufferHandle vb;
};

TEST_F(DrawBatch, BatchesDrawTheSamePixelsAsSingleDrawsAndBreakWhereBindingsDiffer) {
    std::vector<Sprite> sprites;
    // Twelve sprites that differ only in place, size, tint and quad: one run,
    // the same quad more than once within it.
    for (int i = 0; i < 12; ++i) {
        const float f = float(i);
        sprites.push_back({uint32_t(i % 3), -0.8f + 0.13f * f, -0.6f + 0.1f * float(i % 5), 0.6f + 0.1f * float(i % 4),
                           {1.0f - 0.05f * f, 0.5f + 0.04f * f, 0.8f, 0.5f + 0.04f * f}, texA});
    }
    // Changes to this copy add up: each sprite pushed keeps the earlier changes and differs from
    // the one before it in one more binding, first texture, then state, gain and scissor. Each
    // must therefore end the run before it.
    Sprite other = sprites[3];
    other.x = 0.5f;
    other.tex = texB; // another texture
    sprites.push_back(other);
    other.state = gpu::STATE_WRITE_RGB | gpu::stateBlendFunc(gpu::BLEND_SRC_ALPHA, gpu::BLEND_ONE); // another state
    other.y = 0.3f;
    sprites.push_back(other);
    other.gain = 0.5f; // a fragment uniform of another value
    other.y = -0.3f;
    sprites.push_back(other);
    other.scissor = true;
    other.x = -0.4f;
    sprites.push_back(other);
    // Its bindings equal those of the first twelve, but five draws later it may not join them:
    // that would put it beneath the sprites drawn in between.
    sprites.push_back(sprites[0]); // back to the first bindings: a run of one

    uint32_t single = 0, batched = 0;
    const std::vector<uint8_t> want = Frame(sprites, false, single);
    const std::vector<uint8_t> got = Frame(sprites, true, batched);
    ASSERT_EQ(want.size(), got.size());
    EXPECT_TRUE(want == got) << "a batch drew other pixels";
    // Without batching each of the 17 sprites costs one GL draw.
    EXPECT_EQ(single, sprites.size());
    // The run of twelve, then one draw each for what breaks it.
    EXPECT_EQ(batched, 1u + 5u);

    // New vertices reach the batch, also when the buffer grows.
    Upload(0.3f);
    // Six vertices for a fourth quad, written from vertex 18, just past the three quads, so the
    // buffer must hold 24. Only the first three differ; the last three share one point and cover
    // no pixels.
    std::vector<V> extra(6, V{-0.1f, -0.1f, 0, 0, 1, 1, 1, 1});
    extra[1] = {0.1f, 0.2f, 1, 0, 0.2f, 1, 1, 1};
    extra[2] = {0.2f, -0.1f, 1, 1, 1, 0.2f, 1, 1};
    gpu::update(vb, 18, gpu::copy(extra.data(), uint32_t(extra.size() * sizeof(V))));
    // Both sprites sit inside the run of twelve, so one batch now mixes old quads with the
    // vertices added after the growth.
    sprites[5].quad = 3;
    sprites[9].quad = 3;
    const std::vector<uint8_t> want2 = Frame(sprites, false, single);
    const std::vector<uint8_t> got2 = Frame(sprites, true, batched);
    EXPECT_TRUE(want2 == got2) << "a batch drew vertices other than the buffer's";
    // Guards the comparison above: two frames that both drew the old vertices would also be equal
    // to each other.
    EXPECT_FALSE(want2 == want);
    EXPECT_EQ(gpu::test::glErrorCount(), 0u);
}

// The vertex stage has only a matrix, and the one vec4 belongs to the fragment stage, so there is
// nothing to turn into an array. Four draws stay four GL calls although their uniforms are
// identical.
TEST_F(DrawBatch, AProgramWithoutVertexVec4sDrawsOneAtATime) {
    const char* vs = R"(#version 330 core
in vec2 a_position;
uniform mat4 u_turn;
void main() { gl_Position = u_turn * vec4(a_position, 0.0, 1.0); }
)";
    const char* fs = "#version 330 core\nuniform vec4 u_colour;\nout vec4 o;\nvoid main() { o = u_colour; }\n";
    gpu::ProgramHandle plain = MakeProgram(vs, fs, "plain.vs", "plain.fs");
    ASSERT_TRUE(gpu::isValid(plain));
    gpu::UniformHandle turn = gpu::createUniform("u_turn", gpu::UniformType::Mat4);
    gpu::UniformHandle colour = gpu::createUniform("u_colour", gpu::UniformType::Vec4);
    float m[16];
    gpu::mtxIdentity(m);
    const float c[4] = {1, 0, 0, 1};
    // The uniforms are set once for all four draws, while the vertex buffer is bound again before
    // each submit because a submit discards it.
    gpu::setUniform(turn, m);
    gpu::setUniform(colour, c);
    for (int i = 0; i < 4; ++i) {
        gpu::setVertexBuffer(0, vb, 0, 6);
        gpu::submit(0, plain);
    }
    const uint32_t before = gpu::test::glDrawCallCount();
    gpu::frame();
    EXPECT_EQ(gpu::test::glDrawCallCount() - before, 4u);
    gl->ReadBack();
    // The first quad reaches 0.1 to each side of the origin, about 4.8 pixels on a 96 pixel
    // target, so the centre pixel lies inside it.
    ExpectPixel(48, 48, {255, 0, 0, 255});
    gpu::destroy(turn);
    gpu::destroy(colour);
    gpu::destroy(plain);
}

} // namespace
