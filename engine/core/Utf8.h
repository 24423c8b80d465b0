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
// The text with its capital letters made small (Latin, Greek, Cyrillic,
// Armenian and full-width Latin, one letter for one), as a volume that
// ignores letter case compares file names. Invalid bytes stay as they are.
std::string FoldCase(const std::string& text);

} // namespace PL
