/*
 * Gives the fuzz targets one editor root per process, storage copies of their input, a silenced
 * log and an abort with a message.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/AppRoot.h"
#include "engine/core/Log.h"
#include "engine/core/StorageInterface.h"

namespace PL {

Handle<AppRoot> FuzzEditorRoot() {
    static Handle<AppRoot> root = [] {
        FuzzQuietLog();
        return GetEditorAppRoot(true);
    }();
    return root;
}

uint8_t* FuzzCopy(const uint8_t* data, size_t size) {
    // Empty input still asks for one byte, and the copy is skipped then because the source may be
    // null.
    uint8_t* copy = AllocStorageBuffer(size ? size : 1);
    if (copy && size) std::memcpy(copy, data, size);
    return copy;
}

void FuzzFail(const char* what) {
    std::fprintf(stderr, "fuzz target: %s\n", what);
    std::abort();
}

void FuzzQuietLog() {
    static bool done = false;
    if (done) return;
    done = true;
    SetLogCallbacks([](const char*) {}, [](const char*) {});
    SetBreakFunction([] {});
}

} // namespace PL
