#include "editor/ui/DataPaneModel.h"
#include "editor/ui/FolderTree.h"

namespace PL {

// ---- Objects tab ----

// ---- Layers tab ----

// ---- Variables ----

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
            if (!name.empty()) tree.AddItem(ListChildPath(name, kListFolderPlaceholder).c_str(), -1);
            continue;
        }
        tree.AddItem(name.c_str(), k);
        for (std::string folder = name;;) {
            const size_t slash = folder.rfind('/');
            if (slash == std::string::npos) break;
            folder.resize(slash);
            if (folder.empty()) break;
            tree.AddItem(ListChildPath(folder, kListFolderPlaceholder).c_str(), -1);
        }
    }
}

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

} // namespace PL
