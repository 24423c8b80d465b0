// The alert popup: its buttons, their order and results, its size and place,
// its text, and a callback that shows the next alert.
#include <gtest/gtest.h>

#include "HostFixture.h"
#include "editor/ui/ModalDialog.h"

using namespace PL;

class AlertTest : public HostTest {
protected:
    // Presses the alert's button of that label.
    void Press(const std::string& label) {
        const ImVec2 at = CentreOf("Alert/" + label);
        ASSERT_GE(at.x, 0.0f) << label << " is not shown";
        Click(at, Body());
    }
};

TEST_F(AlertTest, FirstAddedButtonSitsAtTheRightEdge) {
    std::vector<int> results;
    ui->ShowModal("Delete the scene?", "Delete", [&](int32_t i) { results.push_back(i); });
    ui->AddModalButton("Cancel");
    HostFrame();
    HostFrame();
    const UiProbeItem* del = Probe("Alert/Delete");
    const UiProbeItem* cancel = Probe("Alert/Cancel");
    ASSERT_NE(del, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_LT(cancel->rect.Min.x, del->rect.Min.x);
    ImGuiWindow* popup = ImGui::FindWindowByName("Alert");
    ASSERT_NE(popup, nullptr);
    EXPECT_NEAR(del->rect.Max.x, popup->Pos.x + popup->Size.x - ImGui::GetStyle().WindowPadding.x, 1.0f);
    EXPECT_FLOAT_EQ(del->rect.GetWidth(), ModalDialog::kButtonWidth);
    Press("Cancel");
    EXPECT_EQ(results, std::vector<int>{1});
    EXPECT_FALSE(ui->GetModalDialog()->open);
    ui->ShowModal("Delete the scene?", "Delete", [&](int32_t i) { results.push_back(i); });
    ui->AddModalButton("Cancel");
    HostFrame();
    HostFrame();
    Press("Delete");
    EXPECT_EQ(results, (std::vector<int>{1, 0}));
}

TEST_F(AlertTest, NoButtonsGetsOkWhichGivesZero) {
    std::vector<int> results;
    ModalDialog* dialog = ui->GetModalDialog();
    dialog->Setup("Nothing to choose", [&](int32_t i) { results.push_back(i); });
    dialog->open = true;
    HostFrame();
    HostFrame();
    EXPECT_EQ(dialog->GetButtons(), std::vector<std::string>{"OK"});
    Press("OK");
    EXPECT_EQ(results, std::vector<int>{0});
}

TEST_F(AlertTest, SizedAndCentredOnTheHost) {
    ui->ShowModal("Sized", "OK", nullptr);
    HostFrame();
    HostFrame();
    ImGuiWindow* popup = ImGui::FindWindowByName("Alert");
    ASSERT_NE(popup, nullptr);
    EXPECT_FLOAT_EQ(popup->Size.x, 400.0f);
    EXPECT_FLOAT_EQ(popup->Size.y, 120.0f);
    EXPECT_FLOAT_EQ(popup->Pos.x, (kWidth - 400.0f) / 2);
    EXPECT_FLOAT_EQ(popup->Pos.y, (kHeight - 120.0f) / 2);
    Press("OK"); // an empty callback is fine
    EXPECT_FALSE(ui->GetModalDialog()->open);
}

TEST_F(AlertTest, MessageIsShownAsItStands) {
    ui->ShowModal("100%d done %s %n", "OK", nullptr);
    ui->SetModalDetail("detail %x");
    HostFrame();
    HostFrame();
    const std::string drawn = DrawnText("Alert");
    EXPECT_NE(drawn.find("100%ddone%s%n"), std::string::npos) << "drawn: " << drawn;
    EXPECT_NE(drawn.find("detail%x"), std::string::npos) << "drawn: " << drawn;
}

TEST_F(AlertTest, CallbackThatShowsAnotherAlertRunsAfterTheButtons) {
    std::vector<std::string> seen;
    ui->ShowModal("First", "Yes", [&](int32_t i) {
        seen.push_back("first " + std::to_string(i));
        ui->ShowModal("Second", "Keep", [&](int32_t j) { seen.push_back("second " + std::to_string(j)); });
        ui->AddModalButton("Drop");
    });
    ui->AddModalButton("No");
    ui->AddModalButton("Maybe");
    HostFrame();
    HostFrame();
    Press("Maybe");
    EXPECT_EQ(seen, std::vector<std::string>{"first 2"});
    EXPECT_TRUE(ui->GetModalDialog()->open);
    EXPECT_EQ(ui->GetModalDialog()->GetMessage(), "Second");
    EXPECT_EQ(ui->GetModalDialog()->GetButtons(), (std::vector<std::string>{"Keep", "Drop"}));
    HostFrame();
    HostFrame();
    Press("Drop");
    EXPECT_EQ(seen, (std::vector<std::string>{"first 2", "second 1"}));
}
