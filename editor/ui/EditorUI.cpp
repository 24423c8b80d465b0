#include "editor/ui/EditorUI.h"

#include <imgui.h>

#include "editor/core/PlayCommands.h"
#include "engine/media/UIRenderer.h"

namespace PL {

namespace {
// The project pane lists the open project's tree.
class ProjectPane : public Pane {
public:
    ProjectPane() : Pane("Project") {}
    void Draw() override {
        const auto& tree = EditorUI::Get().projectTree;
        if (!tree || tree->children.empty()) {
            ImGui::TextUnformatted("No project open");
            return;
        }
        DrawFolder(*tree);
    }

private:
    void DrawFolder(const DirectoryItem& folder) {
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
};
} // namespace

EditorUI& EditorUI::Get() {
    static EditorUI ui;
    return ui;
}

void EditorUI::CreatePanes() {
    m_panes[kStagePane] = std::make_unique<StagePane>();
    m_panes[kProjectPane] = std::make_unique<ProjectPane>();
}

void EditorUI::Shutdown() {
    for (auto& pane : m_panes) pane.reset();
    callbacks = ShellCallbacks();
    projectTree = std::make_shared<FolderDescription>();
    userDataTree = std::make_shared<FolderDescription>();
}

Pane* EditorUI::GetPane(int32_t id) const { return id >= 0 && id < kPaneCount ? m_panes[id].get() : nullptr; }

StagePane* EditorUI::GetStagePane() const { return static_cast<StagePane*>(m_panes[kStagePane].get()); }

bool EditorUI::IsPlaying() const { return Player_is_running(); }

bool EditorUI::BeginFrame(gpu::TextureHandle stageTexture, int32_t* width, int32_t* height) {
    StagePane* stage = GetStagePane();
    if (!stage) return false;
    stage->SetStageTexture(stageTexture);
    const bool changed = stage->TakeSizeChange();
    if (width) *width = stage->GetViewWidth();
    if (height) *height = stage->GetViewHeight();
    return changed;
}

void EditorUI::DrawPanes() {
    if (!ImGui::GetCurrentContext()) return;
    const ImGuiIO& io = ImGui::GetIO();
    float menuHeight = 0.0f;
    if (ImGui::BeginMainMenuBar()) {
        if (ImGui::BeginMenu("File")) {
            if (ImGui::MenuItem("Open Project...") && callbacks.openProject) callbacks.openProject();
            if (ImGui::MenuItem("Quit") && callbacks.quit) callbacks.quit();
            ImGui::EndMenu();
        }
        if (ImGui::BeginMenu("Play")) {
            if (ImGui::MenuItem("Stop", nullptr, false, IsPlaying())) MenuStop();
            ImGui::EndMenu();
        }
        menuHeight = ImGui::GetWindowSize().y;
        ImGui::EndMainMenuBar();
    }
    // A fixed layout until the dock layout arrives: the project list on the
    // left, the stage filling the rest.
    const float left = io.DisplaySize.x * 0.2f;
    const float h = io.DisplaySize.y - menuHeight;
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoSavedSettings;
    struct Place {
        int32_t id;
        float x, w;
    } places[] = {{kProjectPane, 0.0f, left}, {kStagePane, left, io.DisplaySize.x - left}};
    for (const Place& place : places) {
        Pane* pane = GetPane(place.id);
        if (!pane || !pane->open) continue;
        ImGui::SetNextWindowPos(ImVec2(place.x, menuHeight));
        ImGui::SetNextWindowSize(ImVec2(place.w, h));
        if (place.id == kStagePane) ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        if (ImGui::Begin(pane->GetName(), nullptr, flags)) {
            const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
            pane->x = pos.x;
            pane->y = pos.y;
            pane->width = size.x;
            pane->height = size.y;
            pane->Draw();
        }
        ImGui::End();
        if (place.id == kStagePane) ImGui::PopStyleVar();
    }
}

void EditorUI::MenuStop() {
    if (Player_is_running()) Player_dispose();
}

void StagePane::Draw() {
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const int32_t w = avail.x > 0 ? int32_t(avail.x) : 0, h = avail.y > 0 ? int32_t(avail.y) : 0;
    if (w != m_viewWidth || h != m_viewHeight) {
        m_viewWidth = w;
        m_viewHeight = h;
        m_sizeChanged = true;
    }
    if (gpu::isValid(m_texture) && w > 0 && h > 0) {
        // A render target's first row is its bottom one under OpenGL: show it
        // the right way up.
        const gpu::Caps* caps = gpu::getCaps();
        const bool flip = !caps || caps->originBottomLeft;
        ImGui::Image(ToImTextureID(MakeUITextureId(m_texture)), ImVec2(float(w), float(h)),
                     ImVec2(0.0f, flip ? 1.0f : 0.0f), ImVec2(1.0f, flip ? 0.0f : 1.0f));
    }
}

bool StagePane::TakeSizeChange() {
    const bool changed = m_sizeChanged;
    m_sizeChanged = false;
    return changed;
}

} // namespace PL
