#pragma once
// The Snapshots pane (the stage snapshots). Its window has nothing in it
// yet: until it does, the default layout leaves it closed.
#include "editor/ui/EditorUI.h"

namespace PL {

class SnapshotsPane : public Pane {
public:
    SnapshotsPane() : Pane(MakePaneCode("SNAP"), "Snapshots", true) { available = false; }
    void BeginPane(StageView&) override { BeginDockedWindow(); }
};

} // namespace PL
