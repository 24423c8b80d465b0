#include "platform/shell/Log.h"

#include <cstdio>
#include <mutex>

#include "engine/core/Log.h"
#include "engine/entry/EngineEntry.h"

namespace PL {

void Log::Message(const char* text) {
    // The engine's lock: a line never comes between a message's pieces.
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    // A fixed format: the text is never read as one.
    std::fprintf(stderr, "%s\n", text ? text : "");
    std::fflush(stderr);
}

void Log::Install() { Engine_setLogCallbacks(&Log::Message, &Log::Message); }

} // namespace PL
