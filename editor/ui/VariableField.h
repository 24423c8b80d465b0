#pragma once
// The field widgets: one reflected value drawn as one row of controls. A
// widget never changes the project: it returns true and hands back the new
// value (in its text output or the slots it was given); the caller stores it.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

#include "editor/ui/FolderTree.h"
#include "editor/ui/GetFileKind.h"

#include "editor/core/InspectorCommands.h"
#include "engine/core/Fields.h"

namespace PL {

// Every identifier a widget gives to the interface library is formatted from
// `index` ("##_%d_text", "##_%d_slider", ...), so two widgets in one scope need
// different indexes. `note` only goes into the text editor's key.
struct FieldContext {
    uint64_t owner = uint64_t(-1);
    int32_t index = 0;
    const char* note = nullptr;
    int32_t reserved = 2;
    // Where the value lies in its record, set by the field table: the
    // field's number, and the element of an array field (-1 for a scalar).
    int32_t field = -1;
    int32_t element = -1;
};

// Where a text edited in the text window goes once its edit ends. A pane
// sets one around the fields of each record it draws (a component, an
// action); a text field opened under it hands its text there at once, into
// that record, whatever the pane shows by then. Without one the field
// takes the text when it is next drawn. With a source (what the value
// holds now; none once it is gone), a value that changed under the edit
// keeps its new text (see EditorUI::ShowTextEditor).
using FieldTextSink = std::function<void(int32_t field, int32_t element, const char* text)>;
using FieldTextSource = std::function<std::optional<std::string>(int32_t field, int32_t element)>;
class FieldTextTarget {
public:
    explicit FieldTextTarget(FieldTextSink sink, FieldTextSource source = {});
    ~FieldTextTarget();
    FieldTextTarget(const FieldTextTarget&) = delete;
    FieldTextTarget& operator=(const FieldTextTarget&) = delete;

    const FieldTextSink& Sink() const { return m_sink; }
    const FieldTextSource& Source() const { return m_source; }

private:
    FieldTextSink m_sink;
    FieldTextSource m_source;
};

// A dragged list row ("DND_LIST_REFERENCE").
struct ListReferencePayload {
    uint64_t id;
    int32_t scope;
    uint64_t owner;
};

// "%.0f" for a value within 0.0001 above a whole number, else "%.5g".
const char* ChooseNumberFormat(double value);
// Into a buffer of at least 256 bytes.
void FormatFieldNumber(char* buffer, double value);

// Numbers that may be bound to a variable. `text` gets the typed number (the
// caller parses it only when *variableId is 0 afterwards); choosing a
// variable writes the two slots instead.
bool Display_Integer(const char* label, int32_t value, uint64_t* variableId, uint64_t* variableOwner,
                     int32_t constantOnly, float min, float max, float step, bool showLabel, FieldContext context,
                     std::string& text);
bool Display_Float(const char* label, float value, uint64_t* variableId, uint64_t* variableOwner,
                   int32_t constantOnly, float min, float max, float step, bool showLabel, FieldContext context,
                   std::string& text);
// Opens the native text editor; takes its result only under this row's key.
// A field of one line edits in the editor's one-line form, and keeps only
// the first line of what comes back.
bool Display_Text(const char* label, const char* current, bool showLabel, FieldContext context, std::string& text,
                  bool oneLine = false);
bool Display_NoteText(const char* label, const char* current, bool showLabel, FieldContext context,
                      std::string& text);
bool Display_Label(const char* label, const char* current, bool showLabel, FieldContext context);
// An empty `path` out means cleared. A file of another kind than `files`,
// dropped or typed, is refused with an alert, and so is any drop on the
// field while it is greyed.
bool Display_AssetReference(const char* label, const char* current, bool showLabel, FieldContext context,
                            std::string& path, AssetFiles files = AssetFiles::kAny);
bool Display_StringList(const char* label, int32_t* slot, const char* const* options, int32_t count, bool showLabel,
                        FieldContext context);
bool Display_Autocomplete(const char* label, const char* current, const char* const* options, int32_t count,
                          bool showLabel, FieldContext context, std::string& text);
bool Display_Color(const char* label, float colour[4], bool hsv, bool showLabel, FieldContext context);
bool Display_Boolean(const char* label, uint8_t* slot, bool showLabel, FieldContext context);
// -1 to -4 are "(none)", "(this object)", "(current object)", "(parent object)".
bool Display_ObjectReference(const char* label, int64_t* slot, const char* name, bool choices, float width,
                             bool showLabel, FieldContext context);
bool Display_ListReference(const char* label, const char* listName, uint64_t* id, int32_t* scope, uint64_t* owner,
                           bool showLabel, FieldContext context);

// The label column of the rows drawn between BeginLabelSection and
// EndLabelSection: as wide as the longest label of the descriptor (and at
// least a quarter of the row), so that no label is cut or runs into its
// field. When that would leave the field less than half the row, each label
// goes on a line of its own above its field. Outside a section the column
// fits the row's own label.
// Fields the values hide do not count (values may be null: all count).
void BeginLabelSection(const ClassDescriptor* descriptor, const FieldValue* values = nullptr);
// The same for custom rows: the widest of these labels.
void BeginLabelSection(std::initializer_list<const char*> labels);
void EndLabelSection();
// Where the fields of a row of that width start (0 when labels wrap).
float LabelColumnIndent(float width, const char* label = nullptr);
// Writes the label and indents to the column; the indent to give back to
// EndLabelColumn. Nothing and 0 when the label is not shown.
float BeginLabelColumn(const char* label, bool showLabel, const char* format = "%s: ");
void EndLabelColumn(float indent);

// The text editor key of a row: the text, owner, index and note.
std::string TextEditKey(const char* text, FieldContext context);

} // namespace PL
