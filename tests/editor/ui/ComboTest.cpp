// The own combo widgets: matching rules, type-ahead, the modern combo's popup
// placement, scrolling, wrapping and chevrons, and the filter combo.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/ui/ComboFilter.h"
#include "editor/ui/imgui_plotloom.h"
#include "support/UiDriver.h"

using namespace PL;

TEST(FindBestMatch, Rules) {
    const struct {
        const char* pattern;
        std::vector<std::string> options;
        int want;
    } cases[] = {
        {"Pla", {"player", "Plan"}, 0},          // contains it when case is ignored, and comes first
        {"Pla", {"Plan", "Pla"}, 1},             // an exact match wins
        {"", {"a", "", "b", ""}, 1},             // empty pattern: the first empty option
        {"", {"a", "b"}, -1},                    // ... else none
        {"LAN", {"x", "plan", "LANE"}, 1},       // case-insensitive containment, list order
        {"q", {"a", "b"}, -1},                   // nothing contains it
        {"an", {"Lane", "plan"}, 0},             // case-sensitive containment counts too
        {"Plan", {}, -1},                        // no options
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("pattern '") + c.pattern + "'");
        EXPECT_EQ(FindBestMatch(c.pattern, c.options), c.want);
    }
}

TEST(TypeAheadMatch, LongestCommonPrefixIgnoringCase) {
    const char* const texts[] = {"Apple", "apricot", nullptr, "Banana", "band", "APRIL"};
    const struct {
        const char* typed;
        int want;
    } cases[] = {
        {"ap", 0},    // Apple and apricot share 2: the first wins
        {"apr", 1},   // apricot and APRIL share 3: the first wins
        {"APRI", 1},  // case does not matter
        {"aprix", 1}, // the longest prefix, not a full match
        {"band", 4},
        {"b", 3},
        {"zebra", -1}, // nothing shares even the first character
        {"", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(TypeAheadMatch(c.typed, texts, 6), c.want);
    }
}

TEST(CopyTextCut, KeepsWholeCharacters) {
    // "aé€😀" is 1 + 2 + 3 + 4 bytes.
    const char* text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";
    const struct {
        size_t capacity;
        const char* want;
    } cases[] = {
        {1, ""},
        {2, "a"},
        {3, "a"}, // é would be cut
        {4, "a\xc3\xa9"},
        {6, "a\xc3\xa9"},
        {7, "a\xc3\xa9\xe2\x82\xac"},
        {10, "a\xc3\xa9\xe2\x82\xac"},
        {11, text},
        {256, text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacity);
        char out[256];
        std::memset(out, 'x', sizeof out);
        CopyTextCut(out, c.capacity, text);
        EXPECT_STREQ(out, c.want);
    }
    char out[4] = "abc";
    CopyTextCut(out, sizeof out, nullptr);
    EXPECT_STREQ(out, "");
}

class ComboTest : public UiDriver {
protected:
    void SetUp() override {
        UiDriver::SetUp();
        // The editor's 15-pixel text face.
        ImGui::GetIO().FontGlobalScale = 15.0f / ImGui::GetIO().Fonts->Fonts[0]->FontSize;
        for (int i = 0; i < 60; ++i) m_texts.push_back("Item " + std::to_string(i));
        for (const std::string& t : m_texts) m_items.push_back(t.c_str());
    }
    std::function<void()> ComboAt(ImVec2 pos, int count, int* current, bool* changed = nullptr) {
        return [=, this] {
            ImGui::SetNextWindowPos(pos);
            ImGui::SetNextWindowSize(ImVec2(300, 80));
            ImGui::Begin("Host", nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoTitleBar);
            const ImVec4 white(1, 1, 1, 1);
            const char* preview = *current >= 0 ? m_items[size_t(*current)] : "";
            const bool c = ModernCombo("Choice", preview, current, m_items.data(), count, false, white, white, white);
            if (changed) *changed = c;
            ImGui::End();
        };
    }
    void Open(const std::function<void()>& body) {
        Frame(body);
        Click(CentreOf("Choice"), body);
        Frames(2, body);
    }
    // The top of the row of that index as drawn.
    float RowTop(int index, int current) {
        const std::string label = index == current ? std::string(kGlyphTick) + "  Item " + std::to_string(index)
                                                   : "       Item " + std::to_string(index);
        const UiProbeItem* row = Probe(label);
        return row ? row->rect.Min.y + ImGui::GetStyle().ItemSpacing.y * 0.5f : -1.0f;
    }
    ImGuiWindow* Popup() { return ImGui::FindWindowByName("##Combo_00"); }

    std::vector<std::string> m_texts;
    std::vector<const char*> m_items;
};

TEST_F(ComboTest, ThirtyItemsMidScreenShowAllRowsWithTheCurrentOverTheCombo) {
    int current = 15;
    auto body = ComboAt(ImVec2(400, 340), 30, &current);
    Open(body);
    ImGuiWindow* popup = Popup();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->Active);
    EXPECT_EQ(popup->ScrollMax.y, 0.0f) << "all 30 rows, no scrolling";
    for (int i : {0, 29}) EXPECT_GE(RowTop(i, current), 0.0f) << i;
    // The current row's text lies on the combo's frame.
    const ImRect frame = Probe("Choice")->rect;
    EXPECT_GE(RowTop(15, current), frame.Min.y);
    EXPECT_LE(RowTop(15, current) + ImGui::GetFontSize(), frame.Max.y);
    EXPECT_EQ(current, 15);
}

TEST_F(ComboTest, NearTheTopTheListIsClampedAndScrolledOncePerChosenRow) {
    int current = 15;
    auto body = ComboAt(ImVec2(400, 40), 30, &current);
    Open(body);
    ImGuiWindow* popup = Popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_NEAR(popup->Pos.y, ImGui::GetStyle().DisplaySafeAreaPadding.y, 1.0f) << "clamped to the top";
    const float scrolled = popup->Scroll.y;
    EXPECT_GT(scrolled, 0.0f);
    // The current row stays at the combo's height.
    const ImRect frame = Probe("Choice")->rect;
    EXPECT_NEAR(RowTop(15, current), frame.Min.y, ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y);
    // The user scrolls: the popup does not pull the list back.
    MoveMouse(popup->Pos.x + 20, popup->Pos.y + 100);
    Frame(body);
    ImGui::GetIO().MouseWheel = 2.0f;
    Frame(body);
    Frames(3, body);
    EXPECT_LT(popup->Scroll.y, scrolled);
    const float userScroll = popup->Scroll.y;
    Frames(3, body);
    EXPECT_EQ(popup->Scroll.y, userScroll);
    // Another row chosen: scrolled once more.
    PressKey(SDL_SCANCODE_DOWN, body);
    EXPECT_EQ(current, 16);
    Frames(2, body);
    EXPECT_NE(popup->Scroll.y, userScroll);
}

// With nothing chosen (a text box without a text name) the list opens at its
// field, its first row over the frame, not at the top of the window.
TEST_F(ComboTest, WithNothingChosenTheListOpensAtItsField) {
    int current = -1;
    auto body = ComboAt(ImVec2(400, 340), 30, &current);
    Open(body);
    ImGuiWindow* popup = Popup();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->Active);
    const ImRect frame = Probe("Choice")->rect;
    EXPECT_GE(RowTop(0, current), frame.Min.y - ImGui::GetStyle().ItemSpacing.y);
    EXPECT_LE(RowTop(0, current), frame.Max.y);
    EXPECT_EQ(popup->Scroll.y, 0.0f);
    EXPECT_EQ(current, -1) << "opening chooses nothing";
}

// The chevron answers a click where it is drawn, with a preview beside it
// and without one (the variable picker's square).
TEST_F(ComboTest, TheChevronOpensTheListWhereItIsDrawn) {
    for (const bool preview : {true, false}) {
        SCOPED_TRACE(preview ? "with a preview" : "the chevron alone");
        const ImGuiComboFlags flags = preview ? 0 : ImGuiComboFlags_NoPreview;
        bool open = false;
        auto body = [&] {
            ImGui::SetNextWindowPos(ImVec2(400, 340));
            ImGui::SetNextWindowSize(ImVec2(300, 80));
            ImGui::Begin("Host", nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoTitleBar);
            ImGui::SetNextItemWidth(200.0f);
            open = BeginModernCombo("##pick", preview ? "Item 1" : nullptr, 3, 1, false, flags);
            if (open) {
                ImGui::TextUnformatted("row");
                EndModernCombo();
            }
            ImGui::End();
        };
        Frame(body);
        const ImRect frame = Probe("##pick")->rect;
        const float arrow = ImGui::GetFrameHeight();
        // The chevron's square is the frame's right end.
        Click(ImVec2(frame.Max.x - arrow * 0.5f, frame.GetCenter().y), body);
        Frame(body);
        EXPECT_TRUE(open);
        // A click just left of the square is outside a chevron-only combo.
        Click(ImVec2(20, 20), body);
        Frame(body);
        ASSERT_FALSE(open);
        Click(ImVec2(frame.Max.x - arrow - 4.0f, frame.GetCenter().y), body);
        Frame(body);
        EXPECT_EQ(open, preview);
        Click(ImVec2(20, 20), body);
        Frames(2, body);
    }
}

TEST_F(ComboTest, DownOnTheLastItemWrapsToTheFirst) {
    int current = 29;
    bool changed = false;
    auto body = ComboAt(ImVec2(400, 340), 30, &current, &changed);
    Open(body);
    KeyDown(SDL_SCANCODE_DOWN);
    Frame(body);
    EXPECT_TRUE(changed);
    EXPECT_EQ(current, 0);
    KeyUp(SDL_SCANCODE_DOWN);
    Frame(body);
    PressKey(SDL_SCANCODE_UP, body);
    EXPECT_EQ(current, 29) << "and up on the first to the last";
}

TEST_F(ComboTest, ChevronsShowWhereTheListContinues) {
    int current = 0;
    auto body = ComboAt(ImVec2(400, 340), 60, &current);
    Open(body);
    ImGuiWindow* popup = Popup();
    ASSERT_NE(popup, nullptr);
    ASSERT_GT(popup->ScrollMax.y, 0.0f);
    EXPECT_EQ(popup->Scroll.y, 0.0f);
    EXPECT_NE(Probe("##ComboChevronDown"), nullptr);
    EXPECT_EQ(Probe("##ComboChevronUp"), nullptr);
    MoveMouse(popup->Pos.x + 20, popup->Pos.y + 50);
    for (int i = 0; i < 40 && popup->Scroll.y < popup->ScrollMax.y; ++i) {
        ImGui::GetIO().MouseWheel = -5.0f;
        Frame(body);
    }
    Frame(body);
    ASSERT_EQ(popup->Scroll.y, popup->ScrollMax.y);
    EXPECT_EQ(Probe("##ComboChevronDown"), nullptr);
    EXPECT_NE(Probe("##ComboChevronUp"), nullptr);
}

TEST_F(ComboTest, TypeAheadKeepsTypingUntilIdleOrAnotherList) {
    const char* const texts[] = {"Alpha", "Beta", "Bravo", "Brown"};
    int result = -2;
    const char* key = "list-a";
    auto body = [&] { result = TypeAheadSearch(key, texts, 4); };
    TypeText("b");
    Frame(body);
    EXPECT_EQ(result, 1);
    TypeText("r");
    Frame(body);
    EXPECT_EQ(result, 2);
    TypeText("o");
    Frame(body);
    EXPECT_EQ(result, 3) << "'bro' goes on from 'br'";
    // Half a second without typing: a fresh start.
    Frames(31, body);
    TypeText("a");
    Frame(body);
    EXPECT_EQ(result, 0);
    // Another list's key: a fresh start too.
    TypeText("l");
    Frame(body);
    EXPECT_EQ(result, 0);
    key = "list-b";
    TypeText("b");
    Frame(body);
    EXPECT_EQ(result, 1);
    // Only blanks, digits and letters are taken.
    TypeText("-");
    Frame(body);
    EXPECT_EQ(result, 1);
}

// A text that matches no option (its option renamed or gone) is shown as it
// is: the list opens only when clicked, and closes on a click elsewhere or on
// Escape, which gives the field back its text.
TEST_F(ComboTest, FilterComboWithAMismatchingBufferOpensOnlyWhenClicked) {
    ComboFilterState state;
    state.options = {"Walk", "Run", "Jump"};
    std::strcpy(state.buffer, "Fly");
    bool reported = false;
    auto body = [&] {
        ImGui::SetNextWindowPos(ImVec2(100, 100));
        ImGui::SetNextWindowSize(ImVec2(300, 200));
        ImGui::Begin("Host", nullptr, ImGuiWindowFlags_NoSavedSettings);
        reported |= ComboFilter("Action", state);
        ImGui::End();
    };
    auto open = [&] { return ImGui::IsPopupOpen(ImHashStr("##ComboPopup", 0, Probe("Action")->id), ImGuiPopupFlags_None); };
    Frames(3, body);
    EXPECT_EQ(state.current, -1);
    EXPECT_FALSE(open());
    EXPECT_NE(DrawnText("Host").find("Fly"), std::string::npos);
    Click(CentreOf("Action"), body);
    ASSERT_TRUE(open());
    // A click elsewhere closes it, for good.
    Click(ImVec2(900, 600), body);
    Frames(3, body);
    EXPECT_FALSE(open());
    // Escape after typing: closed, the text as it was, nothing chosen.
    Click(CentreOf("Action"), body);
    ASSERT_TRUE(open());
    Frame(body); // the field takes the keyboard
    TypeText("Ju");
    Frame(body);
    EXPECT_EQ(state.current, 2) << "the typed text picks its match";
    PressKey(SDL_SCANCODE_ESCAPE, body);
    Frames(3, body);
    EXPECT_FALSE(open());
    EXPECT_STREQ(state.buffer, "Fly");
    EXPECT_EQ(state.current, -1);
    EXPECT_FALSE(reported);
    // Typed to a match and taken with Enter, it stays closed.
    Click(CentreOf("Action"), body);
    Frame(body);
    TypeText("Run");
    Frame(body);
    PressKey(SDL_SCANCODE_RETURN, body);
    Frames(2, body);
    EXPECT_TRUE(reported);
    EXPECT_STREQ(state.buffer, "Run");
    EXPECT_EQ(state.current, 1);
    EXPECT_FALSE(open());
}

TEST_F(ComboTest, FilterComboCutsLongOptionsAtACharacterBoundary) {
    ComboFilterState state;
    // 126 ASCII bytes then "é" (2 bytes): byte 127 would split it.
    std::string longText(126, 'a');
    longText += "\xc3\xa9tail";
    state.options = {"Short", longText};
    std::strcpy(state.buffer, "");
    state.current = 0;
    std::strcpy(state.buffer, "Short");
    auto body = [&] {
        ImGui::SetNextWindowPos(ImVec2(100, 100));
        ImGui::SetNextWindowSize(ImVec2(300, 200));
        ImGui::Begin("Host", nullptr, ImGuiWindowFlags_NoSavedSettings);
        ComboFilter("Action", state);
        ImGui::End();
    };
    Frame(body);
    Click(CentreOf("Action"), body);
    Frames(2, body);
    // Down to the long option: its text goes into the buffer, cut.
    PressKey(SDL_SCANCODE_DOWN, body);
    EXPECT_EQ(state.current, 1);
    EXPECT_EQ(std::strlen(state.buffer), 126u);
    EXPECT_EQ(std::string(state.buffer), std::string(126, 'a'));
}
