#pragma once
// An ordered tree of named folders whose leaves are integer item ids: the
// model behind every table pane that groups rows in folders. Panes rebuild it
// every frame from '/'-separated names, let the author reorder it, and read
// the order back with CollectItems. Plain C++: no interface library here.
#include <cstdint>
#include <string>
#include <vector>

namespace PL {

struct FolderTreeNode {
    FolderTreeNode* parent = nullptr;
    std::vector<FolderTreeNode*> children;
    std::string name;
    int32_t id = -1;
    int32_t kind = 1; // 0 item, 1 folder
};

class FolderTree {
public:
    FolderTree();
    ~FolderTree();
    FolderTree(const FolderTree&) = delete;
    FolderTree& operator=(const FolderTree&) = delete;

    void Swap(FolderTree& other);
    // Adds an item, creating missing folders; index < 0 or past the end
    // appends. A second item of the same id in one folder is not added (the
    // existing one is returned).
    FolderTreeNode* AddItem(const char* folderPath, int32_t id, int32_t index = -1);
    // Only folders match a path component: an item never lies on a path.
    FolderTreeNode* FindFolder(const char* path) const;
    FolderTreeNode* FindOrCreateFolder(const char* path);
    void MoveItem(int32_t id, const char* sourcePath, const char* targetPath, int32_t index);
    // 1 when refused because the new parent lies inside the folder.
    int32_t MoveFolder(const char* folderPath, const char* newParentPath, int32_t index);
    // Moves every child of the old folder into the folder at the new path
    // (a merge when that exists). 1 when refused because the new path lies
    // inside the old folder.
    int32_t RenameFolder(const char* oldPath, const char* newPath);
    void RemoveItem(int32_t id, const char* folderPath);

    int32_t GetChildCount(const char* folderPath) const;
    bool IsChildFolder(const char* folderPath, int32_t index) const;
    const char* GetChildName(const char* folderPath, int32_t index) const;
    int32_t GetChildId(const char* folderPath, int32_t index) const;
    void GetChildPath(const char* folderPath, int32_t index, std::string& out) const;
    void GetParentPath(const char* path, std::string& out) const;
    void SwapChildren(const char* folderPath, int32_t a, int32_t b);
    // Appends (never clears) every item below the start folder, depth first,
    // with the path of the folder holding it.
    void CollectItems(std::vector<int32_t>& ids, std::vector<std::string>& paths, const char* startPath) const;
    // The same, first appending the start folder itself (id -1) when its path is not empty.
    void CollectAll(std::vector<int32_t>& ids, std::vector<std::string>& paths, const char* startPath) const;
    std::string Dump() const;

    static std::vector<std::string> SplitPath(const char* path);
    static std::string GetNodePath(const FolderTreeNode* node);
    static bool IsPathUnder(const char* inner, const char* outer);

    std::vector<FolderTreeNode*> nodes;
    FolderTreeNode* root = nullptr;
    uint8_t changed = 0;

private:
    FolderTreeNode* FindChildPath(FolderTreeNode* node, const std::vector<std::string>& parts, size_t depth) const;
    FolderTreeNode* ChildAt(const char* folderPath, int32_t index) const;
    static void DetachChild(FolderTreeNode* node);
    // Takes the folder's first item of that id out and frees it; the folder,
    // or null when it or the item is missing.
    FolderTreeNode* DeleteItem(const char* folderPath, int32_t id);
    void DeleteNode(FolderTreeNode* node);
    void PruneEmptyFolders(FolderTreeNode* node);
    void CollectBelow(const FolderTreeNode* folder, std::vector<int32_t>& ids, std::vector<std::string>& paths) const;
};

// A typed folder name: not empty, no leading or trailing '/', no "//".
bool IsValidFolderName(const char* text);
std::string ToLowerCopy(const char* text);
// Byte-wise case-insensitive substring test; an empty needle always matches.
bool ContainsIgnoreCase(const char* haystack, const char* needle);

} // namespace PL
