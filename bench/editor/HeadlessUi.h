#pragma once
// An ImGui context with no window behind it, for timing the panes' frames.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "editor/ui/EditorUI.h"

namespace PL::bench {

class HeadlessUi {
public:
    HeadlessUi() : m_context(ImGui::CreateContext()) {
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1280, 720);
        io.DeltaTime = 1.0f / 60.0f;
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    ~HeadlessUi() { ImGui::DestroyContext(m_context); }
    HeadlessUi(const HeadlessUi&) = delete;
    HeadlessUi& operator=(const HeadlessUi&) = delete;

private:
    ImGuiContext* m_context;
};

// One frame of the pane alone, its window at the top left corner with the
// given size (none: the pane places itself).
inline void DrawPaneFrame(Pane& pane, StageView& view, ImVec2 size = ImVec2(0, 0)) {
    ImGui::NewFrame();
    if (size.x > 0.0f) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(size);
    }
    pane.BeginPane(view);
    pane.UpdatePane(view);
    pane.EndPane(view);
    ImGui::Render();
    benchmark::DoNotOptimize(ImGui::GetDrawData());
}

} // namespace PL::bench
