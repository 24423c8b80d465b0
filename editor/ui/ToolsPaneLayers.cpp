// The Layers tab of the Tools pane.
#include "editor/ui/ToolsPane.h"

namespace PL {

void ToolsPane::DrawLayersTab() {}

void ToolsPane::DrawLayerFolder(const std::string&, int32_t) {}

const char* ToolsPane::GetRowIcon(const SceneObjectRow&, bool* dimmed) {
    if (dimmed) *dimmed = true;
    return "\xef\x83\x88"; // U+F0C8
}

} // namespace PL
