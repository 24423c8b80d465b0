#pragma once
// The Achievements pane (the project's achievements). Its window has nothing in it
// yet: until it does, the default layout leaves it closed.
#include "editor/ui/EditorUI.h"

namespace PL {

class AchievementsPane : public Pane {
public:
    AchievementsPane() : Pane(MakePaneCode("ACHE"), "Achievements", false) { available = false; }
    void BeginPane(StageView&) override { BeginDockedWindow(); }
};

} // namespace PL
