#pragma once
#include "engine/core/FourCC.h"
#include "engine/core/GameObjectReference.h"
#include "engine/core/Geometry.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// Lets the player drag objects with a Draggable: a press on one starts the
// drag, the object keeps its offset to the pointer (held within its region
// object, if any) until the button is released.
class DragProcessor : public ProcessorOf<DragProcessor> {
public:
    static constexpr ProcessorInfo kInfo = {"DragProcessor", 1, FourCC("DRAG")};
    void Init() override;
    void Process() override;

    // Unique id of the dragged object; 0 while no drag is in progress.
    uint64_t GetDraggedId() const { return m_dragged.IsValid() ? m_dragged->GetValue() : 0; }

private:
    Handle<GameObjectReference> m_dragged;
    Vec2 m_grabOffset;
};

} // namespace PL
