// Fixed buffers at their smallest and one byte from full, and over text
// that is not UTF-8.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "HostFixture.h"
#include "editor/ui/ModalDialog.h"
#include "editor/ui/WideText.h"

using namespace PL;

namespace {

// Drives one text field over the first size bytes of a 32-byte array and compares the array byte
// for byte after typing, pasting, deleting and undoing. Each test walks a table: it ends the
// previous edit with a click elsewhere, closes an alert left open, rewrites storage and size, then
// clicks into the field and plays the row's input. That order matters, because ImGui works on its
// own copy of the text while a field is active. Bytes from size on are filled with 0x5A, so a
// write beyond the buffer shows. Alerts are looked for only after the edit has ended.
const std::string kGrin = "\xF0\x9F\x98\x80"; // U+1F600
// Three bytes in UTF-8 but within 16 bits, so it tests the room in the buffer without being a
// character past U+FFFF.
const std::string kRu = "\xE3\x82\x8B";       // U+308B

class WideBufferExtremesTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        HostFrame();
    }
    // The callback captures this and reads size and storage anew each frame, so a row's changes
    // show in the next one. Calling Fields() again makes a new function but the same window and
    // id, hence the same field to ImGui.
    std::function<void()> Fields() {
        return [this] {
            ui->BeginFrame(view);
            ui->DrawPanes(view);
            ImGui::SetNextWindowPos(ImVec2(400, 300));
            ImGui::SetNextWindowSize(ImVec2(500, 300));
            ImGui::Begin("Fields", nullptr, ImGuiWindowFlags_NoSavedSettings);
            InputTextKeepingWide("##buf", storage, size);
            // Has to follow the field directly, as it records the last item drawn; "buf" is the
            // label the tests click.
            UiProbe::RecordLastItem("input", "buf");
            ImGui::End();
            ui->EndFrame();
        };
    }
    // A dialog that has been closed may still be there, so only an open one counts.
    const ModalDialog* Alert() const {
        const ModalDialog* alert = ui->GetModalDialog();
        return alert && alert->open ? alert : nullptr;
    }
    // No row's size may exceed these 32 bytes; where size is 32 no filled bytes are left to check.
    char storage[32] = "";
    size_t size = 1;
};

TEST_F(WideBufferExtremesTest, SmallAndNearlyFullBuffersNeverOverflowAndSayWhatWasLeftOut) {
    // Size counts the terminator. Size 5 takes the four-byte emoji into an empty field (4 + 1),
    // but not after one letter (1 + 4 + 1 = 6). Size 6 holding "ab" would need 7 for the first of
    // two pasted ones, so neither goes in.
    const struct {
        const char* what;
        size_t size;
        std::string text;
        std::string typed;
        bool paste;
        std::string after;
        // Whether an alert is expected once the edit has ended. Pasting an empty text leaves
        // nothing out, so it raises none even at size 1.
        bool told;
    } rows[] = {
        {"size 1, empty, a letter", 1, "", "a", false, "", true},
        {"size 1, empty, a wide one", 1, "", kGrin, false, "", true},
        {"size 2, empty, a wide one", 2, "", kGrin, false, "", true},
        {"size 2, empty, a letter then a wide one", 2, "", "a" + kGrin, true, "a", true},
        {"size 5, one byte used, a wide one", 5, "a", kGrin, false, "a", true},
        {"size 5, empty, a wide one just fits", 5, "", kGrin, false, kGrin, false},
        {"size 5, a wide one, then a letter", 5, kGrin, "a", false, kGrin, true},
        {"size 4, two bytes used, a three-byte one", 4, "ab", kRu, false, "ab", true},
        {"size 1, a pasted empty text", 1, "", "", true, "", false},
        {"size 6, two used, two wide pasted", 6, "ab", kGrin + kGrin, true, "ab", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Ends any edit still open before storage is touched; an alert that this raises is closed
        // next, so it cannot count for the new row.
        Click(ImVec2(20, 700), Fields());
        if (ui->GetModalDialog()) ui->GetModalDialog()->open = false;
        Frames(2, Fields());
        std::memset(storage, 0x5A, sizeof storage); // guard bytes past the buffer
        size = row.size;
        // The terminator is copied too; at size 1 it is the only byte written.
        std::memcpy(storage, row.text.c_str(), row.text.size() + 1);
        ClickLabel("buf", Fields());
        PressKey(SDL_SCANCODE_END, Fields());
        if (row.paste) {
            ImGui::SetClipboardText(row.typed.c_str());
            // Ctrl is held for the V alone, so that later keys arrive plain.
            SetCtrl(true);
            PressKey(SDL_SCANCODE_V, Fields());
            SetCtrl(false);
        } else {
            AddTypedText(row.typed.c_str());
            Frame(Fields());
        }
        // strnlen stops at the row's size: a missing terminator gives a length equal to size and
        // fails the check below instead of reading on into the filled bytes.
        const std::string now(storage, strnlen(storage, row.size));
        EXPECT_EQ(now, row.after);
        EXPECT_LT(strnlen(storage, row.size), row.size) << "terminated within the buffer";
        for (size_t i = row.size; i < sizeof storage; ++i) ASSERT_EQ(storage[i], 0x5A) << "written past at " << i;
        // What was left out is told when the edit ends, so the field must be left before the alert
        // is looked for.
        Click(ImVec2(20, 700), Fields());
        EXPECT_EQ(Alert() != nullptr, row.told) << (Alert() ? Alert()->GetDetail() : std::string("no alert"));
    }
}

// A name another program wrote may hold bytes that start no character: the
// field keeps each one as it is, and a key that removes a character removes
// one such byte alone.
TEST_F(WideBufferExtremesTest, InvalidBytesStayAsTheyAreAndAKeyRemovesOneAlone) {
    const std::string kReplacement = "\xEF\xBF\xBD"; // U+FFFD, a real character here
    // The literals are split after an escape, as in "\xFE" "cd", because c and d are hexadecimal
    // digits and would otherwise be read as part of it.
    const struct {
        const char* what;
        size_t size;
        std::string text;
        // An invalid byte counts as one character. In ab FF FE cd, caret 4 stands after FE, so
        // Backspace there leaves ab FF cd.
        int caret; // characters from the start; -1: the end
        int key;   // 0: none, the field is only clicked into and left
        // Typed after the key. With size 8 and six bytes held, "xy" gets only its x in and the
        // alert follows; if Backspace has first removed a byte, five are held, both letters fit
        // and no alert is expected.
        std::string typed;
        std::string after;
        bool told;
    } rows[] = {
        {"in the middle, Backspace at the end", 8, "ab\xFF\xFE" "cd", -1, SDL_SCANCODE_BACKSPACE, "", "ab\xFF\xFE" "c", false},
        {"in the middle, Backspace after one", 8, "ab\xFF\xFE" "cd", 4, SDL_SCANCODE_BACKSPACE, "", "ab\xFF" "cd", false},
        {"in the middle, Delete before one", 8, "ab\xFF\xFE" "cd", 2, SDL_SCANCODE_DELETE, "", "ab\xFE" "cd", false},
        {"at the start, Backspace after the first", 8, "\xFF\xFE" "abcd", 1, SDL_SCANCODE_BACKSPACE, "", "\xFE" "abcd", false},
        {"at the start, Backspace at the end", 8, "\xFF\xFE" "abcd", -1, SDL_SCANCODE_BACKSPACE, "", "\xFF\xFE" "abc", false},
        {"at the end, Backspace at the end", 8, "abcd\xFF\xFE", -1, SDL_SCANCODE_BACKSPACE, "", "abcd\xFF", false},
        {"only clicked into", 8, "ab\xFF\xFE" "cd", -1, 0, "", "ab\xFF\xFE" "cd", false},
        {"full, Backspace at the end", 8, "ab\xFF\xFE" "cde", -1, SDL_SCANCODE_BACKSPACE, "", "ab\xFF\xFE" "cd", false},
        {"full, Backspace after one", 8, "ab\xFF\xFE" "cde", 3, SDL_SCANCODE_BACKSPACE, "", "ab\xFE" "cde", false},
        {"one byte from full, a letter typed at the start", 8, "ab\xFF\xFE" "cd", 0, 0, "x", "xab\xFF\xFE" "cd", false},
        {"one byte from full, two letters typed in the middle", 8, "ab\xFF\xFE" "cd", 3, 0, "xy", "ab\xFFx\xFE" "cd", true},
        {"one byte from full, Backspace then two letters", 8, "ab\xFF\xFE" "cd", 3, SDL_SCANCODE_BACKSPACE, "xy",
         "abxy\xFE" "cd", false},
        {"a broken sequence, an encoded surrogate and an overlong zero", 16,
         "\xE2\x82" "a\xED\xA0\x80" "b\xC0\x80", -1, SDL_SCANCODE_BACKSPACE, "", "\xE2\x82" "a\xED\xA0\x80" "b\xC0", false},
        {"beside a real U+FFFD, which Backspace takes whole", 16, "a\xFF" + kReplacement, -1, SDL_SCANCODE_BACKSPACE, "",
         "a\xFF", false},
        {"beside a character past U+FFFF", 16, "\xFF" + kGrin + "\xFE", 2, SDL_SCANCODE_BACKSPACE, "", "\xFF\xFE", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Click(ImVec2(20, 700), Fields());
        if (ui->GetModalDialog()) ui->GetModalDialog()->open = false;
        Frames(2, Fields());
        std::memset(storage, 0x5A, sizeof storage);
        size = row.size;
        // Guards the copy below: the text and its terminator must fit the row's size.
        ASSERT_LT(row.text.size(), row.size);
        std::memcpy(storage, row.text.c_str(), row.text.size() + 1);
        ClickLabel("buf", Fields());
        PressKey(SDL_SCANCODE_END, Fields());
        // Home and then one Right per character gives a known caret, wherever the click put it.
        // With FF, the emoji and FE, two steps stand after the emoji, and Backspace takes its four
        // bytes at once.
        if (row.caret >= 0) {
            PressKey(SDL_SCANCODE_HOME, Fields());
            for (int i = 0; i < row.caret; ++i) PressKey(SDL_SCANCODE_RIGHT, Fields());
        }
        // Checked before any edit, so a change made merely by opening the field or moving the
        // caret is not blamed on the key.
        EXPECT_EQ(std::string(storage), row.text) << "the field holds its text as it was";
        if (row.key) PressKey(row.key, Fields());
        if (!row.typed.empty()) {
            AddTypedText(row.typed.c_str());
            Frame(Fields());
        }
        EXPECT_EQ(std::string(storage), row.after);
        for (size_t i = row.size; i < sizeof storage; ++i) ASSERT_EQ(storage[i], 0x5A) << "written past at " << i;
        // The text is compared again after the field is left, since a field could still write its
        // buffer as it loses focus.
        Click(ImVec2(20, 700), Fields()); // the edit ends
        Frames(2, Fields());
        EXPECT_EQ(std::string(storage), row.after) << "as it was left";
        EXPECT_EQ(Alert() != nullptr, row.told) << (Alert() ? Alert()->GetDetail() : std::string("no alert"));
    }
}


// ImGui keeps a field's undo steps when its edit ends, for the next edit of
// the same field, which may open on another text (the next object's name in
// the Inspector): Ctrl+Z there took a character out of that text at the old
// place, and over a shorter text stopped the editor on ImGui's assertion. An
// edit's Ctrl+Z undoes only its own steps, and the last one gives back the
// text it opened with, of invalid bytes and characters past U+FFFF too.
TEST_F(WideBufferExtremesTest, CtrlZUndoesOnlyTheEditsOfTheFieldsOwnEdit) {
    // Both texts go through the same field in turn: first is edited and left with undo steps
    // behind it, then second is opened and undone.
    const struct {
        const char* what;
        size_t size;
        std::string first;
        std::string second;
        int key; // pressed in the second edit before Ctrl+Z twice
    } rows[] = {
        {"a longer name", 32, "Door", "A much longer name", 0},
        {"a shorter name", 32, "A much longer name", "Door", 0},
        {"invalid bytes first", 32, "\xFF" "Door\xFE", "A much longer name", 0},
        {"invalid bytes after", 32, "Door", "Lamp \xFF\xFE\xE2 ok", 0},
        {"past U+FFFF", 32, kGrin + "Door" + kGrin, "Key" + kGrin + "s", 0},
        {"one byte from full, Backspace", 5, "ab\xFF", "\xFF\xC3\x80\xFE", SDL_SCANCODE_BACKSPACE},
        {"full, all taken out", 5, "\xFE", "\xFF\xC3\x80\xFE", SDL_SCANCODE_DELETE},
    };
    // Reads the current row's storage and size through Fields(), so it can be shared by all rows.
    const auto ctrlZ = [&] {
        SetCtrl(true);
        PressKey(SDL_SCANCODE_Z, Fields());
        SetCtrl(false);
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        size = row.size;
        // Done once per row, not per text, so the bytes past size are watched across both edits.
        std::memset(storage, 0x5A, sizeof storage);
        // Pointers, so that the first pass is told by address even if both texts were equal.
        for (const std::string* text : {&row.first, &row.second}) {
            Click(ImVec2(20, 700), Fields()); // the edit before ends
            if (ui->GetModalDialog()) ui->GetModalDialog()->open = false;
            Frames(2, Fields());
            std::memcpy(storage, text->c_str(), text->size() + 1);
            // The new text is drawn while no edit is open, so that the click that follows starts
            // an edit on it.
            Frames(2, Fields());
            ClickLabel("buf", Fields());
            PressKey(SDL_SCANCODE_END, Fields());
            if (text == &row.first) {
                // An edit of two steps: one character in, one out.
                AddTypedText("x");
                Frame(Fields());
                // "Door" becomes "Doorx"; with the caret moved before the x, Backspace takes the r
                // and leaves "Doox".
                PressKey(SDL_SCANCODE_LEFT, Fields());
                PressKey(SDL_SCANCODE_BACKSPACE, Fields());
                // The first edit is left open on purpose: the click at the top of the next pass
                // ends it.
                continue;
            }
            if (row.key) {
                if (row.key == SDL_SCANCODE_DELETE) {
                    // Ctrl+A selects the whole text, so Delete empties the field in a single step.
                    SetCtrl(true);
                    PressKey(SDL_SCANCODE_A, Fields());
                    SetCtrl(false);
                }
                PressKey(row.key, Fields());
                // Makes sure the key did change something; otherwise the undo check below would
                // pass without undoing anything.
                EXPECT_NE(std::string(storage), row.second);
            }
            // Twice, as the first edit had two steps. Rows without a key have nothing of their own
            // to undo, and the others have one step, so the extra presses must leave the text
            // alone.
            ctrlZ();
            ctrlZ();
            EXPECT_EQ(std::string(storage), row.second);
            for (size_t i = row.size; i < sizeof storage; ++i) ASSERT_EQ(storage[i], 0x5A) << "written past at " << i;
        }
        Click(ImVec2(20, 700), Fields());
        Frames(2, Fields());
        EXPECT_EQ(std::string(storage), row.second) << "as it was left";
    }
}

} // namespace
