#pragma once
// The alert: a modal popup in the middle of the editor with a message, an
// optional detail and a row of buttons; reports the button pressed. Alerts
// raised while one is up wait their turn behind it, in order, as do those
// raised while another modal window is up.
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "editor/ui/EditorUI.h"

namespace PL {

// A name as alerts show it, in curly quotes.
std::string Quoted(const std::string& text);

class ModalDialog : public Pane {
public:
    static constexpr float kWidth = 400.0f, kHeight = 120.0f, kButtonWidth = 100.0f;
    // The box of a text given back shows at most this many lines; it
    // scrolls through the rest.
    static constexpr int kTextLines = 8;
    // Alerts waiting at once beyond this many are only logged, once those
    // repeating the one before them are let go: something raising them
    // without end must not fill the memory. A question (an alert with a
    // callback) is never let go.
    static constexpr size_t kMostWaiting = 64;

    ModalDialog() : Pane(MakePaneCode("MODL"), "Alert", false) {}
    // A new alert, after those still waiting; the calls below shape it.
    void Setup(const char* message, std::function<void(int32_t)> callback);
    void SetDetail(const char* text);
    // A text given back to the author whole (what was typed and could not be
    // stored): shown below the detail in a box that scrolls, with a Copy
    // button that puts all of it on the clipboard, byte for byte, and says so.
    void SetText(const char* text);
    void AddButton(const char* label);

    void BeginPane(StageView&) override;
    void UpdatePane(StageView&) override;
    void EndPane(StageView&) override {}
    bool IsTransient() const override { return true; }

    // The alert shown now (or next).
    const std::string& GetMessage() const;
    const std::string& GetDetail() const;
    const std::string& GetText() const;
    const std::vector<std::string>& GetButtons() const;
    // Alerts raised and not answered, the one shown included.
    size_t GetWaitingCount() const { return open ? m_alerts.size() : 0; }

private:
    struct Alert {
        std::string message;
        std::string detail;
        std::string text;
        bool copied = false; // its text went to the clipboard
        // The text's lines wrapped at `wrappedAt` in the current font, as
        // offsets into it: the box draws only those it shows.
        mutable std::vector<std::pair<size_t, size_t>> lines;
        mutable float wrappedAt = -1.0f;
        const std::vector<std::pair<size_t, size_t>>& LinesAt(float width) const;
        std::vector<std::string> buttons;
        std::function<void(int32_t)> callback;
        uint64_t ticket = 0;
    };
    // Drops the shown alert, and those after it that say the same and
    // wait for no answer; the shown one's callback.
    std::function<void(int32_t)> Answered();
    // The later alert says what the earlier does, and neither waits for an answer.
    static bool Repeats(const Alert& later, const Alert& earlier);

    Alert& Shaped();
    // The height of the shown alert's text box; 0 without a text.
    float TextBoxHeight(float width) const;
    // The message, the detail and the text box, in the region that scrolls.
    void DrawWords(Alert& alert);
    // The button a key pressed now answers, or -1: Return (or the keypad's
    // Enter) the first added, at the right edge; Escape Cancel, or the only
    // button of an alert that has one. Only a key whose press came after the
    // alert was on the screen answers it.
    static int KeyAnswer(const Alert& alert);

    std::deque<Alert> m_alerts;
    Alert m_dropped;        // an alert past the most waiting, shaped and let go
    bool m_dropping = false;
    bool m_myTurn = false;
    uint64_t m_scrolledFor = 0; // the alert whose words were drawn last
};

} // namespace PL
