#pragma once
// The Project pane: the open project's folder tree.
#include "editor/ui/EditorUI.h"

namespace PL {

class ProjectPane : public Pane {
public:
    ProjectPane() : Pane(MakePaneCode("PROJ"), "Project", true) {}
    void BeginPane(StageView&) override { m_visible = BeginDockedWindow(); }
    void UpdatePane(StageView&) override;

private:
    void DrawFolder(const DirectoryItem& folder);
    bool m_visible = false;
};

} // namespace PL
