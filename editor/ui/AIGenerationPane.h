#pragma once
// The Generate Images pane: a menu of six generation modules, then the chosen
// module's form, waiting view, results and error view.
#include <memory>

#include "editor/ui/AIGenerationModule.h"
#include "editor/ui/EditorUI.h"

namespace PL {

class AIGenerationPane : public Pane {
public:
    enum Mode : int32_t { kMenu, kModule };
    static constexpr int32_t kModuleCount = 6;
    static const char* const kModuleNames[kModuleCount];
    static const char* const kButtonIds[kModuleCount];

    AIGenerationPane() : Pane(MakePaneCode("GENS"), "Generate Images", true) {}
    ~AIGenerationPane() override;
    void BeginPane(StageView&) override;
    void UpdatePane(StageView&) override;

    // Closes the current module, then opens the one of that type (0 faces ..
    // 5 the open prompt; any other type opens none).
    void CreateModule(int32_t type);
    Mode GetMode() const { return m_mode; }
    AIGenerationModule* GetModule() const { return m_module.get(); }

private:
    void DrawModuleMenu();
    void DrawModuleButton(int32_t type);
    void DropModule();

    Mode m_mode = kMenu;
    std::unique_ptr<AIGenerationModule> m_module;
    bool m_visible = false;
};

} // namespace PL
