#include "editor/ui/dock/DockSpace.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "editor/ui/UiProbe.h"
#include "editor/ui/imgui_plotloom.h"
#include "engine/core/Log.h"

namespace PL {

namespace {
DockSpace* g_current = nullptr;

ImRect ToImRect(const dock::Rect& r) { return ImRect(r.x, r.y, r.Right(), r.Bottom()); }

// The id of a tab's item: the whole title hashed, so that a title holding
// "###" (whose part before it the library's ids skip) still gives its tab
// and its close button ids of their own. Made outside the window's id stack,
// it is kept alive here as GetID keeps the stack's ids: the library drops an
// active id that nothing kept alive, so a press held past a frame would end.
ImGuiID TitleId(ImGuiWindow* window, const char* item, const std::string& title) {
    const ImGuiID id = ImHashData(title.data(), title.size(), window->GetID(item));
    ImGui::KeepAliveID(id);
    return id;
}
} // namespace

DockSpace::DockSpace() = default;

DockSpace::~DockSpace() {
    if (g_current == this) g_current = nullptr;
    // The handler points at us: take it out of a context that outlives us.
    if (m_context && ImGui::GetCurrentContext() == m_context) {
        ImVector<ImGuiSettingsHandler>& handlers = m_context->SettingsHandlers;
        for (int i = 0; i < handlers.Size; ++i)
            if (handlers[i].UserData == this) {
                handlers.erase(handlers.begin() + i);
                break;
            }
    }
}

DockSpace* DockSpace::Current() { return g_current; }
void DockSpace::SetCurrent(DockSpace* dock) { g_current = dock; }

uint32_t DockSpace::RootId() { return ImHashStr("DockSpace"); }

void DockSpace::Reset() {
    m_layout = dock::DockLayout();
    m_pendingLines.clear();
    m_sectionSeen = m_loaded = false;
    m_work = dock::Rect{};
    m_next = NextDock::None;
    m_currentDocked = false;
    m_host = nullptr;
    m_dockedWindows.clear();
    m_dockedNow.clear();
    m_dockedPrev.clear();
    m_placed.clear();
    m_closableNow.clear();
    m_closablePrev.clear();
    m_closeRequested.clear();
    m_pendingFocus.clear();
    m_startMoving.clear();
    m_moving.clear();
    m_splitterStart = 0.0f;
}

void DockSpace::InstallSettingsHandler() {
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    if (!ctx) return;
    for (const ImGuiSettingsHandler& h : ctx->SettingsHandlers)
        if (h.UserData == this) return;
    ImGuiSettingsHandler handler;
    handler.TypeName = kSettingsType;
    handler.TypeHash = ImHashStr(kSettingsType);
    handler.ClearAllFn = &SettingsClearAll;
    handler.ReadOpenFn = &SettingsReadOpen;
    handler.ReadLineFn = &SettingsReadLine;
    handler.ApplyAllFn = &SettingsApplyAll;
    handler.WriteAllFn = &SettingsWriteAll;
    handler.UserData = this;
    ctx->SettingsHandlers.push_back(handler);
    m_context = ctx;
}

void* DockSpace::SettingsReadOpen(ImGuiContext*, ImGuiSettingsHandler* handler, const char* name) {
    auto* self = static_cast<DockSpace*>(handler->UserData);
    if (std::string(name) != "Layout") return nullptr;
    self->m_pendingLines.clear();
    self->m_sectionSeen = true;
    return self;
}

void DockSpace::SettingsReadLine(ImGuiContext*, ImGuiSettingsHandler*, void* entry, const char* line) {
    auto* self = static_cast<DockSpace*>(entry);
    if (self) self->m_pendingLines.emplace_back(line);
}

void DockSpace::SettingsApplyAll(ImGuiContext*, ImGuiSettingsHandler* handler) {
    auto* self = static_cast<DockSpace*>(handler->UserData);
    if (!self->m_sectionSeen) return;
    self->m_sectionSeen = false;
    std::string error;
    if (self->m_layout.Parse(self->m_pendingLines, self->m_known, &error)) {
        self->m_loaded = true;
        self->m_placed.clear();
    } else {
        PL_ERROR("layout.ini: the dock layout is damaged (%s); the default layout is used", error.c_str());
        self->m_loaded = false;
    }
    self->m_pendingLines.clear();
}

void DockSpace::SettingsWriteAll(ImGuiContext*, ImGuiSettingsHandler* handler, ImGuiTextBuffer* out) {
    auto* self = static_cast<DockSpace*>(handler->UserData);
    const std::string body = self->WriteSettings();
    if (body.empty()) return;
    out->appendf("[%s][Layout]\n", kSettingsType);
    out->append(body.c_str());
    out->append("\n");
}

void DockSpace::SettingsClearAll(ImGuiContext*, ImGuiSettingsHandler* handler) {
    auto* self = static_cast<DockSpace*>(handler->UserData);
    self->m_pendingLines.clear();
    self->m_sectionSeen = false;
}

std::string DockSpace::WriteSettings() const { return m_layout.Write(); }

const std::string* DockSpace::ActiveShownTab(const dock::Node& leaf) const {
    if (leaf.active >= 0 && leaf.active < int(leaf.tabs.size()) && Shown(leaf.tabs[size_t(leaf.active)]))
        return &leaf.tabs[size_t(leaf.active)];
    for (const std::string& t : leaf.tabs)
        if (Shown(t)) return &t;
    return nullptr;
}

void DockSpace::Relayout() {
    const ImGuiContext& g = *GImGui;
    const float tabHeight = m_tabStrips ? g.FontSize + g.Style.FramePadding.y * 2.0f : 0.0f;
    m_layout.Layout(m_work, tabHeight, m_shown);
}

void DockSpace::BeginFrame(const ImVec2& workPos, const ImVec2& workSize) {
    m_host = ImGui::GetCurrentWindow();
    m_dockedWindows.clear();
    m_dockedNow.clear();
    m_work = dock::Rect{workPos.x, workPos.y, workSize.x, workSize.y};
    Relayout();
    // Splitters first: a drag changes the rectangles the tabs and panes use.
    std::vector<uint32_t> ids;
    for (const auto& [id, node] : m_layout.Nodes()) ids.push_back(id);
    for (uint32_t id : ids)
        if (dock::Node* node = m_layout.Find(id); node && node->split && node->shown && node->splitter.w > 0 &&
                                                  node->splitter.h > 0)
            DrawSplitter(*node);
    ids.clear();
    for (const auto& [id, node] : m_layout.Nodes()) ids.push_back(id);
    for (uint32_t id : ids)
        if (dock::Node* node = m_layout.Find(id); m_tabStrips && node && !node->split && node->shown)
            DrawTabStrip(*node);
}

void DockSpace::DrawSplitter(dock::Node& split) {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImRect bb = ToImRect(split.splitter);
    const ImGuiID id = window->GetID(("##DockSplitter" + std::to_string(split.id)).c_str());
    if (!ImGui::ItemAdd(bb, id, nullptr, ImGuiItemFlags_NoNav)) return;
    bool hovered = false, held = false;
    ImGui::ButtonBehavior(bb, id, &hovered, &held, ImGuiButtonFlags_PressedOnClick);
    const int axis = split.axis;
    if (g.ActiveId == id && g.ActiveIdIsJustActivated)
        m_splitterStart = axis == 0 ? (split.splitter.x + split.splitter.w * 0.5f)
                                    : (split.splitter.y + split.splitter.h * 0.5f);
    if (held) {
        const ImVec2 drag = ImGui::GetMouseDragDelta(ImGuiMouseButton_Left, 0.0f);
        m_layout.MoveSplitter(split.id, m_splitterStart + (axis == 0 ? drag.x : drag.y));
        Relayout();
    }
    if (hovered || held) ImGui::SetMouseCursor(axis == 0 ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
    const dock::Node* now = m_layout.Find(split.id);
    const ImRect drawn = now ? ToImRect(now->splitter) : bb;
    const ImGuiCol col = held ? ImGuiCol_SeparatorActive : hovered ? ImGuiCol_SeparatorHovered : ImGuiCol_Separator;
    window->DrawList->AddRectFilled(drawn.Min, drawn.Max, ImGui::GetColorU32(col));
    UiProbe::Record("splitter", "##DockSplitter" + std::to_string(split.id), id, drawn);
}

void DockSpace::DrawTabStrip(dock::Node& leafRef) {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const uint32_t leafId = leafRef.id;
    const ImRect strip = ToImRect(leafRef.tabStrip);
    if (strip.GetWidth() <= 0 || strip.GetHeight() <= 0) return;
    window->DrawList->AddRectFilled(strip.Min, strip.Max, ImGui::GetColorU32(ImGuiCol_TitleBg));
    const std::string* activeTab = ActiveShownTab(leafRef);
    const std::string active = activeTab ? *activeTab : std::string();
    const ImVec2 padding = g.Style.FramePadding;
    // The close button's room at a tab's right end, as the library's tab bar has it.
    const float closeRoom = g.Style.ItemInnerSpacing.x + g.FontSize;
    struct Tab {
        std::string title, label;
        bool closable;
        float width;
    };
    std::vector<Tab> tabs; // a click may change the leaf
    float total = 0.0f;
    for (const std::string& title : leafRef.tabs) {
        if (!Shown(title)) continue;
        Tab tab{title, dock::VisibleTitle(title), m_closablePrev.count(title) != 0, 0.0f};
        tab.width = ImGui::CalcTextSize(tab.label.c_str(), nullptr, true).x + padding.x * 2.0f +
                    (tab.closable ? closeRoom : 0.0f);
        total += tab.width + 1.0f;
        tabs.push_back(std::move(tab));
    }
    // Too many for the strip: the widest give way first, their titles cut,
    // so that every tab (and its close button) stays in reach.
    if (total - 1.0f > strip.GetWidth() && !tabs.empty()) {
        std::vector<ImGuiShrinkWidthItem> widths(tabs.size());
        for (size_t i = 0; i < tabs.size(); ++i) widths[i] = {int(i), tabs[i].width};
        ImGui::ShrinkWidths(widths.data(), int(widths.size()), total - 1.0f - strip.GetWidth());
        for (const ImGuiShrinkWidthItem& item : widths) {
            Tab& tab = tabs[size_t(item.Index)];
            const float least = padding.x * 2.0f + (tab.closable ? closeRoom : g.FontSize);
            tab.width = std::max(std::floor(item.Width), std::min(least, tab.width));
        }
    }
    float x = strip.Min.x;
    for (const Tab& tab : tabs) {
        const std::string& title = tab.title;
        // Made first, so that a held press stays alive on a frame that skips the tab.
        const ImGuiID id = TitleId(window, "##DockTab", title);
        const ImGuiID closeId = tab.closable ? TitleId(window, "##DockTabClose", title) : 0;
        const ImRect bb(x, strip.Min.y, std::min(x + tab.width, strip.Max.x), strip.Max.y);
        x += tab.width + 1.0f;
        if (bb.GetWidth() <= 0) continue;
        // The close button takes the tab's right end; the rest is the tab's own.
        const float closeX = bb.Max.x - padding.x * 2.0f - g.FontSize;
        const bool closable = tab.closable && closeX > bb.Min.x;
        const ImRect tabBB(bb.Min, ImVec2(closable ? closeX : bb.Max.x, bb.Max.y));
        if (!ImGui::ItemAdd(tabBB, id, nullptr, ImGuiItemFlags_NoNav)) continue;
        bool hovered = false, held = false;
        const bool pressed = ImGui::ButtonBehavior(tabBB, id, &hovered, &held, ImGuiButtonFlags_PressedOnClick);
        // Focusing the pane's window must not end the press: it may become a drag.
        if (g.ActiveId == id) g.ActiveIdNoClearOnFocusLoss = true;
        if (pressed) FocusWindow(title);
        // Dragged past the threshold: the pane floats at its size, under the mouse.
        if (held && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
            const dock::Node* leaf = m_layout.Find(leafId);
            const dock::Rect content = leaf ? leaf->content : dock::Rect{bb.Min.x, bb.Max.y, 300, 200};
            const ImVec2 delta = ImGui::GetMouseDragDelta(ImGuiMouseButton_Left);
            const float titleBar = g.FontSize + padding.y * 2.0f;
            dock::Rect rect{content.x + delta.x, content.y + delta.y - titleBar, std::max(content.w, 64.0f),
                            std::max(content.h + titleBar, 64.0f)};
            m_layout.Float(title, rect);
            m_placed.erase(title);
            m_startMoving = title;
            ImGui::ClearActiveID();
            ImGui::MarkIniSettingsDirty();
            Relayout();
            return;
        }
        const bool overTab = hovered || (closable && g.HoveredWindow == window && ImGui::IsMouseHoveringRect(bb.Min, bb.Max));
        const bool isActive = title == active;
        const ImGuiCol col = isActive ? ImGuiCol_TabActive : overTab ? ImGuiCol_TabHovered : ImGuiCol_Tab;
        window->DrawList->AddRectFilled(bb.Min, bb.Max, ImGui::GetColorU32(col), g.Style.TabRounding,
                                        ImDrawFlags_RoundCornersTop);
        const ImVec2 textPos(bb.Min.x + padding.x, bb.Min.y + padding.y);
        // The title may run under the close button's left padding, as the
        // library's tabs let it.
        const float textEnd = bb.Max.x - padding.x - (closable ? g.FontSize : 0.0f);
        const ImVec2 textSize = ImGui::CalcTextSize(tab.label.c_str(), nullptr, true);
        ImGui::RenderTextEllipsis(window->DrawList, textPos, ImVec2(textEnd, bb.Max.y), textEnd, textEnd,
                                  tab.label.c_str(), nullptr, &textSize);
        UiProbe::Record("tab", title, id, bb);
        if (closable) {
            // Shown on the active tab and on the one under the mouse.
            bool closed = false;
            if (isActive || overTab || g.ActiveId == closeId) {
                closed = ImGui::CloseButton(closeId, ImVec2(closeX, bb.Min.y));
                UiProbe::Record("button", "##DockTabClose" + title, closeId,
                                ImRect(ImVec2(closeX, bb.Min.y), bb.Max));
            }
            // The middle button closes a tab too, as the library's tabs do.
            const ImVec2 middlePress = g.IO.MouseClickedPos[ImGuiMouseButton_Middle];
            if (overTab && ImGui::IsMouseReleased(ImGuiMouseButton_Middle) && bb.Contains(middlePress))
                closed = true;
            if (closed) m_closeRequested.insert(title);
        }
    }
}

uint32_t DockSpace::LeafAtTabStrip(float x, float y) const {
    for (const auto& [id, node] : m_layout.Nodes())
        if (!node.split && node.shown && node.tabStrip.Contains(x, y)) return id;
    return 0;
}

void DockSpace::FocusWindow(const std::string& title) {
    m_layout.Activate(title);
    m_pendingFocus = title;
    if (ImGuiWindow* window = ImGui::GetCurrentContext() ? ImGui::FindWindowByName(title.c_str()) : nullptr)
        ImGui::FocusWindow(window);
}

bool DockSpace::BeginWindow(const char* titleText, bool* open, ImGuiWindowFlags flags) {
    ImGuiContext& g = *GImGui;
    const std::string title = titleText ? titleText : "";
    const NextDock next = m_next;
    m_next = NextDock::None;
    m_currentDocked = false;
    const bool neverDocks = (flags & (kWindowNoDocking | ImGuiWindowFlags_Popup | ImGuiWindowFlags_Modal |
                                      ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Tooltip)) != 0;
    flags &= ~kWindowNoDocking;
    if (neverDocks) {
        if (m_layout.LeafOf(title)) m_layout.Remove(title);
    } else {
        const bool docked = m_layout.LeafOf(title) != nullptr;
        const bool floating = m_layout.FindFloating(title) != nullptr;
        // No saved place: a tab beside the Stage, as a first-use dock target
        // on the dock space would do.
        if ((!docked && !floating) || (floating && next == NextDock::Always)) {
            if (m_layout.Empty()) m_layout.AddNode(RootId());
            if (const dock::Node* central = m_layout.Central()) {
                m_layout.DockWindow(title, central->id);
                Relayout();
            }
        }
    }
    if (m_pendingFocus == title) {
        ImGui::SetNextWindowFocus();
        m_pendingFocus.clear();
    }
    const dock::Node* leaf = neverDocks ? nullptr : m_layout.LeafOf(title);
    if (leaf) {
        m_placed.erase(title);
        m_dockedNow.insert(title);
        m_currentDocked = true;
        const std::string* activeTab = ActiveShownTab(*leaf);
        const bool active = leaf->shown && activeTab && *activeTab == title;
        if (open) {
            m_closableNow.insert(title);
            if (m_closeRequested.erase(title)) *open = false;
        }
        const ImGuiWindowFlags dockedFlags = flags | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                             ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                             ImGuiWindowFlags_NoSavedSettings |
                                             ImGuiWindowFlags_NoBringToFrontOnFocus |
                                             ImGuiWindowFlags_NoFocusOnAppearing;
        const dock::Rect content = leaf->content;
        ImGui::SetNextWindowPos(ImVec2(content.x, content.y), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(std::max(content.w, 1.0f), std::max(content.h, 1.0f)), ImGuiCond_Always);
        ImGui::SetNextWindowCollapsed(false, ImGuiCond_Always);
        ImGuiWindow* existing = ImGui::FindWindowByName(title.c_str());
        bool visible = false;
        if (active) {
            // A window hidden while its tab was inactive shows at once.
            if (existing) existing->HiddenFramesCanSkipItems = 0;
            visible = ImGui::Begin(title.c_str(), nullptr, dockedFlags);
        } else {
            // Begun (so the pane's calls stay paired) but hidden: ImGui skips
            // a window begun at zero alpha, draws nothing and reports it not
            // visible.
            ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.0f);
            ImGui::Begin(title.c_str(), nullptr, dockedFlags | ImGuiWindowFlags_NoInputs);
            ImGui::PopStyleVar();
            visible = false;
        }
        m_dockedWindows.push_back(ImGui::GetCurrentWindow());
        return visible && active;
    }
    // Floating.
    const dock::Floating* place = neverDocks ? nullptr : m_layout.FindFloating(title);
    if (place && !m_placed.count(title)) {
        ImGui::SetNextWindowPos(ImVec2(place->rect.x, place->rect.y), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(place->rect.w, place->rect.h), ImGuiCond_Always);
        ImGui::SetNextWindowCollapsed(false, ImGuiCond_Always);
        m_placed.insert(title);
    }
    const bool visible = ImGui::Begin(title.c_str(), open, flags | (neverDocks ? 0 : ImGuiWindowFlags_NoSavedSettings));
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (neverDocks) return visible;
    if (m_startMoving == title) {
        if (ImGui::IsMouseDown(ImGuiMouseButton_Left)) ImGui::StartMouseMovingWindow(window);
        m_startMoving.clear();
    }
    if (g.MovingWindow && g.MovingWindow->RootWindow == window) {
        m_moving = title;
    } else if (m_moving == title) {
        // Let go: over a tab strip it becomes a tab there.
        m_moving.clear();
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        if (const uint32_t target = LeafAtTabStrip(mouse.x, mouse.y)) {
            m_layout.DockWindow(title, target);
            m_layout.Activate(title);
            ImGui::MarkIniSettingsDirty();
            Relayout();
            return visible;
        }
    }
    // Keep the title bar reachable inside the work area.
    if (m_work.w > 0 && m_work.h > 0 && !g.MovingWindow) {
        const float titleBar = window->TitleBarHeight();
        ImVec2 pos = window->Pos;
        const float keep = std::min(40.0f, window->Size.x);
        pos.x = std::clamp(pos.x, m_work.x - window->Size.x + keep, std::max(m_work.x, m_work.Right() - keep));
        pos.y = std::clamp(pos.y, m_work.y, std::max(m_work.y, m_work.Bottom() - titleBar));
        if (pos.x != window->Pos.x || pos.y != window->Pos.y) ImGui::SetWindowPos(window, pos, ImGuiCond_Always);
    }
    m_layout.SetFloatingRect(title, dock::Rect{window->Pos.x, window->Pos.y, window->Size.x, window->Size.y});
    return visible;
}

void DockSpace::EndFrame() {
    // Docked windows sit behind every floating window, and the host behind
    // them all, so clicks reach the panes and floating panes stay on top.
    for (auto it = m_dockedWindows.rbegin(); it != m_dockedWindows.rend(); ++it) ImGui::BringWindowToDisplayBack(*it);
    if (m_host) ImGui::BringWindowToDisplayBack(m_host);
    // A tab's close button follows its pane's place a frame or two late: a
    // change asks for the frames that show it.
    if (m_dockedNow != m_dockedPrev || m_closableNow != m_closablePrev) RequestAnimationFrame();
    m_dockedPrev = m_dockedNow;
    m_closablePrev.swap(m_closableNow);
    m_closableNow.clear();
    m_closeRequested.clear();
    m_host = nullptr;
}

} // namespace PL
