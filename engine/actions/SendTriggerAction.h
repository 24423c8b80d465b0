#pragma once
#include <cstdint>
#include <vector>

#include "engine/actions/Action.h"
#include "engine/core/FourCC.h"

namespace PL {

class GameObjectReference;

// Starts the target's "Trigger" Event Receiver lists, or the lists of one
// name in its Action Libraries, optionally waiting until they have ended.
class SendTriggerAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("SDTG");
    static Object* Factory(int32_t pool);

    void Init() override;
    void Start() override;
    void Update() override;
    bool WaitsForCompletion() const override { return waitFlag != 0; }
    bool IsDone() const override { return started.empty(); }
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    // A list waited for, by ids only: a destroyed target must not keep its
    // lists alive or hold the sender.
    struct StartedList {
        uint64_t targetId;   // the target's unique id
        int64_t sequenceId;  // the list's object id
    };

    Handle<GameObjectReference> target;
    uint8_t waitFlag;
    std::vector<StartedList> started;
    uint8_t sendContext;
    int32_t triggerType; // 0 trigger, 1 named trigger
    Handle<StringObject> triggerName;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;

private:
    void StartList(const Handle<ActionSequence>& list, const Handle<GameObject>& object);
};

} // namespace PL
