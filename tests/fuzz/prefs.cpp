// The editor's preferences file: what it reads (a damaged file's values
// before the damage too) it writes back, and that reads as the same values
// again, and writes the same bytes.
#include "FuzzSupport.h"
#include "editor/ui/PrefsFile.h"

using namespace PL;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzQuietLog();
    PrefsValues read;
    if (!ReadPrefsFile(data, size, &read)) return 0;
    const std::vector<uint8_t> written = WritePrefsFile(read);
    PrefsValues again;
    if (!ReadPrefsFile(written.data(), written.size(), &again)) FuzzFail("a written file does not read");
    if (!(again == read)) FuzzFail("preferences changed through a write and a read");
    if (WritePrefsFile(again) != written) FuzzFail("a second write differs");
    return 0;
}
