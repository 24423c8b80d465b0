#pragma once
// The dock space drawn with Dear ImGui 1.86, which has no docking: the layout
// of DockLayout laid over the host window, with tab strips, splitters, panes
// floated out by dragging a tab and docked again by dropping them on a strip.
// Its tree is kept in layout.ini beside ImGui's own window data.
#include <imgui.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "editor/ui/dock/DockLayout.h"

struct ImGuiWindow;
struct ImGuiContext;
struct ImGuiSettingsHandler;
struct ImGuiTextBuffer;

namespace PL {

// Our own window flag (unused by ImGui 1.86): the window always floats.
constexpr ImGuiWindowFlags kWindowNoDocking = 1 << 29;

class DockSpace {
public:
    // How the next pane window is placed, in the docking branch's terms.
    enum class NextDock { None, FirstUse, Always };
    // The section name in layout.ini: "[Dock][Layout]".
    static constexpr const char* kSettingsType = "Dock";

    DockSpace();
    ~DockSpace();
    DockSpace(const DockSpace&) = delete;
    DockSpace& operator=(const DockSpace&) = delete;

    // The dock space the pane windows of this frame go to.
    static DockSpace* Current();
    static void SetCurrent(DockSpace* dock);

    dock::DockLayout& Layout() { return m_layout; }
    const dock::DockLayout& Layout() const { return m_layout; }
    // The root node's id, the hash of "DockSpace".
    static uint32_t RootId();

    // Which titles may stand in the saved tree, and which have an open pane
    // (a leaf with none of them is not drawn).
    void SetKnownTitles(std::function<bool(const std::string&)> known) { m_known = std::move(known); }
    void SetShownTitles(std::function<bool(const std::string&)> shown) { m_shown = std::move(shown); }

    // Back to a new dock space's state, for a new start in the same process:
    // no tree, no floating panes and nothing read from a layout file. The
    // title checks and the tab strips' setting stay.
    void Reset();

    // Registers the layout.ini section with the current ImGui context (once).
    void InstallSettingsHandler();
    // True when the last read of layout.ini held a valid tree.
    bool HasLoadedLayout() const { return m_loaded; }
    // Lines of the section for layout.ini.
    std::string WriteSettings() const;

    // Inside the host window: lays out the tree over `work`, draws the tab
    // strips and splitters and handles their clicks and drags.
    void BeginFrame(const ImVec2& workPos, const ImVec2& workSize);
    // After every pane window: keeps docked windows behind floating ones.
    void EndFrame();

    // Without tab strips each leaf shows its active window alone (a pane's
    // own inner dock space, whose windows never change places).
    void SetTabStrips(bool on) { m_tabStrips = on; }

    // For BeginPaneWindow: begins the pane's window as its place says. A
    // window docked in this frame and the last and begun with an open flag
    // has a close button on its tab (from the next frame on); a press clears
    // the flag here, as the X of a floating window does in its begin.
    void SetNextWindowDock(NextDock how) { m_next = how; }
    bool BeginWindow(const char* title, bool* open, ImGuiWindowFlags flags);
    // Whether the window was docked in the previous frame.
    bool IsDocked(const std::string& title) const { return m_dockedPrev.count(title) != 0; }
    // Activates the window's tab and focuses the window.
    void FocusWindow(const std::string& title);
    // True while the current window (the one just begun) is docked.
    bool IsCurrentWindowDocked() const { return m_currentDocked; }

    // Where a dragged window was let go: the leaf whose tab strip holds the
    // point, or 0.
    uint32_t LeafAtTabStrip(float x, float y) const;

private:
    void DrawTabStrip(dock::Node& leaf);
    void DrawSplitter(dock::Node& split);
    bool Shown(const std::string& title) const { return !m_shown || m_shown(title); }
    const std::string* ActiveShownTab(const dock::Node& leaf) const;
    void Relayout();

    static void* SettingsReadOpen(ImGuiContext*, ImGuiSettingsHandler*, const char* name);
    static void SettingsReadLine(ImGuiContext*, ImGuiSettingsHandler*, void* entry, const char* line);
    static void SettingsApplyAll(ImGuiContext*, ImGuiSettingsHandler*);
    static void SettingsWriteAll(ImGuiContext*, ImGuiSettingsHandler*, ImGuiTextBuffer* out);
    static void SettingsClearAll(ImGuiContext*, ImGuiSettingsHandler*);

    dock::DockLayout m_layout;
    std::function<bool(const std::string&)> m_known, m_shown;
    ImGuiContext* m_context = nullptr;
    std::vector<std::string> m_pendingLines;
    bool m_sectionSeen = false;
    bool m_loaded = false;
    dock::Rect m_work;
    NextDock m_next = NextDock::None;
    bool m_currentDocked = false;
    ImGuiWindow* m_host = nullptr;
    std::vector<ImGuiWindow*> m_dockedWindows;
    std::set<std::string> m_dockedNow, m_dockedPrev;
    std::set<std::string> m_placed; // floating windows already given their rectangle
    // Docked windows begun with an open flag, this frame and the last (the
    // tab strips are drawn before the windows begin).
    std::set<std::string> m_closableNow, m_closablePrev;
    // Tabs whose close button or middle click asked to close them this frame.
    std::set<std::string> m_closeRequested;
    std::string m_pendingFocus;
    std::string m_startMoving; // floated out of a tab this frame: keep dragging it
    std::string m_moving;      // floating window being dragged by its title
    float m_splitterStart = 0.0f;
    bool m_tabStrips = true;
};

} // namespace PL
