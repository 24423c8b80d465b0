#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace PL {

// Decodes UTF-8 without throwing: each invalid byte reads as U+FFFD and
// decoding goes on with the next byte. Never reads past end.
uint32_t DecodeNextCodePoint(const char*& it, const char* end);
std::vector<uint32_t> DecodeUtf8(const std::string& text);
void AppendUtf8(std::string& out, uint32_t codePoint);
// The text as names are compared where letter case is ignored: case folded
// (every script; "\u00DF" and "\u1E9E" as "ss") and composed (NFC), so a
// letter typed with its accent apart folds as the letter with it. Two names
// whose folds are equal are one file name on a volume that ignores case.
// Invalid bytes stay as they are; the valid text around them is folded.
std::string FoldCase(const std::string& text);

} // namespace PL
