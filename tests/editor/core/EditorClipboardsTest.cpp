// The editor's clipboards through the object clipboard commands: where pasted
// and duplicated objects land, their names, layers, selection and undo steps,
// and scene variables followed by name into another scene.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "StageWorld.h"
#include "engine/core/Archive.h"
#include "support/ArchiveDump.h"
#include "editor/core/InspectorCommands.h"
#include "editor/core/ObjectClipboardCommands.h"
#include "engine/actions/WaitAction.h"
#include "engine/scene/TagComponent.h"
#include "engine/variables/VariableDatabase.h"

namespace PL::test {
namespace {

// Helpers that look only at objects with the saved flag, so anything else in the scene's list
// stays out of the counts and name lookups.
class EditorClipboardsTest : public StageWorld {
protected:
    // Returns a copy of the handles, not a view of the scene's list. The unique-name test relies
    // on this when it removes objects from the scene while looping over the result.
    std::vector<Handle<GameObject>> Saved() const {
        std::vector<Handle<GameObject>> out;
        for (const auto& object : scene->GetObjects())
            if (object->saved) out.push_back(object);
        return out;
    }
    // Matches the whole name and is case-sensitive, so "Box" does not find "box". Children are
    // found as well as roots, and objects without a name are skipped before the text is read.
    // Results come in the scene's object order.
    std::vector<Handle<GameObject>> Named(const char* name) const {
        std::vector<Handle<GameObject>> out;
        for (const auto& object : Saved())
            if (object->GetName().IsValid() && std::string(object->GetName()->CStr()) == name) out.push_back(object);
        return out;
    }
    // Tests compare this count before and after a command, which shows both that a step was pushed
    // and that it was only one.
    int32_t Steps() const { return root->undoManager->GetCheckpointCount(); }
};

// Follows a parent with a child through two pastes. Tree starts below Rock, so a copy that merely
// kept its source's layer would fail the checks against rock->layer.
TEST_F(EditorClipboardsTest, CopyThenPasteTwiceAddsIndependentCopiesOnTopSelectedAndUndoable) {
    Handle<GameObject> rock = Square("Rock", Vec2{-300, 0}, 5);
    Handle<GameObject> tree = Square("Tree", Vec2{100, 40}, 1);
    Handle<GameObject> leaf = Square("Leaf", Vec2{130, 60}, 2, 10.0f, tree);
    tree->AddComponent<TagComponent>();
    scene->RenumberLayers();
    selection->Select(tree);
    Objects_copy();
    EXPECT_EQ(SavedCount(), 3) << "copy changes nothing";
    // Taken after the copy, so the difference measured below belongs to the paste alone.
    const int32_t steps = Steps();

    Object_paste();
    // Three objects plus the copied root and its child make five; the second paste makes seven.
    ASSERT_EQ(SavedCount(), 5);
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_STREQ(UndoName(), "Paste");
    ASSERT_EQ(Named("Tree 2").size(), 1u) << "the pasted root gets a free name";
    Handle<GameObject> copy = Named("Tree 2")[0];
    ASSERT_EQ(copy->GetChildren().size(), 1u);
    Handle<GameObject> copyLeaf = copy->GetChildren()[0];
    EXPECT_STREQ(copyLeaf->GetName()->CStr(), "Leaf") << "children keep their names";
    EXPECT_NE(copy->GetUniqueId(), tree->GetUniqueId());
    EXPECT_NE(copyLeaf->GetUniqueId(), leaf->GetUniqueId());
    EXPECT_NE(copy.GetId(), tree.GetId());
    ExpectNear(copy->GetWorldPosition(), tree->GetWorldPosition(), 1e-3f, "on top of the source");
    ExpectNear(copyLeaf->GetWorldPosition(), leaf->GetWorldPosition(), 1e-3f, "child too");
    EXPECT_TRUE(copy->GetComponent<TagComponent>().IsValid());
    EXPECT_GT(copy->layer, rock->layer);
    EXPECT_GT(copyLeaf->layer, rock->layer);
    // The order counts here: the root comes first, then its child.
    EXPECT_EQ(SelectedIds(), (std::vector<int64_t>{copy.GetId(), copyLeaf.GetId()})) << "root and child selected";

    // The clipboard stays full: a second paste lies above the first.
    Object_paste();
    ASSERT_EQ(SavedCount(), 7);
    ASSERT_EQ(Named("Tree 3").size(), 1u);
    Handle<GameObject> second = Named("Tree 3")[0];
    EXPECT_GT(second->layer, copy->layer);
    EXPECT_GT(second->layer, copyLeaf->layer);
    ExpectNear(second->GetWorldPosition(), tree->GetWorldPosition(), 1e-3f);

    // Two undos take the count from 7 to 5 to 3, and the redo brings it back to 5. If root and
    // child were separate steps, two undos would leave five.
    root->undoManager->Undo();
    root->undoManager->Undo();
    EXPECT_EQ(SavedCount(), 3) << "each paste is one step with its children";
    EXPECT_TRUE(Named("Tree 2").empty());
    root->undoManager->Redo();
    EXPECT_EQ(SavedCount(), 5);
}


// Pasted bytes may come from any program: a layer at the type's edge stops
// there, and the objects still land on top in their own order.
// Several pasted roots are named one after another: each one sees the names
// the earlier ones took, and twins are found ignoring case while the stem's
// count is case-sensitive.
TEST_F(EditorClipboardsTest, PastedRootsTakeFreeNamesInTurn) {
    // The expected names fit a number one above the count of other names that start with the stem,
    // raised while that name is taken. For the first copy the others are "Box", "Box 2" and the
    // pasted "Box 2", giving 4. For the second, only the source "box" counts, giving 2, but "Box
    // 2" is a twin ignoring case, so it becomes 3. For the third, "Box", "Box 2" and "Box 4" give
    // 4, which is taken, so it becomes 5.
    Handle<GameObject> a = Square("Box", Vec2{0, 0}, 1);
    Handle<GameObject> b = Square("box", Vec2{100, 0}, 2);
    Handle<GameObject> c = Square("Box 2", Vec2{200, 0}, 3);
    Square("Other", Vec2{300, 0}, 4);
    scene->RenumberLayers();
    selection->Select(a);
    selection->Add(b);
    selection->Add(c);
    Objects_copy();
    Object_paste();
    std::vector<std::string> names;
    // Paste leaves the new roots selected, so the selection lists the copies in the order in which
    // they were pasted.
    for (const Handle<GameObject>& object : selection->GetSelection()) names.push_back(object->GetName()->CStr());
    EXPECT_EQ(names, (std::vector<std::string>{"Box 4", "box 3", "Box 5"}));
    EXPECT_STREQ(a->GetName()->CStr(), "Box") << "the sources keep their names";
    EXPECT_STREQ(c->GetName()->CStr(), "Box 2");
}

TEST_F(EditorClipboardsTest, PastedLayersAtTheTypesEdgeStillLandOnTop) {
    Handle<GameObject> rock = Square("Rock", Vec2{-300, 0}, 5);
    Handle<GameObject> tree = Square("Tree", Vec2{100, 40}, 1);
    scene->RenumberLayers();
    Handle<Archive> archive = WriteObjectTreeToArchive(tree);
    ASSERT_TRUE(archive.IsValid());
    // The stored layer of the copy becomes INT32_MAX, as a hand-made clipboard could hold.
    std::vector<Handle<GameObject>> objects;
    // The archive is read into loose objects only to change the layer, then written again. The
    // loose objects are released before the paste, so what arrives in the scene comes from the
    // archive alone.
    ReadObjectsFromArchive(archive, objects, 0, root->GetPool());
    ASSERT_EQ(objects.size(), 1u);
    objects[0]->layer = INT32_MAX;
    archive = WriteObjectTreeToArchive(objects[0]);
    ReleaseObjects(objects);
    std::vector<Handle<GameObject>> pasted;
    editor->PasteArchive(archive, pasted, "Paste");
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_GT(pasted[0]->layer, rock->layer);
    // Rock and Tree are already there, so the third object gets 2 in a numbering that starts at 0.
    // The plain comparison with Rock would also pass if INT32_MAX had been kept.
    EXPECT_EQ(pasted[0]->layer, 2) << "renumbered into the scene's range";
}
// The order matters: one paste comes before any copy, and the later ones follow copies and cuts
// that had nothing to take. If one of those had filled the clipboard, the next paste would change
// the object count.
TEST_F(EditorClipboardsTest, NothingHappensWithoutAClipboardASelectionOrAValidObject) {
    Handle<GameObject> a = Square("A", Vec2{0, 0});
    const int32_t steps = Steps();
    Object_paste();
    Objects_copy(); // nothing selected
    Objects_cut();
    Objects_duplicate();
    Object_paste();
    // The cast wraps -1 to the largest 64-bit value, an id that no object here has.
    Object_copy(uint64_t(-1));
    Object_cut(uint64_t(-1));
    Object_duplicate(uint64_t(-1));
    Object_paste();
    EXPECT_EQ(SavedCount(), 1);
    EXPECT_EQ(Steps(), steps);
    EXPECT_FALSE(editor->objectClipboard.IsValid());
    EXPECT_FALSE(editor->PasteAction().IsValid());
    EXPECT_FALSE(editor->PasteComponent(a).IsValid());
    // One component is what Square gives the object, so the failed component paste has added none.
    EXPECT_EQ(a->GetComponentCount(), 1);
}

// Goes through three cuts: a selection, a single object by id, and a child selected together with
// its parent. Each is pasted back, and the names stay unchanged because the originals are gone by
// then.
TEST_F(EditorClipboardsTest, CutRemovesAtOnceAsOneStepAndPasteBringsItBack) {
    Handle<GameObject> a = Square("A", Vec2{0, 0});
    Handle<GameObject> b = Square("B", Vec2{200, 0});
    Handle<GameObject> c = Square("C", Vec2{400, 0});
    selection->Select(a);
    selection->Add(c);
    const int32_t steps = Steps();
    Objects_cut();
    EXPECT_EQ(SavedCount(), 1);
    EXPECT_EQ(selection->GetCount(), 0);
    EXPECT_EQ(Steps(), steps + 1) << "cut is one step";
    EXPECT_STREQ(UndoName(), "Cut");
    Object_paste();
    EXPECT_EQ(SavedCount(), 3);
    EXPECT_EQ(Named("A").size(), 1u) << "no twin left: the names stay";
    EXPECT_EQ(Named("C").size(), 1u);
    EXPECT_EQ(selection->GetCount(), 2);

    // The single-object cut takes the object out of the selection too.
    selection->Select(b);
    Object_cut(uint64_t(b.GetId()));
    EXPECT_EQ(SavedCount(), 2);
    EXPECT_EQ(selection->GetCount(), 0);
    EXPECT_STREQ(UndoName(), "Cut");
    Object_paste();
    EXPECT_EQ(Named("B").size(), 1u);

    // A selected child of a selected object goes with it, once.
    Handle<GameObject> body = Square("Body", Vec2{0, 300});
    Handle<GameObject> arm = Square("Arm", Vec2{20, 300}, 0, 10.0f, body);
    const int count = SavedCount();
    // The child is selected before its parent on purpose. The cut must still treat the two as one
    // tree: two objects fewer, and on paste one Body holding one Arm, not a second Arm at the top
    // level.
    selection->Select(arm);
    selection->Add(body);
    Objects_cut();
    EXPECT_EQ(SavedCount(), count - 2);
    Object_paste();
    EXPECT_EQ(SavedCount(), count);
    ASSERT_EQ(Named("Body").size(), 1u);
    ASSERT_EQ(Named("Body")[0]->GetChildren().size(), 1u);
    EXPECT_EQ(Named("Arm").size(), 1u);
}

// Undo must not depend on the clipboard for the objects it restores. P holds a chain of two
// descendants, so the nesting has to come back as well as the roots.
TEST_F(EditorClipboardsTest, UndoBringsCutObjectsBackAfterTheClipboardMovedOn) {
    Handle<GameObject> p = Square("P", Vec2{-100, 0}, 1);
    Handle<GameObject> hand = Square("Hand", Vec2{-80, 20}, 2, 10.0f, p);
    Square("Finger", Vec2{-75, 25}, 3, 2.0f, hand);
    Handle<GameObject> q = Square("Q", Vec2{100, 0}, 4);
    Handle<GameObject> other = Square("Other", Vec2{300, 0}, 5);
    scene->RenumberLayers();
    root->undoManager->Clear();
    // The serial and the written scene are both taken before the cut: one shows that the cut
    // counts as a change, the other is the picture that the undo must reproduce.
    const int32_t saved = root->undoManager->GetCurrentSerial();
    Handle<Archive> before = scene->Write(false);
    selection->Select(p);
    selection->Add(q);
    Objects_cut();
    EXPECT_EQ(SavedCount(), 1);
    EXPECT_NE(root->undoManager->GetCurrentSerial(), saved) << "the cut counts as an unsaved change";
    selection->Select(other);
    Objects_copy(); // the cut objects are no longer on the clipboard
    root->undoManager->Undo();
    EXPECT_EQ(SavedCount(), 5);
    ASSERT_EQ(Named("Hand").size(), 1u);
    // Compared with the handle taken before the cut, so a new object that merely has the same name
    // would not do.
    EXPECT_EQ(Named("Hand")[0]->GetParent(), p) << "back under its parent";
    // An empty difference means that the whole written scene matches, which also covers what the
    // checks above do not name, such as layers.
    EXPECT_EQ(ArchiveDifference(*before, *scene->Write(false)), "");
}

TEST_F(EditorClipboardsTest, CopiedChildPastesAtTheTopLevelAtItsWorldPlace) {
    Handle<GameObject> body = Square("Body", Vec2{100, 100});
    // The parent is scaled so that the copy's world scale cannot come out right by copying the
    // local values alone; without a parent, the copy has to carry that scale itself.
    body->SetLocalScale(Vec2{2, 2});
    Handle<GameObject> arm = Square("Arm", Vec2{160, 100}, 0, 10.0f, body);
    Object_copy(uint64_t(arm.GetId()));
    Object_paste();
    ASSERT_EQ(Named("Arm").size(), 2u) << "a top-level copy has no twin among the roots";
    // Both objects are called Arm and either may come first in the list, so the copy is the one
    // whose id differs from the source's.
    Handle<GameObject> copy = Named("Arm")[0].GetId() == arm.GetId() ? Named("Arm")[1] : Named("Arm")[0];
    EXPECT_FALSE(copy->GetParent().IsValid());
    ExpectNear(copy->GetWorldPosition(), arm->GetWorldPosition(), 1e-3f);
    ExpectNear(copy->GetWorldScale(), arm->GetWorldScale(), 1e-4f);

    // Duplicating the one object does the same, as a "Duplicate" step.
    Object_duplicate(uint64_t(arm.GetId()));
    EXPECT_STREQ(UndoName(), "Duplicate");
    ASSERT_EQ(Named("Arm 2").size(), 1u);
    EXPECT_FALSE(Named("Arm 2")[0]->GetParent().IsValid());
}

// Unlike duplicating one object by id, which puts the copy at the top level, duplicating the
// selection leaves a child's copy with the same parent. Leg is there so that being last differs
// from coming right after the source.
TEST_F(EditorClipboardsTest, DuplicatingTheSelectionIsOneStepAndKeepsChildrenUnderTheirParent) {
    Handle<GameObject> a = Square("A", Vec2{0, 0});
    Handle<GameObject> b = Square("B", Vec2{200, 0});
    Handle<GameObject> body = Square("Body", Vec2{400, 0});
    Handle<GameObject> arm = Square("Arm", Vec2{420, 0}, 0, 10.0f, body);
    Square("Leg", Vec2{380, 0}, 0, 10.0f, body);
    selection->Select(a);
    selection->Add(b);
    selection->Add(arm);
    const int32_t steps = Steps();
    Objects_duplicate();
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_STREQ(UndoName(), "Duplicate");
    ASSERT_EQ(Named("A 2").size(), 1u);
    // Two other names start with "B", namely "B" and "Body", so the number is 2 + 1.
    ASSERT_EQ(Named("B 3").size(), 1u) << "Body starts with B too";
    ASSERT_EQ(Named("Arm 2").size(), 1u);
    Handle<GameObject> armCopy = Named("Arm 2")[0];
    EXPECT_EQ(armCopy->GetParent().GetId(), body.GetId());
    EXPECT_EQ(body->GetChildren().back().GetId(), armCopy.GetId()) << "the parent's last child";
    ExpectNear(armCopy->GetWorldPosition(), arm->GetWorldPosition(), 1e-3f);
    // The copies are selected in the order in which their sources were selected.
    EXPECT_EQ(SelectedIds(), (std::vector<int64_t>{Named("A 2")[0].GetId(), Named("B 3")[0].GetId(), armCopy.GetId()}));
    root->undoManager->Undo();
    EXPECT_EQ(SavedCount(), 5);
    EXPECT_EQ(body->GetChildren().size(), 2u);
    EXPECT_TRUE(Named("A 2").empty());
}

TEST_F(EditorClipboardsTest, UniqueNamesCompareIgnoringCaseAndCountNamesSharingTheStem) {
    // Each row gives the names already present, the name of the object added last and the result.
    // The stem is the name without its trailing digits and the space before them: "Tree 2" gives
    // "Tree". With "Tree" and "Tree 2" as the others, two names share that stem, so the result is
    // "Tree 3". Without a twin the name is left alone, whatever the count would be.
    const struct {
        std::vector<const char*> others;
        const char* name;
        const char* expected;
    } rows[] = {
        {{"Tree"}, "Tree", "Tree 2"},
        {{"Tree", "Tree 2"}, "Tree 2", "Tree 3"},
        {{"Trees"}, "Tree", "Tree"},               // no twin: the name stays
        {{"Tree12"}, "tree12", "tree 1"},          // a twin by case only; "Tree12" does not start with "tree"
        {{"Tree12", "Tree"}, "Tree", "Tree 3"},
        {{"tree"}, "Tree", "Tree 1"},              // a twin ignoring case; "tree" does not start with "Tree"
        {{"Tree", "Trees"}, "Tree", "Tree 3"},     // Trees is no twin but raises the count
        {{"Tree 2", "Tree"}, "Tree", "Tree 3"},
        {{"42"}, "42", "42"},                      // only digits: no stem, the name stays
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The previous row's objects are removed first, since leftovers would raise the count. The
        // loop runs over a copy of the list, so removing is possible while it goes on.
        for (const auto& object : Saved()) scene->RemoveObject(object);
        for (const char* other : row.others) Square(other, Vec2{0, 0});
        Handle<GameObject> object = Square(row.name, Vec2{0, 0});
        editor->MakeUniqueName(object);
        EXPECT_STREQ(object->GetName()->CStr(), row.expected);
    }
}

// A copied field stores a variable's id, which means nothing in another scene. The clipboard
// therefore has to remember the names too, so that 111, "Score" in the old scene, becomes 222,
// "Score" in the new one.
TEST_F(EditorClipboardsTest, PastedFieldsFollowTheTargetScenesVariableOfTheSameName) {
    scene->GetVariables()->Create(111, "Score", 3);
    scene->GetVariables()->Create(112, "Lives", 1);
    Handle<GameObject> counter = Square("Counter", Vec2{0, 0});
    counter->rotation.variableId = 111;
    counter->scaleX.variableId = 112;
    selection->Select(counter);
    Objects_copy();
    // Written before the scene is replaced, so it holds the old ids for the reread further down.
    Handle<Archive> file = scene->Write(false);

    // Replaces the fixture's scene as well, so the uses of scene below mean the new one.
    NewScene(root);
    scene->GetVariables()->Create(222, "Score", 0);
    Object_paste();
    ASSERT_EQ(Named("Counter").size(), 1u);
    Handle<GameObject> pasted = Named("Counter")[0];
    EXPECT_EQ(pasted->rotation.variableId, 222u) << "bound to this scene's Score";
    EXPECT_EQ(pasted->scaleX.variableId, 112u) << "no Lives here: the old id stays";

    EXPECT_EQ(editor->RemapVariableId(111), 222u);
    // A scene read from its file keeps its own ids, whatever is current.
    Handle<Scene> reread = NewObject<Scene>(scene->GetPool());
    // Read while the clipboard is still full and the current scene has a "Score", the very state
    // in which a paste would turn 111 into 222.
    reread->Read(file);
    bool found = false;
    for (const auto& object : reread->GetObjects()) {
        if (!object->GetName().IsValid() || std::string(object->GetName()->CStr()) != "Counter") continue;
        found = true;
        EXPECT_EQ(object->rotation.variableId, 111u);
    }
    // Guards the loop above, which would pass without checking anything if no Counter had been
    // read.
    EXPECT_TRUE(found);
    // The mapping lasts only as long as the object clipboard; once that is cleared, an id maps to
    // itself again.
    editor->ClearObjectClipboard();
    EXPECT_EQ(editor->RemapVariableId(111), 111u);
}

// An id that the current scene already knows wins over a match by name.
TEST_F(EditorClipboardsTest, TheScenesOwnVariablesAreNeverRemapped) {
    scene->GetVariables()->Create(111, "Score", 3);
    Handle<GameObject> counter = Square("Counter", Vec2{0, 0});
    counter->rotation.variableId = 111;
    selection->Select(counter);
    Objects_copy();
    scene->GetVariables()->Rename(111, "Points");
    // The clipboard was filled while 111 was called "Score", and now 333 bears that name.
    // Following names alone would bind the copy to the wrong variable.
    scene->GetVariables()->Create(333, "Score", 0);
    EXPECT_EQ(editor->RemapVariableId(111), 111u) << "still this scene's Points";
    Object_paste();
    ASSERT_EQ(Named("Counter 2").size(), 1u);
    EXPECT_EQ(Named("Counter 2")[0]->rotation.variableId, 111u);
    // Undo and redo run while the clipboard is still full, so objects brought back this way must
    // keep 111 too.
    root->undoManager->Undo();
    root->undoManager->Redo();
    EXPECT_EQ(Named("Counter")[0]->rotation.variableId, 111u);
    EXPECT_EQ(Named("Counter 2")[0]->rotation.variableId, 111u);
}

TEST_F(EditorClipboardsTest, ActionAndComponentClipboardsGiveNewIndependentCopies) {
    Handle<WaitAction> wait = NewObject<WaitAction>(editor->GetPool());
    wait->seconds.constant = 2.5;
    editor->CopyAction(Handle<Action>(wait));
    // Changed after the copy: a clipboard that held the action itself would now paste 9.0 instead
    // of 2.5.
    wait->seconds.constant = 9.0;
    Handle<Action> first = editor->PasteAction();
    Handle<Action> second = editor->PasteAction();
    ASSERT_TRUE(first.IsValid());
    ASSERT_TRUE(second.IsValid());
    EXPECT_NE(first.GetId(), second.GetId());
    EXPECT_EQ(dynamic_cast<WaitAction*>(first.Get())->seconds.constant, 2.5);
    // Cloning takes the action's present value, 9.0, and must leave the clipboard at 2.5, as the
    // paste after it shows.
    Handle<Action> clone = editor->CloneAction(Handle<Action>(wait));
    ASSERT_TRUE(clone.IsValid());
    EXPECT_EQ(dynamic_cast<WaitAction*>(clone.Get())->seconds.constant, 9.0);
    EXPECT_EQ(dynamic_cast<WaitAction*>(editor->PasteAction().Get())->seconds.constant, 2.5) << "clipboard untouched";

    // The component commands share the editor's component clipboard.
    Handle<GameObject> a = Square("A", Vec2{0, 0});
    Handle<GameObject> b = Square("B", Vec2{200, 0});
    a->AddComponent<TagComponent>();
    // A new component is added at the end, so count - 1 is the index of the tag.
    Component_copy(uint64_t(a.GetId()), a->GetComponentCount() - 1);
    ASSERT_TRUE(editor->componentClipboard.IsValid());
    Handle<GameComponent> pasted = editor->PasteComponent(b);
    ASSERT_TRUE(pasted.IsValid());
    EXPECT_EQ(pasted->GetTypeCode(), TagComponent::kTypeCode);
    EXPECT_EQ(b->GetComponentAt(b->GetComponentCount() - 1).GetId(), pasted.GetId());
    EXPECT_TRUE(Component_has_clipboard());
}

// The component clipboard is the editor's: while a game plays, copy takes
// nothing, paste adds nothing to a play object, and the editor's clipboard
// is the same after Stop.
TEST_F(EditorClipboardsTest, ComponentCopyAndPasteDoNothingDuringPlay) {
    Handle<GameObject> a = Square("A", Vec2{0, 0});
    a->AddComponent<TagComponent>();
    Component_copy(uint64_t(a.GetId()), a->GetComponentCount() - 1);
    ASSERT_TRUE(Component_has_clipboard());
    // Kept so that the comparison after play can tell the same archive from a new one with equal
    // content.
    const Handle<Archive> copied = editor->componentClipboard;

    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    NewScene(play);
    Handle<GameObject> player = Square("Player", Vec2{0, 0});
    player->AddComponent<TagComponent>();
    const int32_t components = player->GetComponentCount();
    // The editor's clipboard is full at this point, yet during play the command has to report that
    // there is none.
    EXPECT_FALSE(Component_has_clipboard());
    Component_paste(uint64_t(player.GetId()));
    EXPECT_EQ(player->GetComponentCount(), components) << "nothing pasted into the game";
    // Tries to overwrite the clipboard with another component; the comparison at the end shows
    // whether it did.
    Component_copy(uint64_t(player.GetId()), 0);
    // Both local handles are dropped before the play root is unregistered, so that they do not
    // keep its objects alive.
    player.Reset();
    play.Reset();
    UnregisterAppRoot(GetPlayerPool());
    // NewScene pointed the fixture at the play scene, which has just gone, so it is set back to
    // the editor's own.
    scene = root->sceneManager->GetCurrentScene();

    EXPECT_TRUE(editor->componentClipboard == copied) << "the editor's clipboard as it was";
    EXPECT_EQ(root->undoManager->GetCheckpointCount(), 0);
}

} // namespace
} // namespace PL::test
