/*
 * Serves a text that may be built late: GetText runs a pending builder before handing the text
 * out, and Encode goes through it so that a save gets the latest edits.
 */
#include "engine/media/TextAsset.h"

namespace PL {

const Handle<StringObject>& TextAsset::GetText() const {
    if (m_stale) {
        // Cleared before the build: a builder that returns false is not asked again until the text
        // is next marked stale.
        m_stale = false;
        std::string text;
        // A new string, as SetText gives: a holder of the old one keeps it.
        if (m_builder && m_builder(text)) m_text = StringObject::CreateFromString(GetPool(), text);
    }
    return m_text;
}

int TextAsset::Decode(uint8_t* bytes, uint32_t size) {
    m_stale = false;
    m_unsaved = false;
    m_savedText.Reset();
    // An existing string object is refilled in place, unlike in GetText.
    if (!m_text.IsValid()) m_text = NewObject<StringObject>(GetPool());
    if (bytes && size > 0) {
        m_text->SetRange(reinterpret_cast<const char*>(bytes), 0, size);
    } else {
        m_text->Set("");
    }
    return kCallerFrees;
}

bool TextAsset::Encode(uint8_t*& outBytes, uint64_t& outSize, bool /*forExport*/) {
    GetText();
    outBytes = m_text.IsValid() ? reinterpret_cast<uint8_t*>(const_cast<char*>(m_text->CStr())) : nullptr;
    outSize = m_text.IsValid() ? static_cast<uint64_t>(m_text->Length()) : 0;
    return true;
}

} // namespace PL
