// The alert popup: its buttons, their order and results, its size and place
// in a window of any size, its text, the keys that answer it, and a callback
// that shows the next alert.
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <iterator>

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
    const std::string drawn = DrawnTextWithin("Alert");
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
        const std::string drawn = DrawnTextWithin("Alert");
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
    EXPECT_NE(DrawnTextWithin("Alert").find("Raisedafterthepanes"), std::string::npos);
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

// A path of at least `length` bytes, of folders with ordinary names.
static std::string DeepPath(size_t length) {
    std::string path = "/home/author/Projects";
    for (int i = 1; path.size() < length; ++i) path += "/Scenes of chapter " + std::to_string(i);
    return path + "/Main.pls";
}

// Whatever its words and the window's size (down to one smaller than the
// alert's least size), the alert lies inside the window, its words scroll
// between its top and its row of buttons, and every button is on the screen
// and answers, clicked or by its key: a message or detail naming a long path
// made the alert as tall as its words, its buttons below the window, and
// nothing answered it.
TEST_F(AlertTest, AnAlertFitsTheWindowItsWordsScrollAndItIsAnswered) {
    const std::string kb = DeepPath(1024), deep = DeepPath(3000);
    const struct {
        const char* what;
        std::string message, detail, text;
    } words[] = {
        {"one line", "Unable to save.", "Nothing was written. TheEnd", ""},
        {"a message naming a path of 1 KB", "Unable to save the scene " + Quoted(kb) + ".",
         "Nothing was written. TheEnd", ""},
        {"a detail naming a path of 3,000 bytes", "Unable to save the scene.",
         "The folder " + Quoted(deep) + " is gone. TheEnd", ""},
        {"both long, and a text given back", "Unable to store " + Quoted(kb) + ".",
         "The folder " + Quoted(deep) + " is gone. TheEnd", LongTypedText(20000)},
    };
    const ImVec2 windows[] = {{1280, 720}, {640, 400}, {320, 100}, {200, 60}};
    // Each way of answering meets each window and each length of words.
    enum class Way { kClick, kReturn, kKeypadEnter, kEscape };
    const struct {
        Way way;
        const char* what;
        int32_t answer;
    } ways[] = {{Way::kClick, "a click on Keep Both", 1},
                {Way::kReturn, "Return", 0},
                {Way::kKeypadEnter, "the keypad's Enter", 0},
                {Way::kEscape, "Escape", 2}};
    ModalDialog* alert = ui->GetModalDialog();
    for (size_t w = 0; w < std::size(windows); ++w) {
        displaySize = windows[w];
        for (size_t k = 0; k < std::size(words); ++k) {
            const auto& way = ways[(w + k) % std::size(ways)];
            SCOPED_TRACE(std::to_string(int(displaySize.x)) + " x " + std::to_string(int(displaySize.y)) + ", " +
                         words[k].what + ", answered by " + way.what);
            std::vector<int32_t> answers;
            ui->ShowModal(words[k].message.c_str(), "Replace", [&](int32_t i) { answers.push_back(i); });
            if (!words[k].text.empty()) alert->SetText(words[k].text.c_str());
            ui->SetModalDetail(words[k].detail.c_str());
            ui->AddModalButton("Keep Both");
            ui->AddModalButton("Cancel");
            HostFrame();
            HostFrame();
            ImGuiWindow* popup = ImGui::FindWindowByName("Alert");
            ASSERT_NE(popup, nullptr);
            const ImRect screen(ImVec2(0, 0), displaySize);
            EXPECT_TRUE(screen.Contains(popup->Rect()))
                << "the alert spans " << popup->Pos.y << " to " << popup->Pos.y + popup->Size.y;
            for (const char* button : {"Alert/Replace", "Alert/Keep Both", "Alert/Cancel", "Alert/Copy"}) {
                const UiProbeItem* item = Probe(button);
                if (std::string(button) == "Alert/Copy" && words[k].text.empty()) continue;
                ASSERT_NE(item, nullptr) << button << " is not drawn";
                EXPECT_TRUE(popup->Rect().Contains(item->rect) && screen.Contains(item->rect) &&
                            item->rect.GetWidth() >= 1.0f)
                    << button << " lies off the screen: " << item->rect.Min.x << ", " << item->rect.Min.y << " to "
                    << item->rect.Max.x << ", " << item->rect.Max.y;
            }
            EXPECT_FLOAT_EQ(Probe("Alert/Replace")->rect.Max.x,
                            popup->Pos.x + popup->Size.x - ImGui::GetStyle().WindowPadding.x)
                << "the first added at the right edge";
            // The words open at the message's start, and the wheel over them
            // goes to their end, above the buttons.
            const std::string first = words[k].message.substr(0, words[k].message.find(' '));
            EXPECT_NE(DrawnTextWithin("Alert").find(first), std::string::npos) << DrawnTextWithin("Alert");
            const ImVec2 padding = ImGui::GetStyle().WindowPadding;
            MoveMouse(popup->Pos.x + padding.x + 4.0f, popup->Pos.y + padding.y + 4.0f);
            ImGui::GetIO().MouseWheel = -100000.0f;
            HostFrame();
            HostFrame();
            if (words[k].text.empty()) {
                EXPECT_NE(DrawnTextWithin("Alert").find("TheEnd"), std::string::npos) << DrawnTextWithin("Alert");
            } else {
                const UiProbeItem* box = Probe("Alert/Text");
                ASSERT_NE(box, nullptr);
                EXPECT_LE(box->rect.Max.y, Probe("Alert/Replace")->rect.Min.y) << "the box is scrolled to";
            }
            switch (way.way) {
            case Way::kClick: Press("Keep Both"); break;
            case Way::kReturn: PressKey(SDL_SCANCODE_RETURN, Body()); break;
            case Way::kKeypadEnter: PressKey(SDL_SCANCODE_KP_ENTER, Body()); break;
            case Way::kEscape: PressKey(SDL_SCANCODE_ESCAPE, Body()); break;
            }
            EXPECT_EQ(answers, std::vector<int32_t>{way.answer});
            EXPECT_FALSE(alert->open);
            HostFrame();
        }
    }
}

// Return (or the keypad's Enter) presses the first-added button, at the
// right edge; Escape the one that does nothing, Cancel, or an alert's only
// button, and not a choice between two that act. A key goes down for one
// alert only, and only once it is on the screen: the Return that ended what
// raised it, or that answered the one before it, answers nothing.
TEST_F(AlertTest, KeysAnswerTheButtonTheyNameOnceTheAlertIsSeen) {
    const struct {
        std::vector<const char*> buttons;
        int key;
        const char* keyName;
        int32_t answer; // -1: the alert stays
    } rows[] = {
        {{"OK"}, SDL_SCANCODE_RETURN, "Return", 0},
        {{"OK"}, SDL_SCANCODE_KP_ENTER, "the keypad's Enter", 0},
        {{"OK"}, SDL_SCANCODE_ESCAPE, "Escape", 0},
        {{"Replace", "Cancel"}, SDL_SCANCODE_RETURN, "Return", 0},
        {{"Replace", "Cancel"}, SDL_SCANCODE_ESCAPE, "Escape", 1},
        {{"Replace", "Keep Both", "Cancel"}, SDL_SCANCODE_ESCAPE, "Escape", 2},
        {{"Copy Once", "Link Asset"}, SDL_SCANCODE_ESCAPE, "Escape", -1},
        {{"Copy Once", "Link Asset"}, SDL_SCANCODE_SPACE, "Space", -1},
    };
    ModalDialog* alert = ui->GetModalDialog();
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.buttons[0]) + ", " + row.keyName);
        std::vector<int32_t> answers;
        ui->ShowModal("Asked", row.buttons[0], [&](int32_t i) { answers.push_back(i); });
        for (size_t i = 1; i < row.buttons.size(); ++i) ui->AddModalButton(row.buttons[i]);
        HostFrame();
        HostFrame();
        PressKey(row.key, Body());
        HostFrame();
        if (row.answer < 0) {
            EXPECT_TRUE(answers.empty());
            EXPECT_TRUE(alert->open);
            Press(row.buttons[0]);
        } else {
            EXPECT_EQ(answers, std::vector<int32_t>{row.answer});
            EXPECT_FALSE(alert->open);
        }
    }

    // Held from before the alert was raised, and from the one before.
    std::vector<std::string> answers;
    KeyDown(SDL_SCANCODE_RETURN);
    HostFrame();
    ui->ShowModal("First", "OK", [&](int32_t i) { answers.push_back("first " + std::to_string(i)); });
    ui->ShowModal("Second", "OK", [&](int32_t i) { answers.push_back("second " + std::to_string(i)); });
    for (int i = 0; i < 4; ++i) HostFrame();
    EXPECT_TRUE(answers.empty()) << "a Return held since before the alert";
    KeyUp(SDL_SCANCODE_RETURN);
    HostFrame();
    KeyDown(SDL_SCANCODE_RETURN);
    for (int i = 0; i < 4; ++i) HostFrame();
    EXPECT_EQ(answers, std::vector<std::string>{"first 0"}) << "one press answers one alert";
    EXPECT_TRUE(alert->open);
    KeyUp(SDL_SCANCODE_RETURN);
    HostFrame();
    PressKey(SDL_SCANCODE_ESCAPE, Body());
    EXPECT_EQ(answers, (std::vector<std::string>{"first 0", "second 0"}));
    EXPECT_FALSE(alert->open);
}

// A window shorter than the alert's row of buttons (a window dragged down
// to its title, a large interface scale): the buttons are still where they
// can be pressed.
TEST_F(AlertTest, TheButtonsStayOnTheScreenInAWindowShorterThanTheirRow) {
    for (const float height : {30.0f, 24.0f, 16.0f, 4.0f, 3.0f, 2.0f, 1.0f}) {
        SCOPED_TRACE(std::to_string(int(height)) + " high");
        displaySize = ImVec2(640, height);
        ui->ShowModal("Unable to save.", "OK", nullptr);
        HostFrame();
        HostFrame();
        const UiProbeItem* ok = Probe("Alert/OK");
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(ImRect(ImVec2(0, 0), displaySize).Contains(ok->rect))
            << "OK lies at " << ok->rect.Min.y << " to " << ok->rect.Max.y;
        // Pressed as the author would, by its key or a click.
        if (height == 30.0f) PressKey(SDL_SCANCODE_RETURN, Body());
        else Press("OK");
        EXPECT_FALSE(ui->GetModalDialog()->open) << "OK does not answer";
        HostFrame();
    }
}
