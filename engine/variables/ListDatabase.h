#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/variables/ValueField.h"
#include "engine/core/Handle.h"
#include "engine/core/StringObject.h"

namespace PL {

class Archive;
class GameObject;
class TextAsset;

// The lists of one scope (0 scene, 1 project, 3 one game object's): named
// tables whose entries are constants or references to variables.
class ListDatabase : public Object {
public:
    enum Scope : int32_t { kScopeScene = 0, kScopeProject = 1, kScopeObject = 3 };

    using Entry = ValueField;
    using Row = std::vector<Entry>;
    using Rows = std::vector<Row>;

    // Re-imports a linked list when its file changes (engine/text/ListTextImport.h).
    class TextUpdatedEventReceiver;

    struct ListRecord {
        uint64_t key = 0;
        Handle<StringObject> name;
        Rows rows;
        Handle<TextAsset> sourceText; // the linked text file; empty when not linked
        Handle<TextUpdatedEventReceiver> receiver;
        // A linked list's rows as it last took them from its file, read them
        // or had them saved, and the checksum of the file's text it last took
        // or passed over (0 when a file read noted none): other rows are
        // unsaved edits, another text rows it has not taken.
        Rows savedRows;
        uint64_t sourceSum = 0;
        // The checksum of the file's text its unsaved edits were made over:
        // an undo or redo brings back rows with the version they stood over.
        uint64_t editedOver = 0;
        // The checksum of the file's text as the list last found it there.
        // While the file is gone (removed, or no file that reads) it stands
        // for the file, which offers no rows and changes nothing: put back as
        // it was, it leaves the rows as they stand.
        uint64_t fileSum = 0;
    };

    // A linked list that took its file's rows as it was opened, as the file
    // no longer held the rows it was saved with: named as it was.
    struct TakenList {
        std::string name;
        std::string file;
    };

    struct OrderEntry {
        uint64_t key = 0;           // 0: a folder row
        Handle<StringObject> name;  // folder rows only
    };

    ListDatabase();
    ~ListDatabase() override;

    // The shared entry returned for cells that do not exist; never written.
    static const Entry& EmptyEntry();

    uint64_t CreateList();
    void AddList(uint64_t key);
    void RemoveList(uint64_t key);
    void Clear();
    void GetKeys(std::vector<uint64_t>& out) const;
    ListRecord* FindList(uint64_t key);
    const ListRecord* FindListConst(uint64_t key) const;
    void SetListName(uint64_t key, const char* name);
    const char* GetListName(uint64_t key) const;

    int32_t GetRowCount(uint64_t key) const;
    int32_t GetColumnCount(uint64_t key, int32_t row) const;
    const Entry& GetEntry(uint64_t key, int32_t row, int32_t column) const;
    void SetEntry(uint64_t key, const Entry& entry, int32_t row, int32_t column);
    void InsertRow(uint64_t key, const Entry& entry, int32_t row);
    void AppendRow(uint64_t key, const Entry& entry);
    Entry PopRow(uint64_t key);
    void RemoveRow(uint64_t key, int32_t row);
    void AppendEntry(uint64_t key, const Entry& entry, int32_t row);
    void RemoveEntry(uint64_t key, int32_t row, int32_t column);
    void MoveRow(uint64_t key, int32_t from, int32_t to);
    void SetRows(uint64_t key, const Rows& rows);
    Rows* GetRows(uint64_t key);
    void CopyList(uint64_t destinationKey, uint64_t sourceKey, const Handle<ListDatabase>& source);

    void SortRows(uint64_t key) { SortRowsBy(key, false); }
    void SortRowsDescending(uint64_t key) { SortRowsBy(key, true); }
    void SortEntries(uint64_t key, int32_t row) { SortEntriesBy(key, row, false); }
    void SortEntriesDescending(uint64_t key, int32_t row) { SortEntriesBy(key, row, true); }
    void ShuffleRows(uint64_t key);
    void ShuffleEntries(uint64_t key, int32_t row);

    void SetOrder(const uint64_t* keys, const char* const* names, int32_t count);
    const char* GetOrderName(int32_t index) const;
    const std::vector<OrderEntry>& GetOrder() const { return m_order; }
    size_t GetListCount() const { return m_lists.size(); }

    // The text import and link; defined with the text modules, above the
    // scene (engine/text/ListTextImport.cpp). A cell with an ASCII letter
    // names a variable, looked up from the owner outward; any other cell is
    // a number.
    void ImportText(uint64_t key, const Handle<TextAsset>& asset, const Handle<GameObject>& owner);
    // Links the list to the text file without importing; a reload of the file
    // re-imports it.
    void SetSourceText(uint64_t key, const Handle<GameObject>& owner, const Handle<TextAsset>& asset);
    // Files every linked list's receiver again under what it reports now.
    void RefileReceivers();
    bool HasSourceText(uint64_t key) const;
    Handle<TextAsset> GetSourceText(uint64_t key) const;

    // A linked list of a scene or the project whose rows are not those it
    // last took from its file, read or had saved. An object's lists are
    // never saved: they have none.
    bool HasUnsavedEdits(uint64_t key) const;
    // A linked list whose file's text, as last read, is not the text its
    // rows stand over: the one it last took or passed over, or, for unsaved
    // edits, the one they were made over.
    bool IsBehindSource(uint64_t key) const;
    // The checksum of the file's text the list's rows stand over, and the
    // one unsaved edits are to stand over (the undo record's).
    uint64_t GetRowsOver(uint64_t key) const;
    void SetRowsOver(uint64_t key, uint64_t sum);
    // Every linked list's rows count as saved; one with unsaved edits
    // passes over its file's present text, as its own rows were saved instead.
    void NoteSaved();
    // The list takes its file's rows, unsaved edits or not (ListTextImport.cpp).
    void TakeSourceRows(uint64_t key);
    // It takes them when its file holds rows it has not taken, unless it
    // holds unsaved edits, which stay until the author chooses.
    void FollowSource(uint64_t key);
    // The rows as last taken, read or saved, then the file's when it holds
    // others since (Don't Save).
    void DropUnsavedEdits(uint64_t key);
    // Its file is gone: removed, or no file that reads.
    bool IsSourceGone(uint64_t key) const;
    // As the lists are opened: each linked list whose file is there and
    // holds another version than the one its rows were saved over (or than
    // they were taken from, for a file that noted none) takes the file's
    // rows; those whose rows changed so are noted, to be told.
    void TakeChangedSources();
    const std::vector<TakenList>& GetTakenLists() const { return m_taken; }
    // Their rows are written now, or the author was told of them otherwise.
    void ClearTakenLists() { m_taken.clear(); }

    // Installed from above: links a list that a file read names ('LAST').
    using SourceLinkHook = void (*)(ListDatabase& database, uint64_t key, const Handle<GameObject>& owner,
                                    const Handle<TextAsset>& asset);
    static void SetSourceLinkHook(SourceLinkHook hook);

    // A clone shares its lists' links and receivers with the source.
    static Handle<ListDatabase> Clone(const Handle<ListDatabase>& source, int32_t pool);

    // 'LIST' > 'LNFO' {u64 key, 0 for a folder} > 'LNAM', 'LVAL' (48 bytes),
    // 'LROW', 'LAST', then 'LASV' {u64: the checksum of the file's text the
    // rows stand over}, which older readers pass over.
    void Write(const Handle<Archive>& archive, int32_t parent) const;
    // Rebuilds the database; an archive without 'LIST' leaves it empty. Lists
    // with 'LAST' are linked again (with the owner), keeping the rows read
    // as those of the version 'LASV' names.
    void Read(const Handle<Archive>& archive, int32_t parent, const Handle<GameObject>& owner);
    static void DumpList(const ListRecord& list, int32_t pool);

    int32_t GetScope() const { return m_scope; }
    void SetScope(int32_t scope) { m_scope = scope; }

private:
    // Entry by entry: the same variable and owner, or the same constant bit for bit.
    static bool SameRows(const Rows& a, const Rows& b);
    // The list's rows count as taken from (or read or saved with) its file
    // as it is now.
    void NoteTaken(ListRecord& list) const;
    // The file was removed, or does not read.
    bool SourceGone(const ListRecord& list) const;
    // The checksum of the file's text now; while it is gone, the one it last
    // had.
    uint64_t FileSum(const ListRecord& list) const;
    // The file is there: its text is the one the list last found.
    void NoteFileSeen(ListRecord& list) const;
    bool HasEdits(const ListRecord& list) const;
    // The version a save writes the rows over: unsaved edits pass over the
    // file's present text.
    uint64_t VersionSaved(const ListRecord& list) const;
    Row* FindRow(uint64_t key, int32_t row);
    void SortRowsBy(uint64_t key, bool descending);
    void SortEntriesBy(uint64_t key, int32_t row, bool descending);

    std::map<uint64_t, ListRecord> m_lists;
    std::vector<OrderEntry> m_order;
    std::vector<TakenList> m_taken;
    int32_t m_scope = 0;
};

} // namespace PL
