#pragma once
// The Lists pane (the project's and scene's lists). Its window has nothing in it
// yet: until it does, the default layout leaves it closed.
#include "editor/ui/EditorUI.h"

namespace PL {

class ListsPane : public Pane {
public:
    ListsPane() : Pane(MakePaneCode("LIST"), "Lists", true) { available = false; }
    void BeginPane(StageView&) override { BeginDockedWindow(); }
};

} // namespace PL
