#include "platform/shell/Client.h"

#include <cstdarg>
#include <cstdio>

#include "platform/shell/Log.h"

#pragma GCC diagnostic ignored "-Wformat-nonliteral"

namespace PL {

Client* g_client = nullptr;

namespace {
void Emit(const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format ? format : "", args);
    Log::Message(text);
}
} // namespace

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
