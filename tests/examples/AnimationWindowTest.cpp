// A newcomer's walk cycle in the real window: a 256 x 64 picture of four
// cells dropped on the stage, given a Frame Animation, cut with "Use Uniform
// Size" and "Find Sprites", made into a looping clip, played and the editor
// closed; the frame then shows in its selection box, and neither that nor
// switching scene and project leaves a texture handle used after its
// texture, as the log shows.
#include "EditorWindow.h"

#include <algorithm>
#include <filesystem>

#include "editor/core/FrameAnimationCommands.h"
#include "editor/ui/ActionEditorPane.h"
#include "engine/actions/AnimateAction.h"
#include "engine/actions/EventComponent.h"
#include "editor/core/ObjectCommands.h"
#include "editor/core/StageCommands.h"
#include "engine/scene/FrameAnimationComponent.h"
#include "engine/scene/UndoManager.h"
#include "editor/ui/AnimationEditorPane.h"
#include "editor/ui/ModalDialog.h"
#include "engine/core/Log.h"
#include "platform/shell/Log.h"
#include "support/DrawnText.h"

namespace PL {
namespace {

using namespace window_test;

// Red, green, blue and yellow cells, left to right.
const Rgb kCells[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};

std::vector<std::string>& Logged() {
    static std::vector<std::string> lines;
    return lines;
}
// The engine's sink for the test: every line kept, and still shown.
void KeepLine(const char* text) {
    Logged().emplace_back(text ? text : "");
    Log::Message(text);
}

class AnimationWindow : public EditorWindow {
protected:
    const char* StepsFolder() const override { return "AnimationWindow"; }
    void SetUp() override {
        EditorWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Logged().clear();
        SetLogCallbacks(&KeepLine, &KeepLine);
    }
    void TearDown() override {
        Log::Install();
        EditorWindow::TearDown();
    }
    static std::vector<std::string> InvalidHandleLines() {
        std::vector<std::string> found;
        for (const std::string& line : Logged())
            if (line.find("invalid texture handle") != std::string::npos) found.push_back(line);
        return found;
    }
    static bool Close(Rgb a, Rgb b) {
        return std::abs(a.r - b.r) <= 12 && std::abs(a.g - b.g) <= 12 && std::abs(a.b - b.b) <= 12;
    }
    // The window pixels of the colour near the rectangle, bounded.
    ImRect Where(Rgb colour, const ImRect& near) const {
        ImRect found(1e9f, 1e9f, -1e9f, -1e9f);
        for (int y = int(near.Min.y) - 48; y <= int(near.Max.y) + 48; ++y)
            for (int x = int(near.Min.x) - 48; x <= int(near.Max.x) + 48; ++x) {
                if (x < 0 || y < 0 || x >= int(width) || y >= int(height)) continue;
                if (!Close(At(ImVec2(float(x), float(y))), colour)) continue;
                found.Add(ImVec2(float(x), float(y)));
                found.Add(ImVec2(float(x + 1), float(y + 1)));
            }
        return found;
    }
    // The walk dropped above the sample's button, at a stage point of its
    // own, and given a Frame Animation; the walk, or empty.
    Handle<GameObject> DropWalkWithFrameAnimation() {
        Handle<AppRoot> editor = GetEditorAppRoot(false);
        EditorUI::Get().MenuOpenScene((project + "/Main.pls").c_str());
        WholeColumnForTheInspector();
        const std::string walkPath = project + "/walk.png";
        if (!WriteWalk(walkPath)) return {};
        const ImRect stage = Stage();
        const ImVec2 drop(stage.GetCenter().x, stage.Min.y + stage.GetHeight() * 0.25f);
        const Vec2 at = editor->cameraManager->WorldToScreen(ToWorld(drop));
        Scene_add_image(walkPath.c_str(), int32_t(at.x), int32_t(at.y));
        Frames(3);
        if (editor->selectionManager->GetCount() != 1) return {};
        const Handle<GameObject> walk = editor->selectionManager->GetSelected(0);
        Object_add_frame_animation();
        Frames(3);
        return walk;
    }
    // "Edit Clips..." under the component in the Inspector.
    void EditClips() {
        const UiProbeItem* edit = nullptr;
        for (const UiProbeItem* item : UiProbe::Items())
            if (item->label.rfind("Edit Clips...##", 0) == 0) edit = item;
        ASSERT_NE(edit, nullptr);
        Click(edit->rect.GetCenter());
        Frames(4);
    }
    // "Use Uniform Size" of 64 x 64 typed in, and "Find Sprites".
    void FindUniformCells(const AnimationEditorPane& pane) {
        Click(Probed("Use Uniform Size"));
        Frames(1);
        ASSERT_TRUE(pane.useUniformSize);
        const UiProbeItem* size = UiProbe::Find("##_CellSize");
        ASSERT_NE(size, nullptr);
        Click(ImVec2(size->rect.Min.x + size->rect.GetWidth() * 0.25f, size->rect.GetCenter().y));
        Chord(SDL_SCANCODE_A, false);
        Type("64");
        Key(SDL_SCANCODE_TAB);
        Type("64");
        Key(SDL_SCANCODE_RETURN);
        EXPECT_EQ(pane.cellSize[0], 64);
        EXPECT_EQ(pane.cellSize[1], 64);
        Click(Probed("Find Sprites"));
        Frames(1);
    }
    // "Edit Clips..." on the walk, and its four cells found: the editor, or
    // null.
    AnimationEditorPane* EditWalkCells(const Handle<GameObject>& walk) {
        EditClips();
        AnimationEditorPane* pane = AnimationEditorPane::Find(uint64_t(walk.GetId()));
        EXPECT_NE(pane, nullptr);
        if (!pane) return nullptr;
        FindUniformCells(*pane);
        EXPECT_EQ(pane->sheet.cells.size(), 4u);
        return pane->sheet.cells.size() == 4 ? pane : nullptr;
    }
    // A cell's middle on the canvas.
    static ImVec2 CentreOfCell(const AnimationEditorPane& pane, size_t cell) {
        const SpriteCell& c = pane.sheet.cells.at(cell);
        ImVec2 p;
        pane.canvas.ToScreen(float(c.x) + float(c.w) * 0.5f, float(c.y) + float(c.h) * 0.5f, p.x, p.y);
        return p;
    }
    void ClickCells(const AnimationEditorPane& pane, std::initializer_list<size_t> cells) {
        for (size_t cell : cells) Click(CentreOfCell(pane, cell));
    }
    // "Add New Clip", the name typed, "OK".
    void AddNewClip(const char* name) {
        Click(Probed("Add New Clip"));
        Frames(2);
        Click(Probed("##_animName"));
        TypeName(name);
        Click(Probed("OK"));
        Frames(2);
    }
    // The editor's title bar cross, as a newcomer closes it.
    void CloseEditor(const AnimationEditorPane& pane) {
        ImGuiWindow* window = ImGui::FindWindowByName(pane.title.c_str());
        ASSERT_NE(window, nullptr);
        const ImGuiStyle& style = ImGui::GetStyle();
        const float button = ImGui::GetFontSize();
        Click(ImVec2(window->Pos.x + window->Size.x - 2 * style.FramePadding.x - button * 0.5f,
                     window->Pos.y + style.FramePadding.y + button * 0.5f));
        Frames(3);
    }
    // The object's selection box in window pixels.
    ImRect BoxOf(const Handle<GameObject>& object) const {
        const PointList corners = object->GetWorldBounds();
        ImRect box(ToWindow(corners.at(0)), ToWindow(corners.at(0)));
        for (const Vec2& c : corners) box.Add(ToWindow(c));
        return box;
    }
    // The cells the window shows inside the area over more pixels than the
    // least: by default most of a 64 x 64 cell (the outline and grips on a
    // selection box's edge aside).
    std::vector<int> CellsIn(const ImRect& box, int least = 3000) const {
        std::vector<int> shown;
        for (int cell = 0; cell < 4; ++cell) {
            int count = 0;
            for (int y = int(box.Min.y); y < int(box.Max.y); ++y)
                for (int x = int(box.Min.x); x < int(box.Max.x); ++x)
                    if (x >= 0 && y >= 0 && x < int(width) && y < int(height) &&
                        Close(At(ImVec2(float(x), float(y))), kCells[cell]))
                        ++count;
            if (count > least) shown.push_back(cell);
        }
        return shown;
    }
    // Run > Play until the game shows the walk's second cell (shot as the
    // step), then Run > Stop. False when it never came.
    bool PlayUntilTheSecondCell(const char* step) {
        ChooseMenu("Run", "Play");
        if (!FramesUntil([] { return Player_is_running(); })) return false;
        const bool came = FramesUntil([&] {
            Shot(step);
            return CellsIn(Stage(), 500) == std::vector<int>{1};
        });
        ChooseMenu("Run", "Stop");
        EXPECT_TRUE(FramesUntil([] { return !Player_is_running(); }));
        return came;
    }
    static bool WriteWalk(const std::string& path);
};

bool AnimationWindow::WriteWalk(const std::string& path) {
    const int w = 256, h = 64;
    std::vector<uint8_t> pixels(size_t(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb c = kCells[x / 64];
            uint8_t* p = &pixels[size_t(y * w + x) * 4];
            p[0] = uint8_t(c.r), p[1] = uint8_t(c.g), p[2] = uint8_t(c.b), p[3] = 255;
        }
    return stbi_write_png(path.c_str(), w, h, 4, pixels.data(), w * 4) != 0;
}

TEST_F(AnimationWindow, AWalkMadeAndPlayedShowsInItsBoxAndLeavesNoStaleTexture) {
    // Another project beside this one, to switch to at the end.
    const std::string other = dir / "Other";
    std::filesystem::create_directory(other);
    for (const char* file : {"Main.pls", "button.png"}) std::filesystem::copy_file(project + "/" + file, other + "/" + file);
    std::filesystem::copy_file(project + "/Sample.plp", other + "/Other.plp");

    Handle<AppRoot> editor = GetEditorAppRoot(false);
    const Handle<GameObject> walk = DropWalkWithFrameAnimation();
    ASSERT_TRUE(walk.IsValid());
    const uint64_t id = uint64_t(walk.GetId());

    // "Edit Clips...", then the cells: uniform 64 x 64, found, all four picked.
    AnimationEditorPane* pane = EditWalkCells(walk);
    ASSERT_NE(pane, nullptr);
    ClickCells(*pane, {0, 1, 2, 3});
    ASSERT_EQ(pane->selection.size(), 4u);

    // A clip of the four, looping, played.
    AddNewClip("Walk");
    Click(Probed("Add Selected"));
    Frames(2);
    ASSERT_EQ(FrameAnimation_get_frame_count(id, 0), 4);
    FrameAnimation_sequence_setPlayMode(id, 0, FrameAnimationComponent::kLoop);
    Click(Probed("Play"));
    Frames(10);
    Shot("1-playing-in-the-editor");

    CloseEditor(*pane);
    ASSERT_EQ(AnimationEditorPane::Find(id), nullptr) << "the editor closed";
    EXPECT_TRUE(FrameAnimation_any_playing()) << "the walk plays on the stage";

    // The drawn frame fills the selection box, whichever frame shows.
    Shot("2-closed-playing-on-the-stage");
    const PointList corners = walk->GetWorldBounds();
    ASSERT_EQ(corners.size(), 4u);
    ImRect box(ToWindow(corners[0]), ToWindow(corners[0]));
    for (const Vec2& c : corners) box.Add(ToWindow(c));
    ASSERT_TRUE(ImRect(0, 0, float(width), float(height)).Contains(box))
        << box.Min.x << "," << box.Min.y << " " << box.Max.x << "," << box.Max.y;
    const Rgb middle = At(box.GetCenter());
    const Rgb* shown = nullptr;
    for (const Rgb& c : kCells)
        if (Close(middle, c)) shown = &c;
    ASSERT_NE(shown, nullptr) << "a cell at the box's middle: " << middle.r << "," << middle.g << "," << middle.b;
    const ImRect frame = Where(*shown, box);
    EXPECT_NEAR(frame.Min.x, box.Min.x, 3.0f);
    EXPECT_NEAR(frame.Min.y, box.Min.y, 3.0f);
    EXPECT_NEAR(frame.Max.x, box.Max.x, 3.0f);
    EXPECT_NEAR(frame.Max.y, box.Max.y, 3.0f);
    EXPECT_EQ(InvalidHandleLines(), std::vector<std::string>()) << "after closing the animation editor";

    // Saved (nothing then asks to), another scene and back; then another
    // project.
    Chord(SDL_SCANCODE_S, false);
    Frames(2);
    ChooseMenu("File", "New Scene");
    Frames(4);
    EXPECT_TRUE(Named(editor, "walk").empty());
    EditorUI::Get().MenuOpenScene((project + "/Main.pls").c_str());
    Frames(4);
    EXPECT_EQ(Named(editor, "walk").size(), 1u) << "saved with the scene";
    Shot("3-scenes-switched");
    ChooseMenu("File", "Open Project...");
    Frames(2);
    Click(Probed("panel:Other"));
    Click(Probed("panel:Open"));
    Frames(4);
    EXPECT_EQ(client.GetProjectFile(), other + "/Other.plp");
    Shot("4-project-switched");
    EXPECT_EQ(InvalidHandleLines(), std::vector<std::string>()) << "after switching scene and project";
}


// The walk's cells picked out of order, so that the component's rectangles
// are not in the order the editor found its cells; a frame chosen by the
// time field, the editor closed and opened again: the frame stays, and the
// preview and Sprite Navigation show that one.
TEST_F(AnimationWindow, AScrubbedWalkReopensOnTheFrameItShowed) {
    const Handle<GameObject> walk = DropWalkWithFrameAnimation();
    ASSERT_TRUE(walk.IsValid());
    const uint64_t id = uint64_t(walk.GetId());
    AnimationEditorPane* pane = EditWalkCells(walk);
    ASSERT_NE(pane, nullptr);
    ClickCells(*pane, {3, 1, 2, 0});
    ASSERT_EQ(pane->selection, (std::vector<int32_t>{3, 1, 2, 0}));
    // The selection shows over the sheet: the yellow cell's middle is tinted.
    Move(ImVec2(5, 5));
    Shot("1-four-selected");
    EXPECT_FALSE(Close(At(CentreOfCell(*pane, 3)), kCells[3])) << "the selection fill is under the sheet";

    // A clip of the four in that order: yellow, green, blue, red.
    Click(Probed("Add New Clip"));
    Frames(2);
    Type("Walk");
    Key(SDL_SCANCODE_RETURN);
    Frames(2);
    Click(Probed("Add Selected"));
    Frames(2);
    ASSERT_EQ(FrameAnimation_get_frame_count(id, 0), 4);
    // 1.5 s into frames of 0.66 s: the third, blue.
    const UiProbeItem* time = UiProbe::Find("##_timelineTime");
    ASSERT_NE(time, nullptr);
    Click(ImVec2(time->rect.Min.x + 20, time->rect.GetCenter().y));
    Chord(SDL_SCANCODE_A, false);
    Type("1.5");
    Key(SDL_SCANCODE_RETURN);
    Frames(2);
    const Handle<FrameAnimationComponent> clips = walk->GetComponent<FrameAnimationComponent>();
    ASSERT_TRUE(clips.IsValid());
    EXPECT_EQ(clips->currentFrame, 2);

    CloseEditor(*pane);
    ASSERT_EQ(AnimationEditorPane::Find(id), nullptr);
    Shot("2-closed-on-blue");
    const PointList corners = walk->GetWorldBounds();
    ASSERT_EQ(corners.size(), 4u);
    ImRect box(ToWindow(corners[0]), ToWindow(corners[0]));
    for (const Vec2& c : corners) box.Add(ToWindow(c));
    EXPECT_TRUE(Close(At(box.GetCenter()), kCells[2])) << "the stage shows the blue frame";

    EditClips();
    pane = AnimationEditorPane::Find(id);
    ASSERT_NE(pane, nullptr);
    Move(ImVec2(5, 5));
    Shot("3-reopened");
    EXPECT_EQ(clips->currentFrame, 2) << "opening the editor moved the walk";
    EXPECT_NEAR(pane->timeline.editorTime, 1.5f, 1e-3f);
    // The preview, to its corners, and the cell Sprite Navigation marks are blue.
    const ImVec2 preview(pane->canvas.position[0] + pane->canvas.size[0] - 266, pane->canvas.position[1] + 10);
    for (const ImVec2& d : {ImVec2(128, 128), ImVec2(4, 4), ImVec2(252, 252)})
        EXPECT_TRUE(Close(At(ImVec2(preview.x + d.x, preview.y + d.y)), kCells[2])) << "preview at " << d.x;
    const UiProbeItem* marked = UiProbe::Find("shown frame");
    ASSERT_NE(marked, nullptr);
    EXPECT_TRUE(Close(At(marked->rect.GetCenter()), kCells[2])) << "the marked cell";
}

// The README's walk cycle made through the Animation Editor's own controls
// and the editor closed: the Inspector gives the clip the stage draws as the
// one chosen and offers Play On Start for it, and the stage and the game draw
// that clip's first cell; a clip with no frames yet is none chosen and the
// whole picture shows. Play On Start then plays it in the game; undone and
// redone with its Frame Animation, the Inspector and the stage agree again.
TEST_F(AnimationWindow, TheClipTheInspectorChoosesIsTheOneTheStageAndTheGameDraw) {
    const Handle<GameObject> walk = DropWalkWithFrameAnimation();
    ASSERT_TRUE(walk.IsValid());
    const uint64_t id = uint64_t(walk.GetId());
    AnimationEditorPane* pane = EditWalkCells(walk);
    ASSERT_NE(pane, nullptr);
    ClickCells(*pane, {0, 1, 2, 3});
    ASSERT_EQ(pane->selection.size(), 4u);
    AddNewClip("Walk");
    EXPECT_EQ(FrameAnimation_get_frame_count(id, 0), 0);
    EXPECT_EQ(UiProbe::Find("Play On Start"), nullptr) << "a clip without frames is none chosen";
    EXPECT_EQ(DrawnTextOf("Inspector").find("Walk"), std::string::npos);
    Click(Probed("Add Selected"));
    Frames(2);
    ASSERT_EQ(FrameAnimation_get_frame_count(id, 0), 4);
    CloseEditor(*pane);
    ASSERT_EQ(AnimationEditorPane::Find(id), nullptr) << "the editor closed";

    Shot("5-walk-made");
    EXPECT_EQ(CellsIn(BoxOf(walk)), (std::vector<int>{0})) << "the stage draws the first cell";
    EXPECT_NE(DrawnTextOf("Inspector").find("Walk"), std::string::npos) << DrawnTextOf("Inspector");
    EXPECT_NE(UiProbe::Find("Play On Start"), nullptr);

    // The game shows the stage through its own camera: its cells are read
    // over the whole stage.
    ChooseMenu("Run", "Play");
    ASSERT_TRUE(FramesUntil([] { return Player_is_running(); }));
    Frames(4);
    Shot("6-walk-in-the-game");
    EXPECT_EQ(CellsIn(Stage(), 500), (std::vector<int>{0})) << "the game draws the first cell too";
    ChooseMenu("Run", "Stop");
    ASSERT_TRUE(FramesUntil([] { return !Player_is_running(); }));

    // Play On Start: the game plays the walk on from its first cell.
    Click(Probed("Play On Start"));
    Frames(2);
    EXPECT_TRUE(PlayUntilTheSecondCell("7-walking-in-the-game")) << "the second cell comes";

    // Back to before the Frame Animation, and forward again.
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    while (walk->GetComponent<FrameAnimationComponent>().IsValid() && editor->undoManager->GetCurrentIndex() >= 0)
        Chord(SDL_SCANCODE_Z, false);
    Frames(2);
    Shot("8-undone");
    EXPECT_EQ(CellsIn(BoxOf(walk)), (std::vector<int>{0, 1, 2, 3})) << "the whole picture";
    EXPECT_EQ(DrawnTextOf("Inspector").find("Walk"), std::string::npos);
    Chord(SDL_SCANCODE_Z, true); // Redo
    Frames(2);
    Shot("9-redone");
    ASSERT_TRUE(walk->GetComponent<FrameAnimationComponent>().IsValid());
    EXPECT_EQ(CellsIn(BoxOf(walk)), (std::vector<int>{0}));
    EXPECT_NE(DrawnTextOf("Inspector").find("Walk"), std::string::npos);
    EXPECT_NE(UiProbe::Find("Play On Start"), nullptr);
}

// The README's Control Animation step as written: on the walk, whose clips
// are "Stand" (the yellow cell) and "Walk" (red, green, blue), an Event
// Receiver's list gets a Control Animation through the Action Editor's own
// fields: Target object "(this object)" from the field's list, then the
// Clip list offers the walk's clips and "Walk" is chosen from it. Play then
// plays Walk, not Stand, which the target alone would play.
TEST_F(AnimationWindow, AControlAnimationOnThisObjectOffersAndPlaysItsClips) {
    const Handle<GameObject> walk = DropWalkWithFrameAnimation();
    ASSERT_TRUE(walk.IsValid());
    const uint64_t id = uint64_t(walk.GetId());
    AnimationEditorPane* pane = EditWalkCells(walk);
    ASSERT_NE(pane, nullptr);
    ClickCells(*pane, {3});
    AddNewClip("Stand");
    Click(Probed("Add Selected"));
    Frames(2);
    ClickCells(*pane, {0, 1, 2});
    ASSERT_EQ(pane->selection, (std::vector<int32_t>{0, 1, 2}));
    AddNewClip("Walk");
    Click(Probed("Add Selected"));
    Frames(2);
    ASSERT_EQ(FrameAnimation_get_frame_count(id, 0), 1);
    ASSERT_EQ(FrameAnimation_get_frame_count(id, 1), 3);
    CloseEditor(*pane);

    // Object > Add Event Receiver (Event Type Start), and its Edit....
    ChooseMenu("Object", "Add Event Receiver");
    Frames(3);
    const Handle<EventComponent> receiver = walk->GetComponent<EventComponent>();
    ASSERT_TRUE(receiver.IsValid());
    const UiProbeItem* edit = nullptr;
    for (const UiProbeItem* item : UiProbe::Items())
        if (item->label.rfind("Edit...##", 0) == 0) edit = item;
    ASSERT_NE(edit, nullptr) << "the Event Receiver's Edit...";
    Click(edit->rect.GetCenter());
    Frames(3);
    std::vector<Pane*> panes;
    EditorUI::Get().FindPanes(MakePaneCode("ACTN"), panes);
    ASSERT_EQ(panes.size(), 1u) << "the Action Editor";
    const Pane* actions = panes[0];
    auto suffixed = [](const std::string& suffix) -> const UiProbeItem* {
        for (const UiProbeItem* item : UiProbe::Items())
            if (item->label.size() >= suffix.size() &&
                item->label.compare(item->label.size() - suffix.size(), suffix.size(), suffix) == 0)
                return item;
        return nullptr;
    };

    // Control Animation from the list at the editor's foot, then Add Action.
    Click(Probed("##_actions_combo"));
    Frames(2);
    const UiProbeItem* control = suffixed(" Control Animation");
    ASSERT_NE(control, nullptr) << "Control Animation in the action list";
    Click(control->rect.GetCenter());
    Frames(2);
    Click(Probed("Add Action"));
    Frames(3);
    ASSERT_EQ(receiver->actions->GetActionCount(), 1);
    auto* action = dynamic_cast<SetAnimationFrameAction*>(receiver->actions->GetAction(0).Get());
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->command, SetAnimationFrameAction::kPlay) << "Animation Command Play";

    // A field's middle, in the action's row: halfway from its label to the
    // editor's right edge. The label's place is the last row's; the rows
    // are alike.
    const uint64_t sequence = uint64_t(receiver->actions.GetId());
    auto fieldBeside = [&](const char* label, int32_t row = 0) {
        const UiProbeItem* item = UiProbe::Find(std::string("label:") + label);
        const int32_t last = receiver->actions->GetActionCount() - 1;
        const UiProbeItem* lastRow = UiProbe::Find("row#" + std::to_string(sequence) + "_" + std::to_string(last));
        const UiProbeItem* itsRow = UiProbe::Find("row#" + std::to_string(sequence) + "_" + std::to_string(row));
        EXPECT_TRUE(item && lastRow && itsRow) << label << " in row " << row;
        if (!item || !lastRow || !itsRow) return ImVec2(-1, -1);
        return ImVec2(std::floor((item->rect.Max.x + float(actions->x + actions->width)) * 0.5f),
                      item->rect.GetCenter().y - lastRow->rect.Min.y + itsRow->rect.Min.y);
    };
    Click(fieldBeside("Target object"));
    Frames(2);
    Click(Probed("(this object)"));
    Frames(3);
    ASSERT_EQ(action->target->GetValue(), GameObjectReference::kThis);

    // The Clip field's list: the walk's clips, in order; null when it does
    // not open.
    auto openClipList = [&](int32_t row) -> const ImGuiWindow* {
        Click(fieldBeside("Clip", row));
        Frames(2);
        for (const ImGuiWindow* window : GImGui->Windows)
            if (window->Active && std::string(window->Name).rfind("##Combo_00/ChildL", 0) == 0) return window;
        return nullptr;
    };
    const ImGuiWindow* list = openClipList(0);
    Shot("10-clip-list");
    ASSERT_NE(list, nullptr) << "the Clip list opens";
    EXPECT_EQ(DrawnTextOf(list->Name), "StandWalk");
    // Its second row.
    const float row = ImGui::GetTextLineHeight(), spacing = ImGui::GetStyle().ItemSpacing.y;
    Click(ImVec2(list->DC.CursorStartPos.x + 20, list->DC.CursorStartPos.y + row + spacing + row * 0.5f));
    Frames(3);
    EXPECT_EQ(action->clip, 1) << "Walk chosen";
    Shot("11-walk-chosen");

    // A second Control Animation below, on the sample's button, which has no
    // clips: its Clip field is greyed, and the first row's list still offers
    // the walk's clips.
    Click(Probed("Add Action"));
    Frames(3);
    ASSERT_EQ(receiver->actions->GetActionCount(), 2);
    const std::vector<Handle<GameObject>> buttons = Named(GetEditorAppRoot(false), "Button");
    ASSERT_EQ(buttons.size(), 1u);
    ChooseMenu("Window", "Tools");
    Frames(2);
    const UiProbeItem* buttonRow = nullptr;
    for (const UiProbeItem* item : UiProbe::Items())
        if (item->label.size() > 6 && item->label.find("##_i_" + std::to_string(buttons[0].GetId())) != std::string::npos)
            buttonRow = item;
    ASSERT_NE(buttonRow, nullptr) << "the button's Tools row";
    Drag(buttonRow->rect.GetCenter(), fieldBeside("Target object", 1));
    Frames(2);
    auto* other = dynamic_cast<SetAnimationFrameAction*>(receiver->actions->GetAction(1).Get());
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->target->GetValue(), buttons[0]->GetUniqueId()) << "the drop set the target";
    EXPECT_EQ(openClipList(1), nullptr) << "the button has no clips";
    list = openClipList(0);
    Shot("11-two-rows");
    ASSERT_NE(list, nullptr) << "the first row's Clip list opens";
    EXPECT_EQ(DrawnTextOf(list->Name), "StandWalk");
    Key(SDL_SCANCODE_ESCAPE);
    Frames(2);
    EXPECT_EQ(action->clip, 1) << "still Walk";

    // Played: Walk's second cell comes.
    EXPECT_TRUE(PlayUntilTheSecondCell("12-walk-played")) << "the game plays Walk";
}

} // namespace
} // namespace PL
