// Fixed buffers at their smallest and one byte from full.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "HostFixture.h"
#include "editor/ui/ModalDialog.h"
#include "editor/ui/WideText.h"

using namespace PL;

namespace {

const std::string kGrin = "\xF0\x9F\x98\x80"; // U+1F600
const std::string kRu = "\xE3\x82\x8B";       // U+308B

class WideBufferExtremesTest : public HostTest {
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
            InputTextKeepingWide("##buf", storage, size);
            UiProbe::RecordLastItem("input", "buf");
            ImGui::End();
            ui->EndFrame();
        };
    }
    const ModalDialog* Alert() const {
        const ModalDialog* alert = ui->GetModalDialog();
        return alert && alert->open ? alert : nullptr;
    }
    char storage[32] = "";
    size_t size = 1;
};

TEST_F(WideBufferExtremesTest, SmallAndNearlyFullBuffersNeverOverflowAndSayWhatWasLeftOut) {
    const struct {
        const char* what;
        size_t size;
        std::string text;
        std::string typed;
        bool paste;
        std::string after;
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
        Click(ImVec2(20, 700), Fields());
        if (ui->GetModalDialog()) ui->GetModalDialog()->open = false;
        Frames(2, Fields());
        std::memset(storage, 0x5A, sizeof storage); // guard bytes past the buffer
        size = row.size;
        std::memcpy(storage, row.text.c_str(), row.text.size() + 1);
        ClickLabel("buf", Fields());
        PressKey(SDL_SCANCODE_END, Fields());
        if (row.paste) {
            ImGui::SetClipboardText(row.typed.c_str());
            SetCtrl(true);
            PressKey(SDL_SCANCODE_V, Fields());
            SetCtrl(false);
        } else {
            AddTypedText(row.typed.c_str());
            Frame(Fields());
        }
        const std::string now(storage, strnlen(storage, row.size));
        EXPECT_EQ(now, row.after);
        EXPECT_LT(strnlen(storage, row.size), row.size) << "terminated within the buffer";
        for (size_t i = row.size; i < sizeof storage; ++i) ASSERT_EQ(storage[i], 0x5A) << "written past at " << i;
        Click(ImVec2(20, 700), Fields());
        EXPECT_EQ(Alert() != nullptr, row.told) << (Alert() ? Alert()->GetDetail() : std::string("no alert"));
    }
}

} // namespace
