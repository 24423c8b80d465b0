#pragma once
// The field table: every reflected field of one describable object, one row
// per field, each drawn by its field widget; edits are written back into the
// field's entry with its changed flag set.
#include <cstdint>
#include <optional>
#include <string>

#include "editor/ui/VariableField.h"
#include "engine/core/Fields.h"

namespace PL {

class Pane;

// Results of the table operations.
enum FieldTableResult : int32_t { kFieldsUnchanged = 0, kFieldsChanged = 1, kFieldsRemove = 2 };

// Title row and every field row; 2 when the title's "X" was pressed (no
// field drawn then). 0 for a null descriptor.
int32_t DrawFieldTable(Pane* pane, const ClassDescriptor* descriptor, FieldValue* values, int32_t row,
                       FieldContext context);
// Opens the row group (identifier scope and small font) EndFieldTitle closes.
int32_t DrawFieldTitle(const ClassDescriptor* descriptor, FieldValue* values, int32_t row);
void EndFieldTitle();
// Field number context.index, when it has a label and is visible.
bool DrawFieldRow(Pane* pane, const ClassDescriptor* descriptor, FieldValue* values, FieldContext context);
int32_t DrawFieldRange(Pane* pane, const ClassDescriptor* descriptor, FieldValue* values, int32_t first,
                       int32_t last, FieldContext context);
bool IsFieldHidden(const FieldDescriptor& descriptor, const FieldValue& value);
// Stores an edited text as the entry's own copy: the widget's text is gone
// by the time the caller applies the values, and the component's refresh
// keeps copying into an entry that owns its text.
void StoreFieldText(FieldValue& value, const char* text);
// A text the text window hands back for a value of a record (see
// FieldTextTarget), stored as its widget would store it: into the value,
// or into its element (-1: the value itself), the value flagged changed.
// False when that element is not there any more.
bool StoreCommittedText(FieldValue& value, int32_t element, const char* text);
// The text StoreCommittedText would replace; none when the element is gone.
std::optional<std::string> HeldFieldText(const FieldValue& value, int32_t element);
// The widget of one value, scalar or array; sets the entry's changed flag.
bool DrawFieldValue(Pane* pane, FieldValue& value, const FieldDescriptor& descriptor, bool showLabel,
                    FieldContext context);

} // namespace PL
