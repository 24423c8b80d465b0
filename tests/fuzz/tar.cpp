// Game packages: open, then read every entry and find it by its name.
#include <vector>

#include "FuzzSupport.h"
#include "engine/core/tar/Tar.h"

using namespace PL;

// Opens the input in place as a package, then checks each indexed entry's range before reading it
// and looking up its name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TarReader reader;
    if (reader.OpenMemory(data, size) != kTarOk) {
        if (reader.IsOpen()) FuzzFail("a refused package stays open");
        return 0;
    }
    std::vector<uint8_t> bytes;
    for (const TarEntry& entry : reader.GetEntries()) {
        // Subtracting avoids an overflowing sum: with size 100, offset 90 and entry size 20, 20 >
        // 10 fails.
        if (entry.offset > size || entry.size > size - entry.offset) FuzzFail("entry outside the package");
        bytes.resize(entry.size);
        if (reader.Read(entry, bytes.data()) != kTarOk) FuzzFail("an indexed entry cannot be read");
        if (!reader.Find(entry.name)) FuzzFail("an indexed entry cannot be found");
    }
    return 0;
}
