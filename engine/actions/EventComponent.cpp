/*
 * Stores which lifecycle event a receiver answers to and the sequence it runs, and starts that
 * sequence when asked. The event processor and the enable action both end in RunIfStopped, and
 * they share lastEnabled to agree on which state change has already been handled.
 */
#include "engine/actions/EventComponent.h"

#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/actions/ComponentSequences.h"

namespace PL {

namespace {

// The position is the stored event type, so the order must match EventType: "Disabled" at index 4
// is kDisabled.
const char* const kEventNames[] = {"Start", "Idle", "Trigger", "Enabled", "Disabled"};

const FieldDescriptor kFields[] = {
    {FourCC("ENTP"), "Event Type", FieldKind::STRINGLIST, kEventNames, 5, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("ENAT"), "Actions", FieldKind::ACTION_OBJECT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};

const ClassDescriptor kDescriptor = {EventComponent::kTypeCode, "Event Receiver", nullptr,
                                     static_cast<int64_t>(sizeof(kFields) / sizeof(kFields[0])), kFields};

} // namespace

const ClassDescriptor* EventComponent::GetClassDescriptor() { return &kDescriptor; }

EventComponent* EventComponent::Factory(int32_t pool) {
    return static_cast<EventComponent*>(CreateByIdiom<EventComponent>(pool));
}

// With lastEnabled at 0, an "Enabled" receiver fires on the processor's first pass over an enabled
// object, while a "Disabled" one waits until the object has been seen enabled.
void EventComponent::Init() {
    eventType = kStart;
    started = 0;
    lastEnabled = 0;
    actions = CreateComponentSequence(GetPool());
    GameComponent::Init();
    WriteFields(m_fields);
}

void EventComponent::WriteFields(FieldValue* values) {
    if (!values) return;
    values[0].value.i = eventType;
    values[1].value.id = actions.GetId();
}

void EventComponent::ReadField(int32_t index, const FieldValue& value) {
    if (index == 0) eventType = value.value.i;
}

int32_t EventComponent::Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const {
    if (!archive.IsValid()) return -1;
    // The event type is the chunk's own data and the sequence is a child of it, which is how Read
    // looks for them.
    const int32_t chunk = archive->AddChunk(kTypeCode, parentChunk, &eventType, sizeof(eventType), true);
    if (chunk >= 0 && actions.IsValid()) actions->Write(archive, chunk, exportFlag != 0);
    return chunk;
}

void EventComponent::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    // The type is taken only when the chunk has it; else the type stays.
    int32_t stored = 0;
    if (archive->ReadChunkValue(chunk, &stored)) eventType = stored;
    const int32_t sequence = archive->FindChild(ActionSequence::kChunkTag, chunk);
    if (sequence >= 0 && actions.IsValid()) actions->Read(archive, sequence);
}

// An event that arrives while the sequence is still running is dropped, not queued.
bool EventComponent::RunIfStopped(const Handle<GameObject>& object) {
    if (!IsStopped(actions)) return false;
    RunSequenceFor(actions, object, GetPool());
    return true;
}

bool EventComponent::DeliverEnabledChange(bool enabled, const Handle<GameObject>& object) {
    if (eventType != (enabled ? kEnabled : kDisabled)) return false;
    // Recorded before the sequence runs and even if it is still running. The result true therefore
    // means that the type matched, not that anything was started.
    lastEnabled = enabled ? 1 : 0;
    RunIfStopped(object);
    return true;
}

} // namespace PL
