// The alert popup: its buttons, their order and results, its size and place,
// its text, and a callback that shows the next alert.
#include <gtest/gtest.h>

#include "GivenBackText.h"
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

// Hung from the host's top edge, under the menu bar, so the middle of the
// stage (where a scene's objects usually are) stays in sight behind it.
TEST_F(AlertTest, SizedAndHungFromTheHostsTopClearOfItsMiddle) {
    ui->ShowModal("Sized", "OK", nullptr);
    HostFrame();
    HostFrame();
    ImGuiWindow* popup = ImGui::FindWindowByName("Alert");
    ASSERT_NE(popup, nullptr);
    EXPECT_FLOAT_EQ(popup->Size.x, 400.0f);
    EXPECT_FLOAT_EQ(popup->Size.y, 120.0f);
    EXPECT_FLOAT_EQ(popup->Pos.x, (kWidth - 400.0f) / 2);
    EXPECT_FLOAT_EQ(popup->Pos.y, ui->GetHostTopLeft().y);
    EXPECT_FALSE(popup->Rect().Contains(ui->GetHostCentre()));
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

// The window of that name was drawn, and seen, in the last frame.
static bool Shown(const char* name) {
    const ImGuiWindow* window = ImGui::FindWindowByName(name);
    return window && window->Active && !window->Hidden;
}

// Alerts raised while one is up wait behind it in the order they came, each
// keeping its own detail, buttons and answer; the same words raised again
// while they are up are shown once.
TEST_F(AlertTest, AlertsRaisedWhileOneIsUpWaitTheirTurnInOrder) {
    std::vector<std::string> answers;
    ui->ShowModal("First", "OK", [&](int32_t i) { answers.push_back("first " + std::to_string(i)); });
    HostFrame();
    HostFrame();
    ui->ShowModal("Second", "Keep", [&](int32_t i) { answers.push_back("second " + std::to_string(i)); });
    ui->SetModalDetail("The second's detail.");
    ui->AddModalButton("Drop");
    ui->ShowModal("Third", "OK", nullptr);
    ui->ShowModal("Third", "OK", nullptr);
    ui->ShowModal("Fourth", "OK", nullptr);
    EXPECT_EQ(ui->GetModalDialog()->GetWaitingCount(), 5u);
    const struct {
        const char* shown;
        const char* press;
    } turns[] = {{"First", "OK"}, {"Second", "Drop"}, {"Third", "OK"}, {"Fourth", "OK"}};
    for (const auto& turn : turns) {
        SCOPED_TRACE(turn.shown);
        HostFrame();
        HostFrame();
        ASSERT_TRUE(Shown("Alert"));
        const std::string drawn = DrawnText("Alert");
        EXPECT_NE(drawn.find(turn.shown), std::string::npos) << drawn;
        for (const char* other : {"First", "Second", "Third", "Fourth"}) {
            if (std::string(other) != turn.shown) {
                EXPECT_EQ(drawn.find(other), std::string::npos) << drawn;
            }
        }
        if (std::string(turn.shown) == "Second") {
            EXPECT_NE(drawn.find("Thesecond'sdetail."), std::string::npos) << drawn;
        }
        Press(turn.press);
    }
    EXPECT_EQ(answers, (std::vector<std::string>{"first 0", "second 1"}));
    EXPECT_FALSE(ui->GetModalDialog()->open);
    HostFrame();
    EXPECT_FALSE(Shown("Alert"));
}

// An alert raised after the alert's pane has drawn in a frame (by a pane
// drawn later, or by a command run after the panes) keeps the editor drawing
// until it is on the screen, and then lets it rest.
TEST_F(AlertTest, AnAlertRaisedLateInAFrameIsDrawnBeforeTheEditorRests) {
    HostFrame();
    HostFrame();
    EXPECT_FALSE(ui->WantsFrames());
    bool raise = true;
    Frame([&] {
        Body()();
        if (raise) ui->ShowModal("Raised after the panes", "OK", nullptr);
        raise = false;
    });
    int frames = 0;
    while (ui->WantsFrames() && frames < 20) {
        HostFrame();
        ++frames;
    }
    EXPECT_LT(frames, 20) << "the editor never rests";
    EXPECT_TRUE(Shown("Alert")) << "rested before the alert was drawn";
    EXPECT_NE(DrawnText("Alert").find("Raisedafterthepanes"), std::string::npos);
    Press("OK");
    EXPECT_FALSE(ui->GetModalDialog()->open);
}

// The About popup and an alert take turns, whichever came first: neither
// closes the other, and each is drawn alone until it is answered.
TEST_F(AlertTest, AboutAndAnAlertTakeTurns) {
    Pane* about = ui->GetPane(EditorUI::kAboutPane);
    ASSERT_NE(about, nullptr);
    const char* aboutTitle = "About Plotloom";
    for (const bool aboutFirst : {true, false}) {
        SCOPED_TRACE(aboutFirst ? "About, then an alert" : "an alert, then About");
        if (aboutFirst) about->open = true;
        else ui->ShowModal("Told first", "OK", nullptr);
        HostFrame();
        HostFrame();
        if (aboutFirst) ui->ShowModal("Told first", "OK", nullptr);
        else about->open = true;
        for (int i = 0; i < 4; ++i) {
            HostFrame();
            EXPECT_NE(Shown(aboutTitle), Shown("Alert")) << "one at a time, frame " << i;
        }
        EXPECT_TRUE(Shown(aboutFirst ? aboutTitle : "Alert"));
        if (aboutFirst) Click(CentreOf("OK!"), Body());
        else Press("OK");
        HostFrame();
        HostFrame();
        EXPECT_TRUE(Shown(aboutFirst ? "Alert" : aboutTitle)) << "the second once the first is answered";
        if (aboutFirst) Press("OK");
        else Click(CentreOf("OK!"), Body());
        HostFrame();
        EXPECT_FALSE(about->open);
        EXPECT_FALSE(ui->GetModalDialog()->open);
        EXPECT_FALSE(Shown(aboutTitle) || Shown("Alert"));
    }
}

// An alert raised every frame while it is up fills the line of alerts; an
// alert with other words raised then, a question or one for no answer, is
// still shown once the flood's is answered, and a question's answer comes
// back: a save's "Replace" let go stopped the save unseen.
TEST_F(AlertTest, AnAlertRaisedBehindAFloodOfOneAlertIsStillShown) {
    for (const bool question : {true, false}) {
        SCOPED_TRACE(question ? "a question" : "an alert for no answer");
        std::vector<int32_t> answers;
        for (size_t i = 0; i < ModalDialog::kMostWaiting + 10; ++i) {
            ui->ShowModal("Raised every frame", "OK", nullptr);
            HostFrame();
        }
        EXPECT_LE(ui->GetModalDialog()->GetWaitingCount(), ModalDialog::kMostWaiting);
        if (question) {
            ui->ShowModal("Replace the file?", "Replace", [&](int32_t i) { answers.push_back(i); });
            ui->AddModalButton("Cancel");
        } else {
            ui->ShowModal("Unable to save the scene.", "OK", nullptr);
        }
        ui->ShowModal("Raised every frame", "OK", nullptr);
        HostFrame();
        HostFrame();
        Press("OK");
        HostFrame();
        HostFrame();
        ASSERT_TRUE(ui->GetModalDialog()->open);
        const char* next = question ? "Replace the file?" : "Unable to save the scene.";
        EXPECT_EQ(ui->GetModalDialog()->GetMessage(), next);
        Press(question ? "Replace" : "OK");
        EXPECT_EQ(answers, question ? std::vector<int32_t>{0} : std::vector<int32_t>{});
        // The flood's last, raised after it.
        HostFrame();
        HostFrame();
        Press("OK");
        EXPECT_FALSE(ui->GetModalDialog()->open);
    }
}

// A typed text of some tens of kilobytes (characters past U+FFFF among it)
// comes back whole, in the box, the log and on the clipboard: the box draws
// only the lines it shows.
TEST_F(AlertTest, ATypedTextOfTensOfKilobytesIsGivenBackWhole) {
    ModalDialog* alert = ui->GetModalDialog();
    ASSERT_NE(alert, nullptr);
    const AlertDriver driver{[&] { HostFrame(); }, [&](const ImVec2& at) { Click(at, Body()); }};
    for (const size_t length : {size_t(40000), size_t(1) << 20}) {
        SCOPED_TRACE(length);
        const std::string typed = LongTypedText(length);
        Log().clear();
        ui->SayTextNotStored("Its field was gone.", typed.c_str());
        ExpectTypedTextGivenBackWhole(*alert, typed, driver, Log());
        Press("OK");
        EXPECT_FALSE(alert->open);
    }
}

// A typed text of no bytes is given back as what it is: the alert promises
// no box below and no Copy button that it does not show.
TEST_F(AlertTest, ATypedTextOfNoBytesPromisesNoBoxItDoesNotShow) {
    ModalDialog* alert = ui->GetModalDialog();
    ASSERT_NE(alert, nullptr);
    ui->SayTextNotStored("Its field was gone.", "");
    HostFrame();
    HostFrame();
    ASSERT_TRUE(alert->open);
    EXPECT_EQ(alert->GetText(), "");
    const bool promised = alert->GetDetail().find("Copy") != std::string::npos;
    EXPECT_FALSE(promised && Probe("Alert/Copy") == nullptr)
        << "the detail promises a text below and a Copy button, and neither is shown: " << alert->GetDetail();
    Press("OK");
}
