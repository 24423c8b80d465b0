/*
 * Formats the client's printf-style messages and passes them to Log::Message; the four methods
 * share one body, so the log is not told which was called.
 */
#include "platform/shell/Client.h"

#include <cstdarg>
#include <cstdio>

#include "engine/core/Log.h"
#include "platform/shell/Log.h"

#pragma GCC diagnostic ignored "-Wformat-nonliteral"

namespace PL {

Client* g_client = nullptr;

namespace {
// Whole: a text longer than a line goes in marked pieces.
void Emit(const char* format, va_list args) {
    SendLine(&Log::Message, "", FormatWhole(format ? format : "", args), "", kErrorLineSize);
}
} // namespace

// Variadic arguments cannot be passed on directly, so each method opens a va_list for Emit and
// closes it itself.
#define PL_CLIENT_LOG(name)                     \
    void Client::name(const char* format, ...) { \
        va_list args;                           \
        va_start(args, format);                 \
        Emit(format, args);                     \
        va_end(args);                           \
    }
PL_CLIENT_LOG(LogInfo)
PL_CLIENT_LOG(LogWarning)
PL_CLIENT_LOG(LogError)
PL_CLIENT_LOG(LogDebug)
#undef PL_CLIENT_LOG

} // namespace PL
