#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/EventManager.h"
#include "engine/core/FourCC.h"
#include "engine/core/Handle.h"
#include "engine/core/StringObject.h"

namespace PL {

class TextAsset;

enum class TextEntryKind : int32_t {
    Text = 0,          // key '=' value
    Folder = 1,        // "###" folder header
    Blank = 2,         // empty after trimming; never stored
    Comment = 3,       // any other line
    FileReference = 4, // key line whose key and value both look like file names
};

// One stored line. Any of the four strings may be missing.
struct TextEntry {
    TextEntryKind kind = TextEntryKind::Text;
    Handle<StringObject> folder;
    Handle<StringObject> key;
    Handle<StringObject> value;
    Handle<StringObject> comment;
};

// 'TKCE': the value of one key changed, or, without a key, every text may have.
class TextKeyChangedEvent : public Event {
public:
    static constexpr uint32_t kType = FourCC("TKCE");
    int64_t GetType() const override { return EventTypeOf(kType); }
    Handle<StringObject> key;
};

// Queues a TextKeyChangedEvent for the key, or, with none, for every text,
// on the event manager of the pool's root; nothing without one.
void QueueTextKeyChanged(int32_t pool, const char* key);

// One language or variant of the game's texts, read from and written to one
// plain text file of the project ("Text Database.txt" or
// "Text Database (<name>).txt"). A key this database lacks is looked up down
// its fallback chain.
class TextDatabase : public Object {
public:
    // Re-reads the database when its file's asset is reloaded (editor root only).
    class TextUpdatedEventReceiver : public EventManager::EventReceiver {
    public:
        int64_t GetEventType() const override { return m_type; }
        void OnEvent(const Handle<Event>& event) override;

    private:
        friend class TextDatabase;
        int64_t m_databaseId = kEmptyId; // by id: the database holds the receiver
        int64_t m_type = 0;              // the asset id it is filed under
    };

    TextDatabase();
    ~TextDatabase() override;
    void Init() override;
    void Shutdown() override;

    void SetName(const char* name);
    const char* GetName() const;
    // The text asset's name when there is one, else the derived file name.
    const char* GetFileName() const;
    // "Text Database.txt" for "Default", else "Text Database (<name>).txt" with
    // every byte no file name can hold (control characters, / \ : * ? " < > |)
    // and the parentheses made '_'.
    static std::string FileNameFor(const char* name);
    // The database a file at the project's top is read as: "Default" for
    // "Text Database.txt", X for "Text Database (X).txt"; empty for any other
    // name (a folder's path included).
    static std::string NameOfFile(const std::string& fileName);
    // The name's file as older versions wrote it: every byte other than an
    // ASCII letter, digit, space, '-' or '_' made '_'. Such files still read.
    static std::string LegacyFileNameFor(const char* name);
    // Whether the name and its file map both ways: its file, read back,
    // names a database of this very name.
    static bool NameMapsToFile(const char* name);
    // Whether a database of that name could read or write the file of the
    // database otherName, which reads otherFile (null: the one its name
    // gives): one's file under the current mapping is the other's, or the
    // older mapping leads one name to the other's file, letter case ignored
    // as on a volume that ignores it.
    static bool WouldShareFile(const char* name, const char* otherName, const char* otherFile = nullptr);
    // The file this database reads and writes, when it is not the one its
    // name gives (a file registered under its own name, an older file).
    void SetFileName(const char* fileName);

    void SetFallback(const Handle<TextDatabase>& fallback) { m_fallback = fallback; }
    const Handle<TextDatabase>& GetFallback() const { return m_fallback; }
    // By the database itself: a name may stand for another's ("hero" for "Hero").
    bool ChainContains(const TextDatabase* database) const;

    // Replaces the contents with the parse of a loaded asset; an asset that is
    // not loaded changes nothing, nor does one whose file is gone while the
    // database holds unsaved edits (the next save writes them again) or was
    // read from or written to it (a file gone offers no entries).
    void Load(const Handle<TextAsset>& asset);
    // Load of an asset just read from the file, the unsaved edits dropped
    // even when the file is gone or cannot be read (a folder in its place):
    // the entries are then those last read or written.
    void Revert(const Handle<TextAsset>& asset);
    void Clear();
    // The file exists but could not be read: the database stays empty and
    // SaveToFile refuses to write over the file until a load succeeds.
    bool IsFailed() const { return m_failed; }
    // The entries differ from those the file held when it was last read or
    // written: an edit undone counts no more, and one redone after the file
    // was read again counts again.
    bool HasUnsavedEdits() const;
    // Its file was there when it was read or written: one missing now went
    // away rather than never being made.
    bool FileSeen() const { return m_fileSeen; }
    // Notes whether its file is gone now, as a change of it is heard: true
    // when it went since last noted, so its removal is told once.
    bool NoteFileGone(bool gone);
    // A save has to write the file: it holds unsaved edits, or has no file
    // yet. One whose file went away (another program removed it, or the
    // author gave up the edits it was kept for) is not written back without
    // an edit.
    bool NeedsWriting();

    // Look-ups never return null.
    const char* GetText(const char* key);
    const char* GetOwnText(const char* key);
    const char* GetComment(const char* key);
    const char* GetOwnComment(const char* key);
    // False both for a missing key and for a key without a comment of its
    // own; an empty comment still counts (it stops the fallback).
    bool HasOwnComment(const char* key);
    const char* GetFolder(const char* key);
    const char* GetCommentAt(int index) const;
    bool IsFolderAt(int index) const;
    bool HasKey(const char* key);
    int FindEntry(const char* key) const;
    // The entry the look-ups read for the key (its last), or null; valid
    // until the next edit.
    const TextEntry* FindOwnEntry(const char* key) const;
    int IndexOfKeyChoice(const char* key) const;

    // Edits. SetText returns true when the value added used characters.
    bool SetText(const char* key, const char* value);
    // Many SetText calls, each with its SetComment when it has one, with
    // one index rebuild and one save: a whole translated table at once.
    // True when a value added used characters.
    struct TextEdit {
        std::string key;
        std::string value;
        std::string comment;
        bool setComment = false;
    };
    bool SetTexts(const std::vector<TextEdit>& edits);
    // Every entry of these keys goes, with one index rebuild (no save, as RemoveKey).
    void RemoveKeys(const std::vector<std::string>& keys);
    void SetComment(const char* key, const char* comment);
    // The key's entries lose their comments (an undo back to "no comment",
    // which an empty one is not: the file keeps a space for it).
    void ClearComment(const char* key);
    // The same for many keys, with one index rebuild and one save.
    void ClearComments(const std::vector<std::string>& keys);
    void SetFolder(const char* key, const char* folder);
    bool RenameKey(const char* oldKey, const char* newKey);
    void RemoveKey(const char* key);
    void InsertKey(const char* key, int index);
    void InsertFolder(const char* folder, int index);
    // The entries at indexes[0..count) in that order, each given folders[i];
    // the rest are dropped. Refused whole when an index is out of range or repeated.
    void SetOrder(const int* indexes, const char* const* folders, int count);
    // A stored order played back by undo or redo: as SetOrder, but an entry
    // the order leaves out (one added since) keeps its place: before the next
    // entry the order names, else at the end of its folder, else at the end.
    void ReplayOrder(const int* indexes, const char* const* folders, int count);

    // Builds the file text into the text asset; SaveToFile also writes it.
    // With keepUnsaved the file is written for a game to read while the
    // entries still count as unsaved: the version last read or saved stays
    // the one the edits are measured against and dropped back to.
    void Save();
    bool SaveToFile(bool keepUnsaved = false);

    bool AddUsedCharacters(const char* text);
    // Sorted code points of this database and its whole fallback chain.
    std::vector<uint32_t> GetUsedCharacters() const;
    // The same as UTF-8, allocated with malloc; the caller frees it.
    char* GetUsedCharactersUtf8() const;
    int32_t GetChangeFrame() const { return m_changeFrame; }
    // Moves with every change of the entries, a reload from the file
    // included; no two states of any databases share a number, so a pane
    // that caches rows compares it between frames.
    uint64_t GetRevision() const { return m_revision; }
    // A number larger than every revision given so far.
    static uint64_t NextRevision();
    void SetChangeFrame(int32_t frame) { m_changeFrame = frame; }

    // Text gathering for voice-over and translation.
    void GatherTexts(const char* filter, std::vector<std::vector<std::string>>& pages,
                     std::vector<std::string>& keys) const;
    // The key and raw value of every entry GatherTexts takes, in order: a
    // non-empty value whose full key ("folder/key", or the key) starts with
    // the filter (every entry for a null or empty filter).
    void ForEachText(const char* filter,
                     const std::function<void(const std::string& key, const std::string& value)>& visit) const;
    static std::vector<std::string> SplitPages(const std::string& text);
    // One page of a text: its page tag [tagBegin, tagEnd), empty for a page 0
    // that has none, and its text [textBegin, textEnd) up to the next page tag.
    struct Page {
        int32_t index;
        size_t tagBegin, tagEnd;
        size_t textBegin, textEnd;
    };
    // Every page in order, empty ones included: a text that begins with a
    // page tag ("<p " or "<p>") starts page 0 with it; otherwise the text
    // before the first page tag is page 0. A page tag without its '>' ends
    // the walk, its rest belonging to the page it is in.
    static void ForEachPage(const std::string& text, const std::function<void(const Page&)>& visit);
    // Every span from '<' to the next '>' removed; a '<' without one cuts the rest.
    static std::string WithoutTags(const std::string& text);
    std::string ExportTexts(const char* folderFilter) const;
    Handle<StringObject> EscapedCopy(const Handle<StringObject>& text) const;
    Handle<StringObject> UnescapedCopy(const char* text) const;

    // The line test of the reader and the string test of the editing operations.
    static bool LineLooksLikeFileReference(const char* line, const char* end);
    static bool LooksLikeFileReference(const char* key, const char* value);
    // The file text of the current entries.
    std::string BuildFileText() const;

    void RebuildIndex();

    int GetEntryCount() const { return static_cast<int>(m_entries.size()); }
    const std::vector<TextEntry>& GetEntries() const { return m_entries; }
    const std::vector<uint32_t>& GetFileReferenceIndexes() const { return m_fileReferences; }
    const std::vector<const char*>& GetKeyChoices() const { return m_keyChoices; }
    const std::vector<const char*>& GetRowKeys() const { return m_rowKeys; }
    const std::vector<const char*>& GetRowFolders() const { return m_rowFolders; }
    const Handle<TextAsset>& GetTextAsset() const { return m_textAsset; }
    const Handle<TextUpdatedEventReceiver>& GetReceiver() const { return m_receiver; }

private:
    void Reorder(const int* indexes, const char* const* folders, int count, bool keepOthers);
    // Each key's first and last entry, by open addressing over the entries'
    // own keys; once grown it is rebuilt without allocating.
    class KeyIndex {
    public:
        struct Place {
            uint32_t first, last;
        };
        void Clear(size_t expected);
        // Room for that many keys in all, so adding them moves nothing.
        void Reserve(size_t keys);
        // Entry i (whose key is key) becomes the key's last, or its only one.
        void Add(std::string_view key, uint32_t entry, const std::vector<TextEntry>& entries);
        const Place* Find(std::string_view key, const std::vector<TextEntry>& entries) const;

    private:
        struct Slot {
            uint32_t hash;
            Place place; // first == kFree: an empty slot
        };
        static constexpr uint32_t kFree = UINT32_MAX;
        size_t SlotOf(std::string_view key, uint32_t hash, const std::vector<TextEntry>& entries) const;
        void Grow(size_t slots);
        std::vector<Slot> m_slots;
        size_t m_count = 0;
    };

    const TextEntry* Lookup(const char* key) const { return FindOwnEntry(key); }
    void AddCodePoints(const char* it, const char* end);
    void SetKeyField(const char* key, const char* text, Handle<StringObject> TextEntry::*field);
    void ParseText(const std::string& text);
    // Adds entry i to the rows and choices; true when it has a key for the index.
    bool IndexRow(size_t i);
    void DetachTextAsset();
    // A new revision: the entries changed.
    void Touch() { m_revision = NextRevision(); }
    void FileReceiver();
    void QueueKeyChanged(const std::string& key);
    bool InEditorRoot() const;
    // One of its root's manager's databases (not one being made).
    bool Listed() const;
    int32_t CurrentFrame() const;
    bool FileUnreadable(const Handle<TextAsset>& asset) const;
    bool FileMissing(const Handle<TextAsset>& asset) const;
    void LoadFrom(const Handle<TextAsset>& asset, bool keepEditsOfMissingFile);
    // The entries of the file text, noted as the ones last read or written;
    // the boxes hear of it when they differ from entriesBefore.
    void TakeEntries(const std::string& fileText, uint64_t entriesBefore);

    Handle<StringObject> m_name;
    Handle<StringObject> m_fileName;
    KeyIndex m_keyIndex;
    std::vector<TextEntry> m_entries;
    Handle<TextDatabase> m_fallback;
    std::set<uint32_t> m_usedCharacters;
    uint64_t m_usedAscii[2] = {0, 0}; // the ASCII part of the set, a bit each, checked first
    Handle<TextAsset> m_textAsset;
    int32_t m_changeFrame = -1;
    std::vector<uint32_t> m_fileReferences;
    std::vector<const char*> m_keyChoices;
    std::vector<const char*> m_rowKeys;
    std::vector<const char*> m_rowFolders;
    Handle<TextUpdatedEventReceiver> m_receiver;
    int64_t m_eventManagerId = kEmptyId; // where the receiver is filed
    bool m_failed = false;
    bool m_fileSeen = false; // its file was there at a read or a write
    bool m_fileGone = false; // as last noted (NoteFileGone); a read or write finds it there
    std::string m_fileText; // as last read from or written to the file
    bool m_byteOrderMark = false; // the file began with one: the saves keep it
    bool m_crlf = false;          // its lines ended in CR LF: the saves keep that
    uint64_t m_revision = 0;
    uint64_t m_savedRevision = 0; // the revision last read or written
    // A hash of the entries as last read or written, and of the entries of
    // m_hashedRevision, worked out when first asked after a change.
    uint64_t Fingerprint() const;
    uint64_t m_savedFingerprint = 0;
    mutable uint64_t m_fingerprint = 0;
    mutable uint64_t m_hashedRevision = 0;
    void NoteSaved();
};

} // namespace PL
