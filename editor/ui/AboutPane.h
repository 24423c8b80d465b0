#pragma once
// The About Plotloom pane (the program's version and credits). Its window has nothing in it
// yet: until it does, the default layout leaves it closed.
#include "editor/ui/EditorUI.h"

namespace PL {

class AboutPane : public Pane {
public:
    AboutPane() : Pane(MakePaneCode("ABOT"), "About Plotloom", false) { available = false; }
    void BeginPane(StageView&) override { BeginDockedWindow(kWindowNoDocking); }
    bool IsTransient() const override { return true; }
};

} // namespace PL
