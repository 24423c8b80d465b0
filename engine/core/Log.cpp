/*
 * Formats printf-style messages, adds the source file name and line, and hands finished lines to a
 * sink or to stderr. The variadic entry points go through Emit, which builds the whole message,
 * and SendLine, which splits text too long for one line into numbered pieces. LogError and a
 * failing AssertFailed use the error sink and then call the break function, while LogMessage and
 * AssertWarning use the log sink and return.
 */
#include "engine/core/Log.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace PL {

namespace {
LogSink g_logSink = nullptr;
LogSink g_errorSink = nullptr;
void RaiseInterrupt() { std::raise(SIGINT); }
// Never null, since SetBreakFunction puts RaiseInterrupt back when given null; BreakIntoDebugger
// relies on that and calls it unchecked.
BreakFunction g_break = &RaiseInterrupt;

void ToSink(LogSink sink, const char* line) {
    if (sink) {
        // A sink gets the line without a newline; only the stderr path adds one.
        sink(line);
    } else {
        std::fputs(line, stderr);
        std::fputc('\n', stderr);
    }
}

size_t Digits(size_t n) {
    size_t digits = 1;
    for (; n >= 10; n /= 10)
        ++digits;
    return digits;
}

// Where a piece of at most `room` bytes from `at` ends: before a character
// that would not fit whole (a byte that starts none is cut anywhere).
size_t PieceEnd(const std::string& text, size_t at, size_t room) {
    size_t end = at + room;
    if (end >= text.size()) return text.size();
    size_t back = end;
    // UTF-8 continuation bytes have 10 as their top bits, and a character has at most three, so
    // three steps back reach its first byte. With "a" plus a three-byte character and room 3, the
    // cut moves from 3 to 1.
    for (int i = 0; i < 3 && back > at && (static_cast<unsigned char>(text[back]) & 0xC0) == 0x80; ++i)
        --back;
    // If no character start is found after `at`, the full room is used, so a piece is never empty
    // and the loop in SendLine moves on.
    return back > at && (static_cast<unsigned char>(text[back]) & 0xC0) != 0x80 ? back : end;
}
} // namespace

std::string FormatWhole(const char* format, va_list args) {
    if (!format) return std::string();
    char fixed[4096];
    va_list copy;
    // Formatting uses up a va_list, so the first pass takes a copy and leaves args for the second.
    va_copy(copy, args);
    const int length = std::vsnprintf(fixed, sizeof fixed, format, copy);
    va_end(copy);
    if (length <= 0) return std::string();
    // The returned length leaves out the terminator: 4095 bytes still fit the fixed buffer, 4096
    // need the heap one.
    if (static_cast<size_t>(length) < sizeof fixed) return std::string(fixed, static_cast<size_t>(length));
    std::vector<char> whole(static_cast<size_t>(length) + 1);
    std::vsnprintf(whole.data(), whole.size(), format, args);
    return std::string(whole.data(), static_cast<size_t>(length));
}

std::recursive_mutex& LogLock() {
    // Recursive, so a sink that logs again on the same thread does not deadlock.
    static std::recursive_mutex lock;
    return lock;
}

void SendLine(LogSink sink, const std::string& before, const std::string& text, const std::string& after,
              size_t lineSize) {
    // Held across all pieces, so lines from other threads cannot fall between them.
    std::lock_guard<std::recursive_mutex> together(LogLock());
    // The strict comparison leaves a byte for the terminator. Empty text goes out as a single line
    // whatever its size, as it would yield no pieces.
    if (text.empty() || before.size() + text.size() + after.size() < lineSize) {
        ToSink(sink, (before + text + after).c_str());
        return;
    }
    // The marks' width depends on the count of pieces, which depends on it.
    std::vector<std::pair<size_t, size_t>> pieces;
    // Starts with one-digit marks and widens them until the count fits: 12 pieces need two digits,
    // so the text is split again with marks two bytes longer.
    for (size_t digits = 1;; ++digits) {
        const size_t mark = 2 * digits + 4; // "[k/n] "
        const size_t fixed = before.size() + after.size() + mark + 1;
        // A line that would hold hardly any of the text grows past the size.
        const size_t room = lineSize > fixed + 64 ? lineSize - fixed : 64;
        pieces.clear();
        for (size_t at = 0; at < text.size();) {
            const size_t end = PieceEnd(text, at, room);
            pieces.emplace_back(at, end - at);
            at = end;
        }
        if (Digits(pieces.size()) <= digits) break;
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        char mark[48];
        // Two 20-digit numbers and four other characters make 44 bytes, so the buffer holds the
        // mark for any 64-bit count.
        std::snprintf(mark, sizeof mark, "[%zu/%zu] ", i + 1, pieces.size());
        std::string line = before;
        line += mark;
        line.append(text, pieces[i].first, pieces[i].second);
        line += after;
        ToSink(sink, line.c_str());
    }
}

void SetLogCallbacks(LogSink logSink, LogSink errorSink) {
    g_logSink = logSink;
    g_errorSink = errorSink;
}

void SetBreakFunction(BreakFunction fn) { g_break = fn ? fn : &RaiseInterrupt; }

void BreakIntoDebugger() { g_break(); }

const char* FileNameOf(const char* path) {
    if (!path) return "";
    const char* name = path;
    // Both separators count, even mixed in one path; a path ending in one gives an empty name.
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

namespace {
enum class LineKind { kPlain, kAssertFailed, kWarning };

// The message whole, in lines of fewer than lineSize bytes: a longer one in
// marked pieces.
void Emit(LogSink sink, LineKind kind, size_t lineSize, const char* format, const char* file, int line,
          va_list args) {
    // A null format becomes an empty message, so the file and line are still logged.
    const std::string message = FormatWhole(format ? format : "", args);
    const std::string where = std::string(FileNameOf(file)) + ":" + std::to_string(line);
    switch (kind) {
    case LineKind::kPlain: SendLine(sink, where + ": ", message, "", lineSize); break;
    case LineKind::kAssertFailed: SendLine(sink, "ASSERT FAILED: ", message, " (" + where + ")", lineSize); break;
    case LineKind::kWarning: SendLine(sink, "WARNING ASSERT: ", message, " (" + where + ")", lineSize); break;
    }
}
} // namespace

void LogMessage(const char* format, const char* file, int line, ...) {
    va_list args;
    va_start(args, line);
    Emit(g_logSink, LineKind::kPlain, kLogLineSize, format, file, line, args);
    va_end(args);
}

void LogError(const char* format, const char* file, int line, ...) {
    va_list args;
    va_start(args, line);
    Emit(g_errorSink, LineKind::kPlain, kErrorLineSize, format, file, line, args);
    va_end(args);
    // By now the line has been handed over and SendLine has let go of its lock, so the message
    // precedes the break.
    BreakIntoDebugger();
}

void AssertFailed(bool condition, const char* format, const char* file, int line, ...) {
    if (condition) return;
    va_list args;
    va_start(args, line);
    Emit(g_errorSink, LineKind::kAssertFailed, kErrorLineSize, format, file, line, args);
    va_end(args);
    BreakIntoDebugger();
}

void AssertWarning(bool condition, const char* format, const char* file, int line, ...) {
    if (condition) return;
    va_list args;
    va_start(args, line);
    Emit(g_logSink, LineKind::kWarning, kErrorLineSize, format, file, line, args);
    va_end(args);
}

} // namespace PL
