#pragma once
// The Inspector pane (the selected object's components and fields). Its window has nothing in it
// yet: until it does, the default layout leaves it closed.
#include "editor/ui/EditorUI.h"

namespace PL {

class InspectorPane : public Pane {
public:
    InspectorPane() : Pane(MakePaneCode("INSP"), "Inspector", true) { available = false; }
    void BeginPane(StageView&) override { BeginDockedWindow(); }
};

} // namespace PL
