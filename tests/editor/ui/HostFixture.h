#pragma once
// A pane host of the test's own, driven through real ImGui frames, over the
// recording stand-in of the editor core's commands.
#include <memory>
#include <string>
#include <vector>

#include "editor/ui/EditorUI.h"
#include "support/UiDriver.h"
#include "support/fake/RecordingCommands.h"

// A pane that records its calls and what its window's begin reported.
class RecordingPane : public PL::Pane {
public:
    RecordingPane(uint32_t code, const char* title, std::vector<std::string>* log = nullptr)
        : Pane(code, title, true), log(log) {}
    ~RecordingPane() override {
        if (log) log->push_back(title + " deleted");
    }
    void BeginPane(PL::StageView&) override {
        ++begins;
        visible = BeginDockedWindow();
        if (log) log->push_back(title + " begin");
    }
    void UpdatePane(PL::StageView&) override {
        ++updates;
        if (visible) ImGui::TextUnformatted("some text of the pane");
    }
    void EndPane(PL::StageView& view) override {
        ++ends;
        Pane::EndPane(view);
    }
    std::vector<std::string>* log;
    int begins = 0, updates = 0, ends = 0;
    bool visible = false;
};

class HostTest : public UiDriver {
protected:
    void SetUp() override {
        UiDriver::SetUp();
        fake::Reset();
        ui = std::make_unique<PL::EditorUI>();
        ui->CreatePanes();
    }
    void TearDown() override {
        if (m_inFrame) EndFrame();
        // ImGui's context goes first (it may write layout.ini through the
        // host's dock section), then the host.
        PL::UIRenderer::Shutdown();
        ui.reset();
        UiDriver::TearDown();
    }
    // Every fixed pane counts as built, as test stand-ins.
    void MakeAllAvailable() {
        for (int i = 0; i < PL::EditorUI::kPaneCount; ++i) ui->GetPane(i)->available = true;
    }
    void HostFrame() { Frame(Body()); }
    ImDrawData* HostFrameData() {
        NewFrame();
        Body()();
        return EndFrame();
    }
    std::function<void()> Body() {
        return [this] {
            ui->BeginFrame(view);
            ui->DrawPanes(view);
            ui->EndFrame();
        };
    }
    const PL::dock::DockLayout& Layout() { return ui->Dock().Layout(); }
    // The shell's text window as the test stands in for it: each text it is
    // opened with goes to `opened`, and opening it starts a new edit; it
    // gives back `committedText` while `committed` is set.
    void StandInForTheTextWindow(std::vector<std::string>& opened, bool& committed, std::string& committedText) {
        ui->callbacks.showTextEditor = [&opened, &committed](const char* text, int32_t, int32_t) {
            opened.push_back(text ? text : "");
            committed = false;
        };
        ui->callbacks.isTextCommitted = [&committed] { return committed; };
        ui->callbacks.getCommittedText = [&committedText] { return committedText.c_str(); };
        ui->callbacks.clearCommittedText = [&committed] { committed = false; };
    }

    std::unique_ptr<PL::EditorUI> ui;
    PL::StageView view;
};
