/*
 * Switches a docked pane between a menu of module buttons and the one module opened from it.
 * BeginPane stores whether the window is visible, and UpdatePane then draws the menu or advances
 * the module by one step. Pressing a button creates the module; once it reports itself closed, or
 * the account connection fails, it is dropped and the menu returns. Logging in and having at least
 * one credit are needed to use the menu buttons.
 */
#include "editor/ui/AIGenerationPane.h"

#include <imgui.h>

#include <cstdio>

#include "editor/core/GenerationCommands.h"
#include "editor/ui/AIGenerationForms.h"
#include "editor/ui/UiProbe.h"
#include "editor/ui/imgui_plotloom.h"
#include "engine/gpu/Gpu.h"
#include "engine/media/UIRenderer.h"

namespace PL {

// The index is the module type, shared with kButtonIds, the switch in CreateModule and the icon
// lookup; a change of order has to be made in all of them.
const char* const AIGenerationPane::kModuleNames[kModuleCount] = {
    "Character Faces", "Character Outfits", "Exterior Scenes", "Interior Scenes", "Vehicles", "Anything"};
const char* const AIGenerationPane::kButtonIds[kModuleCount] = {
    "##_character_face", "##_character_outfit", "##_scene_exterior", "##_scene_interior", "##_vehicle",
    "##_open_prompt"};

AIGenerationPane::~AIGenerationPane() { DropModule(); }

void AIGenerationPane::BeginPane(StageView&) {
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(750, 300), ImGuiCond_FirstUseEver);
    // While the window isn't visible UpdatePane returns early, so a module in it stands still and
    // a running request isn't polled.
    m_visible = BeginDockedWindow();
}

void AIGenerationPane::DropModule() {
    // Close is called explicitly because the module's destructor doesn't run the DestroyOptions
    // hook; the check avoids running it twice.
    if (m_module && !m_module->IsClosed()) m_module->Close();
    m_module.reset();
    m_mode = kMenu;
}

void AIGenerationPane::UpdatePane(StageView&) {
    if (!m_visible) return;
    if (m_mode == kMenu) {
        DrawModuleMenu();
        return;
    }
    if (!m_module) return;
    // The account dropped: a generation could not be paid for.
    if (Account_has_connection_error()) {
        DropModule();
        return;
    }
    m_module->Update();
    // "Back" only marks the module as closing. The next Update closes it, and it is dropped here
    // in that same call.
    if (m_module->IsClosed()) DropModule();
}

void AIGenerationPane::CreateModule(int32_t type) {
    DropModule();
    switch (type) {
    case 0: m_module = std::make_unique<AICharacterFace>(); break;
    case 1: m_module = std::make_unique<AICharacterOutfit>(); break;
    case 2: m_module = std::make_unique<AISceneExterior>(); break;
    case 3: m_module = std::make_unique<AISceneInterior>(); break;
    case 4: m_module = std::make_unique<AIVehicle>(); break;
    case 5: m_module = std::make_unique<AIGenerationModule>(); break;
    default: break;
    }
    // Has to follow DropModule, which sets the mode back to the menu.
    m_mode = kModule;
}

void AIGenerationPane::DrawModuleMenu() {
    const bool logged = Account_is_logged_in();
    const int32_t credits = Account_get_credits();
    // Held in one variable so that BeginDisabled and EndDisabled are always paired. The login
    // button further down lies outside the pair and stays usable.
    const bool disabled = credits < 1 || !logged;
    if (disabled) ImGui::BeginDisabled();
    if (ImGui::BeginTable("##_menu", 2, ImGuiTableFlags_SizingFixedFit)) {
        for (int32_t row = 0; row < 3; ++row) {
            ImGui::TableNextRow();
            for (int32_t column = 0; column < 2; ++column) {
                ImGui::TableSetColumnIndex(column);
                // Types run row by row: row 1, column 1 is type 3, "Interior Scenes".
                DrawModuleButton(row * 2 + column);
                ImGui::NewLine();
            }
        }
        ImGui::EndTable();
    }
    if (disabled) ImGui::EndDisabled();

    const ImVec2 bottomRight = ImGui::GetWindowContentRegionMax();
    if (logged) {
        char line[100];
        std::snprintf(line, sizeof line, "Logged in.  %d Credits Remaining.", credits);
        ImGui::SetCursorPos(ImVec2((bottomRight.x - ImGui::CalcTextSize(line).x) * 0.5f, bottomRight.y - 60.0f));
        ImGui::TextUnformatted(line);
        UiProbe::Record("text", line, 0, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    } else {
        const char* label = "Log in to Plotloom to access AI generation";
        const ImVec2 size = ImGui::CalcTextSize(label);
        const ImVec2 padding = ImGui::GetStyle().FramePadding;
        // The button is wider than its label by the padding on both sides, so both count when
        // centring it.
        ImGui::SetCursorPos(ImVec2((bottomRight.x - size.x - 2.0f * padding.x) * 0.5f, bottomRight.y - 60.0f));
        if (FramedButton(label)) EditorUI::Get().MenuShowLogin();
    }
}

void AIGenerationPane::DrawModuleButton(int32_t type) {
    // Module icons start at 1, so "Vehicles", type 4, uses icon 5.
    const TextureRecord& icon = EditorUI::Get().GetIcon(1 + type);
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    bool pressed = false;
    if (icon.texture != TextureRecord::kNone) {
        ImGui::PushID(kButtonIds[type]);
        pressed = ImGui::ImageButton(ToImTextureID(MakeUITextureId(gpu::TextureHandle{icon.texture}, true)),
                                     ImVec2(150, 150), ImVec2(0, 0), ImVec2(1, 1), -1, ImVec4(0, 0, 0, 0),
                                     ImVec4(1, 1, 1, 1));
        ImGui::PopID();
    } else {
        pressed = ImGui::Button(kButtonIds[type], ImVec2(150 + 2.0f * padding.x, 150 + 2.0f * padding.y));
    }
    UiProbe::Record("button", kButtonIds[type], ImGui::GetItemID(),
                    ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    // Sets the mode at once, but the rest of the menu is still drawn in this frame; the module
    // gets its first Update in the next one.
    if (pressed) CreateModule(type);
    DrawAlignedText(kModuleNames[type], 0.5f);
}

} // namespace PL
