#pragma once
#include <cstdint>

namespace PL {

// Four-character type code, first character in the most significant byte.
constexpr uint32_t FourCC(const char (&text)[5]) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(text[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(text[3]));
}

// Writes the four characters and a NUL into buffer (5 bytes).
void FourCCToString(uint32_t code, char* buffer);
// The first four characters of text (missing ones count as NUL).
uint32_t StringToFourCC(const char* text);

} // namespace PL
