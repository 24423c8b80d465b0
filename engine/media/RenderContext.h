#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/core/Handle.h"
#include "engine/core/Object.h"

namespace PL {

class ImageAsset;

// One vertex of the root's geometry: position relative to the item's
// origin, texture coordinates, colour multiplier.
struct RenderVertex {
    float x, y;
    float u, v;
    float r, g, b, a;
};
static_assert(sizeof(RenderVertex) == 32);

// One sprite (firstVertex >= 0) or full-screen effect (firstVertex is the
// negative effect type) of the current frame.
struct DrawItem {
    int32_t firstVertex;
    int32_t vertexCount;
    int32_t textureId;
    float position[2];
    float scale[2];
    int32_t sortKey;
    float rotation;
    float tint[4];
    float uvOffsetScale[4];
    uint8_t masked;
    uint8_t ignoreCameraZoom;
    uint8_t ignoreCameraOffset;
    // Drawn for the author only (grips, outlines, guides, rulers): the
    // stage shows it, a capture of the game's screen leaves it out.
    uint8_t overlay;
    int32_t blendMode;
};
static_assert(sizeof(DrawItem) == 76);
static_assert(offsetof(DrawItem, firstVertex) == 0 && offsetof(DrawItem, vertexCount) == 4 &&
              offsetof(DrawItem, textureId) == 8 && offsetof(DrawItem, position) == 12 &&
              offsetof(DrawItem, scale) == 20 && offsetof(DrawItem, sortKey) == 28 &&
              offsetof(DrawItem, rotation) == 32 && offsetof(DrawItem, tint) == 36 &&
              offsetof(DrawItem, uvOffsetScale) == 52 && offsetof(DrawItem, masked) == 68 &&
              offsetof(DrawItem, ignoreCameraZoom) == 69 && offsetof(DrawItem, ignoreCameraOffset) == 70 &&
              offsetof(DrawItem, overlay) == 71 && offsetof(DrawItem, blendMode) == 72);

// Effect types carried (negated) in DrawItem::firstVertex.
enum EffectType : int32_t {
    kEffectBloom = -1,
    kEffectBlur = -2,
    kEffectNoise = -3,
    kEffectColorTint = -4,
    kEffectDesaturate = -5,
    kEffectSepia = -6,
    kEffectFilmic = -7,
    kEffectChromaticAberration = -8,
    kEffectVHS = -9,
    kEffectPixelate = -10,
    kEffectDistortion = -11,
};

struct VertexRange {
    int32_t first;
    int32_t count;
};

inline bool DrawItemKeyLess(const DrawItem& a, const DrawItem& b) { return a.sortKey < b.sortKey; }

// The platform-neutral draw list of a root. Processors keep their geometry in
// ranges of one vertex array, owned by their object ids, and add draw items
// each frame; Flush sorts the items and hands them to the platform.
class RenderContext : public Object {
public:
    using CreateTextureCallback = int32_t (*)(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels,
                                              bool hasMips);
    using UpdateTextureCallback = void (*)(int32_t textureId, int32_t level, const uint8_t* pixels, int32_t width,
                                           int32_t height, int32_t channels, bool hasMips);
    using SubmitCallback = void (*)(const DrawItem* items, int32_t count, const RenderVertex* vertices,
                                    int32_t vertexBytes);
    using UploadVerticesCallback = void (*)(const RenderVertex* vertices, int32_t vertexBytes);
    using ResetCallback = void (*)(RenderContext* context);

    // Process-wide, installed once by the shell.
    static void SetCreateTextureCallback(CreateTextureCallback callback);
    static void SetUpdateTextureCallback(UpdateTextureCallback callback);
    static void SetSubmitCallback(SubmitCallback callback);
    static void SetUploadVerticesCallback(UploadVerticesCallback callback);
    static void SetResetCallback(ResetCallback callback);

    void Init() override;
    void Shutdown() override;

    void ClearDrawList() { m_drawItems.clear(); }
    // Items with fewer than one vertex are dropped.
    void AddDrawItem(DrawItem item);
    // Sorts by sortKey and hands the list to the platform; the list stays
    // until the next ClearDrawList.
    void Flush();
    // Drops all geometry and texture ids; the platform releases its textures.
    void Reset();

    int32_t GetMeshStart(int64_t owner) const;
    int32_t GetMeshCount(int64_t owner) const;
    int32_t TakeFreeRange(int32_t count);
    int32_t AppendVertices(int32_t count);
    void SetMesh(int64_t owner, int32_t first, int32_t count);
    void FreeMesh(int64_t owner);

    // Platform texture id of the image, made or refreshed on demand; the
    // "Error" image's id when the image cannot be shown; -1 when not even that.
    int32_t GetTexture(const Handle<ImageAsset>& image);

    // Geometry builders. Ranges are (first, count) held by the caller; first
    // -1 means none yet. They never touch owners, items or verticesDirty.
    int32_t BuildQuad(float width, float height);
    void BuildWarpedQuad(const PointList& corners, int32_t cells, int32_t& first, int32_t& count);
    void BuildNineSlice(const PointList& corners, Vec2 sliceLeftA, Vec2 sliceRightB, int32_t& first, int32_t& count,
                        float imageWidth, float imageHeight);
    bool BuildLineSegment(const PointList& points, int32_t& first, int32_t& count, float thickness);
    bool BuildLineStrip(const PointList& points, int32_t& first, int32_t& count, float thickness);
    bool BuildPolyline(const PointList& points, bool closed, int32_t& first, int32_t& count, float thickness);
    bool BuildPolygon(const PointList& points, int32_t& first, int32_t& count);

    const std::vector<DrawItem>& GetDrawItems() const { return m_drawItems; }
    std::vector<RenderVertex>& GetVertices() { return m_vertices; }
    const RenderVertex* GetVertexData() const { return m_vertices.empty() ? nullptr : m_vertices.data(); }
    int32_t GetVertexCount() const { return static_cast<int32_t>(m_vertices.size()); }
    const std::map<int64_t, int32_t>& GetTextureIds() const { return m_textureIds; }

    std::vector<VertexRange> freeRanges;
    Handle<ImageAsset> whiteImage;
    Handle<ImageAsset> errorImage;
    bool verticesDirty = false;

private:
    int32_t PlaceRange(int32_t count);
    bool BuildThenPlace(const std::vector<RenderVertex>& built, int32_t& first, int32_t& count);
    bool PlaceThenBuild(int32_t wanted, int32_t& first, int32_t& count);
    void UploadLevels(int32_t id, ImageAsset& image, size_t from, size_t levels, bool hasMips);

    std::vector<RenderVertex> m_vertices;
    std::map<int64_t, int32_t> m_meshStart;
    std::map<int64_t, int32_t> m_meshCount;
    std::vector<DrawItem> m_drawItems;
    std::map<int64_t, int32_t> m_textureIds;
};

} // namespace PL
