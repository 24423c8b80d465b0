// The dialog-flow pane's commands over a small script: what each getter
// reads, what an index past its count gives, edits that go into the script
// at once and reach its file with the scene's save, and edits dropped.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "StageWorld.h"
#include "editor/core/AssetCommands.h"
#include "editor/core/DialogCommands.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/TextDBCommands.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/TextAsset.h"
#include "engine/scene/TagComponent.h"
#include "engine/text/DialogFlowComponent.h"
#include "support/TempDir.h"

namespace PL::test {
namespace {

// Two passages; the first block of "Start" assigns, the one of "Narrator"
// jumps by every operator, "End" offers a choice.
constexpr const char* kScript =
    ":: Start\nHello\n[gold = gold + 5]\n[Narrator]\nSays hi\n"
    "[gold = 1 -> End]\n[gold != 2 -> End]\n[gold > 3 -> End]\n[gold < 4 -> End]\n"
    "[gold >= 5 -> End]\n[gold <= 6 -> End]\n:: End\nBye\n[[Again|Start]]\n";

// Puts one talking object with a parsed script into a stage, so that each test can call the
// dialogue commands the way a pane does, by object id and component index. The script lives in
// memory at first; tests that care about files write their own into the temporary folder and
// switch the component over to them with SetScript. Handles to the object, component and script
// are kept so a test can compare what the commands report with the engine's own state.
class DialogCommandsTest : public StageWorld {
protected:
    // The order matters: the base folder is set before any asset is asked for, so that names such
    // as "Talk.txt" belong to this test's folder, and the component exists before its index is
    // taken.
    void SetUp() override {
        StageWorld::SetUp();
        root->assetDatabase->SetBaseFolder(dir.Path().c_str());
        object = Square("talker", Vec2{0, 0});
        // A component of another type sits right before the dialogue, which lets index - 1 serve
        // as a wrong-type case in the misses test.
        object->AddComponent<TagComponent>();
        dialog = object->AddComponent<DialogFlowComponent>();
        id = uint64_t(object->GetId());
        // The dialogue was added last, so its index is the count less one. Adding a component
        // after this point would not move it, but would make index + 1 a real component and spoil
        // the misses test.
        index = object->GetComponentCount() - 1;
        script = root->assetDatabase->FindOrAdd<TextAsset>("Talk.txt");
        const std::string text = kScript;
        // Decode may keep the buffer it is given, so the text is copied into a block from the
        // engine's allocator instead of being passed from a local string. It is freed here only
        // when Decode answers kCallerFrees; freeing it otherwise would take it from its new owner.
        uint8_t* bytes = AllocBytes(text.size());
        std::memcpy(bytes, text.data(), text.size());
        if (script->Decode(bytes, uint32_t(text.size())) == Asset::kCallerFrees) FreeBytes(bytes);
        dialog->SetScript(script);
    }
    // The handles are let go before the base class takes the stage down, so that nothing of the
    // root is still held by the fixture at that point.
    void TearDown() override {
        script.Reset();
        dialog.Reset();
        object.Reset();
        StageWorld::TearDown();
    }
    // The block whose jumps are the six operators.
    int32_t JumpBlock() const {
        // Found by its jump count, not by a fixed index or by its action name, so the lookup still
        // works after a test has renamed the action or an edit has shifted the blocks.
        for (int32_t b = 0; b < Dialog_get_block_count(id, index); ++b)
            if (Dialog_block_get_jump_count(id, index, b) == 6) return b;
        // No block has exactly six jumps; callers that go on to use the index should check for
        // this first.
        return -1;
    }

    TempDir dir;
    Handle<GameObject> object;
    Handle<DialogFlowComponent> dialog;
    Handle<TextAsset> script;
    // Together with index this addresses the dialogue in every command; the commands take no
    // handles.
    uint64_t id = 0;
    int32_t index = 0;
};

// Keeps a null result apart from an empty string, since the commands use both with different
// meanings, and avoids building a std::string from null.
std::string Str(const char* s) { return s ? s : "(null)"; }

// Read in binary so that CRLF line ends are compared as they are on disk. A file that cannot be
// opened gives an empty string, not an error.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The script has two passages but at least three blocks, because the [Narrator] line opens a block
// of its own inside "Start". The narrator's block is therefore reached through JumpBlock and not
// by a passage name.
TEST_F(DialogCommandsTest, GettersReadTheParsedBlocks) {
    ASSERT_GT(Dialog_get_block_count(id, index), 2);
    const int32_t start = Dialog_find_block(id, index, "Start");
    const int32_t end = Dialog_find_block(id, index, "End");
    ASSERT_GE(start, 0);
    // Blocks keep the order of the script, so the passage written later has the higher index.
    ASSERT_GT(end, start);
    EXPECT_EQ(Dialog_find_block(id, index, "Nowhere"), -1);
    EXPECT_EQ(Dialog_find_block(id, index, nullptr), -1);
    EXPECT_EQ(Str(Dialog_block_get_name(id, index, start)), "Start");
    EXPECT_EQ(Str(Dialog_block_get_text(id, index, start)), "Hello");
    ASSERT_EQ(Dialog_block_get_assignment_count(id, index, start), 1);
    EXPECT_EQ(Str(Dialog_block_get_assignment_variable(id, index, start, 0)), "gold");
    // The value is the expression as written, "gold + 5", and not a computed result.
    EXPECT_EQ(Str(Dialog_block_get_assignment_value(id, index, start, 0)), "gold + 5");

    const int32_t jumps = JumpBlock();
    ASSERT_GE(jumps, 0);
    EXPECT_EQ(Str(Dialog_block_get_action_name(id, index, jumps)), "Narrator");
    EXPECT_EQ(Str(Dialog_block_get_text(id, index, jumps)), "Says hi");
    // In the order of the script's six jump lines. The second is written "!=" in the script but
    // comes back as the single not-equal sign in UTF-8.
    const char* const ops[] = {"=", "\xE2\x89\xA0", ">", "<", ">=", "<="};
    for (int32_t j = 0; j < 6; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(Str(Dialog_block_get_jump_operator(id, index, jumps, j)), ops[j]);
        EXPECT_EQ(Str(Dialog_block_get_jump_target(id, index, jumps, j)), "End");
        EXPECT_EQ(Str(Dialog_block_get_jump_variable(id, index, jumps, j)), "gold");
        // The script compares with 1 to 6 in line order, so jump 0 has the value "1" and jump 5
        // the value "6".
        EXPECT_EQ(Str(Dialog_block_get_jump_value(id, index, jumps, j)), std::to_string(j + 1));
    }
    ASSERT_EQ(Dialog_block_get_choice_count(id, index, end), 1);
    EXPECT_EQ(Str(Dialog_block_get_choice_text(id, index, end, 0)), "Again");
    EXPECT_EQ(Str(Dialog_block_get_choice_target(id, index, end, 0)), "Start");
    // Null here means the block has no header of its own; a header with an empty name gives ""
    // instead, as the added blocks below show.
    EXPECT_EQ(Str(Dialog_block_get_name(id, index, jumps)), "(null)") << "not a passage's first block";

    // An operator code outside the table.
    const_cast<DialogFlowComponent::DialogBlock*>(dialog->GetBlock(jumps))->jumps[0].op = 6;
    EXPECT_EQ(Dialog_block_get_jump_operator(id, index, jumps, 0), nullptr);
}

// Each row breaks one part of the address (object, component, block or record) and leaves the
// others valid, so a failure points at the one check that is missing.
TEST_F(DialogCommandsTest, MissesGiveZeroNullOrMinusOne) {
    const int32_t start = Dialog_find_block(id, index, "Start");
    const int32_t count = Dialog_get_block_count(id, index);
    uint64_t released = 0;
    {
        // The only handle to this object ends with the scope, leaving an id that was real once but
        // no longer names a live object.
        Handle<GameObject> gone = NewObject<GameObject>(scene->GetPool());
        released = uint64_t(gone->GetId());
    }
    const struct {
        const char* what;
        uint64_t object;
        int32_t component, block, n;
    } rows[] = {
        {"another component's type", id, index - 1, start, 0},
        {"component index -1", id, -1, start, 0},
        {"component index at the count", id, index + 1, start, 0},
        {"released object", released, index, start, 0},
        {"block -1", id, index, -1, 0},
        {"block at the count", id, index, count, 0},
        {"record -1", id, index, start, -1},
        {"record at the count", id, index, start, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Rows with a nonzero record index point at the real "Start" block. Its block getters
        // would return data and its setters would change "Hello", so both are left out for them.
        const bool blockMisses = row.n == 0;
        const uint64_t o = row.object;
        const int32_t c = row.component, b = row.block, n = row.n;
        if (blockMisses) {
            EXPECT_EQ(Dialog_block_get_action_name(o, c, b), nullptr);
            EXPECT_EQ(Dialog_block_get_name(o, c, b), nullptr);
            EXPECT_EQ(Dialog_block_get_text(o, c, b), nullptr);
            EXPECT_EQ(Dialog_block_get_choice_count(o, c, b), 0);
            EXPECT_EQ(Dialog_block_get_assignment_count(o, c, b), 0);
            EXPECT_EQ(Dialog_block_get_jump_count(o, c, b), 0);
        }
        // Skipped for the two record rows, whose address is that of the real dialogue; the getter
        // test already looks up an unknown name there.
        if (b != start || c != index || o != id) {
            EXPECT_EQ(Dialog_find_block(o, c, "Nowhere"), -1);
        }
        // "Start" has one assignment and no choices or jumps, so record 1 is exactly at the count
        // for assignments and past it for the other two kinds. In the rows that miss the block,
        // record 0 would be a real assignment if the block were wrongly resolved to "Start".
        EXPECT_EQ(Dialog_block_get_choice_text(o, c, b, n), nullptr);
        EXPECT_EQ(Dialog_block_get_choice_target(o, c, b, n), nullptr);
        EXPECT_EQ(Dialog_block_get_assignment_variable(o, c, b, n), nullptr);
        EXPECT_EQ(Dialog_block_get_assignment_value(o, c, b, n), nullptr);
        EXPECT_EQ(Dialog_block_get_jump_target(o, c, b, n), nullptr);
        EXPECT_EQ(Dialog_block_get_jump_variable(o, c, b, n), nullptr);
        EXPECT_EQ(Dialog_block_get_jump_value(o, c, b, n), nullptr);
        EXPECT_EQ(Dialog_block_get_jump_operator(o, c, b, n), nullptr);
        if (blockMisses) {
            // These return nothing; whether they left the real dialogue alone is checked after the
            // loop.
            Dialog_block_set_text("changed", o, c, b);
            Dialog_block_set_action_name("changed", o, c, b);
        }
        // Only a missing component makes the calls below fail. With a bad block index the
        // component is still found, and an add would succeed and change the count compared at the
        // end.
        if (c != index || o != id) {
            EXPECT_FALSE(Dialog_get_component(o, c).IsValid());
            EXPECT_EQ(Dialog_get_block_count(o, c), 0);
            EXPECT_EQ(Dialog_block_add(o, c), -1);
            EXPECT_EQ(Dialog_find_block(o, c, "Start"), -1);
        }
    }
    // Neither the refused adds nor the refused setters may have landed in the real dialogue or
    // marked it as edited.
    EXPECT_EQ(Dialog_get_block_count(id, index), count);
    EXPECT_EQ(dialog->edited, 0);
    // A null text changes nothing.
    Dialog_block_set_text(nullptr, id, index, start);
    Dialog_block_set_action_name(nullptr, id, index, start);
    EXPECT_EQ(Str(Dialog_block_get_text(id, index, start)), "Hello");
    EXPECT_EQ(dialog->edited, 0);
}

TEST_F(DialogCommandsTest, EditsSurviveASaveAndAFreshParse) {
    const int32_t start = Dialog_find_block(id, index, "Start");
    // Clears the mark left by building the fixture, so the dirty flag checked next can come only
    // from the edit.
    Project_mark_saved();
    Dialog_block_set_text("Hello there", id, index, start);
    EXPECT_TRUE(Project_is_dirty());
    EXPECT_EQ(Str(Dialog_block_get_text(id, index, start)), "Hello there");
    Dialog_block_set_action_name("Announcer", id, index, JumpBlock());
    EXPECT_EQ(Str(Dialog_block_get_action_name(id, index, JumpBlock())), "Announcer");

    Dialog_save(id, index);
    // Parses the blocks again from the script's text. An edit that had changed only the parsed
    // block, and not the text, would be lost here.
    dialog->ParseScript();
    EXPECT_EQ(Str(Dialog_block_get_text(id, index, Dialog_find_block(id, index, "Start"))), "Hello there");
    // JumpBlock is asked again because indexes taken before a parse need not hold after it.
    EXPECT_EQ(Str(Dialog_block_get_action_name(id, index, JumpBlock())), "Announcer");

    // An added block is stored as the script gives it back: a passage of
    // no name, without text or action.
    Project_mark_saved();
    const int32_t added = Dialog_block_add(id, index);
    // The add appends, so the new block is the last one: with a count of 4 after the add, the
    // index is 3.
    EXPECT_EQ(added, Dialog_get_block_count(id, index) - 1);
    EXPECT_EQ(Str(Dialog_block_get_text(id, index, added)), "");
    EXPECT_EQ(Str(Dialog_block_get_name(id, index, added)), "");
    EXPECT_EQ(Dialog_block_get_action_name(id, index, added), nullptr);
    EXPECT_TRUE(Project_is_dirty());
}

// Both checks ask about the same frame number, so the answer can turn from false to true only
// through the second edit, which brings in a character the script did not have.
TEST_F(DialogCommandsTest, NewCharactersOfATextReachTheFontAtlas) {
    const int32_t start = Dialog_find_block(id, index, "Start");
    // The same text as before, so every character is already known.
    Dialog_block_set_text("Hello", id, index, start);
    const int32_t frame = Time_get_frame();
    Frame();
    EXPECT_FALSE(TextDB_changed_since(frame)) << "known characters";
    Dialog_block_set_text("Hello \xC3\xA9t\xC3\xA9", id, index, start);
    EXPECT_TRUE(TextDB_changed_since(frame));
}

TEST_F(DialogCommandsTest, ReportingCommandsSendTheirEventEvenWithoutAComponent) {
    // An id that no object has, so each command finds no component and has nothing to change; the
    // event must be sent regardless.
    const uint64_t none = uint64_t(-1);
    const struct {
        const char* event;
        std::function<void()> command;
    } rows[] = {
        {"Dialog_block_add", [&] { Dialog_block_add(none, 0); }},
        {"Dialog_block_set_action_name", [&] { Dialog_block_set_action_name("x", none, 0, 0); }},
        {"Dialog_block_set_text", [&] { Dialog_block_set_text("x", none, 0, 0); }},
        {"Dialog_save", [&] { Dialog_save(none, 0); }},
        {nullptr, [&] {
             Dialog_get_block_count(id, index);
             Dialog_block_get_text(id, index, 0);
             Dialog_find_block(id, index, "Start");
         }},
    };
    // Events are compared as a list before and after, because the fixture's own set-up may already
    // have sent some. A row without an event name expects the list not to grow.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.event ? row.event : "getters");
        const std::vector<std::string> before = Events();
        row.command();
        const std::vector<std::string> after = Events();
        if (!row.event) {
            EXPECT_EQ(after.size(), before.size());
            continue;
        }
        ASSERT_EQ(after.size(), before.size() + 1);
        EXPECT_EQ(after.back(), row.event);
    }
}

// A save writes only what was edited: headers keep their tags and metadata,
// lines that fit no form and blank lines stay byte for byte, and without an
// edit the file is not written at all (its time stays).
TEST_F(DialogCommandsTest, ASaveRewritesOnlyTheEditedLines) {
    using Edit = std::function<void(uint64_t, int32_t)>;
    struct Row {
        const char* name;
        std::string source;
        Edit edit;
        std::string expected;
    };
    // The block is looked up when the edit runs, not when the row is built, since the row's script
    // has not been parsed yet. The pointers are captured as they are, which holds because the rows
    // pass string literals.
    auto setText = [](const char* passage, const char* text) -> Edit {
        return [=](uint64_t o, int32_t c) { Dialog_block_set_text(text, o, c, Dialog_find_block(o, c, passage)); };
    };
    const std::string tagged = ":: Start [intro] {\"position\":\"100,200\"}\nHello\n\n:: End [outro]\nBye\n";
    // In the row with odd lines, "Line one", a blank and "Line two" are together one text, so all
    // three give way to "Only line", while the assignment and the two blank lines after it stay.
    // The CRLF row sets a text with a plain "\n" and expects the script's own line ends in the
    // file.
    const std::vector<Row> rows = {
        {"no edit", tagged, nullptr, tagged},
        {"another passage's text", tagged, setText("End", "Farewell"),
         ":: Start [intro] {\"position\":\"100,200\"}\nHello\n\n:: End [outro]\nFarewell\n"},
        {"text of several lines among odd and blank lines",
         "// notes for the writer\n:: Start {\"size\":\"100,100\"}\nLine one\n\nLine two\n[gold = 1]\n\n\n:: End\nBye",
         setText("Start", "Only line"),
         "// notes for the writer\n:: Start {\"size\":\"100,100\"}\nOnly line\n[gold = 1]\n\n\n:: End\nBye"},
        {"an action renamed", ":: Start [a]\n[Narrator]\nSays hi\n:: End\nBye\n",
         [](uint64_t o, int32_t c) {
             // An action line opens a new block, so "[Narrator]" directly under the header is the
             // block after the one that bears the name "Start".
             Dialog_block_set_action_name("Announcer", o, c, Dialog_find_block(o, c, "Start") + 1);
         },
         ":: Start [a]\n[Announcer]\nSays hi\n:: End\nBye\n"},
        {"text given to a passage that had none", ":: Start {\"tags\":\"x\"}\n[[Go|End]]\n:: End\nBye\n",
         setText("Start", "Where now?"), ":: Start {\"tags\":\"x\"}\nWhere now?\n[[Go|End]]\n:: End\nBye\n"},
        {"CRLF line ends", ":: Start [a]\r\nHello\r\n:: End\r\nBye\r\n", setText("Start", "Hi\nthere"),
         ":: Start [a]\r\nHi\r\nthere\r\n:: End\r\nBye\r\n"},
        {"a block added", ":: Start [x]\nHello\n",
         [](uint64_t o, int32_t c) { Dialog_block_set_text("New", o, c, Dialog_block_add(o, c)); },
         ":: Start [x]\nHello\n:: \nNew\n"},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        // A name per row, so the asset database cannot hand back the script loaded for an earlier
        // row.
        const std::string name = "Script" + std::to_string(i) + ".txt";
        const std::string path = dir / name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its time is set and the script is read.
        std::ofstream(path, std::ios::binary) << row.source;
        // A time far in the past, so that any write would visibly move it.
        const utimbuf old{1000000000, 1000000000};
        ASSERT_EQ(utime(path.c_str(), &old), 0);
        dialog->SetScript(root->assetDatabase->GetTextAsset(name.c_str(), true));
        ASSERT_GT(Dialog_get_block_count(id, index), 0);
        if (row.edit) row.edit(id, index);
        Dialog_save(id, index);
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), row.expected);
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        // The bytes alone cannot show this: rewriting the same text would match the expected
        // content too, so the time is compared as well.
        if (!row.edit) {
            EXPECT_EQ(info.st_mtime, old.modtime) << "not written";
        }
    }
}

// The index an added block is given is the block it is once the script is
// parsed again: a text-only script has no block before, and one after, the
// add (its text becomes a block ahead of the added one).
TEST_F(DialogCommandsTest, AnAddedBlockIsTheIndexReturned) {
    struct Row {
        const char* name;
        std::string source;
        std::string expected;
        const char* kept; // the text of the block before the added one
    };
    // The expected files also fix the line ends: the added header and text follow the script's own
    // style, and a script without a last line end still has none after the add.
    const Row rows[] = {
        {"text only, LF", "Hello\n", "Hello\n:: \nNew line\n", "Hello"},
        {"text only, CRLF", "Hello\r\n", "Hello\r\n:: \r\nNew line\r\n", "Hello"},
        {"text only, no last line end", "Hello", "Hello\n:: \nNew line", "Hello"},
        {"passages, the last offering a choice", ":: Start\nHello\n:: End\nBye\n[[Again|Start]]\n",
         ":: Start\nHello\n:: End\nBye\n[[Again|Start]]\n:: \nNew line\n", "Bye"},
        {"passages, CRLF", ":: Start\r\nHello\r\n:: End\r\nBye\r\n",
         ":: Start\r\nHello\r\n:: End\r\nBye\r\n:: \r\nNew line\r\n", "Bye"},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        const std::string name = "Added" + std::to_string(i) + ".txt";
        std::ofstream(dir / name, std::ios::binary) << row.source;
        dialog->SetScript(root->assetDatabase->GetTextAsset(name.c_str(), true));
        // Zero for the text-only rows, two for the rows with passages.
        const int32_t before = Dialog_get_block_count(id, index);

        const int32_t added = Dialog_block_add(id, index);
        ASSERT_EQ(added, Dialog_get_block_count(id, index) - 1);
        // With passages the new index equals the old count, 2. With text only it is 1 although the
        // old count was 0, which is why this is not an equality.
        EXPECT_GE(added, before);
        EXPECT_EQ(Str(Dialog_block_get_name(id, index, added)), "");
        EXPECT_EQ(Str(Dialog_block_get_text(id, index, added)), "");
        Dialog_block_set_text("New line", id, index, added);
        Dialog_save(id, index);

        EXPECT_EQ(FileText(dir / name), row.expected);
        // Guards the added - 1 below.
        ASSERT_GE(added, 1);
        EXPECT_EQ(Str(Dialog_block_get_text(id, index, added - 1)), row.kept);
        EXPECT_EQ(Str(Dialog_block_get_text(id, index, added)), "New line");
    }
}

// An edit goes into the script at once (another dialogue over it reads it
// again) and leaves the project unsaved; the scene's save writes the file,
// the save Play makes does not, and a script that cannot be written fails
// the save and is named.
TEST_F(DialogCommandsTest, AnEditIsInTheScriptAtOnceAndTheScenesSaveWritesIt) {
    const std::string path = dir / "Edited.txt";
    const std::string source = ":: Start\r\nHello\r\n:: End\r\nBye";
    std::ofstream(path, std::ios::binary) << source;
    Handle<TextAsset> edited = root->assetDatabase->GetTextAsset("Edited.txt", true);
    dialog->SetScript(edited);
    // A second dialogue over the same script asset, to show that the edit lives in the shared
    // script and not just in the component it was made through.
    Handle<DialogFlowComponent> listener = Square("listener", Vec2{200, 0})->AddComponent<DialogFlowComponent>();
    listener->SetScript(edited);
    Project_mark_saved();

    // Each edit looks its block up by name, because an edit can shift the ones after it: giving
    // "Start" an action splits it in two and moves "End" up by one.
    Dialog_block_set_text("Farewell", id, index, Dialog_find_block(id, index, "End"));
    Dialog_block_set_action_name("wave", id, index, Dialog_find_block(id, index, "Start"));
    const std::string expected = ":: Start\r\n[wave]\r\nHello\r\n:: End\r\nFarewell";
    EXPECT_EQ(edited->GetText()->Str(), expected);
    // The new "[wave]" line stands before "Hello" and opens its own block, so the action is found
    // one past the block named "Start".
    EXPECT_EQ(Str(Dialog_block_get_action_name(id, index, Dialog_find_block(id, index, "Start") + 1)), "wave");
    EXPECT_TRUE(Project_is_dirty());
    EXPECT_EQ(FileText(path), source) << "not written yet";
    // The listener is read after the events are processed, which is when it has taken in the
    // changed script.
    root->eventManager->ProcessEvents();
    EXPECT_STREQ(listener->GetBlock(listener->FindBlock("End"))->text->CStr(), "Farewell");

    // The second argument tells the two saves apart: 1 is the one Play makes, 0 the author's own.
    EXPECT_TRUE(Scene_save((dir / "play.pls").c_str(), 1));
    EXPECT_EQ(FileText(path), source) << "play reads the script from memory";
    EXPECT_TRUE(Scene_save((dir / "Main.pls").c_str(), 0));
    EXPECT_EQ(FileText(path), expected);
    EXPECT_FALSE(edited->IsUnsaved());
    // With the file gone, a save that wrote unedited scripts would bring it back.
    std::filesystem::remove(path);
    EXPECT_TRUE(Scene_save((dir / "Main.pls").c_str(), 0));
    EXPECT_FALSE(std::filesystem::exists(path)) << "nothing edited since";

    Dialog_block_set_text("Again", id, index, Dialog_find_block(id, index, "End"));
    std::filesystem::create_directories(path); // no file can be written over a folder
    EXPECT_FALSE(Scene_save((dir / "Main.pls").c_str(), 0));
    EXPECT_STREQ(Scene_save_failed_what(), "dialogue script");
    EXPECT_EQ(std::string(Scene_save_failed_file()), path);
    // A failed write must leave the script marked as unsaved; otherwise the next save would skip
    // it and the edit would be lost.
    EXPECT_TRUE(edited->IsUnsaved());
    std::filesystem::remove(path);
    EXPECT_TRUE(Scene_save((dir / "Main.pls").c_str(), 0));
    // A save that succeeds also clears what the failed one reported.
    EXPECT_STREQ(Scene_save_failed_what(), "");
    EXPECT_EQ(FileText(path), ":: Start\r\n[wave]\r\nHello\r\n:: End\r\nAgain");
}

// Edits the author chose not to save are dropped: the script is its file
// again and nothing writes them later. Until then a change of the file seen
// by the folder watch does not replace them.
TEST_F(DialogCommandsTest, UnsavedEditsStayUntilDropped) {
    const std::string path = dir / "Kept.txt";
    std::ofstream(path, std::ios::binary) << ":: Start\nHello\n";
    dialog->SetScript(root->assetDatabase->GetTextAsset("Kept.txt", true));
    Dialog_block_set_text("Changed", id, index, 0);

    std::ofstream(path, std::ios::binary) << ":: Start\nFrom elsewhere\n";
    // Stands in for the folder watch noticing the change.
    Asset_reload(path.c_str());
    root->eventManager->ProcessEvents();
    EXPECT_EQ(Str(Dialog_block_get_text(id, index, 0)), "Changed");
    EXPECT_EQ(dialog->GetScript()->GetText()->Str(), ":: Start\nChanged\n");

    // The script goes back to the file as it is now, so the text becomes "From elsewhere" and not
    // the "Hello" it was first loaded with.
    Dialog_revert_edited_scripts();
    root->eventManager->ProcessEvents();
    EXPECT_EQ(Str(Dialog_block_get_text(id, index, 0)), "From elsewhere");
    EXPECT_FALSE(dialog->GetScript()->IsUnsaved());
    const utimbuf old{1000000000, 1000000000};
    // Set back after the revert, so that a write by either of the two saves below would show in
    // the time.
    ASSERT_EQ(utime(path.c_str(), &old), 0);
    Dialog_save(id, index);
    EXPECT_TRUE(Scene_save((dir / "Main.pls").c_str(), 0));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, old.modtime) << "not written";
    EXPECT_EQ(FileText(path), ":: Start\nFrom elsewhere\n");
}

// A script with unsaved edits changed by another program: the save is told
// which file it would write over, never one the editor wrote itself; the
// edits go only when the author drops them, and the file is read then.
TEST_F(DialogCommandsTest, AnOutsideChangeUnderUnsavedEditsIsGivenToTheSave) {
    const std::string path = dir / "Kept.txt";
    // Hides the fixture's scene member for the rest of this test; here the name means the path of
    // the scene file.
    const std::string scene = dir / "Main.pls";
    std::ofstream(path, std::ios::binary) << ":: Start\nHello\n";
    dialog->SetScript(root->assetDatabase->GetTextAsset("Kept.txt", true));
    Dialog_block_set_text("Typed in editor", id, index, 0);
    // Unsaved edits alone are no conflict; there has to be a file that differs from what was read.
    EXPECT_EQ(Asset_reload(path.c_str()), OutsideChange::kNone) << "the file is as read";
    EXPECT_TRUE(Scene_outside_versions(scene.c_str()).empty());

    std::ofstream(path, std::ios::binary) << ":: Start\nFrom elsewhere\n";
    EXPECT_EQ(Asset_reload(path.c_str()), OutsideChange::kEditsKept);
    root->eventManager->ProcessEvents();
    EXPECT_EQ(Str(Dialog_block_get_text(id, index, 0)), "Typed in editor");
    // Normally this writes an edited script, but not over a file changed outside. The edits stay
    // in memory and the decision is left to the scene's save.
    Dialog_save(id, index); // the pane closing
    EXPECT_EQ(FileText(path), ":: Start\nFrom elsewhere\n");
    EXPECT_TRUE(dialog->GetScript()->IsUnsaved());
    std::vector<OutsideVersion> changed = Scene_outside_versions(scene.c_str());
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].file, path);
    EXPECT_EQ(changed[0].what, "dialogue script");

    // Written over when the author chose so: its own write is no change.
    ASSERT_TRUE(Scene_save(scene.c_str(), 0));
    EXPECT_EQ(FileText(path), ":: Start\nTyped in editor\n");
    EXPECT_TRUE(Scene_outside_versions(scene.c_str()).empty());
    Dialog_block_set_text("Typed again", id, index, 0);
    // New edits again, but the file is the one the editor just wrote, so it counts as known.
    EXPECT_EQ(Asset_reload(path.c_str()), OutsideChange::kNone);

    std::ofstream(path, std::ios::binary) << ":: Start\nFrom elsewhere\n";
    // Found without an Asset_reload in between, so the save does not depend on the folder watch
    // having noticed the change first.
    ASSERT_EQ(Scene_outside_versions(scene.c_str()).size(), 1u);
    // True tells that there were edits to drop. The script then reads the file, and with no edits
    // left the outside version is no longer a conflict.
    EXPECT_TRUE(Asset_drop_edits(path.c_str()));
    root->eventManager->ProcessEvents();
    EXPECT_EQ(Str(Dialog_block_get_text(id, index, 0)), "From elsewhere");
    EXPECT_FALSE(dialog->GetScript()->IsUnsaved());
    EXPECT_TRUE(Scene_outside_versions(scene.c_str()).empty());
    EXPECT_FALSE(Asset_drop_edits(path.c_str())) << "no edits left to drop";
}

} // namespace
} // namespace PL::test
