#include "editor/ui/ProjectPane.h"

#include <imgui.h>

namespace PL {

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
        if (child->kind == DirectoryItem::kFolder) {
            if (ImGui::TreeNode(child.get(), "%s", child->name.c_str())) {
                DrawFolder(*child);
                ImGui::TreePop();
            }
        } else {
            ImGui::BulletText("%s", child->name.c_str());
        }
    }
}

} // namespace PL
