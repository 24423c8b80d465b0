#pragma once
#include <cstdint>

#include "engine/actions/Action.h"
#include "engine/core/FourCC.h"

namespace PL {

// Makes its target the current object of the running context (or clears it
// when the target resolves to nothing).
class SetCurrentObjectAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("STCO");
    static Object* Factory(int32_t pool);

    void Init() override;
    void Start() override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    Handle<GameObjectReference> target;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;
};

} // namespace PL
