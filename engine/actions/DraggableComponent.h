#pragma once
#include <cstdint>

#include "engine/actions/ActionSequence.h"
#include "engine/core/FourCC.h"
#include "engine/core/GameObjectReference.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// The "Draggable" component: its object follows the pointer while the
// button is held, optionally kept within a region object. The drag
// processor moves it.
class DraggableComponent : public ComponentOf<DraggableComponent> {
public:
    static constexpr uint32_t kTypeCode = FourCC("DRAG");

    static DraggableComponent* Factory(int32_t pool);
    static const ClassDescriptor* GetClassDescriptor();

    void Init() override;
    int32_t Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const override;
    // Takes the current form and the older one with both sequences directly
    // under 'DRAG'.
    void Read(const Handle<Archive>& archive, int32_t chunk) override;

    Handle<ActionSequence> dragStart;
    Handle<ActionSequence> dragEnd;
    Handle<GameObjectReference> region;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;
};

} // namespace PL
