/*
 * Cuts an RGBA picture into rectangular cells, either as a uniform grid or around its opaque
 * regions, and draws the picture or single cells through ImGui. For the second way the alpha
 * channel is flood filled into regions, the bounds of each region become a cell, and cells that
 * overlap are folded together. The sheet keeps a texture, the picture's size and the cell list but
 * no pixels, so a search for regions needs them handed in again. SetImage comes before the cutting
 * methods, which work from the stored size.
 */
#include "editor/ui/SpriteSheet.h"

#include <imgui.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <cmath>

#include "engine/media/UIRenderer.h"

namespace PL {

// All four edges are taken before a field is written, as the right and bottom ones need the old x
// and y. Cells (0, 0, 4, 4) and (6, 2, 2, 6) become (0, 0, 8, 8). The flags of this cell stay.
void SpriteCell::Merge(const SpriteCell& o) {
    const int32_t x0 = std::min(x, o.x), y0 = std::min(y, o.y);
    const int32_t x1 = std::max(x + w, o.x + o.w), y1 = std::max(y + h, o.y + o.h);
    x = x0;
    y = y0;
    w = x1 - x0;
    h = y1 - y0;
}

// py only decides whether the point is in the cell. With x 10, w 20 and px 17 the left piece is 7
// wide at 10 and the right one 13 wide at 17. Neither output may be this cell itself, since the
// right piece is worked out after the left one is written.
void SpriteCell::SplitAtX(float px, float py, SpriteCell& left, SpriteCell& right) const {
    if (!Contains(px, py)) return;
    left = {x, y, int32_t(px - float(x)), h, 0};
    right = {int32_t(px), y, int32_t(float(w) - (px - float(x))), h, 0};
}

FittedCell FitCellInBox(const SpriteCell& cell, float boxWidth, float boxHeight) {
    FittedCell out;
    // An empty cell or box gives the all-zero result; this also keeps the two divisions below from
    // dividing by zero.
    if (cell.w <= 0 || cell.h <= 0 || boxWidth <= 0.0f || boxHeight <= 0.0f) return out;
    const float a = float(cell.w) / float(cell.h);
    float fw, fh;
    // A box narrower in proportion than the cell is filled in width, else in height. A 40 x 20
    // cell in a 30 x 30 box has a = 2 against 1, so it becomes 30 x 15.
    if (boxWidth / boxHeight < a) {
        fw = boxWidth;
        fh = boxWidth / a;
    } else {
        fw = a * boxHeight;
        fh = boxHeight;
    }
    out.width = int32_t(fw);
    out.height = int32_t(fh);
    // Centred from the truncated size, so the offset matches what is drawn: 15 high in a box of 30
    // starts at 7.
    out.offsetX = int32_t((boxWidth - float(out.width)) * 0.5f);
    out.offsetY = int32_t((boxHeight - float(out.height)) * 0.5f);
    return out;
}

// Each unseen opaque pixel met in scan order starts a region, which is then filled completely
// before the scan goes on. Labels therefore count from 1 in the order of the regions' first
// pixels.
std::vector<OpaqueRegion> FindOpaqueRegions(const uint8_t* rgba, int32_t width, int32_t height) {
    std::vector<OpaqueRegion> regions;
    if (!rgba || width <= 0 || height <= 0) return regions;
    const size_t w = size_t(width), count = w * size_t(height);
    // Only the set of pixels of a region matters (its bounds), so the fill
    // order is free.
    std::vector<uint8_t> seen(count, 0);
    const uint8_t* alpha = rgba + 3;
    std::vector<std::pair<int32_t, int32_t>> stack;
    int32_t next = 1;
    // The alpha bytes of two pixels in one 64-bit load.
    constexpr uint64_t kAlphaPair = std::endian::native == std::endian::little ? 0xFF000000FF000000ull
                                                                                : 0x000000FF000000FFull;
    for (size_t start = 0; start < count; ++start) {
        // Transparent stretches are skipped four pixels at a time.
        while (start + 4 <= count) {
            uint64_t a, b;
            // memcpy, because the pixel pointer need not be aligned for a 64-bit read.
            std::memcpy(&a, rgba + start * 4, 8);
            std::memcpy(&b, rgba + start * 4 + 8, 8);
            if ((a | b) & kAlphaPair) break;
            start += 4;
        }
        // The skip can end exactly at count, where the alpha read below would be past the picture.
        if (start >= count) break;
        if (alpha[start * 4] == 0 || seen[start]) continue;
        const int32_t sx = int32_t(start % w), sy = int32_t(start / w);
        OpaqueRegion r{next, sx, sy, sx, sy};
        stack.clear();
        stack.emplace_back(sx, sy);
        // Filled by horizontal runs: each run is marked at once, and the
        // rows above and below get one seed per run of open pixels.
        while (!stack.empty()) {
            const auto [x, y] = stack.back();
            stack.pop_back();
            const size_t row = size_t(y) * w;
            // Two rows can each seed the same run, so a seed may already be filled when its turn
            // comes.
            if (seen[row + size_t(x)]) continue;
            auto open = [&](size_t i) { return alpha[i * 4] != 0 && !seen[i]; };
            int32_t xl = x, xr = x;
            while (xl > 0 && open(row + size_t(xl) - 1)) --xl;
            while (xr + 1 < width && open(row + size_t(xr) + 1)) ++xr;
            // Marked before the neighbour rows are looked at, so that a run is never opened twice.
            std::memset(&seen[row + size_t(xl)], 1, size_t(xr - xl) + 1);
            r.minX = std::min(r.minX, xl);
            r.maxX = std::max(r.maxX, xr);
            r.minY = std::min(r.minY, y);
            r.maxY = std::max(r.maxY, y);
            // Only the columns xl to xr are searched above and below, which is why pixels touching
            // at a corner alone stay in separate regions. A seed still grows past those columns
            // once it is popped.
            for (const int32_t ny : {y + 1, y - 1}) {
                if (ny < 0 || ny >= height) continue;
                const size_t nrow = size_t(ny) * w;
                bool inRun = false;
                for (int32_t nx = xl; nx <= xr; ++nx) {
                    const bool o = open(nrow + size_t(nx));
                    if (o && !inRun) stack.emplace_back(nx, ny);
                    inRun = o;
                }
            }
        }
        regions.push_back(r);
        ++next;
    }
    return regions;
}

namespace {

// The merge pass compares each cell, from the last, with every other cell and
// folds it into the first one it lies in or overlaps. Cells are kept in
// buckets of the picture so that only near cells are compared: a sheet of
// many small sprites stays linear. The result is the same as comparing all.
void MergeCells(std::vector<SpriteCell>& cells, int32_t width, int32_t height) {
    const size_t n = cells.size();
    if (n < 2) return;
    // About one cell per bucket: near cells meet, far ones are never looked at.
    const double area = double(width) * double(height);
    // The side is the square root of the area per cell: 64 cells in 256 x 256 give 1024 pixels
    // each, so buckets of 32.
    const int32_t kBucket = std::clamp(int32_t(std::sqrt(area / double(n))), 2, 64);
    const int32_t gw = (width + kBucket - 1) / kBucket, gh = (height + kBucket - 1) / kBucket;
    std::vector<std::vector<uint32_t>> buckets(size_t(gw) * size_t(gh));
    // The buckets a cell touches, both ends included. With buckets of 32, x 30 and w 10 cover
    // columns 30 to 39 and so buckets 0 and 1.
    auto range = [&](const SpriteCell& c, int32_t& bx0, int32_t& by0, int32_t& bx1, int32_t& by1) {
        bx0 = std::clamp(c.x / kBucket, 0, gw - 1);
        by0 = std::clamp(c.y / kBucket, 0, gh - 1);
        bx1 = std::clamp((c.x + c.w - 1) / kBucket, 0, gw - 1);
        by1 = std::clamp((c.y + c.h - 1) / kBucket, 0, gh - 1);
    };
    for (size_t i = 0; i < n; ++i) {
        int32_t bx0, by0, bx1, by1;
        range(cells[i], bx0, by0, bx1, by1);
        for (int32_t by = by0; by <= by1; ++by)
            for (int32_t bx = bx0; bx <= bx1; ++bx) buckets[size_t(by) * size_t(gw) + size_t(bx)].push_back(uint32_t(i));
    }
    // Folded cells are only marked, not erased, as the buckets hold indexes into the list.
    std::vector<uint8_t> alive(n, 1);
    // The last cell that looked at each candidate, so one lying in several buckets is tested once
    // without clearing the array every round.
    std::vector<size_t> seen(n, SIZE_MAX);
    for (size_t i = n; i-- > 0;) {
        const SpriteCell& c = cells[i];
        int32_t bx0, by0, bx1, by1;
        range(c, bx0, by0, bx1, by1);
        size_t best = SIZE_MAX;
        for (int32_t by = by0; by <= by1; ++by) {
            for (int32_t bx = bx0; bx <= bx1; ++bx) {
                for (uint32_t q : buckets[size_t(by) * size_t(gw) + size_t(bx)]) {
                    // Only a lower index than the best so far is worth a test. The winner may
                    // still come after i: cell i can have grown over it since that one had its
                    // turn.
                    if (q == i || !alive[q] || seen[q] == i || q >= best) continue;
                    seen[q] = i;
                    if (c.IsInside(cells[q]) || c.Overlaps(cells[q])) best = q;
                }
            }
        }
        if (best == SIZE_MAX) continue;
        // The old range is taken before the merge; the grown cell is then added only to buckets it
        // was not in, so its listing keeps covering its whole rectangle.
        int32_t ox0, oy0, ox1, oy1;
        range(cells[best], ox0, oy0, ox1, oy1);
        cells[best].Merge(c);
        alive[i] = 0;
        int32_t nx0, ny0, nx1, ny1;
        range(cells[best], nx0, ny0, nx1, ny1);
        for (int32_t by = ny0; by <= ny1; ++by)
            for (int32_t bx = nx0; bx <= nx1; ++bx)
                if (bx < ox0 || bx > ox1 || by < oy0 || by > oy1)
                    buckets[size_t(by) * size_t(gw) + size_t(bx)].push_back(uint32_t(best));
    }
    // Survivors close up in their old order; out never passes i, so no unread cell is overwritten.
    size_t out = 0;
    for (size_t i = 0; i < n; ++i)
        if (alive[i]) cells[out++] = cells[i];
    cells.resize(out);
}

}  // namespace

std::vector<SpriteCell> FindSprites(const uint8_t* rgba, int32_t width, int32_t height) {
    std::vector<SpriteCell> cells;
    const std::vector<OpaqueRegion> regions = FindOpaqueRegions(rgba, width, height);
    cells.reserve(regions.size());
    // The bounds include their last pixel, hence the + 1: minX 3 and maxX 3 is a width of 1.
    for (const OpaqueRegion& r : regions) cells.push_back({r.minX, r.minY, r.maxX - r.minX + 1, r.maxY - r.minY + 1, 0});
    MergeCells(cells, width, height);
    return cells;
}

GridResult SliceGrid(int32_t width, int32_t height, int32_t cellWidth, int32_t cellHeight,
                     std::vector<SpriteCell>& cells) {
    if (cellWidth < 1 || cellHeight < 1) return GridResult::CellTooSmall;
    // Rounded up, in 64 bits so the sum cannot overflow: width 100 with cells of 32 gives 131 / 32
    // = 4 columns, the last from 96 to 128. A picture of no size gives no cells and still counts
    // as done.
    const int64_t cols = width > 0 ? (int64_t(width) + cellWidth - 1) / cellWidth : 0;
    const int64_t rows = height > 0 ? (int64_t(height) + cellHeight - 1) / cellHeight : 0;
    if (cols * rows > kMaxGridCells) return GridResult::TooManyCells;
    cells.clear();
    cells.reserve(size_t(cols * rows));
    for (int64_t r = 0; r < rows; ++r)
        for (int64_t c = 0; c < cols; ++c)
            cells.push_back({int32_t(c * cellWidth), int32_t(r * cellHeight), cellWidth, cellHeight, 0});
    return GridResult::Done;
}

const char* GridResultMessage(GridResult result) {
    switch (result) {
        case GridResult::CellTooSmall: return "Cell size must be at least 1 x 1.";
        case GridResult::TooManyCells: return "Too many cells.";
        case GridResult::Done: break;
    }
    return "";
}

SpriteSheet::~SpriteSheet() { DestroyTexture(); }

void SpriteSheet::DestroyTexture() {
    // This frame's canvas and timeline may have drawn it already.
    UIRenderer::ReleaseTexture(texture);
    // Reset together with the id: drawing checks the handle but passes the id.
    texture = gpu::TextureHandle();
    textureId = 0;
}

void SpriteSheet::ClearImage() {
    DestroyTexture();
    width = height = 0;
}

void SpriteSheet::SetImage(const uint8_t* data, int32_t w, int32_t h) {
    ClearImage();
    if (!data || w <= 0 || h <= 0) return;
    width = w;
    height = h;
    // A larger picture keeps its size, so it can still be cut, but gets no texture: the call below
    // takes 16-bit sizes.
    if (width > 0xFFFF || height > 0xFFFF) return;
    texture = gpu::createTexture2D(uint16_t(width), uint16_t(height), false, 1, gpu::TextureFormat::RGBA8,
                                   gpu::TEXTURE_NONE, gpu::copy(data, uint64_t(width) * uint64_t(height) * 4));
    textureId = MakeUITextureId(texture, true);
}

void SpriteSheet::SetCells(const std::vector<SpriteCell>& rects) {
    cells = rects;
    // Selection and hover marks belong to the list they came from and are not carried over.
    for (SpriteCell& c : cells) c.flags = 0;
}

GridResult SpriteSheet::SliceGrid(int32_t cellWidth, int32_t cellHeight) {
    // The namespace is needed to reach the free function, which the member of the same name hides.
    return PL::SliceGrid(width, height, cellWidth, cellHeight, cells);
}

// The pixels must hold width x height x 4 bytes at the stored size; the earlier cells are replaced
// whatever is found.
void SpriteSheet::FindSprites(const uint8_t* pixels) { cells = PL::FindSprites(pixels, width, height); }

void SpriteSheet::Draw(ImDrawList* drawList, const ImVec2& origin, float zoom) const {
    if (!gpu::isValid(texture)) return;
    drawList->AddImage(ToImTextureID(textureId), origin,
                       ImVec2(origin.x + float(width) * zoom, origin.y + float(height) * zoom));
}

void SpriteSheet::DrawCellFitted(ImDrawList* drawList, const SpriteCell& cell, const ImVec2& boxTopLeft,
                                 float boxWidth, float boxHeight) const {
    if (!gpu::isValid(texture) || width <= 0 || height <= 0) return;
    const FittedCell f = FitCellInBox(cell, boxWidth, boxHeight);
    // Texture coordinates are fractions of the whole picture. A grid cell reaching past the edge
    // goes above 1: an end at 128 in a width of 100 is 1.28.
    const ImVec2 uv0(float(cell.x) / float(width), float(cell.y) / float(height));
    const ImVec2 uv1(float(cell.x + cell.w) / float(width), float(cell.y + cell.h) / float(height));
    const ImVec2 p0(boxTopLeft.x + float(f.offsetX), boxTopLeft.y + float(f.offsetY));
    drawList->AddImage(ToImTextureID(textureId), p0, ImVec2(p0.x + float(f.width), p0.y + float(f.height)), uv0, uv1);
}

// An ImGui item, unlike DrawCellFitted: it takes the fitted size in the layout at the cursor, and
// the centring offsets are not applied. Alpha fades it through the tint colour.
void SpriteSheet::ImageCellFitted(const SpriteCell& cell, float boxWidth, float boxHeight, float alpha) const {
    if (!gpu::isValid(texture) || width <= 0 || height <= 0) return;
    const FittedCell f = FitCellInBox(cell, boxWidth, boxHeight);
    const ImVec2 uv0(float(cell.x) / float(width), float(cell.y) / float(height));
    const ImVec2 uv1(float(cell.x + cell.w) / float(width), float(cell.y + cell.h) / float(height));
    ImGui::Image(ToImTextureID(textureId), ImVec2(float(f.width), float(f.height)), uv0, uv1,
                 ImVec4(1, 1, 1, alpha), ImVec4(0, 0, 0, 0));
}

}  // namespace PL
