// Cutting a picture into cells: opaque-region detection, the merge of
// overlapping regions, the uniform grid and the cell geometry.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editor/ui/SpriteSheet.h"

using namespace PL;

namespace {

// A picture drawn as text: '#' opaque, '.' transparent.
struct Picture {
    // Four bytes a pixel, row after row from the top, with alpha as the fourth byte.
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
};
Picture Draw(const std::vector<std::string>& rows) {
    Picture p;
    p.height = int32_t(rows.size());
    // The first row sets the width for the whole picture, so the other rows must be at least as
    // long: the loop below indexes them without a check.
    p.width = rows.empty() ? 0 : int32_t(rows[0].size());
    p.rgba.assign(size_t(p.width) * size_t(p.height) * 4, 0);
    // Only the alpha byte is written, and with 1, the smallest value that is not zero. Every
    // picture drawn here therefore also checks that the faintest alpha counts as opaque.
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x)
            if (rows[size_t(y)][size_t(x)] == '#') p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4 + 3] = 1;
    return p;
}

// The merge pass exactly as written: every cell from the last is compared
// with every other cell from the first.
std::vector<SpriteCell> MergeByHand(std::vector<SpriteCell> cells) {
    // The test comes before the decrement, so the body sees size - 1 down to 0 and the unsigned
    // index never wraps inside it.
    for (size_t i = cells.size(); i-- > 0;) {
        for (size_t q = 0; q < cells.size(); ++q) {
            if (q == i) continue;
            if (cells[i].IsInside(cells[q]) || cells[i].Overlaps(cells[q])) {
                // Merge before erase: when q is greater than i, the erase moves the grown cell
                // down to q - 1 and q would name another one. Such a cell is not visited again as
                // i, but later cells can still join it, so the result depends on this order.
                cells[q].Merge(cells[i]);
                cells.erase(cells.begin() + std::ptrdiff_t(i));
                break;
            }
        }
    }
    return cells;
}

std::vector<SpriteCell> RegionCells(const Picture& p) {
    std::vector<SpriteCell> cells;
    // Region bounds are inclusive, hence the + 1: minX 1 and maxX 3 make a cell 3 wide.
    for (const OpaqueRegion& r : FindOpaqueRegions(p.rgba.data(), p.width, p.height))
        cells.push_back({r.minX, r.minY, r.maxX - r.minX + 1, r.maxY - r.minY + 1, 0});
    return cells;
}

// Writes each cell as {x,y,w,h} with nothing between cells, so one string comparison checks count,
// order and geometry. An empty list gives an empty string.
std::string Describe(const std::vector<SpriteCell>& cells) {
    std::string s;
    for (const SpriteCell& c : cells) {
        const int32_t values[] = {c.x, c.y, c.w, c.h};
        for (int i = 0; i < 4; ++i) {
            s += i == 0 ? '{' : ',';
            s += std::to_string(values[i]);
        }
        s += '}';
    }
    return s;
}

}  // namespace

TEST(SpriteDetectionTest, FindsCellsOfOpaqueRegions) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        const char* cells;
    };
    // In the one-pixel case the regions have the boxes {0,0,2,3} and {1,2,4,2}. They share only
    // the pixel at 1,2, which is transparent: boxes decide the merge, not opaque pixels. Their
    // union is {0,0,5,4}.
    const Case cases[] = {
        {"ends of a row", {"#.#"}, "{0,0,1,1}{2,0,1,1}"},
        {"diagonal only touches", {"#.", ".#"}, "{0,0,1,1}{1,1,1,1}"},
        {"boxes overlapping by one pixel",
         {"##...", "#....", "#..##", ".###.", "....."},
         "{0,0,5,4}"},
        {"boxes that only touch", {"##..", "##..", "..##", "..##"}, "{0,0,2,2}{2,2,2,2}"},
        {"a hole's content joins the outer cell",
         {"#####", "#...#", "#.#.#", "#...#", "#####"},
         "{0,0,5,5}"},
        {"all transparent", {"...", "..."}, ""},
        {"faint alpha counts", {"#"}, "{0,0,1,1}"},
    };
    for (const Case& c : cases) {
        const Picture p = Draw(c.rows);
        EXPECT_EQ(Describe(FindSprites(p.rgba.data(), p.width, p.height)), c.cells) << c.name;
    }
}

TEST(SpriteDetectionTest, RegionsAreLabelledInScanOrderWithTheirBounds) {
    // The pixels of the last row meet the shape above only at corners, so they are regions of
    // their own, found left to right after it.
    const Picture p = Draw({"..#..", ".###.", "#...#"});
    const std::vector<OpaqueRegion> r = FindOpaqueRegions(p.rgba.data(), p.width, p.height);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].label, 1);
    EXPECT_EQ(r[0].minX, 1);
    EXPECT_EQ(r[0].maxX, 3);
    EXPECT_EQ(r[0].minY, 0);
    EXPECT_EQ(r[0].maxY, 1);
    EXPECT_EQ(r[1].label, 2);
    EXPECT_EQ(r[1].minX, 0);
    EXPECT_EQ(r[2].minX, 4);
}

// The bucketed merge must give the same cells, in the same order, as the
// all-pairs pass on pictures full of overlapping and nested regions.
TEST(SpriteDetectionTest, MergeMatchesTheAllPairsPass) {
    // A fixed seed with plain remainders, not a standard distribution, draws the same pictures
    // with every standard library, so a failing round can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        const int32_t w = 20 + int32_t(rng() % 120), h = 20 + int32_t(rng() % 90);
        std::vector<std::string> rows(size_t(h), std::string(size_t(w), '.'));
        const int strokes = 5 + int(rng() % 60);
        for (int s = 0; s < strokes; ++s) {
            const int32_t x = int32_t(rng() % uint32_t(w)), y = int32_t(rng() % uint32_t(h));
            const int32_t len = 1 + int32_t(rng() % 40);
            const bool across = rng() % 2;
            for (int32_t k = 0; k < len; ++k) {
                const int32_t px = across ? x + k : x, py = across ? y : y + k;
                // A stroke may be longer than the picture is wide or high; what runs over the edge
                // is dropped.
                if (px < w && py < h) rows[size_t(py)][size_t(px)] = '#';
            }
        }
        const Picture p = Draw(rows);
        // Both sides start from FindOpaqueRegions, so a difference here points to the merge and
        // not to the detection.
        EXPECT_EQ(Describe(FindSprites(p.rgba.data(), p.width, p.height)), Describe(MergeByHand(RegionCells(p))))
            << "round " << round;
    }
}

TEST(SpriteDetectionTest, CheckerboardOfSinglePixelsStaysSeparate) {
    const int32_t n = 1024;
    std::vector<uint8_t> rgba(size_t(n) * n * 4, 0);
    // Odd rows start one pixel later, so opaque pixels meet only at corners. That leaves 524288
    // cells with nothing to merge, where an all-pairs pass would need about 275 billion
    // comparisons.
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = (y & 1); x < n; x += 2) rgba[(size_t(y) * n + size_t(x)) * 4 + 3] = 255;
    const std::vector<SpriteCell> cells = FindSprites(rgba.data(), n, n);
    EXPECT_EQ(cells.size(), size_t(n) * n / 2);
}

TEST(SpriteDetectionTest, NoPixelsFindNothing) {
    EXPECT_TRUE(FindSprites(nullptr, 10, 10).empty());
    SpriteSheet sheet;
    // A cell from before, to show that a search without pixels clears the list instead of leaving
    // old results.
    sheet.cells.push_back({1, 2, 3, 4, 0});
    sheet.FindSprites(nullptr);
    EXPECT_TRUE(sheet.cells.empty());
}

TEST(SpriteGridTest, SlicesOrRefusesAndKeepsTheCells) {
    struct Case {
        int32_t w, h, cw, ch;
        GridResult result;
        size_t count;
        const char* message;
    };
    const Case cases[] = {
        {100, 50, 32, 32, GridResult::Done, 8, ""},
        {100, 50, 0, 0, GridResult::CellTooSmall, 1, "Cell size must be at least 1 x 1."},
        {100, 50, 32, -4, GridResult::CellTooSmall, 1, "Cell size must be at least 1 x 1."},
        {1000, 1000, 1, 1, GridResult::TooManyCells, 1, "Too many cells."},
        {256, 256, 1, 1, GridResult::Done, 65536, ""},
        {0, 0, 8, 8, GridResult::Done, 0, ""},
    };
    for (const Case& c : cases) {
        // The cell put in first tells the outcomes apart: a refusal leaves it, giving a count of
        // 1, while an empty picture succeeds and replaces it with nothing.
        std::vector<SpriteCell> cells{{7, 7, 7, 7, 0}};
        EXPECT_EQ(SliceGrid(c.w, c.h, c.cw, c.ch, cells), c.result) << c.w << "x" << c.h << " by " << c.cw;
        EXPECT_EQ(cells.size(), c.count) << c.w << "x" << c.h << " by " << c.cw;
        EXPECT_STREQ(GridResultMessage(c.result), c.message);
    }
    std::vector<SpriteCell> cells;
    ASSERT_EQ(SliceGrid(100, 50, 32, 32, cells), GridResult::Done);
    EXPECT_EQ(Describe(cells), "{0,0,32,32}{32,0,32,32}{64,0,32,32}{96,0,32,32}"
                               "{0,32,32,32}{32,32,32,32}{64,32,32,32}{96,32,32,32}");
    // Columns are rounded up, 100 / 32 to 4, and the last cell keeps its full width, reaching 28
    // pixels past the picture.
    EXPECT_EQ(cells[3].x + cells[3].w, 128);
}

TEST(SpriteCellTest, Geometry) {
    const SpriteCell a{10, 20, 30, 40, 0};
    EXPECT_TRUE(a.Contains(10, 20));
    // Contains takes in the right and bottom edges, 10 + 30 and 20 + 40, whereas Overlaps below
    // does not count a shared edge.
    EXPECT_TRUE(a.Contains(40, 60));
    EXPECT_FALSE(a.Contains(40.5f, 60));
    EXPECT_FALSE(a.Overlaps({40, 20, 5, 5, 0}));  // touches the right edge
    EXPECT_TRUE(a.Overlaps({39, 59, 5, 5, 0}));
    EXPECT_TRUE(SpriteCell({10, 20, 30, 40, 0}).IsInside(a));
    EXPECT_FALSE(SpriteCell({10, 20, 31, 40, 0}).IsInside(a));
    SpriteCell m = a;
    // The union runs from 0 to 40 across and from 20 to 75 down, which makes it 40 by 55.
    m.Merge({0, 70, 5, 5, 0});
    EXPECT_EQ(Describe({m}), "{0,20,40,55}");
}

TEST(SpriteCellTest, SplitAtX) {
    const SpriteCell a{10, 20, 30, 40, 0};
    struct Case {
        float x;
        const char* left;
        const char* right;
    };
    // Fractions are cut off on both sides: at 25.5 the left part is 15.5 wide and becomes 15, the
    // right part starts at 25 and its 14.5 becomes 14. The two widths then add up to 29, not 30.
    const Case cases[] = {
        {10, "{10,20,0,40}", "{10,20,30,40}"},
        {25.5f, "{10,20,15,40}", "{25,20,14,40}"},
        {40, "{10,20,30,40}", "{40,20,0,40}"},
        {41, "{0,0,0,0}", "{0,0,0,0}"},  // outside: nothing written
    };
    for (const Case& c : cases) {
        SpriteCell left, right;
        a.SplitAtX(c.x, 30, left, right);
        EXPECT_EQ(Describe({left}), c.left) << c.x;
        EXPECT_EQ(Describe({right}), c.right) << c.x;
    }
}

TEST(SpriteCellTest, FitCellInBoxKeepsAspectAndCentres) {
    struct Case {
        SpriteCell cell;
        float bw, bh;
        int32_t ox, oy, w, h;
    };
    // The smaller of the two scales wins and the spare room is halved: 100 x 50 in 64 x 64 scales
    // by 0.64 to 64 x 32, leaving 32 / 2 = 16 above.
    const Case cases[] = {
        {{0, 0, 100, 50, 0}, 64, 64, 0, 16, 64, 32},  // wide: fills the width
        {{0, 0, 50, 100, 0}, 64, 64, 16, 0, 32, 64},  // tall: fills the height
        {{0, 0, 10, 10, 0}, 100, 40, 30, 0, 40, 40},
        {{0, 0, 3, 1, 0}, 10, 10, 0, 3, 10, 3},       // truncated: 3.33 high
        {{0, 0, 0, 10, 0}, 10, 10, 0, 0, 0, 0},       // empty cell draws nothing
    };
    for (const Case& c : cases) {
        const FittedCell f = FitCellInBox(c.cell, c.bw, c.bh);
        EXPECT_EQ(f.offsetX, c.ox) << Describe({c.cell});
        EXPECT_EQ(f.offsetY, c.oy) << Describe({c.cell});
        EXPECT_EQ(f.width, c.w) << Describe({c.cell});
        EXPECT_EQ(f.height, c.h) << Describe({c.cell});
    }
}

TEST(CanvasViewTest, ZoomNeverGoesBelowATenth) {
    CanvasView view;
    for (int i = 0; i < 50; ++i) view.ApplyWheel(-1.0f);
    EXPECT_FLOAT_EQ(view.zoom, 0.1f);
    // One large step must stop at the limit just as many small ones do.
    view.ApplyWheel(-30.0f);
    EXPECT_FLOAT_EQ(view.zoom, 0.1f);
    view.ApplyWheel(2.0f);
    EXPECT_NEAR(view.zoom, 0.3f, 1e-6);
    float sx, sy;
    view.position[0] = 5;
    view.pan[1] = 7;
    // The point is scaled first, then position and pan are added unscaled: 10 * 0.3 + 5 = 8 across
    // and 10 * 0.3 + 7 = 10 down.
    view.ToScreen(10, 10, sx, sy);
    EXPECT_NEAR(sx, 8.0f, 1e-5);
    EXPECT_NEAR(sy, 10.0f, 1e-5);
}
