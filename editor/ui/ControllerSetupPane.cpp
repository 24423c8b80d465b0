/*
 * Draws a dockable pane that lists the project's virtual buttons or axes and sends edits to the
 * controller command functions. BeginPane opens the window and records whether it shows;
 * UpdatePane then draws the picture, the tabs, the list of the chosen tab and the add button.
 * DrawList reads the items afresh each frame, lets the widgets alter local copies and sends a copy
 * back only when a widget reports a change. Whatever is changed, added or removed makes UpdatePane
 * save the project once in that frame. m_focusItem carries a new item's id into the next frame.
 */
#include "editor/ui/ControllerSetupPane.h"

#include <imgui.h>

#include <cstdio>
#include <string>

#include "editor/core/ControllerCommands.h"
#include "editor/core/PlayCommands.h"
#include "editor/ui/EditorPalette.h"
#include "editor/ui/UiProbe.h"
#include "editor/ui/WideText.h"
#include "editor/ui/imgui_plotloom.h"
#include "engine/media/UIRenderer.h"
#include "engine/scene/InputManager.h"

namespace PL {

namespace {
const char* const kControllerNames[] = {"1", "2", "3", "4"};
constexpr int kControllerIcon = 9;

// The format takes exactly one integer, and the result is cut at 63 characters. Id("X##%d", 3)
// gives "X##3", of which ImGui shows only the "X" but uses the whole as the id.
std::string Id(const char* format, int32_t i) {
    char text[64];
    std::snprintf(text, sizeof text, format, i);
    return text;
}

// Needs an open table: it starts a row, writes the text in the first column and leaves the cursor
// in the second for the caller's widget.
void Label(const char* text) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text);
    ImGui::TableNextColumn();
}

// A multi-choice over the names, one bit each; true when the mask changed.
bool MaskCombo(const std::string& id, uint64_t* mask, const char* const* names, uint32_t count) {
    // The widget works on one byte per entry, so the mask is spread out here and packed again
    // below. The count must not pass 64, the size of both the array and the mask.
    uint8_t checked[64] = {};
    for (uint32_t bit = 0; bit < count; ++bit) checked[bit] = (*mask >> bit) & 1ULL ? 1 : 0;
    int current = 0;
    ImGui::SetNextItemWidth(200.0f);
    const bool changed =
        ModernMultiCombo(id.c_str(), ControllerSetupPane::MaskLabel(*mask, names, count), &current, checked, names,
                         static_cast<int>(count), false, EditorPalette::GetColor(7), EditorPalette::GetColor(8),
                         EditorPalette::GetColor(9));
    UiProbe::RecordLastItem("combo", id);
    if (!changed) return false;
    uint64_t result = 0;
    for (uint32_t bit = 0; bit < count; ++bit)
        if (checked[bit]) result |= 1ULL << bit;
    // The widget may report a change that ends in the same mask; returning false then avoids a
    // needless command and save.
    if (result == *mask) return false;
    *mask = result;
    return true;
}
} // namespace

// With 4 names, mask 0b0100 gives names[2] and 0b0110 gives "Multiple". Bits from count upwards
// are ignored. The result is a literal or one of the caller's names, so there is nothing to free.
const char* ControllerSetupPane::MaskLabel(uint64_t mask, const char* const* names, uint32_t count) {
    int set = 0;
    const char* only = "None";
    for (uint32_t bit = 0; bit < count; ++bit)
        if ((mask >> bit) & 1ULL) {
            ++set;
            only = names[bit];
        }
    return set > 1 ? "Multiple" : only;
}

void ControllerSetupPane::BeginPane(StageView&) {
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(420, 640), ImGuiCond_FirstUseEver);
    m_visible = BeginDockedWindow();
}

void ControllerSetupPane::UpdatePane(StageView&) {
    if (!m_visible) return;
    EditorUI& ui = EditorUI::Get();
    const TextureRecord& picture = ui.GetIcon(kControllerIcon);
    // The width test also protects the division below, which keeps the picture's proportions: 800
    // by 500 shown 400 wide becomes 250 high.
    if (picture.texture != TextureRecord::kNone && picture.width > 0) {
        const float width = ImGui::GetContentRegionAvail().x;
        gpu::TextureHandle handle;
        handle.idx = picture.texture;
        ImGui::Image(ToImTextureID(MakeUITextureId(handle, true)),
                     ImVec2(width, width * float(picture.height) / float(picture.width)));
        UiProbe::RecordLastItem("image", "controller.png");
    }
    ImGui::NewLine();

    const ImGuiStyle& style = ImGui::GetStyle();
    // Centres a strip of about 150 pixels: a window 420 wide with a spacing of 8 gives (420 - 150
    // + 8) * 0.5 = 139.
    ImGui::SetCursorPosX((ImGui::GetWindowWidth() - 150.0f + style.ItemSpacing.x) * 0.5f);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() - 5.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_TabRounding, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_TabActive, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_TabUnfocusedActive, ImVec4(0, 0, 0, 0));
    if (ImGui::BeginTabBar("controller_tabBar")) {
        // BeginTabItem is true only for the selected tab, so m_buttonsTab follows the selection,
        // and EndTabItem belongs inside the branch.
        if (ImGui::BeginTabItem("Buttons")) {
            m_buttonsTab = true;
            ImGui::EndTabItem();
        }
        UiProbe::RecordLastItem("tab", "Buttons");
        if (ImGui::BeginTabItem("Axes")) {
            m_buttonsTab = false;
            ImGui::EndTabItem();
        }
        UiProbe::RecordLastItem("tab", "Axes");
        ImGui::EndTabBar();
    }
    // The pops must match the two colours and one variable pushed above, and run even when the tab
    // bar was not opened.
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar();

    // While a game runs the inputs are the game's copy: shown, not edited,
    // as an edit would be gone at Stop. The tabs still show either list.
    ImGui::BeginDisabled(Player_is_running());
    bool changed = DrawList(m_buttonsTab);
    // A focus request outlives one drawing of the list only while it waits
    // for its own row: a removed item focuses nothing later.
    m_focusItem = 0;
    const char* add = m_buttonsTab ? "Add Virtual Button" : "Add Virtual Axis";
    if (FramedButton(add)) {
        // Set after the reset above, so the id lasts until the next frame, when DrawList first
        // lists the new item. With the two steps exchanged the request would be lost.
        m_focusItem = m_buttonsTab ? Controller_add_button() : Controller_add_axis();
        changed = true;
    }
    UiProbe::RecordLastItem("button", add);
    ImGui::EndDisabled();
    if (changed) ui.SaveProject();
}

bool ControllerSetupPane::DrawList(bool buttons) {
    const int32_t count = buttons ? Controller_get_button_count() : Controller_get_axis_count();
    const ToggleConfig toggle = EditorPalette::GetToggleConfig();
    bool changed = false;
    // Removal waits until the loop is over, because count and the indices were taken before it.
    // Zero can mean "none" since items with id 0 are skipped.
    uint64_t remove = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint64_t id = buttons ? Controller_get_button_id(i) : Controller_get_axis_id(i);
        if (!id) continue;
        const char* borrowed = nullptr;
        int32_t controller = 0;
        bool requireAll = false;
        // An axis flag has no widget here: it is read only so that Controller_set_axis_info gets
        // it back unchanged.
        uint8_t flag = 0;
        // For a button these are controller buttons, keys and mouse buttons in that order; an axis
        // uses only the first.
        uint64_t masks[3] = {};
        if (buttons) {
            Controller_get_button_info(id, &borrowed, &controller, &requireAll);
            Controller_get_button_inputs(id, &masks[0], &masks[1], &masks[2]);
        } else {
            Controller_get_axis_info(id, &borrowed, &controller, &flag, &masks[0]);
        }
        // The borrowed name goes when it is set: keep a copy to send back.
        const bool named = borrowed != nullptr;
        std::string name = named ? borrowed : "";
        ImGui::PushID(i);
        ImGui::Separator();
        ImGui::Indent();
        const float x = ImGui::GetCursorPosX();
        const float y = ImGui::GetCursorPosY();
        // The close button is drawn first at the right edge, then the cursor returns to the saved
        // point so that the table starts on the same line.
        ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - ImGui::GetFontSize() - 5.0f);
        const std::string close = Id("X##%d", i);
        if (CloseButton(close.c_str(), false)) remove = id;
        UiProbe::RecordLastItem("button", close);
        ImGui::SetCursorPos(ImVec2(x, y));

        bool info = false, inputs = false;
        if (ImGui::BeginTable(Id(buttons ? "##_button_table_%d" : "##_axis_table_%d", i).c_str(), 4,
                              ImGuiTableFlags_SizingFixedFit)) {
            Label("Name:");
            char text[256];
            CopyTextCut(text, sizeof text, named ? name.c_str() : buttons ? "Virtual Button Name" : "Virtual Axis Name");
            const std::string field = Id("##pset_title_%d", i);
            if (id == m_focusItem) {
                // This focuses the next widget submitted, so nothing else may be drawn between
                // here and the name field.
                ImGui::SetKeyboardFocusHere();
                ImGui::SetScrollHereY();
                m_focusItem = 0;
            }
            ImGui::SetNextItemWidth(250.0f);
            // The name is taken on Enter only; text is filled from the stored name each frame, so
            // it is no place to keep an unfinished edit.
            if (InputTextKeepingWide(field.c_str(), text, sizeof text, ImGuiInputTextFlags_EnterReturnsTrue)) {
                name = text;
                info = true;
            }
            UiProbe::RecordLastItem("input", field);

            Label("Use Controller:");
            // An index out of range is shown as the first controller, but the stored value stays
            // until the user picks one: a 7 is still sent as 7 when only the name changes.
            int shown = controller >= 0 && controller < 4 ? controller : 0;
            const std::string combo = Id(buttons ? "##pset_type_%d" : "##axis_type_%d", i);
            ImGui::SetNextItemWidth(200.0f);
            if (ModernCombo(combo.c_str(), kControllerNames[shown], &shown, kControllerNames, 4, false,
                            EditorPalette::GetColor(7), EditorPalette::GetColor(8), EditorPalette::GetColor(9))) {
                controller = shown;
                info = true;
            }
            UiProbe::RecordLastItem("combo", combo);

            if (buttons) {
                Label("Controller Buttons:");
                // The |= always evaluates its right side, so the combo is drawn even when inputs
                // is already true; || would skip it.
                inputs |= MaskCombo(Id("##_buttons_menu_%d", i), &masks[0], GetControllerButtonNames(),
                                    kControllerButtonCount);
                Label("Keyboard Keys:");
                inputs |= MaskCombo(Id("##_keys_menu_%d", i), &masks[1], GetKeyNames(), kKeyCount);
            } else {
                Label("Axes:");
                // Counted as info and not as inputs, because one setter takes the name, controller
                // and mask of an axis together.
                info |= MaskCombo(Id("##_axis_menu_%d", i), &masks[0], GetAxisNames(), kAxisCount);
            }
            ImGui::EndTable();
        }
        if (buttons) {
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted("Mouse Buttons:");
            const char* const mouse[3] = {"Left##_left_%d", "Right##_right_%d", "Middle##_middle_%d"};
            for (int bit = 0; bit < 3; ++bit) {
                ImGui::SameLine(0.0f, ImGui::GetStyle().ItemSpacing.x * 3.0f);
                bool on = (masks[2] >> bit) & 1ULL;
                const std::string label = Id(mouse[bit], i);
                if (Toggle(label.c_str(), &on, toggle)) {
                    // Only the toggled bit changes: switching Right on turns 0b001 into 0b011, and
                    // Left stays set.
                    masks[2] = on ? masks[2] | (1ULL << bit) : masks[2] & ~(1ULL << bit);
                    inputs = true;
                }
                UiProbe::RecordLastItem("toggle", label);
            }
            const std::string exclusive = Id("##_%d_exclusive", i);
            if (Toggle(exclusive.c_str(), &requireAll, toggle)) info = true;
            UiProbe::RecordLastItem("toggle", exclusive);
            ImGui::SameLine();
            ImGui::TextUnformatted("Require all buttons to be pressed");
        }
        ImGui::Unindent();
        ImGui::PopID();

        if (buttons) {
            // Buttons have two setters, and both may run in one frame. The name comes from the
            // local copy, since the borrowed pointer does not outlast the set.
            if (info) Controller_set_button_info(id, name.c_str(), controller, requireAll);
            if (inputs) Controller_set_button_inputs(id, masks[0], masks[1], masks[2]);
        } else if (info) {
            Controller_set_axis_info(id, name.c_str(), controller, flag, masks[0]);
        }
        changed |= info || inputs;
    }
    if (remove) {
        if (buttons) Controller_remove_button(remove);
        else Controller_remove_axis(remove);
        changed = true;
    }
    return changed;
}

} // namespace PL
