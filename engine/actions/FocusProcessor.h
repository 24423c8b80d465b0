#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// Moves the root's focus with Tab (Shift+Tab backwards) along the
// Focusables' next and previous neighbours; the first Tab picks the highest
// Focusable. Keeps no state: the focus manager holds the focus.
class FocusProcessor : public ProcessorOf<FocusProcessor> {
public:
    static constexpr ProcessorInfo kInfo = {"FocusProcessor", 1, FourCC("FOCS")};
    void Process() override;
};

} // namespace PL
