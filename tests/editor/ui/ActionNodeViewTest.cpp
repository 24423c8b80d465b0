// The node view's build (ids, pins, links, colours in pre-order) and its
// automatic layout, over a hand-made tree of sequences.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "editor/ui/ActionNodeView.h"

using namespace PL;

namespace {

// Sequences by id; each action names its child lists.
class TreeFixture : public ActionTreeSource {
public:
    using Action = std::vector<ChildList>;
    std::map<uint64_t, std::vector<Action>> sequences;

    int32_t ActionCount(uint64_t sequence) const override {
        auto it = sequences.find(sequence);
        return it == sequences.end() ? 0 : int32_t(it->second.size());
    }
    std::vector<ChildList> ChildLists(uint64_t sequence, int32_t index) const override {
        return sequences.at(sequence).at(size_t(index));
    }
};

// Root 1: a check whose "on match" list (2) ends with an action holding its
// own list (4), whose "no match" list is 3; then one more root action.
TreeFixture CheckVariableTree() {
    TreeFixture t;
    t.sequences[1] = {{{"Action to run on match", 2}, {"Action to run if no match", 3}}, {}};
    t.sequences[2] = {{}, {{"Actions", 4}}};
    t.sequences[4] = {{}};
    t.sequences[3] = {{}, {}};
    return t;
}

constexpr NodeColor kWhite{1, 1, 1, 1}, kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1};

}  // namespace

TEST(ActionNodeBuildTest, PreOrderIdsPinsLinksAndColours) {
    const std::vector<ActionNode> nodes = BuildActionNodes(CheckVariableTree(), 1);
    struct Row {
        uint64_t sequence;
        int32_t index;
        uint64_t id;
        NodeColor color;
        int32_t previous, next;
        std::vector<std::pair<uint64_t, uint64_t>> pins;  // id, first node
        std::vector<std::array<uint64_t, 3>> links;       // id, a, b
    };
    const std::vector<Row> expected = {
        {1, 0, 0, kWhite, -1, 6, {{3, 1}, {17, 4}}, {{7, 3, 5}, {21, 17, 19}}},
        {2, 0, 4, kRed, -1, 2, {}, {}},
        {2, 1, 8, kGreen, 1, -1, {{11, 3}}, {{15, 11, 13}, {16, 9, 6}}},
        {4, 0, 12, kGreen, -1, -1, {}, {}},
        {3, 0, 18, kBlue, -1, 5, {}, {}},
        {3, 1, 22, kBlue, 4, -1, {}, {{25, 23, 20}}},
        {1, 1, 26, kWhite, 0, -1, {}, {{29, 27, 2}}},
    };
    ASSERT_EQ(nodes.size(), expected.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        const ActionNode& n = nodes[i];
        const Row& e = expected[i];
        EXPECT_EQ(n.sequence, e.sequence) << i;
        EXPECT_EQ(n.index, e.index) << i;
        EXPECT_EQ(n.nodeId, e.id) << i;
        EXPECT_EQ(n.inputPin, e.id + 1) << i;
        EXPECT_EQ(n.outputPin, e.id + 2) << i;
        EXPECT_EQ(n.color, e.color) << i;
        EXPECT_EQ(n.previous, e.previous) << i;
        EXPECT_EQ(n.next, e.next) << i;
        ASSERT_EQ(n.listPins.size(), e.pins.size()) << i;
        for (size_t p = 0; p < e.pins.size(); ++p) {
            EXPECT_EQ(n.listPins[p].id, e.pins[p].first) << i;
            EXPECT_EQ(n.listPins[p].firstNode, int32_t(e.pins[p].second)) << i;
        }
        ASSERT_EQ(n.links.size(), e.links.size()) << i;
        for (size_t l = 0; l < e.links.size(); ++l) {
            EXPECT_EQ(n.links[l].id, e.links[l][0]) << i;
            EXPECT_EQ(n.links[l].a, e.links[l][1]) << i;
            EXPECT_EQ(n.links[l].b, e.links[l][2]) << i;
        }
    }
    EXPECT_EQ(nodes[0].listPins[0].label, "Action to run on match");
    EXPECT_EQ(nodes[0].listPins[1].label, "Action to run if no match");
}

TEST(ActionNodeBuildTest, MissingEmptyAndLoopingListsGetNoPin) {
    TreeFixture t;
    // 1 holds 2; 2's action names a missing list, an empty one, its parent
    // and itself: a scene file can make such loops.
    t.sequences[1] = {{{"Child", 2}}};
    t.sequences[2] = {{{"Missing", 9}, {"Empty", 5}, {"Parent", 1}, {"Self", 2}}};
    t.sequences[5] = {};
    const std::vector<ActionNode> nodes = BuildActionNodes(t, 1);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].listPins.size(), 1u);
    EXPECT_TRUE(nodes[1].listPins.empty());

    EXPECT_TRUE(BuildActionNodes(t, 5).empty());
    EXPECT_TRUE(BuildActionNodes(t, 77).empty());
}

TEST(ActionNodeLayoutTest, ChildListsGetColumnsAndTheNextActionGoesBelowTheDeepest) {
    const TreeFixture tree = CheckVariableTree();
    const std::vector<ActionNode> nodes = BuildActionNodes(tree, 1);
    std::map<uint64_t, std::pair<float, float>> placed;
    LayoutNodes(
        nodes, [](uint64_t id) { return std::array<float, 2>{id == 0 ? 160.0f : 100.0f, 50.0f}; },
        [&](uint64_t id, float x, float y) { placed[id] = {x, y}; });
    const std::map<uint64_t, std::pair<float, float>> expected = {
        {0, {-80, 0}},      // root, centred on x = 0
        {4, {250, 82}},     // "on match" at x + 300, below the node
        {8, {250, 164}},
        {12, {550, 246}},   // its last action's own list
        {18, {550, 82}},    // "no match" at x + 600, below the node
        {22, {550, 164}},
        {26, {-50, 328}},   // below the deepest child
    };
    EXPECT_EQ(placed, expected);
}

TEST(ActionNodeLayoutTest, EmptyTreePlacesNothing) {
    int calls = 0;
    LayoutNodes({}, [&](uint64_t) { ++calls; return std::array<float, 2>{1, 1}; },
                [&](uint64_t, float, float) { ++calls; });
    EXPECT_EQ(calls, 0);
}
