#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "editor/core/PlayCommands.h"
#include "editor/core/StageCommands.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/GetFileKind.h"
#include "editor/ui/ModalDialog.h"
#include "editor/ui/imgui_plotloom.h"
#include "engine/core/Log.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/UIRenderer.h"

namespace PL {

void StagePane::BeginPane(StageView&) {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    // Closed, docked or floating, the Window menu brings it back.
    m_visible = BeginDockedWindow(ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                  ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus);
    ImGui::PopStyleVar();
}

void StagePane::UpdatePane(StageView& view) {
    if (!m_visible) return;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImVec2 points(avail.x > 0 ? avail.x : 0.0f, avail.y > 0 ? avail.y : 0.0f);
    const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
    const float stageWidth = points.x * scale.x, stageHeight = points.y * scale.y;
    const int32_t w = int32_t(stageWidth), h = int32_t(stageHeight);
    view.width = w;
    view.height = h;
    // Written so that a not-a-number size counts as a change too.
    if (!(stageWidth == m_stageWidth) || !(stageHeight == m_stageHeight)) {
        m_stageWidth = stageWidth;
        m_stageHeight = stageHeight;
        m_sizeChanged = true;
        view.flag = 1;
    }
    m_viewWidth = w;
    m_viewHeight = h;
    m_imagePos = ImGui::GetCursorScreenPos();
    m_imageSize = points;
    Engine_setWindowSize(w, h);
    // A hidden tab or a minimised window: no image, and no drop target.
    if (w <= 0 || h <= 0) return;
    if (gpu::isValid(m_texture)) {
        // A render target's first row is its bottom one under OpenGL: show it
        // the right way up.
        const gpu::Caps* caps = gpu::getCaps();
        const bool flip = !caps || caps->originBottomLeft;
        ImGui::Image(ToImTextureID(MakeUITextureId(m_texture, true)), points, ImVec2(0.0f, flip ? 1.0f : 0.0f),
                     ImVec2(1.0f, flip ? 0.0f : 1.0f));
    } else {
        ImGui::Dummy(points);
    }
    // During play a drop would go into the play scene, which Stop discards.
    if (Player_is_running() || !ImGui::BeginDragDropTarget()) return;
    if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(kAssetPayloadType)) {
        PL_ASSERT(payload->DataSize == sizeof(AssetDNDPayload),
                  "UpdatePane (StagePane): payload->DataSize == sizeof( AssetDNDPayload )");
        if (payload->DataSize == sizeof(AssetDNDPayload)) {
            const auto* dropped = static_cast<const AssetDNDPayload*>(payload->Data);
            const EditorUI& ui = EditorUI::Get();
            DropItem(dropped->item, int32_t(ui.stageMouseX), int32_t(ui.stageMouseY));
            // The new object is selected here: its keys (Delete, the arrows) with it.
            ImGui::FocusWindow(ImGui::GetCurrentWindow());
        }
    }
    ImGui::EndDragDropTarget();
}

void StagePane::EndPane(StageView& view) {
    Pane::EndPane(view);
    // The pane's rectangle is the stage image's: pointer positions are
    // measured from it.
    if (m_visible) {
        const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
        x = m_imagePos.x * scale.x;
        y = m_imagePos.y * scale.y;
        width = m_imageSize.x * scale.x;
        height = m_imageSize.y * scale.y;
    }
    // The stage's keys, and a playing game's, go to the engine only while the
    // Stage is the pane in front with the keyboard.
    Engine_setViewFocused(focused && m_visible ? 1 : 0);
    if (focused) ImGui::CaptureMouseFromApp(false);
}

namespace {
// A file the stage makes no object of is told, as a field tells a file it
// does not take.
void RefuseDrop(const DirectoryItem& item, const std::string& why) {
    const std::string message = Quoted(item.name) + " cannot be placed on the stage.";
    const std::string detail = why + " Nothing was added to the scene.";
    PL_LOG("%s %s", message.c_str(), detail.c_str());
    EditorUI& ui = EditorUI::Get();
    ui.ShowModal(message.c_str(), "OK", nullptr);
    ui.SetModalDetail(detail.c_str());
}
} // namespace

void StagePane::DropItem(const DirectoryItem* item, int32_t x, int32_t y) {
    if (!item) return;
    if (item->kind == DirectoryItem::kFolder) {
        if (item->children.empty()) {
            RefuseDrop(*item, "The folder is empty: a flipbook is made of the files in a folder.");
            return;
        }
        // Every child, whatever its kind, is a frame of the flipbook.
        std::vector<const char*> paths;
        paths.reserve(item->children.size());
        for (const auto& child : item->children) paths.push_back(child ? child->path.c_str() : "");
        Scene_add_flipbook(paths.data(), int32_t(paths.size()), x, y);
        return;
    }
    if (item->kind != DirectoryItem::kFile) return;
    const char* path = item->path.c_str();
    switch (GetFileKind(*item)) {
    case kFileKindImage: Scene_add_image(path, x, y); break;
    case kFileKindSound: Scene_add_sound(path, x, y); break;
    case kFileKindFont: Scene_add_font(path, x, y); break;
    case kFileKindSnippet: Scene_add_snippet(path, x, y); break;
    default:
        RefuseDrop(*item, std::string("The stage takes ") + AssetFilesName(AssetFiles::kImage) + ", " +
                              AssetFilesName(AssetFiles::kSound) + ", " + AssetFilesName(AssetFiles::kFont) + ", " +
                              AssetFilesName(AssetFiles::kSnippet) + " or a folder of pictures (a flipbook).");
        break;
    }
}

bool StagePane::IsUnderPointerNow() const {
    if (!open || !ImGui::GetCurrentContext()) return false;
    const ImGuiContext& g = *GImGui;
    const ImGuiWindow* window = ImGui::FindWindowByName(title.c_str());
    if (!window || g.HoveredWindow != window || g.OpenPopupStack.Size > 0) return false;
    // As ImGui's own hover test: an item held elsewhere (a splitter, a
    // dragged row) keeps the pointer.
    return g.ActiveId == 0 || g.ActiveIdAllowOverlap || g.ActiveId == window->MoveId;
}

bool StagePane::TakeSizeChange() {
    const bool changed = m_sizeChanged;
    m_sizeChanged = false;
    return changed;
}

} // namespace PL
