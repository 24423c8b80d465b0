#include "editor/core/TextDBCommands.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "editor/core/CommandFrame.h"
#include "editor/core/Commands.h"
#include "editor/core/TextDBCheckpoint.h"
#include "engine/core/AppRoot.h"
#include "engine/core/HostHooks.h"
#include "engine/core/Log.h"
#include "engine/core/TimeManager.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/TextAsset.h"
#include "engine/text/TextDatabase.h"
#include "engine/text/TextDatabaseManager.h"

using namespace PL;

namespace {

constexpr char kDefault[] = "Default";

Handle<TextDatabaseManager> Databases(const Handle<AppRoot>& root) {
    return TakeService(root, &AppRoot::textDatabaseManager);
}

// The named database of the root, created when it has none of that name;
// none for a new name whose file would be another database's (an edit
// says so to the author).
Handle<TextDatabase> DatabaseOf(const Handle<AppRoot>& root, const char* name, bool edit = false) {
    if (!name) return {};
    Handle<TextDatabaseManager> manager = Databases(root);
    if (!manager.IsValid()) return {};
    if (!manager->Exists(name) && manager->FileSharer(name).IsValid()) {
        if (edit) {
            const std::string refusal = manager->NameRefusal(name);
            PL_LOG("Text database \"%s\" not made: %s", name, refusal.c_str());
            ShowAlert("The text could not be changed.", refusal.c_str());
        }
        return {};
    }
    return manager->GetDatabase(name);
}

Handle<TextDatabase> DatabaseOf(const char* name) { return DatabaseOf(CurrentRoot(), name); }

// A database the editor made has no file yet, and the next project refresh
// drops every database whose file is missing: it is written once now, as
// it stands after the edit. One whose file was there and went (another
// program removed it) holds an unsaved edit like any other, which only a
// save writes and "Don't Save" drops.
void WriteWhenNew(const Handle<AppRoot>& root, const Handle<TextDatabase>& database) {
    if (!IsEditorRoot(root) || !database.IsValid() || database->IsFailed() || database->FileSeen()) return;
    Handle<AssetDatabase> assets = TakeService(root, &AppRoot::assetDatabase);
    if (!assets.IsValid() || assets->GetBaseFolder().empty() || assets->Exists(database->GetFileName())) return;
    database->SaveToFile();
}

// The comment the key has in this database itself (not one it falls back
// to); null when it has none.
const char* OwnCommentOrNull(TextDatabase& database, const char* key) {
    return database.HasOwnComment(key) ? database.GetOwnComment(key) : nullptr;
}

const char* const* ArrayOrNull(const std::vector<const char*>& items) {
    return items.empty() ? nullptr : items.data();
}

} // namespace

// ---- Queries ----

const char* const* TextDB_get_keys(const char* name) {
    Handle<TextDatabase> database = DatabaseOf(name);
    return database.IsValid() ? ArrayOrNull(database->GetRowKeys()) : nullptr;
}

int32_t TextDB_get_key_count(const char* name) {
    Handle<TextDatabase> database = DatabaseOf(name);
    return database.IsValid() ? static_cast<int32_t>(database->GetRowKeys().size()) : 0;
}

const char* const* TextDB_get_folders(const char* name) {
    Handle<TextDatabase> database = DatabaseOf(name);
    return database.IsValid() ? ArrayOrNull(database->GetRowFolders()) : nullptr;
}

const char* const* TextDB_get_text_keys(const char* name) {
    Handle<TextDatabase> database = DatabaseOf(name);
    return database.IsValid() ? ArrayOrNull(database->GetKeyChoices()) : nullptr;
}

int32_t TextDB_get_text_key_count(const char* name) {
    Handle<TextDatabase> database = DatabaseOf(name);
    return database.IsValid() ? static_cast<int32_t>(database->GetKeyChoices().size()) : 0;
}

const char* TextDB_get_text(const char* name, const char* key) {
    Handle<TextDatabase> database = key ? DatabaseOf(name) : Handle<TextDatabase>();
    return database.IsValid() ? database->GetOwnText(key) : "";
}

const char* TextDB_get_comment(const char* name, const char* key) {
    Handle<TextDatabase> database = key ? DatabaseOf(name) : Handle<TextDatabase>();
    return database.IsValid() ? database->GetOwnComment(key) : "";
}

const char* TextDB_get_comment_at(const char* name, int32_t index) {
    Handle<TextDatabase> database = DatabaseOf(name);
    return database.IsValid() ? database->GetCommentAt(index) : "";
}

bool TextDB_is_folder_at(const char* name, int32_t index) {
    Handle<TextDatabase> database = DatabaseOf(name);
    return database.IsValid() && database->IsFolderAt(index);
}

bool TextDB_has_key(const char* name, const char* key) {
    Handle<TextDatabase> database = key ? DatabaseOf(name) : Handle<TextDatabase>();
    return database.IsValid() && database->HasKey(key);
}

// ---- Edits ----

namespace {

enum class KeyField { kText, kComment, kFolder };

// The text, comment and folder setters: one step, a change of the field
// when the database has the key, else a new key.
void SetKeyField(const char* command, const char* label, KeyField field, const char* name, const char* key,
                 const char* text) {
    ReportEditorCommand(command);
    if (!name || !key || !text) return;
    Handle<AppRoot> root = CurrentRoot();
    Handle<TextDatabase> database = DatabaseOf(root, name, true);
    if (!database.IsValid()) return;
    // Copies: the arguments may point into the strings the edit replaces.
    const std::string keyText = key, newText = text;
    Handle<UndoChangeTextDB> checkpoint = CreateUndoChangeTextDB(label, root->GetPool());
    if (database->HasKey(key)) {
        switch (field) {
        case KeyField::kText:
            checkpoint->SetValueChanged(name, key, database->GetOwnText(key), newText.c_str());
            break;
        case KeyField::kComment:
            checkpoint->SetCommentChanged(name, key, OwnCommentOrNull(*database, key), newText.c_str());
            break;
        case KeyField::kFolder:
            checkpoint->SetFolderChanged(name, key, database->GetFolder(key), newText.c_str());
            break;
        }
    } else {
        const UndoChangeTextDB::Field setter = field == KeyField::kText      ? UndoChangeTextDB::kFieldText
                                               : field == KeyField::kComment ? UndoChangeTextDB::kFieldComment
                                                                             : UndoChangeTextDB::kFieldFolder;
        checkpoint->SetKeyAdded(name, key, newText.c_str(), setter);
    }
    PushCheckpoint(root, checkpoint);
    switch (field) {
    case KeyField::kText:
        database->SetText(keyText.c_str(), newText.c_str());
        break;
    case KeyField::kComment:
        database->SetComment(keyText.c_str(), newText.c_str());
        break;
    case KeyField::kFolder:
        database->SetFolder(keyText.c_str(), newText.c_str());
        break;
    }
    WriteWhenNew(root, database);
}

// Each database of the root in list order, the list read again before each
// step (a step may load a database).
template <class Fn>
void ForEachDatabase(const Handle<AppRoot>& root, Fn&& fn) {
    Handle<TextDatabaseManager> manager = Databases(root);
    if (!manager.IsValid()) return;
    std::vector<std::string> names;
    for (const Handle<TextDatabase>& database : manager->GetDatabases()) names.emplace_back(database->GetName());
    for (size_t i = 0; i < names.size() && i < static_cast<size_t>(manager->GetCount()); ++i) {
        Handle<TextDatabase> database = manager->GetDatabase(names[i].c_str());
        if (database.IsValid()) fn(names[i].c_str(), database);
    }
}

} // namespace

void TextDB_set_value(const char* name, const char* key, const char* text) {
    SetKeyField("TextDB_set_value", "Change text", KeyField::kText, name, key, text);
}

void TextDB_set_comment(const char* name, const char* key, const char* comment) {
    SetKeyField("TextDB_set_comment", "Change comment", KeyField::kComment, name, key, comment);
}

void TextDB_set_folder(const char* name, const char* key, const char* folder) {
    SetKeyField("TextDB_set_folder", "Change folder", KeyField::kFolder, name, key, folder);
}

void TextDB_rename_key(const char* name, const char* oldKey, const char* newKey) {
    ReportEditorCommand("TextDB_rename_key");
    if (!name || !oldKey || !newKey) return;
    Handle<AppRoot> root = CurrentRoot();
    Handle<TextDatabase> database = DatabaseOf(root, name);
    if (!database.IsValid() || !database->HasKey(oldKey) || database->HasKey(newKey)) return;
    const std::string from = oldKey, to = newKey;
    Handle<UndoChangeTextDB> checkpoint = CreateUndoChangeTextDB("Change key", root->GetPool());
    checkpoint->SetKeyRenamed(name, from.c_str(), to.c_str());
    PushCheckpoint(root, checkpoint);
    // Undo and redo rename in these databases only: another may hold a key
    // of the new name of its own.
    ForEachDatabase(root, [&](const char* each, const Handle<TextDatabase>& database) {
        if (!database->RenameKey(from.c_str(), to.c_str())) return;
        checkpoint->AddRenamedIn(each);
        database->Save();
    });
}

void TextDB_remove_value(const char* name, const char* key) {
    ReportEditorCommand("TextDB_remove_value");
    if (!name || !key) return;
    Handle<AppRoot> root = CurrentRoot();
    Handle<TextDatabase> database = DatabaseOf(root, name);
    if (!database.IsValid() || !database->HasKey(key)) return;
    const std::string keyText = key;
    Handle<UndoChangeTextDB> checkpoint = CreateUndoChangeTextDB("Remove text", root->GetPool());
    checkpoint->SetValueRemoved(name, key, database->GetOwnText(key), OwnCommentOrNull(*database, key),
                                database->GetFolder(key), database->FindEntry(key));
    PushCheckpoint(root, checkpoint);
    database->RemoveKey(keyText.c_str());
    database->Save();
}

void TextDB_remove_key_from_all(const char* key) {
    ReportEditorCommand("TextDB_remove_key_from_all");
    if (!key) return;
    Handle<AppRoot> root = CurrentRoot();
    const std::string keyText = key;
    Handle<UndoChangeTextDB> checkpoint = CreateUndoChangeTextDB("Remove text", root->GetPool());
    ForEachDatabase(root, [&](const char* name, const Handle<TextDatabase>& database) {
        const char* k = keyText.c_str();
        if (!database->HasKey(k)) return;
        checkpoint->AddRemovedKey(name, k, database->GetOwnText(k), OwnCommentOrNull(*database, k),
                                  database->GetFolder(k), database->FindEntry(k));
        database->RemoveKey(k);
        database->Save();
    });
    if (!checkpoint->removedKeys.empty()) PushCheckpoint(root, checkpoint);
}

void TextDB_update_textdatabase(const int32_t* undoOrder, const char* const* undoFolders, const int32_t* newOrder,
                                const char* const* newFolders, int32_t count) {
    ReportEditorCommand("TextDB_update_textdatabase");
    Handle<AppRoot> root = CurrentRoot();
    Handle<TextDatabase> database = DatabaseOf(root, kDefault);
    if (!database.IsValid()) return;
    const int32_t entries = database->GetEntryCount();
    if (count < 0 || (count > 0 && (!undoOrder || !undoFolders || !newOrder || !newFolders))) {
        PL_LOG("TextDB_update_textdatabase: no order given (count %d); nothing moved", count);
        return;
    }
    // The order rebuilds the database from what it is given: anything short
    // of every entry once would drop the entries left out (a drag while the
    // pane's filter hides some).
    std::vector<int32_t> undo(static_cast<size_t>(entries), -1);
    bool full = count == entries;
    for (int32_t i = 0; full && i < count; ++i) {
        const int32_t at = newOrder[i];
        if (at < 0 || at >= entries || undo[static_cast<size_t>(at)] >= 0) {
            full = false;
        } else {
            undo[static_cast<size_t>(at)] = i;
        }
    }
    if (!full) {
        PL_LOG("TextDB_update_textdatabase: the new order of %d items is not every one of the %d entries of \"%s\" "
                "once; nothing moved",
                count, entries, kDefault);
        return;
    }
    // The undo order is ours, from the entries as they stand: entry j went
    // to the place undo[j], with the folder it has now.
    std::vector<std::string> folders;
    folders.reserve(static_cast<size_t>(entries));
    const std::vector<const char*>& rowFolders = database->GetRowFolders();
    bool differs = false;
    for (int32_t j = 0; j < entries; ++j) {
        const char* folder = rowFolders[static_cast<size_t>(j)];
        folders.emplace_back(folder ? folder : "");
        const char* given = undoFolders[j] ? undoFolders[j] : "";
        if (undoOrder[j] != undo[static_cast<size_t>(j)] || folders.back() != given) differs = true;
    }
    if (differs) PL_LOG("TextDB_update_textdatabase: the undo order given does not restore the entries; ours is kept");
    std::vector<const char*> folderNames;
    folderNames.reserve(folders.size());
    for (const std::string& folder : folders) folderNames.push_back(folder.c_str());

    Handle<UndoChangeTextDB> checkpoint = CreateUndoChangeTextDB("Move key/folder", root->GetPool());
    checkpoint->SetOrders(kDefault, undo.data(), folderNames.data(), newOrder, newFolders, count);
    database->SetOrder(newOrder, newFolders, count);
    PushCheckpoint(root, checkpoint);
}

void TextDB_add_folder(const char* name, const char* folder) {
    if (!name || !folder) return;
    Handle<AppRoot> root = CurrentRoot();
    Handle<TextDatabase> database = DatabaseOf(root, name, true);
    if (!database.IsValid()) return;
    database->InsertFolder(folder, database->GetEntryCount());
    database->Save();
    MarkProjectDirty();
    WriteWhenNew(root, database);
}

// ---- The database set ----

namespace {

// A text database file the refresh leaves unread is told once, not at
// every refresh of the folder.
void ReportRefusedFile(const Handle<AppRoot>& root, const std::string& fileName, const std::string& why) {
    static std::set<std::string> told;
    Handle<AssetDatabase> assets = TakeService(root, &AppRoot::assetDatabase);
    const std::string path = (assets.IsValid() ? assets->GetBaseFolder() : std::string()) + "/" + fileName;
    if (!told.insert(path).second) return;
    PL_LOG("TextDB_register_file: %s", why.c_str());
    ShowAlert("A text database file is not read.", why.c_str());
}

} // namespace

namespace {

void RemoveMissing(const Handle<AppRoot>& root) {
    Handle<TextDatabaseManager> manager = Databases(root);
    Handle<AssetDatabase> assets = TakeService(root, &AppRoot::assetDatabase);
    if (!manager.IsValid() || !assets.IsValid()) return;
    // A current database about to be dropped would come back, empty, at the
    // next look-up of the current one: "Default" takes over first.
    // One holding unsaved edits stays, and stays current: the next save
    // writes its file again; so does one whose file another program removed.
    const Handle<StringObject>& current = manager->GetCurrentName();
    if (current.IsValid() && !current->Equals(kDefault) && manager->Exists(current->CStr())) {
        Handle<TextDatabase> database = manager->GetDatabase(current->CStr());
        if (!database->HasUnsavedEdits() && !database->FileSeen() && !assets->Exists(database->GetFileName()))
            manager->SetCurrent(kDefault);
    }
    manager->RemoveMissing();
}

} // namespace

void TextDB_remove_missing() { RemoveMissing(CurrentRoot()); }

bool TextDB_has_unsaved_edits() {
    Handle<TextDatabaseManager> manager = Databases(GetEditorAppRoot(false));
    if (!manager.IsValid()) return false;
    for (const Handle<TextDatabase>& database : manager->GetDatabases())
        if (database.IsValid() && database->HasUnsavedEdits()) return true;
    return false;
}

void TextDB_drop_unsaved_edits() {
    Handle<AppRoot> root = GetEditorAppRoot(false);
    Handle<TextDatabaseManager> manager = Databases(root);
    Handle<AssetDatabase> assets = TakeService(root, &AppRoot::assetDatabase);
    if (!manager.IsValid() || !assets.IsValid()) return;
    const std::vector<Handle<TextDatabase>> databases = manager->GetDatabases();
    for (const Handle<TextDatabase>& database : databases) {
        if (!database.IsValid() || !database->HasUnsavedEdits()) continue;
        Handle<TextAsset> asset = database->GetTextAsset();
        // A file another program removed is not read: the database goes
        // back to the entries last read or written, and the file put back
        // as it was stays the version they stand over.
        const bool gone = database->FileSeen() && !assets->Exists(database->GetFileName());
        if (!gone || !asset.IsValid()) {
            if (asset.IsValid() && asset->IsLoaded()) assets->Reload(asset->GetName());
            else asset = assets->GetTextAsset(database->GetFileName(), true);
        }
        if (asset.IsValid()) database->Revert(asset);
    }
    RemoveMissing(root);
}

void TextDB_register_file(const char* fileName) {
    if (!fileName) return;
    const std::string name = fileName;
    const std::string database = TextDatabase::NameOfFile(name);
    if (database.empty()) {
        PL_LOG("TextDB_register_file: \"%s\" is not named \"Text Database.txt\" or \"Text Database (name).txt\"; "
                "ignored",
                fileName);
        return;
    }
    Handle<AppRoot> root = CurrentRoot();
    Handle<TextDatabaseManager> manager = Databases(root);
    if (!manager.IsValid()) return;
    // A database whose name is not kept as it is in its file name
    // ("Fran\xC3\xA7ais" in "Fran__ais") already owns that file. Another
    // file whose name differs from it in letter case alone is that same
    // file on a volume that ignores case: it is not read.
    if (Handle<TextDatabase> owner = manager->FileOwner(name.c_str())) {
        if (name != owner->GetFileName())
            ReportRefusedFile(root, name,
                              "\xE2\x80\x9C" + name + "\xE2\x80\x9D is not read: where letter case is ignored it is the "
                              "file of the text database \xE2\x80\x9C" + owner->GetName() + "\xE2\x80\x9D. Rename one of them.");
        return;
    }
    // The database reads and writes the file it was registered from, even
    // when its name would give another ("pt.BR" from an older version).
    manager->Create(database.c_str(), name.c_str());
}

int32_t Time_get_frame() {
    Handle<AppRoot> root = CurrentRoot();
    if (!root.IsValid() || !root->timeManager.IsValid()) return 0;
    return static_cast<int32_t>(root->timeManager->GetFrameCount());
}

bool TextDB_changed_since(int32_t frame) {
    Handle<AppRoot> root = CurrentRoot();
    if (!root.IsValid()) return false;
    // A switch of database stamps no change frame on the new one (it starts
    // at -1), yet its characters may be new to the fonts.
    if (root->textDatabaseManager.IsValid() && root->textDatabaseManager->GetSwitchFrame() > frame) return true;
    Handle<TextDatabase> database = root->GetTextDatabase();
    return database.IsValid() && database->GetChangeFrame() > frame;
}

char* TextDB_get_used_characters() {
    Handle<AppRoot> root = CurrentRoot();
    Handle<TextDatabase> database = root.IsValid() ? root->GetTextDatabase() : Handle<TextDatabase>();
    char* utf8 = database.IsValid() ? database->GetUsedCharactersUtf8() : nullptr;
    const size_t length = utf8 ? std::strlen(utf8) : 0;
    char* copy = new char[length + 1];
    if (length) std::memcpy(copy, utf8, length);
    copy[length] = '\0';
    std::free(utf8);
    return copy;
}

const char* const* TextDB_get_names() {
    Handle<TextDatabaseManager> manager = TakeService(CurrentRoot(), &AppRoot::textDatabaseManager);
    return manager.IsValid() ? manager->GetNames() : nullptr;
}

int32_t TextDB_get_count() {
    Handle<TextDatabaseManager> manager = TakeService(CurrentRoot(), &AppRoot::textDatabaseManager);
    return manager.IsValid() ? manager->GetCount() : 0;
}

uint64_t TextDB_get_revision() {
    Handle<TextDatabaseManager> manager = TakeService(CurrentRoot(), &AppRoot::textDatabaseManager);
    return manager.IsValid() ? manager->GetRevision() : 0;
}

void TextDB_set_current(const char* name) {
    if (!name) return;
    if (Handle<TextDatabaseManager> manager = TakeService(CurrentRoot(), &AppRoot::textDatabaseManager))
        manager->SetCurrent(name);
}
