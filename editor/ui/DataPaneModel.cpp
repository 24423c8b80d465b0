#include "editor/ui/DataPaneModel.h"

#include "engine/text/TextDatabase.h"

namespace PL {

// ---- Objects tab ----

// ---- Layers tab ----

// ---- Variables ----

// ---- Lists ----

// ---- Text databases ----

namespace {
char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
} // namespace

std::string TextDBFullName(const char* folder, const char* key) {
    if (!key) return "";
    std::string name = folder ? folder : "";
    if (!name.empty()) name += '/';
    return name + key;
}

bool TextDBFilterShows(const std::string& fullName, const std::string& filter) {
    if (filter.size() > fullName.size()) return false;
    for (size_t i = 0; i < filter.size(); ++i)
        if (FoldAscii(fullName[i]) != FoldAscii(filter[i])) return false;
    return true;
}

int TextDBCompareNames(const std::string& a, const std::string& b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(FoldAscii(a[i]));
        const unsigned char y = static_cast<unsigned char>(FoldAscii(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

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

bool IsValidTextDatabaseName(const char* name, const std::vector<std::string>& present) {
    if (!name) return false;
    bool blank = true;
    for (const char* c = name; *c; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        if (u < 0x20 || u == 0x7F) return false;
        if (u != ' ' && u != '\t') blank = false;
    }
    if (blank) return false;
    // Two names may share a file ("a/b", "a_b"): the second would write over the first.
    const std::string file = TextDatabase::FileNameFor(name);
    for (const std::string& each : present)
        if (TextDatabase::FileNameFor(each.c_str()) == file) return false;
    return true;
}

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
        if (e < 0 || e >= entryCount || seen[size_t(e)]) return false;
        seen[size_t(e)] = 1;
        out.folders[size_t(e)] = beforePaths[i];
    }
    for (size_t i = 0; i < afterIds.size(); ++i) {
        const int32_t e = afterIds[i];
        if (e < 0 || e >= entryCount || out.positions[size_t(e)] >= 0) return false;
        out.positions[size_t(e)] = int32_t(i);
    }
    out.newOrder = afterIds;
    out.newFolders = afterPaths;
    return true;
}

} // namespace PL
