#pragma once
// The progress popup the editor core drives while it runs a long task.
#include <string>

#include "editor/ui/EditorUI.h"

namespace PL {

class ProgressBar : public Pane {
public:
    static constexpr float kWidth = 400.0f, kHeight = 100.0f;

    ProgressBar() : Pane(MakePaneCode("PROG"), "Progress", false) {}
    // The editor core's progress callbacks.
    void Begin(const char* text);
    void Update(const char* text, float fraction);
    void End();

    void BeginPane(StageView&) override;
    void UpdatePane(StageView&) override;
    void EndPane(StageView&) override {}
    bool IsTransient() const override { return true; }

    const std::string& GetPopupTitle() const { return m_popupTitle; }
    const std::string& GetStatus() const { return m_status; }
    float GetFraction() const { return m_fraction; }

private:
    // Out of the line of modal windows, its popup closed.
    void LetGo();

    std::string m_popupTitle;
    ModalPlace m_place;
    ImGuiID m_popupId = 0;
    bool m_myTurn = false;
    std::string m_status;
    float m_fraction = 0.0f;
};

} // namespace PL
