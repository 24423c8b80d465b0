// The menu commands of the pane host: every menu item ends in one of these.
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "editor/core/Commands.h"
#include "editor/core/InspectorCommands.h"
#include "editor/core/ObjectClipboardCommands.h"
#include "editor/core/ObjectCommands.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/SelectionCommands.h"
#include "editor/core/StageCommands.h"
#include "editor/core/TextDBCommands.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/SnapshotsPane.h"
#include "editor/ui/UiKeys.h"
#include "engine/core/Log.h"

namespace PL {

// Only a text field being edited keeps the keyboard from the menus: a held
// button, an open list or a pane that asks ImGui for the keys is no reason
// for Undo or Delete to do nothing.
bool EditorUI::UIOwnsKeyboard() {
    const ImGuiContext* g = ImGui::GetCurrentContext();
    return g && g->ActiveId != 0 && g->InputTextState.ID == g->ActiveId;
}

namespace {
// While the UI has the keyboard, Ctrl and the key go to it (a text field
// edits its own text) and the caller's editor command is not run.
bool ChordToUI(EditorUI& ui, int32_t key) {
    if (!ui.UIOwnsKeyboard()) return false;
    ui.InjectKey(kKeyLeftCtrl);
    ui.InjectKey(key);
    return true;
}
} // namespace

void EditorUI::MenuNewProject() {
    if (callbacks.newProject) callbacks.newProject();
}
void EditorUI::MenuOpenProject() {
    if (callbacks.openProject) callbacks.openProject();
}
void EditorUI::MenuNewScene() {
    if (callbacks.newScene) callbacks.newScene();
}
void EditorUI::MenuOpenScene(const char* path) {
    // The menus commit the text being typed before any command; the Project
    // pane opens a scene without them.
    CommitTextEdit();
    if (!callbacks.openScene) return;
    callbacks.openScene(path);
    for (auto& pane : m_panes)
        if (pane) pane->OnSceneChanged();
}
void EditorUI::MenuSaveScene() {
    if (callbacks.saveScene) callbacks.saveScene();
}
void EditorUI::MenuSaveSceneAs() {
    if (callbacks.saveSceneAs) callbacks.saveSceneAs();
}
void EditorUI::MenuExportPackage() {
    if (callbacks.exportPackage) callbacks.exportPackage(0);
}
void EditorUI::MenuExportPackageWeb() {
    if (callbacks.exportPackage) callbacks.exportPackage(1);
}

// While a text field has the keyboard, undo and redo are the field's: the
// chord goes to the UI (where the user's own keys are down already, nothing
// more is pressed) and the editor's undo list is not touched.
void EditorUI::MenuUndo() {
    if (ChordToUI(*this, SDL_SCANCODE_Z)) return;
    // The game's root has no steps of the author's: its undo would only
    // garble the titles.
    if (Player_is_running()) return;
    const std::string undone = undoTitle ? undoTitle : "";
    const bool hadUndo = undoTitle != nullptr;
    Edit_Undo();
    m_redoTitle = undone;
    redoTitle = hadUndo ? m_redoTitle.c_str() : nullptr;
    const char* name = Edit_get_undo_name();
    m_undoTitle = name ? name : "";
    undoTitle = name ? m_undoTitle.c_str() : nullptr;
    if (callbacks.undoRedoTitles) callbacks.undoRedoTitles(undoTitle, redoTitle);
}

void EditorUI::MenuRedo() {
    // ImGui 1.86's text fields redo on Ctrl+Y (Ctrl+Shift+Z only with the
    // macOS behaviours, which are off).
    if (ChordToUI(*this, SDL_SCANCODE_Y)) return;
    if (Player_is_running()) return;
    const std::string redone = redoTitle ? redoTitle : "";
    const bool hadRedo = redoTitle != nullptr;
    Edit_Redo();
    m_undoTitle = redone;
    undoTitle = hadRedo ? m_undoTitle.c_str() : nullptr;
    const char* name = Edit_get_redo_name();
    m_redoTitle = name ? name : "";
    redoTitle = name ? m_redoTitle.c_str() : nullptr;
    if (callbacks.undoRedoTitles) callbacks.undoRedoTitles(undoTitle, redoTitle);
}

// Ctrl+A in a text field selects its text, not the objects.
void EditorUI::MenuSelectAll() {
    if (!ChordToUI(*this, SDL_SCANCODE_A)) Selection_select_all();
}

// Like undo: a text field with the keyboard cuts, copies and pastes its own
// text; the objects' clipboard is not touched.
void EditorUI::MenuCut() {
    if (!ChordToUI(*this, SDL_SCANCODE_X)) Objects_cut();
}
void EditorUI::MenuCopy() {
    if (!ChordToUI(*this, SDL_SCANCODE_C)) Objects_copy();
}
void EditorUI::MenuPaste() {
    if (!ChordToUI(*this, SDL_SCANCODE_V)) Object_paste();
}
void EditorUI::MenuDuplicateSelected() { Objects_duplicate(); }

namespace {
Pane* FocusedPane(const EditorUI& ui) {
    for (int32_t id = 0; id < EditorUI::kPaneCount; ++id)
        if (Pane* pane = ui.GetPane(id); pane && pane->open && pane->focused) return pane;
    for (Pane* pane : ui.GetDynamicPanes())
        if (pane->open && pane->focused) return pane;
    return nullptr;
}
} // namespace

void EditorUI::MenuDelete() {
    if (UIOwnsKeyboard()) {
        InjectKey(SDL_SCANCODE_DELETE);
        return;
    }
    if (Pane* pane = FocusedPane(*this); pane && pane->CanDeleteSelected()) {
        pane->DeleteSelected();
        return;
    }
    Selection_delete();
}

bool EditorUI::CanDelete() const {
    if (UIOwnsKeyboard()) return true;
    if (const Pane* pane = FocusedPane(*this); pane && pane->CanDeleteSelected()) return true;
    return Selection_can_delete();
}

namespace {
void ForEachSelected(void (*command)(uint64_t id)) {
    const int32_t count = Selection_get_count();
    for (int32_t i = 0; i < count; ++i) command(Selection_get_object(i));
}
} // namespace

void EditorUI::MenuResetPivot() { ForEachSelected(&Object_pivot_center); }
void EditorUI::MenuFlipHorizontal() { ForEachSelected(&Object_flip_horizontal); }
void EditorUI::MenuFlipVertical() { ForEachSelected(&Object_flip_vertical); }
void EditorUI::MenuBreakSnippetConnection() { ForEachSelected(&Object_break_snippet_connection); }
void EditorUI::MenuCreateRegion() { Scene_add_region(); }
void EditorUI::MenuAddAnimation() { Object_add_animation(); }
void EditorUI::MenuAddClickable() { Object_add_clickable(); }
void EditorUI::MenuAddDragable() { Object_add_draggable(); }
void EditorUI::MenuAddEventReceiver() { Object_add_event(); }
void EditorUI::MenuAddFrameAnimation() { Object_add_frame_animation(); }
void EditorUI::MenuAddTag() { Object_add_tag(); }
void EditorUI::MenuAddDialogFlow() { Object_add_dialog_flow(); }
void EditorUI::MenuAddActionLibrary() { Object_add_action_library(); }
void EditorUI::MenuAddTimeScale() { Object_add_time_scale(); }
void EditorUI::MenuAddCamera() { Object_add_camera(); }
void EditorUI::MenuAddNote() { Object_add_notes(); }
void EditorUI::MenuAddPath() { Object_add_path(); }
void EditorUI::MenuAddFocusable() { Object_add_focusable(); }
void EditorUI::MenuAddFollowPath() { Object_add_follow_path(); }
void EditorUI::MenuAddRenderEffect() { Object_add_render_effect(); }
void EditorUI::MenuAddButton() { Scene_add_button(0, 0); }
void EditorUI::MenuCreateEmptyGameObject() { Scene_add_empty_game_object(); }

void EditorUI::MenuPlay() {
    if (Player_is_running()) return;
    std::string folder = userDataTree ? userDataTree->path : std::string();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (!folder.empty()) Player_start((folder + "/playerScene.pls").c_str());
    if (!Player_is_running()) {
        const std::string why =
            folder.empty() ? std::string("The editor has no user data folder to write the play scene in.")
                           : std::string(Player_start_refusal());
        PL_ERROR("Play refused: %s", why.c_str());
        ShowModal("The game could not be played.", "OK", nullptr);
        SetModalDetail(why.c_str());
        return;
    }
    Player_set_language(activeTextDatabase.c_str());
    playing = true;
    // The game shows on the stage: its tab comes to the front.
    ShowPane(kStagePane);
    if (*Player_start_warning()) {
        PL_ERROR("Play: %s", Player_start_warning());
        ShowModal("The game plays without your unsaved texts.", "OK", nullptr);
        SetModalDetail(Player_start_warning());
    }
}

void EditorUI::MenuPause() {
    if (!playing) return;
    if (Player_is_paused()) Player_resume();
    else Player_pause();
}

void EditorUI::MenuAdvance() {
    if (playing && Player_is_paused()) Player_step_frame();
}

void EditorUI::MenuStop() {
    if (Player_is_running()) Player_dispose();
    playing = false;
    RefreshUndoTitles();
}

void EditorUI::MenuSelectTextDB(int32_t index) {
    if (index < 0 || index >= TextDB_get_count()) return;
    const char* const* names = TextDB_get_names();
    if (!names || !names[index]) return;
    activeTextDatabase = names[index];
    TextDB_set_current(activeTextDatabase.c_str());
    if (callbacks.textDBMenuChanged) callbacks.textDBMenuChanged();
}

void EditorUI::MenuDeleteSaveData() { SaveGame_delete_all(); }

void EditorUI::MenuCaptureSnapshot() {
    if (callbacks.captureSnapshot) callbacks.captureSnapshot();
}
void EditorUI::MenuUpdateSnapshot(int32_t index) {
    if (callbacks.updateSnapshot) callbacks.updateSnapshot(index < 0 ? -1 : index);
}
void EditorUI::MenuDeleteSnapshot() {
    if (auto* pane = static_cast<SnapshotsPane*>(GetPane(kSnapshotsPane))) pane->DeleteSelected();
}
void EditorUI::MenuApplySnapshot() {
    if (auto* pane = static_cast<SnapshotsPane*>(GetPane(kSnapshotsPane))) pane->ApplySelected();
}

void EditorUI::MenuToggleRulers(bool visible) { Ruler_set_visible(visible ? 1 : 0); }
void EditorUI::MenuToggleGrid(bool visible) { Grid_set_visible(visible ? 1 : 0); }

// The zoom keys are typing keys too: a text field keeps them.
void EditorUI::MenuZoomTo50() {
    if (!UIOwnsKeyboard() && !(ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput)) View_set_zoom(0.5f);
}
void EditorUI::MenuRecenterView() {
    if (!UIOwnsKeyboard() && !(ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput)) View_set_zoom(1.0f);
}
void EditorUI::MenuZoomTo200() {
    if (!UIOwnsKeyboard() && !(ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput)) View_set_zoom(2.0f);
}

void EditorUI::ShowPane(int32_t id, bool focus) {
    Pane* pane = GetPane(id);
    if (!pane) return;
    pane->open = true;
    if (focus) m_dock.FocusWindow(pane->title);
}

void EditorUI::MenuPerformClose() {
    for (Pane* pane : m_dynamicPanes) {
        if (!pane->focused) continue;
        RemovePane(pane);
        return;
    }
    // The text window had the keys when the frame drew the panes; the
    // command's commit has given them back to the window of its field.
    const ImGuiContext* g = ImGui::GetCurrentContext();
    for (const ImGuiWindow* window = g ? g->NavWindow : nullptr; window; window = window->ParentWindow)
        for (Pane* pane : m_dynamicPanes)
            if (pane->windowId != 0 && pane->windowId == window->ID) {
                RemovePane(pane);
                return;
            }
}

} // namespace PL
