#pragma once
#include <cstdint>

union SDL_Event;

namespace PL {

// Counts clicks by the X server's time of each press. SDL counts them by the
// time its pump reads them, so on a slow machine, whose frames come far apart,
// a double click split across two frames became two clicks, and two slow
// presses read in one frame became a double click.
class ServerClicks {
public:
    // Counts by the editor's double click (kDoubleClickInterval and
    // kDoubleClickMaxDistance), which SDL is given too.
    ServerClicks();
    // Sees every event SDL queues, in order. A raw X event is taken and never
    // queued (false); a press it stamped gets the server's count.
    bool See(SDL_Event& event);

private:
    struct Press {
        uint32_t time = 0;
        int32_t x = 0, y = 0;
        uint8_t count = 0;
    };
    uint32_t m_doubleClickMs;
    int32_t m_radius;
    // The X press just seen, for the SDL press made from it next.
    bool m_pending = false;
    uint8_t m_pendingButton = 0;
    Press m_pendingPress;
    Press m_last[6]; // by SDL button, 1 to 5
};

} // namespace PL
