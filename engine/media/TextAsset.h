#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/StringObject.h"
#include "engine/media/Asset.h"

namespace PL {

// A text file held as a string object (lists, scripts, text databases).
class TextAsset : public Asset {
public:
    int Decode(uint8_t* bytes, uint32_t size) override;
    void Unload() override {
        m_text.Reset();
        m_stale = false;
        m_unsaved = false;
        m_savedText.Reset();
    }
    bool IsLoaded() const override { return m_text.IsValid() || m_stale; }
    bool Encode(uint8_t*& outBytes, uint64_t& outSize, bool forExport) override;

    // The text; a stale one is built first.
    const Handle<StringObject>& GetText() const;
    void SetText(const Handle<StringObject>& text) {
        m_text = text;
        m_stale = false;
    }

    // An owner whose text is costly to build (a large text database edited
    // one key at a time) gives its builder and marks the text stale after
    // each edit: the text is built when it is next read (a save, an export).
    // The builder returns false when it has nothing to give any more (its
    // owner is gone); the text then stays as it was.
    void SetTextBuilder(std::function<bool(std::string&)> builder) { m_builder = std::move(builder); }
    void MarkTextStale() { m_stale = static_cast<bool>(m_builder); }

    // Set by an owner whose empty file is meaningful (a text database
    // without entries): an empty text is then written as an empty file.
    bool AllowsEmptyFile() const override { return m_emptyFileAllowed && IsLoaded(); }
    void SetEmptyFileAllowed(bool allowed) { m_emptyFileAllowed = allowed; }

    // Set by an owner that changed the text in memory ahead of its file (a
    // dialogue edited in the editor), cleared once the owner wrote it. A
    // decode or an unload (the file read again, or let go) clears it too.
    void SetUnsaved(bool unsaved) {
        m_unsaved = unsaved;
        if (!unsaved) m_savedText.Reset();
    }
    bool IsUnsaved() const { return m_unsaved; }
    // Kept by an owner before its first unsaved change of the text: the text
    // as last read or written, which giving up the changes goes back to while
    // the file is gone. Null when the text holds no unsaved change.
    void KeepSavedText() {
        if (!m_unsaved) m_savedText = GetText();
    }
    const Handle<StringObject>& GetSavedText() const { return m_savedText; }
    // Notes whether the file is gone now, as a change of it is heard: true
    // when it went since last noted, so its removal is told once.
    bool NoteFileGone(bool gone) {
        const bool went = gone && !m_fileGone;
        m_fileGone = gone;
        return went;
    }

private:
    mutable Handle<StringObject> m_text;
    mutable bool m_stale = false;
    std::function<bool(std::string&)> m_builder;
    bool m_emptyFileAllowed = false;
    bool m_unsaved = false;
    Handle<StringObject> m_savedText; // see KeepSavedText
    bool m_fileGone = false;          // as last noted (NoteFileGone)
};

} // namespace PL
