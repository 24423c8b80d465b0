// Archive images: read, walk the whole tree, and check that writing what was
// read and reading it again gives the same tree.
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "engine/core/Archive.h"
#include "engine/core/StorageInterface.h"

using namespace PL;

namespace {

// Visits every chunk from the roots down; each must name the parent it was
// reached from, and no chunk may be reached twice.
int32_t Walk(const Archive& archive) {
    std::vector<uint8_t> seen(static_cast<size_t>(archive.GetChunkCount()), 0);
    std::vector<int32_t> stack;
    for (int32_t root = archive.GetChild(-1, 0); root >= 0; root = archive.GetNextSibling(root)) stack.push_back(root);
    int32_t visited = 0;
    while (!stack.empty()) {
        const int32_t index = stack.back();
        stack.pop_back();
        if (index < 0 || index >= archive.GetChunkCount() || seen[static_cast<size_t>(index)]++) FuzzFail("walk");
        ++visited;
        (void)archive.GetChunkText(index);
        const uint8_t* data = archive.GetChunkData(index);
        const uint64_t size = archive.GetChunkSize(index);
        uint8_t sum = 0;
        for (uint64_t i = 0; i < size; ++i) sum = static_cast<uint8_t>(sum + data[i]);
        (void)sum;
        int32_t children = 0;
        for (int32_t child = archive.GetChild(index, 0); child >= 0; child = archive.GetNextSibling(child)) {
            if (archive.GetChunkParent(child) != index) FuzzFail("child under the wrong parent");
            stack.push_back(child);
            ++children;
        }
        if (children != archive.GetChildCount(index)) FuzzFail("child count");
    }
    return visited;
}

bool SameTree(const Archive& a, const Archive& b) {
    if (a.GetChunkCount() != b.GetChunkCount() || a.GetChildCount(-1) != b.GetChildCount(-1)) return false;
    for (int32_t i = 0; i < a.GetChunkCount(); ++i) {
        const uint64_t size = a.GetChunkSize(i);
        if (a.GetChunkTag(i) != b.GetChunkTag(i) || a.GetChunkParent(i) != b.GetChunkParent(i) ||
            size != b.GetChunkSize(i) || a.GetChildCount(i) != b.GetChildCount(i))
            return false;
        if (size && std::memcmp(a.GetChunkData(i), b.GetChunkData(i), size) != 0) return false;
        for (int32_t n = 0; n < a.GetChildCount(i); ++n)
            if (a.GetChild(i, n) != b.GetChild(i, n)) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzQuietLog();
    Handle<Archive> archive = NewObject<Archive>(0);
    const bool read = archive->Read(FuzzCopy(data, size), size);
    const int32_t visited = Walk(*archive);
    // A whole read reaches every chunk; a failed one keeps a sound prefix.
    if (visited != archive->GetChunkCount()) FuzzFail("chunks not reachable from the roots");
    // Each chunk has bytes of its own: what a read keeps fits in the file.
    uint64_t kept = 0;
    for (int32_t i = 0; i < archive->GetChunkCount(); ++i) kept += archive->GetChunkSize(i);
    if (kept > size) FuzzFail("chunks share bytes");
    if (!read) return 0;

    uint64_t length = 0;
    uint8_t* image = archive->Write(&length);
    if (!image) FuzzFail("write");
    Handle<Archive> again = NewObject<Archive>(0);
    if (!again->Read(image, length)) FuzzFail("an image just written does not read back");
    if (!SameTree(*archive, *again)) FuzzFail("the tree changed through a write and a read");
    return 0;
}
