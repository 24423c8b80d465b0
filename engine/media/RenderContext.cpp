/*
 * Keeps the vertex pool, the mesh ranges and the texture ids that draw items refer to, and passes
 * them to callbacks that do the actual graphics work. Builders turn shapes into triangles in
 * m_vertices and hand back a first index and a count; SetMesh records that range under an owner
 * and releases the one it replaces. GetTexture creates or refreshes a texture the first time an
 * image is needed. Flush sorts the draw items, uploads the vertices when verticesDirty is set,
 * then submits. The callbacks are shared by every context, while ranges and ids belong to one
 * context and end with Reset.
 */
#include "engine/media/RenderContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/AppRoot.h"
#include "engine/core/Triangulate.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/ImageAsset.h"

namespace PL {

namespace {
// File-wide rather than per context, so installing a callback affects all contexts. Each starts
// null; create, submit, upload and reset are tested before each call, and UploadLevels relies on
// its callers having tested g_update.
RenderContext::CreateTextureCallback g_create = nullptr;
RenderContext::UpdateTextureCallback g_update = nullptr;
RenderContext::SubmitCallback g_submit = nullptr;
RenderContext::UploadVerticesCallback g_upload = nullptr;
RenderContext::ResetCallback g_reset = nullptr;

constexpr int32_t kBuiltinSide = 8;

// Looks the image up by name in the database, or makes a free-standing one in the pool when there
// is no database. Either way the pixels become solid 0xFF: 8 x 8 x 4 channels is 256 bytes. An
// invalid handle is returned before anything is allocated.
Handle<ImageAsset> MakeBuiltinImage(const Handle<AssetDatabase>& db, int32_t pool, const char* name) {
    Handle<ImageAsset> image = db.IsValid() ? db->FindOrAdd<ImageAsset>(name) : NewObject<ImageAsset>(pool);
    if (!image.IsValid()) return image;
    const uint64_t size = uint64_t(kBuiltinSide) * kBuiltinSide * 4;
    uint8_t* pixels = AllocBytes(size);
    std::memset(pixels, 0xFF, size);
    image->SetPixels(pixels, kBuiltinSide, kBuiltinSide, 4);
    return image;
}

// A list with fewer corners than a builder reads yields default points instead of an out-of-range
// access.
Vec2 Corner(const PointList& corners, size_t i) { return i < corners.size() ? corners[i] : Vec2(); }

// Unit vector from a to b; a zero-length direction stays (0, 0), never NaN.
Vec2 Dir(Vec2 a, Vec2 b) {
    const Vec2 d = b - a;
    const float len = Length(d);
    return len > 0.0f ? d / len : Vec2();
}

RenderVertex Vertex(Vec2 p, float u, float v) { return {p.x, p.y, u, v, 1.0f, 1.0f, 1.0f, 1.0f}; }

// Two triangles over a = (low u, high v), b = (low u, low v), c = (high u,
// low v), d = (high u, high v), in the order a, b, c, a, c, d.
void QuadPattern(RenderVertex* out, RenderVertex a, RenderVertex b, RenderVertex c, RenderVertex d) {
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = a;
    out[4] = c;
    out[5] = d;
}

// The corners come by value, so growing the vector, which may move its storage, cannot disturb
// them.
void AppendQuad(std::vector<RenderVertex>& out, RenderVertex a, RenderVertex b, RenderVertex c, RenderVertex d) {
    out.resize(out.size() + 6);
    QuadPattern(out.data() + out.size() - 6, a, b, c, d);
}

// Compares each axis separately. The line builders use it to drop segments too short to have a
// dependable direction.
bool Near(Vec2 a, Vec2 b) { return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f; }

// Unit normal (-dy, dx); a zero-length segment gets (0, 0).
Vec2 Normal(Vec2 a, Vec2 b) {
    const Vec2 d = Dir(a, b);
    return {-d.y, d.x};
}

// The normal is scaled by t and applied to both sides, so t is half the drawn width. From (0, 0)
// to (10, 0) with t = 2 the corners are (0, -2), (0, 2), (10, 2) and (10, -2), a strip 4 wide.
void AppendSegment(std::vector<RenderVertex>& out, Vec2 a, Vec2 b, float t) {
    const Vec2 n = Normal(a, b) * t;
    AppendQuad(out, Vertex(a - n, 0, 1), Vertex(a + n, 0, 0), Vertex(b + n, 1, 0), Vertex(b - n, 1, 1));
}
} // namespace

void RenderContext::SetCreateTextureCallback(CreateTextureCallback callback) { g_create = callback; }
void RenderContext::SetUpdateTextureCallback(UpdateTextureCallback callback) { g_update = callback; }
void RenderContext::SetSubmitCallback(SubmitCallback callback) { g_submit = callback; }
void RenderContext::SetUploadVerticesCallback(UploadVerticesCallback callback) { g_upload = callback; }
void RenderContext::SetResetCallback(ResetCallback callback) { g_reset = callback; }

// Without an app root the handle stays empty and both images are made outside any database.
// errorImage must exist before GetTexture can fall back on it.
void RenderContext::Init() {
    Handle<AppRoot> root = GetAppRoot(GetPool());
    Handle<AssetDatabase> db = root.IsValid() ? root->assetDatabase : Handle<AssetDatabase>();
    whiteImage = MakeBuiltinImage(db, GetPool(), "White");
    errorImage = MakeBuiltinImage(db, GetPool(), "Error");
}

void RenderContext::Shutdown() { Reset(); }

void RenderContext::AddDrawItem(DrawItem item) {
    // Builders report a count of 0 with first = -1 when there is nothing to draw; dropping such
    // items here keeps them out of the submission.
    if (item.vertexCount < 1) return;
    m_drawItems.push_back(item);
}

int32_t RenderContext::GetMeshStart(int64_t owner) const {
    auto it = m_meshStart.find(owner);
    return it == m_meshStart.end() ? -1 : it->second;
}

int32_t RenderContext::GetMeshCount(int64_t owner) const {
    auto it = m_meshCount.find(owner);
    return it == m_meshCount.end() ? 0 : it->second;
}

// Only an exact size match is reused; ranges are never split or joined. A range of 12 does not
// serve a request for 6. The vertices still hold the former mesh, so the taker has to overwrite
// all of them.
int32_t RenderContext::TakeFreeRange(int32_t count) {
    for (size_t i = 0; i < freeRanges.size(); ++i) {
        if (freeRanges[i].count != count) continue;
        const int32_t first = freeRanges[i].first;
        freeRanges.erase(freeRanges.begin() + std::ptrdiff_t(i));
        return first;
    }
    return -1;
}

// Growing may move the storage, so pointers into m_vertices must be fetched again afterwards. A
// count of 0 returns the current end without growing.
int32_t RenderContext::AppendVertices(int32_t count) {
    const int32_t first = GetVertexCount();
    if (count > 0) m_vertices.resize(m_vertices.size() + size_t(count), RenderVertex{});
    return first;
}

// Call this after a builder has set first and count. The old range stays occupied while the new
// one is being placed, so the two cannot overlap, and is freed here only if start or count
// changed. Recording the same range again frees nothing.
void RenderContext::SetMesh(int64_t owner, int32_t first, int32_t count) {
    auto it = m_meshStart.find(owner);
    if (it != m_meshStart.end() && it->second != -1 && (it->second != first || GetMeshCount(owner) != count))
        FreeMesh(owner);
    // Written after FreeMesh, which erases the owner's entries and would otherwise remove the new
    // ones.
    m_meshStart[owner] = first;
    m_meshCount[owner] = count;
}

// Start and count are read before the entries are erased, since the range is still needed to
// release it.
void RenderContext::FreeMesh(int64_t owner) {
    const int32_t first = GetMeshStart(owner);
    const int32_t count = GetMeshCount(owner);
    m_meshStart.erase(owner);
    m_meshCount.erase(owner);
    // An owner without a range only goes from the maps: callers free often
    // for owners that never drew, and junk entries would slow every search.
    if (first < 0 || count <= 0) return;
    // A range at the very end shrinks the pool; one in the middle goes to the free list. With 18
    // vertices, freeing {12, 6} cuts the pool to 12, while freeing {6, 6} leaves the size alone
    // and keeps the range for a later request of 6.
    if (int64_t(first) + count == int64_t(m_vertices.size())) {
        m_vertices.resize(size_t(first));
    } else {
        freeRanges.push_back({first, count});
    }
}

// Sends levels from up to, but not including, levels. A refresh starts at 0; after a create it
// starts at 1, because the create callback has already received level 0.
void RenderContext::UploadLevels(int32_t id, ImageAsset& image, size_t from, size_t levels, bool hasMips) {
    for (size_t l = from; l < levels; ++l) {
        const ImageLevel& level = image.GetLevel(l);
        g_update(id, int32_t(l), level.pixels, level.width, level.height, level.channels, hasMips);
    }
}

// Returns the image's texture id, or the error image's when the handle is invalid, the image is
// not loaded or creation gave -1. Known images are sent again only when their pixels or levels
// have changed.
int32_t RenderContext::GetTexture(const Handle<ImageAsset>& image) {
    if (image.IsValid()) {
        ImageAsset& img = *static_cast<ImageAsset*>(image.Get());
        auto it = m_textureIds.find(image.GetId());
        if (it != m_textureIds.end()) {
            const int32_t t = it->second;
            if (img.NeedsUpload() || img.LevelsStale()) {
                // The chain is rebuilt before the levels are counted, so the count and the
                // uploaded pixels belong to the same state. A placeholder sends its base level
                // only.
                img.BuildMipChain();
                const size_t n = img.IsPlaceholder() ? 1 : img.GetLevels().size();
                const bool hasMips = !img.IsPlaceholder() && n >= 2;
                // The update callback is installed together with create.
                if (g_update) UploadLevels(t, img, 0, n, hasMips);
                img.ClearNeedsUpload();
            }
            // A stored -1 means creation failed. The entry stays, so the create callback is not
            // asked again while it stands, and the error image is used instead.
            if (t != -1) return t;
        } else if (g_create && img.IsLoaded()) {
            img.BuildMipChain();
            const size_t n = img.IsPlaceholder() ? 1 : img.GetLevels().size();
            const bool hasMips = !img.IsPlaceholder() && n >= 2;
            const ImageLevel& base = img.GetLevel(0);
            const int32_t t = g_create(base.pixels, base.width, base.height, base.channels, hasMips);
            if (hasMips && g_update) UploadLevels(t, img, 1, n, true);
            img.ClearNeedsUpload();
            m_textureIds[image.GetId()] = t;
            if (t != -1) return t;
        }
    }
    // Ends the recursion: if the error image itself has no texture, the answer is -1 instead of
    // another call for the same image.
    if (image == errorImage) return -1;
    return GetTexture(errorImage);
}

void RenderContext::Flush() {
    // std::sort does not keep the order of items that compare equal, so any order that matters has
    // to be part of the key.
    std::sort(m_drawItems.begin(), m_drawItems.end(), DrawItemKeyLess);
    if (!g_submit) return;
    if (m_drawItems.empty()) {
        g_submit(nullptr, 0, nullptr, 0);
    } else {
        const int32_t bytes = static_cast<int32_t>(m_vertices.size() * sizeof(RenderVertex));
        // The upload comes before the submit, so the draw sees current vertices. The builders
        // write to m_vertices without touching verticesDirty, so it must be set elsewhere when
        // geometry changes. The size passed is in bytes, not vertices.
        if (verticesDirty && g_upload) g_upload(GetVertexData(), bytes);
        g_submit(m_drawItems.data(), static_cast<int32_t>(m_drawItems.size()), GetVertexData(), bytes);
    }
    verticesDirty = false;
}

void RenderContext::Reset() {
    // Runs first, while the ranges and texture ids are still in place for the callback to use.
    // After the clears, every first index handed out earlier is void and textures are created anew
    // on demand.
    if (g_reset) g_reset(this);
    m_vertices.clear();
    m_meshStart.clear();
    m_meshCount.clear();
    m_textureIds.clear();
    freeRanges.clear();
    verticesDirty = true;
}

// ---- Builders

int32_t RenderContext::PlaceRange(int32_t count) {
    const int32_t first = TakeFreeRange(count);
    return first != -1 ? first : AppendVertices(count);
}

// For shapes whose vertex count is known only once built. first and count come in as the mesh's
// present range and go out as the one used; an equal count overwrites in place. True means a new
// range was taken. An empty result returns false even though first becomes -1, so callers should
// look at first too.
bool RenderContext::BuildThenPlace(const std::vector<RenderVertex>& built, int32_t& first, int32_t& count) {
    const int32_t produced = int32_t(built.size());
    if (produced == 0) {
        // Nothing to draw: no range, so nothing is written anywhere.
        first = -1;
        count = 0;
        return false;
    }
    bool taken = false;
    if (first == -1 || count != produced) {
        first = PlaceRange(produced);
        taken = true;
    }
    std::copy(built.begin(), built.end(), m_vertices.begin() + first);
    count = produced;
    return taken;
}

// For shapes whose vertex count is known beforehand. It only settles the range; the caller then
// fills it, also when false is returned for a range kept as it was.
bool RenderContext::PlaceThenBuild(int32_t wanted, int32_t& first, int32_t& count) {
    if (wanted == 0) {
        first = -1;
        count = 0;
        return false;
    }
    if (wanted == count && first != -1) return false;
    first = PlaceRange(wanted);
    count = wanted;
    return true;
}

// Centred on the origin: 4 by 2 spans (-2, -1) to (2, 1). Each call takes another range of 6 and
// gives back only its start.
int32_t RenderContext::BuildQuad(float width, float height) {
    const int32_t first = PlaceRange(6);
    const float hw = width / 2, hh = height / 2;
    // Taken after PlaceRange, which may move the vertex storage.
    RenderVertex* v = m_vertices.data() + first;
    v[0] = Vertex({-hw, -hh}, 0, 1);
    v[1] = Vertex({-hw, hh}, 0, 0);
    v[2] = Vertex({hw, hh}, 1, 0);
    v[3] = Vertex({-hw, -hh}, 0, 1);
    v[4] = Vertex({hw, hh}, 1, 0);
    v[5] = Vertex({hw, -hh}, 1, 1);
    return first;
}

void RenderContext::BuildWarpedQuad(const PointList& corners, int32_t cells, int32_t& first, int32_t& count) {
    const Vec2 p0 = Corner(corners, 0), p1 = Corner(corners, 1), p2 = Corner(corners, 2), p3 = Corner(corners, 3);
    // Blends the four corners: r runs from p0 towards p3 and s from p0 towards p1. At (0, 0) it
    // gives p0 with u, v = (0, 1); at (1, 1) it gives p2 with (1, 0).
    auto at = [&](float r, float s) {
        return Vertex(p0 * ((1 - r) * (1 - s)) + p1 * ((1 - r) * s) + p2 * (r * s) + p3 * (r * (1 - s)), r, 1 - s);
    };
    // A cell count below 1 is treated as 1, which avoids dividing by zero. With 2 cells k is 0.5,
    // giving 2 x 2 quads, or 24 vertices.
    const float k = 1.0f / float(std::max(cells, 1));
    std::vector<RenderVertex> built;
    float r = 0;
    do {
        float s = 0;
        do {
            AppendQuad(built, at(r, s), at(r, s + k), at(r + k, s + k), at(r + k, s));
            s += k;
        } while (s < 1);
        r += k;
    } while (r < 1);
    BuildThenPlace(built, first, count);
}

void RenderContext::BuildNineSlice(const PointList& corners, Vec2 sliceLeftA, Vec2 sliceRightB, int32_t& first,
                                   int32_t& count, float imageWidth, float imageHeight) {
    const Vec2 p0 = Corner(corners, 0), p1 = Corner(corners, 1), p2 = Corner(corners, 2), p3 = Corner(corners, 3);
    const float uL = sliceLeftA.x, vA = sliceLeftA.y, uR = sliceRightB.x, vB = sliceRightB.y;
    const float W = imageWidth, H = imageHeight;
    // g[column][row]: columns u = 0, uLeft, uRight, 1; rows v = 1, vA, vB, 0.
    RenderVertex g[4][4];
    // Edge directions carry the slice margins, which are measured in image size and not in quad
    // size. For a 100 x 50 image with uL = 0.2, uR = 0.7, vA = 0.8, vB = 0.4 on a 300 x 200 quad
    // at the origin, columns fall at x = 0, 20, 270, 300 and rows at y = 0, 10, 180, 200, so only
    // the middle stretches.
    const Vec2 d01 = Dir(p0, p1), d03 = Dir(p0, p3), d12 = Dir(p1, p2), d32 = Dir(p3, p2);
    g[0][0] = Vertex(p0, 0, 1);
    g[0][1] = Vertex(p0 + d01 * (H * (1 - vA)), 0, vA);
    g[0][2] = Vertex(p1 - d01 * (H * vB), 0, vB);
    g[0][3] = Vertex(p1, 0, 0);
    g[3][0] = Vertex(p3, 1, 1);
    g[3][1] = Vertex(p3 + d32 * (H * (1 - vA)), 1, vA);
    g[3][2] = Vertex(p2 - d32 * (H * vB), 1, vB);
    g[3][3] = Vertex(p2, 1, 0);
    g[1][0] = Vertex(p0 + d03 * (W * uL), uL, 1);
    g[1][3] = Vertex(p1 + d12 * (W * uL), uL, 0);
    g[2][0] = Vertex(p3 - d03 * (W * (1 - uR)), uR, 1);
    g[2][3] = Vertex(p2 - d12 * (W * (1 - uR)), uR, 0);
    // Inner points: x from the nearer horizontal edge, y from the nearer vertical one.
    g[1][1] = Vertex({g[1][0].x, g[0][1].y}, uL, vA);
    g[1][2] = Vertex({g[1][3].x, g[0][2].y}, uL, vB);
    g[2][1] = Vertex({g[2][0].x, g[3][1].y}, uR, vA);
    g[2][2] = Vertex({g[2][3].x, g[3][2].y}, uR, vB);
    static const int kOrder[9][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}, {1, 0}, {1, 1}};
    std::vector<RenderVertex> built;
    // Nine cells of six vertices. The count is the same on each build, so a mesh that already has
    // its range is rewritten in place.
    built.reserve(54);
    for (const auto& [c, r] : kOrder) AppendQuad(built, g[c][r], g[c][r + 1], g[c + 1][r + 1], g[c + 1][r]);
    BuildThenPlace(built, first, count);
}

bool RenderContext::BuildLineSegment(const PointList& points, int32_t& first, int32_t& count, float thickness) {
    std::vector<RenderVertex> built;
    // Points are read in pairs, so an odd last point is ignored: five points give two segments.
    // Testing i + 1 also keeps an empty list from wrapping below zero.
    for (size_t i = 0; i + 1 < points.size(); i += 2)
        if (!Near(points[i], points[i + 1])) AppendSegment(built, points[i], points[i + 1], thickness);
    return BuildThenPlace(built, first, count);
}

bool RenderContext::BuildLineStrip(const PointList& points, int32_t& first, int32_t& count, float thickness) {
    std::vector<RenderVertex> built;
    if (points.size() >= 2) {
        Vec2 kept = points[0];
        for (size_t i = 1; i < points.size(); ++i) {
            // kept stays put when a point is skipped, so a run of tiny steps is measured from the
            // last point used and still draws once it has moved far enough.
            if (Near(kept, points[i])) continue;
            AppendSegment(built, kept, points[i], thickness);
            kept = points[i];
        }
    }
    return BuildThenPlace(built, first, count);
}

bool RenderContext::BuildPolyline(const PointList& points, bool closed, int32_t& first, int32_t& count,
                                  float thickness) {
    const int32_t b = int32_t(points.size());
    if (6 * b != count) first = -1;
    // One quad per point, so 4 points need 24 vertices, settled before any is written.
    const bool taken = PlaceThenBuild(6 * b, first, count);
    if (b == 0) return taken;
    const float t = thickness;
    // Squared so that it compares with LengthSquared without a root. With t = 2 the limit is 64,
    // so a crossing may lie up to 8 from its plain corner.
    const float limit = (4 * t) * (4 * t);
    struct Offsets {
        Vec2 a, b, c, d; // minus side a-d, plus side b-c
    };
    auto offsets = [&](int32_t i) {
        const Vec2 from = points[size_t(i)], to = points[size_t((i + 1) % b)];
        const Vec2 n = Normal(from, to) * t;
        return Offsets{from - n, from + n, to + n, to - n};
    };
    // A crossing replaces its plain corner only within the miter limit; NaN
    // and infinite crossings (parallel or zero-length neighbours) fail the test.
    auto mitre = [&](Vec2 plain, Vec2 crossing) {
        if (!std::isfinite(crossing.x) || !std::isfinite(crossing.y)) return plain;
        return LengthSquared(crossing - plain) <= limit ? crossing : plain;
    };
    for (int32_t i = 0; i < b; ++i) {
        const Offsets s = offsets(i);
        Vec2 a = s.a, bb = s.b, c = s.c, d = s.d;
        // With one or two points the neighbour is the segment itself or its reverse, which offers
        // no corner to join.
        if (b >= 3) {
            if (closed || i != b - 1) {
                const Offsets next = offsets((i + 1) % b);
                // Extends the side lines of this segment and the next to where they meet. For (0,
                // 0), (10, 0), (10, 10) with t = 2, the plus side moves from (10, 2) to (8, 2) and
                // the minus side from (10, -2) to (12, -2).
                c = mitre(s.c, IntersectLines(s.b, s.c, next.b, next.c));
                d = mitre(s.d, IntersectLines(s.a, s.d, next.a, next.d));
            }
            // Adding b keeps the remainder from going negative: for i = 0 and b = 4 the previous
            // segment is 3.
            const Offsets prev = offsets((i + b - 1) % b);
            a = mitre(s.a, IntersectLines(prev.a, prev.d, s.a, s.d));
            bb = mitre(s.b, IntersectLines(prev.b, prev.c, s.b, s.c));
        }
        QuadPattern(m_vertices.data() + first + 6 * i, Vertex(a, 0, 1), Vertex(bb, 0, 0), Vertex(c, 1, 0),
                    Vertex(d, 1, 1));
    }
    return taken;
}

bool RenderContext::BuildPolygon(const PointList& points, int32_t& first, int32_t& count) {
    // Triangulated first because the number of indices decides the range size. Each index becomes
    // a vertex of its own, since the pool is drawn without an index list. No indices means no
    // range, and the loop writes nothing.
    const std::vector<uint32_t> indices = Triangulate(points);
    const bool taken = PlaceThenBuild(int32_t(indices.size()), first, count);
    for (size_t j = 0; j < indices.size(); ++j) m_vertices[size_t(first) + j] = Vertex(points[indices[j]], 0, 0);
    return taken;
}

} // namespace PL
