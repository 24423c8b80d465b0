#include "engine/variables/VariableDatabase.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#include "engine/variables/ValueField.h"
#include "engine/core/Archive.h"
#include "engine/core/FourCC.h"

#include "engine/core/GameObjectReference.h"

namespace PL {

namespace {
VariableChangedCallback g_changedCallback = nullptr;

void NotifyChanged(uint64_t id) {
    if (g_changedCallback) g_changedCallback(id);
}
} // namespace

void SetVariableChangedCallback(VariableChangedCallback callback) { g_changedCallback = callback; }

VariableDatabase::VariableDatabase() = default;

VariableDatabase::~VariableDatabase() {
    m_owner.Reset();
    m_bindings.clear();
    m_order.clear();
    m_records.clear();
    m_index.clear();
}

void VariableDatabase::Init() { m_owner.Reset(); }

std::string VariableDatabase::MakeExpressionName(std::string_view fullName) {
    std::string out;
    out.reserve(fullName.size());
    for (char c : fullName) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        if (c == '/') {
            out.clear();
            continue;
        }
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

uint64_t VariableDatabase::GetId(std::string_view name) const {
    Materialize();
    auto it = m_index.find(name);
    return it == m_index.end() ? 0 : it->second;
}

const char* VariableDatabase::GetExpressionName(uint64_t id) {
    Materialize();
    auto it = m_records.find(id);
    if (id == 0 || it == m_records.end()) return nullptr;
    Record& r = it->second;
    if (!r.expressionName.IsValid())
        r.expressionName = StringObject::CreateFromString(GetPool(), MakeExpressionName(r.name));
    return r.expressionName->CStr();
}

const VariableDatabase::Record* VariableDatabase::FindRecord(uint64_t id) const {
    Materialize();
    auto it = m_records.find(id);
    return it == m_records.end() ? nullptr : &it->second;
}

double VariableDatabase::GetValue(uint64_t id) const {
    if (id == 0) return 0.0;
    Materialize();
    auto it = m_records.find(id);
    if (it == m_records.end()) return 0.0;
    const Record& r = it->second;
    if (r.getter) {
        Handle<GameObjectReference> owner = m_owner;
        return r.getter(id, owner, GetPool());
    }
    return r.value;
}

const char* VariableDatabase::GetName(uint64_t id) const {
    if (id == 0) return nullptr;
    Materialize();
    auto it = m_records.find(id);
    return it == m_records.end() ? nullptr : it->second.name.c_str();
}

VariableDatabase::Record& VariableDatabase::AddRecord(uint64_t id, std::string_view name, double value) {
    OrderChanged();
    auto [slot, added] = m_records.try_emplace(id);
    if (!added) {
        // The same id again (a damaged file): the new record replaces the old
        // one everywhere, so no stale name or second row points at it.
        EraseIndexEntryFor(id);
        for (auto it = m_order.begin(); it != m_order.end(); ++it) {
            if (it->id == id) {
                m_order.erase(it);
                break;
            }
        }
    }
    // A copy first: the name may be a view of the record about to be replaced.
    std::string text(name);
    // An equal name now leads to this record; the older one stays reachable by id.
    auto at = m_index.lower_bound(name);
    if (at != m_index.end() && at->first == name) at = m_index.erase(at);
    Record& r = slot->second;
    if (!added) r = Record();
    r.name = std::move(text);
    m_index.emplace_hint(at, std::string_view(r.name), id); // at: where the name goes
    // The expression name is made when bindings are first asked for: most
    // databases (every game object's nine built-ins) never are.
    r.value = value;
    r.id = id;
    // A game object's nine built-ins fit without regrowing.
    if (m_order.capacity() == 0) m_order.reserve(16);
    m_order.push_back(OrderEntry{id, Handle<StringObject>()});
    return r;
}

void VariableDatabase::Create(uint64_t id, std::string_view name, double value) {
    Materialize();
    AddRecord(id, name, value);
    InvalidateBindings();
}

uint64_t VariableDatabase::SetValue(std::string_view name, double value) {
    Materialize();
    const uint64_t id = GetId(name);
    if (id != 0) {
        m_records[id].value = value;
        NotifyChanged(id);
        return id;
    }
    uint64_t newId = NewUniqueId();
    while (newId == 0 || m_records.count(newId)) newId = NewUniqueId();
    Create(newId, name, value);
    return newId;
}

void VariableDatabase::SetValueById(uint64_t id, double value) {
    Materialize();
    auto it = m_records.find(id);
    if (id == 0 || it == m_records.end()) return;
    it->second.value = value;
    if (Setter setter = it->second.setter) {
        // Cleared while it runs: a nested set of the same variable stores and
        // notifies but does not call the setter again.
        it->second.setter = nullptr;
        Handle<GameObjectReference> owner = m_owner;
        setter(id, owner, GetPool(), value);
        auto again = m_records.find(id); // the setter may have removed it
        if (again != m_records.end()) again->second.setter = setter;
    }
    NotifyChanged(id);
}

void VariableDatabase::EraseIndexEntryFor(uint64_t id) {
    for (auto it = m_index.begin(); it != m_index.end(); ++it) {
        if (it->second == id) {
            m_index.erase(it);
            return;
        }
    }
}

void VariableDatabase::Rename(uint64_t id, std::string_view newName) {
    Materialize();
    auto it = m_records.find(id);
    if (id == 0 || it == m_records.end()) return;
    if (m_index.find(newName) != m_index.end()) return;
    Record& r = it->second;
    EraseIndexEntryFor(id);
    r.name = std::string(newName);
    m_index.emplace(std::string_view(r.name), id);
    OrderChanged(); // the cached order holds the name's text
    r.expressionName.Reset();
    InvalidateBindings();
}

void VariableDatabase::Remove(uint64_t id) {
    Materialize();
    OrderChanged();
    EraseIndexEntryFor(id);
    m_records.erase(id);
    for (auto it = m_order.begin(); it != m_order.end(); ++it) {
        if (it->id == id) {
            m_order.erase(it);
            break;
        }
    }
    InvalidateBindings();
}

void VariableDatabase::Clear() {
    m_deferred = nullptr;
    m_deferredCount = 0;
    m_records.clear();
    m_order.clear();
    OrderChanged();
    m_index.clear();
    m_bindings.clear();
    InvalidateBindings();
}

void VariableDatabase::SetAccessors(uint64_t id, Getter getter, Setter setter) {
    Materialize();
    auto it = m_records.find(id);
    if (id == 0 || it == m_records.end()) return;
    Record& r = it->second;
    r.getter = getter;
    r.setter = setter;
    r.accessorDatabase = Object::GetId();
    r.accessorId = id;
    InvalidateBindings();
}

void VariableDatabase::SetDeferredVariables(const DeferredVariable* table, int32_t count) {
    count = std::clamp<int32_t>(count, 0, kMaxDeferred);
    if (m_deferred == table && m_deferredCount == count) return; // already waiting, values kept
    if (table && count > 0 && !m_deferred && m_records.empty() && m_order.empty()) {
        m_deferred = table;
        m_deferredCount = count;
        m_deferredValues.reset();
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        if (!HasVariable(table[i].id)) Create(table[i].id, table[i].name, 0.0);
    for (int32_t i = 0; i < count; ++i) SetAccessors(table[i].id, table[i].getter, table[i].setter);
}

void VariableDatabase::MakeDeferredRecords() {
    const DeferredVariable* table = m_deferred;
    const int32_t count = m_deferredCount;
    m_deferred = nullptr;
    m_deferredCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        Record& r = AddRecord(table[i].id, table[i].name, DeferredValue(i));
        r.getter = table[i].getter;
        r.setter = table[i].setter;
        r.accessorDatabase = Object::GetId();
        r.accessorId = table[i].id;
    }
    // The variables were there all along: bindings are rebuilt, but
    // expressions bound earlier are not stale.
    m_bindingsDirty = true;
}

void VariableDatabase::SetOrder(const uint64_t* ids, const char* const* names, int32_t count) {
    Materialize();
    std::vector<OrderEntry> order;
    order.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    auto last = m_records.end();
    for (int32_t i = 0; i < count; ++i) {
        const char* name = names ? names[i] : nullptr;
        const uint64_t id = ids[i];
        if (id != 0) {
            if (name) {
                // Most rows keep their name, and an order mostly follows the
                // ids: the record after the last one is tried before a search.
                auto it = last != m_records.end() ? std::next(last) : last;
                if (it == m_records.end() || it->first != id) it = m_records.find(id);
                if (it != m_records.end()) {
                    last = it;
                    if (std::strcmp(it->second.name.c_str(), name) != 0) Rename(id, name);
                }
            }
            order.push_back(OrderEntry{id, Handle<StringObject>()});
        } else {
            order.push_back(OrderEntry{0, StringObject::Create(GetPool(), name ? name : "")});
        }
    }
    m_order.swap(order);
    OrderChanged();
}

void VariableDatabase::AppendVariableInfos(std::vector<VariableInfo>& out) const {
    Materialize();
    out.reserve(out.size() + m_order.size());
    const uint64_t ownerId = m_owner.IsValid() ? m_owner->GetValue() : 0;
    for (const OrderRecord& e : GetOrderRecords())
        if (e.record) out.push_back(VariableInfo{e.name, e.id, ownerId, m_scope});
}

void VariableDatabase::AppendVariableInfosWithFolders(std::vector<VariableInfo>& out) const {
    Materialize();
    out.reserve(out.size() + m_order.size());
    const uint64_t ownerId = m_owner.IsValid() ? m_owner->GetValue() : 0;
    // The cached records walk the order without a search per row.
    const std::vector<OrderRecord>& records = GetOrderRecords();
    for (size_t i = 0; i < records.size(); ++i) {
        const OrderRecord& e = records[i];
        if (e.id == 0) {
            const OrderEntry& folder = m_order[i];
            if (folder.name.IsValid() && *folder.name->CStr()) out.push_back(VariableInfo{folder.name->CStr(), 0, ownerId, m_scope});
        } else if (e.record) {
            out.push_back(VariableInfo{e.name, e.id, ownerId, m_scope});
        }
    }
}

ValueField VariableDatabase::MakeValueField(std::string_view name) const {
    ValueField field;
    field.SetVariable(GetId(name), m_owner);
    return field;
}

namespace {
// What a getter closure needs, kept for the whole process: a compiled
// expression may outlive the database, and must then read 0, not freed memory.
struct GetterContext {
    int64_t database;
    uint64_t id;
};

GetterContext* InternGetterContext(int64_t database, uint64_t id) {
    static auto* contexts = new std::map<std::pair<int64_t, uint64_t>, GetterContext>();
    auto it = contexts->try_emplace({database, id}, GetterContext{database, id}).first;
    return &it->second;
}
} // namespace

double VariableDatabase::ReadThroughGetter(void* context) {
    const GetterContext* c = static_cast<const GetterContext*>(context);
    if (c->id == 0) return 0.0;
    Object* object = ObjectTable::Instance().GetObject(c->database);
    if (!object) return 0.0;
    return static_cast<VariableDatabase*>(object)->GetValue(c->id);
}

void VariableDatabase::RebuildBindings() {
    m_bindings.clear();
    m_bindings.reserve(m_records.size());
    for (auto& [id, r] : m_records) {
        if (!r.expressionName.IsValid())
            r.expressionName = StringObject::CreateFromString(GetPool(), MakeExpressionName(r.name));
        std::string name = r.expressionName->Str();
        if (r.getter)
            m_bindings.push_back(ExpressionBinding::Getter(std::move(name), &ReadThroughGetter,
                                                           InternGetterContext(r.accessorDatabase, r.accessorId)));
        else
            m_bindings.push_back(ExpressionBinding::Variable(std::move(name), &r.value));
    }
    m_bindingsDirty = false;
}

void VariableDatabase::AppendBindings(ExpressionBindings& out) {
    Materialize();
    // Rebuilt here rather than after every structural change: the result is
    // the same, and creating an object's nine built-ins stays cheap.
    if (m_bindingsDirty) RebuildBindings();
    out.insert(out.end(), m_bindings.begin(), m_bindings.end());
}

Handle<VariableDatabase> VariableDatabase::Clone(const Handle<VariableDatabase>& source, int32_t pool) {
    Handle<VariableDatabase> db = NewObject<VariableDatabase>(pool);
    if (!source.IsValid()) return db;
    source->Materialize();
    db->m_scope = source->m_scope;
    // Own names: a rename in one database must not reach the other's index.
    for (const auto& [id, src] : source->m_records) {
        Record& r = db->m_records[id];
        r = src;
        r.expressionName.Reset();
        if (src.getter || src.setter) r.accessorDatabase = db->Object::GetId();
    }
    for (const auto& [name, id] : source->m_index) {
        auto it = db->m_records.find(id);
        if (it != db->m_records.end()) db->m_index.emplace(std::string_view(it->second.name), id);
    }
    for (const OrderEntry& e : source->m_order)
        db->m_order.push_back(OrderEntry{e.id, e.name.IsValid() ? StringObject::CreateFromString(pool, e.name->Str())
                                                                : Handle<StringObject>()});
    db->OrderChanged();
    db->InvalidateBindings();
    return db;
}

namespace {
constexpr uint32_t kTagVRDB = FourCC("VRDB");
constexpr uint32_t kTagVRNM = FourCC("VRNM");
constexpr uint32_t kTagVREN = FourCC("VREN");

struct StoredEntry {
    double value;
    uint64_t id;
};
static_assert(sizeof(StoredEntry) == 16);

// name[length] is its NUL, written with it.
void AddNameChunks(Archive& archive, int32_t parent, const char* name, size_t length, double value, uint64_t id) {
    const int32_t row = static_cast<int32_t>(archive.AddChunk(kTagVRNM, parent, name, length + 1, true));
    const StoredEntry entry{value, id};
    archive.AddChunk(kTagVREN, row, &entry, sizeof(entry), true);
}

bool IsFolderValue(double value) {
    uint64_t bits, folder;
    const double f = VariableDatabase::kFolderValue;
    std::memcpy(&bits, &value, 8);
    std::memcpy(&folder, &f, 8);
    return bits == folder;
}
} // namespace

const std::vector<VariableDatabase::OrderRecord>& VariableDatabase::GetOrderRecords() const {
    if (m_orderRecordsVersion == m_orderVersion && m_orderRecords.size() == m_order.size()) return m_orderRecords;
    m_orderRecords.clear();
    m_orderRecords.reserve(m_order.size());
    auto last = m_records.end();
    for (const OrderEntry& e : m_order) {
        const Record* record = nullptr;
        if (e.id != 0) {
            // Ids grow with the clock and the order mostly follows creation:
            // the record after the last one found is tried first.
            auto it = last != m_records.end() ? std::next(last) : last;
            if (it == m_records.end() || it->first != e.id) it = m_records.find(e.id);
            if (it != m_records.end()) {
                record = &it->second;
                last = it;
            }
        }
        m_orderRecords.push_back(OrderRecord{e.id, record, record ? record->name.c_str() : nullptr});
    }
    m_orderRecordsVersion = m_orderVersion;
    return m_orderRecords;
}

namespace {
// The rows of a waiting table; values null: every value 0.
void WriteTableRows(Archive& archive, int32_t parent, const VariableDatabase::DeferredVariable* table, int32_t count,
                    const double* values) {
    const uint64_t stored = static_cast<uint64_t>(count);
    const int32_t db = archive.AddChunk(kTagVRDB, parent, &stored, sizeof(stored), true);
    for (int32_t i = 0; i < count; ++i)
        AddNameChunks(archive, db, table[i].name, std::strlen(table[i].name), values ? values[i] : 0.0, table[i].id);
}
} // namespace

void VariableDatabase::WriteTable(const Handle<Archive>& archive, int32_t parent, const DeferredVariable* table,
                                  int32_t count) {
    if (!archive.IsValid() || !table) return;
    WriteTableRows(*archive, parent, table, std::clamp<int32_t>(count, 0, kMaxDeferred), nullptr);
}

void VariableDatabase::Write(const Handle<Archive>& archive, int32_t parent) const {
    if (!archive.IsValid()) return;
    if (m_deferred) {
        // The rows the records would write, without making them.
        WriteTableRows(*archive, parent, m_deferred, m_deferredCount, m_deferredValues.get());
        return;
    }
    const uint64_t count = m_order.size();
    archive->Reserve(archive->GetChunkCount() + 1 + 2 * static_cast<int32_t>(count));
    const int32_t db = archive->AddChunk(kTagVRDB, parent, &count, sizeof(count), true);
    const std::vector<OrderRecord>& records = GetOrderRecords();
    for (size_t i = 0; i < m_order.size(); ++i) {
        const OrderEntry& e = m_order[i];
        if (e.id == 0) {
            const std::string folder = e.name.IsValid() ? e.name->Str() : std::string();
            AddNameChunks(*archive, db, folder.c_str(), folder.size(), kFolderValue, 0);
            continue;
        }
        const Record* r = records[i].record;
        if (!r) continue; // counted above, but no row
        AddNameChunks(*archive, db, r->name.c_str(), r->name.size(), r->value, e.id);
    }
}

namespace {
// Calls f(name, value, id) for every row the reader takes, in stored order,
// until f returns false. False when there is no 'VRDB' chunk or it counts no
// rows.
template <class F>
bool ForEachStoredRow(const Archive& archive, int32_t parent, F&& f) {
    const int32_t db = archive.FindChild(kTagVRDB, parent);
    uint64_t count = 0;
    if (db < 0 || !archive.ReadChunkFixed(db, &count, sizeof(count)) || count == 0) return false;
    for (int32_t row = archive.GetChild(db, 0); row >= 0; row = archive.GetNextSibling(row)) {
        if (archive.GetChunkTag(row) != kTagVRNM) continue;
        if (archive.GetChunkSize(row) == 0) continue;
        const int32_t entryChunk = archive.FindChild(kTagVREN, row);
        StoredEntry entry;
        if (entryChunk < 0 || !archive.ReadChunkFixed(entryChunk, &entry, sizeof(entry))) continue;
        // Only an exact folder row; a variable never has id 0.
        if (entry.id == 0 && !IsFolderValue(entry.value)) continue;
        if (!f(archive.GetChunkText(row), entry.value, entry.id)) break;
    }
    return true;
}
} // namespace

namespace {
// The stored values when the rows are exactly the table's, in order: the
// count matched, or -1 when they are not (a row too many counts as not).
int32_t MatchTableRows(const Archive& archive, int32_t parent, const VariableDatabase::DeferredVariable* table,
                       int32_t count, double* values) {
    int32_t matched = 0;
    bool exact = true;
    ForEachStoredRow(archive, parent, [&](std::string_view name, double value, uint64_t id) {
        if (matched == count || id != table[matched].id || name != table[matched].name) {
            exact = false;
            return false;
        }
        values[matched++] = value;
        return true;
    });
    return exact ? matched : -1;
}

bool AllZeroBits(const double* values, int32_t count) {
    return std::none_of(values, values + count, [](double v) { return std::bit_cast<uint64_t>(v) != 0; });
}
} // namespace

bool VariableDatabase::StoredRowsAreTable(const Archive& archive, int32_t parent, const DeferredVariable* table,
                                          int32_t count) {
    if (!table) return false;
    count = std::clamp<int32_t>(count, 0, kMaxDeferred);
    double values[kMaxDeferred];
    const int32_t matched = MatchTableRows(archive, parent, table, count, values);
    // No row read leaves a fresh database as it was too: the read clears it
    // and the owner waits with the table again.
    return matched == 0 || (matched == count && AllZeroBits(values, matched));
}

bool VariableDatabase::ReadDeferredValues(const Archive& archive, int32_t parent) {
    double values[kMaxDeferred];
    const int32_t matched = MatchTableRows(archive, parent, m_deferred, m_deferredCount, values);
    if (matched != m_deferredCount) return false;
    // By bits: a stored -0 must be written back as it was.
    if (!AllZeroBits(values, matched)) {
        if (!m_deferredValues) m_deferredValues = std::make_unique<double[]>(kMaxDeferred);
        std::copy(values, values + matched, m_deferredValues.get());
    } else {
        m_deferredValues.reset();
    }
    return true;
}

namespace {
// The id of a stored row ('VRNM' > 'VREN'); false for a chunk that is no row.
bool StoredRowId(const Archive& archive, int32_t row, uint64_t* id) {
    StoredEntry entry;
    if (archive.GetChunkTag(row) != kTagVRNM ||
        !archive.ReadChunkFixed(archive.FindChild(kTagVREN, row), &entry, sizeof(entry)))
        return false;
    *id = entry.id;
    return true;
}
} // namespace

void VariableDatabase::CopyStoredRows(const Archive& from, int32_t db, Archive& to, int32_t parent,
                                      const std::vector<uint64_t>& dropped, const std::vector<StoredRow>& named) {
    const auto isDropped = [&](uint64_t id) {
        return id != 0 && std::find(dropped.begin(), dropped.end(), id) != dropped.end();
    };
    const auto nameOf = [&](uint64_t id) -> const StoredRow* {
        if (id == 0) return nullptr;
        const auto it = std::find_if(named.begin(), named.end(), [id](const StoredRow& r) { return r.id == id; });
        return it == named.end() ? nullptr : &*it;
    };
    // The count first, as the reader takes no row past a count of 0.
    uint64_t count = 0;
    if (db >= 0) from.ReadChunkFixed(db, &count, sizeof(count));
    std::vector<uint64_t> held;
    for (int32_t row = db >= 0 ? from.GetChild(db, 0) : -1; row >= 0; row = from.GetNextSibling(row)) {
        uint64_t id = 0;
        if (!StoredRowId(from, row, &id)) continue;
        if (isDropped(id)) {
            if (count > 0) --count;
        } else {
            held.push_back(id);
        }
    }
    for (const StoredRow& r : named)
        if (std::find(held.begin(), held.end(), r.id) == held.end()) ++count;
    const int32_t copy = to.AddChunk(kTagVRDB, parent, &count, sizeof(count), true);
    if (copy < 0) return;
    for (int32_t row = db >= 0 ? from.GetChild(db, 0) : -1; row >= 0; row = from.GetNextSibling(row)) {
        uint64_t id = 0;
        const bool isRow = StoredRowId(from, row, &id);
        if (isRow && isDropped(id)) continue;
        const StoredRow* name = isRow ? nameOf(id) : nullptr;
        if (!name) {
            to.AddChunkTree(from, row, copy);
            continue;
        }
        const int32_t renamed = to.AddChunk(kTagVRNM, copy, name->name.c_str(), name->name.size() + 1, true);
        if (renamed < 0) continue;
        for (int32_t child = from.GetChild(row, 0); child >= 0; child = from.GetNextSibling(child))
            to.AddChunkTree(from, child, renamed);
    }
    for (const StoredRow& r : named)
        if (std::find(held.begin(), held.end(), r.id) == held.end())
            AddNameChunks(to, copy, r.name.c_str(), r.name.size(), r.value, r.id);
}

void VariableDatabase::Read(const Handle<Archive>& archive, int32_t parent, bool merge) {
    // Rows that are exactly the waiting built-ins only give their values.
    if (m_deferred && !merge && archive.IsValid() && ReadDeferredValues(*archive, parent)) return;
    if (merge) Materialize();
    else Clear();
    InvalidateBindings();
    if (!archive.IsValid()) return;
    // A merge usually reads back rows this database wrote, in its order:
    // row k is tried against order entry k before a search.
    const std::vector<OrderRecord>* known = merge ? &GetOrderRecords() : nullptr;
    size_t row = 0;
    ForEachStoredRow(*archive, parent, [&](std::string_view name, double value, uint64_t id) {
        const size_t k = row++;
        if (id == 0) {
            if (merge) {
                for (const OrderEntry& e : m_order)
                    if (e.id == 0 && e.name.IsValid() && e.name->Str() == name) return true;
            }
            m_order.push_back(OrderEntry{0, StringObject::CreateFromString(GetPool(), std::string(name))});
            OrderChanged();
            return true;
        }
        if (merge) {
            if (k < known->size() && (*known)[k].id == id && (*known)[k].record) {
                const_cast<Record*>((*known)[k].record)->value = value;
                return true;
            }
            auto it = m_records.find(id);
            if (it != m_records.end()) {
                it->second.value = value;
                return true;
            }
        }
        AddRecord(id, name, value);
        return true;
    });
}

} // namespace PL
