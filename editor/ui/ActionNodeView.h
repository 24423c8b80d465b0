// The node view of an action editor as plain data: one node per action of a
// sequence tree in pre-order, with the ids, pins, links and colours the
// canvas draws, and the automatic layout of the nodes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace PL {

using NodeColor = std::array<float, 4>;

struct ActionNodePin {
    uint64_t id = 0;
    std::string label;
    uint64_t sequence = 0;
    int32_t firstNode = -1;  // the list's first action in the node vector
};

struct ActionNodeLink {
    uint64_t id = 0;
    uint64_t a = 0;  // drawn from pin b to pin a
    uint64_t b = 0;
};

struct ActionNode {
    uint64_t sequence = 0;
    int32_t index = 0;
    uint64_t nodeId = 0, inputPin = 0, outputPin = 0;
    std::vector<ActionNodePin> listPins;
    std::vector<ActionNodeLink> links;
    NodeColor color{1, 1, 1, 1};
    int32_t previous = -1, next = -1;
};

// What the build reads of the action sequences; the pane reads the editor's
// commands, a test a hand-made tree.
class ActionTreeSource {
public:
    struct ChildList {
        std::string label;
        uint64_t sequence = 0;
    };
    virtual ~ActionTreeSource() = default;
    // Number of actions, or 0 for a sequence that does not exist.
    virtual int32_t ActionCount(uint64_t sequence) const = 0;
    // The action's child-list fields, in field order.
    virtual std::vector<ChildList> ChildLists(uint64_t sequence, int32_t index) const = 0;
};

// Colours of child lists, taken by the running list count.
constexpr std::array<NodeColor, 4> kNodeListPalette = {
    NodeColor{1, 0, 1, 1}, NodeColor{1, 0, 0, 1}, NodeColor{0, 1, 0, 1}, NodeColor{0, 0, 1, 1}};

// Ids come from one counter from 0: a node takes n, its pins n + 1 and n + 2,
// then its list pins and links take the next ones. A child list that is
// missing, empty or already on the path from the root (a scene file can make
// a list hold its own ancestor) gets no pin.
std::vector<ActionNode> BuildActionNodes(const ActionTreeSource& source, uint64_t rootSequence);

constexpr float kNodeRowGap = 32.0f;
constexpr float kNodeColumnStep = 300.0f;

// Places each chain top down, centred on its column; the k-th child list of
// a node goes k columns to the right, starting below the node, and the next
// action goes below the deepest child.
void LayoutNodes(const std::vector<ActionNode>& nodes,
                 const std::function<std::array<float, 2>(uint64_t nodeId)>& sizeOf,
                 const std::function<void(uint64_t nodeId, float x, float y)>& setPosition);

}  // namespace PL
