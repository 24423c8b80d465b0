#pragma once
#include <cstdint>

namespace PL {

// What every platform's input system shares: its native key codes mapped to
// the engine's key indexes (a key reaches the engine as 1 << index).
class InputSystem_Base {
public:
    // The engine index of "no key": native keys the engine does not know.
    static constexpr int32_t kNoKey = 60;

    virtual ~InputSystem_Base() = default;
    virtual int32_t MapKey(int32_t nativeCode) const = 0;
};

} // namespace PL
