#pragma once
// The Variables pane: the object's, scene's, project's and system variables in folders, and the clocks.
#include "editor/ui/EditorUI.h"

namespace PL {

class VariablesPane : public Pane {
public:
    VariablesPane() : Pane(MakePaneCode("VARS"), "Variables", true) {}
    void BeginPane(StageView&) override { BeginDockedWindow(); }
};

} // namespace PL
