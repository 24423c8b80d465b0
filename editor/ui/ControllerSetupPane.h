#pragma once
// The Controller Setup pane (game controller buttons). Its window has nothing in it
// yet: until it does, the default layout leaves it closed.
#include "editor/ui/EditorUI.h"

namespace PL {

class ControllerSetupPane : public Pane {
public:
    ControllerSetupPane() : Pane(MakePaneCode("CNTL"), "Controller Setup", false) { available = false; }
    void BeginPane(StageView&) override { BeginDockedWindow(); }
};

} // namespace PL
