#pragma once
// The Project Settings pane (the project's settings). Its window has nothing in it
// yet: until it does, the default layout leaves it closed.
#include "editor/ui/EditorUI.h"

namespace PL {

class ProjectSettingsPane : public Pane {
public:
    ProjectSettingsPane() : Pane(MakePaneCode("PSET"), "Project Settings", false) { available = false; }
    void BeginPane(StageView&) override { BeginDockedWindow(kWindowNoDocking); }
};

} // namespace PL
