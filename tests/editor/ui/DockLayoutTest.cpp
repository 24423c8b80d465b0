// The dock layout model: the default tree's rectangles, the saved form and
// what a damaged one gives, and edits of the tree. No ImGui here.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "editor/ui/dock/DockLayout.h"

using namespace PL::dock;

namespace {

// Checks the dock tree as plain data: windows are docked into split nodes, a layout pass turns the
// split proportions into rectangles, and the tree can be written as text lines and parsed back.
// Most tests start from the same default tree, change it, and run the layout pass again before
// reading rectangles. Parsing is held to all or nothing, so a refused section must leave the
// existing tree as it was.
constexpr uint32_t kRoot = 0x1234u;
// Used as the tolerance: the expected edges are round proportions of the area that leave out the
// splitter's own width.
constexpr float kSplit = DockLayout::kSplitterWidth;

// The editor's default tree, built as the host builds it.
DockLayout DefaultTree() {
    DockLayout layout;
    layout.RemoveNode(kRoot);
    layout.AddNode(kRoot);
    // Docked before any split, so Stage travels with the remaining part each time and ends up in
    // the centre.
    layout.DockWindow("Stage", kRoot);
    uint32_t left = 0, rest = 0, right = 0, centre = 0, lt = 0, lb = 0, rt = 0, rb = 0;
    layout.SplitNode(kRoot, Dir::Left, 0.3f, &left, &rest);
    // The ratio applies to what the first split left over: 3/7 of the remaining 70% is 30% of the
    // whole. At 1280 wide that gives 384 left, 512 centre and 384 right.
    layout.SplitNode(rest, Dir::Right, 3.0f / 7.0f, &right, &centre);
    layout.SplitNode(left, Dir::Up, 0.5f, &lt, &lb);
    layout.DockWindow("Project", lt);
    layout.DockWindow("Variables", lb);
    // Docked after Variables in the same leaf, which makes Lists the active tab at first.
    layout.DockWindow("Lists", lb);
    layout.SplitNode(right, Dir::Up, 0.5f, &rt, &rb);
    layout.DockWindow("Inspector", rt);
    layout.DockWindow("Tools", rb);
    layout.Finish();
    return layout;
}

// Titles the parser may accept. Snapshots is known but not docked, so a saved section need not
// mention each known title.
const std::set<std::string> kKnown = {"Stage", "Project", "Variables", "Lists", "Inspector", "Tools", "Snapshots"};
bool Known(const std::string& t) { return kKnown.count(t) != 0; }

// Takes edges, left and right then top and bottom, and not the x, y, width, height order of Rect.
void ExpectRect(const Rect& r, float x0, float x1, float y0, float y1, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(r.x, x0, kSplit);
    EXPECT_NEAR(r.Right(), x1, kSplit);
    EXPECT_NEAR(r.y, y0, kSplit);
    EXPECT_NEAR(r.Bottom(), y1, kSplit);
}

} // namespace

TEST(DockLayout, DefaultTreeRectanglesFor1280x720) {
    DockLayout layout = DefaultTree();
    layout.Layout(Rect{0, 0, 1280, 720}, 0.0f);
    ExpectRect(layout.LeafOf("Project")->rect, 0, 384, 0, 360, "Project");
    ExpectRect(layout.LeafOf("Variables")->rect, 0, 384, 360, 720, "Variables and Lists");
    ExpectRect(layout.LeafOf("Stage")->rect, 384, 896, 0, 720, "Stage");
    ExpectRect(layout.LeafOf("Inspector")->rect, 896, 1280, 0, 360, "Inspector");
    ExpectRect(layout.LeafOf("Tools")->rect, 896, 1280, 360, 720, "Tools");
    EXPECT_EQ(layout.LeafOf("Variables"), layout.LeafOf("Lists"));
    EXPECT_TRUE(layout.LeafOf("Stage")->central);
    // The last docked is active until something else is chosen.
    EXPECT_TRUE(layout.IsActiveTab("Lists"));
    EXPECT_TRUE(layout.Activate("Variables"));
    EXPECT_TRUE(layout.IsActiveTab("Variables"));
}

TEST(DockLayout, SavedFormRoundTrips) {
    DockLayout layout = DefaultTree();
    layout.Activate("Variables");
    // Floating the only tab of the lower right leaf removes that leaf, which the Inspector check
    // at the end relies on.
    layout.Float("Tools", Rect{100, 120, 300, 200});
    layout.MoveSplitter(layout.Root(), 0.0f); // needs a layout first: nothing changes
    layout.Layout(Rect{0, 0, 1280, 720}, 20.0f);
    // The value is a position in pixels, not a distance to move, so the left column should end
    // near 450.
    layout.MoveSplitter(layout.Root(), 450.0f);
    const std::string text = layout.Write();

    std::vector<std::string> lines;
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
        // Relies on the text ending in a newline. Without one, find would return npos, end + 1
        // would wrap to 0 and the loop would start over.
        end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
    }
    DockLayout read;
    std::string error;
    ASSERT_TRUE(read.Parse(lines, Known, &error)) << error;
    // Comparing the rewritten text covers the whole tree at once, including tabs, proportions and
    // the floating window.
    EXPECT_EQ(read.Write(), text);
    read.Layout(Rect{0, 0, 1280, 720}, 20.0f);
    EXPECT_NEAR(read.LeafOf("Project")->rect.Right(), 450.0f, kSplit);
    EXPECT_TRUE(read.IsActiveTab("Variables"));
    ASSERT_NE(read.FindFloating("Tools"), nullptr);
    EXPECT_FLOAT_EQ(read.FindFloating("Tools")->rect.x, 100.0f);
    EXPECT_FLOAT_EQ(read.FindFloating("Tools")->rect.h, 200.0f);
    // The Inspector's leaf lost its sibling and took the whole right column.
    EXPECT_NEAR(read.LeafOf("Inspector")->rect.Bottom(), 720.0f, 0.01f);
}

TEST(DockLayout, DamagedSectionsAreRefusedWhole) {
    const DockLayout good = DefaultTree();
    const std::string text = good.Write();
    std::vector<std::string> lines;
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
    }
    // Changes only the first line with the prefix, in a copy, so the cases stay independent of
    // each other.
    auto replaced = [&](const std::string& prefix, const std::string& with) {
        std::vector<std::string> out = lines;
        for (std::string& l : out)
            if (l.rfind(prefix, 0) == 0) {
                l = with;
                break;
            }
        return out;
    };
    // Takes the ratio as text so that "nan" can be put in; the other fields are written back as
    // they were read.
    auto withRatio = [&](const char* ratio) {
        std::vector<std::string> out = lines;
        for (std::string& l : out)
            if (l.rfind("Split=", 0) == 0) {
                unsigned id, parent, c0, c1;
                int axis;
                float r;
                // The old ratio is read only to get past it to the two child ids.
                sscanf(l.c_str(), "Split=%u %u %d %f %u %u", &id, &parent, &axis, &r, &c0, &c1);
                l = "Split=" + std::to_string(id) + " " + std::to_string(parent) + " " + std::to_string(axis) + " " +
                    ratio + " " + std::to_string(c0) + " " + std::to_string(c1);
                break;
            }
        return out;
    };
    std::vector<std::string> truncated = lines;
    // Half a line keeps its key but loses some of its fields.
    truncated[1] = truncated[1].substr(0, truncated[1].size() / 2);
    std::vector<std::string> missingChild;
    for (const std::string& l : lines)
        if (l.find("Tools") == std::string::npos) missingChild.push_back(l);
    // Drop the leaf line that held Tools' tab.
    {
        std::string toolsLeaf;
        // Searches the full list, since missingChild has already lost the Tools tab. The id sits
        // between "Tab=" and the first space: in "Tab=9 ..." the space is at 5, so 5 - 4 gives one
        // character, "9".
        for (const std::string& l : lines)
            if (l.rfind("Tab=", 0) == 0 && l.find("Tools") != std::string::npos) toolsLeaf = l.substr(4, l.find(' ') - 4);
        std::vector<std::string> out;
        // The space after the id keeps leaf 9 from also matching leaf 90. What remains is a split
        // naming a child that no line defines.
        for (const std::string& l : missingChild)
            if (l.rfind("Leaf=" + toolsLeaf + " ", 0) != 0) out.push_back(l);
        missingChild = out;
    }
    std::vector<std::string> duplicate = lines;
    // Project is already docked in the tree, so its title now appears twice.
    duplicate.push_back("Float=10 10 100 100 Project");
    std::vector<std::string> unknown = lines;
    unknown.push_back("Float=10 10 100 100 Nobody Has This");

    const struct {
        const char* name;
        std::vector<std::string> section;
    } cases[] = {
        {"garbage", {"\x01\x02 not a layout", "=="}},
        {"truncated line", truncated},
        {"ratio NaN", withRatio("nan")},
        {"ratio -1", withRatio("-1")},
        {"ratio 2", withRatio("2")},
        {"missing child", missingChild},
        {"duplicate title", duplicate},
        {"unknown title", unknown},
        {"no root", replaced("Root=", "")},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A tree with content is needed here: on an empty one, a parse that cleared the layout
        // before failing would go unnoticed.
        DockLayout layout = DefaultTree();
        const std::string before = layout.Write();
        std::string error;
        EXPECT_FALSE(layout.Parse(c.section, Known, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(layout.Write(), before) << "a refused section changes nothing";
    }
}

TEST(DockLayout, ZeroWorkAreaGivesNoNegativeSizesAndProportionsComeBack) {
    DockLayout layout = DefaultTree();
    // With no room at all, subtracting a splitter or tab strip could go below zero, and dividing
    // by the size could give NaN or infinity.
    layout.Layout(Rect{0, 0, 0, 0}, 20.0f);
    for (const auto& [id, node] : layout.Nodes()) {
        for (const Rect* r : {&node.rect, &node.content, &node.tabStrip}) {
            // Infinity would pass the comparisons with zero below, so it needs a check of its own.
            EXPECT_TRUE(std::isfinite(r->x) && std::isfinite(r->y) && std::isfinite(r->w) && std::isfinite(r->h));
            EXPECT_GE(r->w, 0.0f);
            EXPECT_GE(r->h, 0.0f);
        }
    }
    // The pass over an empty area must not have altered the stored proportions, or these
    // rectangles would differ from the default ones.
    layout.Layout(Rect{0, 0, 1280, 720}, 0.0f);
    ExpectRect(layout.LeafOf("Stage")->rect, 384, 896, 0, 720, "Stage after the size came back");
    ExpectRect(layout.LeafOf("Tools")->rect, 896, 1280, 360, 720, "Tools after the size came back");
}

TEST(DockLayout, LastTabGoneRemovesTheLeafButNeverTheCentralOne) {
    DockLayout layout = DefaultTree();
    layout.Remove("Project");
    layout.Layout(Rect{0, 0, 1280, 720}, 0.0f);
    // The left column is Variables and Lists alone now.
    ExpectRect(layout.LeafOf("Variables")->rect, 0, 384, 0, 720, "left column");
    // Stage is the only tab in the central leaf, yet that leaf stays, empty, and keeps its width
    // of 1280 - 384 - 384 = 512.
    layout.Remove("Stage");
    ASSERT_NE(layout.Central(), nullptr);
    EXPECT_TRUE(layout.Central()->tabs.empty());
    layout.Layout(Rect{0, 0, 1280, 720}, 0.0f);
    EXPECT_NEAR(layout.Central()->rect.w, 512.0f, kSplit);
    // Tabs keep a valid active index as they go.
    layout.Remove("Lists");
    // Lists was the second tab and the active one, so the active index must fall back to the tab
    // that is left.
    EXPECT_TRUE(layout.IsActiveTab("Variables"));
}

TEST(DockLayout, SplitterKeepsMinimumSizes) {
    DockLayout layout = DefaultTree();
    layout.Layout(Rect{0, 0, 1280, 720}, 0.0f);
    // Far outside the area on purpose: the left column stops at the minimum size instead of
    // vanishing.
    layout.MoveSplitter(layout.Root(), -500.0f);
    layout.Layout(Rect{0, 0, 1280, 720}, 0.0f);
    EXPECT_NEAR(layout.LeafOf("Project")->rect.w, DockLayout::kMinSize, kSplit);
    layout.MoveSplitter(layout.Root(), 5000.0f);
    layout.Layout(Rect{0, 0, 1280, 720}, 0.0f);
    // Measures everything right of the splitter, centre and right column together; the minimum
    // holds for that side as a whole.
    EXPECT_NEAR(1280.0f - layout.LeafOf("Project")->rect.Right(), DockLayout::kMinSize, kSplit);
}

TEST(DockLayout, VisibleTitleStopsAtTheHashes) {
    // The cut is at the first "##", so "###" needs no case of its own. Spaces inside the title are
    // kept.
    EXPECT_EQ(VisibleTitle("Dialog Flow -  A##3"), "Dialog Flow -  A");
    EXPECT_EQ(VisibleTitle("Stage###stage"), "Stage");
    EXPECT_EQ(VisibleTitle("Plain"), "Plain");
}
