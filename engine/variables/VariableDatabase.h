#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Expression.h"
#include "engine/core/Handle.h"
#include "engine/core/StringObject.h"

namespace PL {

class Archive;
class GameObjectReference;
struct ValueField;

// What the variable pickers and the variables pane list.
struct VariableInfo {
    const char* name;   // the database's own text; valid until renamed or removed
    uint64_t id;        // 0 for a folder row
    uint64_t ownerId;   // unique id of the owning game object, 0 without owner
    int32_t scope;
};

// Called after every successful set, with the variable's id.
using VariableChangedCallback = void (*)(uint64_t id);
void SetVariableChangedCallback(VariableChangedCallback callback);

// The named number variables of one scope (0 scene, 1 project, 2 system,
// 3 one game object's).
class VariableDatabase : public Object {
public:
    enum Scope : int32_t { kScopeScene = 0, kScopeProject = 1, kScopeSystem = 2, kScopeObject = 3 };

    using Getter = double (*)(uint64_t id, const Handle<GameObjectReference>& owner, int32_t pool);
    using Setter = void (*)(uint64_t id, const Handle<GameObjectReference>& owner, int32_t pool, double value);

    // Value of a folder row in the stored form: FLT_MAX widened to double.
    static constexpr double kFolderValue = 3.4028234663852886e38;

    struct Record {
        std::string name; // the name index keys a view of this very text
        Handle<StringObject> expressionName; // made on first use
        double value = 0.0;
        uint64_t id = 0;
        Getter getter = nullptr;
        Setter setter = nullptr;
        // The database is held by id, not by handle: a handle from a record to
        // its own database would keep the database alive for ever.
        int64_t accessorDatabase = kEmptyId;
        uint64_t accessorId = 0;
    };

    // A variable made on first use: every game object has the same built-ins,
    // and making their records for each object read dominates loading a
    // scene, while few objects are ever asked for them.
    struct DeferredVariable {
        uint64_t id;
        const char* name;
        Getter getter;
        Setter setter;
    };
    static constexpr int32_t kMaxDeferred = 16;

    struct OrderEntry {
        uint64_t id = 0;            // 0: a folder row
        Handle<StringObject> name;  // folder rows only
    };

    VariableDatabase();
    ~VariableDatabase() override;
    void Init() override;

    uint64_t GetId(std::string_view name) const;
    double GetValue(uint64_t id) const;
    double GetValueByName(std::string_view name) const { return GetValue(GetId(name)); }
    const char* GetName(uint64_t id) const;
    // The name expressions see the variable by; null for an unknown id.
    const char* GetExpressionName(uint64_t id);
    bool HasVariable(uint64_t id) const {
        Materialize();
        return id != 0 && m_records.count(id) != 0;
    }
    bool HasVariableNamed(std::string_view name) const { return GetId(name) != 0; }

    uint64_t SetValue(std::string_view name, double value);
    void Create(uint64_t id, std::string_view name, double value);
    void SetValueById(uint64_t id, double value);
    void Rename(uint64_t id, std::string_view newName);
    void Remove(uint64_t id);
    void Clear();
    void SetAccessors(uint64_t id, Getter getter, Setter setter);
    void SetOrder(const uint64_t* ids, const char* const* names, int32_t count);
    // On an empty database the table's variables (value 0, with the table's
    // accessors, in table order) are made when first needed; otherwise at
    // once: the missing ones are appended, and all get the accessors. The
    // table must outlive the database.
    void SetDeferredVariables(const DeferredVariable* table, int32_t count);
    // The rows a database waiting with the table writes while every value is
    // 0, for an owner that has not made its database yet.
    static void WriteTable(const Handle<Archive>& archive, int32_t parent, const DeferredVariable* table,
                           int32_t count);
    // True when reading the stored rows into a fresh database waiting with
    // the table leaves it as it was: no rows, or the table's rows in order
    // with every value 0 (by bits).
    static bool StoredRowsAreTable(const Archive& archive, int32_t parent, const DeferredVariable* table,
                                   int32_t count);

    void AppendVariableInfos(std::vector<VariableInfo>& out) const;
    // Also a row of id 0 for each folder with a name.
    void AppendVariableInfosWithFolders(std::vector<VariableInfo>& out) const;
    // A value field naming the variable of that name (id 0 when none), with
    // this database's owner.
    ValueField MakeValueField(std::string_view name) const;
    // This database's bindings, one per variable in ascending id order:
    // plain variables by the address of their stored value, getter variables
    // through a closure.
    void AppendBindings(ExpressionBindings& out);
    // Raised by every change that moves or drops a record (create, rename,
    // remove, accessors, read, clear): compiled expressions bound to this
    // database are stale once it differs from the value they were bound at.
    uint64_t GetStructureStamp() const { return m_structureStamp; }
    // Moves on with the structure stamp of every database: a name looked up
    // through the scopes may since find another variable, or one again.
    static uint64_t GetAnyStructureStamp() { return s_anyStructureStamp; }

    static Handle<VariableDatabase> Clone(const Handle<VariableDatabase>& source, int32_t pool);

    // 'VRDB' {u64 row count} > 'VRNM' {name, NUL} > 'VREN' {f64 value, u64 id}.
    void Write(const Handle<Archive>& archive, int32_t parent) const;
    // Without merge the database is rebuilt; with it, known ids get the
    // stored value and unknown ids and missing folders are appended.
    void Read(const Handle<Archive>& archive, int32_t parent, bool merge);
    // A variable to store by id: its row renamed where the rows hold the id,
    // else appended.
    struct StoredRow {
        uint64_t id;
        std::string name;
        double value;
    };
    // The stored 'VRDB' chunk `db` of one archive (-1: none, as if empty)
    // added under the parent of another, changed by id: the rows of the
    // dropped ids left out, those of the named ones given their name (the
    // stored value kept), and the named ones it lacks appended. Every other
    // byte goes as it was stored.
    static void CopyStoredRows(const Archive& from, int32_t db, Archive& to, int32_t parent,
                               const std::vector<uint64_t>& dropped, const std::vector<StoredRow>& named);

    int32_t GetScope() const { return m_scope; }
    void SetScope(int32_t scope) { m_scope = scope; }
    const Handle<GameObjectReference>& GetOwner() const { return m_owner; }
    void SetOwner(const Handle<GameObjectReference>& owner) { m_owner = owner; }

    const std::vector<OrderEntry>& GetOrder() const {
        Materialize();
        return m_order;
    }
    size_t GetVariableCount() const {
        Materialize();
        return m_records.size();
    }
    const Record* FindRecord(uint64_t id) const;

    // "This/X Position" -> "xposition": no white space, no group, ASCII lower case.
    static std::string MakeExpressionName(std::string_view fullName);

private:
    void Materialize() const {
        if (m_deferred) const_cast<VariableDatabase*>(this)->MakeDeferredRecords();
    }
    void MakeDeferredRecords();
    // True when the stored rows are exactly the deferred table's, in order;
    // their values are then taken without making records.
    bool ReadDeferredValues(const Archive& archive, int32_t parent);
    Record& AddRecord(uint64_t id, std::string_view name, double value);
    void EraseIndexEntryFor(uint64_t id);
    void InvalidateBindings() {
        m_bindingsDirty = true;
        ++m_structureStamp;
        ++s_anyStructureStamp;
    }
    void RebuildBindings();
    static double ReadThroughGetter(void* context);
    // Each order entry's id and record (null for a folder row or an id
    // without a record): saving and loading walk the order without a search
    // per row. Rebuilt after any change of the order or the records.
    struct OrderRecord {
        uint64_t id;
        const Record* record;
        const char* name; // the record's; listings read no record (a rename rebuilds)
    };
    const std::vector<OrderRecord>& GetOrderRecords() const;
    void OrderChanged() { ++m_orderVersion; }

    // Keys view the name of the record they lead to: an entry goes before
    // its record is renamed, replaced or erased.
    std::map<std::string_view, uint64_t, std::less<>> m_index;
    std::map<uint64_t, Record> m_records; // node-based: bindings point into records
    std::vector<OrderEntry> m_order;
    uint64_t m_orderVersion = 0;
    mutable std::vector<OrderRecord> m_orderRecords;
    mutable uint64_t m_orderRecordsVersion = ~uint64_t(0);
    ExpressionBindings m_bindings;
    bool m_bindingsDirty = true;
    uint64_t m_structureStamp = 0;
    static inline uint64_t s_anyStructureStamp = 0;
    int32_t m_scope = 0;
    Handle<GameObjectReference> m_owner;
    const DeferredVariable* m_deferred = nullptr;
    int32_t m_deferredCount = 0;
    // Stored values of the waiting variables; none while they are all 0.
    std::unique_ptr<double[]> m_deferredValues;
    double DeferredValue(int32_t i) const { return m_deferredValues ? m_deferredValues[i] : 0.0; }
};

} // namespace PL
