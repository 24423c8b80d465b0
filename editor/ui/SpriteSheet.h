// The sprite sheet behind the animation editor: an object's picture cut into
// cells, by a uniform grid or by finding its opaque regions. Editor-side
// state only; cells reach the game when they become animation frames.
#pragma once

#include <cstdint>
#include <vector>

#include "editor/ui/CanvasView.h"
#include "engine/gpu/Gpu.h"

struct ImDrawList;
struct ImVec2;

namespace PL {

struct SpriteCell {
    enum : int32_t { kSelected = 1, kHovered = 2, kJustSelected = 4, kListHovered = 8 };

    int32_t x = 0, y = 0, w = 0, h = 0;
    int32_t flags = 0;

    // Edges included.
    bool Contains(float px, float py) const { return px >= x && px <= x + w && py >= y && py <= y + h; }
    // Open rectangles: touching edges do not overlap.
    bool Overlaps(const SpriteCell& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
    bool IsInside(const SpriteCell& o) const { return x >= o.x && y >= o.y && x + w <= o.x + o.w && y + h <= o.y + o.h; }
    void Merge(const SpriteCell& o);
    // Writes nothing when the point lies outside the cell.
    void SplitAtX(float px, float py, SpriteCell& left, SpriteCell& right) const;
};

struct FittedCell {
    int32_t offsetX = 0, offsetY = 0, width = 0, height = 0;
};
// The cell's picture fitted into a box, aspect kept and centred.
FittedCell FitCellInBox(const SpriteCell& cell, float boxWidth, float boxHeight);

struct OpaqueRegion {
    int32_t label = 0, minX = 0, minY = 0, maxX = 0, maxY = 0;
};
// 4-connected regions of pixels whose alpha is not 0, in scan order.
std::vector<OpaqueRegion> FindOpaqueRegions(const uint8_t* rgba, int32_t width, int32_t height);

// One cell per opaque region, then cells inside or overlapping an earlier
// one folded into it (the last cell first).
std::vector<SpriteCell> FindSprites(const uint8_t* rgba, int32_t width, int32_t height);

enum class GridResult { Done, CellTooSmall, TooManyCells };
constexpr int64_t kMaxGridCells = 65536;
// Row by row from the top; the last row and column may reach past the image.
// A cell below 1 x 1 or a grid of too many cells leaves `cells` as it was.
GridResult SliceGrid(int32_t width, int32_t height, int32_t cellWidth, int32_t cellHeight, std::vector<SpriteCell>& cells);
// The tools bar's words for a refused grid, empty when it was made.
const char* GridResultMessage(GridResult result);

class SpriteSheet {
public:
    SpriteSheet() = default;
    ~SpriteSheet();
    SpriteSheet(const SpriteSheet&) = delete;
    SpriteSheet& operator=(const SpriteSheet&) = delete;

    // A texture of its own made from the pixels (RGBA8, rows from the top),
    // which are not kept: the image may reload or go at any time. Null
    // pixels, or a size no texture takes, leave an empty sheet.
    void SetImage(const uint8_t* pixels, int32_t width, int32_t height);
    // No picture: no texture, size 0 x 0; the cells stay.
    void ClearImage();
    void SetCells(const std::vector<SpriteCell>& rects);
    GridResult SliceGrid(int32_t cellWidth, int32_t cellHeight);
    // Cells from the pixels of the sheet's size, read now by the caller from
    // the image itself; null finds none.
    void FindSprites(const uint8_t* pixels);

    void Draw(ImDrawList* drawList, const ImVec2& origin, float zoom) const;
    void DrawCellFitted(ImDrawList* drawList, const SpriteCell& cell, const ImVec2& boxTopLeft, float boxWidth,
                        float boxHeight) const;
    void ImageCellFitted(const SpriteCell& cell, float boxWidth, float boxHeight, float alpha) const;

    gpu::TextureHandle texture;
    uint64_t textureId = 0;
    std::vector<SpriteCell> cells;
    int32_t width = 0;
    int32_t height = 0;

private:
    void DestroyTexture();
};

}  // namespace PL
