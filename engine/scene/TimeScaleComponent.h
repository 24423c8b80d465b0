#pragma once
#include <cstdint>

#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// "Time Scale": runs its object (and the children without a clock of their
// own) on one of the project's named clocks.
class TimeScaleComponent : public GameComponent {
public:
    static constexpr uint32_t kTypeCode = FourCC("TIME");

    void Init() override;
    uint32_t GetTypeCode() const override { return kTypeCode; }
    // Its option list is rebuilt from the project's time scales at every call.
    const ClassDescriptor* GetDescriptor() const override;
    int32_t Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;

    uint64_t clockId;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;
};

} // namespace PL
