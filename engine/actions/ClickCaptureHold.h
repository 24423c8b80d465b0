#pragma once
#include <cstdint>

namespace PL {

// A click capture an action holds in its root's input manager. It is added
// at most once and removed exactly once, so an action dropped mid-wait (its
// owner destroyed, its sequence stopped) never leaves every click blocked.
// The holder calls Release from its Shutdown.
class ClickCaptureHold {
public:
    ClickCaptureHold() = default;
    ClickCaptureHold(const ClickCaptureHold&) = delete;
    ClickCaptureHold& operator=(const ClickCaptureHold&) = delete;

    // Adds the key to the capture list of the pool's root; nothing when a
    // capture is already held or the root has no input manager.
    void Acquire(int32_t pool, uint64_t key);
    // Removes the held capture, if any.
    void Release();
    bool IsHeld() const { return m_held; }
    uint64_t GetKey() const { return m_key; }

private:
    int32_t m_pool = 0;
    uint64_t m_key = 0;
    bool m_held = false;
};

} // namespace PL
