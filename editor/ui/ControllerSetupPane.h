#pragma once
// The Controller Setup pane: the project's virtual buttons (controller
// buttons, keys and mouse buttons) and virtual axes, each change saved with
// the project at once.
#include <cstdint>

#include "editor/ui/EditorUI.h"

namespace PL {

class ControllerSetupPane : public Pane {
public:
    ControllerSetupPane() : Pane(MakePaneCode("CNTL"), "Controller Setup", false) {}
    void BeginPane(StageView&) override;
    void UpdatePane(StageView&) override;

    // What a multi-choice shows for a mask: "None", the one entry's name, or "Multiple".
    static const char* MaskLabel(uint64_t mask, const char* const* names, uint32_t count);

private:
    // True when anything was committed or removed.
    bool DrawList(bool buttons);

    bool m_visible = false;
    // The item just added: its name field takes the keyboard focus once.
    uint64_t m_focusItem = 0;
    bool m_buttonsTab = true;
};

} // namespace PL
