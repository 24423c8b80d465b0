// Characters past U+FFFF through Dear ImGui's 16-bit text fields: a field
// that keeps them gives every one back byte for byte, typed, pasted or
// there before; one that does not refuses them with an alert, never
// turning them into U+FFFD.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <utf8.h>

#include "HostFixture.h"
#include "editor/ui/ModalDialog.h"
#include "editor/ui/WideText.h"

using namespace PL;

namespace {

const std::string kGrin = "\xF0\x9F\x98\x80";    // U+1F600
const std::string kParty = "\xF0\x9F\x8E\x89";   // U+1F389
const std::string kShikaru = "\xF0\xA0\xAE\x9F"; // U+20B9F, a kanji of CJK Extension B
const std::string kRu = "\xE3\x82\x8B";          // U+308B
const std::string kReplacement = "\xEF\xBF\xBD"; // U+FFFD

std::string Utf8(char32_t c) {
    std::string out;
    if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
    }
    out += char(0x80 | (c & 0x3F));
    return out;
}

// The code points of a UTF-8 text of well-formed characters.
std::vector<char32_t> CodePoints(const std::string& text) {
    std::vector<char32_t> points;
    for (size_t at = 0; at < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (size_t i = 1; i < length && at + i < text.size(); ++i) c = (c << 6) | (text[at + i] & 0x3F);
        points.push_back(c);
        at += length;
    }
    return points;
}

TEST(WideTextMap, EveryTextComesBackByteForByteWithNoCharacterPastUFFFFInTheField) {
    std::string many;
    for (char32_t c = 0x1F600; c < 0x1F600 + 300; ++c) many += Utf8(c);
    const struct {
        const char* what;
        std::string text;
    } rows[] = {
        {"the emoji line", "emoji = " + kGrin + kParty},
        {"a kanji of Extension B", kShikaru + kRu},
        {"nothing past U+FFFF", "plain text"},
        {"the first stand-ins held by the text", Utf8(0xE700) + Utf8(0xE701) + kGrin + Utf8(0xE702)},
        {"a broken sequence beside one", std::string("\xF0\x9F", 2) + kGrin + "\xFF"},
        {"bytes that start no character beside the stand-ins' own code points",
         Utf8(0xE700) + "\xFF\xC0\x80" + Utf8(0xE701) + "\xED\xA0\x80\xFF"},
        {"three hundred different ones", many},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        WideTextMap map;
        std::string field;
        ASSERT_TRUE(map.ToField(row.text, field));
        EXPECT_FALSE(HoldsWideCharacters(field.c_str()));
        // Every byte that starts no character stands in the field as a
        // character, which ImGui keeps rather than turning into U+FFFD.
        EXPECT_TRUE(utf8::is_valid(field.begin(), field.end())) << field;
        EXPECT_EQ(map.FromField(field), row.text);
        // A stand-in is never a code point the text holds of its own.
        const std::vector<char32_t> own = CodePoints(row.text);
        for (char32_t c : CodePoints(field))
            if (map.IsStandIn(c)) {
                EXPECT_EQ(std::count(own.begin(), own.end(), c), 0) << std::hex << unsigned(c);
            }
    }
}

TEST(WideTextMap, TypedCharactersTakeStandInsUntilTheyRunOutAndNeverOnesOfTheField) {
    WideTextMap map;
    std::string field;
    ASSERT_TRUE(map.ToField("emoji = " + kGrin, field));
    // Typed, the same character takes a stand-in outside the private-use
    // area, which ImGui drops from the keyboard.
    std::string typed;
    ASSERT_TRUE(map.ToField(kGrin, typed, true));
    const std::vector<char32_t> points = CodePoints(typed);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_FALSE(points[0] >= 0xE000 && points[0] <= 0xF8FF) << std::hex << unsigned(points[0]);
    EXPECT_EQ(map.FromField(field + typed), "emoji = " + kGrin + kGrin);
    // A typed code point that stands for a character here is refused.
    const std::string standIn = field.substr(std::strlen("emoji = "));
    EXPECT_FALSE(map.ToField(standIn, typed, true));
    EXPECT_FALSE(map.ToField(typed, typed, true));
    // Forty-one different typed ones fit; the next does not.
    int taken = 1;
    for (char32_t c = 0x1F400; taken < 41; ++c, ++taken) ASSERT_TRUE(map.ToField(Utf8(c), typed, true)) << taken;
    EXPECT_FALSE(map.ToField(kShikaru, typed, true));
    // A text of more different ones than stand-ins is not taken at all.
    std::string huge;
    for (char32_t c = 0x20000; c < 0x20000 + 2400; ++c) huge += Utf8(c);
    WideTextMap other;
    field = "unchanged";
    EXPECT_FALSE(other.ToField(huge, field));
    EXPECT_EQ(field, "unchanged");
}

// Fields drawn through real frames: one that keeps such characters over a
// text, a plain ImGui field, and a fixed buffer of 16 bytes.
class WideFieldTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        HostFrame();
    }
    std::function<void()> Fields() {
        return [this] {
            ui->BeginFrame(view);
            ui->DrawPanes(view);
            ImGui::SetNextWindowPos(ImVec2(400, 300));
            ImGui::SetNextWindowSize(ImVec2(500, 300));
            ImGui::Begin("Fields", nullptr, ImGuiWindowFlags_NoSavedSettings);
            InputTextKeepingWide("##kept", &kept);
            UiProbe::RecordLastItem("input", "kept");
            ImGui::InputText("##plain", plain, sizeof plain);
            UiProbe::RecordLastItem("input", "plain");
            InputTextKeepingWide("##name", name, sizeof name);
            UiProbe::RecordLastItem("input", "name");
            ImGui::End();
            ui->EndFrame();
        };
    }
    // Clicked into, the caret taken to the end.
    void EditAtEnd(const char* field) {
        ClickLabel(field, Fields());
        PressKey(SDL_SCANCODE_END, Fields());
    }
    // Typed as the shell's glue gives typed text to ImGui.
    void Typed(const std::string& text) {
        AddTypedText(text.c_str());
        Frame(Fields());
    }
    void Chord(int key) {
        SetCtrl(true);
        PressKey(key, Fields());
        SetCtrl(false);
    }
    const ModalDialog* Alert() const {
        const ModalDialog* alert = ui->GetModalDialog();
        return alert && alert->open ? alert : nullptr;
    }
    // What ImGui's own clipboard holds (no shell clipboard here).
    static std::string Clipboard() {
        const ImVector<char>& data = GImGui->ClipboardHandlerData;
        return data.empty() ? std::string() : std::string(data.Data);
    }

    std::string kept;
    char plain[64] = "";
    char name[16] = "";
};

TEST_F(WideFieldTest, TypedAtTheEndOfTheEmojiLineEveryCharacterStays) {
    kept = "emoji = " + kGrin + kParty;
    EditAtEnd("kept");
    for (const std::string& typed : {std::string("x"), kGrin, kShikaru}) Typed(typed);
    EXPECT_EQ(kept, "emoji = " + kGrin + kParty + "x" + kGrin + kShikaru);
    // Backspace takes one character, the last, whole.
    PressKey(SDL_SCANCODE_BACKSPACE, Fields());
    EXPECT_EQ(kept, "emoji = " + kGrin + kParty + "x" + kGrin);
    Click(ImVec2(20, 700), Fields()); // elsewhere: the edit ends
    Frames(2, Fields());
    EXPECT_EQ(kept, "emoji = " + kGrin + kParty + "x" + kGrin);
    EXPECT_EQ(kept.find(kReplacement), std::string::npos);
    EXPECT_EQ(Alert(), nullptr);
}

TEST_F(WideFieldTest, AFieldOverATextKeepsBytesThatAreNotUtf8) {
    kept = "ab\xFF\xFE" "cd";
    EditAtEnd("kept");
    PressKey(SDL_SCANCODE_BACKSPACE, Fields());
    EXPECT_EQ(kept, "ab\xFF\xFE" "c");
    PressKey(SDL_SCANCODE_LEFT, Fields());
    PressKey(SDL_SCANCODE_BACKSPACE, Fields());
    EXPECT_EQ(kept, "ab\xFF" "c");
    Typed("x" + kGrin);
    EXPECT_EQ(kept, "ab\xFFx" + kGrin + "c");
    Click(ImVec2(20, 700), Fields());
    Frames(2, Fields());
    EXPECT_EQ(kept, "ab\xFFx" + kGrin + "c");
    EXPECT_EQ(Alert(), nullptr);
}

TEST_F(WideFieldTest, CopiedTheyReachTheClipboardAndPastedTheyStay) {
    kept = kShikaru + kRu + " " + kGrin;
    EditAtEnd("kept");
    Chord(SDL_SCANCODE_A);
    Chord(SDL_SCANCODE_C);
    EXPECT_EQ(Clipboard(), kShikaru + kRu + " " + kGrin);
    PressKey(SDL_SCANCODE_END, Fields());
    Chord(SDL_SCANCODE_V);
    EXPECT_EQ(kept, kShikaru + kRu + " " + kGrin + kShikaru + kRu + " " + kGrin);
    EXPECT_EQ(Alert(), nullptr);
}

TEST_F(WideFieldTest, AFieldThatKeepsNoneRefusesThemWithAnAlert) {
    const struct {
        const char* what;
        bool paste;
    } rows[] = {{"typed", false}, {"pasted", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Click(ImVec2(20, 700), Fields()); // no field edited
        std::strcpy(plain, "");
        EditAtEnd("plain");
        const std::string text = "a" + kGrin + "b";
        if (row.paste) {
            ImGui::SetClipboardText(text.c_str());
            Chord(SDL_SCANCODE_V);
        } else {
            Typed(text);
        }
        EXPECT_STREQ(plain, "ab") << "left out, not replaced";
        EXPECT_EQ(Alert(), nullptr) << "not while the edit goes on";
        Click(ImVec2(20, 700), Fields()); // elsewhere: the edit ends
        const ModalDialog* alert = Alert();
        ASSERT_NE(alert, nullptr);
        EXPECT_NE(alert->GetDetail().find("U+1F600"), std::string::npos) << alert->GetDetail();
        ui->GetModalDialog()->open = false;
        Frames(2, Fields());
    }
}

TEST_F(WideFieldTest, AFixedBufferTakesACharacterWholeOrNotAtAll) {
    std::strcpy(name, "abcdefghij");
    EditAtEnd("name");
    Typed(kGrin);
    EXPECT_EQ(std::string(name), "abcdefghij" + kGrin);
    EXPECT_EQ(Alert(), nullptr);
    // Four more bytes would not fit the 15 the buffer holds: left out; the
    // edit goes on, and what was left out is said once it ends.
    Typed(kParty);
    EXPECT_EQ(std::string(name), "abcdefghij" + kGrin);
    Typed("k");
    EXPECT_EQ(std::string(name), "abcdefghij" + kGrin + "k");
    EXPECT_LT(std::strlen(name), sizeof name);
    EXPECT_EQ(Alert(), nullptr);
    Click(ImVec2(20, 700), Fields());
    ASSERT_NE(Alert(), nullptr);
    EXPECT_NE(Alert()->GetDetail().find("U+1F389"), std::string::npos) << Alert()->GetDetail();
}

// A nearly full 16-byte field: what is typed or pasted at its start, middle
// or end goes in while it fits, and what does not fit is left out whole
// with an alert; the field's own text stays byte for byte.
TEST_F(WideFieldTest, ANearlyFullBufferLeavesOutWhatDoesNotFitAndKeepsItsOwnText) {
    const struct {
        const char* what;
        std::string text;
        int caret; // characters from the start; -1: the end
        std::string input;
        bool paste;
        std::string after;
        const char* leftOut; // in the alert, or null: none
    } rows[] = {
        {"typed at the start", "abcdefghijkl", 0, kGrin, false, "abcdefghijkl", "U+1F600"},
        {"typed in the middle", "abcdefghijkl", 4, kGrin, false, "abcdefghijkl", "U+1F600"},
        {"typed at the end", "abcdefghijkl", -1, kGrin, false, "abcdefghijkl", "U+1F600"},
        {"two pasted at the start", "abcdefgh", 0, kGrin + kGrin, true, kGrin + "abcdefgh", "U+1F600"},
        {"two pasted in the middle", "abcdefgh", 4, kGrin + kGrin, true, "abcd" + kGrin + "efgh", "U+1F600"},
        {"two pasted at the end", "abcdefgh", -1, kGrin + kGrin, true, "abcdefgh" + kGrin, "U+1F600"},
        {"one that just fits", "abcdefghijk", 0, kShikaru, false, kShikaru + "abcdefghijk", nullptr},
        {"pasted after a kept one, cut before the first that does not fit", kGrin + "abcdefgh", -1, "xyz" + kParty + "w",
         true, kGrin + "abcdefghxyz", "U+1F389, U+0077"},
        {"typed beside a kept one until full", kGrin + "abcdefgh", 1, "xyzw", false, kGrin + "xyzabcdefgh", "U+0077"},
        // The field's own room counts a stand-in a byte less than its character: the paste is cut for the
        // field, then again for the buffer, and the alert lists all it left out in the order it came.
        {"pasted into a nearly full one, cut twice", kGrin + "abcdefgh", -1, kParty + "wv", true, kGrin + "abcdefgh",
         "U+1F389, U+0077, U+0076"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Click(ImVec2(20, 700), Fields()); // no field edited
        ASSERT_LT(row.text.size(), sizeof name);
        std::memcpy(name, row.text.c_str(), row.text.size() + 1);
        EditAtEnd("name");
        if (row.caret >= 0) {
            PressKey(SDL_SCANCODE_HOME, Fields());
            for (int i = 0; i < row.caret; ++i) PressKey(SDL_SCANCODE_RIGHT, Fields());
        }
        if (row.paste) {
            ImGui::SetClipboardText(row.input.c_str());
            Chord(SDL_SCANCODE_V);
        } else {
            Typed(row.input);
        }
        EXPECT_EQ(std::string(name), row.after);
        // The field shows what it holds: Backspace takes the character
        // before the caret, End the last.
        PressKey(SDL_SCANCODE_END, Fields());
        PressKey(SDL_SCANCODE_BACKSPACE, Fields());
        const std::vector<char32_t> points = CodePoints(row.after);
        const size_t last = row.after.size() - (points.back() > 0xFFFF ? 4 : 1);
        EXPECT_EQ(std::string(name), row.after.substr(0, last)) << "the field's view and its text agree";
        Click(ImVec2(20, 700), Fields()); // the edit ends
        const ModalDialog* alert = Alert();
        if (!row.leftOut) {
            EXPECT_EQ(alert, nullptr) << alert->GetDetail();
            continue;
        }
        ASSERT_NE(alert, nullptr);
        EXPECT_NE(alert->GetDetail().find(row.leftOut), std::string::npos) << alert->GetDetail();
        ui->GetModalDialog()->open = false;
        Frames(2, Fields());
    }
}

} // namespace
