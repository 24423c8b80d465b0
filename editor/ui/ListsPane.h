#pragma once
// The Lists pane: the object's, scene's and project's lists in folders, and their cells.
#include "editor/ui/EditorUI.h"

namespace PL {

class ListsPane : public Pane {
public:
    ListsPane() : Pane(MakePaneCode("LIST"), "Lists", true) {}
    void BeginPane(StageView&) override { BeginDockedWindow(); }
};

} // namespace PL
