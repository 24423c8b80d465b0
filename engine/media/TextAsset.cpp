#include "engine/media/TextAsset.h"

namespace PL {

int TextAsset::Decode(uint8_t* bytes, uint32_t size) {
    if (!m_text.IsValid()) m_text = NewObject<StringObject>(GetPool());
    if (bytes && size > 0) {
        m_text->SetRange(reinterpret_cast<const char*>(bytes), 0, size);
    } else {
        m_text->Set("");
    }
    return kCallerFrees;
}

bool TextAsset::Encode(uint8_t*& outBytes, uint64_t& outSize, bool /*forExport*/) {
    outBytes = m_text.IsValid() ? reinterpret_cast<uint8_t*>(const_cast<char*>(m_text->CStr())) : nullptr;
    outSize = m_text.IsValid() ? static_cast<uint64_t>(m_text->Length()) : 0;
    return true;
}

} // namespace PL
