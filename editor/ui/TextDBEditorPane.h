#pragma once
// The Text Database Editor: the keys of every text database in folders, one column per database.
#include "editor/ui/EditorUI.h"

namespace PL {

class TextDBEditorPane : public Pane {
public:
    TextDBEditorPane() : Pane(MakePaneCode("TXDB"), "Text Database Editor", true) {}
    void BeginPane(StageView&) override { BeginDockedWindow(); }
};

} // namespace PL
