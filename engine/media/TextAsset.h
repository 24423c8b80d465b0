#pragma once
#include <cstdint>

#include "engine/core/StringObject.h"
#include "engine/media/Asset.h"

namespace PL {

// A text file held as a string object (lists, scripts, text databases).
class TextAsset : public Asset {
public:
    int Decode(uint8_t* bytes, uint32_t size) override;
    void Unload() override { m_text.Reset(); }
    bool IsLoaded() const override { return m_text.IsValid(); }
    bool Encode(uint8_t*& outBytes, uint64_t& outSize, bool forExport) override;

    const Handle<StringObject>& GetText() const { return m_text; }
    void SetText(const Handle<StringObject>& text) { m_text = text; }

    // Set by an owner whose empty file is meaningful (a text database
    // without entries): an empty text is then written as an empty file.
    bool AllowsEmptyFile() const override { return m_emptyFileAllowed && m_text.IsValid(); }
    void SetEmptyFileAllowed(bool allowed) { m_emptyFileAllowed = allowed; }

private:
    Handle<StringObject> m_text;
    bool m_emptyFileAllowed = false;
};

} // namespace PL
