#pragma once
// The Project Settings pane: the project file's settings (title, display,
// grid, clocks, first scene), each change saved with the project at once.
#include "editor/ui/EditorUI.h"

namespace PL {

class ProjectSettingsPane : public Pane {
public:
    ProjectSettingsPane() : Pane(MakePaneCode("PSET"), "Project Settings", false) {}
    void BeginPane(StageView&) override;
    void UpdatePane(StageView&) override;

    // The limits a value must meet to reach the project; others are dropped
    // and the field shows the project's value again.
    static bool IsValidScreenSize(int32_t size) { return size >= 1 && size <= 16384; }
    static bool IsValidUnits(int32_t units) { return units >= 1; }

private:
    bool m_visible = false;
    // "Add new clock" keeps what is typed until Enter or leaving the field.
    char m_newClock[256] = {};
};

} // namespace PL
