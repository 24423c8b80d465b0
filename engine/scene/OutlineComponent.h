#pragma once
#include <cstdint>

#include "engine/core/Color.h"
#include "engine/core/FourCC.h"
#include "engine/core/GameObjectReference.h"
#include "engine/scene/GameComponent.h"

namespace PL {

class ImageAsset;

// An outline colour and width for an image object: stored, edited and saved;
// nothing draws it.
class OutlineComponent : public ComponentOf<OutlineComponent> {
public:
    static constexpr uint32_t kTypeCode = FourCC("OUTL");
    static const ClassDescriptor* GetClassDescriptor();

    void Init() override;
    int32_t Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const override;
    // Missing or short children: no object, colour (0, 0, 0, 1), width 1.
    void Read(const Handle<Archive>& archive, int32_t chunk) override;

    Handle<ImageAsset> image; // not used
    Handle<GameObjectReference> imageObject;
    float width;
    Color color;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;
};

} // namespace PL
