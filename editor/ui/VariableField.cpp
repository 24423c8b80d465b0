/*
 * Draws the rows that edit one value apiece: numbers that may be bound to a variable, texts, file
 * paths, choices, colours, toggles and references. A typical row puts its label in a column, draws
 * a control under an id built from the row index, undoes the indent and returns true when the
 * value changed. Some write through the caller's slot, others return the new value as text. The
 * column width is shared by a section the caller opens before the rows and closes after them. Long
 * texts are typed in a separate window, whose result goes to the innermost text target or is
 * collected by the row later.
 */
#include "editor/ui/VariableField.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "editor/core/InspectorCommands.h"
#include "editor/ui/ComboFilter.h"
#include "editor/ui/EditorPalette.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/FolderTableState.h"
#include "editor/ui/ModalDialog.h"
#include "editor/ui/ProjectPane.h"
#include "editor/ui/UiProbe.h"
#include "editor/ui/VariablePicker.h"
#include "editor/ui/WideText.h"
#include "editor/ui/imgui_plotloom.h"

namespace PL {

namespace {

// Reads ImGui's last item, so it has to be called before another item is submitted. The early
// return also spares building the label string when recording is off.
void ProbeItem(const char* kind, const char* label) {
    if (!UiProbe::IsEnabled()) return;
    ImGuiContext& g = *GImGui;
    UiProbe::Record(kind, label, g.LastItemData.ID, g.LastItemData.Rect);
}

// The widest label of the section being drawn; 0 outside a section.
float g_sectionLabelWidth = 0.0f;
// Counts the open sections, so that nested ones share one width and just the outermost resets it.
int g_sectionDepth = 0;

// Measures the label with the suffix of its format, "Name" as "Name: ", and stops at a "##". A
// null label counts as empty.
float LabelWidth(const char* label, const char* format = "%s: ") {
    char text[256];
    std::snprintf(text, sizeof text, format, label ? label : "");
    return ImGui::CalcTextSize(text, nullptr, true).x;
}

// The row index keeps the ids of neighbouring rows apart: "##_%d_text" with index 3 gives
// "##_3_text", where the leading "##" keeps ImGui from showing it.
std::string Id(const char* format, int32_t index) {
    char id[64];
    std::snprintf(id, sizeof id, format, index);
    return id;
}

// A small close button a third of a line lower, on the same line.
bool ClearButton(int32_t index) {
    ImGui::SameLine();
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + ImGui::GetTextLineHeight() * 0.3f);
    return CloseButton(Id("X_%d", index).c_str(), false);
}

// The text targets of the records being drawn, innermost last.
std::vector<const FieldTextTarget*> g_textTargets;

// Opens the text window on the row: with a sink, its text goes there when
// the edit ends; else the row takes it below as it is drawn.
void OpenTextEditor(const std::string& text, const ImVec2& at, FieldContext context, const char* current,
                    bool oneLine) {
    // Both callbacks stay empty unless a target is open and the field number is not negative; the
    // row then has to collect the text itself by its key. The lambdas copy the sink or source, the
    // field and the element instead of holding the target, because the window lives on after the
    // target's scope has ended.
    EditorUI::TextCommit apply;
    EditorUI::TextHeld held;
    if (!g_textTargets.empty() && context.field >= 0) {
        const FieldTextTarget& target = *g_textTargets.back();
        apply = [sink = target.Sink(), field = context.field, element = context.element](const char* typed) {
            sink(field, element, typed);
        };
        if (target.Source())
            held = [source = target.Source(), field = context.field, element = context.element] {
                return source(field, element);
            };
    }
    EditorUI::Get().ShowTextEditor(text.c_str(), int32_t(at.x), int32_t(at.y), TextEditKey(current, context).c_str(),
                                   oneLine, std::move(apply), std::move(held));
}

// Takes the text editor's result for this row's key.
bool TakeEditedText(const std::string& key, std::string& text) {
    // A null result for this key leaves the commit uncleared, so that the row it belongs to can
    // still take it. The text is copied before the clear, so the pointer is not read afterwards.
    EditorUI& ui = EditorUI::Get();
    if (!ui.IsTextCommitted()) return false;
    const char* committed = ui.TakeCommittedText(key.c_str());
    if (!committed) return false;
    text = committed;
    ui.ClearCommittedText();
    return true;
}

// The shared number row. With a variable id set it is a text box showing the variable's name;
// otherwise it is a float or integer drag. An entered number comes back in text and sets the
// variable id to 0, which unbinds the field. A constantOnly of 1 leaves variables out altogether:
// no lookup, no text box and no picker.
bool DisplayNumber(const char* label, bool isFloat, float value, uint64_t* variableId, uint64_t* variableOwner,
                   int32_t constantOnly, float min, float max, float step, bool showLabel, FieldContext context,
                   std::string& text) {
    bool changed = false;
    char buffer[256] = {};
    VariableRecord* records = nullptr;
    int32_t count = 0;
    bool bound = false;
    if (constantOnly != 1) {
        records = Variable_get_all(context.owner, &count);
        if (count > 0 && *variableId != 0) {
            // An id that matches no record leaves bound false and the buffer empty, so the box
            // shows no name and keeps the normal text colour.
            for (int32_t i = 0; i < count; ++i) {
                if (records[i].id != *variableId) continue;
                const char* name = records[i].name ? records[i].name : "";
                // Variable names may carry a folder path, of which just the last part is shown:
                // "Stats/Health" appears as "Health".
                const char* slash = std::strrchr(name, '/');
                CopyTextCut(buffer, sizeof buffer, slash ? slash + 1 : name);
                bound = true;
                break;
            }
        }
    }
    if (*variableId == 0) FormatFieldNumber(buffer, value);
    const float indent = BeginLabelColumn(label, showLabel, "%s");
    ImGui::PushItemWidth(90.0f);
    ImGui::PushStyleColor(ImGuiCol_Text,
                          bound ? EditorPalette::GetColor(14) : ImGui::GetStyle().Colors[ImGuiCol_Text]);
    // The drag speed is the change per pixel of mouse movement: a step of 5 gives 0.5, and a step
    // of 0 falls back to 0.1.
    const float speed = step == 0.0f ? 0.1f : step / 10.0f;
    // A range counts only when min is below max, so 0 and 0 means no limit. The flag makes a typed
    // integer keep to the range; the float drag does its own clamping below.
    const ImGuiSliderFlags clamp = min < max ? ImGuiSliderFlags_AlwaysClamp : ImGuiSliderFlags_None;
    if (constantOnly != 1 && *variableId != 0) {
        const std::string id = Id("##_%d_text", context.index);
        // A typed number that is no number (too many digits for a float)
        // is refused: the field stays bound.
        if (ImGui::InputText(id.c_str(), buffer, sizeof buffer, ImGuiInputTextFlags_CharsDecimal) &&
            (!isFloat || std::isfinite(std::strtof(buffer, nullptr)))) {
            changed = true;
            text = buffer;
            *variableId = 0;
        }
        ProbeItem("input", id.c_str());
    } else if (isFloat) {
        const std::string id = Id("##_%d_slider", context.index);
        float v = value;
        // With a step the value shows two decimals; without one the format follows the value, so
        // that whole numbers carry no decimals.
        const char* format = step != 0.0f ? "%.2f" : ChooseNumberFormat(value);
        // Not clamped by the library: a typed 1e999 would come out as the
        // range's end instead of being refused.
        bool dragged = KeepFinite(ImGui::DragFloat(id.c_str(), &v, speed, min, max, format), &v, value);
        // A value typed in (Ctrl+click) keeps to the range as a drag does.
        if (dragged && min < max) {
            v = std::clamp(v, min, max);
            // A value clamped back to the old one is no change: at 10 in a range of 0 to 10,
            // typing 50 gives 10 again, and the field is neither rewritten nor reported.
            dragged = v != value;
        }
        if (dragged) {
            FormatFieldNumber(buffer, v);
            text = buffer;
            *variableId = 0;
            changed = true;
        }
        ProbeItem("drag", id.c_str());
    } else {
        const std::string id = Id("##_%d_slider", context.index);
        int v = int(value);
        if (ImGui::DragInt(id.c_str(), &v, speed, int(min), int(max), "%d", clamp)) {
            FormatFieldNumber(buffer, float(v));
            text = buffer;
            *variableId = 0;
            changed = true;
        }
        ProbeItem("drag", id.c_str());
    }
    // The picker's arrow is drawn over the control's right end.
    ImGui::SetItemAllowOverlap();
    // Popped before the picker is drawn, so that the colour of a bound variable's name stays on
    // the control.
    ImGui::PopStyleColor();
    ImGui::PopItemWidth();
    if (records && count > 0) {
        ImGui::SameLine();
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() - 10.0f);
        // The tree is made anew for each draw, while the picker's state is looked up under an id
        // made from the row index. The picker gets the addresses of changed, the variable id and
        // the owner, so a choice made in it reaches the caller through this row's own result.
        FolderTree tree;
        std::string selected;
        VariablePickerArgs args{&tree,   &GetVariablePickerState(Id("##_%d_path", context.index)),
                                variableId, variableOwner, context, records, count, &changed,
                                bound ? *variableId : 0, &selected};
        Display_VariablePicker(args, "", 0);
    }
    // The records are released after the picker has drawn, because its arguments point into them.
    // The name shown in the text box was copied into the buffer.
    if (records) Variables_free(records, count);
    EndLabelColumn(indent);
    return changed;
}

} // namespace

// While it exists, a target receives the texts of the rows drawn inside its scope, and a nested
// target takes over until it ends. The stack holds plain pointers to the targets.
FieldTextTarget::FieldTextTarget(FieldTextSink sink, FieldTextSource source)
    : m_sink(std::move(sink)), m_source(std::move(source)) {
    g_textTargets.push_back(this);
}

// Removes itself only from the top of the stack, so targets have to end in the reverse order of
// their creation, as scoped locals do.
FieldTextTarget::~FieldTextTarget() {
    if (!g_textTargets.empty() && g_textTargets.back() == this) g_textTargets.pop_back();
}

// Measures the fraction from the floor, so -2.5 has a fraction of 0.5 and keeps its decimals. A
// fraction below 0.0001 is dropped: 3.00005 shows as "3", while 3.25 stays "3.25". Other values
// keep five significant digits, so 1234.56 becomes "1234.6".
const char* ChooseNumberFormat(double value) { return value - std::floor(value) < 0.0001 ? "%.0f" : "%.5g"; }

// The pointer carries no size, so the caller's buffer must hold at least 256 characters.
void FormatFieldNumber(char* buffer, double value) { std::snprintf(buffer, 256, ChooseNumberFormat(value), value); }

// Finds the widest label among the fields to be shown, so that their controls line up. The values
// run parallel to the descriptor's fields; when they are null, visibility cannot be judged and
// hidden fields count too.
void BeginLabelSection(const ClassDescriptor* descriptor, const FieldValue* values) {
    float widest = 0.0f;
    if (descriptor) {
        for (int32_t i = 0; i < descriptor->Count(); ++i) {
            const FieldDescriptor& field = descriptor->fields[i];
            // A toggle writes its label after the control, not in the column.
            if (!field.label || field.kind == FieldKind::BOOLEAN || field.kind == FieldKind::SEPARATOR) continue;
            if (values && !IsFieldVisible(field, values[i])) continue;
            widest = std::max(widest, LabelWidth(field.label));
        }
    }
    // A nested section can widen the shared column but not narrow it: 120 inside 80 gives 120, and
    // that stays until the outermost section ends.
    if (g_sectionDepth++ == 0) g_sectionLabelWidth = 0.0f;
    g_sectionLabelWidth = std::max(g_sectionLabelWidth, widest);
}

// The same for rows that have no descriptor. The labels given here should be those the rows will
// show, as each of them counts towards the width.
void BeginLabelSection(std::initializer_list<const char*> labels) {
    float widest = 0.0f;
    for (const char* label : labels) widest = std::max(widest, LabelWidth(label));
    if (g_sectionDepth++ == 0) g_sectionLabelWidth = 0.0f;
    g_sectionLabelWidth = std::max(g_sectionLabelWidth, widest);
}

// Each opening needs one closing. A surplus call at depth 0 does nothing, so the count cannot go
// negative.
void EndLabelSection() {
    if (g_sectionDepth > 0 && --g_sectionDepth == 0) g_sectionLabelWidth = 0.0f;
}

// The column is a quarter of the width, or the widest label plus spacing if that is larger; past
// half the width it returns 0, meaning no column. With a width of 400 and spacing of 8, a label of
// 120 gives max(100, 128) = 128, while one of 200 gives 208, over the limit of 200, and so 0. The
// row's own label is counted too, which covers rows outside a section.
float LabelColumnIndent(float width, const char* label) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    float labelWidth = g_sectionLabelWidth;
    if (label) labelWidth = std::max(labelWidth, ImGui::CalcTextSize(label, nullptr, true).x);
    const float column = std::max(width * 0.25f, labelWidth + spacing);
    return column > width * 0.5f ? 0.0f : column;
}

// Returns the indent it applied, which the caller must hand to EndLabelColumn after drawing the
// field. 0 means that none was applied, because the label is hidden or there is no room for a
// column. The format needs exactly one %s.
float BeginLabelColumn(const char* label, bool showLabel, const char* format) {
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::AlignTextToFramePadding();
    if (!showLabel) return 0.0f;
    ImGui::Text(format, label ? label : "");
    if (UiProbe::IsEnabled()) {
        ImGuiContext& g = *GImGui;
        UiProbe::Record("label", std::string("label:") + (label ? label : ""), g.LastItemData.ID,
                        g.LastItemData.Rect);
    }
    // Measured with the format applied, so that a suffix such as ": " has its room in the column.
    char text[256];
    std::snprintf(text, sizeof text, format, label ? label : "");
    const float indent = LabelColumnIndent(width, text);
    // Too narrow for a column: the field starts on the next line.
    if (indent == 0.0f) return 0.0f;
    // SameLine has to come first: it puts the cursor right after the label, and Indent then moves
    // it to the column. The indent also holds for further lines of the field until it is undone.
    ImGui::SameLine();
    ImGui::Indent(indent);
    return indent;
}

void EndLabelColumn(float indent) {
    // ImGui takes an Unindent of 0 as its default spacing, so a row without an indent has to skip
    // the call or later rows would shift left.
    if (indent != 0.0f) ImGui::Unindent(indent);
}

// Names one row's text edit by its text before the edit, its owner, index and note: "Hi" with
// owner 7, index 2 and no note gives "Hi##_7_2__text". The row builds the key once to open the
// window and again to collect the result, so the current text has to be the same both times.
std::string TextEditKey(const char* text, FieldContext context) {
    char key[64];
    std::snprintf(key, sizeof key, "##_%llu_%d_", static_cast<unsigned long long>(context.owner), context.index);
    return std::string(text ? text : "") + key + (context.note ? context.note : "") + "_text";
}

bool Display_Integer(const char* label, int32_t value, uint64_t* variableId, uint64_t* variableOwner,
                     int32_t constantOnly, float min, float max, float step, bool showLabel, FieldContext context,
                     std::string& text) {
    return DisplayNumber(label, false, float(value), variableId, variableOwner, constantOnly, min, max, step,
                         showLabel, context, text);
}

bool Display_Float(const char* label, float value, uint64_t* variableId, uint64_t* variableOwner,
                   int32_t constantOnly, float min, float max, float step, bool showLabel, FieldContext context,
                   std::string& text) {
    return DisplayNumber(label, true, value, variableId, variableOwner, constantOnly, min, max, step, showLabel,
                         context, text);
}

// A click opens the text window on this row, and frames without a click ask for the committed
// result. The text starts as the current one, so the caller gets a usable value even when this
// returns false.
bool Display_Text(const char* label, const char* current, bool showLabel, FieldContext context, std::string& text,
                  bool oneLine) {
    text = current ? current : "";
    const float indent = BeginLabelColumn(label, showLabel);
    // Taken before the selectable moves the cursor; the frame, the text and the window's position
    // all start from this point.
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImGuiStyle& style = ImGui::GetStyle();
    const float width = ImGui::GetContentRegionAvail().x - style.WindowPadding.x;
    // The identifier is the row's own, never the text's: a text holding "##"
    // or "%" shows whole and leaves the identifier alone.
    const std::string id = Id("##_%d_text", context.index);
    // Supplies the click area and shows no label of its own. The frame and the text are painted
    // over it afterwards.
    const bool clicked = SelectableColored(id.c_str(), false, 0, EditorPalette::GetColor(7), EditorPalette::GetColor(8),
                                           EditorPalette::GetColor(9), ImVec2(width, ImGui::GetFrameHeight()), true);
    ProbeItem("text box", id.c_str());
    // Framed like a text field, so that an empty text still shows where to click.
    const ImRect rect(p, ImVec2(p.x + width, p.y + ImGui::GetFrameHeight()));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(rect.Min, rect.Max, ImGui::GetColorU32(ImGuiCol_FrameBg), style.FrameRounding);
    draw->AddRect(rect.Min, rect.Max, ImGui::GetColorU32(ImGuiCol_Border), style.FrameRounding);
    const ImRect inner(rect.Min.x + style.FramePadding.x, rect.Min.y, rect.Max.x - style.FramePadding.x, rect.Max.y);
    // The Ex form draws up to the given end without stopping at "##". The clip rectangle cuts a
    // long text at the frame's padding.
    ImGui::RenderTextClippedEx(draw, ImVec2(inner.Min.x, rect.Min.y + style.FramePadding.y), inner.Max, text.c_str(),
                               text.c_str() + text.size(), nullptr, ImVec2(0, 0), &inner);
    bool changed = false;
    if (clicked) {
        OpenTextEditor(text, p, context, current, oneLine);
    } else {
        changed = TakeEditedText(TextEditKey(current, context), text);
    }
    EndLabelColumn(indent);
    return changed;
}

// Shows a text of several lines, wrapped, on top of a button of matching size. Opening and
// collecting work as in Display_Text, but the window is opened for more than one line.
bool Display_NoteText(const char* label, const char* current, bool showLabel, FieldContext context,
                      std::string& text) {
    text = current ? current : "";
    // An empty label is treated as hidden, so the note gets the full width instead of an empty
    // column.
    const float indent = BeginLabelColumn(label, showLabel && label && *label);
    const float w = ImGui::GetContentRegionAvail().x - ImGui::GetStyle().WindowPadding.x;
    const float wrapped = ImGui::CalcTextSize(text.c_str(), nullptr, false, w - 10.0f).y;
    // Room for at least five lines, plus a margin of 5 pixels above and below. At a font size of
    // 16 the button is never lower than 5 * 16 + 10 = 90; a wrapped height of 200 makes it 210.
    const float h = std::max(wrapped, 5.0f * ImGui::GetFontSize()) + 10.0f;
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImVec2 c = ImGui::GetCursorPos();
    const std::string id = Id("##_%d_text", context.index);
    bool changed = false;
    if (ImGui::Button(id.c_str(), ImVec2(w, h))) {
        OpenTextEditor(text, p, context, current, false);
    } else {
        changed = TakeEditedText(TextEditKey(current, context), text);
    }
    // Recorded before the text is drawn, since that would become ImGui's last item in place of the
    // button.
    ProbeItem("button", id.c_str());
    const ImVec2 after = ImGui::GetCursorPos();
    // Steps back onto the button, inside its margin, and wraps at the same width the height was
    // measured with, so the lines fit. The cursor then returns to where the button left it;
    // otherwise the next row would be placed by the text and not by the button.
    ImGui::SetCursorPos(ImVec2(c.x + 5, c.y + 5));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w - 10.0f);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::SetCursorPos(after);
    EndLabelColumn(indent);
    return changed;
}

// Shows a value that cannot be edited, hence the constant false.
bool Display_Label(const char* label, const char* current, bool showLabel, FieldContext) {
    const std::string text = current ? current : "";
    const float indent = BeginLabelColumn(label, showLabel);
    // A wide label may have taken the first line for itself, and the value's new line then needs
    // its own alignment.
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text.c_str());
    EndLabelColumn(indent);
    return false;
}

namespace {
// A file the field does not take is told; the field keeps what it holds.
void RefuseFile(const char* label, const std::string& path, AssetFiles files) {
    // Names the file without its folders, "art/cave.png" as "cave.png". A missing or empty label
    // reads as "The field".
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string what = AssetFilesName(files);
    EditorUI& ui = EditorUI::Get();
    ui.ShowModal((Quoted(name) + " cannot go in this field.").c_str(), "OK", nullptr);
    ui.SetModalDetail((std::string(label && *label ? label : "The field") + " takes " + what + ".").c_str());
}
} // namespace

// The path can change by typing and pressing Enter, by dropping a file or by the clear button. It
// starts as the current path, so a refused file leaves the old one in place and returns false.
bool Display_AssetReference(const char* label, const char* current, bool showLabel, FieldContext context,
                            std::string& path, AssetFiles files) {
    path = current ? current : "";
    const bool set = current && *current;
    const float indent = BeginLabelColumn(label, showLabel);
    // The 20 pixels are kept for the clear button, which is drawn only when a path is set.
    ImGui::PushItemWidth(set ? ImGui::GetContentRegionAvail().x - 20.0f : ImGui::GetContentRegionAvail().x);
    char buffer[1024];
    CopyTextCut(buffer, sizeof buffer, path.c_str());
    const std::string id = Id("##_%d_text", context.index);
    bool changed = false;
    // Reports on Enter, so a path still being typed is not tested and refused at every key.
    if (InputTextKeepingWide(id.c_str(), buffer, sizeof buffer, ImGuiInputTextFlags_EnterReturnsTrue)) {
        if (TakesFile(files, buffer)) {
            path = buffer;
            changed = true;
        } else {
            RefuseFile(label, buffer, files);
        }
    }
    ProbeItem("input", id.c_str());
    ImGui::PopItemWidth();
    // ImGui takes the last submitted item as the drop target, so this has to come before the clear
    // button.
    if (BeginDragDropTargetIfEnabled()) {
        if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(kAssetPayloadType)) {
            IM_ASSERT(payload->DataSize == sizeof(AssetDNDPayload) && "Display_AssetReference");
            const AssetDNDPayload* drop = static_cast<const AssetDNDPayload*>(payload->Data);
            // The size is tested again because the assert can be compiled out. Folders are refused
            // here whatever their path looks like.
            if (payload->DataSize == sizeof(AssetDNDPayload) && drop->item) {
                const std::string dropped = drop->item->relativePath;
                if (drop->item->kind != DirectoryItem::kFolder && TakesFile(files, dropped)) {
                    path = dropped;
                    changed = true;
                } else {
                    RefuseFile(label, dropped, files);
                }
            }
        }
        ImGui::EndDragDropTarget();
    }
    // An empty path returned with true tells the caller that the reference was removed.
    if (set && ClearButton(context.index)) {
        path.clear();
        changed = true;
    }
    EndLabelColumn(indent);
    return changed;
}

bool Display_StringList(const char* label, int32_t* slot, const char* const* options, int32_t count, bool showLabel,
                        FieldContext context) {
    // An index outside the options, or a null option, shows an empty preview: with a count of 3,
    // both -1 and 3 do.
    const char* preview = *slot >= 0 && *slot < count && options[*slot] ? options[*slot] : "";
    const float indent = BeginLabelColumn(label, showLabel);
    ImGui::PushItemWidth(ImGui::GetContentRegionAvail().x);
    int current = *slot;
    const bool changed = ModernCombo(Id("##_%d_combo", context.index).c_str(), preview, &current, options, count, false,
                                     EditorPalette::GetColor(7), EditorPalette::GetColor(8), EditorPalette::GetColor(9));
    // Written only on a choice, so drawing the row does not alter an index that lies outside the
    // options.
    if (changed) *slot = current;
    ImGui::PopItemWidth();
    EndLabelColumn(indent);
    return changed;
}

// Unlike the text rows, this one writes text only when it returns true, so the caller must not
// read it otherwise.
bool Display_Autocomplete(const char* label, const char* current, const char* const* options, int32_t count,
                          bool showLabel, FieldContext context, std::string& text) {
    const float indent = BeginLabelColumn(label, showLabel);
    bool changed = false;
    ImGui::PushItemWidth(ImGui::GetContentRegionAvail().x);
    // Without options a disabled combo holds the place; index -1 selects nothing, so its preview
    // stays empty.
    if (count <= 0) {
        const char* none[] = {"NONE"};
        int index = -1;
        ImGui::BeginDisabled();
        ImGui::Combo("##_blankCombo", &index, none, 1);
        ImGui::EndDisabled();
    } else {
        // Built anew from the options and the current text on each draw. A null option becomes an
        // empty string.
        ComboFilterState state;
        for (int32_t i = 0; i < count; ++i) state.options.emplace_back(options[i] ? options[i] : "");
        CopyTextCut(state.buffer, sizeof state.buffer, current);
        // ComboFilter gets an empty label here, so the row index has to tell the rows apart.
        ImGui::PushID(context.index);
        if (ComboFilter("", state)) {
            text = state.buffer;
            changed = true;
        }
        ImGui::PopID();
    }
    ImGui::PopItemWidth();
    EndLabelColumn(indent);
    return changed;
}

// With hsv the first three floats are hue, saturation and value, both on entry and on return, and
// the fourth is left alone. Otherwise all four are red, green, blue and alpha. Either way the row
// shows a swatch without number inputs.
bool Display_Color(const char* label, float colour[4], bool hsv, bool showLabel, FieldContext context) {
    const float indent = BeginLabelColumn(label, showLabel);
    ImGui::PushItemWidth(ImGui::GetContentRegionAvail().x);
    const std::string id = Id("##_%d_color", context.index);
    bool changed;
    if (hsv) {
        changed = ImGui::ColorEdit3(id.c_str(), colour,
                                    ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_DisplayHSV |
                                        ImGuiColorEditFlags_InputHSV);
    } else {
        changed = ImGui::ColorEdit4(id.c_str(), colour,
                                    ImGuiColorEditFlags_AlphaBar | ImGuiColorEditFlags_NoInputs |
                                        ImGuiColorEditFlags_PickerHueWheel);
    }
    ProbeItem("color", id.c_str());
    ImGui::PopItemWidth();
    EndLabelColumn(indent);
    return changed;
}

// Any byte other than 0 counts as on, and a toggle stores exactly 1 or 0. Tests find this item
// under its visible label, not under its id.
bool Display_Boolean(const char* label, uint8_t* slot, bool showLabel, FieldContext context) {
    bool value = *slot != 0;
    const bool changed = Toggle(Id("##_%d_text", context.index).c_str(), &value, EditorPalette::GetToggleConfig());
    ProbeItem("toggle", label ? label : "");
    if (changed) *slot = value ? 1 : 0;
    if (showLabel) {
        ImGui::SameLine();
        ImGui::AlignTextToFramePadding();
        ImGui::Text("%s ", label ? label : "");
    }
    return changed;
}

// Edits an object id, where -1 to -4 stand for the special entries when choices is set. With
// choices the control is a combo of those four; without, it is a read-only box. Real objects
// arrive by drag and drop in both cases. A null name means that there is no object to show or
// clear.
bool Display_ObjectReference(const char* label, int64_t* slot, const char* name, bool choices, float width,
                             bool showLabel, FieldContext context) {
    static const char* const kSpecial[4] = {"(none)", "(this object)", "(current object)", "(parent object)"};
    const float indent = BeginLabelColumn(label, showLabel);
    int choice = -1;
    const char* shown = name ? name : kSpecial[0];
    if (choices && *slot <= -1 && *slot >= -4) {
        // Turns the stored value into an index of kSpecial: -1 gives 0, "(none)", and -3 gives 2,
        // "(current object)".
        choice = int(-1 - *slot);
        shown = kSpecial[choice];
    }
    const bool special = choice >= 0 || !name;
    float w = width < 0.0f ? ImGui::GetContentRegionAvail().x : width;
    if (name) w -= 20.0f;
    ImGui::PushItemWidth(w);
    ImGui::PushStyleColor(ImGuiCol_Text, special ? EditorPalette::GetColor(15) : ImGui::GetStyle().Colors[ImGuiCol_Text]);
    const std::string id = Id("##_%d_text", context.index);
    bool changed = false;
    if (!choices) {
        char buffer[256];
        CopyTextCut(buffer, sizeof buffer, shown);
        ImGui::InputText(id.c_str(), buffer, sizeof buffer, ImGuiInputTextFlags_ReadOnly);
        ProbeItem("input", id.c_str());
        ImGui::PopStyleColor();
    } else {
        const bool open = BeginModernCombo(id.c_str(), shown, 4, choice < 0 ? 0 : choice, false, 0);
        // Popped before the rows are drawn, so the colour applies to the preview and not to the
        // list.
        ImGui::PopStyleColor();
        if (open) {
            // Reverses the mapping above: row 0 stores -1 and row 3 stores -4.
            for (int i = 0; i < 4; ++i) {
                if (SelectableColored(kSpecial[i], i == choice, 0, EditorPalette::GetColor(7), EditorPalette::GetColor(8),
                                      EditorPalette::GetColor(9))) {
                    *slot = -1 - i;
                    changed = true;
                }
            }
            EndModernCombo();
        }
    }
    ImGui::PopItemWidth();
    if (BeginDragDropTargetIfEnabled()) {
        // Dragged object rows: the first of them.
        const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(kObjectPayloadType);
        if (payload && payload->DataSize == int(sizeof(DraggedObjects))) {
            const DraggedObjects* rows = static_cast<const DraggedObjects*>(payload->Data);
            if (rows->ids && rows->count > 0) {
                *slot = int64_t(rows->ids[0]);
                changed = true;
            }
        }
        // A layer row of the tools pane: its object id. A group row (tag 1)
        // carries no object and leaves the field as it was.
        payload = ImGui::AcceptDragDropPayload("DND_FOLDER_LAYER");
        // A drag has a single payload type, so at most one of the two accepts succeeds. The size
        // is checked before the raw bytes are read as a struct.
        if (payload && payload->DataSize == int(sizeof(FolderDragPayload))) {
            const FolderDragPayload* row = static_cast<const FolderDragPayload*>(payload->Data);
            if (row->tag != 1 && row->value != 0) {
                *slot = row->value;
                changed = true;
            }
        }
        ImGui::EndDragDropTarget();
    }
    // Offered only when a name is shown; clearing stores -1, the same value as "(none)".
    if (name && ClearButton(context.index)) {
        *slot = -1;
        changed = true;
    }
    EndLabelColumn(indent);
    return changed;
}

// A list is identified by id, scope and owner together, so a choice or a drop writes all three.
// The rows are gathered on each draw: first the lists of the selected object in scope 3, then
// those of scopes 0 and 1.
bool Display_ListReference(const char* label, const char* listName, uint64_t* id, int32_t* scope, uint64_t* owner,
                           bool showLabel, FieldContext context) {
    struct Choice {
        const char* name;
        int32_t scope;
        uint64_t id;
        uint64_t owner;
    };
    const float indent = BeginLabelColumn(label, showLabel);
    std::vector<Choice> rows;
    const uint64_t object = Selection_get_object(0);
    // An id of -1 means that no object is selected, and the lists of scope 3 are left out.
    if (object != uint64_t(-1)) {
        for (int32_t i = 0, n = List_get_count(3, object); i < n; ++i) {
            const uint64_t list = List_get_id(i, 3, object);
            if (list == 0) continue; // a folder row
            rows.push_back({List_get_name(list, 3, object), 3, list, object});
        }
    }
    // These scopes belong to no object, so they are queried with an owner of -1, which is also
    // what gets stored.
    for (int32_t s : {0, 1}) {
        for (int32_t i = 0, n = List_get_count(s, uint64_t(-1)); i < n; ++i) {
            const uint64_t list = List_get_id(i, s, uint64_t(-1));
            if (list == 0) continue;
            rows.push_back({List_get_name(list, s, uint64_t(-1)), s, list, uint64_t(-1)});
        }
    }
    bool changed = false;
    ImGui::PushItemWidth(ImGui::GetContentRegionAvail().x);
    const std::string comboId = Id("##_%d_lists", context.index);
    // The preview comes from the caller's name and not from the rows, so a list of an object that
    // is not selected now still shows its name.
    if (BeginModernCombo(comboId.c_str(), listName ? listName : "(no list selected)", int(rows.size()), 0, false, 0)) {
        for (size_t i = 0; i < rows.size(); ++i) {
            const Choice& row = rows[i];
            // The owner matters only in scope 3. The scope is compared too, because id 5 in scope
            // 0 and id 5 in scope 3 are different choices.
            const bool selected = row.id == *id && row.scope == *scope && (row.scope != 3 || row.owner == *owner);
            // Lists may share a name, which would give their rows the same ImGui id, so the
            // position is added.
            ImGui::PushID(int(i));
            if (SelectableColored(row.name ? row.name : "", selected, 0, EditorPalette::GetColor(7),
                                  EditorPalette::GetColor(8), EditorPalette::GetColor(9))) {
                *id = row.id;
                *scope = row.scope;
                *owner = row.owner;
                changed = true;
            }
            ImGui::PopID();
        }
        EndModernCombo();
    }
    ImGui::PopItemWidth();
    if (BeginDragDropTargetIfEnabled()) {
        const ImGuiPayload* payload = ImGui::AcceptDragDropPayload("DND_LIST_REFERENCE");
        // A folder row of the Lists pane carries id 0: it names no list.
        if (payload && payload->DataSize == int(sizeof(ListReferencePayload)) &&
            static_cast<const ListReferencePayload*>(payload->Data)->id != 0) {
            const ListReferencePayload* drop = static_cast<const ListReferencePayload*>(payload->Data);
            *id = drop->id;
            *scope = drop->scope;
            *owner = drop->owner;
            changed = true;
        }
        ImGui::EndDragDropTarget();
    }
    EndLabelColumn(indent);
    return changed;
}

} // namespace PL
