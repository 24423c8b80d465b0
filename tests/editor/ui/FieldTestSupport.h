#pragma once
// A window with widgets of the field table under test, a pane host for the
// text editor callbacks, and the recording stand-in's world.
#include <functional>
#include <memory>
#include <string>

#include "editor/ui/EditorPalette.h"
#include "editor/ui/EditorUI.h"
#include "support/UiDriver.h"
#include "support/fake/InspectorFake.h"
#include "support/fake/RecordingCommands.h"

class FieldTest : public UiDriver {
protected:
    void SetUp() override {
        UiDriver::SetUp();
        fake::Reset();
        fake::ResetWorld();
        PL::EditorPalette::Reset();
        ui = std::make_unique<PL::EditorUI>();
        ui->callbacks.showTextEditor = [this](const char* text, int32_t, int32_t) {
            editorOpened.push_back(text ? text : "");
        };
        ui->callbacks.isTextCommitted = [this] { return committed; };
        ui->callbacks.getCommittedText = [this] { return committedText.c_str(); };
        ui->callbacks.clearCommittedText = [this] { committed = false; };
    }
    void TearDown() override {
        if (m_inFrame) EndFrame();
        fake::ResetWorld();
        UiDriver::TearDown();
        ui.reset();
    }
    // The body inside a window of its own at a fixed place.
    std::function<void()> InWindow(std::function<void()> body, ImVec2 size = ImVec2(600, 500)) {
        return [body, size] {
            ImGui::SetNextWindowPos(ImVec2(50, 50));
            ImGui::SetNextWindowSize(size);
            ImGui::Begin("Fields", nullptr, ImGuiWindowFlags_NoSavedSettings);
            body();
            ImGui::End();
        };
    }
    // Vertices the window drew in that colour this frame.
    static int VerticesInColour(const char* window, const ImVec4& colour) {
        ImGuiWindow* w = ImGui::FindWindowByName(window);
        if (!w || !w->DrawList) return 0;
        const ImU32 c = ImGui::ColorConvertFloat4ToU32(colour);
        int n = 0;
        for (const ImDrawVert& v : w->DrawList->VtxBuffer) n += v.col == c;
        return n;
    }
    // A button that drags a payload of that type and bytes.
    static void DragSource(const char* label, const char* type, const void* data, size_t size) {
        ImGui::Button(label);
        PL::UiProbe::Record("button", label, ImGui::GetItemID(),
                            ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
        if (ImGui::BeginDragDropSource()) {
            ImGui::SetDragDropPayload(type, data, size);
            ImGui::TextUnformatted(label);
            ImGui::EndDragDropSource();
        }
    }
    void Commit(const std::string& text) {
        committedText = text;
        committed = true;
    }

    std::unique_ptr<PL::EditorUI> ui;
    std::vector<std::string> editorOpened;
    bool committed = false;
    std::string committedText;
};
