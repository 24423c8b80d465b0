#pragma once
// What an alert gives back of a typed text it could not store, read as the
// author gets it: the alert's own text, its box as drawn at the start and
// scrolled to the end, the log line's pieces put together, and what its Copy
// button puts on the clipboard.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "editor/ui/ModalDialog.h"
#include "editor/ui/UiProbe.h"
#include "support/DrawnText.h"

// A paragraph of about `length` bytes that begins "Begin" and ends
// "TheEnd", with characters past U+FFFF among its words (an emoji, a CJK
// Extension B kanji) and a line break.
inline std::string LongTypedText(size_t length) {
    static const char* const kWords[] = {"Lorem", "ipsum", "\xF0\x9F\xA6\x93", "dolor", "sit",
                                         "\xF0\xA0\xAE\x9F", "amet,", "caf\xC3\xA9", "\xE2\x80\xA6", "adipiscing"};
    std::string text = "Begin";
    for (size_t i = 0; text.size() + 8 < length; ++i) {
        text += i == 40 ? '\n' : ' ';
        text += kWords[i % std::size(kWords)];
    }
    return text + " TheEnd";
}

// The text logged after "The text was: ", put together from the marked
// pieces of its log line.
inline std::string LoggedTypedText(const std::vector<std::string>& log) {
    const std::string head = "A typed text could not be stored: ", was = "The text was: ";
    for (size_t i = 0; i < log.size(); ++i) {
        const size_t at = log[i].find(head);
        if (at == std::string::npos) continue;
        // "File.cpp:N: " or "File.cpp:N: [1/n] ", then the message.
        const size_t mark = log[i].rfind("[1/", at);
        const size_t count = mark == std::string::npos ? 1 : std::stoul(log[i].substr(mark + 3));
        std::string message = log[i].substr(at);
        for (size_t k = 2; k <= count; ++k) {
            if (i + k - 1 >= log.size()) return std::string();
            const std::string& line = log[i + k - 1];
            char tag[48];
            std::snprintf(tag, sizeof tag, "[%zu/%zu] ", k, count);
            const size_t piece = line.find(tag);
            if (piece == std::string::npos) return std::string();
            message += line.substr(piece + std::strlen(tag));
        }
        const size_t text = message.find(was);
        return text == std::string::npos ? std::string() : message.substr(text + was.size());
    }
    return std::string();
}

// How a test draws the alert and clicks in it.
struct AlertDriver {
    std::function<void()> frame;              // one frame that draws the alert
    std::function<void(const ImVec2&)> click; // a click held over frames, there
};

// The alert tells the typed text could not be stored and gives all of it
// back: in its text, in its box from the first word to the last, in the
// log, and on the clipboard once Copy is pressed, which says so and keeps
// the alert up.
inline void ExpectTypedTextGivenBackWhole(const PL::ModalDialog& alert, const std::string& typed,
                                          const AlertDriver& d, const std::vector<std::string>& log) {
    ASSERT_TRUE(alert.open);
    EXPECT_EQ(alert.GetMessage(), "The text you typed could not be stored.");
    EXPECT_TRUE(alert.GetText() == typed) << alert.GetText().size() << " bytes of " << typed.size();
    EXPECT_TRUE(LoggedTypedText(log) == typed) << "the log line holds " << LoggedTypedText(log).size() << " of "
                                               << typed.size() << " bytes";
    d.frame();
    d.frame();
    const PL::UiProbeItem* box = PL::UiProbe::Find("Alert/Text");
    ASSERT_NE(box, nullptr) << "no box of the text";
    ImGuiWindow* inside = nullptr;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->ChildId == box->id && w->Active) inside = w;
    ASSERT_NE(inside, nullptr);
    // What DrawnTextOf reads of it: no blanks, ASCII only.
    std::string visible;
    for (const char c : typed)
        if (c > ' ' && c < 0x7F) visible += c;
    ASSERT_GE(visible.size(), 16u);
    EXPECT_EQ(DrawnTextOf(inside->Name).rfind(visible.substr(0, 16), 0), 0u) << DrawnTextOf(inside->Name);
    // The wheel over the box scrolls it to the end of the text.
    ImGui::GetIO().MousePos = box->rect.GetCenter();
    ImGui::GetIO().MouseWheel = -100000.0f;
    d.frame();
    d.frame();
    const std::string end = DrawnTextOf(inside->Name);
    EXPECT_GT(inside->ScrollMax.y, 0.0f) << "a text longer than the box scrolls";
    EXPECT_EQ(end.size() >= 16 ? end.substr(end.size() - 16) : end, visible.substr(visible.size() - 16)) << end;

    // Copy: everything, byte for byte, characters past U+FFFF included.
    // The clipboard is ImGui's own here, as the desktop's is the shell's.
    ImVector<char>& clipboard = ImGui::GetCurrentContext()->ClipboardHandlerData;
    clipboard.clear();
    const PL::UiProbeItem* copy = PL::UiProbe::Find("Alert/Copy");
    ASSERT_NE(copy, nullptr) << "no Copy button";
    d.click(copy->rect.GetCenter());
    const std::string copied = clipboard.empty() ? std::string() : std::string(clipboard.Data);
    EXPECT_TRUE(copied == typed) << copied.size() << " bytes copied of " << typed.size();
    EXPECT_TRUE(alert.open) << "Copy answers nothing";
    d.frame();
    EXPECT_NE(DrawnTextWithin("Alert").find("Copied:allofitisontheclipboard."), std::string::npos)
        << DrawnTextWithin("Alert");
}
