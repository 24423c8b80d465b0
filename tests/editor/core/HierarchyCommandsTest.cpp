// The object tree's and layers tab's commands: where a moved object lands,
// what one undo step brings back (to the byte), the rows both panes read,
// and the small queries beside them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "StageWorld.h"
#include "editor/core/AssetCommands.h"
#include "editor/core/HierarchyCommands.h"
#include "editor/core/ObjectCommands.h"
#include "engine/actions/ActionLibraryComponent.h"
#include "engine/core/Archive.h"
#include "support/ArchiveDump.h"

namespace PL::test {
namespace {

// The scene has Hero with the children A, B and C, and Loose at the top level. The tests call the
// commands by object id and read the outcome back from the child lists, the layers, the undo label
// and the written archive.
class HierarchyTest : public StageWorld {
protected:
    void SetUp() override {
        StageWorld::SetUp();
        hero = Square("Hero", Vec2{0, 0}, 0);
        a = Square("A", Vec2{10, 0}, 1, 5.0f, hero);
        b = Square("B", Vec2{20, 0}, 2, 5.0f, hero);
        c = Square("C", Vec2{30, 0}, 3, 5.0f, hero);
        loose = Square("Loose", Vec2{-50, 40}, 4);
        // Loose is rotated and Hero scaled so that a change of parent has real transforms to carry
        // through; the byte comparisons then cover more than plain offsets.
        loose->SetWorldRotation(30.0f);
        hero->SetLocalScale(Vec2{2.0f, 2.0f});
        scene->RenumberLayers();
        // This comes last, so that building the scene does not count as a step. The byte test
        // relies on it when it expects exactly one step after one command.
        root->undoManager->Clear();
        Project_mark_saved();
    }
    static uint64_t Id(const Handle<GameObject>& object) { return uint64_t(object.GetId()); }
    // Names in list order. A dead handle shows as "-", so a dangling slot fails the comparison
    // instead of being dereferenced.
    std::vector<std::string> Children(const Handle<GameObject>& parent) const {
        std::vector<std::string> names;
        for (const auto& child : parent->children) names.push_back(child.IsValid() ? child->GetName()->Str() : "-");
        return names;
    }
    int Steps() const { return root->undoManager->GetCheckpointCount(); }
    // Two of these are compared with ArchiveDifference, which returns an empty string when they
    // match.
    Handle<Archive> Bytes() const { return scene->Write(false); }

    Handle<GameObject> hero, a, b, c, loose;
};

using Names = std::vector<std::string>;

TEST_F(HierarchyTest, SetParentPositionsCountFromTheEndOfTheChildList) {
    struct Row {
        int32_t position;
        Names children;
    };
    // The insertion index is the child count minus the position. With three children, 1 gives
    // index 2, just before C, and 3 gives index 0, before A. Positions outside 0 to 3, here 4, -1
    // and 99, append just as 0 does.
    const std::vector<Row> rows = {
        {0, {"A", "B", "C", "Loose"}}, {1, {"A", "B", "Loose", "C"}}, {3, {"Loose", "A", "B", "C"}},
        {4, {"A", "B", "C", "Loose"}}, {-1, {"A", "B", "C", "Loose"}}, {99, {"A", "B", "C", "Loose"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.position);
        // Each row needs an untouched scene. The pair leaves the fixture set up, so the
        // framework's own TearDown still has something to match.
        TearDown();
        SetUp();
        ASSERT_TRUE(Object_set_parent(Id(loose), Id(hero), row.position));
        EXPECT_EQ(Children(hero), row.children);
        // The label depends on where the object came from: this one had no parent before. A move
        // from one place under a parent to another reads "Change Parent".
        EXPECT_STREQ(UndoName(), "Parent Object");
        Edit_Undo();
        EXPECT_EQ(Children(hero), (Names{"A", "B", "C"}));
        EXPECT_FALSE(loose->GetParent().IsValid());
    }
}

TEST_F(HierarchyTest, SetParentLabelsAndUndoesToTheOldPlace) {
    // Within the same parent: C at position 2 goes before B.
    ASSERT_TRUE(Object_set_parent(Id(c), Id(hero), 2));
    // The position counts over the list with C still in it: 3 - 2 is index 1, before B. Counted
    // after taking C out, 2 - 2 would be index 0 and put C first.
    EXPECT_EQ(Children(hero), (Names{"A", "C", "B"}));
    EXPECT_STREQ(UndoName(), "Change Parent");
    Edit_Undo();
    EXPECT_EQ(Children(hero), (Names{"A", "B", "C"}));
    Edit_Redo();
    EXPECT_EQ(Children(hero), (Names{"A", "C", "B"}));
    Edit_Undo();

    // Moving A down the list and back.
    ASSERT_TRUE(Object_set_parent(Id(a), Id(hero), 0));
    // Position 0 means the end of the list, so A passes both siblings.
    EXPECT_EQ(Children(hero), (Names{"B", "C", "A"}));
    Edit_Undo();
    EXPECT_EQ(Children(hero), (Names{"A", "B", "C"}));
    Edit_Redo();
    EXPECT_EQ(Children(hero), (Names{"B", "C", "A"}));
    Edit_Undo();

    // Parent id -1 (the objects tab's top level) and 0 both detach.
    for (uint64_t top : {uint64_t(-1), uint64_t(0)}) {
        ASSERT_TRUE(Object_set_parent(Id(b), top, 0));
        EXPECT_FALSE(b->GetParent().IsValid());
        EXPECT_STREQ(UndoName(), "Remove from Parent");
        Edit_Undo();
        // B was in the middle, so an undo that merely appended it to Hero would give A, C, B and
        // fail here.
        EXPECT_EQ(Children(hero), (Names{"A", "B", "C"})) << "back at its old index";
    }

    const int steps = Steps();
    // Accepting this would close a loop, with Hero both above and below A.
    EXPECT_FALSE(Object_set_parent(Id(hero), Id(a), 0)) << "onto its own child";
    EXPECT_FALSE(Object_set_parent(Id(hero), Id(hero), 0)) << "onto itself";
    // As a parent, -1 stands for the top level; as the object to move it names nothing, so the
    // call is refused.
    EXPECT_FALSE(Object_set_parent(uint64_t(-1), Id(hero), 0));
    // It is a live object in the scene's own pool but was not added to the scene, so a valid id
    // alone is not enough for either argument.
    Handle<GameObject> outside = NewObject<GameObject>(scene->GetPool());
    EXPECT_FALSE(Object_set_parent(Id(outside), Id(hero), 0)) << "not in the scene";
    EXPECT_FALSE(Object_set_parent(Id(loose), Id(outside), 0)) << "a parent not in the scene";
    EXPECT_EQ(Steps(), steps);
    EXPECT_EQ(Children(hero), (Names{"A", "B", "C"}));
}

TEST_F(HierarchyTest, MoveToLayerOrdersByLayerAndSkipsUnknownIds) {
    const auto layers = [this] {
        return std::vector<int32_t>{hero->layer, a->layer, b->layer, c->layer, loose->layer};
    };
    const std::vector<int32_t> start = layers();
    // Loose is named before A on purpose, and the unknown id sits between them, so that skipping
    // it must not cut the list short.
    const uint64_t ids[] = {Id(loose), uint64_t(-1), Id(a)};
    Objects_move_to_layer(ids, 3, 0);
    EXPECT_STREQ(UndoName(), "Change Layer");
    EXPECT_LT(a->layer, loose->layer) << "listed by layer, not by argument order";
    EXPECT_LT(loose->layer, hero->layer);
    const std::vector<int32_t> moved = layers();
    Edit_Undo();
    EXPECT_EQ(layers(), start);
    Edit_Redo();
    EXPECT_EQ(layers(), moved);

    const int steps = Steps();
    const uint64_t unknown[] = {uint64_t(-1)};
    // None of these has anything to move: an id that matches no object, a null array with a
    // nonzero count, and a count of zero. They must leave no empty step on the undo list.
    Objects_move_to_layer(unknown, 1, 0);
    Objects_move_to_layer(nullptr, 3, 0);
    Objects_move_to_layer(ids, 0, 0);
    EXPECT_EQ(Steps(), steps);
}

TEST_F(HierarchyTest, LayerReorderRebuildsFoldersAndUndoRestoresThem) {
    scene->AddFolder("Empty", 9);
    // The arrays run in parallel. An id of -1 marks a folder row named by its path; a real id is
    // an object, and the path is where it goes. The order of the entries becomes the order of the
    // layers.
    const uint64_t ids[] = {Id(a), uint64_t(-1), Id(b), uint64_t(-1)};
    const char* paths[] = {"Back", "Back", nullptr, ""};
    b->SetLayerPath("Kept");
    const Handle<Archive> before = Bytes();
    Layer_reorder(ids, paths, 4, 0);
    EXPECT_STREQ(UndoName(), "Move Layer(s)");
    // "Empty" is gone because the list does not mention it, so one folder is left.
    EXPECT_EQ(scene->GetFolderCount(), 1) << "the empty path adds no folder";
    EXPECT_STREQ(scene->GetFolderPath(0), "Back");
    EXPECT_STREQ(a->GetLayerPath()->CStr(), "Back");
    EXPECT_STREQ(b->GetLayerPath()->CStr(), "Kept") << "a null path leaves the object's path";
    EXPECT_LT(a->layer, scene->GetFolderLayer(0));
    EXPECT_LT(scene->GetFolderLayer(0), b->layer);
    Edit_Undo();
    EXPECT_EQ(ArchiveDifference(*before, *Bytes()), "");
    ASSERT_EQ(scene->GetFolderCount(), 1);
    EXPECT_STREQ(scene->GetFolderPath(0), "Empty");

    const int steps = Steps();
    // Null arrays with a count of 2 are refused, while a count of 0 below is a real, empty list
    // and is carried out.
    Layer_reorder(nullptr, nullptr, 2, 0);
    EXPECT_EQ(Steps(), steps);
    Layer_reorder(nullptr, nullptr, 0, 0);
    EXPECT_EQ(scene->GetFolderCount(), 0) << "an empty list removes every folder";
}

TEST_F(HierarchyTest, SceneBytesReturnExactlyThroughUndoAndRedo) {
    struct Row {
        const char* name;
        std::function<void()> change;
    };
    // The ids are worked out when a change runs, after the fresh SetUp, because the objects are
    // new for each row.
    const std::vector<Row> rows = {
        {"parent a rotated object", [this] { Object_set_parent(Id(loose), Id(b), 0); }},
        {"remove from a scaled parent", [this] { Object_set_parent(Id(b), 0, 0); }},
        {"move to layer",
         [this] {
             const uint64_t ids[] = {Id(loose), Id(a)};
             Objects_move_to_layer(ids, 2, 1);
         }},
        {"reorder layers",
         [this] {
             const uint64_t ids[] = {Id(c), uint64_t(-1), Id(hero), Id(loose)};
             const char* paths[] = {"Top", "Top", "", nullptr};
             Layer_reorder(ids, paths, 4, 0);
         }},
        {"layer path", [this] { Object_set_layer_path(Id(a), "Props/Small"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        const Handle<Archive> before = Bytes();
        row.change();
        ASSERT_EQ(Steps(), 1);
        const Handle<Archive> after = Bytes();
        // Without this check a command that did nothing would pass both comparisons below.
        ASSERT_FALSE(ArchiveDifference(*before, *after).empty());
        // The second round starts from a redone state, which shows that redo leaves a step that
        // can be undone again.
        for (int round = 0; round < 2; ++round) {
            Edit_Undo();
            EXPECT_EQ(ArchiveDifference(*before, *Bytes()), "") << "undo, round " << round;
            Edit_Redo();
            EXPECT_EQ(ArchiveDifference(*after, *Bytes()), "") << "redo, round " << round;
        }
    }
}

TEST_F(HierarchyTest, RowsOfTheObjectAndLayerLists) {
    scene->AddFolder("Back", 2);
    const SceneObjectRow* rows = nullptr;
    int32_t count = 0;
    Scene_get_objects(&rows, &count);
    ASSERT_EQ(count, 5);
    Scene_get_layers(&rows, &count);
    ASSERT_EQ(count, 6);
    // The sixth row is the folder, which appears in the layer list but not in the object list. It
    // has no object, so both ids are -1.
    EXPECT_EQ(rows[5].objectId, uint64_t(-1));
    EXPECT_EQ(rows[5].parentId, uint64_t(-1));
    EXPECT_STREQ(rows[5].layerPath, "Back");

    // A scene of gizmos only, and no scene.
    NewScene(root);
    Square("__grip", Vec2{0, 0})->saved = 0;
    // The pointer starts as junk and the count still holds 6, so the checks prove that both
    // outputs are written when there is nothing to list.
    rows = reinterpret_cast<const SceneObjectRow*>(1);
    Scene_get_objects(&rows, &count);
    EXPECT_EQ(rows, nullptr);
    EXPECT_EQ(count, 0);
    root->sceneManager->SetScene(Handle<SceneAsset>());
    count = 7;
    Scene_get_layers(&rows, &count);
    EXPECT_EQ(rows, nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(HierarchyTest, FindSequenceIgnoresCaseAndRefusesWhatItCannotRead) {
    Handle<ActionLibraryComponent> library = hero->AddComponent<ActionLibraryComponent>();
    library->AddEntry("Start");
    library->AddEntry("Intro");
    EXPECT_EQ(ActionLibrary_find_sequence(Id(hero), "intro"), 1);
    EXPECT_EQ(ActionLibrary_find_sequence(Id(hero), "Outro"), -1);
    EXPECT_EQ(ActionLibrary_find_sequence(Id(hero), nullptr), -1);
    EXPECT_EQ(ActionLibrary_find_sequence(Id(loose), "Intro"), -1) << "no library";
    EXPECT_EQ(ActionLibrary_find_sequence(uint64_t(-1), "Intro"), -1);
}

TEST_F(HierarchyTest, QueriesWithoutAnImageOrSnippetGiveTheEmptyResult) {
    // Any address that is not null will do as a marker; it is compared below and not read through.
    uint8_t* pixels = reinterpret_cast<uint8_t*>(&hero);
    int32_t width = 5, height = 5;
    Object_get_image(Id(hero), &pixels, &width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(pixels, reinterpret_cast<uint8_t*>(&hero)) << "the pixel output is not written";
    Object_get_image(Id(hero), nullptr, nullptr, nullptr);
    EXPECT_EQ(Object_get_snippet_name(Id(hero)), nullptr);
    EXPECT_EQ(Object_get_snippet_name(uint64_t(-1)), nullptr);
    EXPECT_FALSE(Assets_is_loading());
}

TEST_F(HierarchyTest, OnlyTheParentCommandReports) {
    // Building the scene may have reported events already, so the check looks at what comes after
    // this point.
    const size_t events = Events().size();
    // The object id matches nothing, yet the call is still expected to report.
    Object_set_parent(uint64_t(-1), 0, 0);
    const uint64_t ids[] = {Id(a)};
    Objects_move_to_layer(ids, 1, 2);
    Object_set_layer_path(Id(a), "P");
    const SceneObjectRow* rows = nullptr;
    int32_t count = 0;
    Scene_get_objects(&rows, &count);
    std::vector<std::string> all = Events();
    EXPECT_EQ(std::vector<std::string>(all.begin() + std::ptrdiff_t(events), all.end()),
              std::vector<std::string>{"Object_set_parent"});
}

} // namespace
} // namespace PL::test
