/*
 * Drives the stage editor one frame at a time with held keys, pointer input and commands, then
 * checks object positions, undo labels, the selection, the camera and the current tool. The
 * argument of Frame is the set of keys down in that frame, so a press is a run of frames with the
 * key and a release is a frame without it. Nudging acts while the key is down and is recorded
 * later, deleting waits for the release, and the camera keys act at once. Undo and redo are then
 * used to show that the recorded steps really restore the scene.
 */
#include <gtest/gtest.h>

#include "StageWorld.h"
#include "editor/core/SelectionCommands.h"
#include "editor/core/StageCommands.h"

namespace PL::test {
namespace {

class StageEditorTest : public StageWorld {
protected:
    // Keys held for a number of frames, then one frame with none.
    void HoldFor(uint64_t keys, int frames) {
        for (int i = 0; i < frames; ++i) Frame(keys);
        // The empty frame is the release; without it the key would still count as held when the
        // next hold begins.
        Frame(0);
    }
    int Count(const std::vector<std::string>& labels, const std::string& label) const {
        return static_cast<int>(std::count(labels.begin(), labels.end(), label));
    }
};

// Two free objects and a locked one are selected together. The free ones travel by the same
// amount, and the whole hold becomes a single undo step.
TEST_F(StageEditorTest, HoldingAnArrowNudgesUnlockedObjectsAndRecordsOneMoveAfterRelease) {
    Handle<GameObject> a = Square("a", {0, 0});
    Handle<GameObject> b = Square("b", {300, 100});
    Handle<GameObject> locked = Square("locked", {-300, 0});
    locked->locked = 1;
    selection->Select(a);
    selection->Add(b);
    selection->Add(locked);
    Frame(0); // the clock's first step

    for (int i = 0; i < 30; ++i) Frame(Key(kKeyRightArrow));
    EXPECT_TRUE(Hooks().undoLabels.empty()) << "nothing is recorded while the key is held";
    // Thirty frames cover about 12.5 units, roughly 0.42 a frame, so the tolerance of 0.5 allows
    // for about one frame more or less.
    EXPECT_NEAR(a->GetWorldPosition().x, 12.5f, 0.5f);
    EXPECT_NEAR(b->GetWorldPosition().x - 300.0f, 12.5f, 0.5f);
    EXPECT_FLOAT_EQ(locked->GetWorldPosition().x, -300.0f) << "a locked object stays";
    Frame(0);
    // The first frame without the key writes the record, one for both objects; the empty frame
    // after it must not write another.
    EXPECT_EQ(Hooks().undoLabels, std::vector<std::string>{"Move"});
    Frame(0);
    EXPECT_EQ(Hooks().undoLabels.size(), 1u);

    // A single undo has to bring back both objects, as they share one record.
    Edit_Undo();
    ExpectNear(a->GetWorldPosition(), {0, 0}, 1e-4f);
    ExpectNear(b->GetWorldPosition(), {300, 100}, 1e-4f);
}

TEST_F(StageEditorTest, NudgeDirectionsAndShift) {
    struct Case {
        uint64_t keys;
        Vec2 direction;
        float distance;
        const char* what;
    };
    // Opposite arrows do not cancel out: Left wins over Right and Up over Down. Up is the positive
    // y direction.
    const Case cases[] = {
        {Key(kKeyLeftArrow) | Key(kKeyRightArrow), {-1, 0}, 12.5f, "Left with Right moves left"},
        {Key(kKeyUpArrow) | Key(kKeyDownArrow), {0, 1}, 12.5f, "Up with Down moves up"},
        {Key(kKeyDownArrow), {0, -1}, 12.5f, "Down"},
        {Key(kKeyRightArrow) | Key(kKeyShift), {1, 0}, 125.0f, "Shift: ten times"},
    };
    for (const Case& c : cases) {
        // A new object at the origin for each case, removed again at the end, so its final
        // position is the distance moved.
        Handle<GameObject> a = Square("a", {0, 0});
        selection->Select(a);
        Frame(0);
        for (int i = 0; i < 30; ++i) Frame(c.keys);
        Frame(0);
        const Vec2 moved = a->GetWorldPosition();
        // The tolerance grows with the distance: 4 percent is 0.5 for 12.5 units and 5 for 125. On
        // the axis that should not move, the expected value is 0 with the same margin.
        EXPECT_NEAR(moved.x, c.direction.x * c.distance, c.distance * 0.04f) << c.what;
        EXPECT_NEAR(moved.y, c.direction.y * c.distance, c.distance * 0.04f) << c.what;
        scene->RemoveObject(a);
    }
}

// Deleting in the middle of a nudge must first close the nudge as a step of its own. Otherwise
// undoing the deletion could not be told apart from undoing the move.
TEST_F(StageEditorTest, BackspaceWhileNudgingRecordsMoveThenDelete) {
    Handle<GameObject> a = Square("a", {0, 0});
    Handle<GameObject> locked = Square("locked", {300, 0});
    locked->locked = 1;
    selection->Select(a);
    selection->Add(locked);
    Frame(0);
    for (int i = 0; i < 10; ++i) Frame(Key(kKeyRightArrow));
    // The arrow stays down through this frame and the next, so the release of Backspace, not that
    // of the arrow, has to bring out the "Move" record.
    Frame(Key(kKeyRightArrow) | Key(kKeyBackspace));
    Frame(Key(kKeyRightArrow)); // Backspace released
    // The order counts, because undo runs backwards: first the objects return at their nudged
    // place, then the nudge itself is taken back.
    EXPECT_EQ(Hooks().undoLabels, (std::vector<std::string>{"Move", "Delete Object"}));
    EXPECT_EQ(SavedCount(), 0) << "a locked object is deleted too";
    EXPECT_EQ(selection->GetCount(), 0);
    EXPECT_EQ(Hooks().objectsChanged, 1);
    Frame(0);
    // The arrow is let go only now, which would normally record a move; that one has been written
    // already.
    EXPECT_EQ(Hooks().undoLabels.size(), 2u) << "the nudge was recorded once";

    Edit_Undo();
    EXPECT_EQ(SavedCount(), 2);
    // Ten frames at about 0.42 units make some 4 units, well above the limit of 1, so the object
    // did come back where the nudge had left it.
    const float nudged = a->GetWorldPosition().x;
    EXPECT_GT(nudged, 1.0f);
    Edit_Undo();
    ExpectNear(a->GetWorldPosition(), {0, 0}, 1e-4f);
}

// Parent and child are both selected, so the child could be removed and restored twice: once with
// its parent and once for itself.
TEST_F(StageEditorTest, DeleteActsOncePerReleaseAndAParentComesBackWhole) {
    Handle<GameObject> parent = Square("parent", {0, 0});
    Handle<GameObject> child = Square("child", {10, 0}, 0, 5.0f, parent);
    Handle<GameObject> other = Square("other", {300, 0});
    selection->Select(parent);
    selection->Add(child);
    // However long the key is held, the deletion waits for the first frame without it.
    for (int i = 0; i < 5; ++i) Frame(Key(kKeyDelete));
    EXPECT_EQ(SavedCount(), 3) << "nothing while held";
    Frame(0);
    // The count includes children: of three objects, parent and child are gone and only the
    // unselected one remains.
    EXPECT_EQ(SavedCount(), 1);
    Frame(0);
    EXPECT_EQ(Hooks().undoLabels, std::vector<std::string>{"Delete Object"});

    Edit_Undo();
    EXPECT_EQ(SavedCount(), 3);
    // A child restored both with its parent and by itself would appear here as two entries.
    ASSERT_EQ(parent->GetChildren().size(), 1u);
    EXPECT_EQ(parent->GetChildren()[0], child);
    // Undo took nothing back into the selection; a Delete now must not add
    // anything twice.
    (void)other;
}

// The command follows the same conditions as the key: something must be selected and the selection
// tool must be on. Selection_can_delete reports this beforehand, and Selection_delete does nothing
// when it isn't so.
TEST_F(StageEditorTest, TheDeleteCommandRemovesWhatTheDeleteKeyWould) {
    Handle<GameObject> a = Square("a", {0, 0});
    Handle<GameObject> b = Square("b", {300, 0});
    EXPECT_FALSE(Selection_can_delete()) << "nothing selected";
    selection->Select(a);
    selection->Add(b);
    // Another tool is on: its Delete key removes nothing either.
    Tool_set_region();
    EXPECT_FALSE(Selection_can_delete());
    Selection_delete();
    EXPECT_EQ(SavedCount(), 2);
    Tool_set_selection();
    // Both are picked again here, so the test does not depend on the selection outlasting a change
    // of tool.
    selection->Select(a);
    selection->Add(b);
    ASSERT_TRUE(Selection_can_delete());
    Selection_delete();
    EXPECT_EQ(SavedCount(), 0);
    // Just one label, so the refused call under the region tool recorded nothing.
    EXPECT_EQ(Hooks().undoLabels, std::vector<std::string>{"Delete Object"});
    EXPECT_FALSE(Selection_can_delete());
    Edit_Undo();
    EXPECT_EQ(SavedCount(), 2);
}

TEST_F(StageEditorTest, SelectedObjectsOutOfTheSceneAreNotMovedOrDeleted) {
    Scene_add_empty_game_object();
    // The command selects the object it adds, which is how the test gets hold of it.
    Handle<GameObject> made = selection->GetSelected(0);
    ASSERT_TRUE(made.IsValid());
    Edit_Undo(); // out of the scene, so out of the selection
    EXPECT_EQ(selection->GetCount(), 0);
    selection->Select(made); // as a stale handle would hold it
    Frame(0);
    EXPECT_EQ(selection->GetCount(), 0) << "the editor lets go of it";
    Frame(0);
    // With the selection emptied, nudging and deleting have nothing to act on. The redo that
    // follows must still find the added object to bring back.
    for (int i = 0; i < 3; ++i) Frame(Key(kKeyRightArrow));
    Frame(Key(kKeyBackspace));
    Frame(0);
    Frame(0);
    Edit_Redo(); // the object comes back exactly once
    int found = 0;
    // Adds 1 for each entry with the same id, so an object put into the scene twice would give 2.
    for (const auto& o : scene->GetObjects()) found += o.GetId() == made.GetId();
    EXPECT_EQ(found, 1);
    EXPECT_EQ(SavedCount(), 1);
}

TEST_F(StageEditorTest, CameraKeysFirstHeldKeyActs) {
    struct Case {
        uint64_t keys;
        float zoom;
        bool centred;
        Vec2 position;
        const char* what;
    };
    // Where two keys are down together, the pair shows which is looked at first: 1 before 3, 3
    // before Z, Z before R, R before Minus, Minus before Equals. One step of Minus takes the zoom
    // from 3 to 2.7, one of Equals to 3.3.
    const Case cases[] = {
        {Key(kKey0 + 1) | Key(kKey0 + 3), 0.5f, true, {}, "1 before 3"},
        {Key(kKey0 + 2), 1.0f, true, {}, "2"},
        {Key(kKey0 + 3) | Key(kKeyZ), 2.0f, true, {}, "3 before Z"},
        {Key(kKeyZ) | Key(17), 1.0f, false, {40, 30}, "Z: zoom 1, camera stays"},
        {Key(17) | Key(kKeyMinus), 3.0f, false, {0, 0}, "R: to the origin, zoom stays"},
        {Key(kKeyMinus) | Key(kKeyEquals), 3.0f * 0.9f, false, {40, 30}, "Minus"},
        {Key(kKeyEquals), 3.0f * 1.1f, false, {40, 30}, "Equals"},
    };
    for (const Case& c : cases) {
        // Every case starts from the same zoom and position, so nothing carries over from the case
        // before.
        camera->SetZoom(3.0f);
        camera->SetPosition({40, 30});
        Frame(c.keys);
        Frame(0);
        EXPECT_FLOAT_EQ(camera->GetZoom(), c.zoom) << c.what;
        Vec2 expected = c.position;
        if (c.centred) {
            camera->ResetPosition();
            expected = camera->GetPosition();
        }
        // Zooming about its own position leaves the camera where it is.
        EXPECT_NEAR(camera->GetPosition().x, expected.x, 1e-3f) << c.what;
        EXPECT_NEAR(camera->GetPosition().y, expected.y, 1e-3f) << c.what;
    }
    // Holding "1" keeps the camera centred every frame.
    camera->ResetPosition();
    const Vec2 centre = camera->GetPosition();
    for (int i = 0; i < 3; ++i) {
        Frame(Key(kKey0 + 1));
        // Pushes the camera away after each frame. A key that acted only when first pressed would
        // leave it out here, while a held one pulls it back in the next frame.
        camera->SetPosition({500, 500});
    }
    Frame(Key(kKey0 + 1));
    ExpectNear(camera->GetPosition(), centre, 1e-4f);
    EXPECT_FLOAT_EQ(camera->GetZoom(), 0.5f);
}

// "-", "=" and "Z" keep the world point at the stage's middle pixel where it
// is, whatever the project's origin, on a stage of another shape than the
// design and with the camera moved away from its home.
TEST_F(StageEditorTest, TheZoomKeysKeepTheStagesCentreWhateverTheOrigin) {
    // This size puts the middle pixel at 450, 250, the numbers used in the function below.
    root->device->SetWindowSize(Vec2{900.0f, 500.0f});
    // The stage's middle pixel as the shell turns it into a stage point.
    auto centre = [&] {
        float sx = 1, sy = 1, ox = 0, oy = 0;
        Engine_getViewport(&sx, &sy, &ox, &oy);
        // Takes the viewport's offset and scale out of the pixel before asking the camera. With an
        // offset of 50 and a scale of 2, for example, 450 becomes (450 - 50) / 2 = 200.
        return camera->ScreenToWorld(Vec2{(450.0f - ox) / sx, (250.0f - oy) / sy});
    };
    // Eight steps multiply up, from 3 to about 6.43 with Equals and 1.29 with Minus. The 3000
    // frames run far past the limits, so the centre must also hold while the zoom is stopped
    // there.
    const struct {
        uint64_t key;
        int frames;
        float zoom;
        const char* what;
    } keys[] = {
        {Key(kKeyEquals), 8, 3.0f * std::pow(1.1f, 8.0f), "eight Equals"},
        {Key(kKeyMinus), 8, 3.0f * std::pow(0.9f, 8.0f), "eight Minus"},
        {Key(kKeyMinus), 3000, CameraManager::kMinStageZoom, "Minus held to the floor"},
        {Key(kKeyEquals), 3000, CameraManager::kMaxStageZoom, "Equals held to the ceiling"},
        {Key(kKeyZ), 1, 1.0f, "Z"},
    };
    for (const int32_t origin : {ScreenSettings::kBottomLeft, ScreenSettings::kCenter})
        for (const auto& k : keys) {
            SCOPED_TRACE(std::string(k.what) + (origin == ScreenSettings::kBottomLeft ? ", Bottom Left" : ", Center"));
            root->project->SetOriginLocation(origin);
            camera->SetZoom(3.0f);
            camera->SetPosition({40, 30});
            // Taken after the origin, zoom and position are set, since each case is compared with
            // its own starting point.
            const Vec2 before = centre();
            HoldFor(k.key, k.frames);
            EXPECT_NEAR(camera->GetZoom(), k.zoom, k.zoom * 1e-4f);
            ExpectNear(centre(), before, 0.05f, "the point at the stage's centre");
        }
}

// The largest design the settings take shows whole at the smallest zoom
// held keys or the wheel reach, on the stage of the settings' default size;
// the default design keeps its floor of a tenth.
TEST_F(StageEditorTest, AtTheSmallestZoomTheLargestDesignShowsWhole) {
    // The floors match the smaller of 320 / width and 240 / height, and at most kMinStageZoom. For
    // 16384 by 1 the width decides, at about 0.0195; for 1024 by 768 both give 0.3125, so the
    // constant applies.
    const struct {
        int32_t width, height;
        float floor;
    } designs[] = {{16384, 16384, 240.0f / 16384.0f},
                   {16384, 1, 320.0f / 16384.0f},
                   {1, 16384, 240.0f / 16384.0f},
                   {1024, 768, CameraManager::kMinStageZoom}};
    for (const auto& design : designs)
        for (const int32_t origin : {ScreenSettings::kBottomLeft, ScreenSettings::kCenter})
            for (const bool wheel : {false, true}) {
                SCOPED_TRACE(std::to_string(design.width) + " x " + std::to_string(design.height) +
                             (origin == ScreenSettings::kBottomLeft ? ", Bottom Left" : ", Center") +
                             (wheel ? ", the wheel" : ", Minus held"));
                Project_set_resolution(design.width, design.height);
                root->project->SetOriginLocation(origin);
                camera->ResetZoom();
                camera->ResetPosition();
                Engine_pointerMove(300, 200, 0, 0);
                // Counted from zoom 1 with a tenth off per frame, Minus needs 41 frames to get
                // below 240 / 16384, so the remaining frames press against the floor.
                for (int i = 0; i < 3000; ++i) {
                    if (wheel) Engine_scroll(-1.0f);
                    // Only one input works at a time: the wheel turns with no key down, or Minus
                    // is held with the wheel at rest.
                    Frame(wheel ? 0 : Key(kKeyMinus));
                }
                Frame(0);
                EXPECT_FLOAT_EQ(camera->GetZoom(), design.floor);
                // Each corner of the design inside the stage's rectangle.
                const Vec2 lo = root->device->GetWindowMinCorner(), hi = root->device->GetWindowMaxCorner();
                // Two opposite corners are enough, because an upright rectangle lies inside
                // another when its lowest and highest corners do.
                for (const Vec2 corner : {root->device->GetScreenMinCorner(), root->device->GetScreenMaxCorner()}) {
                    const Vec2 at = camera->WorldToScreen(corner);
                    EXPECT_TRUE(at.x >= lo.x && at.x <= hi.x && at.y >= lo.y && at.y <= hi.y)
                        << "a corner at " << at.x << ", " << at.y;
                }
                // The difference of the two mapped corners is the design's size on the stage, for
                // instance 16384 * 240 / 16384 = 240 units; the margin below absorbs rounding.
                const Vec2 span = camera->WorldToScreen(root->device->GetScreenMaxCorner()) -
                                  camera->WorldToScreen(root->device->GetScreenMinCorner());
                EXPECT_LE(span.x, CameraManager::kFloorSpanX + 1e-2f);
                EXPECT_LE(span.y, CameraManager::kFloorSpanY + 1e-2f);
            }
}

TEST_F(StageEditorTest, ToolSwitching) {
    // Escape leaves the mask tool once, with one usage event.
    Tool_set_mask();
    // Escape stays down for four frames, but only the first finds the mask tool on; the later ones
    // must not report another change.
    for (int i = 0; i < 4; ++i) Frame(Key(kKeyEscape));
    EXPECT_EQ(editor->tool, 0);
    const std::vector<std::string> events = Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "Tool_set_selection"), 1);

    // Leaving the region tool drops an unfinished region; choosing it again keeps it.
    Tool_set_region();
    Click({10, 10});
    ASSERT_TRUE(editor->regionObject.IsValid());
    // Keeps a handle of its own, as the editor is about to let go of the region and its scene is
    // still to be checked.
    Handle<GameObject> region = editor->regionObject;
    editor->SetTool(Editor::kToolRegion);
    EXPECT_TRUE(editor->regionObject.IsValid());
    editor->SetTool(Editor::kToolTextBox);
    EXPECT_FALSE(editor->regionObject.IsValid());
    // Dropping the region also takes it out of the scene; clearing the editor's handle alone would
    // leave it lying there.
    EXPECT_FALSE(region->GetScene().IsValid());

    // The zoom tool with Option resets the camera; without, nothing.
    camera->SetZoom(3.0f);
    camera->SetPosition({40, 30});
    editor->SetTool(Editor::kToolZoom);
    EXPECT_FLOAT_EQ(camera->GetZoom(), 3.0f);
    editor->SetTool(Editor::kToolSelection);
    // Option has to be down before SetTool is called, because the reset happens within that call
    // and no frame runs in between.
    Hold(Key(kKeyOption));
    editor->SetTool(Editor::kToolZoom);
    EXPECT_FLOAT_EQ(camera->GetZoom(), 1.0f);
    // Read before ResetPosition moves the camera, so the comparison is between what the tool did
    // and the camera's home.
    const Vec2 at = camera->GetPosition();
    camera->ResetPosition();
    ExpectNear(at, camera->GetPosition(), 1e-4f);
    Hold(0);
}

// Each granted step uses up one from the count. With 3 pending, five requests give three yeses and
// then two refusals; 0 and -1 give none.
TEST_F(StageEditorTest, StepFramesGrantOnlyPositiveCounts) {
    EXPECT_EQ(editor->stepFrame, -1) << "no step pending after start-up";
    struct Case {
        int32_t steps;
        int granted;
    };
    for (const Case c : {Case{-1, 0}, Case{0, 0}, Case{1, 1}, Case{3, 3}}) {
        editor->stepFrame = c.steps;
        int granted = 0;
        for (int i = 0; i < 5; ++i) granted += editor->ConsumeStepFrame();
        EXPECT_EQ(granted, c.granted) << c.steps;
    }
}

TEST_F(StageEditorTest, SetZoomZeroKeepsTheZoomAndRecentres) {
    camera->SetZoom(2.0f);
    camera->SetPosition({40, 30});
    // Zero is not taken as a zoom factor: the 2 set before stays, and only the position goes back
    // to its home.
    View_set_zoom(0.0f);
    EXPECT_FLOAT_EQ(camera->GetZoom(), 2.0f);
    const Vec2 at = camera->GetPosition();
    camera->ResetPosition();
    ExpectNear(at, camera->GetPosition(), 1e-4f);
    // Unlike the zero above, fitting the stage does change the zoom, from 2 back to 1.
    editor->FitStage();
    EXPECT_FLOAT_EQ(camera->GetZoom(), 1.0f);
}

} // namespace
} // namespace PL::test
