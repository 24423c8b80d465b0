/*
 * Draws a property table with ImGui from a class descriptor and a parallel array of field values,
 * and writes the user's edits back into those values. DrawFieldTable opens a title, draws the rows
 * and closes the title again; a row passes through DrawFieldRow and DrawFieldValue to either
 * DrawScalar or DrawArray, and DrawArray calls DrawFieldValue again for its elements. A true
 * result means the value was edited, and it travels back up until it becomes kFieldsChanged.
 * StoreCommittedText and HeldFieldText reach the same values by element index without drawing.
 */
#include "editor/ui/FieldTable.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "editor/core/InspectorCommands.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/UiProbe.h"
#include "editor/ui/imgui_plotloom.h"
#include "engine/core/FourCC.h"
#include "engine/media/UIRenderer.h"

namespace PL {

namespace {

// Call this directly after the widget it reports: the ID and rectangle come from ImGui's last item
// data, so another item submitted in between would be recorded under this label.
void ProbeItem(const char* kind, const std::string& label) {
    if (!UiProbe::IsEnabled()) return;
    ImGuiContext& g = *GImGui;
    UiProbe::Record(kind, label, g.LastItemData.ID, g.LastItemData.Rect);
}

// The texts a text box shows may run over several lines; every other text
// field (a name, a tag, a label, an expression, an address) holds one.
bool HoldsLines(const FieldDescriptor& d) {
    for (const uint32_t code : {FourCC("TCTX"), FourCC("STTX"), FourCC("PTTX")})
        if (d.code == code) return true;
    return false;
}

// With nullWhenEmpty, a cleared box is stored as null instead of "". Asset references use this;
// the other text kinds keep the empty string.
void SetText(FieldValue& value, const std::string& text, bool nullWhenEmpty) {
    StoreFieldText(value, nullWhenEmpty && text.empty() ? nullptr : text.c_str());
}

// "Edit..." of an action list: opens or focuses the action editor.
bool EditButton(const FieldValue& value, const FieldDescriptor& descriptor, bool showLabel, FieldContext context) {
    const float indent = BeginLabelColumn(descriptor.label, showLabel);
    // At the right end, but never over the label.
    const float column = ImGui::GetCursorPosX();
    const ImGuiStyle& style = ImGui::GetStyle();
    // In a window 400 wide with spacing 8 and padding 8 the button starts at 400 - 100 - 8 - 8 =
    // 284. If the label column already ends at 300, the button starts at 300 instead. The 100 must
    // match the button width below.
    ImGui::SetCursorPosX(std::max(column, ImGui::GetWindowWidth() - 100.0f - style.ItemSpacing.x - style.WindowPadding.x));
    char id[48];
    // ImGui shows only the part before "##" but hashes the whole string, so the index keeps the
    // buttons of several action fields apart.
    std::snprintf(id, sizeof id, "Edit...##%d", context.index);
    EditorUI& ui = EditorUI::Get();
    // Until the action editor registers its factory the button does nothing.
    const bool available = ui.HasEditorPaneFactory(MakePaneCode("ACTN"));
    if (!available) ImGui::BeginDisabled();
    const bool pressed = FramedButton(id, ImVec2(100, 25));
    if (!available) ImGui::EndDisabled();
    EndLabelColumn(indent);
    // Opening the list to look at it changes nothing: no field change, no
    // undo step, the scene stays saved.
    if (pressed && available) ui.OpenEditorPane(MakePaneCode("ACTN"), uint64_t(value.value.id), 0, context.owner);
    return false;
}

// Some widgets edit the value in place through a pointer, and their result is returned as it is.
// Others hand the new content back in `text`, which must be stored here, and only after they
// report a change.
bool DrawScalar(FieldValue& value, const FieldDescriptor& d, bool showLabel, FieldContext context) {
    std::string text;
    switch (d.kind) {
    case FieldKind::INTEGER:
        if (!Display_Integer(d.label, value.value.i, &value.boundVariable, &value.boundVariableOwner,
                             value.constantOnly, d.minimum, d.maximum, d.step, showLabel, context, text))
            return false;
        // A field bound to a variable keeps its old constant, because the returned text is parsed
        // only when no variable is bound. Text without leading digits becomes 0, while "12abc"
        // becomes 12.
        if (value.boundVariable == 0) value.value.i = std::atoi(text.c_str());
        return true;
    case FieldKind::FLOAT:
        if (!Display_Float(d.label, value.value.f, &value.boundVariable, &value.boundVariableOwner, value.constantOnly,
                           d.minimum, d.maximum, d.step, showLabel, context, text))
            return false;
        if (value.boundVariable == 0) value.value.f = float(std::atof(text.c_str()));
        return true;
    case FieldKind::LABEL:
        return Display_Label(d.label, value.value.text, showLabel, context);
    case FieldKind::STRING:
        if (!Display_Text(d.label, value.value.text, showLabel, context, text, !HoldsLines(d))) return false;
        SetText(value, text, false);
        return true;
    case FieldKind::COLOR:
    case FieldKind::COLOR_HSV:
        return Display_Color(d.label, value.value.color, d.kind == FieldKind::COLOR_HSV, showLabel, context);
    case FieldKind::STRINGLIST:
        return Display_StringList(d.label, &value.value.i, d.options, int32_t(d.optionCount), showLabel, context);
    case FieldKind::BOOLEAN:
        return Display_Boolean(d.label, &value.value.b, showLabel, context);
    case FieldKind::OBJECT_REFERENCE: {
        ImGui::AlignTextToFramePadding();
        const char* name = value.valueIsText ? value.value.text : Object_get_name(uint64_t(value.value.id));
        // The widget edits a copy, so the value keeps its content until a change is reported.
        int64_t slot = value.value.id;
        if (!Display_ObjectReference(d.label, &slot, name, value.objectReferenceMode != 2, -1.0f, true, context))
            return false;
        // The text has to be cleared before the id is stored, since both use the same slot. In the
        // other order, clearing the text would destroy the new id.
        if (value.valueIsText) {
            // The slot held the text to show; it now names an object.
            SetFieldText(value, nullptr);
            value.valueIsText = 0;
        }
        value.value.id = slot;
        return true;
    }
    case FieldKind::ACTION_OBJECT:
        return EditButton(value, d, showLabel, context);
    case FieldKind::ASSET_REFERENCE:
        if (!Display_AssetReference(d.label, value.value.text, showLabel, context, text, AssetFilesOfField(d.code)))
            return false;
        SetText(value, text, true);
        return true;
    case FieldKind::AUTOCOMPLETE_STRING: {
        // Without options there is nothing to complete, so the box is drawn grayed out.
        const bool none = d.optionCount == 0;
        if (none) ImGui::BeginDisabled();
        const bool changed = Display_Autocomplete(d.label, value.value.text, d.options, int32_t(d.optionCount),
                                                  showLabel, context, text);
        if (none) ImGui::EndDisabled();
        if (!changed) return false;
        SetText(value, text, false);
        return true;
    }
    case FieldKind::NOTE_TEXT:
        if (!Display_NoteText(d.label, value.value.text, showLabel, context, text)) return false;
        SetText(value, text, false);
        return true;
    case FieldKind::SEPARATOR: {
        ImGui::Separator();
        char id[48];
        std::snprintf(id, sizeof id, "##_%d_separator", context.index);
        ProbeItem("separator", id);
        return false;
    }
    case FieldKind::LIST_REFERENCE: {
        ImGui::AlignTextToFramePadding();
        // The id goes through a local copy and is written back on a change, whereas scope and
        // owner are passed by address.
        uint64_t id = uint64_t(value.value.id);
        const char* name = List_get_name(id, value.listScope, value.listOwner);
        if (!Display_ListReference(d.label, name, &id, &value.listScope, &value.listOwner, true, context))
            return false;
        value.value.id = int64_t(id);
        return true;
    }
    }
    return false;
}

// Draws the elements as rows of a one-column table with add and remove buttons below. Editing an
// element or changing the count both report the whole field as changed.
bool DrawArray(Pane* pane, FieldValue& value, const FieldDescriptor& d, bool showLabel, FieldContext context) {
    const float indent = BeginLabelColumn(d.label, showLabel);
    ImGui::PushItemWidth(ImGui::GetContentRegionAvail().x);
    bool changed = false;
    char tableId[96];
    std::snprintf(tableId, sizeof tableId, "##_%s_%u_table", d.label ? d.label : "", d.code);
    // EndTable may be called only when BeginTable returned true. The two buttons sit in the same
    // branch, so they are absent whenever the table is not drawn.
    if (ImGui::BeginTable(tableId, 1, ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders)) {
        ImGui::TableSetupColumn("Field");
        for (int32_t e = 0; e < value.elementCount && e < value.capacity; ++e) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            FieldContext element = context;
            // Spaces the elements of neighboring array fields 256 apart: element 5 of field 3 gets
            // 773, and field 4 starts at 1024. This separation holds while an array has at most
            // 256 elements.
            element.index = context.index * 256 + e;
            element.element = e;
            if (DrawFieldValue(pane, value.value.elements[e], d, false, element)) changed = true;
        }
        ImGui::EndTable();
        char id[48];
        std::snprintf(id, sizeof id, "+##_%d_add", context.index);
        // Evaluated once, before the button, because a press alters the count. With capacity 8 and
        // 6 elements, a press makes 7; testing again afterwards would give true and call
        // EndDisabled without its BeginDisabled.
        const bool full = value.elementCount + 1 >= value.capacity;
        if (full) ImGui::BeginDisabled();
        if (ImGui::Button(id, ImVec2(25, 25))) {
            ++value.elementCount;
            changed = true;
        }
        ProbeItem("button", id);
        if (full) ImGui::EndDisabled();
        ImGui::SameLine();
        std::snprintf(id, sizeof id, "-##_%d_remove", context.index);
        // Kept in a variable for the same reason: removing the only element would turn a repeated
        // test true after the press.
        const bool empty = value.elementCount <= 0;
        if (empty) ImGui::BeginDisabled();
        if (ImGui::Button(id, ImVec2(25, 25))) {
            // Only the count drops. The element's content is left in its slot, so adding again
            // right away brings it back.
            --value.elementCount;
            changed = true;
        }
        ProbeItem("button", id);
        if (empty) ImGui::EndDisabled();
    }
    ImGui::PopItemWidth();
    EndLabelColumn(indent);
    return changed;
}

} // namespace

// A text the value does not own is only borrowed. The pointer is dropped first, so that
// SetFieldText starts from an empty, owned slot and does not treat the borrowed text as its own.
void StoreFieldText(FieldValue& value, const char* text) {
    if (!value.ownsText) {
        value.ownsText = 1;
        value.value.text = nullptr;
    }
    SetFieldText(value, text);
}

// A negative element means the value itself, matching the -1 that DrawFieldRow puts in the
// context. An element index past the current count or capacity returns false and leaves everything
// untouched; with 3 elements, index 3 is refused. On success both the element and its array are
// marked changed.
bool StoreCommittedText(FieldValue& value, int32_t element, const char* text) {
    if (element < 0) {
        StoreFieldText(value, text);
    } else {
        if (value.capacity < 1 || element >= value.elementCount || element >= value.capacity) return false;
        StoreFieldText(value.value.elements[element], text);
        value.value.elements[element].changed = 1;
    }
    value.changed = 1;
    return true;
}

// Returns a copy of the text. An element that does not exist gives nullopt, which callers can tell
// apart from an existing element whose text is empty.
std::optional<std::string> HeldFieldText(const FieldValue& value, int32_t element) {
    if (element < 0) return std::string(FieldText(value));
    if (value.capacity < 1 || element >= value.elementCount || element >= value.capacity) return std::nullopt;
    return std::string(FieldText(value.value.elements[element]));
}

bool IsFieldHidden(const FieldDescriptor& descriptor, const FieldValue& value) {
    return !IsFieldVisible(descriptor, value);
}

// A capacity of at least 1 marks an array; anything else is drawn as a single value, which is also
// where the recursion from DrawArray ends. The changed flag is only ever set here, not cleared.
bool DrawFieldValue(Pane* pane, FieldValue& value, const FieldDescriptor& descriptor, bool showLabel,
                    FieldContext context) {
    const bool changed = value.capacity >= 1 ? DrawArray(pane, value, descriptor, showLabel, context)
                                             : DrawScalar(value, descriptor, showLabel, context);
    if (changed) value.changed = 1;
    return changed;
}

// Leaves an ID, a font and a label section open for the rows that follow, so EndFieldTitle must be
// called after it whatever it returns.
int32_t DrawFieldTitle(const ClassDescriptor* descriptor, FieldValue* values, int32_t row) {
    // Using the address of the values as ID scope keeps two tables of the same class from sharing
    // widget IDs.
    ImGui::PushID(values);
    ImGui::PushFont(GetFont(Font::Small));
    BeginLabelSection(descriptor, values);
    ImGui::AlignTextToFramePadding();
    ImGui::PushFont(GetFont(Font::SmallBold));
    HeaderLine(descriptor && descriptor->displayName ? descriptor->displayName : "");
    ImGui::PopFont();
    ImGui::SameLine();
    ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - ImGui::GetWindowContentRegionMin().x -
                         ImGui::GetTextLineHeight());
    char id[32];
    std::snprintf(id, sizeof id, "X##%d", row);
    return CloseButton(id, false) ? kFieldsRemove : kFieldsUnchanged;
}

// Undoes DrawFieldTitle in reverse order; the bold font was already popped there.
void EndFieldTitle() {
    EndLabelSection();
    ImGui::PopFont();
    ImGui::PopID();
}

bool DrawFieldRow(Pane* pane, const ClassDescriptor* descriptor, FieldValue* values, FieldContext context) {
    if (!descriptor || !values || context.index < 0 || context.index >= descriptor->Count()) return false;
    const FieldDescriptor& d = descriptor->fields[context.index];
    // A field without a label is never drawn; a separator needs none.
    if (!d.label && d.kind != FieldKind::SEPARATOR) return false;
    FieldValue& value = values[context.index];
    if (IsFieldHidden(d, value)) return false;
    // DrawArray replaces index for each element, so the field's own position is kept separately
    // here.
    context.field = context.index;
    context.element = -1;
    return DrawFieldValue(pane, value, d, true, context);
}

// Both ends are inclusive and clipped to the class: asking for -2 to 9 with 5 fields draws 0 to 4.
// One edited row is enough for kFieldsChanged, and the remaining rows are still drawn.
int32_t DrawFieldRange(Pane* pane, const ClassDescriptor* descriptor, FieldValue* values, int32_t first,
                       int32_t last, FieldContext context) {
    if (!descriptor) return kFieldsUnchanged;
    int32_t result = kFieldsUnchanged;
    for (int32_t i = std::max(first, 0); i <= last && i < descriptor->Count(); ++i) {
        context.index = i;
        if (DrawFieldRow(pane, descriptor, values, context)) result = kFieldsChanged;
    }
    return result;
}

int32_t DrawFieldTable(Pane* pane, const ClassDescriptor* descriptor, FieldValue* values, int32_t row,
                       FieldContext context) {
    if (!descriptor) return kFieldsUnchanged;
    // On removal the rows are skipped for this frame, but the title still has to be closed to keep
    // ImGui's stacks balanced.
    if (DrawFieldTitle(descriptor, values, row) == kFieldsRemove) {
        EndFieldTitle();
        return kFieldsRemove;
    }
    const int32_t result = DrawFieldRange(pane, descriptor, values, 0, descriptor->Count() - 1, context);
    EndFieldTitle();
    return result;
}

} // namespace PL
