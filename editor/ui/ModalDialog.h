#pragma once
// The alert: a modal popup in the middle of the editor with a message, an
// optional detail and a row of buttons; reports the button pressed.
#include <functional>
#include <string>
#include <vector>

#include "editor/ui/EditorUI.h"

namespace PL {

// A name as alerts show it, in curly quotes.
std::string Quoted(const std::string& text);

class ModalDialog : public Pane {
public:
    static constexpr float kWidth = 400.0f, kHeight = 120.0f, kButtonWidth = 100.0f;

    ModalDialog() : Pane(MakePaneCode("MODL"), "Alert", false) {}
    void Setup(const char* message, std::function<void(int32_t)> callback);
    void SetDetail(const char* text) { m_detail = text ? text : ""; }
    void AddButton(const char* label) { m_buttons.emplace_back(label ? label : ""); }

    void BeginPane(StageView&) override;
    void UpdatePane(StageView&) override;
    void EndPane(StageView&) override {}
    bool IsTransient() const override { return true; }

    const std::string& GetMessage() const { return m_message; }
    const std::string& GetDetail() const { return m_detail; }
    const std::vector<std::string>& GetButtons() const { return m_buttons; }

private:
    std::string m_message;
    std::string m_detail;
    std::vector<std::string> m_buttons;
    std::function<void(int32_t)> m_callback;
};

} // namespace PL
