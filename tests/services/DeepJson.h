#pragma once
// Replies nested far deeper than any service sends, for the readers' tests.
#include <cstddef>
#include <string>

namespace PL::test {

// About 200 KB of nesting: far under the reply cap, far past any stack.
constexpr size_t kDeepLevels = 200 * 1024;

inline std::string Repeat(const std::string& piece, size_t count) {
    std::string text;
    text.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i) text += piece;
    return text;
}

// An error reply whose message sits `levels` objects deep, closed.
inline std::string DeepErrorReply(size_t levels = kDeepLevels) {
    return "{\"error\":" + Repeat("{\"message\":", levels) + "\"deep\"" + Repeat("}", levels) + "}";
}

} // namespace PL::test
