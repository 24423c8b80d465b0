#pragma once
// Shared pieces of the components that own action sequences and object
// references: creation in the component's pool, and their chunks.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/actions/ActionSequence.h"
#include "engine/core/GameObjectReference.h"
#include "engine/core/Handle.h"
#include "engine/variables/ValueField.h"

namespace PL {

class Archive;
class GameObject;

// A stopped, empty sequence in the pool.
Handle<ActionSequence> CreateComponentSequence(int32_t pool);

// Adds a 1-byte chunk holding 0 under the parent; -1 when it cannot.
int32_t WriteMarkerChunk(const Handle<Archive>& archive, uint32_t tag, int32_t parent);

// A marker chunk with the sequence's 'ATSQ' as its one child.
int32_t WriteWrappedSequence(const Handle<Archive>& archive, uint32_t tag, int32_t parent,
                             const Handle<ActionSequence>& sequence, bool exportFlag);

// Reads the sequence from child n of the chunk; false (the sequence left as
// it was) when there is no such child.
bool ReadSequenceFromChild(const Handle<Archive>& archive, int32_t chunk, int32_t n,
                           const Handle<ActionSequence>& sequence);

// An 8-byte child holding the reference's stored value.
void WriteReferenceChunk(const Handle<Archive>& archive, uint32_t tag, int32_t parent,
                         const Handle<GameObjectReference>& reference);
// The stored value of the first child with the tag; false when it is missing
// or shorter than 8 bytes.
bool ReadReferenceChunk(const Handle<Archive>& archive, uint32_t tag, int32_t parent, uint64_t* value);
// Sets the reference (made in the pool when missing) from that child; a
// missing or short child gives none.
void ReadReferenceInto(const Handle<Archive>& archive, uint32_t tag, int32_t parent,
                       Handle<GameObjectReference>& reference, int32_t pool);

// A 16-byte child holding the value field's stored form.
void WriteValueFieldChunk(const Handle<Archive>& archive, uint32_t tag, int32_t parent, const ValueField& field);
// Unpacks the field from that child; false (the field left as it was) when
// the child is missing or shorter than 16 bytes.
bool ReadValueFieldChunk(const Handle<Archive>& archive, uint32_t tag, int32_t parent, ValueField& field,
                         int32_t pool);

// An object's name in a one-line summary: "???" when it does not resolve.
const char* DescribedName(const Handle<GameObject>& object);

// Runs the sequence for the object through the action monitor of the pool's
// root; nothing without a monitor.
void RunSequenceFor(const Handle<ActionSequence>& sequence, const Handle<GameObject>& object, int32_t pool);

class GameComponent;

// The action lists the component holds itself (a Clickable's, a button's, a
// library's ...), not those nested in their actions.
void GetComponentSequences(const GameComponent& component, std::vector<Handle<ActionSequence>>& out);
// Whether the list is one the object's components hold, at any depth of
// their actions' own lists.
bool ObjectHoldsSequence(const GameObject& object, const ActionSequence& sequence);
// Calls visit with each list the object's components hold, at any depth,
// each once, until it returns true; whether one did.
bool AnyObjectList(const GameObject& object, const std::function<bool(const ActionSequence&)>& visit);

// Stopped: never started, or ran to its end.
inline bool IsStopped(const Handle<ActionSequence>& sequence) {
    return sequence.IsValid() && sequence->GetIndex() == -1;
}

} // namespace PL
