#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/core/StringObject.h"
#include "engine/text/TextDatabase.h"

namespace PL {

// Owns one root's text databases by name, creates them from their files on
// demand, and keeps the current one: the top of a fallback chain that ends in
// "Default". File-reference entries of the chain become the asset database's
// path overrides.
class TextDatabaseManager : public Object {
public:
    void Init() override;
    void Shutdown() override;

    // The database of that name, created (and its file read) when missing.
    // A name whose file another database reads gives that database: one
    // file, one database ("hero" where "Hero" is, "pt.BR" where an older
    // version's "pt_BR" file is "pt_BR"'s).
    Handle<TextDatabase> GetDatabase(const char* name);
    bool Exists(const char* name) const;
    int IndexOf(const char* name) const;
    // Reads the file given, else the name's own file (or the one an older
    // version wrote for the name, when only that exists and no database
    // reads it). Nothing is made when another database reads that file.
    void Create(const char* name, const char* fileName = nullptr);
    // The database that reads that file, compared as FoldCase compares
    // names (letter case, and accents typed apart, ignored); null when none.
    Handle<TextDatabase> FileOwner(const char* fileName) const;
    // The database whose file a new database of that name could read or
    // write (TextDatabase::WouldShareFile); null when none.
    Handle<TextDatabase> FileSharer(const char* name) const;
    // Why no database of that name can be made beside these (each a name
    // and the file it reads): "" when one can, else the reason, for the author.
    static std::string NameRefusal(const char* name, const std::vector<std::pair<std::string, std::string>>& present);
    // The same beside this manager's databases.
    std::string NameRefusal(const char* name) const;
    Handle<TextDatabase> GetCurrent();
    const Handle<StringObject>& GetCurrentName() const { return m_currentName; }

    // "Set database": the chain becomes that database over "Default".
    void SetCurrent(const char* name);
    // "Push database on stack": that database goes on top of the chain.
    void Push(const char* name);

    // The names in list order; null when there are no databases.
    const char* const* GetNames();
    int GetCount() const { return static_cast<int>(m_databases.size()); }
    const std::vector<Handle<TextDatabase>>& GetDatabases() const { return m_databases; }

    // Writes the file of every database with unsaved edits or without a
    // file yet (with `editedOnly`, with unsaved edits only); false when one
    // could not be written (each failure is logged, and its file name added
    // to failed).
    bool SaveAll(std::vector<std::string>* failed = nullptr, bool editedOnly = false);
    // Whether SaveAll, so asked, writes the database's file.
    static bool SaveWrites(TextDatabase& database, bool editedOnly);
    void Reset();
    // Drops every database but "Default" that has no file, never had one
    // (made by a look-up), and holds no unsaved edits.
    void RemoveMissing();
    // Puts the current database's path overrides back (after play).
    void Restore();
    void ApplyPathOverrides(const Handle<TextDatabase>& database);
    void SwitchPathOverrides(const Handle<TextDatabase>& from, const Handle<TextDatabase>& to);

    // Frame of the last switch of the current database; -1 before any.
    int32_t GetSwitchFrame() const { return m_switchFrame; }
    // Moves whenever a database is added or dropped or any database's
    // entries change (see TextDatabase::GetRevision).
    uint64_t GetRevision() const;

private:
    std::string FileFor(const std::string& name) const;
    void QueueAllTextsChanged();
    int32_t CurrentFrame() const;

    std::vector<Handle<TextDatabase>> m_databases;
    Handle<StringObject> m_currentName;
    std::vector<const char*> m_names;
    int32_t m_switchFrame = -1;
    uint64_t m_listRevision = 0; // the last addition or removal
    int64_t m_assetDatabaseId = kEmptyId; // the root's, taken at Init
};

} // namespace PL
