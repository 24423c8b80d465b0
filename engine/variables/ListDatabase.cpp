/*
 * Keeps tables of value entries under 64-bit keys, with a separate order that says where each list
 * stands and can also hold entries that are only a name. Edits look the list or row up first and
 * do nothing when the key or index is unknown. Write stores the lists in that order as a tree of
 * chunks, and Read rebuilds both from it. A list linked to a text asset also carries a copy of its
 * rows as last saved or taken and checksums of the file; comparing these tells whether the rows
 * were edited and whether the file has moved on since.
 */
#include "engine/variables/ListDatabase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/FourCC.h"
#include "engine/core/GameObjectReference.h"
#include "engine/core/Random.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/TextAsset.h"

namespace PL {

ListDatabase::ListDatabase() = default;
ListDatabase::~ListDatabase() {
    m_order.clear();
    m_lists.clear();
}

// Stands in for whatever GetEntry cannot find, so a caller can keep the reference without checking
// but cannot tell a missing entry from a default one.
const ListDatabase::Entry& ListDatabase::EmptyEntry() {
    static const Entry* empty = new Entry(); // never destroyed: handed out by reference
    return *empty;
}

// Draws ids until one is free. 0 is kept back because it marks a name-only entry in the order, and
// all ones because RemoveList ignores that key. The order entry gets no name of its own: a keyed
// list's name lives in its record.
uint64_t ListDatabase::CreateList() {
    uint64_t key = NewUniqueId();
    while (key == 0 || key == ~uint64_t{0} || m_lists.count(key)) key = NewUniqueId();
    ListRecord& list = m_lists[key];
    list.key = key;
    m_order.push_back(OrderEntry{key, Handle<StringObject>()});
    return key;
}

void ListDatabase::AddList(uint64_t key) {
    ListRecord& list = m_lists[key];
    list = ListRecord();
    list.key = key;
    m_order.push_back(OrderEntry{key, Handle<StringObject>()});
}

void ListDatabase::RemoveList(uint64_t key) {
    if (key == ~uint64_t{0}) return;
    m_lists.erase(key);
    for (auto it = m_order.begin(); it != m_order.end(); ++it) {
        if (it->key == key) {
            m_order.erase(it);
            return;
        }
    }
}

// m_scope stays as it is, so a Read, which begins with this, keeps the scope the database had.
void ListDatabase::Clear() {
    m_lists.clear();
    m_order.clear();
    m_taken.clear();
}

// Gives the keys in list order, with 0 for each name-only entry. SetOrder takes keys unchecked, so
// a key here need not have a list.
void ListDatabase::GetKeys(std::vector<uint64_t>& out) const {
    out.clear();
    out.reserve(m_order.size());
    for (const OrderEntry& e : m_order) out.push_back(e.key);
}

// The pointer survives adding other lists, since an unordered_map does not move its elements, but
// not the removal of this one.
ListDatabase::ListRecord* ListDatabase::FindList(uint64_t key) {
    auto it = m_lists.find(key);
    return it == m_lists.end() ? nullptr : &it->second;
}

const ListDatabase::ListRecord* ListDatabase::FindListConst(uint64_t key) const {
    auto it = m_lists.find(key);
    return it == m_lists.end() ? nullptr : &it->second;
}

void ListDatabase::SetListName(uint64_t key, const char* name) {
    ListRecord* list = FindList(key);
    if (!list) return;
    // A new object rather than a changed one: a clone shares its source's
    // names, and a rename during play must not reach the editor's list.
    list->name = StringObject::Create(GetPool(), name);
}

// Null for an unknown key and for a list without a name. The text belongs to the name object,
// which SetListName replaces, so don't hold the pointer across a rename.
const char* ListDatabase::GetListName(uint64_t key) const {
    const ListRecord* list = FindListConst(key);
    return list && list->name.IsValid() ? list->name->CStr() : nullptr;
}

int32_t ListDatabase::GetRowCount(uint64_t key) const {
    const ListRecord* list = FindListConst(key);
    return list ? static_cast<int32_t>(list->rows.size()) : 0;
}

// Points into the list's row vector: inserting, erasing or sorting rows makes the result stale, so
// look it up again afterwards.
ListDatabase::Row* ListDatabase::FindRow(uint64_t key, int32_t row) {
    ListRecord* list = FindList(key);
    if (!list || row < 0 || static_cast<size_t>(row) >= list->rows.size()) return nullptr;
    return &list->rows[static_cast<size_t>(row)];
}

int32_t ListDatabase::GetColumnCount(uint64_t key, int32_t row) const {
    const ListRecord* list = FindListConst(key);
    if (!list || row < 0 || static_cast<size_t>(row) >= list->rows.size()) return 0;
    return static_cast<int32_t>(list->rows[static_cast<size_t>(row)].size());
}

// Rows may differ in length, so the column is checked against its own row and not against a common
// width.
const ListDatabase::Entry& ListDatabase::GetEntry(uint64_t key, int32_t row, int32_t column) const {
    const ListRecord* list = FindListConst(key);
    if (!list || row < 0 || column < 0 || static_cast<size_t>(row) >= list->rows.size()) return EmptyEntry();
    const Row& r = list->rows[static_cast<size_t>(row)];
    return static_cast<size_t>(column) < r.size() ? r[static_cast<size_t>(column)] : EmptyEntry();
}

// Widens the row when needed but never adds a row. Writing column 4 of a row with 2 entries makes
// it 5 long, with columns 2 and 3 left as default entries.
void ListDatabase::SetEntry(uint64_t key, const Entry& entry, int32_t row, int32_t column) {
    Row* r = FindRow(key, row);
    if (!r || column < 0) return;
    if (static_cast<size_t>(column) >= r->size()) r->resize(static_cast<size_t>(column) + 1);
    (*r)[static_cast<size_t>(column)] = entry;
}

void ListDatabase::InsertRow(uint64_t key, const Entry& entry, int32_t row) {
    ListRecord* list = FindList(key);
    if (!list) return;
    // An index past the end appends, like a negative one.
    if (row < 0 || static_cast<size_t>(row) >= list->rows.size())
        list->rows.push_back(Row{entry});
    else
        list->rows.insert(list->rows.begin() + row, Row{entry});
}

void ListDatabase::AppendRow(uint64_t key, const Entry& entry) {
    ListRecord* list = FindList(key);
    if (list) list->rows.push_back(Row{entry});
}

// Removes the whole last row but returns only its first entry; the others are lost. An unknown
// key, no rows or an empty last row give a default entry.
ListDatabase::Entry ListDatabase::PopRow(uint64_t key) {
    ListRecord* list = FindList(key);
    if (!list || list->rows.empty()) return Entry();
    Entry first = list->rows.back().empty() ? Entry() : list->rows.back().front();
    list->rows.pop_back();
    return first;
}

void ListDatabase::RemoveRow(uint64_t key, int32_t row) {
    ListRecord* list = FindList(key);
    if (!list || row < 0 || static_cast<size_t>(row) >= list->rows.size()) return;
    list->rows.erase(list->rows.begin() + row);
}

void ListDatabase::AppendEntry(uint64_t key, const Entry& entry, int32_t row) {
    Row* r = FindRow(key, row);
    if (r) r->push_back(entry);
}

void ListDatabase::RemoveEntry(uint64_t key, int32_t row, int32_t column) {
    ListRecord* list = FindList(key);
    Row* r = FindRow(key, row);
    if (!r || column < 0 || static_cast<size_t>(column) >= r->size()) return;
    r->erase(r->begin() + column);
    // A row that loses its last entry goes too, so the rows after it move up by one and a caller
    // looping over indices must allow for that. FindRow has already checked the index; r is stale
    // after this.
    if (r->empty()) list->rows.erase(list->rows.begin() + row);
}

// The target is a gap between rows, counted before the move, so it may equal the row count. With
// rows A B C D, moving 0 to 3 gives B C A D, and moving 3 to 1 gives A D B C. A target of from or
// from + 1 changes nothing.
void ListDatabase::MoveRow(uint64_t key, int32_t from, int32_t to) {
    ListRecord* list = FindList(key);
    if (!list) return;
    const int32_t count = static_cast<int32_t>(list->rows.size());
    if (from < 0 || from >= count || to < 0 || to > count) return;
    Row moved = std::move(list->rows[static_cast<size_t>(from)]);
    list->rows.erase(list->rows.begin() + from);
    // Erasing the row shifted every later gap down by one: from 0 to 3 inserts at 2.
    const int32_t at = to <= from ? to : to - 1;
    list->rows.insert(list->rows.begin() + at, std::move(moved));
}

// Replaces the rows only. Name, source link and saved rows stay, so on a linked list different
// rows count as an edit until NoteTaken or NoteSaved.
void ListDatabase::SetRows(uint64_t key, const Rows& rows) {
    ListRecord* list = FindList(key);
    if (list) list->rows = rows;
}

// Direct access for changes in place. Nothing needs to be told about them, because HasEdits
// compares rows instead of keeping a flag.
ListDatabase::Rows* ListDatabase::GetRows(uint64_t key) {
    ListRecord* list = FindList(key);
    return list ? &list->rows : nullptr;
}

// Copies the rows alone; the destination keeps its own name and source link. Both lists must exist
// already, and copying a list onto itself does nothing.
void ListDatabase::CopyList(uint64_t destinationKey, uint64_t sourceKey, const Handle<ListDatabase>& source) {
    if (!source.IsValid()) return;
    ListRecord* destination = FindList(destinationKey);
    const ListRecord* from = source->FindListConst(sourceKey);
    if (!destination || !from || destination == from) return;
    destination->rows = from->rows;
}

namespace {
// Numbers in the asked direction, every NaN after every number: a strict weak
// order even with 0/0 among the values.
bool ValueBefore(double a, double b, bool descending) {
    const bool aNaN = std::isnan(a), bNaN = std::isnan(b);
    // Two NaN come out as neither before the other, so the stable sort leaves them in their
    // present order. The test precedes the direction, which keeps NaN last in descending order as
    // well.
    if (aNaN || bNaN) return !aNaN && bNaN;
    return descending ? a > b : a < b;
}

// Sorts indices by value, then moves the items into that order: values 3, 1, 2 ascending give the
// indices 1, 2, 0. The values must run parallel to the items. Equal values keep their order in
// both directions, as descending swaps the comparison and does not reverse the result.
template <class T>
void SortByValues(std::vector<T>& items, const std::vector<double>& values, bool descending) {
    std::vector<size_t> order(items.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return ValueBefore(values[a], values[b], descending); });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (size_t i : order) sorted.push_back(std::move(items[i]));
    items.swap(sorted);
}

// Fisher-Yates from the back with the unbiased draw.
template <class T>
void Shuffle(std::vector<T>& items) {
    const size_t n = items.size();
    if (n < 2) return;
    // m counts the items not yet placed; the draw must be below m. Four items take three draws,
    // among 4, 3 and 2, and a draw of m - 1 leaves the item where it is.
    for (size_t m = n; m >= 2; --m) {
        const size_t j = RandomIndex(static_cast<uint32_t>(m));
        if (j != m - 1) std::swap(items[m - 1], items[j]);
    }
}
} // namespace

void ListDatabase::SortRowsBy(uint64_t key, bool descending) {
    ListRecord* list = FindList(key);
    if (!list || list->rows.size() < 2) return;
    // Each value once per sort: nothing changes a value while sorting.
    std::vector<double> values;
    values.reserve(list->rows.size());
    // A row is ranked by its first entry and an empty one counts as 0: first values 2, none, -1
    // sort ascending as -1, none, 2.
    for (const Row& r : list->rows) values.push_back(r.empty() ? 0.0 : r.front().Evaluate(GetPool()));
    SortByValues(list->rows, values, descending);
}

void ListDatabase::SortEntriesBy(uint64_t key, int32_t row, bool descending) {
    Row* r = FindRow(key, row);
    if (!r || r->size() < 2) return;
    std::vector<double> values;
    values.reserve(r->size());
    for (const Entry& e : *r) values.push_back(e.Evaluate(GetPool()));
    SortByValues(*r, values, descending);
}

void ListDatabase::ShuffleRows(uint64_t key) {
    ListRecord* list = FindList(key);
    if (list) Shuffle(list->rows);
}

void ListDatabase::ShuffleEntries(uint64_t key, int32_t row) {
    Row* r = FindRow(key, row);
    if (r) Shuffle(*r);
}

// Replaces the whole order. Keys 5, 0 with names "A", "B" rename list 5 to "A" and add a name-only
// entry "B"; a null name leaves a keyed list's name alone. A list whose key is left out stays in
// memory but out of the order, and Write then doesn't store it.
void ListDatabase::SetOrder(const uint64_t* keys, const char* const* names, int32_t count) {
    std::vector<OrderEntry> order;
    order.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    for (int32_t i = 0; i < count; ++i) {
        const char* name = names ? names[i] : nullptr;
        if (keys[i] != 0) {
            if (name) SetListName(keys[i], name);
            order.push_back(OrderEntry{keys[i], Handle<StringObject>()});
        } else {
            order.push_back(OrderEntry{0, StringObject::Create(GetPool(), name ? name : "")});
        }
    }
    m_order.swap(order);
}

// Only name-only entries answer here; a keyed entry gives an empty string, and its name comes from
// GetListName.
const char* ListDatabase::GetOrderName(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_order.size()) return "";
    const OrderEntry& e = m_order[static_cast<size_t>(index)];
    return e.key == 0 && e.name.IsValid() ? e.name->CStr() : "";
}

// The rows are copied, so editing the clone leaves the source alone. Saved rows, checksums and
// scope come along, so the clone starts with the same edited state. A null source gives an empty
// database.
Handle<ListDatabase> ListDatabase::Clone(const Handle<ListDatabase>& source, int32_t pool) {
    Handle<ListDatabase> db = NewObject<ListDatabase>(pool);
    if (!source.IsValid()) return db;
    db->m_lists = source->m_lists; // names and links are shared with the source
    db->m_order = source->m_order;
    db->m_scope = source->m_scope;
    return db;
}

void ListDatabase::DumpList(const ListRecord& list, int32_t pool) {
    std::printf("%d rows.\n", static_cast<int>(list.rows.size()));
    for (const Row& r : list.rows) {
        for (const Entry& e : r) std::printf("%g ", e.Evaluate(pool));
        std::printf("\n");
    }
}

namespace {
// One hook for all databases. While it is null, Read still keeps the source text and its checksums
// but makes no further link.
ListDatabase::SourceLinkHook g_sourceLink = nullptr;

// The checksum of a linked file's text as the import reads it.
uint64_t SourceSum(const Handle<TextAsset>& asset) {
    // The conditional yields a temporary handle, which this reference keeps alive to the end of
    // the function, and with it the bytes read below.
    const Handle<StringObject>& text = asset.IsValid() ? asset->GetText() : Handle<StringObject>();
    // A missing asset or text sums like an empty file, and the sum stops at the first NUL.
    const char* bytes = text.IsValid() ? text->CStr() : "";
    return FileChecksum(reinterpret_cast<const uint8_t*>(bytes), std::strlen(bytes));
}

constexpr uint32_t kTagLIST = FourCC("LIST");
constexpr uint32_t kTagLNFO = FourCC("LNFO");
constexpr uint32_t kTagLNAM = FourCC("LNAM");
constexpr uint32_t kTagLVAL = FourCC("LVAL");
constexpr uint32_t kTagLROW = FourCC("LROW");
constexpr uint32_t kTagLAST = FourCC("LAST");
constexpr uint32_t kTagLASV = FourCC("LASV");
constexpr uint32_t kTagOWNR = FourCC("OWNR");

// 'LVAL': variable id, constant, then a 32-byte owner slot: the tag 'OWNR',
// four zero bytes, the owner's stored target and 16 zero bytes; all zero
// without owner. Never an address.
struct StoredEntry {
    uint64_t variableId;
    double constant;
    uint32_t ownerTag;
    uint32_t zero0;
    uint64_t ownerTarget;
    uint64_t zero1[2];
};
// The struct is written to the archive as it lies in memory, so its layout is the file format: 8 +
// 8 + 4 + 4 + 8 + 16 bytes, without padding.
static_assert(sizeof(StoredEntry) == 48);

void AddName(Archive& archive, int32_t parent, const Handle<StringObject>& name) {
    if (name.IsValid()) archive.AddChunk(kTagLNAM, parent, name->CStr(), static_cast<uint64_t>(name->Length()) + 1, true);
}
} // namespace

// Sibling order carries meaning: each 'LROW' closes the row made of the 'LVAL' chunks before it,
// so rows {1, 2} and {3} become LVAL LVAL LROW LVAL LROW. Lists are reached through m_order, and
// one that isn't in it is not stored.
void ListDatabase::Write(const Handle<Archive>& archive, int32_t parent) const {
    if (!archive.IsValid()) return;
    const uint8_t zero = 0;
    const int32_t root = archive->AddChunk(kTagLIST, parent, &zero, 1, true);
    for (const OrderEntry& e : m_order) {
        const ListRecord* list = e.key != 0 ? FindListConst(e.key) : nullptr;
        if (e.key != 0 && !list) continue; // a row without a list writes nothing
        const int32_t info = archive->AddChunk(kTagLNFO, root, &e.key, sizeof(e.key), true);
        if (!list) {
            AddName(*archive, info, e.name);
            continue;
        }
        AddName(*archive, info, list->name);
        for (const Row& row : list->rows) {
            for (const Entry& entry : row) {
                StoredEntry stored{};
                stored.variableId = entry.variableId;
                stored.constant = entry.constant;
                const uint64_t target = entry.owner.IsValid() ? entry.owner->GetValue() : 0;
                if (target != 0) {
                    stored.ownerTag = kTagOWNR;
                    stored.ownerTarget = target;
                }
                archive->AddChunk(kTagLVAL, info, &stored, sizeof(stored), true);
            }
            archive->AddChunk(kTagLROW, info, &zero, 1, true);
        }
        const char* source = list->sourceText.IsValid() ? list->sourceText->GetName() : nullptr;
        if (!source || !source[0]) continue;
        archive->AddChunk(kTagLAST, info, source, std::strlen(source) + 1, true);
        // Write changes no record, so edited rows still count as unsaved until NoteSaved, which
        // works out the same version.
        const uint64_t version = VersionSaved(*list);
        archive->AddChunk(kTagLASV, info, &version, sizeof(version), true);
    }
}

// Empties the database first, so an invalid archive or a missing 'LIST' leaves it empty. Source
// links are made only after every list is in place, since the hook gets the whole database.
void ListDatabase::Read(const Handle<Archive>& archive, int32_t parent, const Handle<GameObject>& owner) {
    Clear();
    struct Linked {
        uint64_t key;
        Handle<TextAsset> asset;
        uint64_t version;
    };
    std::vector<Linked> linked;
    if (!archive.IsValid()) return;
    const int32_t root = archive->FindChild(kTagLIST, parent);
    if (root < 0) return;
    const int32_t infos = archive->GetChildCount(root);
    for (int32_t i = 0; i < infos; ++i) {
        const int32_t info = archive->GetChild(root, i);
        uint64_t key = 0;
        if (!archive->ReadChunkFixed(info, &key, sizeof(key))) continue;
        Handle<StringObject> name;
        const int32_t children = archive->GetChildCount(info);
        if (key == 0) {
            for (int32_t c = 0; c < children; ++c)
                if (archive->GetChildTag(info, c) == kTagLNAM)
                    name = StringObject::CreateFromString(GetPool(), std::string(archive->GetChunkText(archive->GetChild(info, c))));
            m_order.push_back(OrderEntry{0, name});
            continue;
        }
        ListRecord list;
        list.key = key;
        uint64_t version = 0; // none noted: whichever the file holds may differ
        // Gathers entries until an 'LROW' closes them; entries with no 'LROW' after them are
        // dropped.
        Row row;
        for (int32_t c = 0; c < children; ++c) {
            const int32_t chunk = archive->GetChild(info, c);
            const uint32_t tag = archive->GetChildTag(info, c);
            if (tag == kTagLNAM) {
                list.name = StringObject::CreateFromString(GetPool(), std::string(archive->GetChunkText(chunk)));
            } else if (tag == kTagLVAL) {
                StoredEntry stored;
                if (!archive->ReadChunkFixed(chunk, &stored, sizeof(stored))) continue;
                Entry entry;
                entry.variableId = stored.variableId;
                entry.constant = stored.constant;
                // Older files hold arbitrary bytes here: only the tagged form names an owner.
                if (stored.ownerTag == kTagOWNR && stored.ownerTarget != 0)
                    entry.owner = GameObjectReference::Create(stored.ownerTarget, GetPool());
                row.push_back(std::move(entry));
            } else if (tag == kTagLROW) {
                // An 'LROW' with no entries before it adds nothing, so empty rows do not come back
                // from a file.
                if (!row.empty()) list.rows.push_back(std::move(row));
                row.clear();
            } else if (tag == kTagLAST) {
                const std::string text = std::string(archive->GetChunkText(chunk));
                Handle<AppRoot> root = GetAppRoot(GetPool());
                // The rows stay those of the file; re-importing is the link's business.
                if (!text.empty() && root.IsValid() && root->assetDatabase.IsValid())
                    list.sourceText = root->assetDatabase->GetTextAsset(text.c_str(), true);
            } else if (tag == kTagLASV) {
                archive->ReadChunkFixed(chunk, &version, sizeof(version));
            }
        }
        if (list.sourceText.IsValid()) linked.push_back({key, list.sourceText, version});
        // When a key comes twice, the later list replaces the earlier one but keeps its place, so
        // the key stands in the order once.
        const bool known = m_lists.count(key) != 0;
        m_lists[key] = std::move(list);
        if (!known) m_order.push_back(OrderEntry{key, Handle<StringObject>()});
    }
    for (const Linked& link : linked) {
        if (g_sourceLink) g_sourceLink(*this, link.key, owner, link.asset);
        // The rows read stand over the version the file held when they were
        // written, whatever it holds now (TakeChangedSources).
        ListRecord& list = m_lists[link.key];
        list.savedRows = list.rows;
        // With no version stored this is 0, which makes the list count as behind its file. With 7
        // stored and the file now summing to 9, IsBehindSource is true.
        list.sourceSum = list.editedOver = link.version;
        // A file missing now offers no rows: it stands as that version.
        if (SourceGone(list)) list.fileSum = link.version;
    }
}

void ListDatabase::SetSourceLinkHook(SourceLinkHook hook) { g_sourceLink = hook; }

bool ListDatabase::HasSourceText(uint64_t key) const {
    const ListRecord* list = FindListConst(key);
    return list && list->sourceText.IsValid();
}

Handle<TextAsset> ListDatabase::GetSourceText(uint64_t key) const {
    const ListRecord* list = FindListConst(key);
    return list && list->sourceText.IsValid() ? list->sourceText : Handle<TextAsset>();
}

// Constants are compared by their bits: with ==, a NaN would differ from itself and the list would
// count as edited for good. It also means 0.0 and -0.0 differ. Owners are compared by id, as
// separate reference objects can name the same one.
bool ListDatabase::SameRows(const Rows& a, const Rows& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Row& x, const Row& y) {
        return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](const ValueField& e, const ValueField& f) {
            return e.variableId == f.variableId && std::memcmp(&e.constant, &f.constant, sizeof e.constant) == 0 &&
                   e.GetOwnerId() == f.GetOwnerId();
        });
    });
}

// Declares the present rows to be what the file holds now, so the list is neither edited nor
// behind. Refreshing fileSum keeps it that way if the file later disappears.
void ListDatabase::NoteTaken(ListRecord& list) const {
    list.savedRows = list.rows;
    NoteFileSeen(list);
    list.sourceSum = list.editedOver = FileSum(list);
}

// Also true for a list without a link, which is why IsSourceGone checks the link first. A loaded
// asset still counts as gone when its last read found no file or the asset database no longer
// knows its name. Without an app root only the asset's own state decides.
bool ListDatabase::SourceGone(const ListRecord& list) const {
    if (!list.sourceText.IsValid() || !list.sourceText->IsLoaded() || list.sourceText->LastReadFoundNoFile())
        return true;
    Handle<AppRoot> root = HasAppRoot(GetPool()) ? GetAppRoot(GetPool()) : Handle<AppRoot>();
    return root.IsValid() && root->assetDatabase.IsValid() && !root->assetDatabase->Exists(list.sourceText->GetName());
}

bool ListDatabase::IsSourceGone(uint64_t key) const {
    const ListRecord* list = FindListConst(key);
    return list && list->sourceText.IsValid() && SourceGone(*list);
}

// The sum of the text now, worked out anew on each call, or the last one noted once the file is
// gone. A vanished file thus never looks like a changed one.
uint64_t ListDatabase::FileSum(const ListRecord& list) const {
    return SourceGone(list) ? list.fileSum : SourceSum(list.sourceText);
}

void ListDatabase::NoteFileSeen(ListRecord& list) const {
    if (!SourceGone(list)) list.fileSum = SourceSum(list.sourceText);
}

// Lists of an object's scope never count as edited, nor do lists without a link. Undoing a change
// by hand ends the edit, since only the rows are compared.
bool ListDatabase::HasEdits(const ListRecord& list) const {
    return m_scope != kScopeObject && list.sourceText.IsValid() && !SameRows(list.rows, list.savedRows);
}

bool ListDatabase::HasUnsavedEdits(uint64_t key) const {
    const ListRecord* list = FindListConst(key);
    return list && HasEdits(*list);
}

// The file version the present rows stand over. Say rows were taken at sum 7, then edited, and the
// file now sums to 9: the list is behind, and SetRowsOver with 9 settles that. If the edits are
// undone, sourceSum answers again with 7 and the list is behind once more.
uint64_t ListDatabase::GetRowsOver(uint64_t key) const {
    const ListRecord* list = FindListConst(key);
    if (!list) return 0;
    return HasEdits(*list) ? list->editedOver : list->sourceSum;
}

// Has an effect only while the list has edits, as GetRowsOver reads editedOver in that case alone.
void ListDatabase::SetRowsOver(uint64_t key, uint64_t sum) {
    if (ListRecord* list = FindList(key)) list->editedOver = sum;
}

bool ListDatabase::IsBehindSource(uint64_t key) const {
    const ListRecord* list = FindListConst(key);
    return list && list->sourceText.IsValid() && FileSum(*list) != GetRowsOver(key);
}

// Edited rows are saved as standing over the file as it is now; untouched rows keep the version
// they came from. Taken at 7 with the file at 9, edited rows store 9 and load as up to date, while
// untouched ones store 7 and still load as behind.
uint64_t ListDatabase::VersionSaved(const ListRecord& list) const {
    return HasEdits(list) ? FileSum(list) : list.sourceSum;
}

// Meant to follow a Write of the same state: makes the present rows the saved ones.
void ListDatabase::NoteSaved() {
    for (auto& [key, list] : m_lists) {
        if (!list.sourceText.IsValid()) continue;
        // Must come before savedRows is replaced: VersionSaved compares the rows with it, and
        // afterwards every list would look untouched and keep its old version.
        list.sourceSum = list.editedOver = VersionSaved(list);
        list.savedRows = list.rows;
    }
}

} // namespace PL
