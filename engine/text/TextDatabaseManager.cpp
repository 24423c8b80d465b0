/*
 * Keeps the list of text databases, makes and loads one when its name is first asked for, and
 * remembers by name which is current. "Default" is the fallback a new database starts with; Push
 * lays a database over the current one, and SetCurrent starts the chain again from "Default". File
 * references in the databases become path overrides in the asset database, so a switch must change
 * those as well and reload the assets they touch. A switch also records its frame and queues an
 * event that stands for all keys.
 */
#include "engine/text/TextDatabaseManager.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "engine/core/AppRoot.h"
#include "engine/core/EventManager.h"
#include "engine/core/Log.h"
#include "engine/core/TimeManager.h"
#include "engine/core/Utf8.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/TextAsset.h"

namespace PL {

namespace {

constexpr char kDefault[] = "Default";
// In bytes, as ext4 and APFS count; NTFS counts 255 UTF-16 units, never fewer.
constexpr size_t kLongestFileName = 255;

// HasAppRoot is asked first, so GetAppRoot runs only for a pool that has a root; otherwise the
// handle is null.
Handle<AppRoot> RootOf(const Object& object) {
    return HasAppRoot(object.GetPool()) ? GetAppRoot(object.GetPool()) : Handle<AppRoot>();
}

AssetDatabase* AssetsOf(const Object& object) {
    Handle<AppRoot> root = RootOf(object);
    return root.IsValid() && root->assetDatabase.IsValid() ? root->assetDatabase.Get() : nullptr;
}

// The key is used unchecked, so the index list may name only entries that have one; a missing
// value comes as "". The pointers lead into the entry's strings, so a callback copies what it
// keeps.
template <class Fn>
void ForEachFileReference(const TextDatabase& database, Fn&& fn) {
    for (uint32_t index : database.GetFileReferenceIndexes()) {
        const TextEntry& entry = database.GetEntries()[index];
        fn(entry.key->CStr(), entry.value.IsValid() ? entry.value->CStr() : "");
    }
}

} // namespace

void TextDatabaseManager::Init() {
    m_currentName = StringObject::Create(GetPool(), kDefault);
    m_switchFrame = -1;
    if (AssetDatabase* assets = AssetsOf(*this)) m_assetDatabaseId = assets->GetId();
}

// By id, not through the root: this may run while the roots themselves go at exit.
void TextDatabaseManager::Shutdown() {
    if (auto* assets = dynamic_cast<AssetDatabase*>(ObjectTable::Instance().GetObject(m_assetDatabaseId)))
        assets->ClearPathOverrides();
}

int32_t TextDatabaseManager::CurrentFrame() const {
    Handle<AppRoot> root = RootOf(*this);
    return root.IsValid() && root->timeManager.IsValid() ? static_cast<int32_t>(root->timeManager->GetFrameCount()) : 0;
}

int TextDatabaseManager::IndexOf(const char* name) const {
    if (!name) return -1;
    for (size_t i = 0; i < m_databases.size(); ++i)
        if (std::strcmp(m_databases[i]->GetName(), name) == 0) return static_cast<int>(i);
    return -1;
}

bool TextDatabaseManager::Exists(const char* name) const { return IndexOf(name) >= 0; }

// Names are compared exactly, files with their case folded: "Menu.txt" and "menu.txt" count as one
// file, as they are on a volume that ignores case.
Handle<TextDatabase> TextDatabaseManager::FileOwner(const char* fileName) const {
    if (!fileName) return {};
    const std::string file = FoldCase(fileName);
    for (const Handle<TextDatabase>& database : m_databases)
        if (FoldCase(database->GetFileName()) == file) return database;
    return {};
}

// The database of that very name is passed over, so a name never clashes with itself.
Handle<TextDatabase> TextDatabaseManager::FileSharer(const char* name) const {
    if (!name) return {};
    for (const Handle<TextDatabase>& database : m_databases)
        if (std::strcmp(database->GetName(), name) != 0 &&
            TextDatabase::WouldShareFile(name, database->GetName(), database->GetFileName()))
            return database;
    return {};
}

// The file a database of that name reads: its own, or the one an older
// version wrote for it when only that one is there.
std::string TextDatabaseManager::FileFor(const std::string& name) const {
    const std::string own = TextDatabase::FileNameFor(name.c_str());
    AssetDatabase* assets = AssetsOf(*this);
    // When another database reads the own file already, that name is returned all the same: Create
    // and GetDatabase then find the owner by it.
    if (!assets || name == kDefault || FileOwner(own.c_str()).IsValid()) return own;
    const std::string legacy = TextDatabase::LegacyFileNameFor(name.c_str());
    return legacy != own && !assets->Exists(own.c_str()) && assets->Exists(legacy.c_str()) ? legacy : own;
}

// A name that is there already is left alone, even when another file is given for it.
void TextDatabaseManager::Create(const char* nameText, const char* fileName) {
    const std::string name = nameText ? nameText : "";
    if (Exists(name.c_str())) return;
    const bool named = fileName && *fileName;
    const std::string file = named ? std::string(fileName) : FileFor(name);
    // One file, one database: a look-up by name finds the file's own one.
    if (Handle<TextDatabase> owner = FileOwner(file.c_str()); owner.IsValid()) {
        // Only a file the caller named is worth a log line. For a derived one GetDatabase quietly
        // hands out the owner.
        if (named)
            PL_LOG("The text database file \"%s\" is not read as \"%s\": \"%s\" reads \"%s\"", file.c_str(),
                   name.c_str(), owner->GetName(), owner->GetFileName());
        return;
    }
    Handle<TextDatabase> database = NewObject<TextDatabase>(GetPool());
    database->SetName(name.c_str());
    if (file != database->GetFileName()) database->SetFileName(file.c_str());
    // GetDatabase makes "Default" through this same method when it is not there yet; for "Default"
    // itself that would recurse without end.
    const bool isDefault = name == kDefault;
    // The fallback first, so the load takes its used characters in.
    if (!isDefault) database->SetFallback(GetDatabase(kDefault));
    if (AssetDatabase* assets = AssetsOf(*this)) database->Load(assets->GetTextAsset(database->GetFileName(), true));
    // "Default" goes to the front even when it is made late, which moves the places of the others:
    // an index found before a Create is stale after it.
    if (isDefault) {
        m_databases.insert(m_databases.begin(), database);
    } else {
        m_databases.push_back(database);
    }
    m_listRevision = TextDatabase::NextRevision();
}

// An empty result means the name may be used. The pairs hold a name and its file, where an empty
// file is handed on as null; the name's own form is judged before any clash with them.
std::string TextDatabaseManager::NameRefusal(const char* name,
                                             const std::vector<std::pair<std::string, std::string>>& present) {
    static const std::string kInvalid = "Not a valid database name.";
    if (!name) return kInvalid;
    bool blank = true;
    for (const char* c = name; *c; ++c) {
        // Where char is signed, the bytes of a UTF-8 letter are negative and would pass for
        // control characters: the first byte of "é", 0xC3, would be -61.
        const unsigned char u = static_cast<unsigned char>(*c);
        if (u < 0x20 || u == 0x7F) return kInvalid;
        if (u != ' ') blank = false;
    }
    if (blank) return kInvalid;
    // Its file must give the name back when the project is opened again.
    if (!TextDatabase::NameMapsToFile(name))
        return "Not a valid database name: a file name cannot hold / \\ : * ? \" < > | ( ).";
    // No volume holds a longer file name: its texts could never be written,
    // and the next refresh would drop them.
    if (TextDatabase::FileNameFor(name).size() > kLongestFileName)
        return "Not a valid database name: it is too long for a file name.";
    const std::string quoted = "\xE2\x80\x9C" + std::string(name) + "\xE2\x80\x9D";
    for (const auto& [other, file] : present) {
        if (other == name) return "A database " + quoted + " is there already.";
        if (TextDatabase::WouldShareFile(name, other.c_str(), file.empty() ? nullptr : file.c_str()))
            return quoted + " would share its file with the database \xE2\x80\x9C" + other + "\xE2\x80\x9D.";
    }
    return "";
}

std::string TextDatabaseManager::NameRefusal(const char* name) const {
    std::vector<std::pair<std::string, std::string>> present;
    present.reserve(m_databases.size());
    for (const Handle<TextDatabase>& database : m_databases)
        present.emplace_back(database->GetName(), database->GetFileName());
    return NameRefusal(name, present);
}

// The list's own revision is needed beside the databases': when the one with the highest revision
// is removed, the maximum of the rest alone could fall back to an older number.
uint64_t TextDatabaseManager::GetRevision() const {
    uint64_t revision = m_listRevision;
    for (const Handle<TextDatabase>& database : m_databases) revision = std::max(revision, database->GetRevision());
    return revision;
}

// More than a look-up: an unknown name is made and loaded, which changes m_databases, so this must
// not be called from a loop over that list. Null counts as the empty name.
Handle<TextDatabase> TextDatabaseManager::GetDatabase(const char* nameText) {
    const std::string name = nameText ? nameText : "";
    int index = IndexOf(name.c_str());
    if (index < 0) {
        Create(name.c_str());
        index = IndexOf(name.c_str());
    }
    if (index >= 0) return m_databases[static_cast<size_t>(index)];
    // Not made: its file is another database's, which stands for it.
    return FileOwner(FileFor(name).c_str());
}

// Only the name is remembered, so a current database that RemoveMissing dropped is made anew here.
Handle<TextDatabase> TextDatabaseManager::GetCurrent() {
    if (!m_currentName.IsValid()) m_currentName = StringObject::Create(GetPool(), kDefault);
    return GetDatabase(m_currentName->CStr());
}

void TextDatabaseManager::QueueAllTextsChanged() { QueueTextKeyChanged(GetPool(), nullptr); }

// Pushing "German" and then "Austrian" over "Default" gives a chain from "Austrian" to "German" to
// "Default". Pushing the current name again changes nothing and queues no event.
void TextDatabaseManager::Push(const char* nameText) {
    const std::string name = nameText ? nameText : "";
    if (m_currentName.IsValid() && m_currentName->Equals(name.c_str())) return;
    // Taken before m_currentName changes, since it becomes the fallback of the new one.
    Handle<TextDatabase> current = GetCurrent();
    Handle<TextDatabase> database = GetDatabase(name.c_str());
    if (!database.IsValid()) return;
    // A database already in the chain must not become its own fallback.
    if (current.IsValid() && current->ChainContains(database.Get())) return;
    // The database's own name, not the one asked for: GetDatabase may have answered with the owner
    // of a shared file, which is called something else.
    m_currentName = StringObject::Create(GetPool(), database->GetName());
    database->SetFallback(current);
    // Only the pushed database's references are set; overrides of the databases below stay in
    // force for the other keys.
    ApplyPathOverrides(database);
    database->SetChangeFrame(-1);
    m_switchFrame = CurrentFrame();
    QueueAllTextsChanged();
}

// The chain is rebuilt even for the name that is current already, which drops what was pushed
// between it and "Default". Assets are compared by the path they resolved to before and after, so
// that those the switch leaves alone need no reload.
void TextDatabaseManager::SetCurrent(const char* nameText) {
    const std::string name = nameText ? nameText : "";
    Handle<TextDatabase> remembered = GetCurrent();
    AssetDatabase* assets = AssetsOf(*this);
    // The whole chain's overrides go, pushed databases' too, so nothing of the
    // previous language stays in force under the new one.
    std::map<std::string, std::string> before;
    if (assets) {
        for (TextDatabase* d = remembered.Get(); d; d = d->GetFallback().IsValid() ? d->GetFallback().Get() : nullptr) {
            ForEachFileReference(*d, [&](const char* key, const char*) {
                // The path is read before the override goes, and emplace keeps the first one. If
                // two databases in the chain hold "logo.png", the second visit finds it already
                // removed and must not replace the path that was in force at the start.
                before.emplace(key, assets->ResolveOverride(key));
                assets->RemovePathOverride(key);
            });
        }
    }
    m_currentName = StringObject::Create(GetPool(), kDefault);
    Handle<TextDatabase> defaults = GetDatabase(kDefault);
    if (defaults.IsValid()) {
        defaults->SetChangeFrame(-1);
        if (assets) {
            ForEachFileReference(*defaults, [&](const char* key, const char* value) {
                // Adds only the keys the walk above did not meet; the others keep their earlier
                // path.
                before.emplace(key, assets->ResolveOverride(key));
                assets->SetPathOverride(key, value);
            });
        }
    }
    // Push reloads these keys itself, so the last loop leaves them out.
    std::set<std::string> reloaded;
    if (name != kDefault) {
        Handle<TextDatabase> target = GetDatabase(name.c_str());
        if (target.IsValid()) ForEachFileReference(*target, [&](const char* key, const char*) { reloaded.insert(key); });
        Push(name.c_str()); // reloads what the target overrides
    } else {
        QueueAllTextsChanged();
    }
    if (assets) {
        // If "logo.png" led to "de/logo.png" and "Default" now sends it to "en/logo.png", it is
        // reloaded; if both paths are the same, it is not.
        for (const auto& [key, path] : before)
            if (!reloaded.count(key) && assets->ResolveOverride(key.c_str()) != path) assets->Reload(key.c_str());
    }
    m_switchFrame = CurrentFrame();
}

// The array has no closing null and gives no count. It holds until the next call or Reset, and its
// pointers only as long as the databases keep their names.
const char* const* TextDatabaseManager::GetNames() {
    m_names.clear();
    for (const Handle<TextDatabase>& database : m_databases) m_names.push_back(database->GetName());
    return m_names.empty() ? nullptr : m_names.data();
}

bool TextDatabaseManager::SaveWrites(TextDatabase& database, bool editedOnly) {
    return editedOnly ? database.HasUnsavedEdits() : database.NeedsWriting();
}

// A failed save does not stop the others. File names are added to what the failed list already
// holds, and the list may be null.
bool TextDatabaseManager::SaveAll(std::vector<std::string>* failed, bool editedOnly) {
    bool all = true;
    for (const Handle<TextDatabase>& database : m_databases) {
        // A file the author did not edit stays byte for byte as it is.
        if (!SaveWrites(*database, editedOnly) || database->SaveToFile()) continue;
        all = false;
        if (failed) failed->push_back(database->GetFileName() ? database->GetFileName() : "");
    }
    return all;
}

// Nothing is saved here, so edits worth keeping need a SaveAll first. The name list goes too, as
// its pointers lead into the databases just let go.
void TextDatabaseManager::Reset() {
    m_databases.clear();
    m_listRevision = TextDatabase::NextRevision();
    m_names.clear();
    m_currentName = StringObject::Create(GetPool(), kDefault);
    if (AssetDatabase* assets = AssetsOf(*this)) assets->ClearPathOverrides();
}

void TextDatabaseManager::RemoveMissing() {
    AssetDatabase* assets = AssetsOf(*this);
    if (!assets) return;
    // The index moves on only when nothing was erased, because the next database slides into the
    // freed place.
    for (size_t i = 0; i < m_databases.size();) {
        // "Default" stays without a file: every other database falls back to it.
        // One with unsaved edits stays too: the next save writes its file again.
        // So does one read from or written to its file, which another program
        // removed: a file gone offers no entries, and the database keeps its own.
        const bool isDefault = std::strcmp(m_databases[i]->GetName(), kDefault) == 0;
        if (!isDefault && !m_databases[i]->HasUnsavedEdits() && !m_databases[i]->FileSeen() &&
            !assets->Exists(m_databases[i]->GetFileName())) {
            // Others may still hold a handle to it, such as a pushed database whose fallback it
            // is, so erasing it from the list need not end its life.
            m_databases[i]->Clear();
            m_databases.erase(m_databases.begin() + static_cast<std::ptrdiff_t>(i));
            m_listRevision = TextDatabase::NextRevision();
        } else {
            ++i;
        }
    }
}

// Builds the overrides anew from an empty set, so one whose entry or database has gone does not
// linger. A "Default" or current database that is not there is made on the way.
void TextDatabaseManager::Restore() {
    AssetDatabase* assets = AssetsOf(*this);
    if (!assets) return;
    assets->ClearPathOverrides();
    Handle<TextDatabase> defaults = GetDatabase(kDefault);
    ApplyPathOverrides(defaults);
    Handle<TextDatabase> current = GetCurrent();
    if (current != defaults) SwitchPathOverrides(defaults, current);
}

// All overrides are set before the first reload, so no asset is loaded while only part of them is
// in force. The keys are copied because the reloads run after the walk over the entries has ended.
void TextDatabaseManager::ApplyPathOverrides(const Handle<TextDatabase>& database) {
    AssetDatabase* assets = AssetsOf(*this);
    if (!assets || !database.IsValid()) return;
    std::vector<std::string> keys;
    ForEachFileReference(*database, [&](const char* key, const char* value) {
        assets->SetPathOverride(key, value);
        keys.emplace_back(key);
    });
    for (const std::string& key : keys) assets->Reload(key.c_str());
}

// The old overrides go before the new ones are set: the other way round, a key that both databases
// hold would lose its new path. Either side may be null, and keys from both are reloaded, since a
// removed override changes the path as well.
void TextDatabaseManager::SwitchPathOverrides(const Handle<TextDatabase>& from, const Handle<TextDatabase>& to) {
    AssetDatabase* assets = AssetsOf(*this);
    if (!assets || from == to) return;
    std::vector<std::string> keys;
    if (from.IsValid()) {
        ForEachFileReference(*from, [&](const char* key, const char*) {
            assets->RemovePathOverride(key);
            keys.emplace_back(key);
        });
    }
    if (to.IsValid()) {
        ForEachFileReference(*to, [&](const char* key, const char* value) {
            assets->SetPathOverride(key, value);
            keys.emplace_back(key);
        });
    }
    for (const std::string& key : keys) assets->Reload(key.c_str());
}

} // namespace PL
