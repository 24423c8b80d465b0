#include "editor/ui/ToolsPane.h"

namespace PL {

ToolsPane::~ToolsPane() = default;

void ToolsPane::OnRefresh() {}

void ToolsPane::BeginPane(StageView&) { BeginDockedWindow(); }

void ToolsPane::UpdatePane(StageView&) {}

void ToolsPane::DrawToolbar() {}

void ToolsPane::DrawObjectsTab() {}

} // namespace PL
