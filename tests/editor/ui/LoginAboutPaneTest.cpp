// The Sign in and About popups over the recording commands.
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "HostFixture.h"
#include "support/TempDir.h"
#include "editor/ui/AboutPane.h"
#include "editor/ui/LoginPane.h"
#include "engine/core/Platform.h"

using namespace PL;

namespace {
// The hook set in SetUp captures nothing, so it reaches the list through this function. The list
// is static and outlives a test, which is why SetUp empties it.
std::vector<std::string>& Opened() {
    static std::vector<std::string> urls;
    return urls;
}
} // namespace

// Each test drives the popups through real menu calls, clicks and typing. What the account service
// would report is set by hand in fake::Recorded(), and the next frame drawn picks it up.
class PopupTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        MakeAllAvailable();
        Opened().clear();
        // Addresses are collected instead of being opened. A null address is kept as an empty
        // string, so it still counts as an opening.
        SetOpenUrlHook([](const char* url) { Opened().push_back(url ? url : ""); });
        ui->SetPrefsFolder(m_dir.Path() + "/");
        // Nothing reaches the disk: the writer reports success and only counts, which lets a test
        // tell one save from several.
        ui->prefsWriter = [this](const char*, const void*, uint64_t) {
            ++prefsWrites;
            return true;
        };
        Frames(2, Body());
    }
    void TearDown() override {
        // The hook is set through a free function and not on the host, so it has to be taken off
        // here or it would stay in force for later tests.
        SetOpenUrlHook(nullptr);
        HostTest::TearDown();
    }
    // The cast is unchecked and relies on kLoginPane always holding a LoginPane.
    LoginPane* Login() { return static_cast<LoginPane*>(ui->GetPane(EditorUI::kLoginPane)); }
    std::string Drawn() { return DrawnText(ui->GetPane(EditorUI::kLoginPane)->title.c_str()); }
    // Expected texts go through this before they are looked up, because the drawn text is compared
    // without its spaces: "Logged out." is searched for as "Loggedout.".
    static std::string NoSpaces(std::string s) {
        s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
        return s;
    }
    TempDir m_dir;
    int prefsWrites = 0;
};

// One popup stays open for all the rows, so each row also proves that the pane drops what the row
// before it showed.
TEST_F(PopupTest, TheLoginPaneShowsEachAccountState) {
    struct Row {
        const char* name;
        bool loggedIn, busy, subscribed, loginError, connectionError;
        const char* shown;
        bool formEnabled;
        // An empty error means that the service gave no reason of its own, and a null button skips
        // the button check.
        const char* error = "";
        const char* button = nullptr; // the button offered besides Cancel
    };
    // The rows fix which message wins. A connection error shows the connection line even when an
    // error text is set. With loginError alone the error text is shown, and an empty one falls
    // back to "Username or password are incorrect.". Busy hides them all. The texts of
    // neighbouring items run together, as in "Available.Add", since the drawn text has no gaps;
    // the 5 is the credits value set in the loop.
    const Row rows[] = {
        {"logged out", false, false, true, false, false, "Logged out.", true},
        {"busy", false, true, true, false, false, "Logging in...", false},
        {"subscribed", true, false, true, false, false, "Logged in.  5 Credits Available.Add more credits.", false},
        {"not subscribed", true, false, false, false, false, "Logged in.  No subscription found.Add credits!", false},
        {"no connection", false, false, true, true, true, "Connection Error: check internet connection.", true},
        {"refused", false, false, true, true, false, "Username or password are incorrect.", true, "", "Sign In"},
        {"unusable reply", false, false, true, true, false, "Sign-in failed: the account service answered HTTP 502.",
         true, "Sign-in failed: the account service answered HTTP 502.", "Sign In"},
        {"renewal failed", false, false, true, true, true, "Connection Error: check internet connection.", true,
         "Renewing the sign-in failed: no connection to the account service (Timeout was reached).", "Sign In"},
        {"credit view failed", true, false, true, false, false,
         "Reading the credits failed: the account service answered HTTP 500.", false, "Reading the credits failed: the account service answered HTTP 500.", "Sign Out"},
        {"busy hides an old failure", false, true, true, true, false, "Logging in...", false, "Old failure.", nullptr},
    };
    ui->MenuShowLogin();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fake::Commands& r = fake::Recorded();
        r.loggedIn = row.loggedIn;
        r.loggingIn = row.busy;
        r.subscribed = row.subscribed;
        r.loginError = row.loginError;
        r.connectionError = row.connectionError;
        r.accountError = row.error;
        r.credits = 5;
        // Forgets the widgets probed so far. Otherwise the "##spinner" of a busy row could still
        // be found in the row after it.
        UiProbe::Clear();
        Frames(2, Body());
        EXPECT_NE(Drawn().find(NoSpaces(row.shown)), std::string::npos) << Drawn();
        // Only the last row is busy with an error text: a failure from an earlier attempt must not
        // show while a new one runs.
        if (row.busy && row.error[0]) {
            EXPECT_EQ(Drawn().find(NoSpaces(row.error)), std::string::npos) << Drawn();
        }
        if (row.button) {
            const UiProbeItem* button = Probe(row.button);
            ASSERT_NE(button, nullptr);
            const Pane* pane = ui->GetPane(EditorUI::kLoginPane);
            // The whole button rectangle has to fit in the pane, so a long error text that pushes
            // the button past the edge fails here.
            const ImRect window(pane->x, pane->y, pane->x + pane->width, pane->y + pane->height);
            EXPECT_TRUE(window.Contains(button->rect)) << "the button lies inside the popup";
        }
        // Checked in both directions: the spinner is there while busy and gone otherwise.
        EXPECT_EQ(Probe("##spinner") != nullptr, row.busy);
        // A disabled field does not take the click.
        Click(CentreOf("##_Username"), Body());
        const UiProbeItem* field = Probe("##_Username");
        ASSERT_NE(field, nullptr);
        // ImGui makes a text field the active item when it is clicked, unless it is disabled.
        // Comparing the ids therefore tells whether the form accepts input.
        EXPECT_EQ(ImGui::GetActiveID() == field->id, row.formEnabled);
        // Clicking elsewhere lets go of the field, so the next row does not start with it still
        // active.
        Click(ImVec2(5, 5), Body());
    }
}

// The test plays the service: it raises loggingIn, then swaps it for loggedIn. The pane has to
// notice the change from one frame to the next.
TEST_F(PopupTest, SignInSendsTheFormAndTheFinishedLogInSavesOnce) {
    ui->MenuShowLogin();
    Frames(2, Body());
    Click(CentreOf("##_Username"), Body());
    TypeText("me@example.org");
    Frame(Body());
    Click(CentreOf("##_Password"), Body());
    TypeText("secret");
    Frame(Body());
    Click(CentreOf("Sign In"), Body());
    EXPECT_EQ(fake::Count("Account_request_login(\"me@example.org\")"), 1);
    // The recorded call is matched on the address alone, so the password is read from the pane. It
    // is still held here because the log-in has not finished.
    EXPECT_STREQ(Login()->GetPassword(), "secret");
    fake::Recorded().loggingIn = true;
    Frames(3, Body());
    EXPECT_EQ(prefsWrites, 0);
    fake::Recorded().loggingIn = false;
    fake::Recorded().loggedIn = true;
    // A single frame after the change is enough to save the preferences and wipe the password,
    // while the address is kept for the next time.
    Frame(Body());
    EXPECT_EQ(prefsWrites, 1);
    EXPECT_STREQ(Login()->GetPassword(), "");
    EXPECT_STREQ(Login()->GetEmail(), "me@example.org");
    // Still logged in, but nothing has changed: the save belongs to the moment of logging in, not
    // to the state, so the count stays at 1.
    Frames(10, Body());
    EXPECT_EQ(prefsWrites, 1);
}

// Cancel closes the popup without ending the request. Its outcome arrives while nothing is shown
// and has to be found when the popup opens again.
TEST_F(PopupTest, CancelDuringALogInClosesAndTheNextOpeningShowsTheOutcome) {
    ui->MenuShowLogin();
    Frames(2, Body());
    Click(CentreOf("Sign In"), Body());
    fake::Recorded().loggingIn = true;
    Frames(2, Body());
    Click(CentreOf("Cancel"), Body());
    EXPECT_FALSE(Login()->open);
    fake::Recorded().loggingIn = false;
    fake::Recorded().loginError = true;
    Frames(2, Body());
    ui->MenuShowLogin();
    Frames(3, Body());
    EXPECT_NE(Drawn().find("Usernameorpasswordareincorrect."), std::string::npos);
}

TEST_F(PopupTest, LinksOpenTheirSitesOrNothingWhenNotSet) {
    ui->MenuShowLogin();
    Frames(2, Body());
    Click(CentreOf("Create a new Plotloom ID..."), Body());
    EXPECT_TRUE(Opened().empty()) << "no account site set";
    fake::Recorded().accountSite = "https://account.example/";
    Frames(30, Body());
    Click(CentreOf("Forgot Plotloom ID or Password?"), Body());
    // An assertion and not an expectation, because the next line reads the first element.
    ASSERT_EQ(Opened().size(), 1u);
    EXPECT_EQ(Opened()[0], "https://account.example/?signup");
    // The credits link is drawn only in the logged-in state, so the state has to change and be
    // drawn before the click.
    fake::Recorded().loggedIn = true;
    Frames(2, Body());
    Click(CentreOf("Add more credits."), Body());
    ASSERT_EQ(Opened().size(), 2u);
    EXPECT_EQ(Opened()[1], "https://account.example/dashboard");
}

TEST_F(PopupTest, AboutShowsTheVersionAndLinksAndOkCloses) {
    fake::Recorded().makerSite = "https://maker.example";
    fake::Recorded().productSite = "https://product.example";
    ui->MenuShowAbout();
    Frames(3, Body());
    const std::string drawn = DrawnText("About Plotloom");
    EXPECT_NE(drawn.find("PLOTLOOM"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("Version0.1.50"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("MadebythePlotloomauthors."), std::string::npos) << drawn;
    Click(CentreOf("the Plotloom authors"), Body());
    Frames(30, Body());
    Click(CentreOf("check out the Plotloom web site."), Body());
    // Comparing the whole list checks the order and that neither link opened anything twice.
    EXPECT_EQ(Opened(), (std::vector<std::string>{"https://maker.example", "https://product.example"}));
    // "OK!" sits at the bottom right, 80 x 25.
    const UiProbeItem* ok = Probe("OK!");
    ASSERT_NE(ok, nullptr);
    const Pane* about = ui->GetPane(EditorUI::kAboutPane);
    EXPECT_FLOAT_EQ(ok->rect.GetWidth(), 80.0f);
    // The button's top left corner must lie beyond 60% of the popup's width and height, which
    // leaves room for changes in padding.
    EXPECT_GT(ok->rect.Min.x, about->x + about->width * 0.6f);
    EXPECT_GT(ok->rect.Min.y, about->y + about->height * 0.6f);
    EXPECT_FLOAT_EQ(about->width, AboutPane::kWidth);
    Click(CentreOf("OK!"), Body());
    // The pointer is still good after closing: OK clears the open flag and the host keeps the
    // pane.
    EXPECT_FALSE(about->open);
}
