#pragma once
// The application menu: an ImGui main menu bar drawn from one static table,
// with the Ctrl shortcuts of the same table. Each item ends in one EditorUI
// menu command; which items are enabled follows their tags and the play
// state, as the desktop's automatic item enabling does.
#include <cstdint>
#include <string>
#include <vector>

namespace PL {

class MainMenu_Linux;
using MenuSelector = void (*)(MainMenu_Linux& menu);

struct MenuEntry {
    const char* menu;     // the top-level menu
    const char* title;    // null: a separator
    const char* shortcut; // "Ctrl+Shift+Z", or null
    int32_t tag;          // 1 stopped only, 2 never, 3 playing only, 4 paused only
    MenuSelector selector;
};

class MainMenu_Linux {
public:
    static MainMenu_Linux& Shared();
    static const std::vector<MenuEntry>& Entries();

    // The enabling rule of a tag: 1 is disabled while a game plays, 2 is
    // always disabled, 3 is disabled while none plays, 4 is enabled only while
    // one plays paused, any other tag is enabled.
    static bool ValidateTag(int32_t tag, bool playing, bool paused);
    // Whether the entry can be chosen now (its tag, and what it needs).
    bool IsEnabled(const MenuEntry& entry) const;
    // Whether its check mark shows.
    bool IsChecked(const MenuEntry& entry) const;
    // The title shown: Undo and Redo carry the step's name.
    std::string TitleOf(const MenuEntry& entry) const;
    const MenuEntry* Find(const char* menu, const char* title) const;

    // Starts from the launch state: grid and rulers off, nothing to undo.
    void Reset();
    // Draws the bar; a chosen item runs once the bar is drawn.
    void Draw();
    // A key pressed with Ctrl (SDL scancode, Shift state): runs the enabled
    // item of that shortcut. True when one ran.
    bool HandleShortcut(int32_t scancode, bool shift);
    // Whether the chord is File > Quit's.
    bool IsQuitShortcut(int32_t scancode, bool shift);
    // Runs the entry when it is enabled, or a save's while a game plays (it
    // says why nothing is saved); true when it ran. The text window's
    // open edit is committed first, unless the entry is one of the chords a
    // text field being edited keeps (undo, cut, ...).
    bool Choose(const MenuEntry& entry);

    // "Undo %s" / "Redo %s" and their enabling; null names leave plain,
    // disabled items without an action.
    void UpdateUndoRedo(const char* undoName, const char* redoName);
    // Rebuilds the text-database submenu from the current databases.
    void TextDBMenuChanged();
    void TextDBItem(int32_t tag);

    struct TextDBMenuItem {
        std::string title;
        int32_t tag = 0;
        bool checked = false;
    };
    const std::vector<TextDBMenuItem>& GetTextDBItems() const { return m_textDBItems; }
    bool HasUndo() const { return m_hasUndo; }
    bool HasRedo() const { return m_hasRedo; }
    bool IsGridShown() const { return m_showGrid; }
    bool AreRulersShown() const { return m_showRulers; }

    // The selectors: one per menu action.
    static void newProject(MainMenu_Linux&);
    static void openProject(MainMenu_Linux&);
    static void newScene(MainMenu_Linux&);
    static void openScene(MainMenu_Linux&);
    static void saveScene(MainMenu_Linux&);
    static void saveSceneAs(MainMenu_Linux&);
    static void exportPackage(MainMenu_Linux&);
    static void exportPackageWeb(MainMenu_Linux&);
    static void deleteSaveData(MainMenu_Linux&);
    static void performClose(MainMenu_Linux&);
    static void quit(MainMenu_Linux&);
    static void undo(MainMenu_Linux&);
    static void redo(MainMenu_Linux&);
    static void deleteSelected(MainMenu_Linux&);
    static void cut(MainMenu_Linux&);
    static void copy(MainMenu_Linux&);
    static void paste(MainMenu_Linux&);
    static void duplicateSelected(MainMenu_Linux&);
    static void selectAll(MainMenu_Linux&);
    static void resetPivot(MainMenu_Linux&);
    static void flipHorizontal(MainMenu_Linux&);
    static void flipVertical(MainMenu_Linux&);
    static void breakSnippetConnection(MainMenu_Linux&);
    static void createRegion(MainMenu_Linux&);
    static void createEmptyGameObject(MainMenu_Linux&);
    static void addButton(MainMenu_Linux&);
    static void addAnimation(MainMenu_Linux&);
    static void addClickable(MainMenu_Linux&);
    static void addDragable(MainMenu_Linux&);
    static void addEventReceiver(MainMenu_Linux&);
    static void addFrameAnimation(MainMenu_Linux&);
    static void addTag(MainMenu_Linux&);
    static void addDialogFlow(MainMenu_Linux&);
    static void addActionLibrary(MainMenu_Linux&);
    static void addTimeScale(MainMenu_Linux&);
    static void addCamera(MainMenu_Linux&);
    static void addPath(MainMenu_Linux&);
    static void addFollowPath(MainMenu_Linux&);
    static void addNote(MainMenu_Linux&);
    static void addFocusable(MainMenu_Linux&);
    static void addRenderEffect(MainMenu_Linux&);
    static void toggleGrid(MainMenu_Linux&);
    static void toggleRulers(MainMenu_Linux&);
    static void zoomTo50(MainMenu_Linux&);
    static void recenterView(MainMenu_Linux&);
    static void zoomTo200(MainMenu_Linux&);
    static void Play(MainMenu_Linux&);
    static void Pause(MainMenu_Linux&);
    static void Advance(MainMenu_Linux&);
    static void Stop(MainMenu_Linux&);
    static void textDBMenu(MainMenu_Linux&);
    static void captureSnapshot(MainMenu_Linux&);
    static void updateSnapshot(MainMenu_Linux&);
    static void deleteSnapshot(MainMenu_Linux&);
    static void applySnapshot(MainMenu_Linux&);
    static void showStage(MainMenu_Linux&);
    static void showProject(MainMenu_Linux&);
    static void showInspector(MainMenu_Linux&);
    static void showTools(MainMenu_Linux&);
    static void showSnapshots(MainMenu_Linux&);
    static void showVariables(MainMenu_Linux&);
    static void showLists(MainMenu_Linux&);
    static void showTextDBEditor(MainMenu_Linux&);
    static void showAIGeneration(MainMenu_Linux&);
    static void showProjectSettings(MainMenu_Linux&);
    static void showLogin(MainMenu_Linux&);
    static void showAbout(MainMenu_Linux&);

private:
    void DrawEntry(const MenuEntry& entry, const MenuEntry** chosen, int32_t* textDBChosen);

    bool m_showGrid = false;
    bool m_showRulers = false;
    bool m_hasUndo = false, m_hasRedo = false;
    std::string m_undoTitle = "Undo", m_redoTitle = "Redo";
    std::vector<TextDBMenuItem> m_textDBItems;
};

} // namespace PL
