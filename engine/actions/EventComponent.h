#pragma once
#include <cstdint>

#include "engine/actions/ActionSequence.h"
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// The "Event Receiver" component: one sequence run on a lifecycle event of
// its object. The event processor detects Start, Idle, Enabled and
// Disabled; triggers come from their senders.
class EventComponent : public ComponentOf<EventComponent> {
public:
    static constexpr uint32_t kTypeCode = FourCC("EVNT");
    enum EventType : int32_t { kStart = 0, kIdle = 1, kTrigger = 2, kEnabled = 3, kDisabled = 4 };

    static EventComponent* Factory(int32_t pool);
    static const ClassDescriptor* GetClassDescriptor();

    void Init() override;
    int32_t Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;

    // What the Enable / Disable action does when it changes the object's
    // enabled state: an "Enabled" receiver (when enabling) or "Disabled" one
    // (when disabling) records the new state, so the processor sees no
    // change, and runs the sequence for the object when it is stopped.
    // False for a receiver of another type, which is left alone.
    bool DeliverEnabledChange(bool enabled, const Handle<GameObject>& object);
    // Runs the sequence for the object when it is stopped; false when it
    // was still running.
    bool RunIfStopped(const Handle<GameObject>& object);

    Handle<ActionSequence> actions;
    int32_t eventType;
    uint8_t started;
    uint8_t lastEnabled;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;
};

} // namespace PL
