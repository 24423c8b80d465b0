#include "editor/ui/ProjectPane.h"

#include <imgui.h>

#include "editor/ui/UiProbe.h"

namespace PL {

namespace {
// Each row can be dragged onto the stage.
void OfferDrag(DirectoryItem& item) {
    if (!ImGui::BeginDragDropSource()) return;
    const AssetDNDPayload payload{&item};
    ImGui::SetDragDropPayload(kAssetPayloadType, &payload, sizeof(payload));
    ImGui::TextUnformatted(item.name.c_str());
    ImGui::EndDragDropSource();
}
void Probe(const DirectoryItem& item) {
    ImGuiContext& g = *GImGui;
    UiProbe::Record("row", "Project/" + item.relativePath, g.LastItemData.ID, g.LastItemData.Rect);
}
} // namespace

void ProjectPane::UpdatePane(StageView&) {
    if (!m_visible) return;
    const auto& tree = EditorUI::Get().projectTree;
    if (!tree || tree->children.empty()) {
        ImGui::TextUnformatted("No project open");
        return;
    }
    DrawFolder(*tree);
}

void ProjectPane::DrawFolder(const DirectoryItem& folder) {
    for (const auto& child : folder.children) {
        if (!child) continue;
        if (child->kind == DirectoryItem::kFolder) {
            const bool expanded = ImGui::TreeNode(child.get(), "%s", child->name.c_str());
            Probe(*child);
            OfferDrag(*child);
            if (expanded) {
                DrawFolder(*child);
                ImGui::TreePop();
            }
        } else {
            ImGui::PushID(child.get());
            ImGui::Selectable(child->name.c_str());
            ImGui::PopID();
            Probe(*child);
            OfferDrag(*child);
        }
    }
}

} // namespace PL
