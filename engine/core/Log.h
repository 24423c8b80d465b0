#pragma once

namespace PL {

using LogSink = void (*)(const char* text);
using BreakFunction = void (*)();

// The host installs the sinks; with none installed text goes to stderr.
void SetLogCallbacks(LogSink logSink, LogSink errorSink);
// Called after an error or a failed assert; raises SIGINT by default.
void SetBreakFunction(BreakFunction fn); // null restores the default
void BreakIntoDebugger();

const char* FileNameOf(const char* path);

void LogMessage(const char* format, const char* file, int line, ...) __attribute__((format(printf, 1, 4)));
void LogError(const char* format, const char* file, int line, ...) __attribute__((format(printf, 1, 4)));
void AssertFailed(bool condition, const char* format, const char* file, int line, ...)
    __attribute__((format(printf, 2, 5)));
void AssertWarning(bool condition, const char* format, const char* file, int line, ...)
    __attribute__((format(printf, 2, 5)));

} // namespace PL

#define PL_LOG(...) ::PL::LogMessage(PL_LOG_FIRST(__VA_ARGS__), __FILE__, __LINE__ PL_LOG_REST(__VA_ARGS__))
#define PL_ERROR(...) ::PL::LogError(PL_LOG_FIRST(__VA_ARGS__), __FILE__, __LINE__ PL_LOG_REST(__VA_ARGS__))
#define PL_ASSERT(cond, ...) \
    ::PL::AssertFailed(static_cast<bool>(cond), PL_LOG_FIRST(__VA_ARGS__), __FILE__, __LINE__ PL_LOG_REST(__VA_ARGS__))
#define PL_WARN_ASSERT(cond, ...) \
    ::PL::AssertWarning(static_cast<bool>(cond), PL_LOG_FIRST(__VA_ARGS__), __FILE__, __LINE__ PL_LOG_REST(__VA_ARGS__))

#define PL_LOG_FIRST(first, ...) first
#define PL_LOG_REST(first, ...) __VA_OPT__(, ) __VA_ARGS__
