// The editor's storage run as a program of its own, built at another path
// than the test binaries: a second copy of the editor, as one built in
// another checkout or installed elsewhere, writing or clearing beside the
// test's. Told what to do by its arguments, it talks over the socket whose
// descriptor is its first:
//   <fd> export <package> <notes folder>   writes a package, noted
//   <fd> save <file>                        writes a file as a save does
//   <fd> clear <folder> <notes folder>      clears what killed writers left
// A writer says 'r' once it has written part of the file, waits for any
// byte, then finishes and says 'y' when the file was put in place, 'n'
// otherwise. The cleanup says how many temporaries it removed, as a byte.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/GenericStorage.h"
#include "engine/core/Handle.h"
#include "engine/core/PackageStorage.h"

namespace {

bool Say(int fd, char c) { return write(fd, &c, 1) == 1; }

bool Wait(int fd) {
    char c = 0;
    return read(fd, &c, 1) == 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const int fd = std::atoi(argv[1]);
    const std::string what = argv[2], path = argv[3];
    const std::vector<uint8_t> bytes(256 * 1024, 'n');
    if (what == "export" && argc == 5) {
        PL::SetWriteNotesFolder(argv[4]);
        PL::Handle<PL::PackageStorage> package = PL::NewObject<PL::PackageStorage>(0);
        if (!package->OpenWrite(path.c_str()) || !package->WriteFile("a.png", bytes.data(), bytes.size()) ||
            !Say(fd, 'r') || !Wait(fd))
            return 1;
        const bool written = package->WriteFile("project.plp", bytes.data(), 10);
        package->Finish();
        return Say(fd, written && package->GetWriteError() == 0 ? 'y' : 'n') ? 0 : 1;
    }
    if (what == "save") {
        PL::ReplacingFile file;
        if (!file.Open(path.c_str()) || !file.Write(bytes.data(), bytes.size() / 2) || !Say(fd, 'r') || !Wait(fd))
            return 1;
        const bool written = file.Write(bytes.data(), bytes.size() / 2) && file.Commit();
        return Say(fd, written ? 'y' : 'n') ? 0 : 1;
    }
    if (what == "clear" && argc == 5) {
        PL::SetWriteNotesFolder(argv[4]);
        const size_t removed = PL::RemoveLeftoverTemporaries(path.c_str()) + PL::RemoveNotedTemporaries();
        return Say(fd, static_cast<char>(removed)) ? 0 : 1;
    }
    return 2;
}
