#pragma once
// The Sign in to Plotloom pane (signing in to the online account). Its window has nothing in it
// yet: until it does, the default layout leaves it closed.
#include "editor/ui/EditorUI.h"

namespace PL {

class LoginPane : public Pane {
public:
    LoginPane() : Pane(MakePaneCode("LGIN"), "Sign in to Plotloom", false) { available = false; }
    void BeginPane(StageView&) override { BeginDockedWindow(kWindowNoDocking); }
    bool IsTransient() const override { return true; }
};

} // namespace PL
