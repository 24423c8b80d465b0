/*
 * Checks the JSON form of action lists in both directions: a sequence is written to text, read
 * back and usually written again, and the two texts must match. Tests change field values through
 * the same copy, edit and store steps, then look at the text, at the fields of the sequence read
 * back, or at the captured log. Broken input is covered as well, from single bad fields, which are
 * skipped, to text nested so deep that the whole document is refused. A last test covers the
 * replacement of invalid UTF-8.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "DeepJson.h"
#include "engine/actions/ActionSequence.h"
#include "engine/actions/CheckObjectIntersectionAction.h"
#include "engine/actions/CheckVariableAction.h"
#include "engine/actions/FadeScreenAction.h"
#include "engine/actions/QuitAction.h"
#include "engine/actions/RepeatAction.h"
#include "engine/actions/WaitAction.h"
#include "engine/actions/WaitForClickAction.h"
#include "engine/core/AppRoot.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/sound/SoundManager.h"
#include "services/ActionListJson.h"
#include "services/OnlineServices.h"

using namespace PL;

namespace {

// Lives outside the fixture because the log callbacks capture nothing and so cannot reach a
// member. The text outlasts a single test, which is why SetUp clears it.
std::string& Logged() {
    static std::string text;
    return text;
}

class ActionListJsonTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sound mode and the service factories are set before the app root is requested.
        SoundManager::SetDeviceMode(SoundManager::DeviceMode::kNone);
        InstallOnlineServiceFactories();
        root = GetEditorAppRoot(true);
        Logged().clear();
        SetLogCallbacks([](const char* t) { Logged() += t ? t : ""; }, [](const char* t) { Logged() += t ? t : ""; });
    }
    void TearDown() override {
        // The callbacks go first, so teardown adds nothing to the log text; the handle is dropped
        // before the root is unregistered.
        SetLogCallbacks(nullptr, nullptr);
        root = Handle<AppRoot>();
        UnregisterAppRoot(0);
    }

    // Makes a sequence holding one default action per code, in the order given. With no codes it
    // is valid but empty, which is not the same as an invalid handle.
    Handle<ActionSequence> Sequence(std::vector<uint32_t> codes = {}) {
        Handle<ActionSequence> sequence = NewObject<ActionSequence>(0);
        for (uint32_t code : codes)
            EXPECT_TRUE(sequence->AddAction(code).IsValid());
        return sequence;
    }
    std::string Json(const Handle<ActionSequence>& sequence) {
        Handle<StringObject> text = ActionListToJson(sequence, 0);
        return text.IsValid() ? text->Str() : std::string("<none>");
    }
    // With no target a new sequence is made. With one, its actions are replaced in place and the
    // same object comes back; if the document as a whole is refused, the result is invalid and the
    // target keeps its actions.
    Handle<ActionSequence> Read(const std::string& json, Handle<ActionSequence> into = {}) {
        return ActionListFromJson(StringObject::CreateFromString(0, json), into, 0);
    }
    // The action's own field entry for a code.
    static FieldValue& Field(const Handle<ActionSequence>& sequence, int action, const char* code) {
        Handle<Action> a = sequence->GetAction(action);
        FieldValue* values = a->GetFields(false);
        const int32_t index = FindFieldIndex(a->GetDescriptor(), StringToFourCC(code));
        EXPECT_GE(index, 0) << code;
        return values[index];
    }
    // Edits a copy and hands it to SetFields, so the action takes the values over itself; for a
    // list field that is how an id becomes the list the action holds. The copy belongs to this
    // function and is freed with the descriptor that tells how its fields are laid out.
    static void Set(const Handle<ActionSequence>& sequence, int action, const std::function<void(FieldValue*)>& edit) {
        Handle<Action> a = sequence->GetAction(action);
        FieldValue* copy = a->GetFields(true);
        edit(copy);
        a->SetFields(copy);
        FreeFieldValues(copy, a->GetDescriptor());
    }
    static int Index(const Handle<ActionSequence>& sequence, int action, const char* code) {
        return FindFieldIndex(sequence->GetAction(action)->GetDescriptor(), StringToFourCC(code));
    }

    Handle<AppRoot> root;
};

} // namespace

TEST_F(ActionListJsonTest, WritesTheDocumentShapeFromTheReflectionTables) {
    EXPECT_EQ(Json(Sequence()), "{\"Actions\":[]}");
    EXPECT_FALSE(ActionListToJson(Handle<ActionSequence>(), 0).IsValid());

    Handle<ActionSequence> notes = Sequence({NotesAction::kTypeCode});
    const std::string text = Json(notes);
    // Comparing rfind at position 0 with 0 is a test for "starts with", so the fields after NOTE
    // may change without breaking it.
    EXPECT_EQ(text.rfind("{\"Actions\":[{\"Action\":\"Notes\",\"Description\":\"Editor-Only: Holds user written "
                         "notes.\",\"ActionID\":\"NTSA\",\"Fields\":[{\"FieldID\":\"NOTE\",\"Type\":\"INTEGER\","
                         "\"Value\":null}",
                         0),
              0u)
        << text;
    EXPECT_EQ(text.find("\"Name\""), std::string::npos) << "a field without a label has no name";

    Handle<ActionSequence> block = Sequence({BlockClicksAction::kTypeCode});
    // A string list is written as the text of the chosen option, followed by all valid options,
    // and not as its index.
    EXPECT_NE(Json(block).find("{\"FieldID\":\"WCBC\",\"Name\":\"Block Setting\",\"Type\":\"STRINGLIST\",\"Value\":"
                               "\"Block Clicks\",\"Valid Values\":[\"Block Clicks\",\"Allow Clicks\"]}"),
              std::string::npos)
        << Json(block);
}

TEST_F(ActionListJsonTest, ColoursStringListsAndFloatsRoundTrip) {
    Handle<ActionSequence> fade = Sequence({FadeScreenAction::kTypeCode});
    const int colour = Index(fade, 0, "FDTC");
    ASSERT_GE(colour, 0);
    Set(fade, 0, [&](FieldValue* v) {
        // 0.5 * 255 is 127.5, which is cut to 127 and not rounded to 128. Read back, it becomes
        // 127/255, about 0.498, so the first trip loses a little precision.
        const float c[4] = {1.0f, 0.5f, 0.0f, 1.0f};
        std::memcpy(v[colour].value.color, c, sizeof c);
    });
    const std::string text = Json(fade);
    EXPECT_NE(text.find("\"Value\":[255,127,0,255]"), std::string::npos) << text;
    Handle<ActionSequence> back = Read(text);
    ASSERT_TRUE(back.IsValid());
    const float* read = Field(back, 0, "FDTC").value.color;
    EXPECT_FLOAT_EQ(read[0], 1.0f);
    EXPECT_FLOAT_EQ(read[1], 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(read[2], 0.0f);
    EXPECT_FLOAT_EQ(read[3], 1.0f);

    // Out of range and NaN components clamp instead of wrapping.
    Set(fade, 0, [&](FieldValue* v) {
        const float c[4] = {1.5f, -0.5f, std::numeric_limits<float>::quiet_NaN(), 2.0f};
        std::memcpy(v[colour].value.color, c, sizeof c);
    });
    EXPECT_NE(Json(fade).find("\"Value\":[255,0,0,255]"), std::string::npos) << Json(fade);

    const std::string lower = "{\"Actions\":[{\"ActionID\":\"ATBC\",\"Fields\":[{\"FieldID\":\"WCBC\",\"Value\":"
                              "\"allow clicks\"}]}]}";
    EXPECT_EQ(Field(Read(lower), 0, "WCBC").value.i, 1) << "another letter case selects its option";
    const std::string unknown = "{\"Actions\":[{\"ActionID\":\"ATBC\",\"Fields\":[{\"FieldID\":\"WCBC\",\"Value\":"
                                "\"sometimes\"}]}]}";
    // "sometimes" matches no option, so the field stays at index 0, "Block Clicks".
    EXPECT_EQ(Field(Read(unknown), 0, "WCBC").value.i, 0);

    Handle<ActionSequence> wait = Sequence({WaitAction::kTypeCode, WaitAction::kTypeCode});
    const int seconds = Index(wait, 0, "WTSC");
    Set(wait, 0, [&](FieldValue* v) { v[seconds].value.f = 2.25f; });
    Set(wait, 1, [&](FieldValue* v) {
        // The id is 2^64 - 16, beyond the signed 64-bit range. A double could not hold it either,
        // since it would round to 2^64, so the number has to be written and read as an unsigned
        // integer.
        v[seconds].boundVariable = 0xFFFFFFFFFFFFFFF0ull;
        v[seconds].boundVariableOwner = 77;
    });
    const std::string waits = Json(wait);
    EXPECT_NE(waits.find("{\"Variable ID\":18446744073709551600,\"Variable Scope\":77}"), std::string::npos) << waits;
    Handle<ActionSequence> waitBack = Read(waits);
    EXPECT_FLOAT_EQ(Field(waitBack, 0, "WTSC").value.f, 2.25f);
    EXPECT_EQ(Field(waitBack, 1, "WTSC").boundVariable, 0xFFFFFFFFFFFFFFF0ull);
    EXPECT_EQ(Field(waitBack, 1, "WTSC").boundVariableOwner, 77u);
    EXPECT_EQ(Json(waitBack), waits);

    Set(wait, 0, [&](FieldValue* v) { v[seconds].value.f = std::numeric_limits<float>::quiet_NaN(); });
    EXPECT_NE(Json(wait).find("\"FieldID\":\"WTSC\",\"Name\":\"Seconds to wait\",\"Type\":\"FLOAT\",\"Value\":null"),
              std::string::npos)
        << "NaN has no JSON form";
}

TEST_F(ActionListJsonTest, NestedListsDeadListsAndCycles) {
    Handle<ActionSequence> outer = Sequence({CheckVariableAction::kTypeCode});
    // Field indexes depend only on the action class, so this one serves for each
    // CheckVariableAction in the test.
    const int match = Index(outer, 0, "CLAT");
    ASSERT_GE(match, 0);
    Handle<ActionSequence> inner = Sequence({WaitAction::kTypeCode, CheckVariableAction::kTypeCode});
    Handle<ActionSequence> innermost = Sequence({NotesAction::kTypeCode});
    Set(inner, 1, [&](FieldValue* v) { v[match].value.id = innermost.GetId(); });
    Set(outer, 0, [&](FieldValue* v) { v[match].value.id = inner.GetId(); });
    const std::string text = Json(outer);
    EXPECT_NE(text.find("\"ActionID\":\"NTSA\""), std::string::npos) << "two levels down are written";
    Handle<ActionSequence> back = Read(text);
    EXPECT_EQ(Json(back), text) << "a nested list two levels deep reads back the same";

    // A list that holds itself is written once, then null.
    Handle<ActionSequence> loop = Sequence({CheckVariableAction::kTypeCode});
    Set(loop, 0, [&](FieldValue* v) { v[match].value.id = loop.GetId(); });
    // Confirms that the list really names itself; otherwise the null expected below could come
    // from a field that was never set.
    ASSERT_EQ(Field(loop, 0, "CLAT").value.id, loop.GetId());
    const std::string cyclic = Json(loop);
    EXPECT_NE(cyclic.find("\"FieldID\":\"CLAT\",\"Name\":\"Action to run on match\",\"Type\":\"ACTION_OBJECT\","
                          "\"Value\":null"),
              std::string::npos)
        << cyclic;
    // Breaks the loop by hand, since the sequence would otherwise go on holding a handle to itself
    // after the test.
    static_cast<CheckVariableAction*>(loop->GetAction(0).Get())->matchSequence = Handle<ActionSequence>();

    // A list that is gone is written as null and reads back the default.
    Handle<ActionSequence> gone = Sequence({WaitAction::kTypeCode});
    Set(outer, 0, [&](FieldValue* v) { v[match].value.id = gone.GetId(); });
    auto* check = static_cast<CheckVariableAction*>(outer->GetAction(0).Get());
    // Two handles keep the list alive, the local one and the one the action took in Set. Both are
    // dropped, so nothing here holds the list when outer is written.
    gone = Handle<ActionSequence>();
    check->matchSequence = Handle<ActionSequence>();
    const std::string dead = Json(outer);
    EXPECT_NE(dead.find("\"Type\":\"ACTION_OBJECT\",\"Value\":null"), std::string::npos) << dead;
    Handle<ActionSequence> deadBack = Read(dead);
    // Only the field loses its value; the action around it is still read.
    EXPECT_EQ(deadBack->GetActionCount(), 1);
}

TEST_F(ActionListJsonTest, EveryActionListFieldKeepsItsNestedList) {
    struct Row {
        uint32_t action;
        const char* field;
    };
    // Some classes have two list fields, and each gets its own row, so a nested list that lands in
    // the wrong one of the pair is noticed.
    const std::vector<Row> rows = {
        {CheckKeyAction::kTypeCode, "CLAT"},
        {CheckObjectIntersectionAction::kTypeCode, "COAT"},
        {CheckObjectIntersectionAction::kTypeCode, "COAF"},
        {RepeatAction::kTypeCode, "RPAT"},
        {RepeatForEachAction::kTypeCode, "RPAT"},
        {ShowAdAction::kTypeCode, "RWRD"},
        {ShowAdAction::kTypeCode, "ELSE"},
        {CheckVariableAction::kTypeCode, "CLAT"},
        {CheckVariableAction::kTypeCode, "CELS"},
    };
    for (const Row& row : rows) {
        // Four characters and the terminator.
        char name[5];
        FourCCToString(row.action, name);
        SCOPED_TRACE(std::string(name) + " " + row.field);
        Handle<ActionSequence> outer = Sequence({row.action});
        const int field = Index(outer, 0, row.field);
        ASSERT_GE(field, 0);
        Handle<ActionSequence> inner = Sequence({WaitAction::kTypeCode});
        const int seconds = Index(inner, 0, "WTSC");
        // A value set on purpose shows that the nested list itself made the trip, and not a fresh
        // one with defaults. 3.5 is exact in binary, so its text is stable.
        Set(inner, 0, [&](FieldValue* v) { v[seconds].value.f = 3.5f; });
        Set(outer, 0, [&](FieldValue* v) { v[field].value.id = inner.GetId(); });
        EXPECT_EQ(Field(outer, 0, row.field).value.id, inner.GetId()) << "the field takes the list it names";

        const std::string text = Json(outer);
        EXPECT_NE(text.find("\"WTSC\",\"Name\":\"Seconds to wait\",\"Type\":\"FLOAT\",\"Value\":3.5"),
                  std::string::npos)
            << text;
        Handle<ActionSequence> back = Read(text);
        ASSERT_TRUE(back.IsValid());
        // The list read back is a new object with another id, as checked below, yet the texts are
        // equal. List ids therefore do not appear in the JSON.
        EXPECT_EQ(Json(back), text);

        // The list read back is the one the action runs.
        const int64_t id = Field(back, 0, row.field).value.id;
        auto* nested = dynamic_cast<ActionSequence*>(ObjectTable::Instance().GetObject(id));
        ASSERT_NE(nested, nullptr);
        EXPECT_NE(id, inner.GetId());
        ASSERT_EQ(nested->GetActionCount(), 1);
        EXPECT_FLOAT_EQ(Field(Handle<ActionSequence>(nested), 0, "WTSC").value.f, 3.5f);
        // The id in the field table is not enough by itself: the action must also report the same
        // list among its children.
        std::vector<Handle<ActionSequence>> children;
        back->GetAction(0)->GetChildSequences(children);
        EXPECT_NE(std::find_if(children.begin(), children.end(),
                               [&](const Handle<ActionSequence>& c) { return c.GetId() == id; }),
                  children.end());
    }
}

TEST_F(ActionListJsonTest, EveryActionClassReadsBackByteIdentical) {
    const ActionMenuList menu = GetActionMenuList();
    ASSERT_GT(menu.count, 0u);
    for (uint64_t i = 0; i < menu.count; ++i) {
        const uint32_t code = menu.codes[i];
        SCOPED_TRACE(menu.names[i]);
        Handle<ActionSequence> sequence = Sequence();
        // A menu entry whose code yields no action is passed over.
        if (!sequence->AddAction(code).IsValid()) continue;
        const std::string defaults = Json(sequence);
        EXPECT_EQ(Json(Read(defaults)), defaults);

        // Values other than the defaults, one per field kind the class has.
        Handle<Action> action = sequence->GetAction(0);
        const ClassDescriptor* descriptor = action->GetDescriptor();
        Set(sequence, 0, [&](FieldValue* v) {
            for (int32_t f = 0; f < descriptor->Count(); ++f) {
                const FieldDescriptor& field = descriptor->fields[f];
                // Array fields are left at their defaults, as the edits below change a single
                // value.
                if (field.arrayCapacity > 0) continue;
                switch (field.kind) {
                case FieldKind::INTEGER:
                    v[f].value.i += 1;
                    break;
                case FieldKind::FLOAT:
                    // A quarter is a sum of powers of two, so small values stay exact and the text
                    // compares equal.
                    v[f].value.f += 0.25f;
                    break;
                case FieldKind::BOOLEAN:
                    v[f].value.b = v[f].value.b ? 0 : 1;
                    break;
                case FieldKind::STRINGLIST:
                    // Picks the last valid option, for example index 1 of two. An index outside
                    // the list would have no text to be written as, and with a single option there
                    // is nothing to change.
                    if (field.optionCount > 1) v[f].value.i = static_cast<int32_t>(field.optionCount) - 1;
                    break;
                case FieldKind::STRING:
                case FieldKind::AUTOCOMPLETE_STRING:
                    // A two-byte UTF-8 letter, quotes and a newline together exercise both
                    // escaping and encoding.
                    SetFieldText(v[f], "caf\xc3\xa9 \"quoted\"\n");
                    break;
                default:
                    break;
                }
            }
        });
        const std::string changed = Json(sequence);
        EXPECT_EQ(Json(Read(changed)), changed);
    }
}

TEST_F(ActionListJsonTest, ReadingReplacesTheSequenceAndAcceptsABareArray) {
    Handle<ActionSequence> target = Sequence({WaitAction::kTypeCode, WaitAction::kTypeCode});
    // The text is the list itself, without the object and its Actions key. Two waits give way to
    // one action, so reading replaces and does not append.
    Handle<ActionSequence> same = Read("[{\"ActionID\":\"ATBC\"}]", target);
    EXPECT_EQ(same.GetId(), target.GetId());
    ASSERT_EQ(target->GetActionCount(), 1);
    EXPECT_EQ(target->GetAction(0)->GetTypeCode(), BlockClicksAction::kTypeCode);
    Read("{\"Actions\":[]}", target);
    EXPECT_EQ(target->GetActionCount(), 0) << "an empty list empties the sequence";

    // Duplicate keys (first wins), a long ActionID (first four), null values, extra members.
    Handle<ActionSequence> odd =
        Read("{\"Actions\":[{\"ActionID\":\"ATWTxyz\",\"ActionID\":\"ATBC\",\"Extra\":[1,2],\"Fields\":["
             "{\"FieldID\":\"WTSC\",\"Value\":null},{\"FieldID\":\"WTSC\",\"Value\":4.5,\"Value\":9}]}]}");
    ASSERT_EQ(odd->GetActionCount(), 1);
    EXPECT_EQ(odd->GetAction(0)->GetTypeCode(), WaitAction::kTypeCode);
    // The first WTSC entry holds null and sets nothing, but it does not block the second, whose
    // first Value, 4.5, wins over the 9.
    EXPECT_FLOAT_EQ(Field(odd, 0, "WTSC").value.f, 4.5f);
}

TEST_F(ActionListJsonTest, BadDocumentsAreSkippedPieceByPiece) {
    struct Row {
        const char* name;
        std::string json;
        int actions; // -1: nothing read, the target left as it was
    };
    // The first four rows fail as documents, so the target is untouched. In the rest a list was
    // found, so the target is emptied first and bad entries are dropped one by one: an unusable
    // ActionID costs the action, while a bad field costs only that field and leaves the action in
    // place.
    const std::vector<Row> rows = {
        {"not JSON", "{\"Actions\":[", -1},
        {"a string", "\"Actions\"", -1},
        {"no Actions", "{\"Other\":[]}", -1},
        {"Actions not an array", "{\"Actions\":{}}", -1},
        {"short ActionID", "[{\"ActionID\":\"ATW\"}]", 0},
        {"numeric ActionID", "[{\"ActionID\":1234}]", 0},
        {"unknown class", "[{\"ActionID\":\"ZZZZ\"}]", 0},
        {"not an object", "[3,null,\"x\"]", 0},
        {"no Fields", "[{\"ActionID\":\"ATWT\"}]", 1},
        {"Fields not an array", "[{\"ActionID\":\"ATWT\",\"Fields\":7}]", 1},
        {"unknown FieldID", "[{\"ActionID\":\"ATWT\",\"Fields\":[{\"FieldID\":\"QQQQ\",\"Value\":1}]}]", 1},
        {"string for a float", "[{\"ActionID\":\"ATWT\",\"Fields\":[{\"FieldID\":\"WTSC\",\"Value\":\"1\"}]}]", 1},
        {"object for a colour", "[{\"ActionID\":\"FDSC\",\"Fields\":[{\"FieldID\":\"FDTC\",\"Value\":{}}]}]", 1},
        {"fraction for a list index", "[{\"ActionID\":\"ATBC\",\"Fields\":[{\"FieldID\":\"WCBC\",\"Value\":0.5}]}]", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Logged().clear();
        // Starts with two actions because no row expects two, so an untouched target cannot pass
        // for one that was read.
        Handle<ActionSequence> target = Sequence({NotesAction::kTypeCode, NotesAction::kTypeCode});
        Handle<ActionSequence> result = Read(row.json, target);
        EXPECT_EQ(result.IsValid(), row.actions >= 0);
        EXPECT_EQ(target->GetActionCount(), row.actions >= 0 ? row.actions : 2);
        EXPECT_FALSE(Logged().empty()) << "each refusal leaves a log line";
    }

    Handle<ActionSequence> clamped =
        Read("[{\"ActionID\":\"FDSC\",\"Fields\":[{\"FieldID\":\"FDTC\",\"Value\":[-5,999,\"x\",128,77]}]}]");
    // -5 clamps to 0 and 999 to 255, which is 1.0. The string in the third place does not shift
    // the others, so 128 still lands in the fourth component, and the fifth number, 77, is
    // ignored.
    const float* colour = Field(clamped, 0, "FDTC").value.color;
    EXPECT_FLOAT_EQ(colour[0], 0.0f);
    EXPECT_FLOAT_EQ(colour[1], 1.0f);
    EXPECT_FLOAT_EQ(colour[3], 128.0f / 255.0f);

    const std::string big(4u << 20, 'a');
    Handle<ActionSequence> note =
        Read("[{\"ActionID\":\"FDSC\",\"Fields\":[{\"FieldID\":\"FDTC\",\"Value\":\"" + big + "\"}]}]");
    EXPECT_EQ(note->GetActionCount(), 1) << "a 4 MB string is read (and refused for a colour)";
}

TEST_F(ActionListJsonTest, DeepNestingStopsAtTheLimit) {
    // One list more than is read, each four JSON levels deep: still within
    // the JSON depth, so the text is read and the list past the limit is not.
    std::string json;
    // The top list is not nested in another, so this many lists with an action give
    // kActionJsonMaxDepth nested ones, and the empty list in the middle lies one deeper. With a
    // limit of 2 that would be three lists around "[]".
    const int levels = kActionJsonMaxDepth + 1;
    for (int i = 0; i < levels; ++i)
        json += "[{\"ActionID\":\"ATCV\",\"Fields\":[{\"FieldID\":\"CLAT\",\"Value\":";
    json += "[]";
    for (int i = 0; i < levels; ++i)
        json += "}]}]";
    // Each list opens an array, an object, the Fields array and a field object, four levels, and
    // the innermost "[]" adds one; three lists would need 13. If this no longer held, the JSON
    // depth check would refuse the text before the list limit came into play.
    ASSERT_LE(4 * levels + 1, kJsonMaxDepth);
    Handle<ActionSequence> top = Read(json);
    ASSERT_TRUE(top.IsValid());
    int depth = 0;
    Handle<ActionSequence> at = top;
    // Follows the CLAT field downwards and stops at a list that is absent or empty, so depth
    // counts nested lists that hold an action, without the top one.
    while (at.IsValid() && at->GetActionCount() == 1) {
        const int64_t id = Field(at, 0, "CLAT").value.id;
        ActionSequence* next = dynamic_cast<ActionSequence*>(ObjectTable::Instance().GetObject(id));
        if (!next || next->GetActionCount() == 0) break;
        at = Handle<ActionSequence>(next);
        ++depth;
    }
    EXPECT_EQ(depth, kActionJsonMaxDepth) << "nested lists are read to the limit and no deeper";
}

// Text nested past the JSON depth is no action list at all: it changes
// nothing, however deep, and is not parsed by recursion.
TEST_F(ActionListJsonTest, TextNestedPastTheJsonDepthChangesNothing) {
    using test::kDeepLevels;
    using test::Repeat;
    const std::string list = "[{\"ActionID\":\"ATCV\",\"Fields\":[{\"FieldID\":\"CLAT\",\"Value\":";
    const struct {
        const char* name;
        std::string json;
    } rows[] = {
        {"200 KB of '['", Repeat("[", kDeepLevels)},
        {"200 KB of '[' closed", Repeat("[", kDeepLevels) + Repeat("]", kDeepLevels)},
        {"200 KB of objects", "{\"Actions\":" + Repeat("{\"a\":", kDeepLevels)},
        {"nested lists one level past", Repeat(list, kActionJsonMaxDepth + 2) + "[]" +
                                             Repeat("}]}]", kActionJsonMaxDepth + 2)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Logged().clear();
        Handle<ActionSequence> target = Sequence({NotesAction::kTypeCode});
        EXPECT_FALSE(Read(row.json, target).IsValid());
        EXPECT_EQ(target->GetActionCount(), 1);
        EXPECT_NE(Logged().find("not JSON"), std::string::npos) << Logged();
    }
}

TEST(ValidUtf8Test, InvalidSequencesBecomeReplacementCharacters) {
    struct Row {
        std::string in, out;
    };
    // U+FFFD, the replacement character, as its three UTF-8 bytes.
    const std::string r = "\xEF\xBF\xBD";
    // Each byte of a bad sequence is replaced separately: two for the overlong form, three for the
    // surrogate, four for the value past the range. The literal with 0xFF is split because "\xffb"
    // would be read as one longer hex escape.
    const std::vector<Row> rows = {
        {"plain", "plain"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"\xc3", r},
        {"\xc0\xaf", r + r},                 // overlong
        {"\xed\xa0\x80", r + r + r},         // surrogate
        {"\xf4\x90\x80\x80", r + r + r + r}, // past U+10FFFF
        {"a\xff"
         "b",
         "a" + r + "b"},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ValidUtf8(row.in.data(), row.in.size()), row.out) << row.in;
}
