#pragma once
#include <cstdint>

#include "engine/actions/ActionSequence.h"
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// The "Clickable" component: action sequences run on pointer gestures over
// its object. The click processor decides when.
class ClickableComponent : public ComponentOf<ClickableComponent> {
public:
    static constexpr uint32_t kTypeCode = FourCC("CLIK");
    enum Type : int32_t {
        kClick = 0,
        kDoubleClick = 1,
        kButtonDown = 2,
        kButtonUp = 3,
        kHoverOn = 4,
        kHoverOff = 5,
        kDrag = 6,
    };

    static ClickableComponent* Factory(int32_t pool);
    static const ClassDescriptor* GetClassDescriptor();

    void Init() override;
    // Takes only the type, from the array's 'CLTP' entry; false without one.
    bool SetFields(const FieldValue* values) override;
    int32_t Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;

    // Also the "Dragging Action" of a drag Clickable.
    Handle<ActionSequence> actions;
    Handle<ActionSequence> dragStart;
    Handle<ActionSequence> dragEnd;
    int32_t type;

protected:
    void WriteFields(FieldValue* values) override;
};

} // namespace PL
