#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Fields.h"
#include "engine/core/Handle.h"
#include "engine/core/StringObject.h"

namespace PL {

class Archive;
class GameObject;
struct ActionContext;
class GameObjectReference;
class Scene;
class ActionSequence;

// The static record of one action class. The category only groups classes
// in menus (0 flow and waiting, 1 instant changes, 2 timed effects); whether a
// sequence waits is the action's own WaitsForCompletion.
struct ActionClassInfo {
    uint64_t category;
    const ClassDescriptor* descriptor;
};

// Option names that a class refreshes from the running game (virtual
// buttons, clocks, snapshots ...), copied into storage the class's static
// descriptor owns: a descriptor never points at text that an action, a
// database or a service owns. The names stay valid until an Assign of other
// names.
class ActionOptionList {
public:
    void Assign(const std::vector<std::string_view>& names);
    // Points the field's options at the copies.
    void ApplyTo(FieldDescriptor& field) const;
    const char* const* Names() const { return m_pointers.empty() ? nullptr : m_pointers.data(); }
    uint32_t Count() const { return static_cast<uint32_t>(m_pointers.size()); }

private:
    std::vector<std::string> m_names;
    std::vector<const char*> m_pointers;
};

// One step of the game's scripting, run by an ActionSequence under the action
// monitor's context.
class Action : public DescribableObject {
public:
    static constexpr size_t kMaxDescriptionLength = 16383;

    virtual void Start() {}
    virtual void Update() {}
    virtual bool WaitsForCompletion() const { return false; }
    virtual bool IsDone() const { return true; }

    // Adds exactly one chunk under the parent, tagged with the type code. The
    // base writes the tagged-values form with no values.
    virtual void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const;
    virtual void Read(const Handle<Archive>& archive, int32_t chunk);

    virtual const ActionClassInfo* GetActionClassInfo() const = 0;
    const ClassDescriptor* GetDescriptor() const override {
        const ActionClassInfo* info = GetActionClassInfo();
        return info ? info->descriptor : nullptr;
    }

    // The one-line summary, kept in one string object per action and
    // rewritten on every call. The base says nothing.
    virtual Handle<StringObject> Describe();

    // The sequences this action holds and runs (container actions), in field
    // order; none in the base. Editors walk them to keep a sequence from
    // holding itself.
    void GetChildSequences(std::vector<Handle<ActionSequence>>& out) const;

    // Action-list fields give and take their lists through ChildList: a field
    // takes the list its id names when that is a live list of this pool (one
    // read from an action-list document, or picked in an editor); any other id
    // keeps the list the action holds.
    FieldValue* GetFields(bool copy) override;
    bool SetFields(const FieldValue* values) override;

    // The context on top of the action monitor of this action's root; 0 when
    // the stack is empty or the root has no monitor.
    const ActionContext* GetContext() const; // null when there is none
    uint64_t GetContextOwnerId() const;
    uint64_t GetContextCurrentObjectId() const;
    uint64_t GetContextClockId() const;

    // The game object an object field means now: 0 none, 1 this object, 2 the
    // current object, 3 this object's parent, else the object with that unique
    // id in the current scene. Empty when nothing matches. In the editor,
    // where no list runs, this object is the one whose lists hold the action.
    Handle<GameObject> ResolveObject(const Handle<GameObjectReference>& reference) const;

private:
    // The object the running list belongs to; in the editor, the holder.
    Handle<GameObject> OwnerIn(const Scene& scene) const;
    // The holder OwnerIn found last, by id (a handle would hold it alive):
    // looked at first, as a pane asks for it row by row, frame after frame.
    mutable int64_t m_holderCache = kEmptyId;

protected:
    // The member that holds the list of the action's nth action-list field
    // (counted in descriptor order); null past the last. Container actions
    // name theirs here, and nowhere else.
    virtual Handle<ActionSequence>* ChildList(int32_t n) {
        (void)n;
        return nullptr;
    }

    // Container actions: a child sequence is made in the action's pool, runs
    // in a copy of the current context (nothing without a monitor), and
    // counts as running while its index is not -1.
    Handle<ActionSequence> NewChildSequence() const;
    void RunChild(const Handle<ActionSequence>& sequence) const;
    static bool IsChildStopped(const Handle<ActionSequence>& sequence);
    // Reads the child sequence from an 'ATSQ' chunk; a missing chunk (-1)
    // leaves it empty.
    static void ReadChild(const Handle<Archive>& archive, int32_t chunk, const Handle<ActionSequence>& sequence);

    // Formats into the cached summary, cut at kMaxDescriptionLength
    // characters, and returns it.
    Handle<StringObject> SetDescription(const char* format, ...) __attribute__((format(printf, 2, 3)));

    Handle<StringObject> m_description;
};

} // namespace PL
