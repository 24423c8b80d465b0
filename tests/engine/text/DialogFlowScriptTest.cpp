// Dialog scripts: parsing into blocks, the 'DGFL' chunk, re-parsing on a
// reload, and writing edited blocks back as script text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DialogFlowTestSupport.h"
#include "TestPaths.h"
#include "support/TempDir.h"
#include "support/ComponentFixtures.h"
#include "engine/core/Archive.h"
#include "engine/core/StorageInterface.h"
#include "engine/text/TextDatabaseAccess.h"
#include "support/ActionHarness.h"

namespace PLTest {
namespace {

using namespace PL;

// A file that can't be opened fails the calling test, but the function still returns, with no
// bytes. Binary mode matters: in text mode some platforms would change line end bytes inside a
// fixture.
std::vector<uint8_t> FixtureBytes(const std::string& name) {
    std::ifstream in(std::string(PL_SOURCE_DIR) + "/tests/engine/text/fixtures/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Handle<Archive> ReadArchive(const std::vector<uint8_t>& bytes, int32_t pool) {
    return test::ArchiveFromBytes(bytes, pool);
}

std::vector<uint8_t> ImageOf(const Handle<Archive>& archive) { return test::ArchiveBytes(archive); }

// Each test gets a harness of its own, so assets registered, scripts edited and events queued in
// one test are not seen by the next. The root and the pool are copied out of the harness only to
// shorten the tests.
class DialogFlowScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        play = std::make_unique<test::PlayHarness>();
        root = play->root;
        pool = play->pool;
    }
    // The fixture gives up its own handle to the root before the harness goes, so it holds nothing
    // of the application while that is taken down.
    void TearDown() override {
        root = {};
        play.reset();
    }
    // The text goes straight to the parser and no script asset is set. The blocks can be edited
    // and composed, but StoreEdits and Save return false for such a dialogue.
    Handle<DialogFlowComponent> Parsed(const std::string& script) {
        Handle<DialogFlowComponent> dialog = NewObject<DialogFlowComponent>(pool);
        dialog->ParseScriptText(script);
        return dialog;
    }

    std::unique_ptr<test::PlayHarness> play;
    Handle<AppRoot> root;
    int32_t pool = 0;
};

TEST_F(DialogFlowScriptTest, ScriptsParseIntoBlocks) {
    // Expected blocks use the notation of DumpBlocks: # and the index, then ::passage or [action],
    // the text in quotes, <label|target> for a choice, {name=expression} for an assignment, (name
    // operator value -> target) for a jump, and stop. The operators are numbers: 0 for == and a
    // single =, 1 for != and its one-character form, 2 for >, 3 for <, 4 for >= and 5 for <=.
    struct Case {
        const char* name;
        std::string script;
        std::string blocks;
    };
    // A block is marked stop when it holds a choice or when a passage header follows it. In "[A]
    // one :: B two [C] three", each on its own line, block 0 stops because of the header, while
    // block 1 does not, since only an action line follows, and block 2 is last and has no choice.
    const Case cases[] = {
        {"passages and a choice", ":: Start\nHello\n[[Go on|Next]]\n:: Next\nBye",
         "#0 ::Start \"Hello\" <Go on|Next> stop\n#1 ::Next \"Bye\"\n"},
        {"header anywhere in the line", "Time is 10::30", "#0 ::30 \"\"\n"},
        {"tags and metadata after the name", ":: Hall [tag] {meta}\nIn the hall", "#0 ::Hall \"In the hall\"\n"},
        {"assignment", ":: A\n[gold = gold + 5]", "#0 ::A \"\" {gold=gold + 5}\n"},
        {"jumps and their operators",
         ":: A\n[gold >= 10 -> Rich]\n[gold == 10 -> Ten]\n[gold \xE2\x89\xA0 3 -> Other]\n[a != 2 -> X]\n"
         "[a <= 2 -> X]\n[a < 2 -> X]\n[a > 2 -> Y]\n[b = 1 -> Z]\n[->End]\n[x -> ]",
         "#0 ::A \"[x -> ]\" (gold 4 10 -> Rich) (gold 0 10 -> Ten) (gold 1 3 -> Other) (a 1 2 -> X) "
         "(a 5 2 -> X) (a 3 2 -> X) (a 2 2 -> Y) (b 0 1 -> Z) (-> End)\n"},
        {"a condition of one piece is unconditional", ":: A\n[flag -> B]", "#0 ::A \"\" (-> B)\n"},
        {"action line and two text lines", "[Narrator]\nLine one\nLine two",
         "#0 [Narrator] \"Line one\nLine two\"\n"},
        {"forms that fit no rule stay text", ":: A\n[[A|B|C]]\n[x == ]\n[->]\n[[Go|]]\n[]",
         "#0 ::A \"[[A|B|C]]\n[x == ]\n[->]\n[[Go|]]\n[]\"\n"},
        {"a choice of one piece", ":: A\n[[ Onward ]]", "#0 ::A \"\" <Onward|Onward> stop\n"},
        {"leading text before a header", "Intro\n:: A\nHi", "#0 \"Intro\" stop\n#1 ::A \"Hi\"\n"},
        {"leading text alone is dropped", "Intro only\nand more", ""},
        {"jumps alone keep no block", "[-> A]", ""},
        {"a line break is text that keeps a block", "[-> A]\n:: A", "#0 \"\" (-> A) stop\n#1 ::A \"\"\n"},
        {"an empty passage name", "::\nNobody comes here", "#0 :: \"Nobody comes here\"\n"},
        {"blanks before the bracket", " \t[Narrator]\nHi", "#0 [Narrator] \"Hi\"\n"},
        {"text before the bracket", "Say [Narrator]", ""},
        {"blank action runs nothing", "[ ]\nHi", "#0 [] \"Hi\"\n"},
        {"choices stop a block at an action line", "[A]\n[[x|y]]\n[B]\nfree",
         "#0 [A] \"\" <x|y> stop\n#1 [B] \"free\"\n"},
        {"choices stop the last block", ":: A\n[[x|y]]", "#0 ::A \"\" <x|y> stop\n"},
        {"a header stops the block before it", "[A]\none\n:: B\ntwo\n[C]\nthree",
         "#0 [A] \"one\" stop\n#1 ::B \"two\"\n#2 [C] \"three\"\n"},
        {"blank lines before the first passage keep no block", "\n\n:: A\nHi", "#0 ::A \"Hi\"\n"},
        {"blank lines before the first action keep no block", "\n[N]\nHi", "#0 [N] \"Hi\"\n"},
        {"a CR ending the last line ends it", "[A]\none\n[[\r", "#0 [A] \"one\n[[\"\n"},
        {"empty script", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Handle<DialogFlowComponent> dialog = Parsed(c.script);
        EXPECT_EQ(DumpBlocks(*dialog), c.blocks);
        // Each dumped block starts with one #, so counting them gives the expected number of
        // blocks. This holds only while no row has a # in its script, so keep that character out
        // of new rows.
        const int32_t count = static_cast<int32_t>(std::count(c.blocks.begin(), c.blocks.end(), '#'));
        EXPECT_EQ(dialog->GetStatus(), std::to_string(count) + " blocks");
        // The same script with CRLF line ends gives the same blocks.
        std::string crlf;
        // Only LF is replaced, so a lone CR in a row stays as it is. The expected text is the same
        // for both forms, which means that block text holds plain LF whatever the script used.
        for (char ch : c.script) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        EXPECT_EQ(DumpBlocks(*Parsed(crlf)), c.blocks);
    }
}

// Edits made together in one block are written whole, whatever the file's
// line ends and whether its last line ends in one. Each row is given in LF
// with a last line end; it is also tried without that last line end, and
// both again with CRLF line ends, byte for byte.
TEST_F(DialogFlowScriptTest, EditsCombinedInOneBlockAreWrittenWhole) {
    // Null and the empty string differ. Null leaves that part alone, while an empty action is
    // written as "[ ]" and an empty text takes its line out of the script.
    struct Edit {
        // An index into the blocks as parsed. A negative one appends a block for a passage named B
        // and applies the edit to that.
        int32_t block;
        const char* action; // null: not edited
        const char* text;   // null: not edited
    };
    struct Row {
        const char* name;
        std::string source;
        std::vector<Edit> edits;
        std::string written;
    };
    // An action line below a header opens a block of its own. In ":: A", "[Narrator]", "Hi" the
    // passage is block 0 with no text and the narrator is block 1, hence the index 1 in the row
    // that takes the action away. Where text lies between commands, the new text goes where the
    // first text line was and the commands keep their order: "Line one", "[gold = 1]", "Line two"
    // becomes "Only", "[gold = 1]".
    const std::vector<Row> rows = {
        {"an action and a text on a block of text alone", "Hello\n[next]\nBye\n", {{0, "greet", "Hi"}},
         "[greet]\nHi\n[next]\nBye\n"},
        {"the text of the last block", ":: Start\nHello\n:: End\nBye\n", {{1, nullptr, "Farewell"}},
         ":: Start\nHello\n:: End\nFarewell\n"},
        {"an action and two text lines on a passage's block", ":: Start\nHello\n:: End\nBye\n",
         {{1, "wave", "So long\nfriend"}}, ":: Start\nHello\n:: End\n[wave]\nSo long\nfriend\n"},
        {"an action renamed and a text of three lines for two", "[Narrator]\nOne\nTwo\n[Other]\nThree\n",
         {{0, "Announcer", "Uno\nDos\nTres"}}, "[Announcer]\nUno\nDos\nTres\n[Other]\nThree\n"},
        {"an action taken away and the text changed", ":: A\n[Narrator]\nHi\n[[Go|B]]\n:: B\nBye\n",
         {{1, "", "Hey"}}, ":: A\n[ ]\nHey\n[[Go|B]]\n:: B\nBye\n"},
        {"an action and a text on a block that had neither", ":: A\n[[Go|B]]\n:: B\nBye\n",
         {{0, "ask", "Which way?"}}, ":: A\n[ask]\nWhich way?\n[[Go|B]]\n:: B\nBye\n"},
        {"text among command lines, an action added", ":: A\nLine one\n[gold = 1]\nLine two\n:: B\nBye\n",
         {{0, "count", "Only"}}, ":: A\n[count]\nOnly\n[gold = 1]\n:: B\nBye\n"},
        {"the last line taken away", ":: A\nHi\n:: B\nBye\n", {{1, nullptr, ""}}, ":: A\nHi\n:: B\n"},
        {"edits in two blocks, one edited twice", "[a]\none\n[b]\ntwo\n",
         {{0, "x", nullptr}, {1, nullptr, "dos"}, {0, nullptr, "uno"}, {0, "y", nullptr}}, "[y]\nuno\n[b]\ndos\n"},
        {"a block appended after an edited last line", ":: A\nHi\n", {{0, nullptr, "Hello"}, {-1, "act", "New"}},
         ":: A\nHello\n:: B\n[act]\nNew\n"},
        {"an empty script given a block", "", {{-1, nullptr, "First"}}, ":: B\nFirst\n"},
        {"blank lines before the first passage stay as they were", "\n\n:: A\nHi\n",
         {{0, "act", "Intro"}, {-1, nullptr, "New"}}, "\n\n:: A\n[act]\nIntro\n:: B\nNew\n"},
    };
    // Expects text with LF ends only. A CRLF passed in would come out with two CRs.
    auto crlf = [](const std::string& text) {
        std::string out;
        for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return out;
    };
    for (const Row& row : rows) {
        for (const bool lastLineEnd : {true, false}) {
            for (const bool windows : {false, true}) {
                std::string source = row.source, written = row.written;
                // An empty file has no line end to follow or leave out.
                if (source.empty() && (windows || !lastLineEnd)) continue;
                // The end is cut off before the change to CRLF, while it is still one character.
                // This relies on both the source and the expected text of a row ending in LF. For
                // the row that removes its last line, the result then ends in ":: B" with no line
                // end, so the end of the line before has to go as well.
                if (!lastLineEnd) {
                    source.pop_back();
                    written.pop_back();
                }
                if (windows) {
                    source = crlf(source);
                    written = crlf(written);
                }
                SCOPED_TRACE(std::string(row.name) + (windows ? ", CRLF" : ", LF") +
                             (lastLineEnd ? "" : ", no last line end"));
                Handle<DialogFlowComponent> dialog = Parsed(source);
                for (const Edit& edit : row.edits) {
                    // The edits of a row run in order on one dialogue, with no parsing in between,
                    // so the indices stay those of the source. When a block is edited twice the
                    // later value wins: the action set to x and then to y is written as "[y]".
                    const int32_t block =
                        edit.block >= 0 ? edit.block : dialog->AddBlock(nullptr, "B", nullptr);
                    // The pointer is tested and not the length, so that an empty string still
                    // counts as an edit.
                    if (edit.action) dialog->SetActionName(block, edit.action);
                    if (edit.text) dialog->SetBlockText(block, edit.text);
                }
                EXPECT_EQ(dialog->ComposeScript(), written);
            }
        }
    }
}

// Lines the edit does not reach keep their own line ends in a file that
// mixes them; lines written for it take the file's most common one.
TEST_F(DialogFlowScriptTest, AFileOfMixedLineEndsKeepsTheEndOfEachLineNotEdited) {
    Handle<DialogFlowComponent> dialog = Parsed(":: A\r\nHi\n:: B\r\nBye\r\n:: C\nEnd");
    dialog->SetBlockText(1, "Ciao\nbella");
    // The source has three CRLF ends and two LF ends, so both new lines end in CRLF. "Hi" and "::
    // C" lie outside the edited block and keep their LF.
    EXPECT_EQ(dialog->ComposeScript(), ":: A\r\nHi\n:: B\r\nCiao\r\nbella\r\n:: C\nEnd");
    // As many LF as CRLF: LF, for a pasted CRLF text too.
    dialog = Parsed(":: A\r\nHi\n:: B\r\nBye\n");
    dialog->SetBlockText(1, "Ciao\r\nbella");
    EXPECT_EQ(dialog->ComposeScript(), ":: A\r\nHi\n:: B\r\nCiao\nbella\n");
}

// An edit is stored in the script's text: the blocks are parsed from it at
// once, other dialogues over the script read it again, and only a save
// writes the file, once. Reverted, the script is its file again.
TEST_F(DialogFlowScriptTest, EditsAreStoredInTheScriptAndWrittenOnSave) {
    TempDir dir;
    // The asset is looked up under this folder and Save writes there, so the test touches nothing
    // outside its temporary directory.
    root->assetDatabase->SetBaseFolder(dir.Path().c_str());
    const std::string path = dir / "Talk.txt";
    const std::string source = ":: A\nHi\n:: B\nBye\n";
    ASSERT_TRUE(WriteBytes(path, source.data(), source.size()));
    // Reads the disk afresh at each call, to tell what was saved apart from what the asset holds
    // in memory.
    auto file = [&] {
        const std::vector<uint8_t> bytes = ReadBytes(path);
        return std::string(bytes.begin(), bytes.end());
    };
    Handle<TextAsset> asset = root->assetDatabase->GetTextAsset("Talk.txt", true);
    Handle<DialogFlowComponent> dialog = NewObject<DialogFlowComponent>(pool);
    // This second dialogue is never edited itself. Whatever changes in its blocks has come through
    // the shared asset.
    Handle<DialogFlowComponent> other = NewObject<DialogFlowComponent>(pool);
    dialog->SetScript(asset);
    other->SetScript(asset);

    dialog->SetActionName(0, "greet");
    dialog->SetBlockText(0, "Hello");
    ASSERT_TRUE(dialog->StoreEdits());
    EXPECT_EQ(asset->GetText()->Str(), ":: A\n[greet]\nHello\n:: B\nBye\n");
    EXPECT_TRUE(asset->IsUnsaved());
    EXPECT_EQ(dialog->edited, 0);
    // Storing parses the blocks anew and so can renumber them. The action given to block 0 now
    // stands on a line below the header and forms block 1, which moves passage B from index 1 to
    // 2. Indices taken before StoreEdits must not be used after it.
    EXPECT_EQ(DumpBlocks(*dialog), "#0 ::A \"\"\n#1 [greet] \"Hello\" stop\n#2 ::B \"Bye\"\n");
    EXPECT_EQ(file(), source) << "not written yet";
    // The other dialogue learns of the change through the event queue, so its blocks are compared
    // only once the events have run.
    root->eventManager->ProcessEvents();
    EXPECT_EQ(DumpBlocks(*other), DumpBlocks(*dialog));

    // The next edit goes by the lines of the stored text.
    dialog->SetBlockText(2, "Later");
    // Save is called with the edit still in the blocks. It stores the edit in the asset first and
    // then writes the file.
    ASSERT_TRUE(dialog->Save());
    EXPECT_EQ(file(), ":: A\n[greet]\nHello\n:: B\nLater\n");
    EXPECT_FALSE(asset->IsUnsaved());
    // With the file gone, a needless write would show by creating it again. Save still returns
    // true, since having nothing to write is no failure.
    std::remove(path.c_str());
    EXPECT_TRUE(dialog->Save());
    EXPECT_FALSE(std::ifstream(path).good()) << "nothing edited since the save";

    dialog->SetBlockText(2, "Never");
    ASSERT_TRUE(dialog->StoreEdits());
    // The file was removed above and has to exist again, because reverting takes the script's text
    // from it.
    ASSERT_TRUE(WriteBytes(path, source.data(), source.size()));
    // Works on the database and not on one dialogue, so it also reverts edits that were already
    // stored. The dialogues over the script follow when the events run.
    DialogFlowComponent::RevertEditedScripts(root->assetDatabase);
    EXPECT_FALSE(asset->IsUnsaved());
    EXPECT_EQ(asset->GetText()->Str(), source);
    root->eventManager->ProcessEvents();
    EXPECT_EQ(DumpBlocks(*dialog), DumpBlocks(*Parsed(source)));
    EXPECT_EQ(DumpBlocks(*other), DumpBlocks(*Parsed(source)));

    // Edits no dialogue holds any more stay until they are saved or dropped.
    dialog->SetBlockText(0, "Kept");
    ASSERT_TRUE(dialog->StoreEdits());
    const std::string kept = asset->GetText()->Str();
    dialog.Reset();
    other.Reset();
    asset.Reset();
    // Without this the asset could outlive the collection merely because the queued event refers
    // to it, and the check below would prove nothing about unsaved edits.
    root->eventManager->ProcessEvents(); // the change event holds the asset too
    root->assetDatabase->CollectUnused();
    asset = root->assetDatabase->FindTyped<TextAsset>("Talk.txt");
    ASSERT_TRUE(asset.IsValid());
    EXPECT_TRUE(asset->IsUnsaved());
    EXPECT_EQ(asset->GetText()->Str(), kept);

    // Without a script the edit stays in the blocks.
    Handle<DialogFlowComponent> loose = Parsed(":: A\nHi");
    loose->SetBlockText(0, "Ho");
    EXPECT_FALSE(loose->StoreEdits());
    // StoreEdits failed, so the count of edits is not reset as it was after the successful store
    // above.
    EXPECT_EQ(loose->edited, 1);
    EXPECT_EQ(loose->GetBlock(0)->text->Str(), "Ho");
    EXPECT_FALSE(loose->Save());
}

TEST_F(DialogFlowScriptTest, PassagesMapToTheirLaterBlock) {
    Handle<DialogFlowComponent> dialog = Parsed(":: A\none\n:: B\nmid\n:: A\ntwo");
    // The name stands at blocks 0 and 2, and the later one wins. Jumps to a repeated passage name
    // therefore can't reach the earlier block by name.
    EXPECT_EQ(dialog->FindBlock("A"), 2);
    EXPECT_EQ(dialog->FindBlock("B"), 1);
    EXPECT_EQ(dialog->FindBlock("a"), -1); // exact, case-sensitive
    EXPECT_EQ(dialog->FindBlock(nullptr), -1);
}

TEST_F(DialogFlowScriptTest, KeptBlocksReachTheCurrentTextDatabase) {
    // The returned handle is dropped at once: the characters are looked for in the text database
    // of the pool, not in a dialogue. The escapes are UTF-8 and the checks use code points, so E2
    // 98 83 in the script is looked up as 0x2603.
    Parsed("Intro \xE2\x98\x83\n:: A\nZebra \xD0\x96\n[[Qu\xC3\xA9|A]]");
    const std::vector<uint32_t> used = GetUsedTextCharacters(pool);
    auto has = [&](uint32_t c) { return std::find(used.begin(), used.end(), c) != used.end(); };
    EXPECT_TRUE(has('Z'));
    EXPECT_TRUE(has(0x416)); // Ж
    EXPECT_TRUE(has(0xE9));  // é of the choice
    // Leading text forms a block of its own when a header follows.
    EXPECT_TRUE(has(0x2603));
}

TEST_F(DialogFlowScriptTest, ChunkMatchesTheGoldenFixtureBothWays) {
    const std::vector<uint8_t> golden = FixtureBytes("dialog_flow.bin");
    // The script is stored in the chunk by name, so an asset of that name must be registered
    // before the chunk is read back.
    ScriptAsset(root, "Talk.txt", ":: A\nHi");
    Handle<DialogFlowComponent> dialog = NewObject<DialogFlowComponent>(pool);
    dialog->SetScript(root->assetDatabase->FindTyped<TextAsset>("Talk.txt"));
    dialog->textBox->SetValue(0x1111);
    dialog->actionLibrary->SetValue(0x2222);
    dialog->choiceSlots.resize(3);
    // The zero leaves the second slot without a text reference while it keeps its object. The slot
    // must survive the round trip in its place, with the text still unset. These values are part
    // of the fixture's bytes and can't change without it.
    const uint64_t texts[3] = {0x3001, 0, 0x3003};
    for (int i = 0; i < 3; ++i) {
        if (texts[i]) dialog->choiceSlots[i].text = GameObjectReference::Create(texts[i], pool);
        dialog->choiceSlots[i].object = GameObjectReference::Create(0x4001 + i, pool);
    }
    Handle<Archive> written = NewObject<Archive>(pool);
    // A parent of -1 puts the chunk at the top level of the archive, where it gets index 0, the
    // index used for reading below.
    dialog->Write(written, -1, 0);
    EXPECT_EQ(ImageOf(written), golden);

    // Read, then write: identical; references only for non-zero values.
    Handle<DialogFlowComponent> read = NewObject<DialogFlowComponent>(pool);
    read->Read(ReadArchive(golden, pool), 0);
    ASSERT_EQ(read->choiceSlots.size(), 3u);
    EXPECT_FALSE(read->choiceSlots[1].text.IsValid());
    EXPECT_EQ(read->choiceSlots[1].object->GetValue(), 0x4002u);
    EXPECT_EQ(read->textBox->GetValue(), 0x1111u);
    EXPECT_EQ(read->GetScript(), dialog->GetScript());
    // Reading the chunk also parses the script it names: ":: A" with "Hi" is one block.
    EXPECT_EQ(read->GetBlockCount(), 1);
    Handle<Archive> again = NewObject<Archive>(pool);
    read->Write(again, -1, 0);
    EXPECT_EQ(ImageOf(again), golden);
}

TEST_F(DialogFlowScriptTest, ChunkWithoutScriptSaysNone) {
    Handle<DialogFlowComponent> dialog = NewObject<DialogFlowComponent>(pool);
    Handle<Archive> archive = NewObject<Archive>(pool);
    const int32_t chunk = dialog->Write(archive, -1, 0);
    const int32_t text = archive->FindChild(FourCC("DTXT"), chunk);
    EXPECT_EQ(archive->GetChunkText(text), "none");
    // Four letters and the closing NUL.
    EXPECT_EQ(archive->GetChunkSize(text), 5u);
    EXPECT_LT(archive->FindChild(FourCC("DTBO"), chunk), 0); // no pairs, no count
    Handle<DialogFlowComponent> read = NewObject<DialogFlowComponent>(pool);
    read->Read(archive, chunk);
    // The word is taken as no script and not as the name of an asset.
    EXPECT_FALSE(read->GetScript().IsValid());
}

TEST_F(DialogFlowScriptTest, ShortChunksCountAsMissing) {
    ScriptAsset(root, "Talk.txt", ":: A\nHi");
    Handle<DialogFlowComponent> dialog = NewObject<DialogFlowComponent>(pool);
    // Set beforehand so that the zero expected below shows that Read clears a value the chunk
    // lacks, where a fresh dialogue might hold zero anyway.
    dialog->textBox->SetValue(77);
    dialog->Read(ReadArchive(FixtureBytes("dialog_flow_short.bin"), pool), 0);
    EXPECT_EQ(dialog->textBox->GetValue(), 0u);
    EXPECT_EQ(dialog->actionLibrary->GetValue(), 0u);
    // The pair itself is kept even though neither of its references could be read.
    ASSERT_EQ(dialog->choiceSlots.size(), 1u);
    EXPECT_FALSE(dialog->choiceSlots[0].text.IsValid());
    EXPECT_FALSE(dialog->choiceSlots[0].object.IsValid());
    // The name without its NUL is bounded by the chunk.
    ASSERT_TRUE(dialog->GetScript().IsValid());
    EXPECT_STREQ(dialog->GetScript()->GetName(), root->assetDatabase->FindTyped<TextAsset>("Talk.txt")->GetName());
}

TEST_F(DialogFlowScriptTest, AtMostTheArraysCapacityOfChoicePairsLoad) {
    Handle<Archive> archive = NewObject<Archive>(pool);
    const uint8_t zero = 0;
    const int32_t chunk = archive->AddChunk(FourCC("DGFL"), -1, &zero, 1, true);
    const uint32_t count = 300;
    const int32_t slots = archive->AddChunk(FourCC("DTBO"), chunk, &count, 4, true);
    // The ids start at 1 because a value of zero would create no reference. The counter is 64 bits
    // wide, since its own eight bytes are the chunk's content.
    for (uint64_t i = 1; i <= count; ++i) {
        const int32_t entry = archive->AddChunk(FourCC("DTBE"), slots, &zero, 1, true);
        archive->AddChunk(FourCC("OPTX"), entry, &i, 8, true);
    }
    // Must exist before Read, which logs the message.
    test::LogCapture log;
    Handle<DialogFlowComponent> dialog = NewObject<DialogFlowComponent>(pool);
    dialog->Read(archive, chunk);
    // Of 300 pairs the first 256 load in file order, so the last slot holds id 256 and 300 - 256 =
    // 44 are reported as skipped.
    EXPECT_EQ(dialog->choiceSlots.size(), 256u);
    EXPECT_EQ(dialog->choiceSlots.back().text->GetValue(), 256u);
    EXPECT_TRUE(test::LogCapture::Contains("44 skipped"));
    FieldValue* fields = dialog->GetFields(false);
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(fields[4].elementCount, 256);
}

TEST_F(DialogFlowScriptTest, ScriptReadBeforeItsAssetLoadedIsParsedWhenTheLoadIsAnnounced) {
    // The asset is known by name but has no text yet. Reading the chunk can already bind to it,
    // with no blocks until the load is announced.
    Handle<TextAsset> asset = root->assetDatabase->FindOrAdd<TextAsset>("Later.txt");
    Handle<Archive> archive = NewObject<Archive>(pool);
    const uint8_t zero = 0;
    const int32_t chunk = archive->AddChunk(FourCC("DGFL"), -1, &zero, 1, true);
    // Nine characters and the closing NUL make ten bytes.
    archive->AddChunk(FourCC("DTXT"), chunk, "Later.txt", 10, true);
    Handle<DialogFlowComponent> dialog = NewObject<DialogFlowComponent>(pool);
    dialog->Read(archive, chunk);
    EXPECT_EQ(dialog->GetScript(), asset);
    EXPECT_EQ(dialog->GetBlockCount(), 0);
    ReloadScript(root, asset, ":: A\none\n:: B\ntwo");
    EXPECT_EQ(dialog->GetBlockCount(), 2);
    EXPECT_STREQ(dialog->GetStatus(), "2 blocks");
    // Another asset's announcement changes nothing.
    Handle<TextAsset> other = ScriptAsset(root, "Other.txt", "");
    // Parsing this text by mistake would leave one block, so the count of 2 below shows that the
    // dialogue compares the announced asset with its own.
    ReloadScript(root, other, ":: X");
    EXPECT_EQ(dialog->GetBlockCount(), 2);
}

TEST_F(DialogFlowScriptTest, FieldsShowTheScriptTheStatusAndThePairs) {
    ScriptAsset(root, "Talk.txt", ":: A\nHi\n:: B\nBye");
    Handle<GameObject> box = play->AddObject();
    Handle<DialogFlowComponent> dialog = NewObject<DialogFlowComponent>(pool);
    FieldValue* fields = dialog->GetFields(true);
    ASSERT_NE(fields, nullptr);
    SetFieldText(fields[0], "Talk.txt");
    // Fields carry the object's id, while the dialogue keeps its unique id. SetFields translates
    // one into the other, and GetFields translates it back for display.
    fields[1].value.id = box.GetId();
    fields[4].elementCount = 2;
    fields[4].value.elements[0].value.id = box.GetId();
    // An id of -1 stands for no object. The second pair stays in the array all the same, so the
    // size is 2 below.
    fields[4].value.elements[1].value.id = -1;
    fields[4].changed = 1;
    ASSERT_TRUE(dialog->SetFields(fields));
    // The array is released only after SetFields has read it. The checks that follow look at the
    // dialogue and at a newly fetched array, never at this one.
    FreeFieldValues(fields, dialog->GetDescriptor());
    EXPECT_EQ(dialog->textBox->GetValue(), box->GetUniqueId());
    // Setting the script by name through the fields finds the asset and parses it right away, with
    // no event processed in between.
    EXPECT_EQ(dialog->GetBlockCount(), 2);
    ASSERT_EQ(dialog->choiceSlots.size(), 2u);
    EXPECT_EQ(dialog->choiceSlots[0].text->GetValue(), box->GetUniqueId());
    FieldValue* shown = dialog->GetFields(false);
    EXPECT_STREQ(FieldText(shown[0]), "Talk.txt");
    EXPECT_STREQ(FieldText(shown[3]), "2 blocks");
    EXPECT_EQ(shown[1].value.id, box.GetId());
    EXPECT_EQ(shown[4].elementCount, 2);
}

} // namespace
} // namespace PLTest
