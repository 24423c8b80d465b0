#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// Moves the root's focus with Tab (Shift+Tab backwards) along the
// Focusables' next and previous neighbours; the first Tab picks the highest
// Focusable. Keeps no state: the focus manager holds the focus.
class FocusProcessor : public ComponentProcessor {
public:
    void Process() override;
    int32_t GetPhase() const override { return 1; }
    int32_t GetComponentType() const override { return static_cast<int32_t>(FourCC("FOCS")); }
    const char* GetName() const override { return "FocusProcessor"; }
    int32_t GetPriority() const override { return 100; }
};

} // namespace PL
