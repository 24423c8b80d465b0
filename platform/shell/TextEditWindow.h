#pragma once
#include <cstdint>
#include <string>

#include <imgui.h>

namespace PL {

// The window for editing texts: an ImGui window the shell draws after the
// panes, shown over a point of the UI with a text, holding the keyboard
// focus over one field. The edit is finished when the window loses focus
// (the author clicked elsewhere): the text is then committed, waiting to be
// collected, and the window hides. Its field holds many lines, or, for a
// value of one line (a name, a key, an expression), one: Return or the
// keypad's Enter then commits too, Escape drops the edit, and no line end
// gets in.
class TextEditWindow {
public:
    explicit TextEditWindow(std::string description) : m_description(std::move(description)) {}
    const std::string& GetDescription() const { return m_description; }

    // x and y in UI points from the main window's top left. While the window
    // has the focus nothing happens, so the text being edited stays.
    void Show(const char* text, float x, float y, bool oneLine = false);
    // Each frame, after the panes.
    void Draw();
    // Ends the edit now as a click elsewhere would (a command came while the
    // window is open): the text is committed and the window hides, the keys
    // going back to the field's pane. Nothing while it is hidden.
    void Commit();

    // The committed text, handed out once (null when none); it stays valid
    // until the next call.
    const char* getCommittedText();
    void clearComittedText() { m_hasCommitted = false; }
    bool isTextComitted() const { return m_hasCommitted; }

    bool IsVisible() const { return m_visible; }
    bool IsFocused() const { return m_visible && m_focused; }
    bool IsOneLine() const { return m_oneLine; }
    const std::string& GetText() const { return m_text; }
    const char* GetWindowName() const { return "Edit Text##TextEdit"; }

private:
    static float OneLineHeight();
    // The edit ends: its text is committed and the window hides.
    void HandOver();
    // The keys back to the window that had them when the edit began.
    void ReturnFocus() const;

    std::string m_description;
    std::string m_currentValue; // the text last shown
    std::string m_text;         // what the field holds
    std::string m_committed;
    std::string m_handedOut;
    bool m_hasCommitted = false;
    bool m_visible = false;
    bool m_focused = false;
    bool m_appearing = false;
    bool m_oneLine = false;
    ImVec2 m_linesSize{360.0f, 200.0f};
    std::string m_returnFocus; // the window that had the keys when shown
    float m_x = 0, m_y = 0;
};

} // namespace PL
