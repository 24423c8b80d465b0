/*
 * Draws the editor window for one root action sequence: a table of its actions and, when switched
 * on, a node graph of the whole action tree beside it. BeginPane places and titles the window,
 * then UpdatePane draws the graph, the tables and the toolbar. Picking a node stores its sequence
 * and index, which choose the second table and the highlighted row. Table rows only note what the
 * user asked for, and ApplyTableChanges carries it out after the rows are drawn. Layout, scroll
 * and navigation wait as request flags until the step that handles them.
 */
#include "editor/ui/ActionEditorPane.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "editor/core/ActionCommands.h"
#include "editor/core/ObjectCommands.h"
#include "editor/core/InspectorCommands.h"
#include "editor/core/PlayCommands.h"
#include "editor/ui/EditorPalette.h"
#include "editor/ui/FieldTable.h"
#include "editor/ui/UiProbe.h"
#include "editor/ui/VariableField.h"
#include "editor/ui/imgui_plotloom.h"
#include "engine/actions/Action.h"
#include "engine/actions/ActionSequence.h"
#include "engine/core/Log.h"
#include "engine/media/UIRenderer.h"
#include "engine/scene/GameObject.h"

namespace PL {

namespace {
constexpr const char* kGlyphClock = "\xef\x80\x97";     // U+F017: the sequence waits
constexpr const char* kGlyphArrowDown = "\xef\x81\xa3"; // U+F063: it goes on at once

// The info starts zeroed, so a lookup that fills in nothing gives an empty name. The result is a
// copy and does not depend on how long the command keeps its text.
std::string ObjectName(uint64_t object) {
    GameObjectInfo info{};
    Object_get_info(object, &info);
    return info.name ? info.name : "";
}

// The action trees as the action commands give them. Each sequence's view
// is asked for once a frame: every ask rebuilds it.
class CommandTree : public ActionTreeSource {
public:
    // A null answer is stored as well, so an unknown sequence is also asked for just once. The map
    // is mutable because the lookups are const. It holds bare pointers and frees none of them.
    ActionFieldSet* View(uint64_t sequence) const {
        auto it = m_views.find(sequence);
        if (it == m_views.end()) it = m_views.emplace(sequence, Action_get_fields(sequence)).first;
        return it->second;
    }
    // A missing view or a negative count reads as an empty sequence.
    int32_t ActionCount(uint64_t sequence) const override {
        const ActionFieldSet* view = View(sequence);
        return view ? std::max(view->count, 0) : 0;
    }
    std::vector<ChildList> ChildLists(uint64_t sequence, int32_t index) const override {
        std::vector<ChildList> lists;
        const ActionFieldSet* view = View(sequence);
        if (!view || index < 0 || index >= view->count || !view->classes[index] || !view->fields[index]) return lists;
        const ClassDescriptor* d = view->classes[index]->descriptor;
        // Gives one entry for each field that holds an action list, in field order. A class with a
        // number field and two such lists yields two entries; a class without a descriptor yields
        // none.
        for (int32_t f = 0; d && f < d->Count(); ++f)
            if (d->fields[f].kind == FieldKind::ACTION_OBJECT)
                lists.push_back({d->fields[f].label ? d->fields[f].label : "", uint64_t(view->fields[index][f].value.id)});
        return lists;
    }

private:
    mutable std::unordered_map<uint64_t, ActionFieldSet*> m_views;
};

// A text the text window gives back for a field of an action: written into
// that action as one change, though the pane may show other rows by then.
void ApplyActionText(uint64_t sequence, int32_t index, const ClassDescriptor* d, int32_t field, int32_t element,
                     const char* text) {
    // The view is fetched afresh because the edit may end long after the row was drawn. The text
    // is stored only if the index is still in range and the action there has the same class
    // descriptor as when the edit began. The range test has to come before the arrays are read.
    ActionFieldSet* view = Action_get_fields(sequence);
    if (!view || index < 0 || index >= view->count || !view->classes[index] || view->classes[index]->descriptor != d ||
        !view->fields[index] || !d || field < 0 || field >= d->Count()) {
        PL_LOG("A text edit ended after its action left sequence %llu; the text was dropped",
               static_cast<unsigned long long>(sequence));
        return;
    }
    if (StoreCommittedText(view->fields[index][field], element, text)) Action_set_fields(view, sequence);
}

// Only paints. The canvas learns about a pin from PinRect and PinPivotRect, so DrawNode has to
// pass this function the same corners as the pivot rectangle, or links would end beside the
// square.
void Square(const ImVec2& min, const ImVec2& max, const ImVec4& colour) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImU32 c = ImGui::ColorConvertFloat4ToU32(colour);
    dl->AddRectFilled(min, max, c, 4.0f);
    dl->AddRect(min, max, c, 4.0f, ImDrawFlags_RoundCornersAll, 1.0f);
}
} // namespace

// The title is left empty on purpose: BeginPane builds it on the first frame.
ActionEditorPane::ActionEditorPane(uint64_t rootSequence, uint64_t object)
    : Pane(MakePaneCode("ACTN"), "", true), rootSequence(rootSequence), object(object) {
    editKey = rootSequence;
}

// The navigation flag lasts for one frame of the pane: BeginPane uses it to work out the cascade
// position, DrawNodeView to bring the nodes into view, and UpdatePane then clears it.
void ActionEditorPane::RequestFocus() {
    navigateRequest = true;
    focusRequested = true;
}

ImVec4 ActionEditorPane::RowColour(uint32_t c, bool dark) {
    float v[3] = {float(c & 255) / 256.0f, float((c >> 4) & 255) / 256.0f, float((c >> 6) & 255) / 256.0f};
    for (float& x : v) {
        if (dark) {
            // Darkens the colour so that light text stays readable on it. 0.75 becomes 0.5625,
            // while 0.9 is halved first and becomes about 0.2, so no channel ends above 0.64.
            const float y = x > 0.8f ? x * 0.5f : x;
            x = y * y;
        } else {
            // Moves the colour three quarters of the way to white for dark text: 0 becomes 0.75
            // and 0.5 becomes 0.875.
            x = (x + 3.0f) * 0.25f;
        }
    }
    return ImVec4(v[0], v[1], v[2], 1.0f);
}

ImVec2 ActionEditorPane::CascadePosition(const ImVec2* previous, const ImVec2& display) {
    // Each window opens 50 right of and 75 below the one before: after (50, 75) comes (100, 150).
    // A window that would pass the bottom goes to the top but keeps its x, and one that would pass
    // the right edge starts again at (0, 0). The right edge is tested last, so it overrides the
    // other.
    ImVec2 p = previous ? ImVec2(previous->x + 50, previous->y + 75) : ImVec2(50, 75);
    if (p.y + kHeight > display.y) p.y = 0;
    if (p.x + kNarrowWidth > display.x) p = ImVec2(0, 0);
    return p;
}

bool ActionEditorPane::HasLeftScene() const { return !Action_sequence_is_in_open_scene(rootSequence, object); }

void ActionEditorPane::BeginPane(StageView&) {
    ImVec2 position(0, 0);
    if (navigateRequest) {
        std::vector<Pane*> panes;
        EditorUI::Get().FindPanes(MakePaneCode("ACTN"), panes);
        // From the pane opened before this one.
        const ImVec2* previous = nullptr;
        // Writing i + 1 < size() avoids size() - 1, which would wrap round for an empty list. For
        // the first pane previous stays null and the cascade starts at its default. The cast
        // relies on the "ACTN" code being used by this class alone.
        for (size_t i = 0; i + 1 < panes.size(); ++i)
            if (panes[i + 1] == this) previous = &static_cast<ActionEditorPane*>(panes[i])->cascade;
        cascade = CascadePosition(previous, ImGui::GetIO().DisplaySize);
        position = cascade;
    }
    DockSpace* dock = DockSpace::Current();
    if (dock) dock->SetNextWindowDock(DockSpace::NextDock::FirstUse);
    // Position and size count only when ImGui first sees the window, so a later focus request
    // recomputes the cascade without moving a window the user has placed.
    ImGui::SetNextWindowPos(position, ImGuiCond_FirstUseEver, ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(kNarrowWidth, kHeight), ImGuiCond_FirstUseEver);
    // Built once, while the title is empty, so renaming the object later does not change it here.
    if (title.empty()) {
        // Shown: the object's name and the sequence id cut to 32 bits, as
        // authors know it; the full id after "###" keeps panes apart.
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, "Action Editor -  %s##%d###ActionEditor_%" PRIu64,
                      ObjectName(object).c_str(), int32_t(rootSequence), rootSequence);
        title = buffer;
    }
    m_visible = BeginEditorWindow(dock, ImGuiWindowFlags_NoSavedSettings);
}

void ActionEditorPane::UpdatePane(StageView&) {
    // A hidden pane drops the navigation request, so it does not act on an old one when it is
    // shown again.
    if (!m_visible) {
        navigateRequest = false;
        return;
    }
    const float top = ImGui::GetCursorPosY();
    // While a game runs the list is shown, not edited: the current root is
    // the game's, and an edit would reach the editor's scene unrecorded.
    const bool readOnly = Player_is_running();
    if (nodeViewShown) {
        DrawNodeView();
        // The graph's child window has moved the cursor below itself, so the saved top brings the
        // list up beside it. With 1000 pixels free and a ratio of 0.6 the list starts at x = 600.
        ImGui::SetCursorPos(ImVec2(ImGui::GetContentRegionAvail().x * viewRatio, top));
        if (ImGui::BeginChild("ActionList_Child", ImVec2(ImGui::GetContentRegionAvail().x, ImGui::GetWindowHeight() - 110))) {
            if (ImGui::CollapsingHeader("Root Action List", ImGuiTreeNodeFlags_DefaultOpen)) {
                ImGui::BeginDisabled(readOnly);
                DrawActionTable(rootSequence);
                ImGui::EndDisabled();
            }
            if (ImGui::CollapsingHeader("Action List of Selected", ImGuiTreeNodeFlags_DefaultOpen) &&
                selectedList != uint64_t(-1)) {
                // Both tables build their ID from this pane's address and may even show the same
                // sequence, when a root action is selected. The extra scope keeps their widgets
                // apart.
                ImGui::PushID("selected");
                ImGui::BeginDisabled(readOnly);
                DrawActionTable(selectedList);
                ImGui::EndDisabled();
                ImGui::PopID();
            }
        }
        // ImGui wants EndChild whatever BeginChild returned, so this stands outside the if.
        ImGui::EndChild();
    } else {
        if (ImGui::BeginChild("ActionList_Child",
                              ImVec2(ImGui::GetContentRegionAvail().x, ImGui::GetWindowHeight() - 100))) {
            ImGui::BeginDisabled(readOnly);
            DrawActionTable(rootSequence);
            ImGui::EndDisabled();
        }
        ImGui::EndChild();
    }

    ActionMenuList menu{nullptr, nullptr, 0};
    Action_get_menu_list(&menu);
    // A list without names or codes counts as empty. The first action type becomes the default
    // while addType is still -1; with an empty list it stays -1 and the add button does nothing.
    const int32_t count = menu.names && menu.codes ? int32_t(menu.count) : 0;
    if (addType == -1 && count > 0) addType = int32_t(menu.codes[0]);

    if (nodeViewShown) {
        if (ImGui::SmallButton(">>")) {
            nodeViewShown = false;
            relayoutRequest = true;
            ImGui::SetWindowSize(ImVec2(kNarrowWidth, kHeight));
        }
    } else if (ImGui::SmallButton("<<")) {
        // The graph itself appears on the next frame, as its place in this one has already passed.
        // The layout request waits for that frame.
        nodeViewShown = true;
        relayoutRequest = true;
        ImGui::SetWindowSize(ImVec2(kWideWidth, kHeight));
    }
    UiProbe::Record("button", "Node View", ImGui::GetItemID(), ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Node View");
    if (nodeViewShown) {
        ImGui::SameLine();
        ImGui::SetNextItemWidth(150);
        ImGui::SliderFloat("##view_ratio", &viewRatio, 0.1f, 1.0f, "View Ratio: %.2f");
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(readOnly);
    // The list may be shorter than when the index was chosen. The inner max gives an empty list
    // the range 0 to 0, since clamp needs a lower bound that is not above the upper one.
    comboIndex = std::clamp(comboIndex, 0, std::max(count - 1, 0));
    int chosen = comboIndex;
    ImGui::SetNextItemWidth(200);
    if (ModernCombo("##_actions_combo", count > 0 ? menu.names[comboIndex] : "", &chosen, menu.names, count, false,
                    EditorPalette::GetColor(7), EditorPalette::GetColor(8), EditorPalette::GetColor(9)) &&
        chosen >= 0 && chosen < count) {
        comboIndex = chosen;
        addType = int32_t(menu.codes[chosen]);
    }
    ImGui::SameLine();
    if (FramedButton("Add Action") && addType != -1) {
        // Always the root sequence, whatever list the node view selected.
        Action_add(uint32_t(addType), rootSequence);
        RequestFocus();
    }
    ImGui::EndDisabled();
    navigateRequest = false;
}

// ---------------------------------------------------------------- Table

void ActionEditorPane::AcceptRowDrop(int32_t at, TableChanges& changes) {
    // Only notes the drop; ApplyTableChanges performs it once the rows are drawn. The size is
    // checked before the bytes are copied into the payload struct. The payload names its source
    // sequence, so a row can come from another table.
    if (!ImGui::BeginDragDropTarget()) return;
    if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(kActionRowPayload);
        payload && payload->DataSize == int(sizeof(ActionRowPayload))) {
        std::memcpy(&changes.dropped, payload->Data, sizeof(ActionRowPayload));
        changes.drop = true;
        changes.dropAt = at;
    }
    ImGui::EndDragDropTarget();
}

void ActionEditorPane::ApplyTableChanges(ActionFieldSet* view, uint64_t sequence, const TableChanges& c) {
    // An unknown sequence takes nothing, nor one shown while a game runs (a
    // drop still reaches a greyed field).
    if (!view || Player_is_running()) return;
    // Field edits go first, while the view still matches the order of the actions; a move or
    // delete before them would shift the indexes.
    if (c.fieldsChanged) Action_set_fields(view, sequence);
    if (c.drop) {
        // The payload's index counts in the source sequence and dropAt in this one, so moving
        // between two sequences needs both ids.
        if (c.dropped.sequence == sequence) Action_move(c.dropped.index, c.dropAt, sequence);
        else Action_move_to_another_sequence(c.dropped.sequence, c.dropped.index, sequence, c.dropAt);
    }
    // At most one of these runs in a pass, and a delete wins over a paste or a duplicate. Only
    // these three ask for focus; a field edit or a drop alone returns before that.
    if (c.remove >= 0) Action_delete(c.remove, sequence);
    else if (c.paste >= 0) Action_paste(c.paste, sequence);
    else if (c.duplicate >= 0) Action_duplicate(c.duplicate, sequence);
    else return;
    RequestFocus();
}

void ActionEditorPane::DrawActionTable(uint64_t sequence) {
    ActionFieldSet* view = Action_get_fields(sequence);
    const int32_t count = view ? std::max(view->count, 0) : 0;
    char id[64];
    std::snprintf(id, sizeof id, "inspector_table_%" PRIxPTR, reinterpret_cast<uintptr_t>(this));
    const ImVec4 text = ImGui::GetStyle().Colors[ImGuiCol_Text];
    // The theme is judged by its text colour: white text sums to 3 and means a dark theme, black
    // text sums to 0 and means a light one.
    const bool dark = text.x + text.y + text.z > 0.8f;
    // The loop reads the view by index, so anything that adds, removes or moves actions waits here
    // until the table is finished.
    TableChanges deferred;
    if (ImGui::BeginTable(id, 1, ImGuiTableFlags_RowBg)) {
        for (int32_t i = 0; i < count; ++i) {
            // Asked again for this row: the options of a field that follow
            // the action's own target are then this action's, not the last
            // row's of its class.
            const ActionClassInfo* info = Action_get_class_info(i, sequence);
            FieldValue* fields = view->fields[i];
            // A row is left out when its class no longer matches the view or it has no fields. The
            // index still advances, so the other rows keep their true positions for edits and
            // drops.
            if (!info || info != view->classes[i] || !fields) continue;
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            // The group turns the whole row into a single item, which the drag source, the drop
            // target and the context menu further down all act on.
            ImGui::BeginGroup();
            const ClassDescriptor* d = info->descriptor;
            ImVec4 colour = RowColour(d ? d->classCode : 0, dark);
            // Marks the action of the selected node. The scroll request is cleared by the first
            // table that shows this row, so the list jumps once and the user can scroll freely
            // afterwards. The root table is drawn first and takes it when the selected action is
            // in the root sequence.
            if (nodeViewShown && sequence == selectedList && i == selectedIndex) {
                colour = ImGui::GetStyle().Colors[ImGuiCol_HeaderActive];
                if (scrollRequest) {
                    ImGui::SetScrollHereY(0.5f);
                    scrollRequest = false;
                }
            }
            ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, ImGui::ColorConvertFloat4ToU32(colour));
            ImGui::PushID(fields);
            char note[16];
            std::snprintf(note, sizeof note, "%d", i);
            // The callback copies the sequence, index and descriptor, since the text may come back
            // after this row is gone. ApplyActionText checks those three before it writes.
            const FieldTextTarget texts([sequence, i, d](int32_t field, int32_t element, const char* typed) {
                ApplyActionText(sequence, i, d, field, element, typed);
            });
            const int32_t result = DrawFieldTable(this, d, fields, i, FieldContext{object, i, note, 2});
            // DrawFieldTable reports 1 for edited fields and 2 for a request to delete the action.
            if (result == 1) deferred.fieldsChanged = true;
            if (result == 2) deferred.remove = i;
            ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
            ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyle().Colors[ImGuiCol_WindowBg]);
            char rowId[64];
            // The button's label carries only the address of the class info, so the sequence and
            // index are needed to tell apart two rows of the same class.
            std::snprintf(rowId, sizeof rowId, "%" PRIu64 "_%d", sequence, i);
            ImGui::PushID(rowId);
            // Category 2 actions keep their wait choice in the first field: set shows the clock,
            // clear shows the arrow, and the button toggles it. For the others the glyph is fixed,
            // a clock for category 0 and an arrow otherwise, and the button is greyed.
            const bool waitFlag = info->category == 2;
            const int glyph = waitFlag ? (fields[0].value.b ? 0 : 1) : int(info->category == 0 ? 0 : 1);
            const ImGuiStyle& style = ImGui::GetStyle();
            // Measured with the clock whichever glyph is drawn, so the buttons of all rows start
            // at the same x.
            const float width = ImGui::CalcTextSize("").x + 2 * style.FramePadding.x + ImGui::CalcTextSize(kGlyphClock).x;
            ImGui::SameLine(ImGui::GetWindowWidth() - width - style.ItemSpacing.x - style.WindowPadding.x);
            if (!waitFlag) ImGui::BeginDisabled();
            ImGui::PushFont(GetFont(Font::Small));
            char label[64];
            std::snprintf(label, sizeof label, "%s##_%p", glyph == 0 ? kGlyphClock : kGlyphArrowDown,
                          static_cast<const void*>(info));
            if (FramedButton(label) && waitFlag) {
                fields[0].value.b = fields[0].value.b ? 0 : 1;
                // Two marks are needed: this one on the field itself, and fieldsChanged so that
                // ApplyTableChanges writes the view back.
                fields[0].changed = 1;
                deferred.fieldsChanged = true;
            }
            UiProbe::Record("wait", "wait#" + std::to_string(sequence) + "_" + std::to_string(i), ImGui::GetItemID(),
                            ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
            ImGui::PopFont();
            if (!waitFlag) ImGui::EndDisabled();
            ImGui::PopID();
            ImGui::PopStyleColor(2);
            ImGui::PopID();
            ImGui::EndGroup();
            UiProbe::Record("row", "row#" + std::to_string(sequence) + "_" + std::to_string(i), ImGui::GetItemID(),
                            ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
            // A group has no ID of its own, and ImGui accepts such an item as a drag source only
            // with the AllowNullID flag.
            if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoPreviewTooltip |
                                           ImGuiDragDropFlags_SourceNoDisableHover |
                                           ImGuiDragDropFlags_SourceNoHoldToOpenOthers |
                                           ImGuiDragDropFlags_SourceAllowNullID)) {
                const ActionRowPayload payload{sequence, i};
                // ImGui copies the bytes, so the payload can be a local variable.
                ImGui::SetDragDropPayload(kActionRowPayload, &payload, sizeof payload);
                ImGui::EndDragDropSource();
            }
            // The drop is applied after the rows, with the other structural changes.
            AcceptRowDrop(i, deferred);
            char menu[48];
            std::snprintf(menu, sizeof menu, "##_CopyActionMenu_%d", i);
            if (ImGui::BeginPopupContextItem(menu)) {
                // Copying leaves the sequence as it is and can run at once. Paste and duplicate
                // add an action, so they are noted for after the loop.
                if (ImGui::MenuItem("Copy Action")) Action_copy(i, sequence);
                UiProbe::Record("menu", "Copy Action", ImGui::GetItemID(),
                                ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
                if (ImGui::MenuItem("Paste Action", nullptr, false, Action_has_clipboard())) deferred.paste = i;
                UiProbe::Record("menu", "Paste Action", ImGui::GetItemID(),
                                ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
                if (ImGui::MenuItem("Duplicate Action")) deferred.duplicate = i;
                UiProbe::Record("menu", "Duplicate Action", ImGui::GetItemID(),
                                ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
                ImGui::EndPopup();
            }
        }
        ImGui::EndTable();
    }
    ApplyTableChanges(view, sequence, deferred);

    // The free area below the rows: drops append, paste appends.
    const ImVec2 rest = ImGui::GetContentRegionAvail();
    // The minimum size leaves something to drop on or right-click even when the rows fill the
    // window.
    ImGui::Dummy(ImVec2(std::max(rest.x, 1.0f), std::max(rest.y, 20.0f)));
    UiProbe::Record("free", "free#" + std::to_string(sequence), ImGui::GetItemID(),
                    ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    TableChanges end;
    // Passing the row count as the target puts the action after the last one: with three rows it
    // lands at index 3.
    AcceptRowDrop(count, end);
    ApplyTableChanges(view, sequence, end);
    if (ImGui::BeginPopupContextItem("##_CopyActionMenu_End")) {
        // Copy and duplicate need a row, so below the rows they are shown greyed and only paste
        // can be used.
        ImGui::MenuItem("Copy Action", nullptr, false, false);
        if (ImGui::MenuItem("Paste Action", nullptr, false, Action_has_clipboard()) && view)
            Action_paste(count, sequence);
        ImGui::MenuItem("Duplicate Action", nullptr, false, false);
        ImGui::EndPopup();
    }
}

// ---------------------------------------------------------------- Node view

void ActionEditorPane::DrawNode(const ActionNode& node, const ActionFieldSet* view) {
    // Lays the node out from top to bottom: space for the input pin, name, description, list pins,
    // space for the output pin. One colour serves the border, the pin squares and, in
    // DrawNodeView, the links that belong to the node.
    const ImVec4 colour(node.color[0], node.color[1], node.color[2], node.color[3]);
    canvas.PushNodeBorderColor(colour);
    canvas.BeginNode(node.nodeId);
    // The canvas keeps the selection and this copies it for the tables. It acts only when the
    // selection differs from the stored one; otherwise the list would be scrolled back on every
    // frame.
    if (canvas.IsNodeSelected(node.nodeId) && !(selectedList == node.sequence && selectedIndex == node.index)) {
        selectedList = node.sequence;
        selectedIndex = node.index;
        scrollRequest = true;
    }
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 4));
    // A missing view, an index past its end or an action without a class leaves the descriptor
    // null, and the node is drawn with an empty name.
    const ClassDescriptor* d = view && node.index < view->count && view->classes[node.index]
                                   ? view->classes[node.index]->descriptor
                                   : nullptr;
    const char* name = d && d->displayName ? d->displayName : "";
    const char* description = Action_get_description(node.index, node.sequence);
    // The node's width from the last frame; at least the content's minimum.
    const float padding = nodes::NodeCanvas::kNodePadding;
    const float lastWidth = canvas.GetNodeSize(node.nodeId).x;
    ImFont* small = GetFont(Font::Small);
    const float smallSize = small ? small->FontSize : ImGui::GetFontSize();
    // The width must hold the widest text. A list pin needs its label plus a gap of 4 and a square
    // of 12, so a label of 170 asks for 186; shorter texts fall back to 160.
    float contentWidth = std::max({160.0f, ImGui::CalcTextSize(name).x,
                                   description && small ? small->CalcTextSizeA(smallSize, FLT_MAX, 0, description).x : 0.0f});
    for (const ActionNodePin& pin : node.listPins)
        contentWidth = std::max(contentWidth, (small ? small->CalcTextSizeA(smallSize, FLT_MAX, 0, pin.label.c_str()).x
                                                     : 0.0f) + 4 + 12);
    const float width = std::max(contentWidth, lastWidth - 2 * padding);
    const float nodeWidth = width + 2 * padding;
    const ImVec2 origin = ImGui::GetCursorScreenPos();

    // Input pin: a square centred 20 px above the node.
    ImGui::Dummy(ImVec2(12, 12));
    const ImVec2 inMin = ImGui::GetItemRectMin();
    // Centres the 12-pixel square on the node, counted from the content's left edge. With a
    // padding of 8 and a node width of 200, the content is 184 wide and the offset is 86, so the
    // square covers 86 to 98 around the middle at 92.
    const ImVec2 pivotOffset(nodeWidth * 0.5f - 10 - padding + 4, -20);
    canvas.PushStyleVar(nodes::StyleVar::PinCorners, 12.0f);
    canvas.PushStyleVar(nodes::StyleVar::PinArrowSize, 10.0f);
    canvas.PushStyleVar(nodes::StyleVar::PinArrowWidth, 10.0f);
    canvas.PushStyleVar(nodes::StyleVar::PinRadius, 0.0f);
    canvas.BeginPin(node.inputPin, nodes::PinKind::Input);
    // The pin's own rectangle stays on the space reserved inside the node, while the pivot, where
    // links attach, and the painted square sit 20 pixels higher.
    canvas.PinRect(inMin, ImVec2(inMin.x + 12, inMin.y + 12));
    const ImVec2 inPivot(inMin.x + pivotOffset.x, inMin.y + pivotOffset.y);
    canvas.PinPivotRect(inPivot, ImVec2(inPivot.x + 12, inPivot.y + 12));
    canvas.EndPin();
    // The count must equal the number of pushes above; the same holds for the other two pin
    // blocks.
    canvas.PopStyleVar(4);
    Square(inPivot, ImVec2(inPivot.x + 12, inPivot.y + 12), colour);

    // The class name, and the description under it, centred.
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    const float nameWidth = ImGui::CalcTextSize(name).x;
    ImGui::SetCursorScreenPos(ImVec2(origin.x + (width - nameWidth) * 0.5f, ImGui::GetCursorScreenPos().y));
    ImGui::TextUnformatted(name);
    if (description) {
        ImGui::PushFont(small);
        const float w = ImGui::CalcTextSize(description).x;
        ImGui::SetCursorScreenPos(ImVec2(origin.x + (width - w) * 0.5f, ImGui::GetCursorScreenPos().y));
        ImGui::TextUnformatted(description);
        ImGui::PopFont();
    }
    // List pins: labels right-aligned, their squares at the right edge.
    ImGui::PushFont(small);
    for (const ActionNodePin& pin : node.listPins) {
        const float y = ImGui::GetCursorScreenPos().y;
        const float labelWidth = ImGui::CalcTextSize(pin.label.c_str()).x;
        // Counts back from the right edge. For a width of 184 and a label of 60 the text covers
        // 108 to 168, and after the gap of 4 the square fills 172 to 184.
        ImGui::SetCursorScreenPos(ImVec2(origin.x + width - 12 - 4 - labelWidth, y));
        ImGui::TextUnformatted(pin.label.c_str());
        ImGui::SameLine(0, 4);
        ImGui::Dummy(ImVec2(12, 12));
        const ImVec2 pMin = ImGui::GetItemRectMin(), pMax(pMin.x + 12, pMin.y + 12);
        canvas.PushStyleVar(nodes::StyleVar::PinCorners, 12.0f);
        canvas.PushStyleVar(nodes::StyleVar::PinArrowSize, 0.0f);
        canvas.PushStyleVar(nodes::StyleVar::PinArrowWidth, 10.0f);
        canvas.PushStyleVar(nodes::StyleVar::PinRadius, 0.0f);
        canvas.BeginPin(pin.id, nodes::PinKind::Output);
        // Unlike the input and output pins, a list pin uses one rectangle for both, so links leave
        // from the square inside the node.
        canvas.PinRect(pMin, pMax);
        canvas.PinPivotRect(pMin, pMax);
        canvas.EndPin();
        canvas.PopStyleVar(4);
        Square(pMin, pMax, colour);
    }
    ImGui::PopFont();
    ImGui::PopStyleColor();

    // Output pin: a square centred 20 px below the node.
    ImGui::SetCursorScreenPos(ImVec2(origin.x, ImGui::GetCursorScreenPos().y));
    ImGui::Dummy(ImVec2(12, 12));
    const ImVec2 outMin = ImGui::GetItemRectMin();
    canvas.PushStyleVar(nodes::StyleVar::PinCorners, 12.0f);
    canvas.PushStyleVar(nodes::StyleVar::PinArrowSize, 0.0f);
    canvas.PushStyleVar(nodes::StyleVar::PinArrowWidth, 10.0f);
    canvas.PushStyleVar(nodes::StyleVar::PinRadius, -5.0f);
    canvas.BeginPin(node.outputPin, nodes::PinKind::Output);
    canvas.PinRect(outMin, ImVec2(outMin.x + 12, outMin.y + 12));
    // Takes the horizontal offset of the input pin, which puts the two squares exactly above one
    // another.
    const ImVec2 outPivot(outMin.x + pivotOffset.x, outMin.y + 20);
    canvas.PinPivotRect(outPivot, ImVec2(outPivot.x + 12, outPivot.y + 12));
    canvas.EndPin();
    canvas.PopStyleVar(4);
    Square(outPivot, ImVec2(outPivot.x + 12, outPivot.y + 12), colour);
    // Keep the node as wide as its content.
    ImGui::SetCursorScreenPos(ImVec2(origin.x + width, outMin.y));
    // Moving the cursor alone does not extend the node's bounds; an item has to be placed there,
    // even one of zero width.
    ImGui::Dummy(ImVec2(0, 12));
    ImGui::PopStyleVar();
    canvas.EndNode();
    canvas.PopNodeBorderColor();
}

void ActionEditorPane::DrawNodeView() {
    const std::string name = ObjectName(object);
    ImGui::SetCursorPosX(0);
    char id[512];
    std::snprintf(id, sizeof id, "%s_%" PRIu64, name.c_str(), rootSequence);
    // Leaves a small gap before the list. The minimum of 1 matters because BeginChild reads a
    // width of zero or less as the remaining space.
    const float width = ImGui::GetContentRegionAvail().x * viewRatio - ImGui::GetStyle().FramePadding.x;
    if (ImGui::BeginChild(id, ImVec2(std::max(width, 1.0f), ImGui::GetWindowHeight() - 110))) {
        std::snprintf(id, sizeof id, "Node Action Canvas -  %s##%d", name.c_str(), int32_t(rootSequence));
        canvas.Begin(id, ImVec2(0, 0));
        canvas.PushStyleVar(nodes::StyleVar::SourceDirection, ImVec2(0, -1));
        canvas.PushStyleVar(nodes::StyleVar::TargetDirection, ImVec2(0, -1));
        canvas.PushStyleVar(nodes::StyleVar::LinkStrength, 0.0f);
        canvas.PushStyleVar(nodes::StyleVar::PinBorderWidth, 1.0f);
        canvas.PushStyleVar(nodes::StyleVar::PinRadius, 5.0f);
        // A new tree for each frame keeps its stored views from outliving the frame, so edits made
        // in the tables show up on the next one.
        const CommandTree tree;
        nodeRecords = BuildActionNodes(tree, rootSequence);
        // All nodes are submitted before the links, so both pins of a link are already declared in
        // this frame when Link names them.
        for (const ActionNode& node : nodeRecords) DrawNode(node, tree.View(node.sequence));
        for (const ActionNode& node : nodeRecords)
            for (const ActionNodeLink& link : node.links)
                canvas.Link(link.id, link.b, link.a, ImVec4(node.color[0], node.color[1], node.color[2], node.color[3]),
                            3.0f);
        // Runs after the nodes are drawn because the layout works from their measured sizes.
        // LayoutNodes reaches the canvas only through the two callbacks, one reading a size and
        // one setting a position.
        if (relayoutRequest)
            LayoutNodes(
                nodeRecords,
                [this](uint64_t nodeId) {
                    const ImVec2 s = canvas.GetNodeSize(nodeId);
                    return std::array<float, 2>{s.x, s.y};
                },
                [this](uint64_t nodeId, float x, float y) { canvas.SetNodePosition(nodeId, ImVec2(x, y)); });
        // Freshly laid out nodes are brought into view, as a focus request does.
        if (relayoutRequest) canvas.NavigateToContent();
        relayoutRequest = false;
        // Matches the five pushes after Begin and must come before End.
        canvas.PopStyleVar(5);
        if (navigateRequest) canvas.NavigateToContent();
        canvas.End();
    }
    ImGui::EndChild();
}

} // namespace PL
