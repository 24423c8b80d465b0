// The Snapshots pane over the recording commands: rows and textures, the
// selection, and what the buttons and menu commands send.
#include <gtest/gtest.h>

#include <array>

#include "HostFixture.h"
#include "editor/ui/SnapshotsPane.h"
#include "engine/gpu/GpuTestHooks.h"

using namespace PL;

// Fills the fake engine's snapshot lists, has the pane rebuild its rows from them, and then
// clicks, types and reads pixels as a user would see them. Results arrive in two logs: capture and
// update go through UI callbacks into calls, while select, delete and rename are commands in the
// fake's own log. Changing the fake's lists is not enough by itself; RequestFocus and a few frames
// must follow before the rows are probed.
class SnapshotsPaneTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        MakeAllAvailable();
        ui->callbacks.captureSnapshot = [this] { calls.push_back("capture"); };
        ui->callbacks.updateSnapshot = [this](int32_t i) { calls.push_back("update " + std::to_string(i)); };
        pane = static_cast<SnapshotsPane*>(ui->GetPane(EditorUI::kSnapshotsPane));
        // The default layout, built in the first frame, leaves it closed.
        Frames(2, Body());
        ui->MenuShowSnapshots();
        Frames(2, Body());
    }
    // Snapshots named "S0" ... with 150 x 84 pictures, except those listed.
    void SetSnapshots(int count, std::initializer_list<int> withoutPicture = {}) {
        // Four names, so count must not exceed 4.
        static const char* const names[] = {"S0", "S1", "S2", "S3"};
        fake::Commands& r = fake::Recorded();
        r.snapshotNames.assign(names, names + count);
        r.snapshotThumbnails.assign(static_cast<size_t>(count), {});
        for (int i = 0; i < count; ++i) {
            // A skipped snapshot keeps its empty thumbnail but still has a name, and so a row.
            if (std::find(withoutPicture.begin(), withoutPicture.end(), i) != withoutPicture.end()) continue;
            auto& t = r.snapshotThumbnails[static_cast<size_t>(i)];
            t.width = 150;
            t.height = 84;
            // Four bytes a pixel, 50400 in all, filled with one value per snapshot: 0, 40, 80 or
            // 120.
            t.pixels.assign(150 * 84 * 4, static_cast<uint8_t>(40 * i));
        }
        pane->RequestFocus();
        Frames(3, Body());
    }
    void ClickAlone(const std::string& label) {
        // Idle frames set this click apart from the one before. Two close together could count as
        // a double click, which on a picture also applies the snapshot.
        Frames(30, Body());
        ASSERT_NE(Probe(label), nullptr) << label;
        Click(CentreOf(label), Body());
    }
    SnapshotsPane* pane = nullptr;
    std::vector<std::string> calls;
};

TEST_F(SnapshotsPaneTest, EverySnapshotHasARowAndPicturesKeepTheirSizeCentred) {
    // Lets textures already destroyed go first, so that the count taken next is a steady base.
    gpu::frame();
    const uint32_t before = gpu::test::liveTextureCount();
    SetSnapshots(3, {1});
    gpu::frame();
    ASSERT_EQ(pane->Rows().size(), 3u);
    EXPECT_EQ(gpu::test::liveTextureCount(), before + 2) << "one texture per picture";
    EXPECT_FALSE(gpu::isValid(pane->Rows()[1].texture));
    EXPECT_EQ(pane->Rows()[1].name, "S1");
    for (int i = 0; i < 3; ++i) {
        const UiProbeItem* image = Probe("##snapshotimg_" + std::to_string(i));
        ASSERT_NE(image, nullptr) << i;
        // Holds for row 1 as well: a row without a picture takes up the same 150 x 84 space.
        EXPECT_FLOAT_EQ(image->rect.GetWidth(), 150.0f);
        EXPECT_FLOAT_EQ(image->rect.GetHeight(), 84.0f);
    }
    ImGuiWindow* child = nullptr;
    // ImGui builds a child window's full name from its parent's name and an id, so it is looked up
    // by a part of it.
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::string(w->Name).find("Snapshot_Child") != std::string::npos) child = w;
    ASSERT_NE(child, nullptr);
    const float middle = child->InnerRect.GetCenter().x;
    EXPECT_NEAR(Probe("##snapshotimg_0")->rect.GetCenter().x, middle, 8.0f);

    // Row 2 is snapshot 2 although snapshot 1 has no picture.
    ClickAlone("##snapshot_2");
    ClickAlone("Apply");
    EXPECT_EQ(fake::Count("Snapshot_select(2)"), 1);
}

// The selectable over each picture must not paint it over: in either
// theme's header colours (opaque in the light one) the selected and the
// hovered picture keep their pixels, and each has a frame around it.
TEST_F(SnapshotsPaneTest, SelectedAndHoveredPicturesKeepTheirPixelsFramed) {
    fake::Commands& r = fake::Recorded();
    r.snapshotNames = {"S0", "S1"};
    r.snapshotThumbnails.assign(2, {});
    for (auto& t : r.snapshotThumbnails) {
        t.width = 150;
        t.height = 84;
        // A strong red that look can tell from both themes' greys and from the accent blue.
        for (int i = 0; i < 150 * 84; ++i) t.pixels.insert(t.pixels.end(), {230, 20, 20, 255});
    }
    pane->RequestFocus();
    Frames(3, Body());
    struct Theme {
        const char* name;
        ImVec4 background, header;
    };
    const ImVec4 accent(0.0f, 0.48f, 1.0f, 1.0f);
    const Theme themes[] = {{"light", ImVec4(0.93f, 0.93f, 0.93f, 1), ImVec4(1, 1, 1, 1)},
                            {"dark", ImVec4(0.16f, 0.16f, 0.16f, 1), ImVec4(0.25f, 0.25f, 0.25f, 1)}};
    // Picture 0 stays selected for the rest of the test, while picture 1 is the one the pointer
    // visits.
    ClickAlone("##snapshot_0");
    ASSERT_EQ(pane->GetSelected(), 0);
    // Each picture: whether every pixel inside shows it, and the share of the
    // rows just above and below it that stand out from the pane.
    struct Seen {
        bool whole;
        double framed;
    };
    auto look = [&](int i) {
        const ImRect rect = Probe("##snapshotimg_" + std::to_string(i))->rect;
        // The pane's bare background, sampled 3 pixels in from its left edge at the height of the
        // picture's middle.
        const std::array<int, 4> paper = gl->Pixel(uint32_t(pane->x + 3.0f), uint32_t(rect.GetCenter().y));
        int red = 0, all = 0, ring = 0, ringAll = 0;
        // Leaves out the outermost pixels, where the picture's edge may blend with what surrounds
        // it.
        for (int y = int(rect.Min.y) + 1; y < int(rect.Max.y) - 1; ++y)
            for (int x = int(rect.Min.x) + 1; x < int(rect.Max.x) - 1; ++x, ++all) {
                const std::array<int, 4> p = gl->Pixel(uint32_t(x), uint32_t(y));
                red += p[0] > 200 && p[1] < 50 && p[2] < 50;
            }
        for (int x = int(rect.Min.x); x < int(rect.Max.x); ++x)
            for (int y : {int(rect.Min.y) - 2, int(rect.Max.y) + 1}) {
                const std::array<int, 4> p = gl->Pixel(uint32_t(x), uint32_t(y));
                ++ringAll;
                // Sums the differences of the three channels. Accent blue on the light background,
                // about (0, 122, 255) against (237, 237, 237), gives 370, far over 60; bare
                // background gives about 0.
                ring += std::abs(p[0] - paper[0]) + std::abs(p[1] - paper[1]) + std::abs(p[2] - paper[2]) > 60;
            }
        return Seen{red == all, double(ring) / double(ringAll)};
    };
    // Draws one frame and reads its pixels back. It must run before look, which would otherwise
    // judge an older picture.
    auto drawn = [&] {
        NewFrame();
        Body()();
        EndFrame(true);
        gl->ReadBack();
    };
    for (const Theme& theme : themes) {
        SCOPED_TRACE(theme.name);
        ImGuiStyle& style = ImGui::GetStyle();
        for (ImGuiCol c : {ImGuiCol_WindowBg, ImGuiCol_ChildBg}) style.Colors[c] = theme.background;
        // The light header is opaque white, so a selectable painted over the picture would leave
        // no red and whole would be false.
        style.Colors[ImGuiCol_Header] = theme.header;
        style.Colors[ImGuiCol_HeaderHovered] = style.Colors[ImGuiCol_HeaderActive] = style.Colors[ImGuiCol_CheckMark] =
            accent;
        // The pointer comes onto the second picture slowly, and rests there.
        const ImRect second = Probe("##snapshotimg_1")->rect;
        MoveMouse(second.Min.x + 2.0f, second.GetCenter().y);
        Frame(Body());
        MoveMouse(second.GetCenter());
        Frames(2, Body());
        drawn();
        for (int i = 0; i < 2; ++i) {
            const Seen seen = look(i);
            EXPECT_TRUE(seen.whole) << "picture " << i << (i ? ", hovered," : ", selected,") << " shows whole";
            EXPECT_GT(seen.framed, 0.9) << "picture " << i << " is framed";
        }
        // Away from the pictures: the second is neither selected nor hovered.
        MoveMouse(pane->x + 3.0f, second.GetCenter().y);
        Frames(2, Body());
        drawn();
        EXPECT_TRUE(look(1).whole);
        // Exactly zero: no sampled pixel may stand out, so a frame left behind from the hover
        // fails here.
        EXPECT_EQ(look(1).framed, 0.0);
        EXPECT_GT(look(0).framed, 0.9);
    }
}

TEST_F(SnapshotsPaneTest, ADoubleClickOnAPictureSelectsThenAppliesButNotInTheName) {
    SetSnapshots(2);
    Frames(30, Body());
    MoveMouse(CentreOf("##snapshot_1"));
    Frame(Body());
    // The first click selects and the second applies, which is why one double click gives a single
    // select command.
    DoubleClick(Body());
    EXPECT_EQ(pane->GetSelected(), 1);
    EXPECT_EQ(fake::Count("Snapshot_select(1)"), 1);

    Frames(30, Body());
    MoveMouse(CentreOf("##snapshottxt_0"));
    Frame(Body());
    DoubleClick(Body());
    // Counts selects of any snapshot. It is still the one from the picture, so the double click in
    // the name field applied nothing.
    EXPECT_EQ(fake::Count("Snapshot_select("), 1);
}

TEST_F(SnapshotsPaneTest, ButtonsActOnTheSelectionAndAPositionNamingNoneRecordsAnew) {
    SetSnapshots(2);
    ClickAlone("+");
    EXPECT_EQ(calls.back(), "capture");
    ClickAlone("Update");
    EXPECT_EQ(calls.back(), "update -1") << "nothing selected: a new snapshot";
    // With no selection both buttons must do nothing, unlike Update, which passes -1 on.
    ClickAlone("-");
    ClickAlone("Apply");
    EXPECT_EQ(fake::Count("Snapshot_delete("), 0);
    EXPECT_EQ(fake::Count("Snapshot_select("), 0);

    ClickAlone("##snapshot_1");
    ClickAlone("Update");
    EXPECT_EQ(calls.back(), "update 1");
    ClickAlone("-");
    EXPECT_EQ(fake::Count("Snapshot_delete(1)"), 1);
    // The fake's list shrinks as the core's would: the selection is past the end.
    fake::Recorded().snapshotNames.pop_back();
    // Rebuilds the rows from the shortened list. The selection stays at 1 although only row 0 is
    // left, so it now names no snapshot.
    pane->RequestFocus();
    Frames(2, Body());
    EXPECT_EQ(pane->GetSelected(), 1);
    ClickAlone("-");
    ClickAlone("Apply");
    ClickAlone("Update");
    // Still the one delete from before: the stale index 1 is not sent again, and Update falls back
    // to -1.
    EXPECT_EQ(fake::Count("Snapshot_delete("), 1);
    EXPECT_EQ(fake::Count("Snapshot_select("), 0);
    EXPECT_EQ(calls.back(), "update -1");
}

TEST_F(SnapshotsPaneTest, MenuCommandsUseTheSelection) {
    SetSnapshots(2);
    ui->MenuDeleteSnapshot();
    ui->MenuApplySnapshot();
    EXPECT_EQ(fake::Count("Snapshot_delete("), 0);
    // Set directly, without a click, to show that the menu commands read the same selection as the
    // buttons.
    pane->SetSelected(0);
    ui->MenuApplySnapshot();
    ui->MenuDeleteSnapshot();
    EXPECT_EQ(fake::Count("Snapshot_select(0)"), 1);
    EXPECT_EQ(fake::Count("Snapshot_delete(0)"), 1);
    // The position is passed in here, not taken from the selection, and a negative one reaches the
    // callback as -1.
    ui->MenuUpdateSnapshot(-7);
    EXPECT_EQ(calls.back(), "update -1");
}

TEST_F(SnapshotsPaneTest, AHiddenWindowRebuildsUntilShownAndLeaksNoTexture) {
    SetSnapshots(3);
    gpu::frame();
    // The base for both counts below: three pictures, three textures. A rebuild that kept its old
    // ones would add 3 each time, 300 after a hundred rounds.
    const uint32_t live = gpu::test::liveTextureCount();
    // Another tab of its strip in front: not visible, so the request stays
    // and every frame rebuilds.
    const dock::Node* leaf = Layout().LeafOf("Snapshots");
    ASSERT_NE(leaf, nullptr);
    // The line below reads tabs[1] when Snapshots comes first, so a second tab must exist.
    ASSERT_GT(leaf->tabs.size(), 1u);
    const std::string other = leaf->tabs[0] == "Snapshots" ? leaf->tabs[1] : leaf->tabs[0];
    ui->Dock().FocusWindow(other);
    Frames(2, Body());
    pane->RequestFocus();
    for (int i = 0; i < 100; ++i) HostFrame();
    EXPECT_TRUE(pane->focusRequested);
    // Destroyed textures go with the next GPU frame.
    gpu::frame();
    EXPECT_EQ(gpu::test::liveTextureCount(), live);
    // Rebuilds again with no frame drawn between, so that freeing the old textures cannot depend
    // on the rows being shown.
    for (int i = 0; i < 100; ++i) pane->RebuildList();
    gpu::frame();
    EXPECT_EQ(gpu::test::liveTextureCount(), live);
    ui->Dock().FocusWindow("Snapshots");
    Frames(2, Body());
    EXPECT_FALSE(pane->focusRequested) << "shown: the request is done";
}

TEST_F(SnapshotsPaneTest, ATypedNameIsSentOnceWhenTheFieldIsLeft) {
    SetSnapshots(2);
    ClickAlone("##snapshottxt_0");
    // One letter per frame, so a pane that sent each change would log "S0x" before "S0xy".
    for (const char* c : {"x", "y"}) {
        TypeText(c);
        Frame(Body());
    }
    EXPECT_EQ(fake::Count("Snapshot_set_name("), 0) << "nothing while typing";
    // Clicking another row takes the focus from the name field, and that is what sends the name.
    ClickAlone("##snapshot_1");
    EXPECT_EQ(fake::Count("Snapshot_set_name("), 1);
    EXPECT_EQ(fake::Count("Snapshot_set_name(0, \"S0xy\")"), 1);
}

TEST_F(SnapshotsPaneTest, TenThousandRowsDrawOnlyThoseInViewAndTheLastTakesAClickOnceScrolledTo) {
    // Static, so the characters outlive the test body. The list is complete before the first
    // c_str() is taken, because a growing vector can move short strings and leave earlier pointers
    // dangling.
    static std::vector<std::string> names;
    names.clear();
    for (int i = 0; i < 10000; ++i) {
        names.emplace_back("S");
        names.back() += std::to_string(i);
    }
    fake::Commands& r = fake::Recorded();
    r.snapshotNames.clear();
    for (const std::string& name : names) r.snapshotNames.push_back(name.c_str());
    r.snapshotThumbnails.assign(names.size(), {}); // grey boxes: no textures
    pane->RequestFocus();
    Frames(3, Body());
    ASSERT_EQ(pane->Rows().size(), 10000u);
    // Counts the selectables noted by the probe, which stand for the rows actually drawn.
    const auto drawnRows = [] {
        size_t n = 0;
        for (const UiProbeItem* item : UiProbe::Items()) n += item->kind == "selectable";
        return n;
    };
    EXPECT_NE(Probe("##snapshot_0"), nullptr);
    EXPECT_EQ(Probe("##snapshot_9999"), nullptr);
    EXPECT_LT(drawnRows(), 50u) << "only the rows in view are drawn";

    ImGuiWindow* child = nullptr;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::string(w->Name).find("Snapshot_Child") != std::string::npos) child = w;
    ASSERT_NE(child, nullptr);
    // A new scroll position is applied when the window is next drawn, so each request is followed
    // by a frame before the last row is probed.
    for (int i = 0; i < 2; ++i) {
        ImGui::SetScrollY(child, 1e9f); // clamped to the end
        Frame(Body());
    }
    const UiProbeItem* last = Probe("##snapshot_9999");
    ASSERT_NE(last, nullptr) << "the last row is in view";
    EXPECT_TRUE(child->InnerRect.Contains(last->rect.GetCenter()));
    ASSERT_NE(Probe("##snapshottxt_9999"), nullptr);
    // Half a pixel is allowed for rounding. If the scroll range fell short of the real row
    // heights, the last name would be cut off here.
    EXPECT_LE(Probe("##snapshottxt_9999")->rect.Max.y, child->InnerRect.Max.y + 0.5f) << "its name too";
    EXPECT_LT(drawnRows(), 50u);
    Click(CentreOf("##snapshot_9999"), Body());
    // The row must keep its index in the whole list, not its place among the few rows drawn.
    EXPECT_EQ(pane->GetSelected(), 9999);
    ClickAlone("Apply");
    EXPECT_EQ(fake::Count("Snapshot_select(9999)"), 1);
    EXPECT_EQ(fake::Count("Snapshot_select("), 1);
}
