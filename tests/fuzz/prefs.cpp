// The editor's preferences file: what it reads it writes back, and that
// reads the same again.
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
    if (again.panes != read.panes || again.lastProject.value_or("") != read.lastProject.value_or("") ||
        again.colourScheme.value_or(2) != read.colourScheme.value_or(2))
        FuzzFail("preferences changed through a write and a read");
    if (read.account && (!again.account || again.account->credits != read.account->credits ||
                         again.account->loggedIn != read.account->loggedIn))
        FuzzFail("the account changed through a write and a read");
    if (WritePrefsFile(again) != written) FuzzFail("a second write differs");
    return 0;
}
