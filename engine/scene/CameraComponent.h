#pragma once
#include <cstdint>

#include "engine/core/FourCC.h"
#include "engine/core/Geometry.h"
#include "engine/scene/GameComponent.h"
#include "engine/variables/ValueField.h"

namespace PL {

// "Camera": the camera follows its object, at once or no faster than the
// speed limits, and takes its zoom level.
class CameraComponent : public ComponentOf<CameraComponent> {
public:
    static constexpr uint32_t kTypeCode = FourCC("CNIM");

    void Init() override;
    static const ClassDescriptor* GetClassDescriptor();
    int32_t Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const override;
    // Reads nothing unless the chunk holds a zoom level.
    void Read(const Handle<Archive>& archive, int32_t chunk) override;

    float GetZoom() const;
    Vec2 GetSpeedLimit() const;

    ValueField zoomLevel;
    ValueField speedX;
    ValueField speedY;
    uint8_t limitSpeed;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;
};

} // namespace PL
