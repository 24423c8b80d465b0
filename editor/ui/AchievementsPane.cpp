/*
 * Lists the project's achievements with a name field, a type combo and a delete button each, and a
 * button that adds one more. The pane holds no copy: every frame reads the achievements through
 * the Achievement commands and writes edits straight back. UpdatePane collects whether anything
 * changed and saves the project once at the end. BeginPane must run first, as it decides whether
 * anything is drawn.
 */
#include "editor/ui/AchievementsPane.h"

#include <imgui.h>
#include <strings.h>

#include <cstdio>
#include <string>

#include "editor/core/AchievementCommands.h"
#include "editor/core/PlayCommands.h"
#include "editor/ui/EditorPalette.h"
#include "editor/ui/UiProbe.h"
#include "editor/ui/WideText.h"
#include "editor/ui/imgui_plotloom.h"

namespace PL {

namespace {
// Indexed by the achievement's type value, so the order must not change: type 1 is shown as
// "Percentage".
const char* const kTypeNames[] = {"All or Nothing", "Percentage", "Incremental"};

// Compares without regard to letter case, so "new achievement 2" also blocks "New Achievement 2".
// Achievements without a name are passed over.
bool IsNameHeld(const std::string& name) {
    const int32_t count = Achievement_get_count();
    for (int32_t i = 0; i < count; ++i) {
        const char* held = Achievement_get_name(Achievement_get_id(i));
        if (held && strcasecmp(held, name.c_str()) == 0) return true;
    }
    return false;
}
} // namespace

std::string AchievementsPane::NewAchievementName(int32_t first) {
    const int32_t count = Achievement_get_count();
    // At most `count` names can be held, so one of count + 1 numbers is free.
    for (int32_t n = first; n <= first + count; ++n) {
        const std::string name = "New Achievement " + std::to_string(n);
        if (!IsNameHeld(name)) return name;
    }
    return "New Achievement " + std::to_string(first);
}

void AchievementsPane::BeginPane(StageView&) {
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(450, 640), ImGuiCond_FirstUseEver);
    m_visible = BeginDockedWindow();
}

void AchievementsPane::UpdatePane(StageView&) {
    if (!m_visible) return;
    const int32_t count = Achievement_get_count();
    bool changed = false;
    // Holds the id to delete until the rows are done, with 0 for none. Deleting inside the loop
    // would shift the later indexes while count still had the old value.
    uint64_t remove = 0;
    // While a game runs the achievements are the game's copy: shown, not
    // edited, as an edit would be gone at Stop.
    ImGui::BeginDisabled(Player_is_running());
    for (int32_t i = 0; i < count; ++i) {
        const uint64_t id = Achievement_get_id(i);
        ImGui::PushID(i);
        char label[64];
        std::snprintf(label, sizeof label, "Achievement #%d", i + 1);
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(label);
        ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - ImGui::GetFontSize() - 5.0f);
        // The text after ## is not shown but makes the ID, and the same label names the button for
        // UiProbe.
        std::snprintf(label, sizeof label, "X##%d", i);
        if (CloseButton(label, false)) remove = id;
        UiProbe::RecordLastItem("button", label);

        ImGui::Indent();
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("Name:");
        ImGui::SameLine();
        char name[256];
        CopyTextCut(name, sizeof name, Achievement_get_name(id));
        std::snprintf(label, sizeof label, "##pset_title_%d", i);
        ImGui::SetNextItemWidth(-1.0f);
        // An emptied name keeps the old one; the command refuses a held one.
        if (InputTextKeepingWide(label, name, sizeof name, ImGuiInputTextFlags_EnterReturnsTrue) && name[0]) {
            Achievement_set_name(id, name);
            changed = true;
        }
        UiProbe::RecordLastItem("input", label);

        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("Type:");
        ImGui::SameLine();
        int type = Achievement_get_type(id);
        std::snprintf(label, sizeof label, "##pset_type_%d", i);
        ImGui::SetNextItemWidth(150.0f);
        // A type outside 0 to 2 shows an empty preview instead of reading past the end of
        // kTypeNames.
        if (ModernCombo(label, type >= 0 && type < 3 ? kTypeNames[type] : "", &type, kTypeNames, 3, false,
                        EditorPalette::GetColor(7), EditorPalette::GetColor(8), EditorPalette::GetColor(9))) {
            Achievement_set_type(id, type);
            changed = true;
        }
        UiProbe::RecordLastItem("combo", label);

        ImGui::TextUnformatted("Associated variable:");
        ImGui::SameLine();
        const char* variable = Achievement_get_variable_name(id);
        ImGui::TextUnformatted(variable ? variable : "(none)");
        ImGui::Unindent();
        if (i + 1 < count) ImGui::Separator();
        ImGui::PopID();
    }
    ImGui::NewLine();
    if (FramedButton("Add Achievement")) {
        // Numbering starts after the current count, so with two achievements the first name tried
        // is "New Achievement 3".
        Achievement_add(NewAchievementName(count + 1).c_str());
        changed = true;
    }
    UiProbe::RecordLastItem("button", "Add Achievement");
    ImGui::EndDisabled();
    // Removal goes by id, not by row, so an achievement added in the same frame cannot redirect
    // it.
    if (remove) {
        Achievement_remove(remove);
        changed = true;
    }
    // One save covers all the changes of the frame. While a game runs the disabled controls report
    // no edits, so nothing is saved.
    if (changed) EditorUI::Get().SaveProject();
}

} // namespace PL
