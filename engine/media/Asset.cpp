/*
 * Supplies the default Encode, which yields no bytes, and stores names with forward slashes in
 * place of backslashes.
 */
#include "engine/media/Asset.h"

#include <algorithm>

namespace PL {

bool Asset::Encode(uint8_t*& outBytes, uint64_t& outSize, bool /*forExport*/) {
    outBytes = nullptr;
    outSize = 0;
    return true;
}

void Asset::SetName(const char* name) {
    m_name = name ? name : "";
    std::replace(m_name.begin(), m_name.end(), '\\', '/');
}

} // namespace PL
