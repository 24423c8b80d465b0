#pragma once
#include <cstdint>
#include <vector>

#include "engine/actions/Action.h"
#include "engine/core/FourCC.h"
#include "engine/core/Handle.h"

namespace PL {

class Archive;

// The editor's view of a sequence: per action its class record and its own
// field-value array.
struct ActionFieldSet {
    int32_t count;
    const ActionClassInfo** classes;
    FieldValue** fields;
};

// An ordered list of actions with the state of one run through it.
class ActionSequence : public Object {
public:
    static constexpr uint32_t kChunkTag = FourCC("ATSQ");
    // Deeper nesting through container actions is refused when reading.
    static constexpr int kMaxReadDepth = 64;

    ~ActionSequence() override;
    void Init() override;

    // Creates the action in this sequence's pool and appends it; empty for an
    // unknown code.
    Handle<Action> AddAction(uint32_t typeCode);
    // Positions are the caller's to check (0..count, 0..count-1).
    void InsertAction(const Handle<Action>& action, int32_t position);
    void RemoveAction(int32_t position);
    Handle<Action> GetAction(int32_t position) const;
    int32_t GetActionCount() const { return static_cast<int32_t>(m_actions.size()); }
    // Stops the sequence; returns the final position.
    int32_t MoveAction(int32_t from, int32_t to);

    void Reset();
    void Start();
    void Continue();
    void Update();
    bool IsFinished() const;
    int32_t GetIndex() const { return m_index; }
    const std::vector<Handle<Action>>& GetRunning() const { return m_running; }

    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const;
    // False (and the sequence empty) when the chunk nests too deep.
    bool Read(const Handle<Archive>& archive, int32_t chunk);

    ActionFieldSet* ExportFields();
    // True for the record the last ExportFields handed out while the
    // sequence still holds the same actions in the same order: only then
    // do its arrays match the actions' classes.
    bool IsCurrentView(const ActionFieldSet* set) const;
    void ApplyFields(const ActionFieldSet* set);
    void ImportFields(const ActionFieldSet* set);
    // -1 after ImportFields: the next ExportFields rebuilds the cache.
    int32_t GetCachedCount() const { return m_cachedCount; }

private:
    void ClearActions();
    void FreeCache();

    std::vector<Handle<Action>> m_actions;
    std::vector<Handle<Action>> m_running;
    int32_t m_index = -1;
    int32_t m_cachedCount = 0;
    std::vector<const ActionClassInfo*> m_cachedClasses;
    std::vector<FieldValue*> m_cachedFields;
    std::vector<int64_t> m_cachedActionIds;
    ActionFieldSet m_fieldSet{};
};

} // namespace PL
