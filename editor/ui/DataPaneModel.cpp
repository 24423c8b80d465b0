/*
 * Holds the logic behind the data tabs (objects, layers, variables, lists and text databases)
 * apart from the drawing. Layer, variable and list rows are put into a FolderTree, and after it
 * has been edited CollectItems flattens it into parallel arrays of ids and paths, from which the
 * new order is made. An item's id in those trees is an index into the rows it was built from, so
 * the same rows must be given when the tree is read back. Folders are kept by placeholder items
 * with a negative id, which come back as folder records.
 */
#include "editor/ui/DataPaneModel.h"
#include "editor/ui/FolderTree.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "editor/ui/FolderTree.h"
#include "engine/scene/Scene.h"
#include "engine/text/TextDatabase.h"
#include "engine/text/TextDatabaseManager.h"

namespace PL {

// ---- Objects tab ----

void BuildObjectTree(const SceneObjectRow* rows, int32_t count, ObjectTree& tree) {
    // Cleared before the input is checked, so null or empty rows leave an empty tree and not the
    // last one.
    tree.nodes.clear();
    tree.roots.clear();
    if (!rows || count <= 0) return;
    const size_t n = size_t(count);
    // Sized once, before a node's address is taken: roots, parents and children point into this
    // vector, so it must not grow afterwards. The nodes also point at the caller's rows, which
    // have to outlive the tree.
    tree.nodes.resize(n);
    std::unordered_map<uint64_t, size_t> byId;
    byId.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        tree.nodes[i].row = &rows[i];
        // emplace keeps the first row of a repeated id, so children of that id are attached to the
        // first one.
        byId.emplace(rows[i].objectId, i);
    }
    // The listed parent of each row, or none.
    std::vector<int64_t> up(n, -1);
    for (size_t i = 0; i < n; ++i) {
        if (rows[i].parentId == 0) continue;
        const auto it = byId.find(rows[i].parentId);
        // A row naming itself as parent, or a parent that is not listed, keeps -1 and becomes a
        // root.
        if (it != byId.end() && it->second != i) up[i] = int64_t(it->second);
    }
    // A scene file may name parents in a cycle: every row on one becomes a
    // root. Each row is walked once (0 not seen, 1 on this walk, 2 done).
    std::vector<uint8_t> state(n, 0);
    std::vector<size_t> path;
    for (size_t start = 0; start < n; ++start) {
        path.clear();
        int64_t at = int64_t(start);
        while (at >= 0 && state[size_t(at)] == 0) {
            state[size_t(at)] = 1;
            path.push_back(size_t(at));
            at = up[size_t(at)];
        }
        // Example: A's parent is B, B's is C and C's is B. The walk from A gives the path A, B, C
        // and meets B again, so B and C become roots while A stays a child of B.
        if (at >= 0 && state[size_t(at)] == 1) {
            // `at` is on this walk: it and the rows after it form the cycle.
            auto from = std::find(path.begin(), path.end(), size_t(at));
            for (auto it = from; it != path.end(); ++it) up[*it] = -1;
        }
        // Marked done, so a later walk that runs into these rows stops there and does not take
        // them for a cycle of its own.
        for (size_t i : path) state[i] = 2;
    }
    for (size_t i = 0; i < n; ++i) {
        ObjectTreeNode& node = tree.nodes[i];
        if (up[i] < 0) {
            tree.roots.push_back(&node);
        } else {
            node.parent = &tree.nodes[size_t(up[i])];
            node.parent->children.push_back(&node);
        }
    }
}

// A match also shows its ancestors, so that the row can be reached in the tree, but not its
// children. The parent links must be free of cycles, which BuildObjectTree sees to.
void ApplyObjectFilter(ObjectTree& tree, const std::string& filter) {
    const bool all = filter.empty();
    for (ObjectTreeNode& node : tree.nodes) node.matches = all;
    if (all) return;
    for (ObjectTreeNode& node : tree.nodes) {
        if (!ContainsIgnoreCase(node.row->name ? node.row->name : "", filter.c_str())) continue;
        // Up to the first ancestor already shown: each node is marked once.
        for (ObjectTreeNode* p = &node; p && !p->matches; p = p->parent) p->matches = true;
    }
}

// ---- Layers tab ----

namespace {
constexpr uint64_t kNoObject = ~uint64_t(0);

// "a/b/c" gives "a/b" and "a" gives an empty string, so calling it repeatedly climbs to the top
// and ends there.
std::string ParentOf(const std::string& path) {
    const size_t cut = path.rfind('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}
} // namespace

// A folder is recorded among the objects as a row with all bits set in both ids; its path is in
// the name and not in layerPath.
bool IsLayerFolderRow(const SceneObjectRow& row) { return row.objectId == kNoObject && row.parentId == kNoObject; }

// The result points into rows, with the highest layer first. A null or empty filter keeps the
// whole list, and a row without a name is filtered as an empty text.
std::vector<const SceneObjectRow*> SelectLayerRows(const SceneObjectRow* rows, int32_t count, const char* filter) {
    std::vector<const SceneObjectRow*> shown;
    if (!rows || count <= 0) return shown;
    shown.reserve(size_t(count));
    const bool all = !filter || !*filter;
    for (int32_t i = 0; i < count; ++i)
        if (all || ContainsIgnoreCase(rows[i].name ? rows[i].name : "", filter)) shown.push_back(&rows[i]);
    // Equal layers keep the scene's order, so the rows do not swap from frame to frame.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const SceneObjectRow* a, const SceneObjectRow* b) { return a->layer > b->layer; });
    return shown;
}

// Drops empty parts, so "/a//b/" and "a/b" become the same key; BuildLayerTree relies on this to
// find a folder it has already made.
std::string NormalLayerPath(const char* path) {
    std::string out;
    for (const std::string& part : FolderTree::SplitPath(path)) {
        if (part.empty()) continue;
        if (!out.empty()) out += '/';
        out += part;
    }
    return out;
}

// Expects a tree with nothing but its root, as the folder map starts with the root alone. Object
// items carry their index in rows as id, and placeholders keep the node's default id.
void BuildLayerTree(FolderTree& tree, const std::vector<const SceneObjectRow*>& rows) {
    // Paths are normalised, so the map knows every folder made here and no
    // sibling list is scanned: AddItem's duplicate test would make a folder
    // of n rows cost n * n.
    std::unordered_map<std::string, FolderTreeNode*> folders;
    folders.emplace(std::string(), tree.root);
    const auto append = [&tree](FolderTreeNode* parent, FolderTreeNode* node) {
        node->parent = parent;
        parent->children.push_back(node);
        tree.nodes.push_back(node);
        return node;
    };
    // A lambda cannot name itself, so it is passed in as self. Parents are made first: "a/b" asks
    // for "a", which asks for the empty path, and that is already in the map.
    const auto folderAt = [&](const std::string& path, const auto& self) -> FolderTreeNode* {
        if (auto it = folders.find(path); it != folders.end()) return it->second;
        FolderTreeNode* parent = self(ParentOf(path), self);
        FolderTreeNode* node = new FolderTreeNode;
        // For a top-level path rfind gives npos, and npos + 1 wraps to 0, so the whole path is the
        // name.
        node->name = path.substr(path.rfind('/') + 1);
        append(parent, node);
        folders.emplace(path, node);
        return node;
    };
    const auto tag = [&](const std::string& path) {
        // The placeholder sits in a subfolder named by the tag, so "a" gets an item under "a/"
        // plus the tag. That subfolder is in the map after the first time, which prevents a second
        // placeholder.
        const std::string tagPath = path + "/" + kLayerFolderTag;
        if (folders.count(tagPath)) return;
        FolderTreeNode* item = new FolderTreeNode;
        item->kind = 0;
        append(folderAt(tagPath, folderAt), item);
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const SceneObjectRow& row = *rows[i];
        if (IsLayerFolderRow(row)) {
            const std::string path = NormalLayerPath(row.name);
            if (!path.empty()) tag(path);
            continue;
        }
        const std::string path = NormalLayerPath(row.layerPath);
        FolderTreeNode* item = new FolderTreeNode;
        item->kind = 0;
        item->id = int32_t(i);
        append(folderAt(path, folderAt), item);
        // The folder and each one above it get a placeholder: for "a/b" first "a/b", then "a".
        // They stay recorded even if their last object is moved away.
        for (std::string p = path; !p.empty(); p = ParentOf(p)) tag(p);
    }
    tree.changed = 1;
}

// Flattens the tree into object ids and folder paths, lowest layer first. With group ids given,
// the tree must hold an entry of id -2 that marks where the group goes, as the members are written
// only there.
LayerOrder BuildLayerOrder(const FolderTree& tree, const std::vector<const SceneObjectRow*>& rows,
                           const std::string& groupName, const std::vector<uint64_t>& groupIds) {
    std::vector<int32_t> ids;
    std::vector<std::string> paths;
    tree.CollectItems(ids, paths, "");
    const auto isObject = [&rows](int32_t id) {
        return id >= 0 && size_t(id) < rows.size() && !IsLayerFolderRow(*rows[size_t(id)]);
    };
    if (!groupIds.empty()) {
        std::unordered_map<uint64_t, size_t> entryOf;
        for (size_t k = 0; k < ids.size(); ++k)
            if (isObject(ids[k])) entryOf.emplace(rows[size_t(ids[k])]->objectId, k);
        std::vector<uint8_t> taken(ids.size(), 0);
        std::vector<size_t> members;
        for (uint64_t id : groupIds) {
            auto it = entryOf.find(id);
            // Ids that are not in the tree and repeated ids are passed over, so a member is moved
            // once.
            if (it == entryOf.end() || taken[it->second]) continue;
            taken[it->second] = 1;
            members.push_back(it->second);
        }
        std::vector<int32_t> groupedIds;
        std::vector<std::string> groupedPaths;
        // Example: entries 0, 1, -2, 2 with rows 0 and 2 grouped become 1, -1, 0, 2: the
        // placeholder of the new folder, then its members in the order of groupIds.
        for (size_t k = 0; k < ids.size(); ++k) {
            if (taken[k]) continue;
            if (ids[k] != -2) {
                groupedIds.push_back(ids[k]);
                groupedPaths.push_back(std::move(paths[k]));
                continue;
            }
            // The group's own entry, as a placeholder of the new folder.
            groupedIds.push_back(-1);
            groupedPaths.push_back(groupName + "/" + kLayerFolderTag);
            for (size_t m : members) {
                groupedIds.push_back(ids[m]);
                groupedPaths.push_back(groupName);
            }
        }
        ids.swap(groupedIds);
        paths.swap(groupedPaths);
    }
    LayerOrder order;
    order.ids.reserve(ids.size());
    order.paths.reserve(ids.size());
    // A merge or a group renamed to nothing can leave two placeholders of one
    // folder: the folder is recorded once, at the first (the highest).
    std::unordered_set<std::string> recorded;
    std::vector<uint8_t> keep(ids.size(), 0);
    for (size_t k = 0; k < ids.size(); ++k) {
        if (ids[k] == -1) {
            // Cuts the tag off, so "a/b/" plus the tag becomes "a/b". A placeholder without a
            // folder above it has nothing to record and is dropped.
            paths[k] = ParentOf(paths[k]);
            keep[k] = !paths[k].empty() && recorded.insert(paths[k]).second;
        } else {
            // Also drops an id of -2 left when there is no group, and indices outside rows.
            keep[k] = isObject(ids[k]);
        }
    }
    // The tree runs from the highest layer down, and this loop turns it round. The test with k--
    // ends at 0 without wrapping the unsigned index.
    for (size_t k = ids.size(); k-- > 0;) {
        if (!keep[k]) continue;
        order.ids.push_back(ids[k] == -1 ? kNoObject : rows[size_t(ids[k])]->objectId);
        order.paths.push_back(std::move(paths[k]));
    }
    return order;
}

// Returns the full path and not just the name: with "New Folder" and "New Folder 2" under "a", the
// result is "a/New Folder 3".
std::string NewLayerGroupName(const FolderTree& tree, const std::string& parent) {
    const std::string prefix = parent.empty() ? std::string() : parent + "/";
    std::string name = prefix + "New Folder";
    for (int j = 2; j <= 99 && tree.FindFolder(name.c_str()); ++j) name = prefix + "New Folder " + std::to_string(j);
    return name;
}

// Returns false when there is nothing to do or the name is refused; newPath may be null and is
// written only on success. An empty text moves the contents up into the parent, which dissolves
// the group.
bool LayerGroupRenamePath(const std::string& parent, const std::string& oldPath, const char* typed,
                          std::string* newPath) {
    const std::string text = typed ? typed : "";
    std::string path;
    if (text.empty()) {
        path = parent;
    } else {
        if (!IsValidFolderName(text.c_str())) return false;
        // The tag is reserved for placeholders; a user's folder of that name would be taken for
        // one when the order is read back.
        for (const std::string& part : FolderTree::SplitPath(text.c_str()))
            if (part == kLayerFolderTag) return false;
        path = parent.empty() ? text : parent + "/" + text;
    }
    // An unchanged path needs no rename, and a folder cannot be moved into itself.
    if (path == oldPath || FolderTree::IsPathUnder(path.c_str(), oldPath.c_str())) return false;
    if (newPath) *newPath = path;
    return true;
}

// ---- Variables ----

const char* const kEmptyFolderName = "__EMPTY_FOLDER__";

// The pointers are borrowed from names, so they hold only while this object lives and names is not
// changed.
std::vector<const char*> VariableOrder::Names() const {
    std::vector<const char*> out;
    out.reserve(names.size());
    for (const std::string& n : names) out.push_back(n.c_str());
    return out;
}

void BuildVariableTree(FolderTree& tree, const std::vector<VariableRow>& rows) {
    const std::string placeholder = std::string("/") + kEmptyFolderName;
    for (size_t k = 0; k < rows.size(); ++k) {
        const std::string& name = rows[k].name;
        if (rows[k].id == 0) {
            tree.AddItem((name + placeholder).c_str(), -1);
            continue;
        }
        tree.AddItem(name.c_str(), int32_t(k));
        // For "a/b/c" this adds placeholders to "a/b" and then "a". The test cut > 0 stops at a
        // leading slash and keeps cut - 1 from wrapping.
        for (size_t cut = name.rfind('/'); cut != std::string::npos && cut > 0; cut = name.rfind('/', cut - 1)) {
            tree.AddItem((name.substr(0, cut) + placeholder).c_str(), -1);
        }
    }
}

VariableOrder VariableOrderOfRows(const std::vector<VariableRow>& rows) {
    VariableOrder order;
    for (const VariableRow& row : rows) {
        order.ids.push_back(row.id);
        order.names.push_back(row.name);
    }
    return order;
}

// Reverses BuildVariableTree: a placeholder loses its last part and becomes a folder record with
// id 0, while a variable gets its id from rows and its name from its present path. Indices past
// the end of rows are dropped.
VariableOrder VariableOrderOfTree(const FolderTree& tree, const std::vector<VariableRow>& rows) {
    std::vector<int32_t> items;
    std::vector<std::string> paths;
    tree.CollectItems(items, paths, "");
    VariableOrder order;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i] < 0) {
            const size_t cut = paths[i].rfind('/');
            order.ids.push_back(0);
            order.names.push_back(cut == std::string::npos ? std::string() : paths[i].substr(0, cut));
        } else if (size_t(items[i]) < rows.size()) {
            order.ids.push_back(rows[size_t(items[i])].id);
            order.names.push_back(paths[i]);
        }
    }
    return order;
}

// Returns the bare name, although the test uses the full path. The numbers start at 2, after the
// plain "New folder".
std::string NewVariableFolderName(const FolderTree& tree, const std::string& parentPath) {
    const std::string prefix = parentPath.empty() ? std::string() : parentPath + "/";
    std::string name = "New folder";
    for (int n = 2; tree.FindFolder((prefix + name).c_str()); ++n) name = "New folder " + std::to_string(n);
    return name;
}

// An empty set means either no filter or no match, so the caller has to look at the filter to tell
// them apart.
std::set<std::string> ShownVariablePaths(const std::vector<VariableRow>& rows, const char* filter) {
    std::set<std::string> shown;
    if (!filter || !*filter) return shown;
    for (const VariableRow& row : rows) {
        if (!ContainsIgnoreCase(row.name.c_str(), filter)) continue;
        shown.insert(row.name);
        // Adds the folders above a match so that it can be reached: "a/b/c" also brings in "a" and
        // "a/b".
        for (size_t cut = row.name.find('/'); cut != std::string::npos; cut = row.name.find('/', cut + 1))
            shown.insert(row.name.substr(0, cut));
    }
    return shown;
}

// ---- Lists ----

std::vector<const char*> ListOrder::NamePointers() const {
    std::vector<const char*> out;
    out.reserve(names.size());
    for (const std::string& name : names) out.push_back(name.c_str());
    return out;
}

std::string ListChildPath(const std::string& parent, const std::string& name) {
    return parent.empty() ? name : parent + "/" + name;
}

void BuildListTree(FolderTree& tree, const ListOrder& records) {
    for (int32_t k = 0; k < records.Count(); ++k) {
        const std::string& name = records.names[size_t(k)];
        if (records.ids[size_t(k)] == 0) {
            // A folder record without a name would put a placeholder at the top level, so it is
            // left out.
            if (!name.empty()) tree.AddItem(ListChildPath(name, kListFolderPlaceholder).c_str(), -1);
            continue;
        }
        tree.AddItem(name.c_str(), k);
        for (std::string folder = name;;) {
            const size_t slash = folder.rfind('/');
            if (slash == std::string::npos) break;
            // Shortens the path in place from one parent to the next, "a/b/c" to "a/b" to "a"; a
            // path with a leading slash ends as an empty string and stops the loop.
            folder.resize(slash);
            if (folder.empty()) break;
            tree.AddItem(ListChildPath(folder, kListFolderPlaceholder).c_str(), -1);
        }
    }
}

// Reverses BuildListTree with the same records: names come from the items' present paths, so moves
// and renames in the tree are carried over, and folders become records with id 0.
ListOrder ListOrderOf(const FolderTree& tree, const ListOrder& records) {
    std::vector<int32_t> items;
    std::vector<std::string> paths;
    tree.CollectItems(items, paths, "");
    ListOrder out;
    out.ids.reserve(items.size());
    out.names.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const int32_t k = items[i];
        if (k < 0) {
            const size_t slash = paths[i].rfind('/');
            out.ids.push_back(0);
            out.names.push_back(slash == std::string::npos ? std::string() : paths[i].substr(0, slash));
        } else if (k < records.Count()) {
            out.ids.push_back(records.ids[size_t(k)]);
            out.names.push_back(paths[i]);
        }
    }
    return out;
}

std::string NewListFolderName(const FolderTree& tree, const std::string& parent) {
    std::string name = "New folder";
    for (int32_t n = 2; tree.FindFolder(ListChildPath(parent, name).c_str()); ++n)
        name = "New folder " + std::to_string(n);
    return name;
}

// Accepts valid UTF-8 without a zero byte; empty data passes.
bool IsListText(const char* data, size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size;) {
        const unsigned char c = p[i];
        if (c == 0) return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        // min is the smallest code point that needs the sequence's length. C3 A9 decodes to 0xE9,
        // not below 0x80, and passes; C0 AF decodes to 0x2F, which fits in one byte, and is
        // refused.
        uint32_t min = 0, code = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2, min = 0x80, code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, min = 0x800, code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, min = 0x10000, code = c & 0x07;
        } else {
            return false;
        }
        // Refuses a sequence cut off by the end of the data before its missing bytes are read.
        if (i + length > size) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            code = code << 6 | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

// ---- Text databases ----

namespace {
char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
} // namespace

// Without a key the result is empty even when a folder is given; otherwise "menu" and "start" give
// "menu/start".
std::string TextDBFullName(const char* folder, const char* key) {
    if (!key) return "";
    std::string name = folder ? folder : "";
    if (!name.empty()) name += '/';
    return name + key;
}

// The filter must match from the start of the full name, folder included: "me" shows "menu/start"
// but "start" does not. An empty filter shows everything.
bool TextDBFilterShows(const std::string& fullName, const std::string& filter) {
    if (filter.size() > fullName.size()) return false;
    for (size_t i = 0; i < filter.size(); ++i)
        if (FoldAscii(fullName[i]) != FoldAscii(filter[i])) return false;
    return true;
}

int TextDBCompareNames(const std::string& a, const std::string& b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        // Compared as unsigned, so bytes from 0x80 up sort after ASCII whether or not char is
        // signed. When one name is the start of the other, the shorter comes first.
        const unsigned char x = static_cast<unsigned char>(FoldAscii(a[i]));
        const unsigned char y = static_cast<unsigned char>(FoldAscii(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Works on its own copy of the names and returns the exchanges, which must be replayed in this
// order. For "c", "a", "b" they are (0, 1), giving "a", "c", "b", and then (1, 2), giving "a",
// "b", "c".
std::vector<std::pair<int32_t, int32_t>> TextDBSortSwaps(std::vector<std::string> names) {
    // Each later child is compared with every earlier one and exchanged with
    // any greater: after step k the first k + 1 children are in order.
    std::vector<std::pair<int32_t, int32_t>> swaps;
    for (size_t k = 1; k < names.size(); ++k)
        for (size_t m = 0; m < k; ++m)
            if (TextDBCompareNames(names[m], names[k]) > 0) {
                std::swap(names[m], names[k]);
                swaps.emplace_back(int32_t(m), int32_t(k));
            }
    return swaps;
}

// A name is also taken when it appears only as the parent of a listed folder. The added slash
// keeps "New folder 10" from blocking "New folder 1".
std::string TextDBNewFolderName(const std::vector<std::string>& folders) {
    for (int32_t n = 1;; ++n) {
        const std::string name = "New folder " + std::to_string(n);
        bool taken = false;
        for (const std::string& folder : folders)
            if (folder == name || folder.rfind(name + "/", 0) == 0) {
                taken = true;
                break;
            }
        if (!taken) return name;
    }
}

// An empty result means the name is accepted; otherwise it is the text of the refusal.
std::string TextDatabaseNameRefusal(const char* name, const std::vector<std::string>& present) {
    // Each present database reads the file its name gives.
    std::vector<std::pair<std::string, std::string>> files;
    files.reserve(present.size());
    for (const std::string& each : present) files.emplace_back(each, std::string());
    return TextDatabaseManager::NameRefusal(name, files);
}

bool IsValidTextDatabaseName(const char* name, const std::vector<std::string>& present) {
    return TextDatabaseNameRefusal(name, present).empty();
}

// Both id lists must name each entry from 0 to entryCount - 1 once. Use out only when the result
// is true, because a failure part way leaves it partly filled.
bool TextDBMakeOrder(const std::vector<int32_t>& beforeIds, const std::vector<std::string>& beforePaths,
                     const std::vector<int32_t>& afterIds, const std::vector<std::string>& afterPaths,
                     int32_t entryCount, TextDBOrder& out) {
    out = TextDBOrder();
    if (entryCount <= 0 || beforeIds.size() != size_t(entryCount) || afterIds.size() != size_t(entryCount) ||
        beforePaths.size() != beforeIds.size() || afterPaths.size() != afterIds.size())
        return false;
    out.positions.assign(size_t(entryCount), -1);
    out.folders.assign(size_t(entryCount), std::string());
    std::vector<uint8_t> seen(size_t(entryCount), 0);
    for (size_t i = 0; i < beforeIds.size(); ++i) {
        const int32_t e = beforeIds[i];
        // With the length already checked, refusing repeats and ids out of range is enough to
        // prove that no entry is missing.
        if (e < 0 || e >= entryCount || seen[size_t(e)]) return false;
        seen[size_t(e)] = 1;
        out.folders[size_t(e)] = beforePaths[i];
    }
    for (size_t i = 0; i < afterIds.size(); ++i) {
        const int32_t e = afterIds[i];
        if (e < 0 || e >= entryCount || out.positions[size_t(e)] >= 0) return false;
        // positions is the inverse of afterIds: for 2, 0, 1 entry 2 gets position 0, entry 0 gets
        // 1 and entry 1 gets 2. The initial -1 shows that an entry has not been placed yet.
        out.positions[size_t(e)] = int32_t(i);
    }
    out.newOrder = afterIds;
    out.newFolders = afterPaths;
    return true;
}

} // namespace PL
