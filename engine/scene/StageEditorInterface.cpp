#include "engine/scene/StageEditorInterface.h"

#include "engine/core/AppRoot.h"
#include "engine/scene/SelectionManager.h"

namespace PL {

StageEditorInterface* GetStageEditor(const AppRoot& root) {
    // Slot 7's class lives above the engine: reach it through its base.
    const HandleBase& slot = const_cast<AppRoot&>(root).Slot(7);
    if (!slot.IsValid()) return nullptr;
    return dynamic_cast<StageEditorInterface*>(slot.Get());
}

int32_t GetStageTool(const AppRoot& root) {
    if (const StageEditorInterface* editor = GetStageEditor(root)) return editor->GetTool();
    return root.selectionManager.IsValid() ? root.selectionManager->stageTool : 0;
}

} // namespace PL
