#pragma once
// The Sign in to Plotloom popup: signs in to the online account, shows the
// credits, and signs out.
#include "editor/ui/EditorUI.h"

namespace PL {

class LoginPane : public Pane {
public:
    static constexpr float kWidth = 600.0f, kHeight = 320.0f;
    LoginPane() : Pane(MakePaneCode("LGIN"), "Sign in to Plotloom", false) {}
    void BeginPane(StageView&) override;
    void UpdatePane(StageView&) override;
    void EndPane(StageView&) override {}
    bool IsTransient() const override { return true; }

    const char* GetEmail() const { return m_email; }
    const char* GetPassword() const { return m_password; }

private:
    char m_email[256] = {};
    char m_password[256] = {};
    // A log-in asked for or under way: its end saves the preferences once.
    bool m_saveAfterLogin = false;
    ModalPlace m_place;
    bool m_myTurn = false;
};

} // namespace PL
