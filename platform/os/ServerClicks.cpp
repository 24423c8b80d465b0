#include "platform/os/ServerClicks.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cmath>
#include <cstdlib>

#include "platform/os/PlatformLayer.h"

namespace PL {
namespace {

// X's buttons 4 to 7 are the wheel's; 8 and 9 are SDL's X1 and X2.
uint8_t SdlButtonOfX(unsigned int button) {
    if (button >= 1 && button <= 3) return uint8_t(button);
    if (button == 8 || button == 9) return uint8_t(button - 4);
    return 0;
}

} // namespace

ServerClicks::ServerClicks()
    : m_doubleClickMs(kDoubleClickMs),
      m_radius(int32_t(std::lround(kDoubleClickMaxDistance))) {}

bool ServerClicks::See(SDL_Event& event) {
    if (event.type == SDL_SYSWMEVENT) {
        // Every raw event ends what the one before it made.
        m_pending = false;
#if defined(SDL_VIDEO_DRIVER_X11)
        const SDL_SysWMmsg* msg = event.syswm.msg;
        if (msg && msg->subsystem == SDL_SYSWM_X11 && msg->msg.x11.event.type == ButtonPress) {
            const XButtonEvent& press = msg->msg.x11.event.xbutton;
            m_pendingButton = SdlButtonOfX(press.button);
            m_pendingPress.time = uint32_t(press.time);
            m_pendingPress.x = press.x;
            m_pendingPress.y = press.y;
            m_pending = m_pendingButton != 0;
        }
#endif
        return false;
    }
    if (event.type != SDL_MOUSEBUTTONDOWN && event.type != SDL_MOUSEBUTTONUP) return true;
    const uint8_t button = event.button.button;
    if (button < 1 || button > 5 || event.button.which == SDL_TOUCH_MOUSEID) return true;
    Press& last = m_last[button];
    if (event.type == SDL_MOUSEBUTTONUP) {
        // A release carries the count of its press.
        if (last.count > 0) event.button.clicks = last.count;
        return true;
    }
    // A press with no server time (pushed by a program, or another driver's)
    // keeps SDL's count.
    if (!m_pending || m_pendingButton != button) {
        last.count = 0;
        return true;
    }
    m_pending = false;
    const Press& now = m_pendingPress;
    const bool again = last.count > 0 && now.time - last.time < m_doubleClickMs &&
                       std::abs(now.x - last.x) <= m_radius && std::abs(now.y - last.y) <= m_radius;
    const uint8_t count = again && last.count < 255 ? uint8_t(last.count + 1) : again ? last.count : 1;
    last = now;
    last.count = count;
    event.button.clicks = count;
    return true;
}

} // namespace PL
