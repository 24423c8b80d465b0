#pragma once
#include <cstdarg>
#include <cstddef>
#include <mutex>
#include <string>

namespace PL {

using LogSink = void (*)(const char* text);
using BreakFunction = void (*)();

// The host installs the sinks; with none installed text goes to stderr.
void SetLogCallbacks(LogSink logSink, LogSink errorSink);
// Called after an error or a failed assert; raises SIGINT by default.
void SetBreakFunction(BreakFunction fn); // null restores the default
void BreakIntoDebugger();

const char* FileNameOf(const char* path);

// The longest line a sink is given, its terminating zero included: the log
// sink's lines, and the error sink's and the warning asserts'. A message too
// long for one line reaches the sink whole, in lines of its pieces, each
// marked with its place ("[2/3] ") and cut between characters.
constexpr size_t kLogLineSize = 2048, kErrorLineSize = 1024;
// Held while one message's lines go to a sink, so that they reach it one
// after another whatever other threads log. A sink that also writes lines of
// its own (the shell's) takes it around each, so that none comes between
// another message's pieces; the same thread may take it again.
std::recursive_mutex& LogLock();
// The printf-style text, of any length.
std::string FormatWhole(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
// before + text + after as one line of fewer than lineSize bytes, or, when
// longer, the text in marked pieces, each line with before and after.
void SendLine(LogSink sink, const std::string& before, const std::string& text, const std::string& after,
              size_t lineSize);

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
