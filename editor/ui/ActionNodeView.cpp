/*
 * Turns an action sequence tree into a flat vector of nodes and then gives the nodes their
 * positions. BuildActionNodes seeds the path with the root sequence and calls NodeBuilder::Build
 * for each root action, which recurses into the child lists. LayoutNodes later walks the finished
 * vector through the next and firstNode indices. These relations are vector indices, not pointers,
 * so the vector must keep its order between the two steps.
 */
#include "editor/ui/ActionNodeView.h"

#include <algorithm>

namespace PL {

namespace {

struct NodeBuilder {
    const ActionTreeSource& source;
    std::vector<ActionNode> nodes;
    std::vector<uint64_t> path;  // sequences from the root to the current one
    uint64_t counter = 0;
    uint32_t lists = 0;

    int32_t Build(uint64_t sequence, int32_t index, int32_t previous) {
        const int32_t at = int32_t(nodes.size());
        // This reference holds only until a recursive Build grows the vector and may move its
        // storage, so the code from the loop on goes through nodes[size_t(at)] instead.
        ActionNode& node = nodes.emplace_back();
        node.sequence = sequence;
        node.index = index;
        node.nodeId = counter;
        node.inputPin = counter + 1;
        node.outputPin = counter + 2;
        counter += 3;
        node.previous = previous;
        if (previous >= 0) nodes[size_t(previous)].next = at;

        for (const ActionTreeSource::ChildList& child : source.ChildLists(sequence, index)) {
            const int32_t count = source.ActionCount(child.sequence);
            if (count <= 0) continue;
            if (std::find(path.begin(), path.end(), child.sequence) != path.end()) continue;
            const size_t pinAt = nodes[size_t(at)].listPins.size();
            nodes[size_t(at)].listPins.push_back({counter++, child.label, child.sequence, -1});
            ++lists;
            path.push_back(child.sequence);
            int32_t prev = -1;
            for (int32_t j = 0; j < count; ++j) {
                const int32_t c = Build(child.sequence, j, prev);
                // The count is read after the child's own subtree is built. An action of the first
                // list with no lists below it gets palette entry 1, red, as lists became 1 before
                // the loop.
                nodes[size_t(c)].color = kNodeListPalette[lists % 4];
                if (prev < 0) {
                    nodes[size_t(at)].listPins[pinAt].firstNode = c;
                    const uint64_t pin = nodes[size_t(at)].listPins[pinAt].id;
                    nodes[size_t(at)].links.push_back({counter++, pin, nodes[size_t(c)].inputPin});
                } else {
                    nodes[size_t(c)].links.push_back({counter++, nodes[size_t(c)].inputPin, nodes[size_t(prev)].outputPin});
                }
                prev = c;
            }
            path.pop_back();
        }
        return at;
    }
};

// Returns the y below the whole chain. With y 0 and a node 50 high, its child lists start at 82,
// and so does the next action unless a child chain reaches deeper; then it starts below that
// chain.
float LayoutChain(const std::vector<ActionNode>& nodes, int32_t start, float x, float y,
                  const std::function<std::array<float, 2>(uint64_t)>& sizeOf,
                  const std::function<void(uint64_t, float, float)>& setPosition) {
    for (int32_t n = start; n >= 0 && size_t(n) < nodes.size(); n = nodes[size_t(n)].next) {
        const ActionNode& node = nodes[size_t(n)];
        const std::array<float, 2> size = sizeOf(node.nodeId);
        setPosition(node.nodeId, x - size[0] / 2.0f, y);
        y += size[1] + kNodeRowGap;
        float bottom = y;
        float k = 1.0f;
        for (const ActionNodePin& pin : node.listPins) {
            if (pin.firstNode >= 0)
                bottom = std::max(bottom, LayoutChain(nodes, pin.firstNode, x + kNodeColumnStep * k, y, sizeOf, setPosition));
            k += 1.0f;
        }
        y = bottom;
    }
    return y;
}

}  // namespace

std::vector<ActionNode> BuildActionNodes(const ActionTreeSource& source, uint64_t rootSequence) {
    NodeBuilder b{source, {}, {rootSequence}};
    const int32_t count = source.ActionCount(rootSequence);
    int32_t prev = -1;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t n = b.Build(rootSequence, i, prev);
        b.nodes[size_t(n)].color = NodeColor{1, 1, 1, 1};
        if (prev >= 0)
            b.nodes[size_t(n)].links.push_back({b.counter++, b.nodes[size_t(n)].inputPin, b.nodes[size_t(prev)].outputPin});
        prev = n;
    }
    // The move is needed because a member of a local object is not moved implicitly on return;
    // without it the whole vector would be copied.
    return std::move(b.nodes);
}

void LayoutNodes(const std::vector<ActionNode>& nodes,
                 const std::function<std::array<float, 2>(uint64_t nodeId)>& sizeOf,
                 const std::function<void(uint64_t nodeId, float x, float y)>& setPosition) {
    if (nodes.empty()) return;
    LayoutChain(nodes, 0, 0.0f, 0.0f, sizeOf, setPosition);
}

}  // namespace PL
