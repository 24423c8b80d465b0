#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/Object.h"

namespace PL {

// One vertex of the root's geometry: position relative to the item's
// origin, texture coordinates, colour multiplier.
struct RenderVertex {
    float x, y;
    float u, v;
    float r, g, b, a;
};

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
    int32_t blendMode;
};

// The platform-neutral draw list of a root: processors add items during the
// scene update, Flush sorts them and hands them to the platform.
class RenderContext : public Object {
public:
    using SubmitCallback = void (*)(const DrawItem* items, int32_t count, const RenderVertex* vertices,
                                    int32_t vertexBytes);
    using UploadVerticesCallback = void (*)(const RenderVertex* vertices, int32_t vertexBytes);
    // Process-wide, installed once by the shell.
    static void SetSubmitCallback(SubmitCallback callback);
    static void SetUploadVerticesCallback(UploadVerticesCallback callback);

    void ClearDrawList() { m_drawItems.clear(); }
    // Items with fewer than one vertex are dropped.
    void AddDrawItem(const DrawItem& item);
    // Sorts by sortKey and submits; the list stays until the next clear.
    void Flush();

    const std::vector<DrawItem>& GetDrawItems() const { return m_drawItems; }
    std::vector<RenderVertex>& GetVertices() { return m_vertices; }
    bool verticesDirty = false;

private:
    std::vector<RenderVertex> m_vertices;
    std::vector<DrawItem> m_drawItems;
};

} // namespace PL
