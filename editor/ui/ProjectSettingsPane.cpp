/*
 * Draws the project settings window and sends each accepted edit straight to the project, with a
 * single save at the end of a frame that changed anything. Texts, choices, units and switches
 * travel in one ProjectInfo record that is read, altered, sent and read again, while the
 * resolution and the clocks have calls of their own. While a game runs the fields are disabled and
 * clocks can be neither added nor removed, but the two buttons at the bottom still open their
 * panes. BeginPane must come first, as UpdatePane returns at once when the window is not visible.
 */
#include "editor/ui/ProjectSettingsPane.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "editor/core/PlayCommands.h"
#include "editor/core/StageCommands.h"
#include "editor/core/TimeScaleCommands.h"
#include "editor/ui/EditorPalette.h"
#include "editor/ui/GetFileKind.h"
#include "editor/ui/UiProbe.h"
#include "editor/ui/VariableField.h"
#include "editor/ui/WideText.h"
#include "editor/ui/imgui_plotloom.h"
#include "engine/entry/EngineEntry.h"

namespace PL {

namespace {
// A name's index is the number kept in the project's record, so reordering either list would
// change what existing projects mean. The combos below repeat the counts 2 and 5, which must
// follow the lists.
const char* const kOriginNames[] = {"Bottom Left", "Center"};
const char* const kResizeNames[] = {"Dont Resize", "Stretch To Fill", "Grow To Fit", "Preserve Aspect",
                                    "Match Window"};

// Searches depth first and tests a folder itself before its contents. The result still belongs to
// the tree, and a null folder, as when no project tree exists, finds nothing.
const DirectoryItem* FindItem(const DirectoryItem* folder, const std::string& relativePath) {
    if (!folder) return nullptr;
    for (const auto& child : folder->children) {
        if (!child) continue;
        if (child->relativePath == relativePath) return child.get();
        if (child->kind == DirectoryItem::kFolder)
            if (const DirectoryItem* found = FindItem(child.get(), relativePath)) return found;
    }
    return nullptr;
}

// Only a scene file may be the first scene: a listed item must be a file of
// that kind, a typed path must at least end like one.
bool IsScenePath(const std::string& path) {
    if (const DirectoryItem* item = FindItem(EditorUI::Get().projectTree.get(), path))
        return item->kind == DirectoryItem::kFile && GetFileKind(*item) == kFileKindScene;
    // The path is not in the listing, so a temporary item carries it as its name for GetFileKind
    // to judge.
    DirectoryItem typed;
    typed.name = path;
    return GetFileKind(typed) == kFileKindScene;
}

// An empty text counts as blank. The cast is needed because isspace is undefined for negative
// values, which the bytes of UTF-8 text can be where char is signed.
bool IsBlank(const char* text) {
    for (; *text; ++text)
        if (!std::isspace(static_cast<unsigned char>(*text))) return false;
    return true;
}

// Fills one cell with the label and moves on to the next, where the caller puts its field. It must
// be called inside a table.
void Row(const char* label) {
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::TableNextColumn();
}

// A 256-byte field that commits on Enter only.
bool CommitField(const char* label, const char* id, const char* current, float indent, char (&buffer)[256]) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::SameLine(indent);
    ImGui::SetNextItemWidth(-1.0f);
    // The buffer is filled from the project again in every frame; ImGui keeps the text being typed
    // while the field is active. Leaving the field without Enter therefore brings back the stored
    // text. A null text shows as empty.
    CopyTextCut(buffer, sizeof buffer, current ? current : "");
    const bool entered = InputTextKeepingWide(id, buffer, sizeof buffer, ImGuiInputTextFlags_EnterReturnsTrue);
    UiProbe::RecordLastItem("input", id);
    return entered;
}
} // namespace

void ProjectSettingsPane::BeginPane(StageView&) {
    // At the editor's top left, under the menu bar, on first use: over the
    // Project pane rather than the middle of the stage, which it would hide.
    ImGui::SetNextWindowPos(EditorUI::Get().GetHostTopLeft(), ImGuiCond_FirstUseEver);
    // No condition is given, so the size is applied in every frame, while the position above is
    // set on first use only.
    ImGui::SetNextWindowSize(ImVec2(512, 500));
    m_visible = BeginDockedWindow(ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse | kWindowNoDocking);
}

void ProjectSettingsPane::UpdatePane(StageView&) {
    if (!m_visible) return;
    EditorUI& ui = EditorUI::Get();
    bool changed = false;
    ProjectInfo info;
    Engine_getProjectInfo(&info);
    // The record's texts point into the project: a change of one keeps the
    // others, and the record is read again after each change, whose new
    // texts take the place of those it pointed at.
    std::string texts[4];
    // Callers alter info first and then call this. The slots of texts keep typed strings alive
    // while info points at them: 0 to 2 for the fields of the first section, 3 for the first
    // scene.
    auto setInfo = [&] {
        Project_set_info(&info);
        Engine_getProjectInfo(&info);
        changed = true;
    };
    ImGui::NewLine();
    // While a game runs the settings are the game's copy: shown, not edited,
    // as an edit would be gone at Stop.
    const bool playing = Player_is_running();
    // Stays open until the EndDisabled near the end, so nothing in between may return early.
    ImGui::BeginDisabled(playing);

    HeaderLine("Title and Copyright");
    // Wide enough for the longest label whatever the font.
    const float indent = std::max(ImGui::GetContentRegionAvail().x * 0.15f,
                                  ImGui::CalcTextSize("Copyright:").x + ImGui::GetStyle().ItemSpacing.x * 2.0f);
    // Holds the addresses of the record's members, not their values, so each pass shows the text
    // that the latest setInfo has read back.
    const char* const* fields[3] = {&info.title, &info.company, &info.copyright};
    const char* labels[3] = {"Title:", "Company:", "Copyright:"};
    const char* ids[3] = {"##pset_title", "##pset_company", "##pset_copyright"};
    for (int i = 0; i < 3; ++i) {
        char buffer[256];
        if (CommitField(labels[i], ids[i], *fields[i], indent, buffer)) {
            // The buffer ends with this pass of the loop, so the record is pointed at the
            // longer-lived copy.
            texts[i] = buffer;
            *const_cast<const char**>(fields[i]) = texts[i].c_str();
            setInfo();
        }
    }

    HeaderLine("Display Details");
    int32_t width = 0, height = 0;
    Engine_getResolution(&width, &height);
    if (ImGui::BeginTable("##_window_size_table", 5, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableNextRow();
        Row("Width:");
        ImGui::SetNextItemWidth(100);
        int w = width;
        // There is no Enter flag, so a number is sent while it is being typed, as soon as it is a
        // valid size that differs from the stored one. Any other number leaves the project as it
        // was.
        if (ImGui::InputInt("##pset_wPixels", &w, 0, 0) && IsValidScreenSize(w) && w != width) {
            Project_set_resolution(w, height);
            // The Height field below sends both numbers, so it needs the new width and not the one
            // read at the start.
            width = w;
            changed = true;
        }
        UiProbe::RecordLastItem("input", "##pset_wPixels");
        ImGui::SameLine();
        ImGui::TextUnformatted("Pixels");
        // Skips the third of the five columns as a gap, so the next label and its field land in
        // the fourth and fifth.
        ImGui::TableNextColumn();
        Row("Origin Location:");
        ImGui::SetNextItemWidth(150);
        int origin = info.originLocation;
        // A stored number outside the list shows an empty preview instead of reading past the
        // names.
        const char* originPreview = origin >= 0 && origin < 2 ? kOriginNames[origin] : "";
        if (ModernCombo("##pset_oLocation", originPreview, &origin, kOriginNames, 2, false, EditorPalette::GetColor(7),
                        EditorPalette::GetColor(8), EditorPalette::GetColor(9))) {
            info.originLocation = origin;
            setInfo();
        }
        UiProbe::RecordLastItem("combo", "##pset_oLocation");

        ImGui::TableNextRow();
        Row("Height:");
        ImGui::SetNextItemWidth(100);
        int h = height;
        if (ImGui::InputInt("##pset_hPixels", &h, 0, 0) && IsValidScreenSize(h) && h != height) {
            Project_set_resolution(width, h);
            changed = true;
        }
        UiProbe::RecordLastItem("input", "##pset_hPixels");
        ImGui::SameLine();
        ImGui::TextUnformatted("Pixels");
        ImGui::TableNextColumn();
        Row("Resize Behavior:");
        ImGui::SetNextItemWidth(150);
        int resize = info.resizeBehaviour;
        // The same guard as for the origin, here for five names.
        const char* resizePreview = resize >= 0 && resize < 5 ? kResizeNames[resize] : "";
        if (ModernCombo("##pset_resizeBehav", resizePreview, &resize, kResizeNames, 5, false,
                        EditorPalette::GetColor(7), EditorPalette::GetColor(8), EditorPalette::GetColor(9))) {
            info.resizeBehaviour = resize;
            setInfo();
        }
        UiProbe::RecordLastItem("combo", "##pset_resizeBehav");
        ImGui::EndTable();
    }
    const ToggleConfig toggle = EditorPalette::GetToggleConfig();
    if (ImGui::BeginTable("##_display_options_table", 5, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        // The project keeps no such setting: shown off, and never sent.
        ImGui::BeginDisabled();
        bool resizable = false;
        Toggle("Allow window to be resized", &resizable, toggle);
        ImGui::EndDisabled();
        ImGui::TableSetColumnIndex(3);
        bool antiAliasing = info.antiAliasing != 0;
        if (Toggle("Use AntiAliasing", &antiAliasing, toggle)) {
            // The record keeps the switch as a number, so the toggle works on a bool that is
            // turned back into 1 or 0.
            info.antiAliasing = antiAliasing ? 1 : 0;
            setInfo();
        }
        UiProbe::RecordLastItem("toggle", "Use AntiAliasing");
        ImGui::EndTable();
    }
    bool statistics = info.allowUsageStatistics != 0;
    if (Toggle("Allow Quorvane to collect anonymous usage statistics.", &statistics, toggle)) {
        info.allowUsageStatistics = statistics ? 1 : 0;
        setInfo();
    }
    UiProbe::RecordLastItem("toggle", "usage statistics");
    // A wrap position of 0 breaks the lines at the window's right edge.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted("The data we collect is anonymous, and isn't shared with anyone else.  We'll use this "
                           "information to improve the Plotloom Editor in future versions.");
    ImGui::PopTextWrapPos();

    HeaderLine("Grid and Rulers");
    if (ImGui::BeginTable("##_grid_ruler_table", 5, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableNextRow();
        Row("Grid Units:");
        ImGui::SetNextItemWidth(100);
        int grid = info.gridUnits;
        // The step of 0 leaves out the plus and minus buttons. As with the sizes, a number that is
        // not valid is never sent.
        if (ImGui::InputInt("##pset_grUnits", &grid, 0, 100) && IsValidUnits(grid) && grid != info.gridUnits) {
            info.gridUnits = grid;
            setInfo();
        }
        UiProbe::RecordLastItem("input", "##pset_grUnits");
        ImGui::TableNextColumn();
        Row("Ruler Units:");
        ImGui::SetNextItemWidth(100);
        int ruler = info.rulerUnits;
        if (ImGui::InputInt("##pset_rulUnits", &ruler, 0, 100) && IsValidUnits(ruler) && ruler != info.rulerUnits) {
            info.rulerUnits = ruler;
            setInfo();
        }
        UiProbe::RecordLastItem("input", "##pset_rulUnits");
        ImGui::EndTable();
    }

    HeaderLine("Clocks");
    // Only noted inside the loop and carried out after it: removing a clock there would shift the
    // later ones under the running index and leave the count too high.
    int32_t removeClock = -1;
    if (ImGui::BeginTable("##_clock_table", 2,
                          ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders |
                              ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableSetupColumn("Clock Name", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Time Scale", ImGuiTableColumnFlags_WidthFixed, 100.0f);
        ImGui::TableHeadersRow();
        const int32_t count = Project_get_time_scale_count();
        for (int32_t i = 0; i < count; ++i) {
            ImGui::TableNextRow();
            ImGui::PushID(i);
            // The first clock is shown but can be neither edited nor removed. The EndDisabled
            // further down must keep the same condition, so that the two stay paired.
            if (i == 0) ImGui::BeginDisabled();
            ImGui::TableNextColumn();
            char name[256];
            CopyTextCut(name, sizeof name, Project_get_time_scale_name(i));
            // Large enough for the longest id: a prefix of 14 characters, up to 11 for the number
            // and the closing zero make 26.
            char id[48];
            std::snprintf(id, sizeof id, "##_clockName_%d", i);
            ImGui::SetNextItemWidth(-1.0f);
            // Unlike the title fields, this one has no Enter flag, so the name is sent with each
            // edit.
            if (InputTextKeepingWide(id, name, sizeof name)) {
                Project_set_time_scale_name(i, name);
                changed = true;
            }
            UiProbe::RecordLastItem("input", id);
            ImGui::TableNextColumn();
            std::snprintf(id, sizeof id, "##_clockScale_%d", i);
            // Leaves 20 pixels at the right of the cell for the delete button.
            ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 20.0f);
            const float stored = Project_get_time_scale_factor(i);
            float scale = stored;
            if (KeepFinite(ImGui::InputFloat(id, &scale, 0.0f, 0.0f, "%.3f"), &scale, stored)) {
                Project_set_time_scale_factor(i, scale);
                changed = true;
            }
            UiProbe::RecordLastItem("input", id);
            if (i == 0) ImGui::EndDisabled();
            // The button is not drawn for the first clock, nor during Play, so removeClock stays
            // -1 in both cases.
            if (i > 0 && !playing) {
                ImGui::SameLine();
                ImGui::SetCursorPosY(ImGui::GetCursorPosY() + ImGui::GetFontSize() * 0.3f);
                std::snprintf(id, sizeof id, "##_delete_%d", i);
                if (CloseButton(id, false)) removeClock = i;
                UiProbe::RecordLastItem("button", id);
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (!playing) {
        ImGui::SetNextItemWidth(-1.0f);
        // The text lives in a member because it has to last over many frames until the edit ends.
        InputTextWithHintKeepingWide("##_clock_blank", "Add new clock", m_newClock, sizeof m_newClock,
                                     ImGuiInputTextFlags_AutoSelectAll);
        UiProbe::RecordLastItem("input", "##_clock_blank");
        // Enter and a click elsewhere both end the edit; an empty name adds nothing.
        if (ImGui::IsItemDeactivatedAfterEdit()) {
            if (!IsBlank(m_newClock)) {
                // A new clock starts at the scale 1.
                Project_add_time_scale(m_newClock, 1.0f);
                changed = true;
            }
            // Cleared for a blank name as well, so that the hint shows again.
            m_newClock[0] = 0;
        }
        if (removeClock > 0) {
            Project_remove_time_scale(removeClock);
            changed = true;
        }
    }

    HeaderLine("Packaging");
    std::string firstScene;
    FieldContext context;
    context.index = 0;
    // An empty choice is accepted and clears the first scene; any other must pass IsScenePath, or
    // the record stays as it was.
    if (Display_AssetReference("First Scene", info.firstScene, true, context, firstScene, AssetFiles::kScene) &&
        (firstScene.empty() || IsScenePath(firstScene))) {
        texts[3] = firstScene;
        info.firstScene = texts[3].c_str();
        setInfo();
    }
    uint64_t variable = 0, owner = 0;
    std::string typed;
    context.index = 1;
    if (Display_Integer("Steam App ID", info.steamAppId, &variable, &owner, 1, 0.0f, 2147483647.0f, 1.0f, true,
                        context, typed) &&
        variable == 0 && !typed.empty()) {
        char* end = nullptr;
        const long long value = std::strtoll(typed.c_str(), &end, 10);
        // When no digits were read, end still points at the start of the text. The value is parsed
        // in 64 bits so that 3000000000 is seen as too large and refused, rather than wrapping in
        // the 32-bit field.
        if (end != typed.c_str() && value >= 0 && value <= 2147483647LL && value != info.steamAppId) {
            info.steamAppId = static_cast<int32_t>(value);
            setInfo();
        }
    }

    // Closes the scope opened before the first section, so the buttons below work during Play.
    ImGui::EndDisabled();

    // They open the panes, which show what they hold during Play too.
    ImGui::NewLine();
    if (FramedButton("Edit Achievements...")) ui.MenuShowAchievements();
    UiProbe::RecordLastItem("button", "Edit Achievements...");
    ImGui::SameLine();
    if (FramedButton("Configure Controller...")) ui.MenuShowControllerSetup();
    UiProbe::RecordLastItem("button", "Configure Controller...");

    // One save covers all the edits of the frame, and a frame without any writes nothing.
    if (changed) ui.SaveProject();
}

} // namespace PL
