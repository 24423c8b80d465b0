/*
 * Draws the main menu bar from one fixed table and runs the command picked from it. A click found
 * while drawing and a key chord given to HandleShortcut meet in Choose, which holds commands back
 * behind an open question, commits typed text, checks IsEnabled and then calls the entry's
 * selector. Entries are told apart by their selector's address, which the enabling, ticking and
 * title rules compare. The selectors mostly pass the command on to EditorUI. The undo titles and
 * the text database list are copies kept in the menu object, so UpdateUndoRedo and
 * TextDBMenuChanged must be called again whenever their sources change.
 */
#include "platform/shell/MainMenu_Linux.h"

#include <SDL2/SDL_keyboard.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>

#include "editor/core/PlayCommands.h"
#include "editor/core/TextDBCommands.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/SnapshotsPane.h"
#include "editor/ui/UiProbe.h"
#include "platform/shell/AppDelegate.h"
#include "platform/shell/EditorClient_Linux.h"

namespace PL {

namespace {
EditorUI& UI() { return EditorUI::Get(); }

// The fixed pane a Window-menu item shows, or -1: an item of a pane with
// nothing in it yet is disabled.
int32_t PaneOf(MenuSelector selector) {
    using M = MainMenu_Linux;
    // Several commands may share a pane: Update, Delete and Apply Snapshot are greyed together
    // with the Snapshots item. Capture Snapshot has no row, so it does not depend on that pane.
    const struct {
        MenuSelector selector;
        int32_t pane;
    } panes[] = {
        {&M::showStage, EditorUI::kStagePane},
        {&M::showProject, EditorUI::kProjectPane},
        {&M::showInspector, EditorUI::kInspectorPane},
        {&M::showTools, EditorUI::kToolsPane},
        {&M::showSnapshots, EditorUI::kSnapshotsPane},
        {&M::showVariables, EditorUI::kVariablesPane},
        {&M::showLists, EditorUI::kListsPane},
        {&M::showTextDBEditor, EditorUI::kTextDBEditorPane},
        {&M::showAIGeneration, EditorUI::kGenerateImagesPane},
        {&M::showProjectSettings, EditorUI::kProjectSettingsPane},
        {&M::showLogin, EditorUI::kLoginPane},
        {&M::showAbout, EditorUI::kAboutPane},
        // The snapshot commands act on the Snapshots pane's selection.
        {&M::updateSnapshot, EditorUI::kSnapshotsPane},
        {&M::deleteSnapshot, EditorUI::kSnapshotsPane},
        {&M::applySnapshot, EditorUI::kSnapshotsPane},
    };
    for (const auto& row : panes)
        if (row.selector == selector) return row.pane;
    // IsEnabled takes a negative result as "no pane to check", so the pane constants listed above
    // must not be negative.
    return -1;
}

// The items a text field being edited takes as its own keys: its undo,
// redo, cut, copy, paste, select all and delete, and the zoom chords,
// which are typing keys too.
bool KeptByTextField(MenuSelector selector) {
    using M = MainMenu_Linux;
    // Being listed only spares the command the text commit in Choose; the command itself still
    // runs. Duplicate is not listed, so Ctrl+D commits the field's text first.
    for (MenuSelector own : {&M::undo, &M::redo, &M::cut, &M::copy, &M::paste, &M::selectAll, &M::deleteSelected,
                             &M::zoomTo50, &M::recenterView, &M::zoomTo200})
        if (selector == own) return true;
    return false;
}

// Saves whose shortcut, pressed while a game plays, reaches the command to
// hear why nothing is saved; their menu items stay greyed.
bool SaysWhyWhilePlaying(MenuSelector selector) {
    using M = MainMenu_Linux;
    // Choose lets these two past a failed IsEnabled while a game runs. The other tag 1 commands,
    // such as New Scene, stay refused by shortcut as well.
    return selector == &M::saveScene || selector == &M::saveSceneAs;
}

// Splits a table shortcut into a scancode and a Shift flag. "Ctrl+Shift+Z" loses "Ctrl+", then
// "Shift+", which sets the flag, and "Z" is looked up as an SDL key name. The outputs count only
// when the result is true: the flag may already be written when the key name turns out to be
// unknown.
bool ParseShortcut(const char* text, int32_t* scancode, bool* shift) {
    // Separators and items without a chord have a null shortcut and end here, so callers pass the
    // field unchecked.
    if (!text || std::strncmp(text, "Ctrl+", 5) != 0) return false;
    const char* key = text + 5;
    *shift = std::strncmp(key, "Shift+", 6) == 0;
    // Shift is recognised only straight after "Ctrl+"; a table text with the modifiers the other
    // way round would not parse.
    if (*shift) key += 6;
    *scancode = int32_t(SDL_GetScancodeFromName(key));
    // SDL gives the unknown scancode for a name it does not have. Refusing it keeps a misspelt
    // table entry from matching a key event that carries the unknown scancode.
    return *scancode != SDL_SCANCODE_UNKNOWN;
}
} // namespace

MainMenu_Linux& MainMenu_Linux::Shared() {
    // Built on the first call and kept until the program ends, so references to it stay good.
    static MainMenu_Linux menu;
    return menu;
}

// The row order is the order on screen, and the rows of one menu must stay together: Draw begins a
// new menu wherever the menu name changes. A null title makes a separator. The table is built once
// and never changed, so pointers to its rows, as Find and Draw hold them, stay valid.
const std::vector<MenuEntry>& MainMenu_Linux::Entries() {
    using M = MainMenu_Linux;
    // While a game plays the current root is the play root: the document
    // commands (tag 1) would act on it, so they wait for Stop.
    static const std::vector<MenuEntry> entries = {
        {"File", "New Project...", "Ctrl+Shift+N", 1, &M::newProject},
        {"File", "Open Project...", "Ctrl+Shift+O", 1, &M::openProject},
        {"File", nullptr, nullptr, 0, nullptr},
        {"File", "New Scene", "Ctrl+N", 1, &M::newScene},
        {"File", "Open Scene...", "Ctrl+O", 1, &M::openScene},
        {"File", "Save Scene", "Ctrl+S", 1, &M::saveScene},
        {"File", "Save Scene As...", "Ctrl+Shift+S", 1, &M::saveSceneAs},
        {"File", nullptr, nullptr, 0, nullptr},
        {"File", "Export...", "Ctrl+E", 1, &M::exportPackage},
        {"File", "Export for Web...", nullptr, 1, &M::exportPackageWeb},
        {"File", nullptr, nullptr, 0, nullptr},
        {"File", "Delete Save Data...", nullptr, 0, &M::deleteSaveData},
        {"File", nullptr, nullptr, 0, nullptr},
        {"File", "Close", "Ctrl+W", 0, &M::performClose},
        {"File", "Quit", "Ctrl+Q", 0, &M::quit},
        {"Edit", "Undo", "Ctrl+Z", 0, &M::undo},
        {"Edit", "Redo", "Ctrl+Shift+Z", 0, &M::redo},
        {"Edit", nullptr, nullptr, 0, nullptr},
        {"Edit", "Cut", "Ctrl+X", 0, &M::cut},
        {"Edit", "Copy", "Ctrl+C", 0, &M::copy},
        {"Edit", "Paste", "Ctrl+V", 0, &M::paste},
        {"Edit", "Duplicate", "Ctrl+D", 0, &M::duplicateSelected},
        {"Edit", "Delete", nullptr, 0, &M::deleteSelected},
        {"Edit", "Select All", "Ctrl+A", 0, &M::selectAll},
        {"Edit", nullptr, nullptr, 0, nullptr},
        {"Edit", "Reset Pivot", nullptr, 0, &M::resetPivot},
        {"Edit", "Flip Horizontal", nullptr, 0, &M::flipHorizontal},
        {"Edit", "Flip Vertical", nullptr, 0, &M::flipVertical},
        {"Edit", "Break Snippet Connection", nullptr, 0, &M::breakSnippetConnection},
        {"Object", "Create Region", nullptr, 0, &M::createRegion},
        {"Object", "Create Empty Game Object", nullptr, 0, &M::createEmptyGameObject},
        {"Object", "Add Button", nullptr, 0, &M::addButton},
        {"Object", "Create Effect Layer", nullptr, 0, &M::addRenderEffect},
        {"Object", nullptr, nullptr, 0, nullptr},
        {"Object", "Add Animation", nullptr, 0, &M::addAnimation},
        {"Object", "Add Clickable", nullptr, 0, &M::addClickable},
        {"Object", "Add Draggable", nullptr, 0, &M::addDragable},
        {"Object", "Add Event Receiver", nullptr, 0, &M::addEventReceiver},
        {"Object", "Add Frame Animation", nullptr, 0, &M::addFrameAnimation},
        {"Object", "Add Tag", nullptr, 0, &M::addTag},
        {"Object", "Add Dialog Flow", nullptr, 0, &M::addDialogFlow},
        {"Object", "Add Action Library", nullptr, 0, &M::addActionLibrary},
        {"Object", "Add Time Scale", nullptr, 0, &M::addTimeScale},
        {"Object", "Add Camera", nullptr, 0, &M::addCamera},
        {"Object", "Add Path", nullptr, 0, &M::addPath},
        {"Object", "Add Follow Path", nullptr, 0, &M::addFollowPath},
        {"Object", "Add Note", nullptr, 0, &M::addNote},
        {"Object", "Add Focusable", nullptr, 0, &M::addFocusable},
        {"View", "Show Grid", "Ctrl+'", 0, &M::toggleGrid},
        {"View", "Show Rulers", "Ctrl+R", 0, &M::toggleRulers},
        {"View", nullptr, nullptr, 0, nullptr},
        {"View", "Zoom to 50%", "Ctrl+1", 0, &M::zoomTo50},
        {"View", "Actual Size", "Ctrl+0", 0, &M::recenterView},
        {"View", "Zoom to 200%", "Ctrl+2", 0, &M::zoomTo200},
        {"Run", "Play", "Ctrl+P", 1, &M::Play},
        {"Run", "Pause", "Ctrl+Shift+P", 3, &M::Pause},
        {"Run", "Advance", "Ctrl+]", 4, &M::Advance},
        {"Run", "Stop", "Ctrl+.", 3, &M::Stop},
        {"Run", nullptr, nullptr, 0, nullptr},
        {"Run", "Text Database", nullptr, 0, &M::textDBMenu},
        {"Snapshots", "Capture Snapshot", nullptr, 0, &M::captureSnapshot},
        {"Snapshots", "Update Snapshot", nullptr, 0, &M::updateSnapshot},
        {"Snapshots", "Delete Snapshot", nullptr, 0, &M::deleteSnapshot},
        {"Snapshots", "Apply Snapshot", nullptr, 0, &M::applySnapshot},
        {"Window", "Stage", nullptr, 0, &M::showStage},
        {"Window", "Project", nullptr, 0, &M::showProject},
        {"Window", "Inspector", nullptr, 0, &M::showInspector},
        {"Window", "Tools", nullptr, 0, &M::showTools},
        {"Window", "Variables", nullptr, 0, &M::showVariables},
        {"Window", "Lists", nullptr, 0, &M::showLists},
        {"Window", "Snapshots", nullptr, 0, &M::showSnapshots},
        {"Window", "Text Database Editor", nullptr, 0, &M::showTextDBEditor},
        {"Window", "Generate Images", nullptr, 0, &M::showAIGeneration},
        {"Window", nullptr, nullptr, 0, nullptr},
        {"Window", "Project Settings", nullptr, 0, &M::showProjectSettings},
        {"Window", "Sign In...", nullptr, 0, &M::showLogin},
        {"Help", "About Plotloom", nullptr, 0, &M::showAbout},
    };
    return entries;
}

// Turns a row's tag into whether the play state allows it. While a game runs unpaused, Play (1)
// and Advance (4) are refused, and Pause and Stop (3) are allowed; once it is paused, Advance is
// allowed too. With no game running only Play is left of the four. Tag 0 falls to the default and
// does not depend on the play state.
bool MainMenu_Linux::ValidateTag(int32_t tag, bool playing, bool paused) {
    switch (tag) {
    case 1: return !playing;
    // No row in the table carries this tag; one that did would be greyed at all times.
    case 2: return false;
    case 3: return playing;
    case 4: return playing && paused;
    default: return true;
    }
}

// Decides both the greying in the bar and whether Choose runs a command, so the two cannot
// disagree except for the saves that Choose lets through. The tag is checked first, then the
// command's own condition, then its pane.
bool MainMenu_Linux::IsEnabled(const MenuEntry& entry) const {
    if (!entry.selector) return false;
    const bool playing = Player_is_running();
    // The paused state is asked for only when a game is running; otherwise it counts as false.
    if (!ValidateTag(entry.tag, playing, playing && Player_is_paused())) return false;
    // The titles name the editor's steps, which wait for Stop.
    if (entry.selector == &undo) return m_hasUndo && !playing;
    if (entry.selector == &redo) return m_hasRedo && !playing;
    // With no databases the submenu would open empty, so it is greyed instead.
    if (entry.selector == &textDBMenu) return !m_textDBItems.empty();
    if (entry.selector == &deleteSelected) return UI().CanDelete();
    const int32_t pane = PaneOf(entry.selector);
    if (pane >= 0) {
        const Pane* p = UI().GetPane(pane);
        // A pane that does not exist counts as unavailable.
        return p && p->available;
    }
    return true;
}

bool MainMenu_Linux::IsChecked(const MenuEntry& entry) const {
    if (entry.selector == &toggleGrid) return m_showGrid;
    if (entry.selector == &toggleRulers) return m_showRulers;
    return false;
}

// Gives the text to show, which for Undo and Redo names the step. The table title stays the
// entry's fixed name for Find and for the probe labels.
std::string MainMenu_Linux::TitleOf(const MenuEntry& entry) const {
    if (entry.selector == &undo) return m_undoTitle;
    if (entry.selector == &redo) return m_redoTitle;
    return entry.title ? entry.title : "";
}

// Compares with the table titles, not the shown ones: "Edit" and "Undo" find the row even while
// the bar reads "Undo Move". Separators are passed over before their null title could reach
// strcmp.
const MenuEntry* MainMenu_Linux::Find(const char* menu, const char* title) const {
    for (const MenuEntry& entry : Entries())
        if (entry.title && std::strcmp(entry.menu, menu) == 0 && std::strcmp(entry.title, title) == 0) return &entry;
    return nullptr;
}

// Assigns over the same object, so references obtained from Shared stay valid.
void MainMenu_Linux::Reset() { *this = MainMenu_Linux(); }

// Draws one row and only notes a pick in the two outputs, which stay untouched when nothing is
// picked. Running the command is left to Draw, once the bar is closed.
void MainMenu_Linux::DrawEntry(const MenuEntry& entry, const MenuEntry** chosen, int32_t* textDBChosen) {
    if (!entry.title) {
        ImGui::Separator();
        return;
    }
    // Built from the table title, so the probe knows the row as "Edit/Undo" whatever step the
    // title names.
    const std::string label = std::string(entry.menu) + "/" + entry.title;
    if (entry.selector == &textDBMenu) {
        const bool open = ImGui::BeginMenu(entry.title, IsEnabled(entry));
        // Reads ImGui's last item, so it has to come right after the item it describes. It stands
        // before the early return so that a closed submenu is recorded too.
        UiProbe::Record("menu", label, GImGui->LastItemData.ID, GImGui->LastItemData.Rect);
        if (!open) return;
        for (const TextDBMenuItem& item : m_textDBItems) {
            // The tag goes into the item's ID, so two databases with the same name do not clash.
            ImGui::PushID(item.tag);
            if (ImGui::MenuItem(item.title.c_str(), nullptr, item.checked)) *textDBChosen = item.tag;
            UiProbe::Record("menu", label + "/" + item.title, GImGui->LastItemData.ID, GImGui->LastItemData.Rect);
            ImGui::PopID();
        }
        ImGui::EndMenu();
        return;
    }
    // ImGui hides what follows "##" but hashes the whole string: an undo step called Move shows
    // "Undo Move", while its ID comes from "Undo Move##Undo".
    const std::string title = TitleOf(entry) + "##" + entry.title;
    if (ImGui::MenuItem(title.c_str(), entry.shortcut, IsChecked(entry), IsEnabled(entry))) *chosen = &entry;
    UiProbe::Record("menu", label, GImGui->LastItemData.ID, GImGui->LastItemData.Rect);
}

void MainMenu_Linux::Draw() {
    // ImGui wants EndMainMenuBar only after a BeginMainMenuBar that returned true, so a hidden bar
    // leaves here without it.
    if (!ImGui::GetCurrentContext() || !ImGui::BeginMainMenuBar()) return;
    const MenuEntry* chosen = nullptr;
    // Tags are list positions from 0 up, so -1 can stand for no pick.
    int32_t textDBChosen = -1;
    const std::vector<MenuEntry>& entries = Entries();
    // Each round handles one menu and moves on by setting first to end. File fills rows 0 to 14,
    // so its end is 15, the Undo row, where Edit begins. A row always matches its own menu name,
    // so end passes first and the loop finishes.
    for (size_t first = 0; first < entries.size();) {
        const char* menu = entries[first].menu;
        size_t end = first;
        while (end < entries.size() && std::strcmp(entries[end].menu, menu) == 0) ++end;
        const bool open = ImGui::BeginMenu(menu);
        UiProbe::Record("menu", menu, GImGui->LastItemData.ID, GImGui->LastItemData.Rect);
        if (open) {
            for (size_t i = first; i < end; ++i) DrawEntry(entries[i], &chosen, &textDBChosen);
            // ImGui's own Escape needs keyboard navigation, which the panes
            // do not use: the open menu and its submenu close here.
            if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) ImGui::CloseCurrentPopup();
            // Belongs to a BeginMenu that returned true, which is why it sits inside the branch.
            ImGui::EndMenu();
        }
        first = end;
    }
    ImGui::EndMainMenuBar();
    // Run after the bar is closed: a command may open an alert or a pane.
    if (chosen) Choose(*chosen);
    if (textDBChosen >= 0) TextDBItem(textDBChosen);
}

// Runs the first row whose key and Shift state both match. Ctrl is not passed in, so the caller
// must have seen it held. A false result means either that no row has the chord or that Choose
// refused the command.
bool MainMenu_Linux::HandleShortcut(int32_t scancode, bool shift) {
    for (const MenuEntry& entry : Entries()) {
        int32_t key = 0;
        bool withShift = false;
        // Shift has to match exactly, since it alone separates Undo from Redo on Z and Save Scene
        // from Save Scene As on S.
        if (!ParseShortcut(entry.shortcut, &key, &withShift) || key != scancode || withShift != shift) continue;
        return Choose(entry);
    }
    return false;
}

// Only tells whether the chord is the one for Quit and runs nothing. It reads the chord from the
// table, so a change there is followed here. As in HandleShortcut, Ctrl is taken as held.
bool MainMenu_Linux::IsQuitShortcut(int32_t scancode, bool shift) {
    for (const MenuEntry& entry : Entries()) {
        int32_t key = 0;
        bool withShift = false;
        if (entry.selector == &MainMenu_Linux::quit && ParseShortcut(entry.shortcut, &key, &withShift))
            return key == scancode && withShift == shift;
    }
    return false;
}

// The result tells whether the selector was called, not whether the command achieved anything.
bool MainMenu_Linux::Choose(const MenuEntry& entry) {
    // Behind an open question nothing runs: its answer acts on the document
    // as it was when asked. A quit waits for the answer, then asks.
    if (EditorClient_Linux::Get().IsAsking()) {
        // Quit goes through at once, with no text commit; every other command is refused until the
        // question is answered.
        if (entry.selector != &MainMenu_Linux::quit) return false;
        entry.selector(*this);
        return true;
    }
    // The text being typed goes in first, into what it was typed for, so
    // that the command acts on it: Play plays it, a save writes it, and a
    // scene switch leaves it in its own scene.
    if (!(KeptByTextField(entry.selector) && UI().UIOwnsKeyboard())) UI().CommitTextEdit();
    // Checked after the commit, so it sees whatever the commit changed; a command refused here has
    // still had the typed text committed. The exception for saves matters to shortcuts only,
    // because a greyed item in the bar cannot be picked.
    if (!IsEnabled(entry) && !(Player_is_running() && SaysWhyWhilePlaying(entry.selector))) return false;
    entry.selector(*this);
    return true;
}

// A null name means there is no step: the title goes back to the bare word and IsEnabled greys the
// item. With "Move" the title becomes "Undo Move".
void MainMenu_Linux::UpdateUndoRedo(const char* undoName, const char* redoName) {
    m_hasUndo = undoName != nullptr;
    m_undoTitle = undoName ? std::string("Undo ") + undoName : std::string("Undo");
    m_hasRedo = redoName != nullptr;
    m_redoTitle = redoName ? std::string("Redo ") + redoName : std::string("Redo");
}

// Rebuilds the whole list, ticks included. The ticks are worked out here and not while drawing, so
// a change of the active database needs this call as well.
void MainMenu_Linux::TextDBMenuChanged() {
    m_textDBItems.clear();
    const int32_t count = TextDB_get_count();
    // The names are fetched only when there are some. If they come back null the list stays empty,
    // which greys the submenu.
    const char* const* names = count > 0 ? TextDB_get_names() : nullptr;
    for (int32_t i = 0; names && i < count; ++i) {
        TextDBMenuItem item;
        item.title = names[i] ? names[i] : "";
        // The tag is the position in the engine's name list, and the pick hands it back as such;
        // it holds only as long as that list keeps its order.
        item.tag = i;
        item.checked = item.title == UI().activeTextDatabase;
        m_textDBItems.push_back(std::move(item));
    }
}

void MainMenu_Linux::TextDBItem(int32_t tag) { UI().MenuSelectTextDB(tag); }

// ---------------------------------------------------------------- selectors

void MainMenu_Linux::newProject(MainMenu_Linux&) { UI().MenuNewProject(); }
// Like its neighbours it takes the menu only to fit the selector type; the toggles are the ones
// that use it.
void MainMenu_Linux::openProject(MainMenu_Linux&) { UI().MenuOpenProject(); }
void MainMenu_Linux::newScene(MainMenu_Linux&) { UI().MenuNewScene(); }
void MainMenu_Linux::openScene(MainMenu_Linux&) { UI().MenuOpenScene(nullptr); }
void MainMenu_Linux::saveScene(MainMenu_Linux&) { UI().MenuSaveScene(); }
void MainMenu_Linux::saveSceneAs(MainMenu_Linux&) { UI().MenuSaveSceneAs(); }
void MainMenu_Linux::exportPackage(MainMenu_Linux&) { UI().MenuExportPackage(); }
void MainMenu_Linux::exportPackageWeb(MainMenu_Linux&) { UI().MenuExportPackageWeb(); }

// Only asks. The deletion happens in the callback when the question is answered, and any button
// other than 0 leaves the data alone.
void MainMenu_Linux::deleteSaveData(MainMenu_Linux&) {
    EditorUI& ui = UI();
    ui.ShowModal("Really delete save game data for this project?", "Delete", [](int32_t button) {
        if (button == 0) EditorUI::Get().MenuDeleteSaveData();
    });
    ui.SetModalDetail("This cannot be undone.");
    ui.AddModalButton("Cancel");
}

void MainMenu_Linux::performClose(MainMenu_Linux&) { UI().MenuPerformClose(); }
void MainMenu_Linux::quit(MainMenu_Linux&) { AppDelegate::Shared().RequestQuit(); }
// While a text field has the keyboard, Choose reaches this without committing the text, so the
// field's own edit is still open.
void MainMenu_Linux::undo(MainMenu_Linux&) { UI().MenuUndo(); }
void MainMenu_Linux::redo(MainMenu_Linux&) { UI().MenuRedo(); }
void MainMenu_Linux::deleteSelected(MainMenu_Linux&) { UI().MenuDelete(); }
void MainMenu_Linux::cut(MainMenu_Linux&) { UI().MenuCut(); }
void MainMenu_Linux::copy(MainMenu_Linux&) { UI().MenuCopy(); }
void MainMenu_Linux::paste(MainMenu_Linux&) { UI().MenuPaste(); }
void MainMenu_Linux::duplicateSelected(MainMenu_Linux&) { UI().MenuDuplicateSelected(); }
void MainMenu_Linux::selectAll(MainMenu_Linux&) { UI().MenuSelectAll(); }
void MainMenu_Linux::resetPivot(MainMenu_Linux&) { UI().MenuResetPivot(); }
void MainMenu_Linux::flipHorizontal(MainMenu_Linux&) { UI().MenuFlipHorizontal(); }
void MainMenu_Linux::flipVertical(MainMenu_Linux&) { UI().MenuFlipVertical(); }
void MainMenu_Linux::breakSnippetConnection(MainMenu_Linux&) { UI().MenuBreakSnippetConnection(); }
void MainMenu_Linux::createRegion(MainMenu_Linux&) { UI().MenuCreateRegion(); }
void MainMenu_Linux::createEmptyGameObject(MainMenu_Linux&) { UI().MenuCreateEmptyGameObject(); }
void MainMenu_Linux::addButton(MainMenu_Linux&) { UI().MenuAddButton(); }
void MainMenu_Linux::addAnimation(MainMenu_Linux&) { UI().MenuAddAnimation(); }
void MainMenu_Linux::addClickable(MainMenu_Linux&) { UI().MenuAddClickable(); }
void MainMenu_Linux::addDragable(MainMenu_Linux&) { UI().MenuAddDragable(); }
void MainMenu_Linux::addEventReceiver(MainMenu_Linux&) { UI().MenuAddEventReceiver(); }
void MainMenu_Linux::addFrameAnimation(MainMenu_Linux&) { UI().MenuAddFrameAnimation(); }
void MainMenu_Linux::addTag(MainMenu_Linux&) { UI().MenuAddTag(); }
void MainMenu_Linux::addDialogFlow(MainMenu_Linux&) { UI().MenuAddDialogFlow(); }
void MainMenu_Linux::addActionLibrary(MainMenu_Linux&) { UI().MenuAddActionLibrary(); }
void MainMenu_Linux::addTimeScale(MainMenu_Linux&) { UI().MenuAddTimeScale(); }
void MainMenu_Linux::addCamera(MainMenu_Linux&) { UI().MenuAddCamera(); }
void MainMenu_Linux::addPath(MainMenu_Linux&) { UI().MenuAddPath(); }
void MainMenu_Linux::addFollowPath(MainMenu_Linux&) { UI().MenuAddFollowPath(); }
void MainMenu_Linux::addNote(MainMenu_Linux&) { UI().MenuAddNote(); }
void MainMenu_Linux::addFocusable(MainMenu_Linux&) { UI().MenuAddFocusable(); }
void MainMenu_Linux::addRenderEffect(MainMenu_Linux&) { UI().MenuAddRenderEffect(); }

void MainMenu_Linux::toggleGrid(MainMenu_Linux& menu) {
    // Flipped before the call, so that the tick drawn by IsChecked and the value EditorUI receives
    // are the same.
    menu.m_showGrid = !menu.m_showGrid;
    UI().MenuToggleGrid(menu.m_showGrid);
}
void MainMenu_Linux::toggleRulers(MainMenu_Linux& menu) {
    menu.m_showRulers = !menu.m_showRulers;
    UI().MenuToggleRulers(menu.m_showRulers);
}

void MainMenu_Linux::zoomTo50(MainMenu_Linux&) { UI().MenuZoomTo50(); }
void MainMenu_Linux::recenterView(MainMenu_Linux&) { UI().MenuRecenterView(); }
void MainMenu_Linux::zoomTo200(MainMenu_Linux&) { UI().MenuZoomTo200(); }
void MainMenu_Linux::Play(MainMenu_Linux&) { UI().MenuPlay(); }
void MainMenu_Linux::Pause(MainMenu_Linux&) { UI().MenuPause(); }
void MainMenu_Linux::Advance(MainMenu_Linux&) { UI().MenuAdvance(); }
// The game ends on the next key frame, outside any pane's drawing.
void MainMenu_Linux::Stop(MainMenu_Linux&) { EditorClient_Linux::Get().RequestStop(); }
// Does nothing, but gives the submenu's row a non-null selector by which IsEnabled and DrawEntry
// recognise it. Picks inside the submenu arrive through TextDBItem.
void MainMenu_Linux::textDBMenu(MainMenu_Linux&) {}
void MainMenu_Linux::captureSnapshot(MainMenu_Linux&) { UI().MenuCaptureSnapshot(); }
// These act on the Snapshots pane's selection; with none, Update records anew.
void MainMenu_Linux::updateSnapshot(MainMenu_Linux&) {
    // The cast relies on the pane registered under this constant being a SnapshotsPane. A missing
    // pane stays null and is passed on as -1.
    const auto* pane = static_cast<const SnapshotsPane*>(UI().GetPane(EditorUI::kSnapshotsPane));
    UI().MenuUpdateSnapshot(pane ? pane->SelectedSnapshot() : -1);
}
void MainMenu_Linux::deleteSnapshot(MainMenu_Linux&) { UI().MenuDeleteSnapshot(); }
void MainMenu_Linux::applySnapshot(MainMenu_Linux&) { UI().MenuApplySnapshot(); }
// A new command of this kind needs a row in PaneOf as well as in Entries; without it the item
// stays enabled while its pane is unavailable.
void MainMenu_Linux::showStage(MainMenu_Linux&) { UI().MenuShowStage(); }
void MainMenu_Linux::showProject(MainMenu_Linux&) { UI().MenuShowProject(); }
void MainMenu_Linux::showInspector(MainMenu_Linux&) { UI().MenuShowInspector(); }
void MainMenu_Linux::showTools(MainMenu_Linux&) { UI().MenuShowTools(); }
void MainMenu_Linux::showSnapshots(MainMenu_Linux&) { UI().MenuShowSnapshots(); }
void MainMenu_Linux::showVariables(MainMenu_Linux&) { UI().MenuShowVariables(); }
void MainMenu_Linux::showLists(MainMenu_Linux&) { UI().MenuShowLists(); }
void MainMenu_Linux::showTextDBEditor(MainMenu_Linux&) { UI().MenuShowTextDBEditor(); }
void MainMenu_Linux::showAIGeneration(MainMenu_Linux&) { UI().MenuShowAIGeneration(); }
void MainMenu_Linux::showProjectSettings(MainMenu_Linux&) { UI().MenuShowProjectSettings(); }
void MainMenu_Linux::showLogin(MainMenu_Linux&) { UI().MenuShowLogin(); }
void MainMenu_Linux::showAbout(MainMenu_Linux&) { UI().MenuShowAbout(); }

} // namespace PL
