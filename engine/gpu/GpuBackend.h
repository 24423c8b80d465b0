#pragma once
// The two places a GL context can come from: an SDL window, or EGL's
// surfaceless platform for tests and offscreen work.
#include <cstdint>
#include <memory>
#include <string>

namespace gpu::detail {

class Backend {
public:
    virtual ~Backend() = default;
    // True when the back buffer is the window's default frame buffer.
    virtual bool HasWindow() const = 0;
    virtual void Swap() {}
    virtual void SetVsync(bool) {}
    // Size in pixels of the window's drawable; false when there is no window.
    virtual bool DrawableSize(uint32_t&, uint32_t&) const { return false; }
};

// Null with `error` filled when no 3.3 core context could be made current.
std::unique_ptr<Backend> CreateHeadlessBackend(std::string& error);
std::unique_ptr<Backend> CreateWindowBackend(void* sdlWindow, std::string& error);

} // namespace gpu::detail
