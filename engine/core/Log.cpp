#include "engine/core/Log.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>

// Messages longer than their buffers are cut on purpose.
#pragma GCC diagnostic ignored "-Wformat-truncation"

namespace PL {

namespace {
LogSink g_logSink = nullptr;
LogSink g_errorSink = nullptr;
void RaiseInterrupt() { std::raise(SIGINT); }
BreakFunction g_break = &RaiseInterrupt;

void ToSink(LogSink sink, const char* line) {
    if (sink) {
        sink(line);
    } else {
        std::fputs(line, stderr);
        std::fputc('\n', stderr);
    }
}
} // namespace

void SetLogCallbacks(LogSink logSink, LogSink errorSink) {
    g_logSink = logSink;
    g_errorSink = errorSink;
}

void SetBreakFunction(BreakFunction fn) { g_break = fn ? fn : &RaiseInterrupt; }

void BreakIntoDebugger() { g_break(); }

const char* FileNameOf(const char* path) {
    if (!path) return "";
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

void LogMessage(const char* format, const char* file, int line, ...) {
    char message[4096];
    char text[2048];
    va_list args;
    va_start(args, line);
    std::vsnprintf(message, sizeof message, format ? format : "", args);
    va_end(args);
    std::snprintf(text, sizeof text, "%s:%d: %s", FileNameOf(file), line, message);
    ToSink(g_logSink, text);
}

void LogError(const char* format, const char* file, int line, ...) {
    char message[1024];
    char text[1024];
    va_list args;
    va_start(args, line);
    std::vsnprintf(message, sizeof message, format ? format : "", args);
    va_end(args);
    std::snprintf(text, sizeof text, "%s:%d: %s", FileNameOf(file), line, message);
    ToSink(g_errorSink, text);
    BreakIntoDebugger();
}

void AssertFailed(bool condition, const char* format, const char* file, int line, ...) {
    if (condition) return;
    char message[1024];
    char text[1024];
    va_list args;
    va_start(args, line);
    std::vsnprintf(message, sizeof message, format ? format : "", args);
    va_end(args);
    std::snprintf(text, sizeof text, "ASSERT FAILED: %s (%s:%d)", message, FileNameOf(file), line);
    ToSink(g_errorSink, text);
    BreakIntoDebugger();
}

void AssertWarning(bool condition, const char* format, const char* file, int line, ...) {
    if (condition) return;
    char message[1024];
    char text[1024];
    va_list args;
    va_start(args, line);
    std::vsnprintf(message, sizeof message, format ? format : "", args);
    va_end(args);
    std::snprintf(text, sizeof text, "WARNING ASSERT: %s (%s:%d)", message, FileNameOf(file), line);
    ToSink(g_logSink, text);
}

} // namespace PL
