#pragma once
// The Achievements pane: the project's achievements, renamed, typed, added
// and deleted here, each change saved with the project at once.
#include "editor/ui/EditorUI.h"

namespace PL {

class AchievementsPane : public Pane {
public:
    AchievementsPane() : Pane(MakePaneCode("ACHE"), "Achievements", false) {}
    void BeginPane(StageView&) override;
    void UpdatePane(StageView&) override;

    // "New Achievement <n>" with the first number from `first` up that no
    // achievement holds (letter case aside): the command refuses a held name.
    static std::string NewAchievementName(int32_t first);

private:
    bool m_visible = false;
};

} // namespace PL
