#pragma once
#include <cstdint>

#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

class ClickableComponent;

// Finds the interactive object under the pointer once per frame, follows
// hover and press, and starts the Clickable sequences of the objects
// involved. Works from the pointer, not from its entries.
class ClickProcessor : public ComponentProcessor {
public:
    void Init() override;
    void Process() override;
    int32_t GetPhase() const override { return 1; }
    int32_t GetComponentType() const override { return static_cast<int32_t>(FourCC("CLIK")); }
    const char* GetName() const override { return "ClickProcessor"; }
    int32_t GetPriority() const override { return 100; }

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
