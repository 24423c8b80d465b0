// The folder tree: every operation checked against the tree it leaves, and
// that it still is a tree.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "editor/ui/FolderTree.h"

using namespace PL;

namespace {

// Every child's parent is its folder, no node is its own ancestor, items have
// no children, and `nodes` holds each reachable node exactly once.
void ExpectTree(const FolderTree& tree) {
    // A failed ASSERT returns from this helper alone; the calling test carries on.
    ASSERT_NE(tree.root, nullptr);
    EXPECT_EQ(tree.root->parent, nullptr);
    // A multiset keeps duplicates, so the count below can tell a node listed twice from one listed
    // once.
    std::multiset<const FolderTreeNode*> listed(tree.nodes.begin(), tree.nodes.end());
    std::set<const FolderTreeNode*> reached;
    std::vector<const FolderTreeNode*> stack{tree.root};
    while (!stack.empty()) {
        const FolderTreeNode* node = stack.back();
        stack.pop_back();
        // Stops at the first node met again. Going on would push its children once more, and a
        // cycle would never empty the stack.
        ASSERT_TRUE(reached.insert(node).second) << "node reached twice";
        EXPECT_EQ(listed.count(node), 1u) << "node not listed once";
        // Kind 0 marks an item, the sort of node that holds an id and has nothing beneath it.
        if (node->kind == 0) {
            EXPECT_TRUE(node->children.empty()) << "an item with children";
        }
        // Climbs the parent links until the null above the root. This is checked apart from the
        // walk down, because parent and children are separate links that an operation has to keep
        // in step.
        for (const FolderTreeNode* up = node->parent; up; up = up->parent) ASSERT_NE(up, node) << "own ancestor";
        for (const FolderTreeNode* child : node->children) {
            EXPECT_EQ(child->parent, node);
            stack.push_back(child);
        }
    }
    // Every reached node was found in the list once, so equal sizes leave no room for others. With
    // three nodes reached and four listed, one was cut off from the tree but not taken out of
    // `nodes`.
    EXPECT_EQ(reached.size(), tree.nodes.size()) << "nodes holds unreachable entries";
}

struct Item {
    const char* path;
    int32_t id;
};

struct Case {
    const char* what;
    std::vector<Item> items;                      // added first, in order
    // Its return value is compared with `result`; operations that return nothing give 0. It clears
    // `changed` itself where the marks left by adding `items` would hide the answer.
    std::function<int32_t(FolderTree&)> op;       // the operation under test
    // One line per node in child order, indented by one space per level, with the nameless root as
    // an empty first line. Item 5 in A/B reads as an empty line, then A after one space, B after
    // two and (data: 5) after three.
    std::string dump;                             // the tree afterwards
    // For MoveFolder and RenameFolder, 1 means refused, and 0 means done or nothing to do, as when
    // A is moved under A.
    int32_t result = 0;
    int changed = -1;                             // -1: not checked
};

} // namespace

TEST(FolderTree, EachOperationLeavesTheExpectedTree) {
    // Folders appear when a path needs them and go when a removal or move empties them, upwards
    // until one still has children; the root stays. A merge joins the children at the renamed
    // folder's place: with A(1), B(2) and C(3), renaming A to C leaves C first, holding its own 3
    // and then 1, followed by B.
    const Case cases[] = {
        {"a new tree", {}, [](FolderTree& t) { return t.GetChildCount(""); }, "\n", 0, 0},
        {"item into A/B makes both folders", {}, [](FolderTree& t) { t.AddItem("A/B", 5); return 0; },
         "\n A\n  B\n   (data: 5)\n", 0, 1},
        {"the same id twice in one folder", {{"A/B", 5}}, [](FolderTree& t) {
             // Clears the mark left by the first add, so the returned 0 shows that adding the same
             // id to the same folder again is no change.
             t.changed = 0;
             t.AddItem("A/B", 5);
             return int32_t(t.changed);
         }, "\n A\n  B\n   (data: 5)\n", 0},
        {"the same id in another folder", {{"A/B", 5}}, [](FolderTree& t) { t.AddItem("A", 5); return 0; },
         "\n A\n  B\n   (data: 5)\n  (data: 5)\n"},
        {"index 0 goes first", {{"A", 1}, {"A", 2}}, [](FolderTree& t) { t.AddItem("A", 3, 0); return 0; },
         "\n A\n  (data: 3)\n  (data: 1)\n  (data: 2)\n"},
        {"index -1 appends", {{"A", 1}, {"A", 2}}, [](FolderTree& t) { t.AddItem("A", 3, -1); return 0; },
         "\n A\n  (data: 1)\n  (data: 2)\n  (data: 3)\n"},
        {"index past the end appends", {{"A", 1}}, [](FolderTree& t) { t.AddItem("A", 3, 9); return 0; },
         "\n A\n  (data: 1)\n  (data: 3)\n"},
        {"removing the last item prunes B then A", {{"A/B", 5}},
         [](FolderTree& t) { t.RemoveItem(5, "A/B"); return t.GetChildCount(""); }, "\n", 0, 1},
        {"removing a missing item changes nothing", {{"A", 1}},
         [](FolderTree& t) { t.changed = 0; t.RemoveItem(7, "A"); t.RemoveItem(1, "Z"); return 0; },
         "\n A\n  (data: 1)\n", 0, 0},
        {"move an item to the front of its folder", {{"A", 1}, {"A", 2}, {"A", 3}},
         [](FolderTree& t) { t.MoveItem(3, "A", "A", 0); return 0; },
         "\n A\n  (data: 3)\n  (data: 1)\n  (data: 2)\n"},
        {"move an item out prunes and creates", {{"A", 1}, {"B", 2}},
         [](FolderTree& t) { t.MoveItem(1, "A", "C", 0); return 0; }, "\n B\n  (data: 2)\n C\n  (data: 1)\n", 0, 1},
        {"move of an id the folder lacks", {{"A", 1}},
         [](FolderTree& t) { t.changed = 0; t.MoveItem(9, "A", "C", 0); return 0; }, "\n A\n  (data: 1)\n", 0, 0},
        {"folder under its own child is refused", {{"A/B", 1}},
         [](FolderTree& t) { t.changed = 0; return t.MoveFolder("A", "A/B", 0); }, "\n A\n  B\n   (data: 1)\n", 1, 0},
        {"folder under its own child, spelt with a trailing slash", {{"A/B", 1}},
         [](FolderTree& t) { return t.MoveFolder("A/B/", "A/B", 0); }, "\n A\n  B\n   (data: 1)\n", 0},
        {"folder under itself does nothing", {{"A/B", 1}}, [](FolderTree& t) { return t.MoveFolder("A", "A", 0); },
         "\n A\n  B\n   (data: 1)\n"},
        {"A/B to the root front prunes A", {{"C", 2}, {"A/B", 1}},
         [](FolderTree& t) { return t.MoveFolder("A/B", "", 0); }, "\n B\n  (data: 1)\n C\n  (data: 2)\n"},
        {"folder into a new parent", {{"A", 1}, {"B", 2}},
         [](FolderTree& t) { return t.MoveFolder("A", "B/N", -1); }, "\n B\n  (data: 2)\n  N\n   A\n    (data: 1)\n"},
        {"rename in place keeps the position", {{"X", 1}, {"A", 2}, {"A", 3}, {"Y", 4}},
         [](FolderTree& t) { return t.RenameFolder("A", "C"); },
         "\n X\n  (data: 1)\n C\n  (data: 2)\n  (data: 3)\n Y\n  (data: 4)\n", 0, 1},
        {"rename onto a sibling merges", {{"A", 1}, {"B", 2}, {"C", 3}},
         [](FolderTree& t) { return t.RenameFolder("A", "C"); },
         "\n C\n  (data: 3)\n  (data: 1)\n B\n  (data: 2)\n"},
        {"rename to a path inside the old folder is refused", {{"A", 1}},
         [](FolderTree& t) { t.changed = 0; return t.RenameFolder("A", "A/B"); }, "\n A\n  (data: 1)\n", 1, 0},
        {"rename to its own parent lifts the children", {{"A/B", 1}, {"A", 2}},
         [](FolderTree& t) { return t.RenameFolder("A/B", "A"); }, "\n A\n  (data: 2)\n  (data: 1)\n"},
        {"swap two children", {{"", 1}, {"", 2}},
         [](FolderTree& t) { t.SwapChildren("", 0, 1); t.SwapChildren("", 0, 5); return 0; },
         "\n (data: 2)\n (data: 1)\n"},
        {"an empty component names an empty folder, never the item", {{"", 1}},
         [](FolderTree& t) { t.AddItem("/A", 2); return 0; }, "\n (data: 1)\n \n  A\n   (data: 2)\n"},
        {"A//B keeps its empty middle folder", {},
         [](FolderTree& t) { t.AddItem("A//B", 2); return 0; }, "\n A\n  \n   B\n    (data: 2)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FolderTree tree;
        for (const Item& item : c.items) tree.AddItem(item.path, item.id);
        // Checks the starting tree too, so that a fault in AddItem is not blamed on the operation.
        ExpectTree(tree);
        EXPECT_EQ(c.op(tree), c.result);
        EXPECT_EQ(tree.Dump(), c.dump);
        // `changed` is a mark rather than a count: renaming in place follows four adds and still
        // expects 1.
        if (c.changed >= 0) {
            EXPECT_EQ(tree.changed, c.changed);
        }
        ExpectTree(tree);
    }
}

TEST(FolderTree, LookUpsAndChildPaths) {
    FolderTree tree;
    // Gives A one child, B, which holds item 5 and then folder C with item 6.
    tree.AddItem("A/B", 5);
    tree.AddItem("A/B/C", 6);
    ASSERT_NE(tree.FindFolder("A/B"), nullptr);
    // One trailing slash is ignored, while a leading one names a folder with an empty name, which
    // this tree does not have.
    EXPECT_EQ(tree.FindFolder("A/B/"), tree.FindFolder("A/B"));
    EXPECT_EQ(tree.FindFolder("/A"), nullptr);
    EXPECT_EQ(tree.FindFolder(nullptr), tree.root);
    EXPECT_EQ(tree.FindFolder(""), tree.root);

    struct Child {
        const char* folder;
        int32_t index;
        const char* path;
        bool folderChild;
        int32_t id;
        const char* name;
    };
    // A child's path is its folder's path, a slash and its name; an item's name is empty, so its
    // path ends in the slash. Id -1 stands both for a folder and for no child at all, and the null
    // name tells the two apart.
    const Child children[] = {
        {"A/B", 0, "A/B/", false, 5, ""},
        {"A/B", 1, "A/B/C", true, -1, "C"},
        {"A/B", 2, "", false, -1, nullptr},
        {"A/B", -1, "", false, -1, nullptr},
        {"Z", 0, "", false, -1, nullptr},
    };
    for (const Child& c : children) {
        SCOPED_TRACE(std::string(c.folder) + " " + std::to_string(c.index));
        // The leftover text shows that the path is overwritten, and emptied when there is no such
        // child.
        std::string path = "junk";
        tree.GetChildPath(c.folder, c.index, path);
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(tree.IsChildFolder(c.folder, c.index), c.folderChild);
        EXPECT_EQ(tree.GetChildId(c.folder, c.index), c.id);
        const char* name = tree.GetChildName(c.folder, c.index);
        if (c.name) {
            EXPECT_STREQ(name, c.name);
        } else {
            EXPECT_EQ(name, nullptr);
        }
    }
    std::string parent;
    tree.GetParentPath("A/B/C", parent);
    EXPECT_EQ(parent, "A/B");
    // `parent` still holds "A/B" here, so this also shows that asking for the root's parent clears
    // it.
    tree.GetParentPath("", parent);
    EXPECT_EQ(parent, "");

    // Filled beforehand to show that collecting appends and leaves earlier entries alone.
    std::vector<int32_t> ids{99};
    std::vector<std::string> paths{"kept"};
    tree.CollectItems(ids, paths, "A");
    EXPECT_EQ(ids, (std::vector<int32_t>{99, 5, 6}));
    EXPECT_EQ(paths, (std::vector<std::string>{"kept", "A/B", "A/B/C"}));
    ids.clear();
    paths.clear();
    // Unlike CollectItems, this puts the starting folder first, with id -1. Folder C inside it
    // gets no entry of its own, so there is a single -1.
    tree.CollectAll(ids, paths, "A/B");
    EXPECT_EQ(ids, (std::vector<int32_t>{-1, 5, 6}));
    EXPECT_EQ(paths.front(), "A/B");

    FolderTree other;
    tree.Swap(other);
    EXPECT_EQ(tree.GetChildCount(""), 0);
    EXPECT_EQ(other.GetChildCount("A/B"), 2);
    // Both trees are checked, since the root and the node list must change hands together.
    ExpectTree(tree);
    ExpectTree(other);
}

TEST(FolderTree, FolderNamesAndFilter) {
    // Every component must have a name. AddItem is laxer: it accepts "/A" and "A//B" and makes
    // folders with empty names, so a name the user types has to pass this check first.
    const struct {
        const char* text;
        bool valid;
    } names[] = {{"a/b", true}, {"a", true}, {"", false}, {nullptr, false}, {"/a", false}, {"a/", false}, {"a//b", false}};
    for (const auto& n : names) EXPECT_EQ(IsValidFolderName(n.text), n.valid) << (n.text ? n.text : "null");
    EXPECT_TRUE(ContainsIgnoreCase("PlayerHealth", "HEAL"));
    EXPECT_FALSE(ContainsIgnoreCase("PlayerHealth", "mana"));
    EXPECT_TRUE(ContainsIgnoreCase("anything", ""));
    // Null counts as empty text on either side: it contains the empty text but not "a".
    EXPECT_TRUE(ContainsIgnoreCase(nullptr, nullptr));
    EXPECT_FALSE(ContainsIgnoreCase(nullptr, "a"));
}
