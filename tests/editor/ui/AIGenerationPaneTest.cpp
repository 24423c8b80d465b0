// The Generate Images pane through real frames over the recording commands:
// the module menu, a module's life from form to results, errors, textures.
#include <gtest/gtest.h>
#include <SDL_scancode.h>
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "HostFixture.h"
#include "editor/ui/AIGenerationPane.h"
#include "engine/core/Random.h"
#include "engine/gpu/GpuTestHooks.h"

using namespace PL;

namespace {

// The random hook is a plain function and carries no state, so the queue is a static it can reach.
// The queue outlives a test, which is why SetUp clears it.
std::vector<int32_t>& Draws() {
    static std::vector<int32_t> draws;
    return draws;
}
// Hands out the queued draws, then 1.
int32_t QueuedRandom() {
    if (Draws().empty()) return 1;
    const int32_t r = Draws().front();
    Draws().erase(Draws().begin());
    return r;
}
// Works out the seed expected from a draw: the draw modulo 1000, as thousandths of the largest
// 32-bit number, cut to a whole. A draw of 250 gives 0.25 * 4294967295, cut to 1073741823. A
// remainder of 0 would give seed 0 and takes the seed of 1 instead, 4294967.
uint32_t SeedOf(int32_t draw) {
    const int32_t r = draw % 1000;
    return r == 0 ? 4294967u : static_cast<uint32_t>(r / 1000.0 * 4294967295.0);
}

// Destroyed textures are let go by the next GPU frame.
uint32_t LiveTextures() {
    gpu::frame();
    return gpu::test::liveTextureCount();
}

fake::Picture Picture(int32_t width, int32_t height) {
    return fake::Picture{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4, 90)};
}

class AIGenerationPaneTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        Draws().clear();
        SetRandomFunction(&QueuedRandom);
        fake::Recorded().loggedIn = true;
        fake::Recorded().credits = 5;
        fake::Recorded().nextRequestId = 7;
        pane = static_cast<AIGenerationPane*>(ui->GetPane(EditorUI::kGenerateImagesPane));
        HostFrame(); // the default layout keeps the pane closed
        ui->MenuShowAIGeneration();
        HostFrame();
        HostFrame();
    }
    void TearDown() override {
        // The random function is a global hook; left in place, it would have later tests in the
        // same process drawing from this queue.
        SetRandomFunction(nullptr);
        HostTest::TearDown();
    }
    // Clicks a widget the last frame recorded and draws one more frame, so that the effect can be
    // checked. If the widget is missing, the ASSERT leaves this helper and the test runs on
    // without the click.
    void ClickItem(const std::string& label) {
        ASSERT_NE(Probe(label), nullptr) << label;
        Click(CentreOf(label), Body());
        HostFrame();
    }
    // Null while the menu shows, and another object after CreateModule, so a pointer kept from
    // before would go stale.
    AIGenerationModule* Module() const { return pane->GetModule(); }
    // The drawn text has no blanks; neither has the text looked for.
    static bool Shows(std::string text) {
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        return DrawnText("Generate Images").find(text) != std::string::npos;
    }
    int Dezgos() const { return fake::Count("Generate_dezgo("); }

    AIGenerationPane* pane = nullptr;
};

TEST_F(AIGenerationPaneTest, TheMenuNeedsAnAccountWithCredits) {
    EXPECT_TRUE(pane->open);
    EXPECT_TRUE(Shows("Logged in.  5 Credits Remaining."));
    for (const char* id : AIGenerationPane::kButtonIds) EXPECT_NE(Probe(id), nullptr) << id;

    struct Case {
        bool loggedIn;
        int32_t credits;
        const char* line;
    };
    // One condition fails at a time: logged out with credits, then logged in without any.
    // ClickItem needs the button to be drawn, so this also shows that the button stays visible
    // while disabled.
    for (const Case& c : {Case{false, 5, nullptr}, Case{true, 0, "Logged in.  0 Credits Remaining."}}) {
        fake::Recorded().loggedIn = c.loggedIn;
        fake::Recorded().credits = c.credits;
        HostFrame();
        ClickItem("##_vehicle");
        EXPECT_EQ(pane->GetMode(), AIGenerationPane::kMenu) << "the disabled buttons do nothing";
        EXPECT_EQ(Module(), nullptr);
        if (c.line) {
            EXPECT_TRUE(Shows(c.line));
        }
    }

    fake::Recorded().loggedIn = false;
    HostFrame();
    // Closed first, so that finding the pane open afterwards proves the click opened it.
    ui->GetPane(EditorUI::kLoginPane)->open = false;
    ClickItem("Log in to Plotloom to access AI generation");
    EXPECT_TRUE(ui->GetPane(EditorUI::kLoginPane)->open) << "the button opens the log-in pane";
}

TEST_F(AIGenerationPaneTest, AModulesLifeKeepsItsSeedUntilNewSeed) {
    // The form's first frame uses the first draw and New Seed the second. Both requests below
    // therefore carry 1073741823, from 250, and the seed becomes 2147483647, from 500, once New
    // Seed is clicked.
    Draws() = {250, 500};
    ClickItem("##_open_prompt");
    ASSERT_NE(Module(), nullptr);
    HostFrame();
    EXPECT_EQ(Module()->GetState(), AIGenerationModule::kForm);
    EXPECT_EQ(Module()->GetSeed(), SeedOf(250));
    EXPECT_EQ(Probe("New Seed"), nullptr) << "shown only once the seed was used";

    std::strcpy(Module()->PromptInput(), "a red kite");
    // Set before the click, so that the module stays in its waiting state long enough to be looked
    // at.
    fake::Recorded().generationPending = true;
    ClickItem("Generate");
    EXPECT_EQ(Dezgos(), 1);
    EXPECT_EQ(fake::Recorded().lastDezgo.seed, SeedOf(250)) << "the seed drawn in the first frame";
    EXPECT_EQ(fake::Recorded().lastDezgo.prompt, "a red kite");
    EXPECT_EQ(Module()->GetState(), AIGenerationModule::kWaiting);
    HostFrame();
    HostFrame();
    EXPECT_NE(Probe("##spinner"), nullptr) << "waiting while the group is pending";
    EXPECT_EQ(Module()->GetState(), AIGenerationModule::kWaiting);

    fake::Recorded().generationPending = false;
    HostFrame();
    EXPECT_EQ(Module()->GetState(), AIGenerationModule::kResults);
    HostFrame();
    EXPECT_EQ(Probe("##spinner"), nullptr);
    ClickItem("Back");
    EXPECT_EQ(Module()->GetState(), AIGenerationModule::kForm);
    EXPECT_STREQ(Module()->PromptInput(), "a red kite") << "the texts survive the trip";
    HostFrame();
    ASSERT_NE(Probe("New Seed"), nullptr);

    ClickItem("Generate");
    EXPECT_EQ(fake::Recorded().lastDezgo.seed, SeedOf(250)) << "no New Seed: the same seed again";
    fake::Recorded().generationPending = false;
    HostFrame();
    HostFrame();
    ClickItem("Back");
    HostFrame();
    ClickItem("New Seed");
    EXPECT_EQ(Module()->GetSeed(), SeedOf(500));
    HostFrame();
    EXPECT_EQ(Probe("New Seed"), nullptr);

    ClickItem("Back");
    HostFrame();
    EXPECT_EQ(pane->GetMode(), AIGenerationPane::kMenu) << "Back in the form leads to the menu";
    EXPECT_EQ(Module(), nullptr);
}

TEST_F(AIGenerationPaneTest, TheFirstSeedIsNeverTheLastOne) {
    // A draw of 0 (mod 1000) takes the seed of 1.
    Draws() = {3000};
    ClickItem("##_vehicle");
    HostFrame();
    ASSERT_NE(Module(), nullptr);
    EXPECT_EQ(Module()->GetSeed(), 4294967u);
    EXPECT_EQ(Module()->GetSeed(), SeedOf(1));
    EXPECT_NE(Module()->GetSeed(), Module()->GetLastSeed());
}

TEST_F(AIGenerationPaneTest, AConnectionErrorDropsTheModule) {
    ClickItem("##_scene_interior");
    HostFrame();
    ASSERT_NE(Module(), nullptr);
    fake::Recorded().generationPending = true;
    ClickItem("Generate");
    // The error arrives while the request is pending. A failed generation shows the error view and
    // can go back to its form; a lost connection discards the module and returns to the menu.
    fake::Recorded().connectionError = true;
    HostFrame();
    EXPECT_EQ(pane->GetMode(), AIGenerationPane::kMenu);
    EXPECT_EQ(Module(), nullptr);
}

TEST_F(AIGenerationPaneTest, ErrorViewShowsTheMessageAsItIs) {
    struct Case {
        int32_t requestId;
        const char* stored;
        const char* shown;
    };
    // With a request id of -1 and no stored text, the pane shows a message of its own. In the
    // second case the request got id 7, and the stored text must appear letter for letter: used as
    // a format string, its %d and %s would be taken for arguments.
    for (const Case& c : {Case{-1, "", "The image service is not set up or not reachable."},
                          Case{7, "Quota 100% used (%d %s)", "Quota 100% used (%d %s)"}}) {
        SCOPED_TRACE(c.shown);
        fake::Recorded().nextRequestId = c.requestId;
        fake::Recorded().generationError = c.stored;
        pane->CreateModule(5);
        HostFrame();
        HostFrame();
        ClickItem("Generate");
        HostFrame();
        EXPECT_EQ(Module()->GetState(), AIGenerationModule::kError);
        HostFrame();
        EXPECT_TRUE(Shows(c.shown)) << DrawnText("Generate Images");
        ClickItem("Back");
        EXPECT_EQ(Module()->GetState(), AIGenerationModule::kForm);
    }
}

TEST_F(AIGenerationPaneTest, ResultsAreTexturesShownCappedAndPlacedOnClick) {
    const uint32_t start = LiveTextures();
    // Four of the five have pixels, but the view stops at index 3, so textures are made for 0, 2
    // and 3. The results are keyed by the picture's index in the request, and the empty picture
    // leaves a gap at 1.
    fake::Recorded().generatedImages = {Picture(768, 512), fake::Picture{}, Picture(256, 256), Picture(1, 1),
                                        Picture(4, 4)};
    pane->CreateModule(4);
    HostFrame();
    HostFrame();
    ClickItem("Generate");
    HostFrame();
    HostFrame();
    ASSERT_EQ(Module()->GetState(), AIGenerationModule::kResults);
    // Index 1 has no pixels; the fifth is never shown.
    const auto& shown = Module()->GetResultPictures();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown.count(1), 0u);
    EXPECT_EQ(shown.count(4), 0u);
    EXPECT_EQ(LiveTextures(), start + 3);
    EXPECT_NE(Probe("##_3_results"), nullptr) << "a 1 x 1 picture is shown";

    struct Tip {
        const char* button;
        const char* tooltip;
        float width, height;
    };
    // A tooltip caps each side at 512 by itself, so 768 x 512 becomes 512 x 512 and does not keep
    // its shape. The 256 x 256 picture is not enlarged.
    for (const Tip& t : {Tip{"##_0_results", "##_0_tooltip", 512, 512}, Tip{"##_2_results", "##_2_tooltip", 256, 256}}) {
        MoveMouse(CentreOf(t.button));
        HostFrame();
        HostFrame();
        const UiProbeItem* tip = Probe(t.tooltip);
        ASSERT_NE(tip, nullptr) << t.tooltip;
        EXPECT_EQ(tip->rect.GetWidth(), t.width) << t.tooltip;
        EXPECT_EQ(tip->rect.GetHeight(), t.height) << t.tooltip;
    }

    ClickItem("##_2_results");
    // Here 7 is the request id from SetUp, and 2 is the picture's index in the request, not its
    // place among the three shown.
    EXPECT_EQ(fake::Count("Scene_add_generated_image(7, 2)"), 1);

    // Back releases them; a new collection replaces them; closing releases all.
    ClickItem("Back");
    EXPECT_EQ(LiveTextures(), start);
    ClickItem("Generate");
    HostFrame();
    HostFrame();
    EXPECT_EQ(LiveTextures(), start + 3);
    // Collecting again without going back has to release the three old textures, or the count
    // would be start + 6.
    Module()->CollectResults();
    EXPECT_EQ(LiveTextures(), start + 3);
    pane->CreateModule(0);
    EXPECT_EQ(LiveTextures(), start);
}

TEST_F(AIGenerationPaneTest, TextureSidesAreCheckedBeforeNarrowing) {
    const uint32_t start = LiveTextures();
    const int32_t max = static_cast<int32_t>(gpu::getCaps()->maxTextureSize);
    // Sixteen bytes are four RGBA pixels, exactly enough for the 2 x 2 texture at the end. The
    // sizes in the loop have to be refused before any pixel is read, as 70000 x 1 would run far
    // past this array.
    const std::vector<uint8_t> pixels(16, 200);
    struct Case {
        int32_t width, height;
    };
    // 65540 would narrow to 4, a side the GPU takes.
    for (const Case& c : {Case{70000, 1}, Case{65540, 4}, Case{0, 4}, Case{4, 0}, Case{-2, 2}, Case{max + 1, 1}}) {
        const TextureRecord record = CreateTextureRGBA(pixels.data(), c.width, c.height);
        EXPECT_EQ(record.texture, TextureRecord::kNone) << c.width << " x " << c.height;
    }
    EXPECT_EQ(CreateTextureRGBA(nullptr, 2, 2).texture, TextureRecord::kNone);
    EXPECT_EQ(LiveTextures(), start);
    TextureRecord record = CreateTextureRGBA(pixels.data(), 2, 2);
    ASSERT_NE(record.texture, TextureRecord::kNone);
    EXPECT_EQ(record.width, 2);
    EXPECT_EQ(LiveTextures(), start + 1);
    // The release also sets the caller's record to kNone, so it no longer names a texture that is
    // gone.
    ReleaseTexture(record);
    EXPECT_EQ(record.texture, TextureRecord::kNone);
    EXPECT_EQ(LiveTextures(), start);
}


TEST_F(AIGenerationPaneTest, AnOptionsListClosesOnEscape) {
    ClickItem("##_vehicle");
    ASSERT_NE(Module(), nullptr);
    HostFrame();
    GenerationOption* option = Module()->FindOption("Vehicle Type");
    ASSERT_NE(option, nullptr);
    option->SetEnabled(true);
    HostFrame();
    ClickItem("##_Vehicle Type_combo");
    HostFrame();
    // With AnyPopupId, ImGui ignores the empty name and answers for whichever popup is open. This
    // is an ASSERT because the check after Escape would also pass if no list had opened at all.
    ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) << "the list opened";
    PressKey(SDL_SCANCODE_ESCAPE, Body());
    HostFrame();
    EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) << "Escape closed it";
    EXPECT_EQ(Module()->GetState(), AIGenerationModule::kForm) << "and left the form as it was";
}

} // namespace
