/*
 * Checks the vertices that RenderContext's shape builders write, then draws some of them on a real
 * GL context. A builder takes corner points plus a first index and count that it both reads and
 * updates: a range of the right size is overwritten in place, otherwise a new one is written. The
 * Builders tests read positions and texture coordinates straight from the context. The last test
 * follows the whole path, from builder to draw item to Flush, whose callbacks upload and submit
 * the vertices, and then judges coverage from the pixels read back.
 */
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Handle.h"
#include "engine/gpu/Gpu.h"
#include "engine/media/RenderContext.h"
#include "support/HeadlessGL.h"

namespace PL {
namespace {

// Each test gets a fresh context. The index helpers need a range that was really written: a first
// of -1 would turn into a huge size_t index. AllFinite is true for an empty range, so tests check
// the count as well.
class Builders : public ::testing::Test {
protected:
    void SetUp() override { ctx = NewObject<RenderContext>(0); }
    const RenderVertex& V(int32_t i) { return ctx->GetVertices()[size_t(i)]; }
    Vec2 P(int32_t i) { return {V(i).x, V(i).y}; }
    bool AllFinite(int32_t first, int32_t count) {
        for (int32_t i = first; i < first + count; ++i)
            if (!std::isfinite(V(i).x) || !std::isfinite(V(i).y)) return false;
        return true;
    }
    Handle<RenderContext> ctx;
};

TEST_F(Builders, QuadAndWarpedQuad) {
    // The result is the index of the first of six vertices. A 4 x 2 quad is centred on the origin,
    // and v is 1 at the bottom edge, so v runs downwards while y runs upwards.
    const int32_t q = ctx->BuildQuad(4, 2);
    EXPECT_EQ(P(q), Vec2(-2, -1));
    EXPECT_EQ(V(q).u, 0);
    EXPECT_EQ(V(q).v, 1);
    EXPECT_EQ(P(q + 5), Vec2(2, -1));
    EXPECT_EQ(V(q + 5).u, 1);
    EXPECT_EQ(V(q + 5).v, 1);

    // n = 1 over a rectangle is the quad pattern over its corners.
    const PointList rect = {{-2, -1}, {-2, 1}, {2, 1}, {2, -1}};
    int32_t first = -1, count = 0;
    ctx->BuildWarpedQuad(rect, 1, first, count);
    ASSERT_EQ(count, 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(P(first + i), P(q + i)) << i;
        EXPECT_EQ(V(first + i).u, V(q + i).u) << i;
        EXPECT_EQ(V(first + i).v, V(q + i).v) << i;
    }
    ctx->BuildWarpedQuad(rect, 8, first, count);
    // 8 x 8 cells of six vertices make 384. The old range of six doesn't fit, so first and count
    // are replaced.
    EXPECT_EQ(count, 384);
    // A short corner list reads the missing corners as (0, 0).
    int32_t f2 = -1, c2 = 0;
    ctx->BuildWarpedQuad({{1, 1}}, 1, f2, c2);
    EXPECT_EQ(c2, 6);
    EXPECT_TRUE(AllFinite(f2, c2));
}

TEST_F(Builders, NineSliceKeepsBordersInPixels) {
    const PointList quad = {{-150, -50}, {-150, 50}, {150, 50}, {150, -50}};
    int32_t first = -1, count = 0;
    // The borders are a third of 30, so 10 units on each side: x splits at -140 and 140, y at -40
    // and 40. Scaling them with the 300 wide quad would put the first split at -50 instead.
    ctx->BuildNineSlice(quad, {1.0f / 3, 2.0f / 3}, {2.0f / 3, 1.0f / 3}, first, count, 30, 30);
    // Nine cells of six vertices.
    ASSERT_EQ(count, 54);
    std::vector<float> xs, ys;
    for (int32_t i = first; i < first + count; ++i) {
        xs.push_back(V(i).x);
        ys.push_back(V(i).y);
    }
    auto has = [](const std::vector<float>& v, float x) {
        for (float f : v)
            if (std::fabs(f - x) < 1e-3f) return true;
        return false;
    };
    for (float x : {-150.0f, -140.0f, 140.0f, 150.0f}) EXPECT_TRUE(has(xs, x)) << x;
    for (float y : {-50.0f, -40.0f, 40.0f, 50.0f}) EXPECT_TRUE(has(ys, y)) << y;
    // The reverse check: no vertex may lie at any other x. The tolerance in has covers the
    // rounding of the thirds.
    for (float f : xs) EXPECT_TRUE(has({-150, -140, 140, 150}, f)) << f;

    // Degenerate corners: finite vertices, never NaN.
    int32_t f2 = -1, c2 = 0;
    // All sides have zero length here, so any division by a side length would show up as NaN or
    // infinity.
    ctx->BuildNineSlice({{0, 0}, {0, 0}, {0, 0}, {0, 0}}, {0.25f, 0.75f}, {0.75f, 0.25f}, f2, c2, 16, 16);
    EXPECT_EQ(c2, 54);
    EXPECT_TRUE(AllFinite(f2, c2));
}

TEST_F(Builders, LineSegmentsAndStrips) {
    struct Case {
        const char* name;
        PointList points;
        int32_t count;
    };
    // Points are taken in separate pairs, six vertices for each, and a leftover point or a pair of
    // equal points adds nothing.
    const Case segments[] = {
        {"three points use the first two", {{0, 0}, {10, 0}, {20, 5}}, 6},
        {"equal pair", {{3, 3}, {3, 3}}, 0},
        {"one point", {{1, 2}}, 0},
        {"two pairs", {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, 12},
    };
    for (const Case& c : segments) {
        int32_t first = -1, count = 0;
        const int32_t before = ctx->GetVertexCount();
        ctx->BuildLineSegment(c.points, first, count, 1);
        EXPECT_EQ(count, c.count) << c.name;
        if (c.count == 0) {
            EXPECT_EQ(ctx->GetVertexCount(), before) << c.name << ": nothing written";
            DrawItem item{};
            item.firstVertex = first;
            item.vertexCount = count;
            const size_t items = ctx->GetDrawItems().size();
            // An empty range gives a draw item with a count of 0, and AddDrawItem must discard it,
            // so callers can pass on a builder's result without testing it.
            ctx->AddDrawItem(item);
            EXPECT_EQ(ctx->GetDrawItems().size(), items) << c.name << ": the item is dropped";
        }
    }
    // A range of the right size is reused, and the result says so.
    int32_t first = -1, count = 0;
    // True means that a new range was written, false that the existing one was overwritten.
    EXPECT_TRUE(ctx->BuildLineSegment({{0, 0}, {10, 0}}, first, count, 1));
    const int32_t kept = first;
    EXPECT_FALSE(ctx->BuildLineSegment({{0, 5}, {10, 5}}, first, count, 1));
    EXPECT_EQ(first, kept);
    // Segment corners: a = A - t n, b = A + t n, with n = (-dy, dx) / length.
    EXPECT_EQ(P(first), Vec2(0, 4));
    // Here dx = 10 and dy = 0, so n = (0, 1), and A = (0, 5) gives a = (0, 4) and b = (0, 6).
    EXPECT_EQ(P(first + 1), Vec2(0, 6));
    EXPECT_EQ(P(first + 2), Vec2(10, 6));

    int32_t sf = -1, sc = 0;
    // A strip joins each point to the next, so the equal first pair is skipped and the second pair
    // is still drawn. BuildLineSegment would pair the first two points and write nothing.
    ctx->BuildLineStrip({{0, 0}, {0, 0}, {5, 0}}, sf, sc, 1);
    EXPECT_EQ(sc, 6) << "A, A, B writes one segment";
}

TEST_F(Builders, PolylineCornersAndFallbacks) {
    // A square, thickness 1: outer corners pushed out by (1, 1), inner in by (1, 1).
    int32_t first = -1, count = 0;
    EXPECT_TRUE(ctx->BuildPolyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, first, count, 1));
    // The closing segment counts too: four points make four segments of six vertices.
    ASSERT_EQ(count, 24);
    // Segment 0 runs along y = 0 with its + side inside: a is outside at the start.
    EXPECT_NEAR(P(first).x, -1, 1e-4);
    EXPECT_NEAR(P(first).y, -1, 1e-4);
    EXPECT_NEAR(P(first + 1).x, 1, 1e-4);
    EXPECT_NEAR(P(first + 1).y, 1, 1e-4);
    EXPECT_NEAR(P(first + 5).x, 11, 1e-4); // d at the end
    EXPECT_NEAR(P(first + 5).y, -1, 1e-4);
    // Joins are shared: segment 0's end corners are segment 1's start corners.
    EXPECT_EQ(P(first + 2), P(first + 6 + 1));
    EXPECT_EQ(P(first + 5), P(first + 6 + 0));
    EXPECT_FALSE(ctx->BuildPolyline({{0, 0}, {20, 0}, {20, 20}, {0, 20}}, true, first, count, 1)) << "reused";

    // A very sharp spike keeps the plain corners.
    int32_t sf = -1, sc = 0;
    // The edges meet at a half angle of about 0.01 radians. A mitre for thickness 1 would reach
    // about 1 / 0.01 = 100 units past the tip, so the corner falls back to the plain offset.
    ctx->BuildPolyline({{0, 0}, {100, 1}, {0, 2}}, true, sf, sc, 1);
    ASSERT_EQ(sc, 18);
    const Vec2 n = Vec2(-1, 100) / Length(Vec2(100, 1));
    EXPECT_NEAR(P(sf + 2).x, 100 + n.x, 1e-3); // c of segment 0, plain
    EXPECT_NEAR(P(sf + 2).y, 1 + n.y, 1e-3);

    // Two points: two overlapping segments with plain corners.
    int32_t tf = -1, tc = 0;
    // Closing two points gives a segment there and another back, hence 12 vertices.
    ctx->BuildPolyline({{0, 0}, {10, 0}}, true, tf, tc, 1);
    ASSERT_EQ(tc, 12);
    EXPECT_EQ(P(tf), Vec2(0, -1));
    EXPECT_EQ(P(tf + 2), Vec2(10, 1));

    // A zero-length segment and collinear neighbours: finite, plain corners.
    int32_t zf = -1, zc = 0;
    ctx->BuildPolyline({{0, 0}, {10, 0}, {10, 0}, {20, 0}, {20, 10}}, true, zf, zc, 1);
    // Five points still give 5 * 6 vertices: unlike BuildLineStrip, this builder keeps the
    // zero-length segment, so the count depends on the number of points alone.
    ASSERT_EQ(zc, 30);
    EXPECT_TRUE(AllFinite(zf, zc));
    EXPECT_EQ(P(zf + 2), Vec2(10, 1)) << "before the zero-length segment: plain";
    int32_t cf = -1, cc = 0;
    // The offset edges of collinear neighbours are parallel and have no single crossing point, so
    // the join must use the plain corner.
    ctx->BuildPolyline({{0, 0}, {10, 0}, {20, 0}, {20, 10}}, true, cf, cc, 1);
    EXPECT_TRUE(AllFinite(cf, cc));
    EXPECT_EQ(P(cf + 2), Vec2(10, 1)) << "collinear neighbours: plain";
}

TEST_F(Builders, Polygons) {
    int32_t first = -1, count = 0;
    EXPECT_TRUE(ctx->BuildPolygon({{0, 0}, {3, 0}, {4, 2}, {0, 3}}, first, count));
    // Four corners make two triangles; n corners need (n - 2) * 3 vertices.
    EXPECT_EQ(count, 6);
    for (int32_t i = first; i < first + count; ++i) {
        EXPECT_EQ(V(i).u, 0);
        EXPECT_EQ(V(i).v, 0);
    }
    int32_t f2 = -1, c2 = 0;
    const int32_t before = ctx->GetVertexCount();
    // Fewer than three corners enclose no area, so the vertex array must stay as it was.
    ctx->BuildPolygon({{0, 0}, {1, 1}}, f2, c2);
    EXPECT_EQ(c2, 0);
    EXPECT_EQ(ctx->GetVertexCount(), before);
}

// ---- End to end: builders -> draw list -> submit callback -> GPU layer.

gpu::DynamicVertexBufferHandle g_vb;
// The callbacks are plain functions without a context argument, so they reach the GPU handles
// through globals.
gpu::ProgramHandle g_program;
gpu::UniformHandle g_tint;

void Upload(const RenderVertex* vertices, int32_t bytes) {
    gpu::update(g_vb, 0, gpu::copy(vertices, uint32_t(bytes)));
}

// Ignores the vertex pointer, because Upload has already put the data in g_vb; each item only
// picks its range of that buffer.
void Submit(const DrawItem* items, int32_t count, const RenderVertex*, int32_t) {
    for (int32_t i = 0; i < count; ++i) {
        gpu::setVertexBuffer(0, g_vb, uint32_t(items[i].firstVertex), uint32_t(items[i].vertexCount));
        gpu::setUniform(g_tint, items[i].tint);
        gpu::setState(gpu::STATE_DEFAULT | gpu::stateBlendFunc(gpu::BLEND_SRC_ALPHA, gpu::BLEND_INV_SRC_ALPHA));
        gpu::submit(0, g_program);
    }
}

using BuildersOnTheGpu = GpuTest;

TEST_F(BuildersOnTheGpu, PolygonsAndMitredOutlinesDrawWithoutOverlapsOrGaps) {
    const char* vs = R"(#version 330 core
uniform mat4 u_modelViewProj;
in vec2 a_position;
void main() { gl_Position = u_modelViewProj * vec4(a_position, 0.0, 1.0); }
)";
    const char* fs = R"(#version 330 core
uniform vec4 u_tint;
out vec4 o_color;
void main() { o_color = u_tint; }
)";
    g_program = MakeProgram(vs, fs);
    ASSERT_TRUE(gpu::isValid(g_program));
    g_tint = gpu::createUniform("u_tint", gpu::UniformType::Vec4);
    // Created with room for one vertex, so the upload depends on the buffer being allowed to grow.
    g_vb = gpu::createDynamicVertexBuffer(1, PositionUvColorLayout(), gpu::BUFFER_ALLOW_RESIZE);
    float proj[16];
    gpu::mtxOrtho(proj, 0, 64, 0, 64, 0, 1000, 0, true); // world units are pixels, y up
    gpu::setViewTransform(0, nullptr, proj);
    gpu::setViewClear(0, gpu::CLEAR_COLOR, 0x000000ff);
    gpu::touch(0);

    Handle<RenderContext> ctx = NewObject<RenderContext>(0);
    RenderContext::SetSubmitCallback(&Submit);
    RenderContext::SetUploadVerticesCallback(&Upload);
    // The L is concave at (12, 12), which a plain fan from an arbitrary corner could cover
    // wrongly. It ends at x = 28 and the outline starts at x = 36, so the two never blend with
    // each other.
    const PointList ell = {{4, 4}, {28, 4}, {28, 12}, {12, 12}, {12, 28}, {4, 28}};
    const PointList square = {{40, 40}, {56, 40}, {56, 56}, {40, 56}};
    int32_t pf = -1, pc = 0, lf = -1, lc = 0;
    ctx->BuildPolygon(ell, pf, pc);
    ctx->SetMesh(1, pf, pc);
    ctx->BuildPolyline(square, true, lf, lc, 4);
    ctx->SetMesh(2, lf, lc);
    ctx->verticesDirty = true;
    for (auto [first, count] : {std::pair{pf, pc}, std::pair{lf, lc}}) {
        DrawItem item{};
        item.firstVertex = first;
        item.vertexCount = count;
        item.tint[0] = item.tint[1] = item.tint[2] = 1;
        // Half alpha exposes both kinds of error. One layer over black gives about 128, a second
        // layer would give about 191, and a gap stays 0.
        item.tint[3] = 0.5f;
        ctx->AddDrawItem(item);
    }
    ctx->Flush();
    gpu::frame();
    gl->ReadBack();
    // The callbacks are static and would otherwise stay set for later tests, after this test's
    // buffers are gone.
    RenderContext::SetSubmitCallback(nullptr);
    RenderContext::SetUploadVerticesCallback(nullptr);

    int inside = 0;
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            // Pixel rows count from the top while world y points up, so row 0 has its centre at y
            // = 63.5. Centres lie at halves and the shapes' edges at whole numbers, so no centre
            // falls on an edge.
            const Vec2 c(float(x) + 0.5f, 64.0f - float(y) - 0.5f);
            // A thickness of 4 is applied to both sides of the square from 40 to 56, giving an
            // outer edge of 36 to 60 and a hole from 44 to 52.
            const bool inOutline = c.x > 36 && c.x < 60 && c.y > 36 && c.y < 60 &&
                                   !(c.x > 44 && c.x < 52 && c.y > 44 && c.y < 52);
            const bool in = PointInPolygon(ell, c) || inOutline;
            inside += in;
            const auto px = gl->Pixel(x, y);
            if (in) {
                ASSERT_NEAR(px[0], 128, 1) << "inside at " << x << ", " << y;
            } else {
                ASSERT_EQ(px[0], 0) << "outside at " << x << ", " << y;
            }
        }
    // Guards against an empty mask that would let the loop pass. The L covers 320 pixels and the
    // outline 576 - 64 = 512, 832 in all.
    EXPECT_GT(inside, 600);
}

} // namespace
} // namespace PL
