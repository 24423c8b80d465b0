#include "platform/shell/Log.h"

#include <cstdio>
#include <mutex>

#include "engine/entry/EngineEntry.h"

namespace PL {

namespace {
std::mutex g_logLock;
}

void Log::Message(const char* text) {
    std::lock_guard<std::mutex> lock(g_logLock);
    // A fixed format: the text is never read as one.
    std::fprintf(stderr, "%s\n", text ? text : "");
    std::fflush(stderr);
}

void Log::Install() { Engine_setLogCallbacks(&Log::Message, &Log::Message); }

} // namespace PL
