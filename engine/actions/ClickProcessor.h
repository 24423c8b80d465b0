#pragma once
#include <cstdint>

#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

class ClickableComponent;

// Finds the interactive object under the pointer once per frame, follows
// hover and press, and starts the Clickable sequences of the objects
// involved. Works from the pointer, not from its entries.
class ClickProcessor : public ProcessorOf<ClickProcessor> {
public:
    static constexpr ProcessorInfo kInfo = {"ClickProcessor", 1, FourCC("CLIK")};
    void Init() override;
    void Process() override;

    // Starts the Clickable's Actions for the object unless it still runs
    // (the gesture is dropped then); whether it runs afterwards.
    bool RunHandler(const Handle<GameObject>& object, ClickableComponent& clickable) const;
    // RunHandler for each stopped "Button Up" Clickable of the object.
    void RunButtonUpHandlers(const Handle<GameObject>& object) const;

    uint64_t GetHoveredId() const { return m_hoveredId; }
    const Handle<GameObject>& GetPressedObject() const { return m_pressed; }

private:
    // RunHandler for each Clickable of the given type.
    void RunHandlers(const Handle<GameObject>& object, int32_t type) const;

    uint64_t m_hoveredId = 0;
    Handle<GameObject> m_pressed;
};

} // namespace PL
