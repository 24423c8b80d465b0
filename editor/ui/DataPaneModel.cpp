#include "editor/ui/DataPaneModel.h"

#include "editor/ui/FolderTree.h"

namespace PL {

// ---- Objects tab ----

// ---- Layers tab ----

// ---- Variables ----

const char* const kEmptyFolderName = "__EMPTY_FOLDER__";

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

std::string NewVariableFolderName(const FolderTree& tree, const std::string& parentPath) {
    const std::string prefix = parentPath.empty() ? std::string() : parentPath + "/";
    std::string name = "New folder";
    for (int n = 2; tree.FindFolder((prefix + name).c_str()); ++n) name = "New folder " + std::to_string(n);
    return name;
}

std::set<std::string> ShownVariablePaths(const std::vector<VariableRow>& rows, const char* filter) {
    std::set<std::string> shown;
    if (!filter || !*filter) return shown;
    for (const VariableRow& row : rows) {
        if (!ContainsIgnoreCase(row.name.c_str(), filter)) continue;
        shown.insert(row.name);
        for (size_t cut = row.name.find('/'); cut != std::string::npos; cut = row.name.find('/', cut + 1))
            shown.insert(row.name.substr(0, cut));
    }
    return shown;
}

// ---- Lists ----

// ---- Text databases ----

} // namespace PL
