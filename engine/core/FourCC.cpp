#include "engine/core/FourCC.h"

namespace PL {

void FourCCToString(uint32_t code, char* buffer) {
    for (int i = 0; i < 4; ++i) buffer[i] = static_cast<char>((code >> (24 - 8 * i)) & 0xFFu);
    buffer[4] = '\0';
}

uint32_t StringToFourCC(const char* text) {
    uint32_t code = 0;
    bool ended = text == nullptr;
    for (int i = 0; i < 4; ++i) {
        // A short text is not read past its NUL.
        const unsigned char c = ended ? 0 : static_cast<unsigned char>(text[i]);
        if (c == 0) ended = true;
        code = (code << 8) | c;
    }
    return code;
}

} // namespace PL
