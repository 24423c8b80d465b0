#include "engine/text/TextDatabase.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "engine/core/AppRoot.h"
#include "engine/core/GenericStorage.h"
#include "engine/core/Log.h"
#include "engine/core/StorageInterface.h"
#include "engine/core/TimeManager.h"
#include "engine/core/Utf8.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/TextAsset.h"
#include "engine/text/TextDatabaseFormat.h"
#include "engine/text/TextDatabaseManager.h"

namespace PL {

namespace {

Handle<AppRoot> RootOf(const Object& object) {
    return HasAppRoot(object.GetPool()) ? GetAppRoot(object.GetPool()) : Handle<AppRoot>();
}

Handle<StringObject> MakeString(int32_t pool, const std::string& text) {
    return StringObject::CreateFromString(pool, text);
}

const char* TextOf(const Handle<StringObject>& s) { return s.IsValid() ? s->CStr() : ""; }

} // namespace

void TextDatabase::TextUpdatedEventReceiver::OnEvent(const Handle<Event>& event) {
    auto* database = dynamic_cast<TextDatabase*>(ObjectTable::Instance().GetObject(m_databaseId));
    auto* changed = dynamic_cast<AssetChangedEvent*>(event.Get());
    if (!database || !changed || !changed->asset.IsValid()) return;
    // Only the database's own file: a receiver once filed under another asset stays quiet.
    if (changed->asset != database->m_textAsset) return;
    Handle<TextDatabase> keep(database);
    // Our own write coming back through the folder watch: edits made since
    // the write must not be replaced by it.
    const Handle<TextAsset>& asset = database->m_textAsset;
    if (!database->m_failed && asset->IsLoaded() && asset->GetText().IsValid() &&
        asset->GetText()->Str() == database->m_fileText) {
        database->Save();
        return;
    }
    database->Load(database->m_textAsset);
}

TextDatabase::TextDatabase() = default;
TextDatabase::~TextDatabase() = default;

void TextDatabase::Init() {
    const int32_t pool = GetPool();
    m_name = StringObject::Create(pool, "Default");
    m_fileName = StringObject::Create(pool, "Text Database.txt");
    Handle<AppRoot> root = RootOf(*this);
    if (root.IsValid() && root->mode == AppRoot::kModeEditor) {
        m_receiver = NewObject<TextUpdatedEventReceiver>(pool);
        m_receiver->m_databaseId = GetId();
    }
    m_changeFrame = -1;
    Touch();
    NoteSaved();
}

// By id, not through the root: this may run while the roots themselves go at exit.
void TextDatabase::Shutdown() {
    DetachTextAsset();
    if (!m_receiver.IsValid()) return;
    if (auto* events = dynamic_cast<EventManager*>(ObjectTable::Instance().GetObject(m_eventManagerId)))
        events->RemoveReceiver(Handle<EventManager::EventReceiver>(m_receiver));
    m_receiver->m_type = 0;
    m_receiver->m_databaseId = kEmptyId;
}

namespace {
// Bytes a file name cannot hold on some system, and the parentheses that
// end the name in it: each is written as '_'.
bool UnfitForFileName(unsigned char c) {
    return c < 0x20 || c == 0x7F || std::strchr("/\\:*?\"<>|()", c) != nullptr;
}
} // namespace

std::string TextDatabase::FileNameFor(const char* name) {
    const std::string text = name ? name : "";
    if (text == "Default") return "Text Database.txt";
    std::string safe = text;
    for (char& c : safe)
        if (UnfitForFileName(static_cast<unsigned char>(c))) c = '_';
    return "Text Database (" + safe + ").txt";
}

std::string TextDatabase::LegacyFileNameFor(const char* name) {
    const std::string text = name ? name : "";
    if (text == "Default") return "Text Database.txt";
    std::string safe = text;
    for (char& c : safe) {
        const bool keep = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ' ||
                          c == '-' || c == '_';
        if (!keep) c = '_';
    }
    return "Text Database (" + safe + ").txt";
}

std::string TextDatabase::NameOfFile(const std::string& name) {
    static const std::string kPrefix = "Text Database (", kSuffix = ").txt";
    if (name == "Text Database.txt") return "Default";
    if (name.size() <= kPrefix.size() + kSuffix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0 ||
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
        return {};
    const std::string database = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    return database.find(')') == std::string::npos ? database : std::string();
}

bool TextDatabase::NameMapsToFile(const char* name) {
    if (!name || !*name) return false;
    if (std::strcmp(name, "Default") == 0) return true;
    for (const char* c = name; *c; ++c)
        if (UnfitForFileName(static_cast<unsigned char>(*c))) return false;
    return true;
}

bool TextDatabase::WouldShareFile(const char* name, const char* otherName, const char* otherFile) {
    const std::string own = FoldCase(FileNameFor(name));
    const std::string older = FoldCase(LegacyFileNameFor(name));
    const std::string other = FoldCase(FileNameFor(otherName));
    const std::string otherOlder = FoldCase(LegacyFileNameFor(otherName));
    const std::string read = otherFile ? FoldCase(otherFile) : other;
    // Two older names alone ("pt.BR", "pt,BR") meet only in a file neither
    // database reads: each has its own.
    return own == other || own == read || own == otherOlder || older == other || older == read;
}

uint64_t TextDatabase::NextRevision() {
    static std::atomic<uint64_t> last{0};
    return ++last;
}

void TextDatabase::SetFileName(const char* fileName) {
    if (fileName && *fileName) m_fileName = MakeString(GetPool(), fileName);
}

void TextDatabase::SetName(const char* name) {
    m_name = StringObject::Create(GetPool(), name ? name : "");
    m_fileName = MakeString(GetPool(), FileNameFor(name));
}

const char* TextDatabase::GetName() const { return m_name.IsValid() ? m_name->CStr() : "error"; }

const char* TextDatabase::GetFileName() const {
    if (m_textAsset.IsValid()) return m_textAsset->GetName();
    return m_fileName.IsValid() ? m_fileName->CStr() : "error";
}

bool TextDatabase::ChainContains(const TextDatabase* database) const {
    for (const TextDatabase* d = this; d; d = d->m_fallback.IsValid() ? d->m_fallback.Get() : nullptr)
        if (d == database) return true;
    return false;
}

int32_t TextDatabase::CurrentFrame() const {
    Handle<AppRoot> root = RootOf(*this);
    return root.IsValid() && root->timeManager.IsValid() ? static_cast<int32_t>(root->timeManager->GetFrameCount()) : 0;
}

// The asset reads as loaded and empty both for an empty file and for one the
// storage failed to read; only a second look at the storage tells them apart.
bool TextDatabase::FileUnreadable(const Handle<TextAsset>& asset) const {
    if (asset->IsLoaded() && asset->GetText()->Length() > 0) return false;
    Handle<AppRoot> root = RootOf(*this);
    if (!root.IsValid() || !root->assetDatabase.IsValid()) return false;
    AssetDatabase& assets = *root->assetDatabase;
    const std::string name = assets.ResolveOverride(asset->GetName());
    if (!assets.Exists(name.c_str())) return false;
    if (!asset->IsLoaded()) return true;
    const Handle<StorageInterface>& storage = assets.GetStorage();
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    const bool read = storage.IsValid() && storage->ReadFile(assets.ResolvePath(name.c_str()).c_str(), &bytes, &size);
    if (bytes) FreeStorageBuffer(bytes);
    return !read;
}

bool TextDatabase::FileMissing(const Handle<TextAsset>& asset) const {
    Handle<AppRoot> root = RootOf(*this);
    if (!root.IsValid() || !root->assetDatabase.IsValid()) return false;
    AssetDatabase& assets = *root->assetDatabase;
    return !assets.Exists(assets.ResolveOverride(asset->GetName()).c_str());
}

void TextDatabase::Load(const Handle<TextAsset>& asset) { LoadFrom(asset, true); }

void TextDatabase::Revert(const Handle<TextAsset>& asset) { LoadFrom(asset, false); }

void TextDatabase::LoadFrom(const Handle<TextAsset>& asset, bool keepEditsOfMissingFile) {
    if (!asset.IsValid()) return;
    // Another program removed the file: a file gone offers no entries, so
    // the database keeps its own (the author's unsaved ones, which the next
    // save writes again, or those last read or written), and the file put
    // back is read again. Edits given up go back to those last read or
    // written.
    const bool unsaved = HasUnsavedEdits();
    if ((unsaved || m_fileSeen) && FileMissing(asset)) {
        PL_LOG("The text database file \"%s\" is gone; its %sentries are kept", asset->GetName(),
               unsaved && keepEditsOfMissingFile ? "unsaved " : "");
        if (m_textAsset != asset) {
            DetachTextAsset();
            m_textAsset = asset;
            FileReceiver();
        }
        if (!keepEditsOfMissingFile && unsaved) TakeEntries(m_fileText, Fingerprint());
        // The asset holds the entries kept, for a game started meanwhile.
        Save();
        return;
    }
    if (FileUnreadable(asset)) {
        m_failed = true;
        PL_LOG("Error: the text database file \"%s\" could not be read; it will not be written over", asset->GetName());
        // What the database holds stays; it still hears its file, so a later good read ends the refusal.
        if (m_textAsset != asset) DetachTextAsset();
        m_textAsset = asset;
        FileReceiver();
        // Edits the author gave up go all the same: the entries are the
        // file's as last read or written, the one version of it there is.
        if (!keepEditsOfMissingFile && HasUnsavedEdits()) TakeEntries(m_fileText, Fingerprint());
        return;
    }
    if (!asset->IsLoaded()) return;
    Handle<TextAsset> keep = asset; // Clear drops ours, which may be this one
    const uint64_t entriesBefore = Fingerprint();
    Clear();
    m_failed = false;
    m_fileText = keep->GetText()->Str();
    // A byte-order mark is no part of the first key; the file keeps it.
    m_byteOrderMark = std::string_view(m_fileText).substr(0, 3) == kTextByteOrderMark;
    // The first line's end tells the file's style.
    const size_t firstEnd = m_fileText.find('\n');
    m_crlf = firstEnd != std::string::npos && firstEnd > 0 && m_fileText[firstEnd - 1] == '\r';
    m_textAsset = keep;
    m_textAsset->SetEmptyFileAllowed(true); // a database without entries is an empty file
    if (!FileMissing(keep)) m_fileSeen = true;
    m_fileGone = false;
    TakeEntries(m_fileText, entriesBefore);
    FileReceiver();
}

void TextDatabase::TakeEntries(const std::string& fileText, uint64_t entriesBefore) {
    m_entries.clear();
    m_usedCharacters.clear();
    m_usedAscii[0] = m_usedAscii[1] = 0;
    if (m_fallback.IsValid() && m_fallback.Get() != this) {
        m_usedCharacters.insert(m_fallback->m_usedCharacters.begin(), m_fallback->m_usedCharacters.end());
        m_usedAscii[0] |= m_fallback->m_usedAscii[0];
        m_usedAscii[1] |= m_fallback->m_usedAscii[1];
    }
    Touch();
    ParseText(fileText);
    RebuildIndex();
    m_changeFrame = CurrentFrame();
    NoteSaved();
    // The boxes of the stage, or of a game playing, show the file's texts,
    // not copies of the ones before. A database being made is read before
    // any box can show its texts.
    if (m_savedFingerprint != entriesBefore && Listed()) QueueTextKeyChanged(GetPool(), nullptr);
}

bool TextDatabase::Listed() const {
    Handle<AppRoot> root = RootOf(*this);
    if (!root.IsValid() || !root->textDatabaseManager.IsValid()) return false;
    for (const Handle<TextDatabase>& database : root->textDatabaseManager->GetDatabases())
        if (database.Get() == this) return true;
    return false;
}

void TextDatabase::NoteSaved() {
    m_savedRevision = m_revision;
    m_savedFingerprint = Fingerprint();
}

uint64_t TextDatabase::Fingerprint() const {
    if (m_hashedRevision == m_revision && m_revision != 0) return m_fingerprint;
    // FNV-1a over every field, each with its presence and length, so no two
    // different entry lists run into one byte stream.
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    };
    auto text = [&mix](const Handle<StringObject>& field) {
        const size_t size = field.IsValid() ? static_cast<size_t>(field->Length()) : 0;
        const uint64_t length = field.IsValid() ? uint64_t(size) + 1 : 0;
        mix(&length, sizeof length);
        if (field.IsValid()) mix(field->CStr(), size);
    };
    for (const TextEntry& entry : m_entries) {
        const int32_t kind = static_cast<int32_t>(entry.kind);
        mix(&kind, sizeof kind);
        text(entry.folder);
        text(entry.key);
        text(entry.value);
        text(entry.comment);
    }
    m_fingerprint = hash;
    m_hashedRevision = m_revision;
    return hash;
}

bool TextDatabase::HasUnsavedEdits() const {
    return m_revision != m_savedRevision && Fingerprint() != m_savedFingerprint;
}

bool TextDatabase::NoteFileGone(bool gone) {
    const bool went = gone && !m_fileGone;
    m_fileGone = gone;
    return went;
}

bool TextDatabase::NeedsWriting() {
    if (HasUnsavedEdits()) return true;
    if (m_fileSeen) return false;
    Handle<AppRoot> root = RootOf(*this);
    return root.IsValid() && root->assetDatabase.IsValid() && !root->assetDatabase->Exists(GetFileName());
}

// Files the receiver under the text asset's id, once.
void TextDatabase::FileReceiver() {
    if (!m_receiver.IsValid() || !m_textAsset.IsValid()) return;
    Handle<AppRoot> root = RootOf(*this);
    if (!root.IsValid() || !root->eventManager.IsValid()) return;
    EventManager& events = *root->eventManager;
    m_eventManagerId = root->eventManager.GetId();
    const int64_t type = m_textAsset.GetId();
    if (m_receiver->m_type == type) {
        const EventManager::ReceiverSet* set = events.FindReceivers(type);
        if (set && !set->empty()) {
            events.AddReceiver(Handle<EventManager::EventReceiver>(m_receiver)); // no-op when in already
            return;
        }
    }
    events.RemoveReceiver(Handle<EventManager::EventReceiver>(m_receiver));
    m_receiver->m_type = type;
    events.AddReceiver(Handle<EventManager::EventReceiver>(m_receiver));
}

void TextDatabase::Clear() {
    m_entries.clear();
    m_keyIndex.Clear(0);
    m_fileReferences.clear();
    m_keyChoices.clear();
    m_rowKeys.clear();
    m_rowFolders.clear();
    m_usedCharacters.clear();
    m_usedAscii[0] = m_usedAscii[1] = 0;
    DetachTextAsset();
    m_textAsset.Reset();
    m_fileText.clear();
    m_byteOrderMark = false;
    m_crlf = false;
    m_changeFrame = -1;
    Touch();
}

void TextDatabase::ParseText(const std::string& text) {
    const int32_t pool = GetPool();
    ForEachTextLine(text, [&](const TextLine& line, const std::string& folder) {
        TextEntry entry;
        entry.kind = line.kind;
        // Every entry owns its folder text: moving one key must not move its neighbours.
        entry.folder = MakeString(pool, folder);
        if (line.hasKey) entry.key = MakeString(pool, line.key);
        if (line.hasValue) entry.value = MakeString(pool, line.value);
        if (line.hasComment) entry.comment = MakeString(pool, line.comment);
        if (line.kind == TextEntryKind::Text) {
            for (const std::string* s : {&line.key, &line.value}) AddCodePoints(s->data(), s->data() + s->size());
        }
        m_entries.push_back(std::move(entry));
    });
}

void TextDatabase::KeyIndex::Clear(size_t expected) {
    size_t slots = 16;
    while (slots < expected * 2) slots *= 2;
    m_count = 0;
    // Undo and redo empty and refill a database: room that fits is kept.
    if (m_slots.size() >= slots && m_slots.size() <= std::max<size_t>(slots * 8, size_t(1) << 16)) {
        for (Slot& slot : m_slots) slot.place.first = kFree;
    } else {
        m_slots.assign(slots, Slot{0, {kFree, kFree}});
    }
}

// The key's slot, or the free slot where it would go.
size_t TextDatabase::KeyIndex::SlotOf(std::string_view key, uint32_t hash,
                                      const std::vector<TextEntry>& entries) const {
    const size_t mask = m_slots.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = m_slots[at];
        if (slot.place.first == kFree) return at;
        if (slot.hash == hash && entries[slot.place.last].key->Str() == key) return at;
    }
}

void TextDatabase::KeyIndex::Grow(size_t slots) {
    std::vector<Slot> old = std::move(m_slots);
    m_slots.assign(slots, Slot{0, {kFree, kFree}});
    const size_t mask = slots - 1;
    for (const Slot& slot : old) {
        if (slot.place.first == kFree) continue;
        size_t at = slot.hash & mask;
        while (m_slots[at].place.first != kFree) at = (at + 1) & mask;
        m_slots[at] = slot;
    }
}

void TextDatabase::KeyIndex::Reserve(size_t keys) {
    size_t slots = std::max<size_t>(m_slots.size(), 16);
    while (slots < keys * 2) slots *= 2;
    if (slots != m_slots.size()) Grow(slots);
}

void TextDatabase::KeyIndex::Add(std::string_view key, uint32_t entry, const std::vector<TextEntry>& entries) {
    if (m_slots.empty() || (m_count + 1) * 2 > m_slots.size()) Grow(m_slots.empty() ? 16 : m_slots.size() * 2);
    const uint32_t hash = static_cast<uint32_t>(std::hash<std::string_view>{}(key));
    Slot& slot = m_slots[SlotOf(key, hash, entries)];
    if (slot.place.first == kFree) {
        slot = Slot{hash, {entry, entry}};
        ++m_count;
    } else {
        slot.place.last = entry;
    }
}

const TextDatabase::KeyIndex::Place* TextDatabase::KeyIndex::Find(std::string_view key,
                                                                  const std::vector<TextEntry>& entries) const {
    if (m_slots.empty()) return nullptr;
    const uint32_t hash = static_cast<uint32_t>(std::hash<std::string_view>{}(key));
    const Slot& slot = m_slots[SlotOf(key, hash, entries)];
    return slot.place.first == kFree ? nullptr : &slot.place;
}

void TextDatabase::RebuildIndex() {
    Touch();
    m_keyIndex.Clear(m_entries.size());
    m_fileReferences.clear();
    m_keyChoices.clear();
    m_rowKeys.clear();
    m_rowFolders.clear();
    m_rowKeys.reserve(m_entries.size());
    m_rowFolders.reserve(m_entries.size());
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (IndexRow(i)) m_keyIndex.Add(m_entries[i].key->Str(), static_cast<uint32_t>(i), m_entries);
    }
}

bool TextDatabase::IndexRow(size_t i) {
    const TextEntry& entry = m_entries[i];
    // "" at the top level, never null: the pane compares folder names.
    const char* folder = entry.folder.IsValid() ? entry.folder->CStr() : "";
    m_rowFolders.push_back(folder);
    if (!entry.key.IsValid() || entry.key->Length() == 0) {
        m_rowKeys.push_back(nullptr);
        return false;
    }
    if (entry.kind == TextEntryKind::FileReference) {
        m_fileReferences.push_back(static_cast<uint32_t>(i));
    } else {
        m_keyChoices.push_back(entry.key->CStr());
    }
    m_rowKeys.push_back(entry.key->CStr());
    return true;
}

const TextEntry* TextDatabase::FindOwnEntry(const char* key) const {
    const KeyIndex::Place* place = m_keyIndex.Find(key ? key : "", m_entries);
    return place ? &m_entries[place->last] : nullptr;
}

const char* TextDatabase::GetText(const char* key) {
    for (TextDatabase* d = this; d; d = d->m_fallback.IsValid() ? d->m_fallback.Get() : nullptr) {
        if (const TextEntry* entry = d->Lookup(key)) return TextOf(entry->value);
    }
    return "";
}

const char* TextDatabase::GetOwnText(const char* key) {
    const TextEntry* entry = Lookup(key);
    return entry ? TextOf(entry->value) : "";
}

const char* TextDatabase::GetComment(const char* key) {
    for (TextDatabase* d = this; d; d = d->m_fallback.IsValid() ? d->m_fallback.Get() : nullptr) {
        const TextEntry* entry = d->Lookup(key);
        if (entry && entry->comment.IsValid()) return entry->comment->CStr();
    }
    return "";
}

const char* TextDatabase::GetOwnComment(const char* key) {
    const TextEntry* entry = Lookup(key);
    return entry ? TextOf(entry->comment) : "";
}

bool TextDatabase::HasOwnComment(const char* key) {
    const TextEntry* entry = Lookup(key);
    return entry && entry->comment.IsValid();
}

const char* TextDatabase::GetFolder(const char* key) {
    const TextEntry* entry = Lookup(key);
    return entry ? TextOf(entry->folder) : "";
}

const char* TextDatabase::GetCommentAt(int index) const {
    if (index < 0 || index >= GetEntryCount()) return "";
    return TextOf(m_entries[static_cast<size_t>(index)].comment);
}

bool TextDatabase::IsFolderAt(int index) const {
    return index >= 0 && index < GetEntryCount() && m_entries[static_cast<size_t>(index)].kind == TextEntryKind::Folder;
}

bool TextDatabase::HasKey(const char* key) { return Lookup(key) != nullptr; }

int TextDatabase::FindEntry(const char* key) const {
    if (!key) return -1;
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].key.IsValid() && m_entries[i].key->Equals(key)) return static_cast<int>(i);
    return -1;
}

int TextDatabase::IndexOfKeyChoice(const char* key) const {
    if (!key) return -1;
    for (size_t i = 0; i < m_keyChoices.size(); ++i)
        if (std::strcmp(m_keyChoices[i], key) == 0) return static_cast<int>(i);
    return -1;
}

void QueueTextKeyChanged(int32_t pool, const char* key) {
    Handle<AppRoot> root = HasAppRoot(pool) ? GetAppRoot(pool) : Handle<AppRoot>();
    if (!root.IsValid() || !root->eventManager.IsValid()) return;
    Handle<TextKeyChangedEvent> event = NewObject<TextKeyChangedEvent>(pool);
    if (key) event->key = StringObject::Create(pool, key);
    root->eventManager->QueueEvent(Handle<Event>(event));
}

void TextDatabase::QueueKeyChanged(const std::string& key) {
    // An empty key would stand for every text.
    if (!key.empty()) QueueTextKeyChanged(GetPool(), key.c_str());
}

bool TextDatabase::InEditorRoot() const {
    Handle<AppRoot> root = RootOf(*this);
    return root.IsValid() && root->mode == AppRoot::kModeEditor;
}

bool TextDatabase::SetText(const char* keyText, const char* valueText) {
    // Copies first: the arguments may point into strings this call replaces.
    return SetTexts({{keyText ? keyText : "", valueText ? valueText : "", "", false}});
}

bool TextDatabase::SetTexts(const std::vector<TextEdit>& edits) {
    if (edits.empty()) return false;
    // First and last entry of each key: SetText writes the kind on the first
    // and the value where Lookup finds it, the last. The index keeps them,
    // and takes the keys added here as they come; it has no empty key, so
    // that one is found by a walk.
    m_keyIndex.Reserve(m_entries.size() + edits.size());
    std::optional<KeyIndex::Place> emptyKeyPlace;
    bool emptyKeyWalked = false;
    auto placeOf = [&](const std::string& key) -> std::optional<KeyIndex::Place> {
        if (!key.empty()) {
            const KeyIndex::Place* place = m_keyIndex.Find(key, m_entries);
            return place ? std::optional<KeyIndex::Place>(*place) : std::nullopt;
        }
        if (!emptyKeyWalked) {
            emptyKeyWalked = true;
            for (size_t i = 0; i < m_entries.size(); ++i) {
                if (!m_entries[i].key.IsValid() || m_entries[i].key->Length() > 0) continue;
                if (!emptyKeyPlace) emptyKeyPlace = KeyIndex::Place{uint32_t(i), uint32_t(i)};
                emptyKeyPlace->last = uint32_t(i);
            }
        }
        return emptyKeyPlace;
    };
    const int32_t pool = GetPool();
    const bool editor = InEditorRoot();
    // The keys whose text a box reads now differs: a new key's too, which
    // may have been shown empty or from the fallback.
    std::vector<std::string> changed;
    bool grew = false;
    // Entries only added at the end and values changed in place leave the
    // rows as they are, but for the new ones: an edit costs what it changes.
    const size_t before = m_entries.size();
    bool rowsChanged = false;
    for (const TextEdit& edit : edits) {
        const bool isFileReference = LooksLikeFileReference(edit.key.c_str(), edit.value.c_str());
        bool wasFileReference = isFileReference;
        const std::optional<KeyIndex::Place> place = placeOf(edit.key);
        if (!place) {
            TextEntry entry;
            entry.kind = isFileReference ? TextEntryKind::FileReference : TextEntryKind::Text;
            entry.key = MakeString(pool, edit.key);
            entry.value = MakeString(pool, edit.value);
            // No folder: the top level, as for InsertKey; setting one makes it.
            if (edit.setComment) entry.comment = MakeString(pool, edit.comment);
            if (editor) changed.push_back(edit.key);
            const uint32_t at = static_cast<uint32_t>(m_entries.size());
            m_entries.push_back(std::move(entry));
            if (edit.key.empty()) {
                emptyKeyPlace = KeyIndex::Place{at, at};
            } else {
                m_keyIndex.Add(m_entries.back().key->Str(), at, m_entries);
            }
        } else {
            TextEntry& first = m_entries[place->first];
            TextEntry& last = m_entries[place->last];
            wasFileReference = first.kind == TextEntryKind::FileReference;
            // The index keeps no empty key: SetText gave such an entry a new value.
            if (!last.value.IsValid() || edit.key.empty()) {
                first.value = MakeString(pool, edit.value);
                if (editor) changed.push_back(edit.key);
            } else {
                if (editor && last.value->Str() != edit.value) changed.push_back(edit.key);
                last.value->SetString(edit.value);
            }
            const TextEntryKind kind = isFileReference                                 ? TextEntryKind::FileReference
                                       : first.kind == TextEntryKind::FileReference ? TextEntryKind::Text
                                                                                    : first.kind;
            rowsChanged = rowsChanged || kind != first.kind;
            first.kind = kind;
            if (edit.setComment) {
                if (last.comment.IsValid()) {
                    last.comment->SetString(edit.comment);
                } else {
                    first.comment = MakeString(pool, edit.comment);
                }
            }
        }
        // The save and the events happen whether or not new characters appeared.
        if (!wasFileReference && AddUsedCharacters(edit.value.c_str())) grew = true;
    }
    if (rowsChanged) {
        RebuildIndex();
    } else {
        for (size_t i = before; i < m_entries.size(); ++i)
            IndexRow(i);
        Touch();
    }
    Save();
    for (const std::string& key : changed) QueueKeyChanged(key);
    return grew;
}

// SetComment and SetFolder: the key's field when it has one, else a new one
// in its first entry, else a new entry holding only the key and the field.
void TextDatabase::SetKeyField(const char* keyText, const char* fieldText, Handle<StringObject> TextEntry::*field) {
    const std::string key = keyText ? keyText : "";
    const std::string text = fieldText ? fieldText : "";
    const TextEntry* mapped = Lookup(key.c_str());
    if (mapped && (mapped->*field).IsValid()) {
        (mapped->*field)->SetString(text);
    } else if (mapped) {
        m_entries[static_cast<size_t>(FindEntry(key.c_str()))].*field = MakeString(GetPool(), text);
    } else {
        TextEntry entry;
        entry.key = MakeString(GetPool(), key);
        entry.*field = MakeString(GetPool(), text);
        m_entries.push_back(std::move(entry));
    }
    // Also after a change in place: the rows point into the folder texts.
    RebuildIndex();
    Save();
    // A key new here stops the look-up down the chain: its text is now empty.
    if (!mapped && InEditorRoot()) QueueKeyChanged(key);
}

void TextDatabase::SetComment(const char* key, const char* comment) { SetKeyField(key, comment, &TextEntry::comment); }

void TextDatabase::SetFolder(const char* key, const char* folder) { SetKeyField(key, folder, &TextEntry::folder); }

void TextDatabase::ClearComment(const char* keyText) { ClearComments({keyText ? keyText : ""}); }

void TextDatabase::ClearComments(const std::vector<std::string>& keys) {
    if (keys.empty()) return;
    const std::unordered_set<std::string_view> clear(keys.begin(), keys.end());
    bool cleared = false;
    for (TextEntry& entry : m_entries) {
        if (!entry.key.IsValid() || !entry.comment.IsValid() || !clear.count(std::string_view(entry.key->Str())))
            continue;
        entry.comment.Reset();
        cleared = true;
    }
    if (!cleared) return;
    RebuildIndex();
    Save();
}

bool TextDatabase::RenameKey(const char* oldText, const char* newText) {
    const std::string oldKey = oldText ? oldText : "";
    const std::string newKey = newText ? newText : "";
    if (oldKey == newKey || !HasKey(oldKey.c_str()) || HasKey(newKey.c_str())) return false;
    TextEntry& entry = m_entries[static_cast<size_t>(FindEntry(oldKey.c_str()))];
    entry.key->SetString(newKey);
    if (LooksLikeFileReference(newKey.c_str(), TextOf(entry.value))) {
        entry.kind = TextEntryKind::FileReference;
    } else if (entry.kind == TextEntryKind::FileReference) {
        entry.kind = TextEntryKind::Text;
    }
    RebuildIndex();
    if (InEditorRoot()) {
        QueueKeyChanged(oldKey);
        QueueKeyChanged(newKey);
    }
    return true;
}

void TextDatabase::RemoveKey(const char* keyText) {
    const std::string key = keyText ? keyText : "";
    const size_t before = m_entries.size();
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const TextEntry& e) { return e.key.IsValid() && e.key->Str() == key; }),
                    m_entries.end());
    if (m_entries.size() == before) return;
    RebuildIndex();
    QueueKeyChanged(key);
}

void TextDatabase::RemoveKeys(const std::vector<std::string>& keys) {
    if (keys.empty()) return;
    const std::unordered_set<std::string_view> gone(keys.begin(), keys.end());
    std::vector<std::string> removed;
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const TextEntry& e) {
                                       if (!e.key.IsValid() || !gone.count(e.key->Str())) return false;
                                       removed.push_back(e.key->Str());
                                       return true;
                                   }),
                    m_entries.end());
    if (removed.empty()) return;
    RebuildIndex();
    for (const std::string& key : removed) QueueKeyChanged(key);
}

void TextDatabase::InsertKey(const char* keyText, int index) {
    const std::string key = keyText ? keyText : "";
    if (HasKey(key.c_str())) return;
    TextEntry entry;
    entry.key = MakeString(GetPool(), key);
    const size_t at = index < 0 || index > GetEntryCount() ? m_entries.size() : static_cast<size_t>(index);
    m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
    RebuildIndex();
    if (InEditorRoot()) QueueKeyChanged(key);
}

void TextDatabase::InsertFolder(const char* folderText, int index) {
    TextEntry entry;
    entry.kind = TextEntryKind::Folder;
    entry.folder = StringObject::Create(GetPool(), folderText ? folderText : "");
    const size_t at = index < 0 || index > GetEntryCount() ? m_entries.size() : static_cast<size_t>(index);
    m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
    RebuildIndex();
}

void TextDatabase::SetOrder(const int* indexes, const char* const* folders, int count) {
    Reorder(indexes, folders, count, false);
}

void TextDatabase::ReplayOrder(const int* indexes, const char* const* folders, int count) {
    Reorder(indexes, folders, count, true);
}

void TextDatabase::Reorder(const int* indexes, const char* const* folders, int count, bool keepOthers) {
    if (count > 0 && !indexes) return;
    const size_t total = m_entries.size();
    // Undo replays stored orders: one that does not fit the entries is refused whole.
    std::vector<int> placeOf(total, -1);
    for (int i = 0; i < count; ++i) {
        const int at = indexes[i];
        if (at < 0 || at >= GetEntryCount() || placeOf[static_cast<size_t>(at)] >= 0) {
            PL_WARN_ASSERT(false, "SetOrder: entry index %d is out of range or repeated; order refused", at);
            return;
        }
        placeOf[static_cast<size_t>(at)] = i;
    }
    // An entry the order does not name (one added since it was stored) is
    // kept when asked: before the next entry it names, else at the end of its
    // folder, else at the end.
    std::vector<std::vector<size_t>> before(static_cast<size_t>(std::max(count, 0)));
    std::vector<size_t> left, pending;
    for (size_t j = 0; keepOthers && j < total; ++j) {
        if (placeOf[j] < 0) {
            pending.push_back(j);
            continue;
        }
        auto& slot = before[static_cast<size_t>(placeOf[j])];
        slot.insert(slot.end(), pending.begin(), pending.end());
        pending.clear();
    }
    left = std::move(pending);

    std::vector<TextEntry> ordered;
    ordered.reserve(total);
    for (int i = 0; i < count; ++i) {
        for (size_t j : before[static_cast<size_t>(i)]) ordered.push_back(m_entries[j]);
        TextEntry entry = m_entries[static_cast<size_t>(indexes[i])];
        const char* folder = folders && folders[i] ? folders[i] : "";
        const std::string folderText = folder; // may point into an entry's own folder
        if (entry.folder.IsValid()) {
            entry.folder->SetString(folderText);
        } else {
            entry.folder = MakeString(GetPool(), folderText);
        }
        ordered.push_back(std::move(entry));
    }
    for (size_t j : left) {
        TextEntry entry = m_entries[j];
        const std::string_view folder = entry.folder.IsValid() ? std::string_view(entry.folder->CStr()) : "";
        size_t at = ordered.size();
        if (!folder.empty()) {
            for (size_t k = ordered.size(); k-- > 0;) {
                const TextEntry& other = ordered[k];
                if (other.folder.IsValid() && folder == other.folder->CStr()) {
                    at = k + 1;
                    break;
                }
            }
        }
        ordered.insert(ordered.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
    }
    m_entries = std::move(ordered);
    RebuildIndex();
    Save();
}

std::string TextDatabase::BuildFileText() const {
    // A first key that itself begins with the mark's bytes gets a mark
    // before it, or the reader would take its bytes for the file's mark.
    std::string text = WriteTextEntries(m_entries);
    if (m_crlf) {
        // Every LF of the text ends a line: the fields escape their own.
        std::string crlf;
        crlf.reserve(text.size() + text.size() / 16);
        for (char c : text) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        text = std::move(crlf);
    }
    if (m_byteOrderMark || std::string_view(text).substr(0, 3) == kTextByteOrderMark)
        text.insert(0, kTextByteOrderMark);
    return text;
}

void TextDatabase::Save() {
    Handle<AppRoot> root = RootOf(*this);
    if (!m_textAsset.IsValid()) {
        if (!root.IsValid() || !root->assetDatabase.IsValid()) return;
        m_textAsset = root->assetDatabase->FindOrCreateTextAsset(m_fileName.IsValid() ? m_fileName->CStr() : "");
        if (!m_textAsset.IsValid()) return;
    }
    m_textAsset->SetEmptyFileAllowed(true); // a database without entries is an empty file
    // The text is built when the asset is read: one edit of a large database
    // must not rebuild its whole file.
    const int64_t id = GetId();
    const int64_t assetId = m_textAsset.GetId();
    m_textAsset->SetTextBuilder([id, assetId](std::string& text) {
        auto* database = dynamic_cast<TextDatabase*>(ObjectTable::Instance().GetObject(id));
        if (!database || database->m_textAsset.GetId() != assetId) return false;
        text = database->BuildFileText();
        return true;
    });
    m_textAsset->MarkTextStale();
}

// The asset keeps the text built so far and forgets this database.
void TextDatabase::DetachTextAsset() {
    if (!m_textAsset.IsValid()) return;
    m_textAsset->GetText();
    m_textAsset->SetTextBuilder(nullptr);
}

bool TextDatabase::SaveToFile(bool keepUnsaved) {
    if (m_failed) {
        PL_LOG("Error: the text database file \"%s\" could not be read, so it is not written over", GetFileName());
        return false;
    }
    Save();
    Handle<AppRoot> root = RootOf(*this);
    const char* name = GetFileName();
    if (!name) name = "";
    if (!m_textAsset.IsValid() || !root.IsValid() || !root->assetDatabase.IsValid()) {
        PL_LOG("Error: the text database \"%s\" is not written: it belongs to no project", name);
        return false;
    }
    // Without a project folder the file name would land in the process's
    // working folder.
    if (root->assetDatabase->GetBaseFolder().empty() && name[0] != '/') {
        PL_LOG("Error: no project folder is open, so the text database \"%s\" is not written", name);
        return false;
    }
    if (root->assetDatabase->Save(Handle<Asset>(m_textAsset))) {
        m_fileGone = false;
        if (keepUnsaved) return true;
        m_fileText = m_textAsset->GetText().IsValid() ? m_textAsset->GetText()->Str() : std::string();
        m_fileSeen = true;
        NoteSaved();
        return true;
    }
    const std::string why = GenericStorage::WriteFailure(root->assetDatabase->ResolvePath(name).c_str());
    PL_LOG("Error: the text database file \"%s\" could not be written: %s", name,
           why.empty() ? "the storage refused it" : why.c_str());
    return false;
}

bool TextDatabase::AddUsedCharacters(const char* text) {
    if (!text) return false;
    const size_t before = m_usedCharacters.size();
    AddCodePoints(text, text + std::strlen(text));
    if (m_usedCharacters.size() == before) return false;
    m_changeFrame = CurrentFrame();
    return true;
}

void TextDatabase::AddCodePoints(const char* it, const char* end) {
    while (it < end) {
        const unsigned char byte = static_cast<unsigned char>(*it);
        if (byte < 0x80) {
            // Most texts are mostly ASCII: a bit test spares the set.
            uint64_t& word = m_usedAscii[byte >> 6];
            const uint64_t bit = uint64_t(1) << (byte & 63);
            if (!(word & bit)) {
                word |= bit;
                m_usedCharacters.insert(byte);
            }
            ++it;
            continue;
        }
        m_usedCharacters.insert(DecodeNextCodePoint(it, end));
    }
}

std::vector<uint32_t> TextDatabase::GetUsedCharacters() const {
    std::set<uint32_t> all = m_usedCharacters;
    for (const TextDatabase* d = m_fallback.IsValid() ? m_fallback.Get() : nullptr; d;
         d = d->m_fallback.IsValid() ? d->m_fallback.Get() : nullptr)
        all.insert(d->m_usedCharacters.begin(), d->m_usedCharacters.end());
    return std::vector<uint32_t>(all.begin(), all.end());
}

char* TextDatabase::GetUsedCharactersUtf8() const {
    std::string out;
    for (uint32_t c : GetUsedCharacters()) AppendUtf8(out, c);
    char* copy = static_cast<char*>(std::malloc(out.size() + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, out.c_str(), out.size() + 1);
    return copy;
}

bool TextDatabase::LineLooksLikeFileReference(const char* line, const char* end) {
    return LineIsFileReference(line, end);
}

bool TextDatabase::LooksLikeFileReference(const char* key, const char* value) {
    auto passes = [](const char* s) {
        if (!s) return false;
        const char* last = nullptr;
        for (const char* p = s; *p; ++p)
            if (*p == '.' || *p == ' ' || *p == '/') last = p;
        return last && *last == '.';
    };
    return passes(key) && passes(value);
}

} // namespace PL
