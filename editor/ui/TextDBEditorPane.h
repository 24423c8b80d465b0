#pragma once
// The Text Database Editor pane (editing the text databases). Its window has nothing in it
// yet: until it does, the default layout leaves it closed.
#include "editor/ui/EditorUI.h"

namespace PL {

class TextDBEditorPane : public Pane {
public:
    TextDBEditorPane() : Pane(MakePaneCode("TXDB"), "Text Database Editor", true) { available = false; }
    void BeginPane(StageView&) override { BeginDockedWindow(); }
};

} // namespace PL
