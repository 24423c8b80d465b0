/*
 * Draws the inspector of the first selected object: a header with its name, flags and transform,
 * then a table row for each component that has fields. BeginPane must run before UpdatePane, which
 * relies on the visibility it stores. For each component UpdatePane fetches the field values, lets
 * a drawing method edit them in place, and acts on the returned code by writing the values back or
 * deleting the component. Clips and path points skip that route: their methods call the commands
 * directly and return just the title's result.
 */
#include "editor/ui/InspectorPane.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "editor/core/InspectorCommands.h"
#include "editor/core/StageCommands.h"
#include "editor/ui/EditorPalette.h"
#include "editor/ui/FieldTable.h"
#include "editor/ui/UiProbe.h"
#include "editor/ui/WideText.h"
#include "editor/ui/imgui_plotloom.h"
#include "engine/core/FourCC.h"
#include "engine/core/Log.h"
#include "engine/media/UIRenderer.h"

namespace PL {

namespace {

constexpr const char* kGlyphCaretDown = "\xef\x83\x97";   // U+F0D7
constexpr const char* kGlyphAlignLeft = "\xef\x80\xb6";   // U+F036
constexpr const char* kGlyphAlignCentre = "\xef\x80\xb7"; // U+F037
constexpr const char* kGlyphAlignRight = "\xef\x80\xb8";  // U+F038
constexpr const char* kGlyphTop = "\xef\x81\xa2";         // U+F062
constexpr const char* kGlyphMiddle = "\xef\x81\xbd";      // U+F07D
constexpr const char* kGlyphBottom = "\xef\x81\xa3";      // U+F063

// Built-in per-object variables ("This/X Position" ...) have small ids; a
// transform bound to one would read itself.
constexpr uint64_t kFirstUserVariable = 65536;

// Reads ImGui's last item, so it has to be called right after the widget it reports, before
// another widget takes that place. It does nothing while the probe is off.
void ProbeItem(const char* kind, const std::string& label) {
    if (!UiProbe::IsEnabled()) return;
    ImGuiContext& g = *GImGui;
    UiProbe::Record(kind, label, g.LastItemData.ID, g.LastItemData.Rect);
}

// The format must take exactly one int: Format("X_%d", 3) gives "X_3". Longer results are cut to
// 95 characters by the buffer, so this is meant for short labels and IDs.
std::string Format(const char* format, int32_t n) {
    char text[96];
    std::snprintf(text, sizeof text, format, n);
    return text;
}

// The probe records the button in its disabled state too. BeginDisabled and EndDisabled have to
// stay paired, so both test the same parameter, which nothing changes in between.
bool Button(const std::string& label, const ImVec2& size, bool enabled = true) {
    if (!enabled) ImGui::BeginDisabled();
    const bool pressed = ImGui::Button(label.c_str(), size);
    ProbeItem("button", label);
    if (!enabled) ImGui::EndDisabled();
    return pressed && enabled;
}

bool SmallClose(const std::string& id, bool enabled) {
    if (!enabled) ImGui::BeginDisabled();
    const bool pressed = CloseButton(id.c_str(), false);
    if (!enabled) ImGui::EndDisabled();
    return pressed && enabled;
}

// A number of the transform: applied when typed, or bound to a variable the
// object may use; the built-ins are not applied.
bool ApplyNumber(bool changed, const std::string& text, float& value, uint64_t variable) {
    if (!changed) return false;
    // Typed text goes through atof, so "12.5" gives 12.5 and text that is no number gives 0. With
    // a variable bound, the value stays as it was: id 70000 returns true so that the binding is
    // stored, while id 12 is below kFirstUserVariable and returns false.
    if (variable == 0) {
        value = float(std::atof(text.c_str()));
        return true;
    }
    return variable >= kFirstUserVariable;
}

void Caption(const char* text, float x) {
    ImGui::SetCursorPosX(x);
    ImGui::TextUnformatted(text);
}

// The "+" and "-" under a pair of arrays that always have the same count.
// Removing the last row sets both changed flags, as adding does, so the edit
// reaches the component and its undo step.
bool PairButtons(FieldValue& a, FieldValue& b) {
    bool changed = false;
    // One entry of the capacity stays unused: with a capacity of 8, adding is possible at 6
    // elements (7 < 8) but not at 7. The test looks at the first array alone, so the second needs
    // at least the same capacity.
    if (Button("+", ImVec2(25, 25), a.elementCount + 1 < a.capacity)) {
        ++a.elementCount;
        ++b.elementCount;
        changed = true;
    }
    ImGui::SameLine();
    if (Button("-", ImVec2(25, 25), a.elementCount > 0)) {
        --a.elementCount;
        --b.elementCount;
        changed = true;
    }
    if (changed) a.changed = b.changed = 1;
    return changed;
}

// Takes row i out of an array: later elements move up one, the removed
// entry goes after the last (entries are never cleared).
void RemoveElement(FieldValue& array, int32_t i) {
    // An index outside the array leaves it untouched and unmarked. Otherwise, taking row 1 out of
    // A, B, C, D rotates the entries to A, C, D, B and sets the count to 3. Rotating instead of
    // copying down means no entry is duplicated or overwritten.
    if (i < 0 || i >= array.elementCount) return;
    std::rotate(array.value.elements + i, array.value.elements + i + 1, array.value.elements + array.elementCount);
    --array.elementCount;
    array.changed = 1;
}

// A text box keeps its text in the text database under its Text Name: with
// none chosen there is nowhere to write it, so the field takes no typing and
// says why.
// With no name in the database yet the list has nothing to choose: the
// hint says where names are made.
constexpr const char* kNoTextNameHint = "Choose a Text Name to write its text";
constexpr const char* kNoTextNamesHint = "Add a Text Name in the text database editor first";

// The value of TKEY is the chosen entry of a list, with a negative number for none. A component
// without that field counts as having a name, so its text is not blocked.
bool HasTextName(const ClassDescriptor* d, const FieldValue* v) {
    const int32_t key = FindFieldIndex(d, FourCC("TKEY"));
    return key < 0 || v[key].value.i >= 0;
}

// Tells an empty list apart from one where nothing is chosen yet; DrawTextWithoutName picks its
// hint by this. It reads the descriptor's options, not the component's value.
bool HasTextNameChoices(const ClassDescriptor* d) {
    const int32_t key = FindFieldIndex(d, FourCC("TKEY"));
    return key < 0 || d->fields[key].optionCount > 0;
}

// A text the text window gives back for a field of the component it was
// opened on: written there as one change of that field, though the pane
// may show another object by then (the edit ended by a click elsewhere).
FieldValue* FieldsOpenedOn(uint64_t object, int32_t index, const ClassDescriptor* d, int32_t field) {
    // The component index may mean something else by the time the text arrives, for example after
    // an earlier component was deleted. Comparing descriptors catches a component of another class
    // at that index, and the range check guards the callers' values[field]. Null means there is
    // nowhere to write.
    return Component_get_descriptor(object, index) == d && d && field >= 0 && field < d->Count()
               ? Component_get_fields(object, index)
               : nullptr;
}

// Looks the values up again instead of using those of the frame that opened the window. On either
// failure it returns before Component_set_fields, so the object is left alone and the typed text
// is handed to the message.
void ApplyComponentText(uint64_t object, int32_t index, const ClassDescriptor* d, int32_t field, int32_t element,
                        const char* text) {
    FieldValue* values = FieldsOpenedOn(object, index, d, field);
    if (!values) {
        EditorUI::Get().SayTextNotStored("The component it was typed for is no longer on its object.", text);
        return;
    }
    if (!StoreCommittedText(values[field], element, text)) {
        EditorUI::Get().SayTextNotStored("The list entry it was typed for is gone.", text);
        return;
    }
    Component_set_fields(object, index, values);
}

void DrawTextWithoutName(const char* label, int32_t index, bool namesToChoose) {
    const char* hint = namesToChoose ? kNoTextNameHint : kNoTextNamesHint;
    const float indent = BeginLabelColumn(label, true);
    const std::string id = Format("##_%d_text", index);
    // ImGui shows a hint only while the text is empty, so the buffer is a single zero byte. Being
    // read-only, the box needs no more room than that.
    char empty[1] = {};
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - ImGui::GetStyle().WindowPadding.x);
    ImGui::BeginDisabled();
    ImGui::InputTextWithHint(id.c_str(), hint, empty, sizeof empty, ImGuiInputTextFlags_ReadOnly);
    ImGui::EndDisabled();
    ProbeItem("text box", id);
    ProbeItem("hint", hint);
    // ImGui reports a disabled item as not hovered unless asked otherwise. Without the flag the
    // tooltip with the reason would not appear.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", hint);
    EndLabelColumn(indent);
}

} // namespace

void InspectorPane::BeginPane(StageView&) {
    title = "Inspector";
    m_visible = BeginDockedWindow();
}

void InspectorPane::UpdatePane(StageView&) {
    if (!m_visible) return;
    const uint64_t o = Selection_get_object(0);
    // The highest 64-bit value stands for no object here; the pane then stays empty below its
    // title.
    if (o == uint64_t(-1)) return;
    GameObjectInfo info{};
    Object_get_info(o, &info);
    DrawObjectHeader(o, info);
    // ImGui keeps table state by ID, so with the object's number in the name, two objects do not
    // share one table's state.
    const std::string tableId = "inspector_table_" + std::to_string(o);
    if (ImGui::BeginTable(tableId.c_str(), 1, ImGuiTableFlags_RowBg)) {
        const FieldContext context{o, 0, nullptr, 2};
        for (int32_t i = 0; i < info.componentCount; ++i) {
            const ClassDescriptor* d = Component_get_descriptor(o, i);
            FieldValue* v = Component_get_fields(o, i);
            // Components without fields ('HTRG', 'RBND', 'SNIP') add no row.
            if (!d || !v) continue;
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            // The group turns all widgets of the component into one item, which lets the hover
            // test after EndGroup cover the whole row. PushID(i) keeps equal labels in two
            // components apart.
            ImGui::BeginGroup();
            ImGui::PushID(i);
            // A text box's text follows its database, which another program
            // may change while the text window is open on it.
            const FieldTextTarget texts(
                [o, i, d](int32_t field, int32_t element, const char* text) {
                    ApplyComponentText(o, i, d, field, element, text);
                },
                [o, i, d](int32_t field, int32_t element) -> std::optional<std::string> {
                    const FieldValue* values = FieldsOpenedOn(o, i, d, field);
                    return values ? HeldFieldText(values[field], element) : std::nullopt;
                });
            int32_t result;
            // The drawing methods edit v in place and take the context by value, so the index they
            // set in it does not carry over to the next component. Classes without a case of their
            // own get the plain field table.
            switch (d->classCode) {
            case FourCC("FRAN"): result = DrawFrameAnimation(d, v, i, context); break;
            case FourCC("RDIM"): result = DrawImageComponent(d, v, i, context); break;
            case FourCC("ACTL"): result = DrawActionLibrary(d, v, i, context); break;
            case FourCC("DGFL"): result = DrawDialogFlow(d, v, i, context); break;
            case FourCC("PTHC"): result = DrawPath(d, v, i, context); break;
            case FourCC("TEXT"): result = DrawTextBox(d, v, i, context); break;
            case FourCC("NTSC"): result = DrawNotes(d, v, i, context); break;
            default: result = DrawFieldTable(this, d, v, i, context); break;
            }
            ImGui::PopID();
            ImGui::EndGroup();
            // The component's ID scope is closed by now, so the index has to be part of the
            // popup's name. Otherwise all rows would share one menu.
            const std::string menu = Format("##_CopyComponentMenu_%d", i);
            if (ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) ImGui::OpenPopup(menu.c_str());
            if (ImGui::BeginPopup(menu.c_str())) {
                if (ImGui::MenuItem("Copy Component")) Component_copy(o, i);
                ProbeItem("menu", "Copy Component");
                if (ImGui::MenuItem("Paste Component", nullptr, false, Component_has_clipboard())) Component_paste(o);
                ProbeItem("menu", "Paste Component");
                ImGui::EndPopup();
            }
            // Removal comes before the write-back and leaves the loop, so v is not used after the
            // delete. The count in info is out of date by then too; the remaining components are
            // drawn again in the next frame.
            if (result == kFieldsRemove) {
                Component_delete(o, i);
                break; // the later components moved up
            }
            if (result == kFieldsChanged) Component_set_fields(o, i, v);
        }
        ImGui::EndTable();
    }
    // An invisible item fills the space below the table so that a right click there can open a
    // menu as well. The minimum of 1 gives it a size even when no space is left. No component lies
    // under the mouse here, so Copy is shown greyed out and just Paste can work.
    const ImVec2 rest = ImGui::GetContentRegionAvail();
    ImGui::Dummy(ImVec2(std::max(rest.x, 1.0f), std::max(rest.y, 1.0f)));
    ProbeItem("area", "##_InspectorRest");
    if (ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right))
        ImGui::OpenPopup("##_CopyComponentMenu_End");
    if (ImGui::BeginPopup("##_CopyComponentMenu_End")) {
        ImGui::MenuItem("Copy Component", nullptr, false, false);
        ProbeItem("menu", "Copy Component");
        if (ImGui::MenuItem("Paste Component", nullptr, false, Component_has_clipboard())) Component_paste(o);
        ProbeItem("menu", "Paste Component");
        ImGui::EndPopup();
    }
}

void InspectorPane::DrawObjectHeader(uint64_t o, GameObjectInfo& info) {
    const float w = ImGui::GetContentRegionAvail().x;
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushFont(GetFont(Font::Small));
    // The field column starts after the longest of the header's labels.
    float column = 0.0f;
    for (const char* label : {"Name: ", "Position", "Scale", "Rotation"})
        column = std::max(column, ImGui::CalcTextSize(label).x);
    // The column is a quarter of the width, or more if the labels need it. With spacing 8 and a
    // longest label of 60, a width of 400 gives 100 (over 68), while a width of 200 gives 68 (over
    // 50).
    column = std::max(w * 0.25f, column + style.ItemSpacing.x);

    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Name: ");
    ImGui::SameLine();
    // Indent puts the cursor at the column whatever the width of the label before it. Unindent
    // must be given the same value, or everything drawn below would be shifted.
    ImGui::Indent(column);
    // A long name is cut for display; it is written back only when edited.
    char name[256];
    CopyTextCut(name, sizeof name, info.name);
    // Leaves 25 pixels plus the item spacing on the right for the caret that opens the flags menu.
    ImGui::PushItemWidth(ImGui::GetContentRegionAvail().x - 25.0f - style.ItemSpacing.x);
    if (InputTextKeepingWide("##_Name", name, sizeof name)) {
        info.name = name;
        Object_set_info(o, info);
    }
    ProbeItem("input", "##_Name");
    ImGui::PopItemWidth();
    ImGui::SameLine();
    ImGui::TextUnformatted(kGlyphCaretDown);
    ProbeItem("text", "##_FlagsCaret");
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) ImGui::OpenPopup("##flagsMenu");
    if (ImGui::BeginPopup("##flagsMenu")) {
        const uint64_t flags = Object_get_flags(o);
        const struct {
            const char* label;
            uint64_t bit;
        } items[] = {{"Ignore Camera Pan", GameObject::kFlagIgnoreCameraPan},
                     {"Ignore Camera Zoom", GameObject::kFlagIgnoreCameraZoom}};
        for (const auto& item : items) {
            // The XOR flips this one bit and keeps the others, so the same call both sets and
            // clears a flag.
            if (ImGui::MenuItem(item.label, nullptr, (flags & item.bit) != 0)) Object_set_flags(o, flags ^ item.bit);
            ProbeItem("menu", item.label);
        }
        ImGui::EndPopup();
    }
    ImGui::Unindent(column);

    // A lock greys out the transform from here to the end of the header; the name and the flags
    // above can still be edited. The state is copied once so that BeginDisabled and EndDisabled
    // stay paired whatever happens to the record in between.
    const bool locked = info.locked != 0;
    if (locked) ImGui::BeginDisabled();
    struct Number {
        float* value;
        int slot; // in the record's variable arrays
    };
    struct Row {
        const char* scope;
        const char* label;
        Number a, b;
        int32_t indexA, indexB;
        const char* captionA;
        const char* captionB;
    };
    // Two numberings meet here. The variable slots run x 0, y 1, rotation 2, scale X 3, scale Y 4,
    // while the context index follows the drawing order, with scale at 2 and 3 and rotation last
    // at 4. Using the index as the slot would bind scale X to the rotation's variable.
    const Row rows[] = {
        {"position_", "Position", {&info.x, 0}, {&info.y, 1}, 0, 1, "X", "Y"},
        {"scale_", "Scale", {&info.scaleX, 3}, {&info.scaleY, 4}, 2, 3, "X", "Y"},
    };
    const FieldContext base{o, 0, nullptr, 2};
    for (const Row& row : rows) {
        ImGui::PushID(row.scope);
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(row.label);
        ImGui::SameLine();
        ImGui::Indent(column);
        std::string text;
        FieldContext c = base;
        c.index = row.indexA;
        // Display_Float gets pointers into the record for the variable, while a typed number comes
        // back through text. Both fields share that string, so ApplyNumber has to use it for the
        // first one before the second is drawn.
        bool changed = Display_Float(row.captionA, *row.a.value, &info.variableIds[row.a.slot],
                                     &info.variableOwners[row.a.slot], 0, 0, 0, 0, false, c, text);
        bool apply = ApplyNumber(changed, text, *row.a.value, info.variableIds[row.a.slot]);
        ImGui::Unindent(column);
        ImGui::SameLine();
        c.index = row.indexB;
        changed = Display_Float(row.captionB, *row.b.value, &info.variableIds[row.b.slot],
                                &info.variableOwners[row.b.slot], 0, 0, 0, 0, false, c, text);
        apply |= ApplyNumber(changed, text, *row.b.value, info.variableIds[row.b.slot]);
        // One write covers both numbers of the row. The whole record is passed on, including the
        // parts that were not edited.
        if (apply) Object_set_info(o, info);
        ImGui::PopID();
        // Centres each letter under its field, reckoning with fields 90 wide. With a column of 100
        // and spacing 8, X is centred at 145 and Y at 241 (100 + 90 + 8 + 45 - 2), both before the
        // window padding is added.
        Caption("X", column + 45.0f - ImGui::CalcTextSize("X").x * 0.5f + style.WindowPadding.x);
        ImGui::SameLine();
        Caption("Y", column + 90.0f + style.ItemSpacing.x + 45.0f - ImGui::CalcTextSize("Y").x * 0.5f - 2.0f +
                         style.WindowPadding.x);
    }

    ImGui::PushID("rotation_");
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Rotation");
    ImGui::SameLine();
    ImGui::Indent(column);
    std::string text;
    FieldContext c = base;
    // Rotation has context index 4 but variable slot 2.
    c.index = 4;
    const bool turned = Display_Float("Degrees", info.rotation, &info.variableIds[2], &info.variableOwners[2], 0, 0, 0,
                                      0, false, c, text);
    if (ApplyNumber(turned, text, info.rotation, info.variableIds[2])) Object_set_info(o, info);
    ImGui::Unindent(column);
    ImGui::PopID();
    ImGui::SameLine();
    ImGui::PushID("inherit_rotation_");
    bool inherit = info.inheritRotation != 0;
    if (Toggle("##_objInfo_Rotation", &inherit, EditorPalette::GetToggleConfig())) {
        info.inheritRotation = inherit ? 1 : 0;
        Object_set_info(o, info);
    }
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Inherit");
    ImGui::PopID();
    if (locked) ImGui::EndDisabled();
    ImGui::PopFont();
}

int32_t InspectorPane::DrawImageComponent(const ClassDescriptor* d, FieldValue* v, int32_t index, FieldContext context) {
    const int32_t result = DrawFieldTable(this, d, v, index, context);
    // After a press on the title's "X" the extra button is left out; the caller deletes the
    // component next.
    if (result == kFieldsRemove) return result;
    ImGui::NewLine();
    // Read once before the button, because a press calls Tool_set_mask and could change the
    // current tool. The colours pushed and popped must go by the same answer. While tool 4 is
    // current, the button keeps its pressed look.
    const bool masking = Tool_get_current() == 4;
    if (masking) {
        const ImVec4 active = ImGui::GetStyle().Colors[ImGuiCol_ButtonActive];
        ImGui::PushStyleColor(ImGuiCol_Button, active);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, active);
    }
    if (FramedButton(Format("Remove Background...##%d", index).c_str(), ImVec2(175, 25))) Tool_set_mask();
    if (masking) ImGui::PopStyleColor(2);
    return result;
}

// Relies on the order of the class's fields: 0 and 1 are ordinary rows, 2 and 3 the box's width
// and height, 4 and 5 the two button groups, and from 6 on ordinary rows again. A descriptor with
// five fields or fewer skips the middle part. A field inserted early would shift all these
// numbers.
int32_t InspectorPane::DrawTextBox(const ClassDescriptor* d, FieldValue* v, int32_t index, FieldContext context) {
    const float w = ImGui::GetContentRegionAvail().x;
    const int32_t title = DrawFieldTitle(d, v, index);
    bool changed = false;
    for (int32_t i = 0; i < 2 && i < d->Count(); ++i) {
        context.index = i;
        changed |= DrawFieldRow(this, d, v, context);
    }
    if (d->Count() > 5) {
        // The rows below line up with the section's label column.
        const float column = std::max(LabelColumnIndent(w, "Box"), 0.0f);
        ImGui::Indent(column);
        ImGui::PushFont(GetFont(Font::Regular));
        const ImGuiStyle& style = ImGui::GetStyle();
        const struct {
            const char* glyphs[3];
            int32_t field;
            const char* id;
        } groups[] = {{{kGlyphAlignLeft, kGlyphAlignCentre, kGlyphAlignRight}, 4, "##_justify_%d"},
                      {{kGlyphTop, kGlyphMiddle, kGlyphBottom}, 5, "##_valign_%d"}};
        for (int g = 0; g < 2; ++g) {
            FieldValue& field = v[groups[g].field];
            for (int32_t k = 0; k < 3; ++k) {
                // The first button of the second group continues the line after a gap of 20
                // pixels, so both groups share one row. The very first button gets no SameLine and
                // starts that row.
                if (g == 1 && k == 0) ImGui::SameLine(0, 20.0f);
                else if (k > 0) ImGui::SameLine();
                // The field holds the number of the chosen button, 0 to 2. It is compared before
                // the click is handled, so a new choice lights up in the next frame. Two colours
                // are pushed in either case, which keeps PopStyleColor(2) right.
                const bool current = field.value.i == k;
                const ImVec4 normal = current ? style.Colors[ImGuiCol_ButtonActive] : style.Colors[ImGuiCol_Button];
                const ImVec4 hovered =
                    current ? style.Colors[ImGuiCol_ButtonActive] : style.Colors[ImGuiCol_ButtonHovered];
                ImGui::PushStyleColor(ImGuiCol_Button, normal);
                ImGui::PushStyleColor(ImGuiCol_ButtonHovered, hovered);
                const std::string label = std::string(groups[g].glyphs[k]) + Format(groups[g].id, k);
                if (ImGui::Button(label.c_str(), ImVec2(25, 25))) {
                    field.value.i = k;
                    field.changed = 1;
                    changed = true;
                }
                ProbeItem("button", Format(groups[g].id, k));
                ImGui::PopStyleColor(2);
            }
        }
        ImGui::PopFont();
        ImGui::Unindent(column);

        ImGui::PushID("size_");
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("Box");
        ImGui::SameLine();
        ImGui::Indent(column);
        const char* names[2] = {"Width", "Height"};
        for (int32_t k = 0; k < 2; ++k) {
            if (k) ImGui::SameLine();
            FieldValue& field = v[2 + k];
            FieldContext c = context;
            c.index = 2 + k;
            std::string text;
            // Unlike the transform in the header, this takes any variable, built-ins included. The
            // typed text is read only when none is bound; otherwise the number stays and the field
            // is marked changed so that the binding is stored.
            if (Display_Float(names[k], field.value.f, &field.boundVariable, &field.boundVariableOwner,
                              field.constantOnly, d->fields[2 + k].minimum, d->fields[2 + k].maximum,
                              d->fields[2 + k].step, false, c, text)) {
                if (field.boundVariable == 0) field.value.f = float(std::atof(text.c_str()));
                field.changed = 1;
                changed = true;
            }
        }
        ImGui::Unindent(column);
        ImGui::PopID();
        Caption("Width", column + 25.0f);
        ImGui::SameLine();
        Caption("Height", column + 135.0f);
    }
    for (int32_t i = 6; i < d->Count(); ++i) {
        context.index = i;
        // With a TKEY value of -1 the text row is replaced by the disabled box with its hint; from
        // 0 up it is an ordinary row. The button below it is drawn in both cases, so the database
        // editor can be reached while there is no name to choose.
        const bool textField = d->fields[i].code == FourCC("TCTX");
        if (textField && !HasTextName(d, v)) DrawTextWithoutName(d->fields[i].label, i, HasTextNameChoices(d));
        else changed |= DrawFieldRow(this, d, v, context);
        if (textField && FramedButton("Open text database editor")) {
            if (Pane* editor = EditorUI::Get().GetPane(EditorUI::kTextDBEditorPane)) {
                // Opening alone would not bring forward a pane that is already open behind others,
                // hence the focus request.
                editor->open = true;
                editor->RequestFocus();
            }
        }
    }
    EndFieldTitle();
    // The rows are drawn even in the frame "X" was pressed.
    return changed ? kFieldsChanged : title;
}

int32_t InspectorPane::DrawNotes(const ClassDescriptor* d, FieldValue* v, int32_t index, FieldContext context) {
    const int32_t title = DrawFieldTitle(d, v, index);
    bool changed = false;
    // The note field has no label, so the ordinary rows would skip it.
    if (title != kFieldsRemove && d->Count() > 0) {
        context.index = 0;
        context.field = 0;
        changed = DrawFieldValue(this, v[0], d->fields[0], false, context);
    }
    // Closes what DrawFieldTitle began, so it has to run on every path, also when the component is
    // about to be removed.
    EndFieldTitle();
    return changed ? kFieldsChanged : title;
}

// The clip settings go to the object through FrameAnimation commands at once, not through v. So
// the result is the title's, and no write-back of fields is asked for on their account.
int32_t InspectorPane::DrawFrameAnimation(const ClassDescriptor* d, FieldValue* v, int32_t index,
                                          FieldContext context) {
    const int32_t title = DrawFieldTitle(d, v, index);
    ImGui::Separator();
    ImGui::PushFont(GetFont(Font::Small));
    FrameAnimationInfo info{0, 0, 0, -1, 0, -1, -1};
    FrameAnimation_get_info(&info, context.owner);
    // The max keeps a negative count from turning into a huge size; the loop below then does
    // nothing either.
    std::vector<std::string> names(size_t(std::max(info.clipCount, 0)));
    for (int32_t k = 0; k < info.clipCount; ++k) {
        FrameAnimationSequenceInfo clip{"", 0, 0, 0};
        FrameAnimation_get_sequence_info(&clip, context.owner, k);
        names[size_t(k)] = clip.name ? clip.name : "";
    }
    // The clip chosen is the one the object shows, on the stage as in the
    // game's first frame; none when it shows the whole picture.
    const int32_t chosen = info.shownClip >= 0 && info.shownClip < info.clipCount ? info.shownClip : -1;
    if (chosen != -1) {
        // The toggle is about the chosen clip alone. If clip 2 plays on start and clip 1 is
        // chosen, it shows off; switching it on makes clip 1 the start clip in place of 2.
        // Switching it off stores -1, for none.
        bool playOnStart = info.playOnStart == chosen;
        // The toggle writes its own label after the knob.
        if (Toggle("Play On Start", &playOnStart, EditorPalette::GetToggleConfig()))
            FrameAnimation_set_play_on_start(context.owner, playOnStart ? chosen : -1);
    }
    bool rewind = info.rewindWhenDisabled != 0;
    if (Toggle("Rewind When Disabled", &rewind, EditorPalette::GetToggleConfig()))
        FrameAnimation_set_rewind_when_disabled(context.owner, rewind ? 1 : 0);
    // These pointers lead into the strings in names, so names must not be changed or resized until
    // the combo has been drawn.
    std::vector<const char*> items;
    for (const std::string& n : names) items.push_back(n.c_str());
    // The combo writes its choice here, while chosen keeps the clip shown before. Comparing the
    // two afterwards means that picking the same clip again sends no command.
    int current = chosen;
    if (ModernCombo("##_Clips", chosen != -1 ? items[size_t(chosen)] : "", &current, items.data(), int(items.size()),
                    false, EditorPalette::GetColor(7), EditorPalette::GetColor(8), EditorPalette::GetColor(9)) &&
        current >= 0 && current < info.clipCount && current != chosen)
        FrameAnimation_sequence_show(context.owner, current);
    ImGui::SameLine();
    if (FramedButton(Format("Preview##%d", index).c_str()) && chosen != -1)
        FrameAnimation_sequence_play(context.owner, chosen);
    ImGui::PopFont();
    EditorUI& ui = EditorUI::Get();
    // The button needs a registered pane for this code. Without one it is greyed out, and the test
    // is repeated at the press.
    const bool editor = ui.HasEditorPaneFactory(MakePaneCode("ANED"));
    if (!editor) ImGui::BeginDisabled();
    if (FramedButton(Format("Edit Clips...##%d", index).c_str(), ImVec2(150, 25)) && editor)
        ui.OpenEditorPane(MakePaneCode("ANED"), context.owner, 0, context.owner);
    if (!editor) ImGui::EndDisabled();
    EndFieldTitle();
    return title;
}

// Fields 0 and 1 are parallel arrays: name i belongs to action list i. Whatever adds or removes a
// row must do so in both, or names would end up beside the wrong lists.
int32_t InspectorPane::DrawActionLibrary(const ClassDescriptor* d, FieldValue* v, int32_t index,
                                         FieldContext context) {
    const int32_t title = DrawFieldTitle(d, v, index);
    if (title == kFieldsRemove || d->Count() < 2) {
        EndFieldTitle();
        return title;
    }
    FieldValue& names = v[0];
    FieldValue& actions = v[1];
    bool changed = false;
    int32_t removed = -1;
    EditorUI& ui = EditorUI::Get();
    const bool editor = ui.HasEditorPaneFactory(MakePaneCode("ACTN"));
    const float avail = ImGui::GetContentRegionAvail().x;
    if (ImGui::BeginTable("actions_table", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders)) {
        ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthFixed, avail * 0.7f);
        ImGui::TableSetupColumn("Action");
        ImGui::TableHeadersRow();
        for (int32_t i = 0; i < names.elementCount && i < actions.elementCount; ++i) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            char buffer[256];
            CopyTextCut(buffer, sizeof buffer, names.value.elements[i].value.text);
            // In ImGui this tiny negative width stretches the input to the right edge of its
            // column.
            ImGui::PushItemWidth(-FLT_MIN);
            const std::string id = Format("##_name_%d", i);
            if (InputTextKeepingWide(id.c_str(), buffer, sizeof buffer)) {
                // The text goes into the array's element, but the mark goes on the array field
                // itself, as the element is part of its value.
                StoreFieldText(names.value.elements[i], buffer);
                names.changed = 1;
                changed = true;
            }
            ProbeItem("input", id);
            ImGui::PopItemWidth();
            ImGui::TableSetColumnIndex(1);
            if (!editor) ImGui::BeginDisabled();
            // Opening a list is not an edit of the library.
            if (FramedButton(Format("Edit...##%d", i).c_str()) && editor)
                ui.OpenEditorPane(MakePaneCode("ACTN"), uint64_t(actions.value.elements[i].value.id), 0, context.owner);
            if (!editor) ImGui::EndDisabled();
            ImGui::SameLine();
            ImGui::SetCursorPosY(ImGui::GetCursorPosY() + ImGui::GetTextLineHeight() * 0.3f);
            if (SmallClose(Format("X_%d", i), true)) removed = i;
        }
        ImGui::EndTable();
    }
    // The press is noted in the loop and carried out after the table, since removing at once would
    // shift rows still to be drawn. Both arrays lose the same row, which keeps the pairs together.
    if (removed >= 0) {
        RemoveElement(names, removed);
        RemoveElement(actions, removed);
        changed = true;
    }
    changed |= PairButtons(names, actions);
    EndFieldTitle();
    return changed ? kFieldsChanged : title;
}

// The last two fields are parallel arrays, drawn as a table of choices, and those before them are
// ordinary rows. With five fields, 0 to 2 are rows, 3 holds the text boxes and 4 the objects.
int32_t InspectorPane::DrawDialogFlow(const ClassDescriptor* d, FieldValue* v, int32_t index, FieldContext context) {
    const int32_t title = DrawFieldTitle(d, v, index);
    const int32_t n = d->Count();
    if (title == kFieldsRemove || n < 2) {
        EndFieldTitle();
        return title;
    }
    bool changed = false;
    for (int32_t i = 0; i < n - 2; ++i) {
        context.index = i;
        changed |= DrawFieldRow(this, d, v, context);
    }
    ImGui::Separator();
    ImGui::TextUnformatted("Choice objects");
    FieldValue& texts = v[n - 2];
    FieldValue& objects = v[n - 1];
    const ImGuiStyle& style = ImGui::GetStyle();
    // Hovered and pressed headers get the colour of the resting one, so they do not light up under
    // the mouse.
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, style.Colors[ImGuiCol_Header]);
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, style.Colors[ImGuiCol_Header]);
    const float avail = ImGui::GetContentRegionAvail().x;
    if (ImGui::BeginTable("choices_table", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders)) {
        ImGui::TableSetupColumn("Text Box",
                                ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoResize |
                                    ImGuiTableColumnFlags_NoSort,
                                avail * 0.5f);
        ImGui::TableSetupColumn("Trigger Reciver", ImGuiTableColumnFlags_NoResize | ImGuiTableColumnFlags_NoSort);
        ImGui::TableHeadersRow();
        for (int32_t i = 0; i < texts.elementCount && i < objects.elementCount; ++i) {
            ImGui::TableNextRow();
            FieldValue* cells[2] = {&texts, &objects};
            for (int column = 0; column < 2; ++column) {
                ImGui::TableSetColumnIndex(column);
                FieldValue& element = cells[column]->value.elements[i];
                int64_t slot = element.value.id;
                FieldContext c = context;
                // Gives each cell its own index, apart from the ordinary rows above: with five
                // fields, column 1 and row 3 it is (3 + 1) * 256 + 3 = 1027. This holds for up to
                // 256 rows; row 256 of the first column would equal row 0 of the second.
                c.index = (n - 2 + column) * 256 + i;
                if (Display_ObjectReference(nullptr, &slot, Object_get_name(uint64_t(slot)), false, -1.0f, false, c)) {
                    element.value.id = slot;
                    cells[column]->changed = 1;
                    changed = true;
                }
            }
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleColor(2);
    changed |= PairButtons(texts, objects);
    ImGui::Separator();
    EditorUI& ui = EditorUI::Get();
    const bool editor = ui.HasEditorPaneFactory(MakePaneCode("DGFL"));
    if (!editor) ImGui::BeginDisabled();
    // Besides the owner this passes the component's index, where the clip and action editors are
    // opened with 0 in that place.
    if (FramedButton(Format("Edit...##%d", index).c_str(), ImVec2(150, 25)) && editor)
        ui.OpenEditorPane(MakePaneCode("DGFL"), context.owner, index, context.owner);
    if (!editor) ImGui::EndDisabled();
    EndFieldTitle();
    return changed ? kFieldsChanged : title;
}

// Points are added and removed by Path commands, not by editing v, so the title's result is
// returned as it is. The table shows the points but offers no editing of their names.
int32_t InspectorPane::DrawPath(const ClassDescriptor* d, FieldValue* v, int32_t index, FieldContext context) {
    const int32_t title = DrawFieldTitle(d, v, index);
    if (title == kFieldsRemove || d->Count() < 1) {
        EndFieldTitle();
        return title;
    }
    FieldValue& points = v[0];
    // The count is taken once, so the rows, the limits and the "-" button agree within a frame.
    // With two points the close buttons and "-" are disabled; with three, one can go.
    const int32_t count = points.elementCount;
    // A path keeps two points at least.
    const bool canRemove = count >= 3;
    int32_t removed = -1;
    if (ImGui::BeginTable("spline_table", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders)) {
        ImGui::TableSetupColumn("Index", ImGuiTableColumnFlags_WidthFixed, 40.0f);
        ImGui::TableSetupColumn("Name");
        ImGui::TableSetupColumn("");
        ImGui::TableHeadersRow();
        for (int32_t i = 0; i < count; ++i) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            ImGui::Text("%d:", i);
            ImGui::TableSetColumnIndex(1);
            ImGui::TextUnformatted(FieldText(points.value.elements[i]));
            ImGui::TableSetColumnIndex(2);
            if (SmallClose(Format("X_%d", i), canRemove)) removed = i;
        }
        ImGui::EndTable();
    }
    if (removed >= 0) Path_remove_point(context.owner, index, removed);
    // As in PairButtons, one entry of the capacity stays free: with 16, the fifteenth point is the
    // last that can be added.
    if (Button("+", ImVec2(25, 25), count + 1 < points.capacity)) Path_add_point(context.owner, index);
    ImGui::SameLine();
    // Removes the last point, whose index is count - 1. As canRemove asks for three points, that
    // index is at least 2 here.
    if (Button("-", ImVec2(25, 25), canRemove)) Path_remove_point(context.owner, index, count - 1);
    EndFieldTitle();
    return title;
}

} // namespace PL
