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

namespace {
enum class LineKind { kPlain, kAssertFailed, kWarning };

// Formats the message into messageSize bytes, then its line into lineSize bytes.
void Emit(LogSink sink, LineKind kind, size_t messageSize, size_t lineSize, const char* format, const char* file,
          int line, va_list args) {
    char message[4096];
    char text[2048];
    std::vsnprintf(message, messageSize, format ? format : "", args);
    const char* name = FileNameOf(file);
    switch (kind) {
    case LineKind::kPlain: std::snprintf(text, lineSize, "%s:%d: %s", name, line, message); break;
    case LineKind::kAssertFailed: std::snprintf(text, lineSize, "ASSERT FAILED: %s (%s:%d)", message, name, line); break;
    case LineKind::kWarning: std::snprintf(text, lineSize, "WARNING ASSERT: %s (%s:%d)", message, name, line); break;
    }
    ToSink(sink, text);
}
} // namespace

void LogMessage(const char* format, const char* file, int line, ...) {
    va_list args;
    va_start(args, line);
    Emit(g_logSink, LineKind::kPlain, 4096, 2048, format, file, line, args);
    va_end(args);
}

void LogError(const char* format, const char* file, int line, ...) {
    va_list args;
    va_start(args, line);
    Emit(g_errorSink, LineKind::kPlain, 1024, 1024, format, file, line, args);
    va_end(args);
    BreakIntoDebugger();
}

void AssertFailed(bool condition, const char* format, const char* file, int line, ...) {
    if (condition) return;
    va_list args;
    va_start(args, line);
    Emit(g_errorSink, LineKind::kAssertFailed, 1024, 1024, format, file, line, args);
    va_end(args);
    BreakIntoDebugger();
}

void AssertWarning(bool condition, const char* format, const char* file, int line, ...) {
    if (condition) return;
    va_list args;
    va_start(args, line);
    Emit(g_logSink, LineKind::kWarning, 1024, 1024, format, file, line, args);
    va_end(args);
}

} // namespace PL
