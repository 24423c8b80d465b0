#pragma once

namespace PL {

// Hands the window's keys, mouse and controllers to the UI and the engine.
// Nothing to hand on yet: the window forwards no input events.
class InputSystem_Linux {
public:
    static InputSystem_Linux& Get();
    void BeginFrame() {}
    void Update() {}
};

} // namespace PL
