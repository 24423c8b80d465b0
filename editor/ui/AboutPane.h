#pragma once
// The About Plotloom popup: the program's name, version and web links.
#include <string>

#include "editor/ui/EditorUI.h"

namespace PL {

const char* GetEditorVersion();

// A link of the About and Login popups: opens the address, or, when the
// setting is empty, logs that once and opens nothing.
void OpenSite(const char* setting, const std::string& path);

// Draws the icon (an EditorUI icon index) at the cursor, 100 x 96.
void DrawPopupPicture(int icon);

class AboutPane : public Pane {
public:
    static constexpr float kWidth = 500.0f, kHeight = 200.0f;
    AboutPane() : Pane(MakePaneCode("ABOT"), "About Plotloom", false) {}
    void BeginPane(StageView&) override;
    void UpdatePane(StageView&) override;
    void EndPane(StageView&) override {}
    bool IsTransient() const override { return true; }

private:
    ModalPlace m_place;
    bool m_myTurn = false;
};

} // namespace PL
