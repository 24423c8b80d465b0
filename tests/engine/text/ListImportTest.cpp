#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "TextDatabaseTestSupport.h"
#include "engine/core/Archive.h"
#include "engine/core/GameObjectReference.h"
#include "engine/entry/EngineEntry.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Project.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/text/ListTextImport.h"
#include "engine/variables/ListDatabase.h"
#include "engine/variables/VariableDatabase.h"

namespace PL {
namespace {

// A cell as the tests write it: a number, or "$name" for a variable of that name.
using Cells = std::vector<std::vector<std::string>>;

std::string Describe(const ValueField& entry, int32_t pool) {
    if (!entry.IsBound()) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", entry.constant);
        return text;
    }
    const char* name = entry.GetVariableName(pool);
    return std::string("$") + (name ? name : "?");
}

class ListImportTest : public TextRootTest {
protected:
    void SetUp() override {
        TextRootTest::SetUp();
        Handle<SceneAsset> asset = NewObject<SceneAsset>(pool);
        asset->Decode(nullptr, 0);
        root->sceneManager->SetScene(asset);
        scene = root->sceneManager->GetCurrentScene();
        lists = root->project->lists;
        key = lists->CreateList();
        lists->SetListName(key, "Prices");
    }
    Handle<TextAsset> Text(const std::string& name, const std::string& bytes) {
        WriteFile(name, bytes);
        Handle<TextAsset> asset = assets->GetTextAsset(name.c_str(), true);
        assets->Reload(name.c_str());
        return asset;
    }
    Cells Rows(const Handle<ListDatabase>& db, uint64_t list) const {
        Cells out;
        for (int32_t r = 0; r < db->GetRowCount(list); ++r) {
            out.emplace_back();
            for (int32_t c = 0; c < db->GetColumnCount(list, r); ++c)
                out.back().push_back(Describe(db->GetEntry(list, r, c), pool));
        }
        return out;
    }
    Cells Rows() const { return Rows(lists, key); }
    // Rewrites the file and lets the asset database report it.
    void Change(const std::string& name, const std::string& bytes) {
        WriteFile(name, bytes);
        assets->Reload(name.c_str());
        root->eventManager->ProcessEvents();
    }

    Handle<Scene> scene;
    Handle<ListDatabase> lists;
    uint64_t key = 0;
};

TEST_F(ListImportTest, TextToRows) {
    root->project->variables->SetValue(" sp ", 2.0);
    root->project->variables->SetValue("hp", 1.0);
    root->project->variables->SetValue("\"q\"", 3.0);
    struct Case {
        std::string text;
        Cells rows;
    };
    const std::vector<Case> cases = {
        {"1,2,3\n4,,x", {{"1", "2", "3"}, {"4", "0", "0"}}},
        {"1,2\n3", {{"1", "2"}, {"3"}}},
        {"1,2\n", {{"1", "2"}}},
        {"1\r\n2\r\n", {{"1"}, {"2"}}},
        {"1\n2\n", {{"1"}, {"2"}}},
        {"1\r2\r", {{"1"}, {"2"}}},
        {"1\n\n2", {{"1"}, {"2"}}},
        {"1\r\n\r\n2\n\r", {{"1"}, {"2"}}},
        {"5,", {{"5"}}},
        {",5", {{"0", "5"}}},
        {",", {{"0"}}},
        {" 5 ", {{"5"}}},
        {"-2.5,+3,.5", {{"-2.5", "3", "0.5"}}},
        // Names are looked up as they stand, spaces and quotes included.
        {" sp , hp ,hp", {{"$ sp ", "0", "$hp"}}},
        {"\"q\",\"5\"", {{"$\"q\"", "0"}}},
        // A letter makes a name; bytes beyond ASCII are never letters.
        {"1e5,\xC3\xA9,2\xC3\xA9", {{"0", "0", "2"}}},
        {std::string("1,2\0" "3\n4", 7), {{"1", "2"}}},
        {"   \n\t\n", {{"0"}, {"0"}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        lists->ImportText(key, Text("list.csv", c.text), Handle<GameObject>());
        EXPECT_EQ(Rows(), c.rows);
    }
    // Only the rows change.
    EXPECT_STREQ(lists->GetListName(key), "Prices");
    ASSERT_EQ(lists->GetOrder().size(), 1u);
    EXPECT_EQ(lists->GetOrder()[0].key, key);
}

TEST_F(ListImportTest, NumbersIgnoreTheProcessLocale) {
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "C.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name)) break;
    }
    lists->ImportText(key, Text("n.csv", "1.5,2,5\n"), Handle<GameObject>());
    std::setlocale(LC_NUMERIC, before.c_str());
    EXPECT_EQ(Rows(), (Cells{{"1.5", "2", "5"}}));
}

TEST_F(ListImportTest, NothingForAMissingListOrAnInvalidAsset) {
    lists->ImportText(key, Text("a.csv", "1\n"), Handle<GameObject>());
    lists->ImportText(key, Handle<TextAsset>(), Handle<GameObject>());
    lists->ImportText(key + 1, Text("b.csv", "2\n"), Handle<GameObject>());
    lists->SetSourceText(key + 1, Handle<GameObject>(), Text("b.csv", "2\n"));
    EXPECT_EQ(Rows(), (Cells{{"1"}}));
    EXPECT_FALSE(lists->HasSourceText(key + 1));
    EXPECT_FALSE(lists->GetSourceText(key + 1).IsValid());
    EXPECT_FALSE(lists->HasSourceText(key));
}

TEST_F(ListImportTest, VariableCellsLookOutwardFromTheOwner) {
    Handle<GameObject> parent = NewObject<GameObject>(pool);
    Handle<GameObject> object = NewObject<GameObject>(pool);
    scene->AddObject(parent);
    scene->AddObject(object);
    object->SetParent(parent, -1);
    const uint64_t own = object->GetVariables()->SetValue("health", 5.0);
    parent->GetVariables()->SetValue("inherited", 6.0);
    scene->GetVariables()->SetValue("health", 7.0);
    scene->GetVariables()->SetValue("sceneOnly", 8.0);
    root->project->variables->SetValue("sceneOnly", 9.0);
    root->project->variables->SetValue("projectOnly", 10.0);
    root->project->systemVariables->SetValue("systemOnly", 11.0);
    Handle<TextAsset> text = Text("v.csv", "health,inherited,sceneOnly,projectOnly,systemOnly,nobody\n");

    lists->ImportText(key, text, object);
    std::vector<double> values;
    for (int32_t c = 0; c < lists->GetColumnCount(key, 0); ++c) values.push_back(lists->GetEntry(key, 0, c).Evaluate(pool));
    EXPECT_EQ(values, (std::vector<double>{5, 6, 8, 10, 11, 0}));
    const ValueField& health = lists->GetEntry(key, 0, 0);
    EXPECT_EQ(health.variableId, own);
    ASSERT_TRUE(health.owner.IsValid());
    EXPECT_EQ(health.owner->GetValue(), object->GetUniqueId());

    lists->ImportText(key, text, Handle<GameObject>());
    values.clear();
    for (int32_t c = 0; c < lists->GetColumnCount(key, 0); ++c) values.push_back(lists->GetEntry(key, 0, c).Evaluate(pool));
    EXPECT_EQ(values, (std::vector<double>{7, 0, 8, 10, 11, 0}));
    EXPECT_FALSE(lists->GetEntry(key, 0, 0).owner.IsValid());
}

TEST_F(ListImportTest, LinkedListFollowsItsFile) {
    Handle<TextAsset> text = Text("p.csv", "1,2\n");
    lists->ImportText(key, text, Handle<GameObject>());
    lists->SetSourceText(key, Handle<GameObject>(), text);
    EXPECT_TRUE(lists->HasSourceText(key));
    EXPECT_EQ(lists->GetSourceText(key), text);
    Change("p.csv", "3\n4,5\n");
    EXPECT_EQ(Rows(), (Cells{{"3"}, {"4", "5"}}));
    Change("p.csv", "");
    EXPECT_EQ(Rows(), Cells{});
    EXPECT_STREQ(lists->GetListName(key), "Prices");
}

TEST_F(ListImportTest, LinkedProjectListIsWrittenAndLinkedAgainWhenRead) {
    Handle<TextAsset> text = Text("p.csv", "1,2\n");
    lists->ImportText(key, text, Handle<GameObject>());
    lists->SetSourceText(key, Handle<GameObject>(), text);
    Handle<Archive> archive = NewObject<Archive>(pool);
    lists->Write(archive, -1);
    WriteFile("p.csv", "9\n"); // not re-read by the read: the rows are the archive's
    lists->Read(archive, -1, Handle<GameObject>());
    EXPECT_EQ(Rows(), (Cells{{"1", "2"}}));
    EXPECT_EQ(lists->GetSourceText(key), text);
    Change("p.csv", "7\n");
    EXPECT_EQ(Rows(), (Cells{{"7"}}));
}

TEST_F(ListImportTest, ObjectListReimportKeepsItsOwner) {
    Handle<GameObject> object = NewObject<GameObject>(pool);
    scene->AddObject(object);
    object->GetVariables()->SetValue("hp", 3.0);
    scene->GetVariables()->SetValue("hp", 99.0);
    Handle<ListDatabase> own = object->GetLists();
    const uint64_t list = own->CreateList();
    Handle<TextAsset> text = Text("o.csv", "hp\n");
    own->ImportText(list, text, object);
    own->SetSourceText(list, object, text);
    Change("o.csv", "hp,1\n");
    ASSERT_EQ(Rows(own, list), (Cells{{"$hp", "1"}}));
    EXPECT_EQ(own->GetEntry(list, 0, 0).Evaluate(pool), 3.0);
    EXPECT_EQ(own->GetEntry(list, 0, 0).owner->GetValue(), object->GetUniqueId());
}

TEST_F(ListImportTest, RelinkedListIgnoresItsOldFile) {
    Handle<TextAsset> a = Text("a.csv", "1\n");
    Handle<TextAsset> b = Text("b.csv", "2\n");
    lists->SetSourceText(key, Handle<GameObject>(), a);
    lists->ImportText(key, b, Handle<GameObject>());
    lists->SetSourceText(key, Handle<GameObject>(), b);
    Change("a.csv", "10\n");
    EXPECT_EQ(Rows(), (Cells{{"2"}}));
    Change("b.csv", "20\n");
    EXPECT_EQ(Rows(), (Cells{{"20"}}));
}

TEST_F(ListImportTest, CloneSharesLinksAndTheSourceIsReimported) {
    Handle<TextAsset> text = Text("p.csv", "1\n");
    lists->ImportText(key, text, Handle<GameObject>());
    lists->SetSourceText(key, Handle<GameObject>(), text);
    Handle<ListDatabase> clone = ListDatabase::Clone(lists, pool);
    EXPECT_EQ(clone->GetSourceText(key), text);
    EXPECT_EQ(clone->FindList(key)->receiver, lists->FindList(key)->receiver);
    Change("p.csv", "2\n");
    EXPECT_EQ(Rows(), (Cells{{"2"}}));
    EXPECT_EQ(Rows(clone, key), (Cells{{"1"}}));
}

// A linked list of the scene or the project holding rows of its own keeps
// them when its file changes: it takes the file's rows when asked, or once
// its rows are back to those it took; a save passes over the version its
// own rows replaced, and the next one is followed. An object's list, never
// saved, follows its file whatever it holds.
TEST_F(ListImportTest, UnsavedEditsOfALinkedListOutlastAChangeOfItsFile) {
    Handle<GameObject> object = NewObject<GameObject>(pool);
    scene->AddObject(object);
    const struct {
        const char* scope;
        Handle<ListDatabase> lists;
        Handle<GameObject> owner;
        bool keeps;
    } cases[] = {
        {"scene", scene->GetLists(), Handle<GameObject>(), true},
        {"project", lists, Handle<GameObject>(), true},
        {"object", object->GetLists(), object, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scope);
        const std::string file = std::string(c.scope) + ".csv";
        const uint64_t list = c.lists->CreateList();
        Handle<TextAsset> text = Text(file, "1,2\n");
        c.lists->ImportText(list, text, c.owner);
        c.lists->SetSourceText(list, c.owner, text);
        EXPECT_FALSE(c.lists->HasUnsavedEdits(list));
        c.lists->SetEntry(list, ListDatabase::Entry::Constant(9.0), 0, 0);
        EXPECT_EQ(c.lists->HasUnsavedEdits(list), c.keeps);
        Change(file, "3\n4\n");
        if (!c.keeps) {
            EXPECT_EQ(Rows(c.lists, list), (Cells{{"3"}, {"4"}}));
            continue;
        }
        EXPECT_EQ(Rows(c.lists, list), (Cells{{"9", "2"}}));
        EXPECT_TRUE(c.lists->IsBehindSource(list));
        const ListDatabase::Rows edited = *c.lists->GetRows(list);

        // Its own rows put back: nothing of its own is left to keep.
        c.lists->SetEntry(list, ListDatabase::Entry::Constant(1.0), 0, 0);
        EXPECT_FALSE(c.lists->HasUnsavedEdits(list));
        c.lists->FollowSource(list);
        EXPECT_EQ(Rows(c.lists, list), (Cells{{"3"}, {"4"}}));
        EXPECT_FALSE(c.lists->IsBehindSource(list));

        // Asked to take the file's rows, it drops its edits.
        c.lists->SetRows(list, edited);
        EXPECT_TRUE(c.lists->HasUnsavedEdits(list));
        Change(file, "5\n");
        EXPECT_EQ(Rows(c.lists, list), (Cells{{"9", "2"}}));
        c.lists->TakeSourceRows(list);
        EXPECT_EQ(Rows(c.lists, list), (Cells{{"5"}}));
        EXPECT_FALSE(c.lists->HasUnsavedEdits(list));

        // Saved over the file's version: that version is passed over, the
        // next one followed.
        c.lists->SetRows(list, edited);
        Change(file, "6\n");
        c.lists->NoteSaved();
        EXPECT_FALSE(c.lists->HasUnsavedEdits(list));
        EXPECT_FALSE(c.lists->IsBehindSource(list));
        Change(file, "6\n");
        EXPECT_EQ(Rows(c.lists, list), (Cells{{"9", "2"}}));
        Change(file, "7\n");
        EXPECT_EQ(Rows(c.lists, list), (Cells{{"7"}}));

        // A file removed offers no rows: the edits stay, over nothing newer.
        c.lists->SetRows(list, edited);
        std::remove((dir.Path() + "/" + file).c_str());
        assets->Reload(file.c_str());
        root->eventManager->ProcessEvents();
        EXPECT_EQ(Rows(c.lists, list), (Cells{{"9", "2"}}));
        EXPECT_TRUE(c.lists->IsSourceGone(list));
        EXPECT_FALSE(c.lists->IsBehindSource(list));
    }
}

// A file removed (or a folder put in its place) while its list is open
// offers no rows and changes nothing: the list keeps what it shows, a save
// writes that, and the file put back as it was leaves it standing; put back
// changed, it is followed as any change is. The scene read back at each
// step shows what the open list shows.
TEST_F(ListImportTest, AFileGoneWhileItsListIsOpenChangesNothingUntilItIsBackChanged) {
    const Cells first{{"1", "10"}, {"2", "20"}}, kept{{"1", "77"}, {"2", "20"}}, changed{{"5", "50"}};
    enum Before { kUnedited, kKept, kEdited };
    const struct {
        const char* what;
        Before before;
        bool folder;         // a folder put in the file's place, rather than the file removed
        bool savedWhileGone; // the list saved (NoteSaved, written) while the file is gone
        bool backAsItWas;    // the file put back byte for byte, or changed
        Cells shown;         // the rows once the file is back
        bool behind;         // unsaved edits over a changed file: the save asks
    } cases[] = {
        {"unedited, back as it was", kUnedited, false, false, true, first, false},
        {"unedited, saved while gone, back as it was", kUnedited, false, true, true, first, false},
        {"unedited, back changed", kUnedited, false, false, false, changed, false},
        {"unedited, a folder in its place, saved, back changed", kUnedited, true, true, false, changed, false},
        {"kept, back as it was", kKept, false, false, true, kept, false},
        {"kept, saved while gone, back as it was", kKept, false, true, true, kept, false},
        {"kept, a folder in its place, back as it was", kKept, true, false, true, kept, false},
        {"kept, back changed", kKept, false, false, false, changed, false},
        {"edited, back as it was", kEdited, false, false, true, kept, false},
        {"edited, back changed", kEdited, false, false, false, kept, true},
        {"edited, saved while gone, back as it was", kEdited, false, true, true, kept, false},
        {"edited, saved while gone, back changed", kEdited, false, true, false, changed, false},
    };
    int n = 0;
    for (const bool project : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(project ? "project: " : "scene: ") + c.what);
            const Handle<ListDatabase> db = project ? lists : scene->GetLists();
            const std::string file = "gone" + std::to_string(++n) + ".csv";
            const std::string path = dir.Path() + "/" + file;
            Handle<TextAsset> text = Text(file, "1,10\n2,20\n");
            db->Clear();
            const uint64_t list = db->CreateList();
            db->SetListName(list, "Items");
            db->ImportText(list, text, Handle<GameObject>());
            db->SetSourceText(list, Handle<GameObject>(), text);
            std::string lastBytes = "1,10\n2,20\n";
            if (c.before != kUnedited) db->SetEntry(list, ListDatabase::Entry::Constant(77.0), 0, 1);
            if (c.before == kKept) {
                lastBytes = "1,10\n2,20\n3,30\n";
                Change(file, lastBytes);
                ASSERT_TRUE(db->IsBehindSource(list));
                db->NoteSaved();
            }
            const Cells before = Rows(db, list);
            const bool edited = db->HasUnsavedEdits(list);
            // The scene (or project) as the open road reads it back: the same rows, nothing taken.
            auto readBack = [&](const char* when) {
                SCOPED_TRACE(when);
                const Cells live = Rows(db, list);
                db->NoteSaved();
                Handle<Archive> archive = NewObject<Archive>(pool);
                db->Write(archive, -1);
                db->Read(archive, -1, Handle<GameObject>());
                db->TakeChangedSources();
                EXPECT_EQ(Rows(db, list), live);
                EXPECT_TRUE(db->GetTakenLists().empty());
                EXPECT_FALSE(db->HasUnsavedEdits(list));
            };

            std::remove(path.c_str());
            if (c.folder) {
                ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
            }
            assets->Reload(file.c_str());
            root->eventManager->ProcessEvents();
            EXPECT_EQ(Rows(db, list), before) << "a file gone offers no rows";
            EXPECT_TRUE(db->IsSourceGone(list));
            EXPECT_FALSE(db->IsBehindSource(list));
            EXPECT_EQ(db->HasUnsavedEdits(list), edited);
            db->TakeSourceRows(list);
            EXPECT_EQ(Rows(db, list), before) << "nor when asked for them";
            if (c.savedWhileGone) readBack("saved while gone");

            if (c.folder) {
                ASSERT_EQ(rmdir(path.c_str()), 0);
            }
            Change(file, c.backAsItWas ? lastBytes : "5,50\n");
            EXPECT_EQ(Rows(db, list), c.shown);
            EXPECT_EQ(db->IsBehindSource(list), c.behind);
            if (!c.behind) readBack("saved once the file is back");
        }
    }
}

// "Don't Save" takes a list back to the rows last taken, read or saved:
// a file gone offers none of its own, and one changed since offers its.
TEST_F(ListImportTest, DroppedEditsGiveBackTheSavedRowsOrTheFilesNewOnes) {
    const struct {
        const char* what;
        bool kept;       // 77 kept over the file's second version at a save
        const char* now; // the file when the edits are dropped; null: removed
        Cells rows;
    } cases[] = {
        {"the file as it was", false, "1,10\n", {{"1", "10"}}},
        {"kept rows, the file as it was", true, "1,10\n3,30\n", {{"1", "77"}}},
        {"the file changed", true, "5,50\n", {{"5", "50"}}},
        {"the file removed", false, nullptr, {{"1", "10"}}},
        {"kept rows, the file removed", true, nullptr, {{"1", "77"}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = "drop" + std::to_string(++n) + ".csv";
        Handle<TextAsset> text = Text(file, "1,10\n");
        const uint64_t list = lists->CreateList();
        lists->ImportText(list, text, Handle<GameObject>());
        lists->SetSourceText(list, Handle<GameObject>(), text);
        if (c.kept) {
            lists->SetEntry(list, ListDatabase::Entry::Constant(77.0), 0, 1);
            Change(file, "1,10\n3,30\n");
            lists->NoteSaved();
        }
        lists->SetEntry(list, ListDatabase::Entry::Constant(99.0), 0, 0);
        ASSERT_TRUE(lists->HasUnsavedEdits(list));
        if (c.now) {
            if (c.kept && std::string(c.now) != "1,10\n3,30\n") Change(file, c.now);
        } else {
            std::remove((dir.Path() + "/" + file).c_str());
            assets->Reload(file.c_str());
            root->eventManager->ProcessEvents();
        }
        lists->DropUnsavedEdits(list);
        EXPECT_EQ(Rows(lists, list), c.rows);
        EXPECT_FALSE(lists->HasUnsavedEdits(list));
        EXPECT_FALSE(lists->IsBehindSource(list));
    }
}

// Rows read with a scene or the project are those the link follows from:
// nothing unsaved, nothing to take, until the file changes.
TEST_F(ListImportTest, ALinkedListReadBackHoldsNoUnsavedEdits) {
    Handle<TextAsset> text = Text("p.csv", "1,2\n");
    lists->ImportText(key, text, Handle<GameObject>());
    lists->SetSourceText(key, Handle<GameObject>(), text);
    lists->SetEntry(key, ListDatabase::Entry::Constant(9.0), 0, 0);
    Handle<Archive> archive = NewObject<Archive>(pool);
    lists->Write(archive, -1);
    lists->Read(archive, -1, Handle<GameObject>());
    EXPECT_EQ(Rows(), (Cells{{"9", "2"}}));
    EXPECT_FALSE(lists->HasUnsavedEdits(key));
    EXPECT_FALSE(lists->IsBehindSource(key));
    Change("p.csv", "3\n");
    EXPECT_EQ(Rows(), (Cells{{"3"}}));
}

// The archive as a writer that noted no version wrote it: every chunk but 'LASV'.
Handle<Archive> WithoutVersions(const Archive& from, int32_t pool) {
    Handle<Archive> to = NewObject<Archive>(pool);
    std::function<void(int32_t, int32_t)> copy = [&](int32_t parent, int32_t into) {
        for (int32_t i = 0; i < from.GetChildCount(parent); ++i) {
            const int32_t chunk = from.GetChild(parent, i);
            if (from.GetChunkTag(chunk) == FourCC("LASV")) continue;
            copy(chunk,
                 to->AddChunk(from.GetChunkTag(chunk), into, from.GetChunkData(chunk), from.GetChunkSize(chunk), true));
        }
    };
    copy(-1, -1);
    return to;
}

// A linked list read back stands over the version of its file it was
// written over. Opened after the file changed, it takes the file's rows
// and is noted, to be told; a file as it was, one changed to the same rows
// or one removed leaves the rows read, untold. Read from a file that noted
// no version, it takes the file's rows where they differ from its own.
// Written again and read back, it opens as shown, untold; a removed file
// put back is followed.
TEST_F(ListImportTest, AListOpenedAfterItsFileChangedTakesTheFilesRows) {
    const struct {
        const char* what;
        bool edited;       // 9 in its first cell, saved over the file's version (Keep)
        const char* later; // the file when the list is read back; null: removed
        bool versioned;    // written by a writer that notes the version
        Cells rows;        // once opened
        bool told;
    } cases[] = {
        {"the file as it was", false, "1,2\n", true, {{"1", "2"}}, false},
        {"the file changed", false, "3\n4\n", true, {{"3"}, {"4"}}, true},
        {"the file changed to the same rows", false, "1, 2\r\n", true, {{"1", "2"}}, false},
        {"edits kept over the file as it is", true, "1,2\n", true, {{"9", "2"}}, false},
        {"edits kept, then the file changed", true, "5\n", true, {{"5"}}, true},
        {"the file removed", false, nullptr, true, {{"1", "2"}}, false},
        {"no version noted, the file's rows", false, "1,2\n", false, {{"1", "2"}}, false},
        {"no version noted, rows of its own", true, "1,2\n", false, {{"1", "2"}}, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = "c" + std::to_string(++n) + ".csv";
        Handle<TextAsset> text = Text(file, "1,2\n");
        lists->Clear();
        const uint64_t list = lists->CreateList();
        lists->SetListName(list, "Prices");
        lists->ImportText(list, text, Handle<GameObject>());
        lists->SetSourceText(list, Handle<GameObject>(), text);
        if (c.edited) {
            lists->SetEntry(list, ListDatabase::Entry::Constant(9.0), 0, 0);
            lists->NoteSaved();
        }
        Handle<Archive> archive = NewObject<Archive>(pool);
        lists->Write(archive, -1);
        if (c.later) {
            Change(file, c.later);
        } else {
            std::remove((dir.Path() + "/" + file).c_str());
            assets->Reload(file.c_str());
            root->eventManager->ProcessEvents();
        }
        lists->Read(c.versioned ? archive : WithoutVersions(*archive, pool), -1, Handle<GameObject>());
        lists->TakeChangedSources();
        EXPECT_EQ(Rows(lists, list), c.rows);
        std::vector<std::string> told;
        for (const ListDatabase::TakenList& taken : lists->GetTakenLists()) told.push_back(taken.name + " " + taken.file);
        EXPECT_EQ(told, c.told ? std::vector<std::string>{"Prices " + file} : std::vector<std::string>{});
        EXPECT_FALSE(lists->HasUnsavedEdits(list));
        EXPECT_FALSE(lists->IsBehindSource(list)) << "a save writes the rows shown, asking nothing";

        lists->ClearTakenLists();
        archive = NewObject<Archive>(pool);
        lists->Write(archive, -1);
        lists->Read(archive, -1, Handle<GameObject>());
        lists->TakeChangedSources();
        EXPECT_EQ(Rows(lists, list), c.rows) << "written again";
        EXPECT_TRUE(lists->GetTakenLists().empty());
        if (!c.later) {
            Change(file, "7\n");
            EXPECT_EQ(Rows(lists, list), (Cells{{"7"}})) << "the file put back";
        }
    }
}

// Edits kept over the file's version (Keep at the save) stand over that
// version: a file removed while the list is open, or while it is saved,
// and put back byte for byte leaves them, as a file never removed does.
TEST_F(ListImportTest, EditsKeptOverAFileRemovedAndPutBackByteForByteStay) {
    for (const bool savedWhileGone : {false, true}) {
        SCOPED_TRACE(savedWhileGone ? "saved while the file was gone" : "opened while the file was gone");
        const std::string file = savedWhileGone ? "gone2.csv" : "gone1.csv";
        Handle<TextAsset> text = Text(file, "1,2\n");
        lists->Clear();
        const uint64_t list = lists->CreateList();
        lists->SetListName(list, "Prices");
        lists->ImportText(list, text, Handle<GameObject>());
        lists->SetSourceText(list, Handle<GameObject>(), text);
        lists->SetEntry(list, ListDatabase::Entry::Constant(9.0), 0, 0);
        lists->NoteSaved();
        Handle<Archive> archive = NewObject<Archive>(pool);
        lists->Write(archive, -1);
        std::remove((dir.Path() + "/" + file).c_str());
        assets->Reload(file.c_str());
        root->eventManager->ProcessEvents();
        lists->Read(archive, -1, Handle<GameObject>());
        lists->TakeChangedSources();
        ASSERT_EQ(Rows(lists, list), (Cells{{"9", "2"}}));
        if (savedWhileGone) {
            archive = NewObject<Archive>(pool);
            lists->Write(archive, -1);
            WriteFile(file, "1,2\n");
            assets->Reload(file.c_str());
            root->eventManager->ProcessEvents();
            lists->Read(archive, -1, Handle<GameObject>());
            lists->TakeChangedSources();
        } else {
            Change(file, "1,2\n");
        }
        EXPECT_EQ(Rows(lists, list), (Cells{{"9", "2"}})) << "the kept edits stand over the file put back as it was";
        EXPECT_TRUE(lists->GetTakenLists().empty());
    }
}

// A scene file is read before its scene is current; its linked lists hear
// their files once the scene manager has made it current.
TEST(ListSceneLinkTest, ListsOfAnOpenedSceneHearTheirFiles) {
    TempDir dir;
    Handle<AppRoot> root = GetEditorAppRoot(true);
    const int32_t pool = root->GetPool();
    AssetDatabase& assets = *root->assetDatabase;
    assets.SetBaseFolder((dir.Path() + "/").c_str());
    auto write = [&](const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(WriteBytes(dir / name, bytes.data(), bytes.size()));
    };
    auto change = [&](const std::string& name, const std::string& bytes) {
        write(name, bytes);
        assets.Reload(name.c_str());
        root->eventManager->ProcessEvents();
    };
    write("s.csv", "1\n");
    write("o.csv", "5\n");
    uint64_t key = 0;
    {
        Handle<SceneAsset> level = NewObject<SceneAsset>(pool);
        level->Decode(nullptr, 0);
        Handle<Scene> scene = level->GetScene();
        Handle<ListDatabase> lists = scene->GetLists();
        key = lists->CreateList();
        Handle<TextAsset> text = assets.GetTextAsset("s.csv", true);
        lists->ImportText(key, text, Handle<GameObject>());
        lists->SetSourceText(key, Handle<GameObject>(), text);
        Handle<GameObject> object = NewObject<GameObject>(pool);
        object->SetName("Holder");
        scene->AddObject(object);
        std::vector<uint8_t> bytes;
        uint64_t length = 0;
        uint8_t* image = scene->Write(false)->Write(&length);
        write("Level.pls", std::string(reinterpret_cast<char*>(image), length));
        FreeStorageBuffer(image);
        Handle<SceneAsset> other = NewObject<SceneAsset>(pool);
        other->Decode(nullptr, 0);
        image = other->GetScene()->Write(false)->Write(&length);
        write("Other.pls", std::string(reinterpret_cast<char*>(image), length));
        FreeStorageBuffer(image);
    }
    ASSERT_TRUE(Load_scene("Other.pls"));
    // Read while another scene is current: the scene list's receiver is filed
    // under what that scene answers, which is nothing.
    Handle<SceneAsset> level = root->sceneManager->RequestScene("Level.pls", true);
    ASSERT_TRUE(level.IsValid() && level->IsLoaded());
    Handle<Scene> scene = level->GetScene();
    Handle<TextAsset> s = scene->GetLists()->GetSourceText(key);
    ASSERT_TRUE(s.IsValid());
    const EventManager::ReceiverSet* filed = root->eventManager->FindReceivers(s.GetId());
    const size_t before = filed ? filed->size() : 0;
    // An object's list linked while its scene is not current yet.
    Handle<GameObject> holder;
    for (const Handle<GameObject>& o : scene->GetObjects())
        if (o->GetName()->Equals("Holder")) holder = o;
    ASSERT_TRUE(holder.IsValid());
    const uint64_t objectList = holder->GetLists()->CreateList();
    Handle<TextAsset> o = assets.GetTextAsset("o.csv", true);
    holder->GetLists()->SetSourceText(objectList, holder, o);

    ASSERT_TRUE(Load_scene("Level.pls"));
    ASSERT_EQ(root->sceneManager->GetCurrentScene(), scene);
    filed = root->eventManager->FindReceivers(s.GetId());
    EXPECT_EQ(filed ? filed->size() : 0, before + 1);
    change("s.csv", "2,3\n");
    ASSERT_EQ(scene->GetLists()->GetRowCount(key), 1);
    EXPECT_EQ(scene->GetLists()->GetEntry(key, 0, 1).Evaluate(pool), 3.0);
    change("o.csv", "6\n");
    ASSERT_EQ(holder->GetLists()->GetRowCount(objectList), 1);
    EXPECT_EQ(holder->GetLists()->GetEntry(objectList, 0, 0).Evaluate(pool), 6.0);

    root->sceneManager->SetScene(Handle<SceneAsset>());
    assets.SetBaseFolder("");
}

} // namespace
} // namespace PL
