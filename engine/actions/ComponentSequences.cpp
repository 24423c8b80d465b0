/*
 * Gives components that own action sequences shared ways to store, find and start them. The chunk
 * writers and readers work in pairs by tag, and a reader that finds no chunk either leaves its
 * object alone or, for references, sets it to none. GetComponentSequences knows which lists each
 * component type holds, and AnyObjectList builds on it to walk nested lists as well.
 * RunSequenceFor hands a sequence to the root's action monitor.
 */
#include "engine/actions/ComponentSequences.h"

#include <unordered_set>

#include "engine/actions/ActionLibraryComponent.h"
#include "engine/actions/ActionMonitor.h"
#include "engine/actions/ButtonComponent.h"
#include "engine/actions/ClickableComponent.h"
#include "engine/actions/DraggableComponent.h"
#include "engine/actions/EventComponent.h"
#include "engine/actions/FocusableComponent.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/scene/GameObject.h"

namespace PL {

Handle<ActionSequence> CreateComponentSequence(int32_t pool) { return NewObject<ActionSequence>(pool); }

int32_t WriteMarkerChunk(const Handle<Archive>& archive, uint32_t tag, int32_t parent) {
    if (!archive.IsValid()) return -1;
    const uint8_t zero = 0;
    return archive->AddChunk(tag, parent, &zero, 1, true);
}

int32_t WriteWrappedSequence(const Handle<Archive>& archive, uint32_t tag, int32_t parent,
                             const Handle<ActionSequence>& sequence, bool exportFlag) {
    // The marker is written even for an invalid sequence. It then has no child, and
    // ReadSequenceFromChild leaves its sequence alone.
    const int32_t chunk = WriteMarkerChunk(archive, tag, parent);
    if (chunk >= 0 && sequence.IsValid()) sequence->Write(archive, chunk, exportFlag);
    return chunk;
}

bool ReadSequenceFromChild(const Handle<Archive>& archive, int32_t chunk, int32_t n,
                           const Handle<ActionSequence>& sequence) {
    if (!archive.IsValid() || chunk < 0 || !sequence.IsValid()) return false;
    const int32_t child = archive->GetChild(chunk, n);
    if (child < 0) return false;
    // Read in place, so other handles to this sequence see the new content.
    sequence->Read(archive, child);
    return true;
}

void WriteReferenceChunk(const Handle<Archive>& archive, uint32_t tag, int32_t parent,
                         const Handle<GameObjectReference>& reference) {
    if (!archive.IsValid()) return;
    // A missing reference is stored as 0, the same value ReadReferenceInto falls back to, so it
    // comes back as none.
    const uint64_t value = reference.IsValid() ? reference->GetValue() : 0;
    archive->AddChunk(tag, parent, &value, sizeof(value), true);
}

bool ReadReferenceChunk(const Handle<Archive>& archive, uint32_t tag, int32_t parent, uint64_t* value) {
    if (!archive.IsValid() || parent < 0) return false;
    return archive->ReadChunkValue(archive->FindChild(tag, parent), value);
}

void ReadReferenceInto(const Handle<Archive>& archive, uint32_t tag, int32_t parent,
                       Handle<GameObjectReference>& reference, int32_t pool) {
    uint64_t value = 0;
    // Set again after a failure, so the result is 0 whatever the failed read left in value.
    if (!ReadReferenceChunk(archive, tag, parent, &value)) value = 0;
    // An existing reference object is kept and only its value changes, so other holders of it
    // follow along.
    if (!reference.IsValid()) reference = GameObjectReference::Create(value, pool);
    else reference->SetValue(value);
}

void WriteValueFieldChunk(const Handle<Archive>& archive, uint32_t tag, int32_t parent, const ValueField& field) {
    if (!archive.IsValid()) return;
    uint8_t packed[ValueField::kPackedSize];
    field.Pack(packed);
    archive->AddChunk(tag, parent, packed, sizeof packed, true);
}

bool ReadValueFieldChunk(const Handle<Archive>& archive, uint32_t tag, int32_t parent, ValueField& field,
                         int32_t pool) {
    if (!archive.IsValid() || parent < 0) return false;
    uint8_t packed[ValueField::kPackedSize];
    // Goes through a buffer, so a short chunk is turned down before the field is touched.
    if (!archive->ReadChunkFixed(archive->FindChild(tag, parent), packed, sizeof packed)) return false;
    field.Unpack(packed, sizeof packed, pool);
    return true;
}

const char* DescribedName(const Handle<GameObject>& object) {
    if (!object.IsValid()) return "???";
    const Handle<StringObject>& name = object->GetName();
    // An object without a name gives an empty text, unlike an unresolved one. The pointer comes
    // from the name object, so use it before that can change.
    return name.IsValid() ? name->CStr() : "";
}

// The first matching type wins and an unlisted type adds nothing. A new component type with
// sequences needs a branch here, or AnyObjectList and ObjectHoldsSequence will miss its lists.
// Handles are added unchecked; the walk skips invalid ones.
void GetComponentSequences(const GameComponent& component, std::vector<Handle<ActionSequence>>& out) {
    if (auto* c = dynamic_cast<const ClickableComponent*>(&component)) {
        out.insert(out.end(), {c->actions, c->dragStart, c->dragEnd});
    } else if (auto* b = dynamic_cast<const ButtonComponent*>(&component)) {
        out.push_back(b->action);
    } else if (auto* d = dynamic_cast<const DraggableComponent*>(&component)) {
        out.insert(out.end(), {d->dragStart, d->dragEnd});
    } else if (auto* e = dynamic_cast<const EventComponent*>(&component)) {
        out.push_back(e->actions);
    } else if (auto* f = dynamic_cast<const FocusableComponent*>(&component)) {
        out.insert(out.end(), {f->focusAcquired, f->focusLost});
    } else if (auto* l = dynamic_cast<const ActionLibraryComponent*>(&component)) {
        out.insert(out.end(), l->sequences.begin(), l->sequences.end());
    }
}

bool AnyObjectList(const GameObject& object, const std::function<bool(const ActionSequence&)>& visit) {
    // Its own stack: nesting depth is the author's.
    std::vector<Handle<ActionSequence>> pending;
    for (int32_t i = 0; i < object.GetComponentCount(); ++i)
        if (const Handle<GameComponent> component = object.GetComponentAt(i); component.IsValid())
            GetComponentSequences(*component, pending);
    std::vector<Handle<ActionSequence>> children;
    // Lists already visited. Without it a list that reaches itself through its actions would keep
    // the loop going forever.
    std::unordered_set<const ActionSequence*> seen;
    while (!pending.empty()) {
        // Taken from the back, so the last list added is visited first: for a lone Clickable that
        // is dragEnd, then whatever is nested in it, then dragStart. The local handle also keeps
        // the list while pending grows below.
        const Handle<ActionSequence> list = std::move(pending.back());
        pending.pop_back();
        if (!list.IsValid() || !seen.insert(list.Get()).second) continue;
        if (visit(*list)) return true;
        for (int32_t i = 0; i < list->GetActionCount(); ++i) {
            const Handle<Action> action = list->GetAction(i);
            if (!action.IsValid()) continue;
            // Emptied for each action, so one action's lists are not queued again with the next.
            children.clear();
            action->GetChildSequences(children);
            pending.insert(pending.end(), children.begin(), children.end());
        }
    }
    return false;
}

bool ObjectHoldsSequence(const GameObject& object, const ActionSequence& sequence) {
    // Compares addresses: another sequence with equal content does not count.
    return AnyObjectList(object, [&sequence](const ActionSequence& list) { return &list == &sequence; });
}

void RunSequenceFor(const Handle<ActionSequence>& sequence, const Handle<GameObject>& object, int32_t pool) {
    // Whether the sequence still runs is not tested here; a caller that cares checks IsStopped
    // first, as ClickProcessor::RunHandler does.
    if (!sequence.IsValid()) return;
    Handle<AppRoot> root = GetAppRoot(pool);
    if (!root.IsValid() || !root->actionMonitor.IsValid()) return;
    // An own handle keeps the monitor during Run, even if the root lets go of it meanwhile.
    Handle<ActionMonitor> monitor = root->actionMonitor;
    monitor->Run(sequence, object);
}

} // namespace PL
