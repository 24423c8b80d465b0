#pragma once
// The Tools pane (the scene's objects, layers and tools). Its window has nothing in it
// yet: until it does, the default layout leaves it closed.
#include "editor/ui/EditorUI.h"

namespace PL {

class ToolsPane : public Pane {
public:
    ToolsPane() : Pane(MakePaneCode("TOOL"), "Tools", true) { available = false; }
    void BeginPane(StageView&) override { BeginDockedWindow(); }
};

} // namespace PL
