// What the Inspector and the action menu show of every action class: its
// display name, description, category, and each field's code, label and
// options in order, against one table of the expected texts.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/actions/Action.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/FourCC.h"
#include "support/ActionHarness.h"

namespace PL {
namespace {

// Options written as {"*"} come from the running game (snapshots, clocks,
// virtual buttons ...) and are not compared.
struct FieldRow {
    // Compared as text with what CodeText makes of the field's code, so case and punctuation
    // count, as in "URL!" or "FDM0".
    const char* code;
    // A null here matches only a null label in the descriptor. An empty string is a different
    // value and would fail the row.
    const char* label; // null: a hidden field
    // Compared in full and in order, so a moved, missing or respelt option fails the row, and {}
    // demands a field without options. The star works only as the sole entry; next to others it
    // would be compared as ordinary text.
    std::vector<std::string> options;
};

struct ClassRow {
    // The key that ties a row to an entry of the action menu, so it must equal the menu text
    // exactly. It can differ from the display name: "Check For Key" is the menu text of the class
    // that calls itself "Check Key or Button".
    const char* menu;
    // Checked by the test against the code listed in the menu; Matches does not look at it.
    const char* code;
    const char* name;
    const char* description; // null: none
    // Compared as a plain number with the category in the class info, which lies beside the
    // descriptor and not in it.
    uint64_t category;
    // One entry for each descriptor field, in the same order and with hidden fields such as "WAIT"
    // included. An empty list, as for "Quit", requires a descriptor with no fields.
    std::vector<FieldRow> fields;
};

// clang-format off
const std::vector<ClassRow> kTable = {
    {"Adjust Window", "ATAW", "Adjust Window",
     "Changes settings about the game window.", 1,
     {{"ADJS", "Window Mode", {"Ful Screen", "Windowed"}}}},
    {"Animate", "ANAC", "Animate",
     "Animates a target value over time.", 2,
     {{"WAIT", nullptr, {}},
      {"HCOL", nullptr, {}},
      {"ANMO", "Mode", {"Object", "Variable"}},
      {"ANTO", "Target object", {}},
      {"TVAR", "Target variable", {}},
      {"ANTG", "Target", {"X Position", "Y Position", "Rotation", "Scale X", "Scale Y", "Tint Color", "Opacity", "Local X Position", "Local Y Position", "Local Rotation", "Local Scale X", "Local Scale Y"}},
      {"ANCV", "Type", {"Linear", "Ease In", "Ease Out", "Ease In and Out", "Clamped", "Ease In Overshoot", "East Out Overshoot", "Ease In and Out Overshoot"}},
      {"ANLP", "Loop Type", {"Once", "Loop", "Ping Pong"}},
      {"ANDR", "Duration", {}},
      {"ANSV", "Start Value", {}},
      {"ANEV", "End Value", {}},
      {"ANSC", "Start Color", {}},
      {"ANEC", "End Color", {}},
      {"ANRD", "Animate when target is disabled", {}}}},
    {"Block Clicks", "ATBC", "Block Clicks",
     "Block or unblock mouse clicks.", 1,
     {{"WCBC", "Block Setting", {"Block Clicks", "Allow Clicks"}}}},
    {"Change Scene", "ATCS", "Change Scene",
     "Loads a new scene.", 0,
     {{"WAIT", nullptr, {}},
      {"CHTS", "New Scene", {}}}},
    {"Check For Key", "ATCK", "Check Key or Button",
     "Checks to see if a key or virtual button is pressed.", 0,
     {{"WAIT", nullptr, {}},
      {"CVIS", "Read from", {"Keyboard", "Virtual Button"}},
      {"CVTV", "Key", {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "Shift", "Left Arrow", "Right Arrow", "Up Arrow", "Down Arrow", "Return", "Delete", "Tab", "Space", "Option", "Control", "Comma", "Period", "Back Slash", "Forward Slash", "Open Bracket", "Close Bracket", "Semi Colon", "Quote", "Minus", "Equals", "Tilde", "Escape", "Backspace", "INVALID"}},
      {"CVVB", "Button", {"*"}},
      {"CVEQ", "Method", {"Pressed", "Triggered", "Released"}},
      {"CLAT", "Action to run:", {}}}},
    {"Check If Objects Overlap", "ATCO", "Check If Objects Overlap",
     "Checks if the bounding regions of two objects overlap.", 0,
     {{"WAIT", nullptr, {}},
      {"COI1", "First object", {}},
      {"COTY", "Compare To", {"A Specific Object", "Any Object with a Tag"}},
      {"COI2", "Second object", {}},
      {"COTG", "Tag", {}},
      {"COAT", "Action if overlapping", {}},
      {"COAF", "Action if not overlapping:", {}}}},
    {"Check Variable", "ATCV", "Check Variable",
     "Compares two variables using the requested comparison method.", 0,
     {{"WAIT", nullptr, {}},
      {"CVTV", "Variable", {}},
      {"CVVL", "Value", {}},
      {"CVEQ", "Method", {"Equal", "Not Equal", "Greater Than", "Less Than", "Greater Than or Equal To", "Less Than or Equal To"}},
      {"CLAT", "Action to run on match", {}},
      {"CELS", "Action to run if no match", {}}}},
    {"Control Animation", "STAF", "Control Animation Action",
     "Allows animations to be controlled.", 1,
     {{"SETO", "Target object", {}},
      {"ANLP", "Animation Command", {"Set Frame", "Pause", "Play", "Rewind"}},
      {"SEAF", "Frame", {}},
      {"ANSL", "Clip", {"*"}}}},
    {"Control Dialog", "DIAL", "Control Dialog",
     "Control a Dialog Flow component", 1,
     {{"TGTO", "Target Object", {}},
      {"ACTN", "Action", {"Select Choice", "Jump to Label", "Start Dialog", "Pause Dialog"}},
      {"BRCH", "Choice", {}},
      {"LABL", "Label", {}}}},
    {"Destroy Object", "KILO", "Destroy Object",
     "Destroys an object.", 1,
     {{"SETO", "Object to destroy", {}}}},
    {"Enable / Disable", "STEN", "Enable / Disable Action",
     "Enables or disables a game object.", 1,
     {{"SETO", "Target object", {}},
      {"SEMD", "Command", {"Enable", "Disable", "Toggle"}}}},
    {"Fade Screen", "FDSC", "Fade Screen",
     "Fades the screen out, in, or to a color.", 2,
     {{"WAIT", nullptr, {}},
      {"FDTP", "Fade type", {"Fade Out", "Fade In", "Fade to Color", "Fade Out, Fade In"}},
      {"FDWS", "Fade duration", {}},
      {"FDTC", "Target color", {}},
      {"FDHT", "Fade out hold time", {}},
      {"FDM0", "Use fade mask", {}},
      {"FDM1", "Fade mask texture", {}},
      {"FDRV", "Reverse", {}},
      {"FDAT", "Animate Tint", {}}}},
    {"Follow Path", "FPAC", "Follow Path",
     "Makes a target object follow a specified path.", 2,
     {{"WAIT", nullptr, {}},
      {"FPTO", "Target Object", {}},
      {"FPTG", "Target Path", {}},
      {"FPLP", "Loop Type", {"Once", "Loop", "Ping Pong"}},
      {"FPSP", "Speed", {}}}},
    {"Manipulate List", "ATML", "Manipulate List Action",
     "Changes a list.", 1,
     {{"MLLR", "List", {}},
      {"MLOP", "Operation", {"Add Row", "Remove Row", "Sort Rows", "Sort Columns in a Row", "Shuffle Rows", "Shuffle Columns in a Row", "Remove Element", "Set Variable to Element", "Set Element to Variable/Value", "Set Variable to Number of Rows", "Set Variable to Number of Columns in Row", "Duplicate List", "Copy Row to List"}},
      {"MLPL", "Placement", {"Top of the list", "Bottom of the list", "Row index"}},
      {"MLIX", "Row number", {}},
      {"MLIR", "Row number", {}},
      {"MLIC", "Column number", {}},
      {"MLSD", "Sort direction", {"Low to High", "High to Low"}},
      {"MLVL", "Value to insert", {}},
      {"MLVR", "Destination variable", {}},
      {"MLCL", "Copy to list", {}},
      {"MLCT", "Copy to", {"Top of the list", "Bottom of the list", "Row index"}},
      {"MLCR", "Insert before row", {}},
      {"MLVO", "Copy value only", {}}}},
    {"Manipulate Values", "ATMV", "Manipulate Values Action",
     "Applies a function to a collection of variables.", 1,
     {{"MVTP", "Operation", {"Variables", "Object Positions"}},
      {"MVFN", "Method", {"Shuffle", "Sort", "Fill", "Randomize"}},
      {"MVFS", "Start Value", {}},
      {"MVFI", "Increment", {}},
      {"MVRM", "Random Min Value", {}},
      {"MVRE", "Random Max Value", {}},
      {"MVAX", "Axis", {"X Position", "Y Position", "Both X and Y Positions"}},
      {"VARS", "Variables", {}},
      {"OBJS", "Objects", {}}}},
    {"Move Camera", "ATCM", "Move Camera",
     "Deprecated: Use the Camera component instead.", 2,
     {{"CMWS", "Deprecated", {}}}},
    {"Notes", "NTSA", "Notes",
     "Editor-Only: Holds user written notes.", 1,
     {{"NOTE", nullptr, {}}}},
    {"Open URL", "ATOU", "Open URL",
     "Opens a web browser with a specific URL.", 1,
     {{"URL!", "URL", {}}}},
    {"Paginate Text", "ATPG", "Paginate Text",
     "Manages multiple pages of text in a text box.", 2,
     {{"WAIT", nullptr, {}},
      {"PTTB", "Target text box", {}},
      {"PTST", "Set text", {}},
      {"PTKY", "Text key", {"*"}},
      {"PTTX", "Text", {}},
      {"PTCC", "Click to continue object", {}},
      {"PTMC", "Block Clicks", {}}}},
    {"Play Sound", "ATPS", "Play Sound / Music",
     "Plays a sound effect or music track.", 2,
     {{"WAIT", nullptr, {}},
      {"SNDA", "Sound to play", {}},
      {"SNDM", "Play as", {"Sound Effect", "Music", "Voice"}},
      {"SNCC", "Custom category name", {}},
      {"SNCF", "Cross fade duration", {}},
      {"SNVL", "Volume", {}}}},
    {"Quit", "QUIT", "Quit",
     "Quits the game.", 0,
     {}},
    {"Repeat", "ATRP", "Repeat",
     "Repeatedly runs an action.", 0,
     {{"WAIT", nullptr, {}},
      {"RPAT", "Action to run:", {}},
      {"RPCT", "Number of times to run:", {}}}},
    {"Repeat For Each in List", "ATRL", "Repeat on List",
     "Repeats an action on every element of a list.", 0,
     {{"WAIT", nullptr, {}},
      {"RPLT", "List to run on", {}},
      {"RPVA", "Variable to store current row", {}},
      {"RPAT", "Actions to run", {}}}},
    {"Replace Image", "ATRI", "Replace Image",
     "Replaces an image with another image file.", 2,
     {{"WAIT", nullptr, {}},
      {"OBJP", "Target image", {}},
      {"IMGA", "Replacement image file", {}},
      {"PREL", "Preload", {}}}},
    {"Save Game", "SAVE", "Save / Restore Game",
     "Save a game in progress or Restore a saved game.", 2,
     {{"WAIT", nullptr, {}},
      {"OPER", "Operation", {"Save Game", "Restore Game", "Load Meta Data", "Delete Slot"}},
      {"SLOT", "Slot", {}}}},
    {"Select Snapshot", "SLSP", "Select Snapshot Action",
     "Causes a new snapshot to be displayed, optionally with animation.", 2,
     {{"WAIT", nullptr, {}},
      {"SNTO", "Snapshot", {"*"}},
      {"SNCV", "Animation", {"Linear", "Ease In", "Ease Out", "Ease In and Out"}},
      {"SNAT", "Method", {"Move", "Fade"}},
      {"SNDR", "Duration", {}}}},
    {"Send Trigger", "SDTG", "Send Trigger",
     "Sends a trigger message to a target object.", 2,
     {{"WAIT", nullptr, {}},
      {"STAN", "Trigger type", {"Send Trigger", "Send Named Trigger"}},
      {"SETO", "Target object", {}},
      {"TGNM", "Trigger name", {}},
      {"CNTX", "Send context to target", {}}}},
    {"Set Clock", "CLOK", "Set Clock Action",
     "Sets the time scale of a clock.", 1,
     {{"CLTP", "Clock", {"*"}},
      {"CLTS", "Time Scale", {}}}},
    {"Set Current Object", "STCO", "Set Current Object Action",
     "Sets the current object.", 1,
     {{"SETO", "Target object", {}}}},
    {"Set Layer", "ATSL", "Set Layer",
     "Moves an object in front or behind another reference object.", 1,
     {{"TARG", "Target object or group", {}},
      {"LREF", "Reference object or group", {}},
      {"LYTP", "Layer change:", {"Move Target in front of Reference", "Move Target behind Reference"}}}},
    {"Set Mouse Visibility", "ATHM", "Show / Hide Cursor",
     "Hide or show the mouse cursor.", 1,
     {{"SMVA", "Cursor Visibility", {"Show Mouse", "Hide Mouse"}}}},
    {"Set Parent", "ATSP", "Set Parent",
     "Sets the parent of an object to another object.", 1,
     {{"TARG", "Target object", {}},
      {"PRNT", "Set parent to", {}}}},
    {"Set Position, Rotation, Scale", "ATOT", "Set Position, Rotation, Scale",
     "Optionally moves, rotates, and scales an object.", 1,
     {{"TARG", "Target object", {}},
      {"STPS", "Set position", {}},
      {"POSX", "Position X", {}},
      {"POSY", "Position Y", {}},
      {"STRT", "Set rotation", {}},
      {"ROTA", "Rotation", {}},
      {"STSC", "Set scale", {}},
      {"SCLX", "Scale X", {}},
      {"SCLY", "Scale Y", {}},
      {"LOCL", "Change relative to parent object", {}}}},
    {"Set Text", "ATST", "Set Text",
     "Displays text in a text box.", 2,
     {{"WAIT", nullptr, {}},
      {"STTB", "Target text box", {}},
      {"STKY", "Text key", {"*"}},
      {"STTX", "Text", {}}}},
    {"Set Text Database", "ATDB", "Set Text Database",
     "Sets the current text database.", 1,
     {{"TDBS", "New text database name", {"*"}},
      {"TDBT", "Set type", {"Set database", "Push database on stack"}}}},
    {"Set Variable", "ATSV", "Set Variable Action",
     "Evaluates a mathematical expression and stores the result in a variable.", 1,
     {{"SVTV", "Target Variable", {}},
      {"SVEP", "Expression", {}}}},
    {"Set Volume", "VOLM", "Set Volume Action",
     "Sets the volume of sound effects, music, voice, or everything.", 1,
     {{"SVAT", "Type", {"Master Volume", "Sound Effects", "Music", "Voice"}},
      {"SVAV", "Volume", {}}}},
    {"Setup Save UI", "SVUI", "Setup Save Game UI",
     "Manipulate objects based on save game meta data.", 1,
     {{"SLOT", "Slot", {}},
      {"FILL", "Object to enable if slot is filled", {}},
      {"EMPY", "Object to enable if slot is empty", {}},
      {"DATE", "Time stamp text box", {}}}},
    {"Shake Screen", "CSSA", "Shake Screen",
     "Causes the screen to shake at the requested frequency and amplitude", 2,
     {{"WAIT", nullptr, {}},
      {"CSDR", "Duration", {}},
      {"CSAM", "Amplitude", {}},
      {"CSTP", "Pattern Type", {"Random", "Linear"}},
      {"CSFQ", "Frequency", {}},
      {"CSAN", "Angle", {}}}},
    {"Show Ad", "ATSA", "Show Ad",
     "Shows a video ad and runs a reward action, if fully viewed by the user.", 2,
     {{"WAIT", nullptr, {}},
      {"PLMT", "Ad placement name", {}},
      {"RWRD", "Action to run on reward", {}},
      {"ELSE", "Action to on cancel or error", {}}}},
    {"Spawn Snippet", "ATSS", "Spawn Snippet",
     "Spawns a snippet at the given location in the scene.", 0,
     {{"SNIP", "Snippet to spawn", {}},
      {"POSX", "X position", {}},
      {"POSY", "Y position", {}}}},
    {"Stop Sound / Music", "ATSM", "Stop Sound / Music",
     "Stops background music or sound effects with an optional fade out.", 2,
     {{"WAIT", nullptr, {}},
      {"SNDM", "Stop category", {"Sound Effect", "Music", "Voice"}},
      {"SNCC", "Custom category name", {}},
      {"FADE", "Fade out time", {}}}},
    {"Sync Achievements", "SACH", "Sync Achievements Action",
     "Validates the progress of all achievements.", 1,
     {}},
    {"Wait", "ATWT", "Wait",
     "Waits for the given number of seconds before continuing.", 0,
     {{"WTSC", "Seconds to wait", {}}}},
    {"Wait for Click", "ATWC", "Wait for Click",
     "Waits until the user clicks the mouse before continuing.", 0,
     {{"WCBC", "Block Clicks", {}}}},
    {"Wait for Variable", "ATWV", "Wait for Variable Change",
     "Waits until a variable equals a specific value before continuing.", 0,
     {{"WTVR", "Variable", {}},
      {"WTVL", "Value to wait for", {}},
      {"WTEQ", "Comparison", {"Equal", "Not Equal", "Greater Than", "Less Than", "Greater Than or Equal To", "Less Than or Equal To"}}}},
};
// clang-format on

std::string Quoted(const char* text) {
    // A null pointer is written as the bare word, without quotes, so in the output it stays
    // distinct from an empty string, which appears as two quotes.
    if (!text) return "nullptr";
    std::string out = "\"";
    for (const char* p = text; *p; ++p) {
        // Quotes and backslashes get a backslash in front so that the result reads as a C++
        // literal: a"b comes out as "a\"b".
        if (*p == '"' || *p == '\\') out += '\\';
        out += *p;
    }
    return out + "\"";
}

std::string CodeText(uint32_t code) {
    // Four characters and the terminating zero. The zero is needed because the return statement
    // builds the string by reading up to it.
    char name[5];
    FourCCToString(code, name);
    return name;
}

// The row as the class shows it, in the table's own syntax.
std::string Shown(const char* menu, uint32_t code, const ActionClassInfo& info) {
    // The descriptor is dereferenced without a check here and in Matches, so callers must have
    // made sure it is not null. The test does so with an ASSERT before it calls either one.
    const ClassDescriptor& d = *info.descriptor;
    std::ostringstream out;
    // Layout, indentation and quoting follow the rows of kTable, so the output can be compared
    // with a row line by line. The temporary strings behind c_str() live until the end of the
    // statement, and Quoted has copied their text by then.
    out << "    {" << Quoted(menu) << ", " << Quoted(CodeText(code).c_str()) << ", " << Quoted(d.displayName) << ",\n     "
        << Quoted(d.description) << ", " << info.category << ",\n     {";
    for (int32_t i = 0; i < d.Count(); ++i) {
        const FieldDescriptor& f = d.fields[i];
        // The separator goes in front of each field but the first, so the first one stays on the
        // line of the opening brace and no comma trails after the last. With no fields the loop
        // writes nothing and the list closes as {}.
        out << (i ? ",\n      " : "") << "{" << Quoted(CodeText(f.code).c_str()) << ", " << Quoted(f.label) << ", {";
        // A null options pointer counts as no options, whatever optionCount says. Matches uses the
        // same condition, so the printed row shows the same list that was compared. Options taken
        // from the running game are printed with their current texts, not as a star.
        for (uint32_t o = 0; o < f.optionCount && f.options; ++o) out << (o ? ", " : "") << Quoted(f.options[o]);
        out << "}}";
    }
    // Closes the field list and then the row, with the comma that separates rows in kTable.
    out << "}},";
    return out.str();
}

// Compares name, description, category and field count first, then the fields pairwise by
// position. It stops at the first difference without saying which one it was; the test prints the
// whole class instead. Menu text and class code are left to the caller.
bool Matches(const ClassRow& row, const ActionClassInfo& info) {
    const ClassDescriptor& d = *info.descriptor;
    // Two nulls are equal, and a null never equals a text, not even an empty one. strcmp is
    // reached only when both pointers are set, since it must not be given a null.
    auto same = [](const char* a, const char* b) { return (!a && !b) || (a && b && std::strcmp(a, b) == 0); };
    // The count is settled before the loop, which runs to d.Count() and uses the same index on
    // row.fields. Without this check a table row with fewer fields would be read past its end.
    if (!same(row.name, d.displayName) || !same(row.description, d.description) || row.category != info.category ||
        static_cast<int32_t>(row.fields.size()) != d.Count())
        return false;
    for (int32_t i = 0; i < d.Count(); ++i) {
        const FieldRow& want = row.fields[static_cast<size_t>(i)];
        const FieldDescriptor& f = d.fields[i];
        // The code is compared as a std::string, by content, while the label goes through same()
        // because it may be null on either side. Since fields are matched by position, two swapped
        // fields fail here even if both exist.
        if (CodeText(f.code) != want.code || !same(want.label, f.label)) return false;
        // Only the options are skipped: code and label have been checked by now, so a field such
        // as "CVVB" must still be labelled "Button". The size test keeps a longer list that
        // happens to start with a star under full comparison.
        if (want.options.size() == 1 && want.options[0] == "*") continue;
        std::vector<std::string> options;
        // The texts are copied into strings so that the comparison below looks at characters and
        // not at pointers.
        for (uint32_t o = 0; o < f.optionCount && f.options; ++o) options.emplace_back(f.options[o]);
        // Vector comparison covers length and order together: "Once", "Loop" does not match
        // "Loop", "Once", nor a list that goes on with "Ping Pong".
        if (options != want.options) return false;
    }
    return true;
}

// The loop goes through the menu, not the table: each entry's object is created from its code and
// asked for its class info, which is held against the row with the same menu text. Mismatches are
// EXPECT failures, so one run reports every differing class; only a missing object, info or
// descriptor ends the test early.
TEST(ActionDescriptorTableTest, EveryClassShowsWhatTheTableSays) {
    // Declared before the loop's handles, so it is destroyed after them and its pool outlives the
    // objects created from it.
    test::PlayHarness h;
    const ActionMenuList list = GetActionMenuList();
    // The string keys make the lookup compare text, where plain char pointers would compare
    // addresses. The values point into kTable, which is constant, so they stay valid.
    std::map<std::string, const ClassRow*> rows;
    // If two rows had the same menu text, the later would replace the earlier in the map, while
    // kTable.size() below would still count both.
    for (const ClassRow& row : kTable) rows[row.menu] = &row;
    // The loop never visits a row whose class is no longer in the menu, so this count is what
    // reveals a leftover row. It does not stop the test, so a class added without a row is still
    // printed by the loop.
    EXPECT_EQ(list.count, kTable.size());
    for (uint64_t i = 0; i < list.count; ++i) {
        const char* menu = list.names[i];
        // Puts the menu text on every failure in this pass, including the ASSERTs, which have no
        // message of their own.
        SCOPED_TRACE(menu);
        Handle<Object> object(CreateObject(list.codes[i], h.pool));
        // The cast gives null both when nothing was created and when the code belongs to an object
        // that is not an action. The ASSERT covers both cases before action is used.
        auto* action = dynamic_cast<Action*>(object.Get());
        ASSERT_NE(action, nullptr);
        const ActionClassInfo* info = action->GetActionClassInfo();
        // The info pointer is tested first, so the descriptor is read only if there is an info.
        // Matches and Shown rely on both being set.
        ASSERT_TRUE(info && info->descriptor);
        // The class has to name the same code that it was created from. This catches a class that
        // hands out the descriptor of another one, even where the texts are alike.
        EXPECT_EQ(info->descriptor->classCode, list.codes[i]);
        auto found = rows.find(menu);
        // The order matters: found->second may be read only after the test against end(). A menu
        // entry without a row gives false here and so is reported like a row that differs.
        const bool matches = found != rows.end() && CodeText(list.codes[i]) == found->second->code &&
                             Matches(*found->second, *info);
        // The text after << is built only when the check fails, so Shown costs nothing for classes
        // that match. For an entry without a row, the output has the form of the row that kTable
        // lacks.
        EXPECT_TRUE(matches) << "the class shows:\n" << Shown(menu, list.codes[i], *info);
    }
}

} // namespace
} // namespace PL
