#pragma once
// The Variables pane (the project's and scene's variables). Its window has nothing in it
// yet: until it does, the default layout leaves it closed.
#include "editor/ui/EditorUI.h"

namespace PL {

class VariablesPane : public Pane {
public:
    VariablesPane() : Pane(MakePaneCode("VARS"), "Variables", true) { available = false; }
    void BeginPane(StageView&) override { BeginDockedWindow(); }
};

} // namespace PL
