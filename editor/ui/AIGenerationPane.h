#pragma once
// The Generate Images pane (image generation). Its window has nothing in it
// yet: until it does, the default layout leaves it closed.
#include "editor/ui/EditorUI.h"

namespace PL {

class AIGenerationPane : public Pane {
public:
    AIGenerationPane() : Pane(MakePaneCode("GENS"), "Generate Images", true) { available = false; }
    void BeginPane(StageView&) override { BeginDockedWindow(); }
};

} // namespace PL
