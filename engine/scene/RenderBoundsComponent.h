#pragma once
#include <cstdint>

#include "engine/core/Color.h"
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// Marks an object's bounds for outlining and editing in the editor and says
// what they belong to. Not shown by the inspector and never exported.
class RenderBoundsComponent : public ComponentOf<RenderBoundsComponent> {
public:
    static constexpr uint32_t kTypeCode = FourCC("RBND");
    enum Kind : int32_t { kKindUnknown = 0, kKindRegion = 1, kKindText = 2, kKindImage = 4 };

    RenderBoundsComponent();
    void Init() override;
    // Frees the outline mesh kept under this component.
    void Shutdown() override;
    static const ClassDescriptor* GetClassDescriptor() { return nullptr; }
    FieldValue* GetFields(bool copy) override;
    bool SetFields(const FieldValue* values) override;

    int32_t Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;

    float thickness;
    Color color;
    int32_t kind;
    uint8_t onlyWhenSelected;
};

} // namespace PL
