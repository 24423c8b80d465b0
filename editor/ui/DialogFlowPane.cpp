/*
 * Draws the script of one dialogue component as a scrolling column of blocks and lets action names
 * and lines of text be edited in place. The constructor notes the component's id, and editing,
 * saving and HasLeftScene check it again, since an index alone may come to mean another component.
 * In a frame BeginPane must come first, because it sets the visibility UpdatePane tests, and
 * EndPane last, because it ends a re-dock request. A click on a box opens a text editor whose
 * callback writes the text back later; a click on a link only stores scrollTarget, which a later
 * UpdatePane turns into scrolling.
 */
#include "editor/ui/DialogFlowPane.h"

#include <imgui.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/core/DialogCommands.h"
#include "editor/core/InspectorCommands.h"
#include "editor/core/ObjectCommands.h"
#include "editor/core/PlayCommands.h"
#include "editor/ui/EditorPalette.h"
#include "editor/ui/UiProbe.h"
#include "editor/ui/imgui_plotloom.h"
#include "engine/scene/GameObject.h"

namespace PL {

namespace {
constexpr const char* kGlyphArrowRight = "\xef\x81\xa1"; // U+F061

// Caps each channel at 1 but does not raise negative ones. BlockColour needs the cap from 26
// blocks past the passage start on, where red would be 260/255.
ImU32 Clamped(const ImVec4& c) {
    return ImGui::ColorConvertFloat4ToU32(
        ImVec4(std::min(c.x, 1.0f), std::min(c.y, 1.0f), std::min(c.z, 1.0f), std::min(c.w, 1.0f)));
}

// Lets the getters' results go into std::string and ImGui calls, which must not be handed null.
const char* OrEmpty(const char* s) { return s ? s : ""; }
} // namespace

// The component's id is read once, here, and is what ShowsItsComponent compares with for the rest
// of the pane's life. The opener is only pointed to, not owned, and may be null.
DialogFlowPane::DialogFlowPane(Pane* opener, uint64_t object, int32_t componentIndex)
    : Pane(MakePaneCode("DGFL"), "", true), componentIndex(componentIndex), object(object), opener(opener) {
    editKey = object;
    editSubKey = componentIndex;
    component = Dialog_get_component_id(object, componentIndex);
}

// Whatever is at the index now is saved only when it is the one edited here.
DialogFlowPane::~DialogFlowPane() {
    if (ShowsItsComponent()) Dialog_save(object, componentIndex);
}

// An id with all bits set stands for no component. Without the first test, a pane opened on no
// component would match as soon as the index again gave that same value.
bool DialogFlowPane::ShowsItsComponent() const {
    return component != ~uint64_t{0} && Dialog_get_component_id(object, componentIndex) == component;
}

// Compares object and index but not the component id, so a pane whose component has since been
// replaced is still found. The cast relies on the code "DGFL" belonging to this class alone. Gives
// null when no pane matches, and the last one if several do.
DialogFlowPane* DialogFlowPane::Find(uint64_t object, int32_t componentIndex) {
    std::vector<Pane*> panes;
    EditorUI::Get().FindPanes(MakePaneCode("DGFL"), panes);
    DialogFlowPane* found = nullptr;
    for (Pane* pane : panes) {
        auto* flow = static_cast<DialogFlowPane*>(pane);
        if (flow->object == object && flow->componentIndex == componentIndex) found = flow;
    }
    return found;
}

// Only raises flags: the next BeginPane does the docking and EndPane clears redock again. The
// opener, if there is one, is asked for focus as well.
void DialogFlowPane::RequestFocus() {
    redock = true;
    focusRequested = true;
    if (opener) opener->RequestFocus();
}

// Red grows by 10/255 with each block after the passage start, so block 5 of a passage starting at
// 2 gets 30/255. Green and blue stay fixed. The result may exceed 1, hence Clamped.
ImVec4 DialogFlowPane::BlockColour(int32_t block, int32_t passageStart) {
    return ImVec4(float(block - passageStart) * 10.0f / 255.0f, 20.0f / 255.0f, 80.0f / 255.0f, 1.0f);
}

// Also true while the object is still in the scene but its index now holds another component.
bool DialogFlowPane::HasLeftScene() const { return !Object_is_in_open_scene(object) || !ShowsItsComponent(); }

void DialogFlowPane::BeginPane(StageView&) {
    DockSpace* dock = DockSpace::Current();
    // A requested re-dock overrides position and size unconditionally; otherwise the dock
    // placement is a first-use default that leaves a window the user has moved where it is.
    if (redock) {
        if (dock) dock->SetNextWindowDock(DockSpace::NextDock::Always);
        ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always, ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(512, 768), ImGuiCond_Always);
    } else if (dock) {
        dock->SetNextWindowDock(DockSpace::NextDock::FirstUse);
    }
    // Built only while the title is empty, so the object's name is not looked up again every
    // frame.
    if (title.empty()) {
        GameObjectInfo info{};
        Object_get_info(object, &info);
        // Shown: the object's name and the component index. The id after
        // "###" keeps panes of same-named objects apart.
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, "Dialog Flow -  %s##%d###DialogFlow_%" PRIu64 "_%d", OrEmpty(info.name),
                      componentIndex, object, componentIndex);
        title = buffer;
    }
    m_visible = BeginEditorWindow(dock, ImGuiWindowFlags_NoSavedSettings);
}

void DialogFlowPane::EndPane(StageView& view) {
    // Ends the forced placement after one frame; left set, it would pull the window back every
    // time it was drawn.
    redock = false;
    Pane::EndPane(view);
}

// Lays an invisible button over a box the caller has already drawn, at the current cursor
// position. True means an editor was opened, and the caller must then fetch its string again
// before using it.
bool DialogFlowPane::EditableBox(const char* id, const char* text, const ImVec2& size, BlockText read, StoreText store,
                                 int32_t block, bool oneLine) {
    EditorUI& ui = EditorUI::Get();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // ImGui does not accept an invisible button of zero width or height, so both are at least 1.
    const bool clicked = ImGui::InvisibleButton(id, ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
    UiProbe::Record("box", id, ImGui::GetItemID(), ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    if (!clicked) return false;
    // The text goes into this block of the component the pane opened on when
    // the edit ends, whatever the pane shows by then; not into a block that
    // took its place (the script read again meanwhile).
    const std::string key = std::to_string(ImGui::GetItemID());
    // A copy of the text as it stood at the click. It fills the editor and later serves the
    // callback as proof that the block is still the same one.
    const std::string shown = text ? text : "";
    // Everything is captured by value and the pane itself is not, so the callback can run after
    // the pane is gone.
    ui.ShowTextEditor(shown.c_str(), int32_t(at.x), int32_t(at.y), key.c_str(), oneLine,
                      [read, store, shown, object = object, index = componentIndex, component = component,
                       block](const char* typed) {
                          if (Dialog_get_component_id(object, index) != component) {
                              EditorUI::Get().SayTextNotStored(
                                  "The dialogue it was typed for is no longer on its object.", typed);
                              return;
                          }
                          // The index alone does not identify a block. If the editor opened on
                          // "Hello" and block 3 now reads "Bye", or gives null, nothing is stored
                          // and the typed text goes into the message instead.
                          const char* now = read(object, index, block);
                          if (now && shown == now) {
                              store(typed, object, index, block);
                              return;
                          }
                          EditorUI::Get().SayTextNotStored("Its dialogue script was read again while you typed, and "
                                                           "the line it was typed for has changed or is gone.",
                                                           typed);
                      });
    // Opening hands on an edit still open, which may have replaced the strings.
    return true;
}

// marginX is the space outside the frame, marginY the padding inside it. With 300 available and
// both at 10, text wraps at 260 and the frame spans at most x 10 to 290.
void FramedLabel(const char* text, float marginX, float marginY) {
    const float wrap = ImGui::GetContentRegionAvail().x - 2 * marginX - 2 * marginY;
    const ImVec2 textSize = ImGui::CalcTextSize(text, nullptr, false, std::max(wrap, 1.0f));
    const ImVec2 cursor = ImGui::GetCursorPos();
    const ImVec2 screen = ImGui::GetCursorScreenPos();
    const ImVec2 min(screen.x + marginX, screen.y);
    const ImVec2 max(min.x + textSize.x + 2 * marginY, min.y + textSize.y + 2 * marginY);
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    drawList->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_TableRowBg));
    drawList->AddRect(min, max, ImGui::GetColorU32(ImGuiCol_Text), 0.0f, 0, 1.0f);
    ImGui::SetCursorPos(ImVec2(cursor.x + marginX + marginY, cursor.y + marginY));
    // The wrap position is a window coordinate, not a width, so it is counted from the cursor just
    // moved to the text's start.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(wrap, 1.0f));
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    // Below the whole box, so that a following label never overlaps it.
    ImGui::SetCursorPos(ImVec2(cursor.x, cursor.y + textSize.y + 2 * marginY));
    // An empty item makes ImGui count the moved cursor in the content size.
    ImGui::Dummy(ImVec2(0, 0));
}

void DialogFlowPane::UpdatePane(StageView&) {
    // A scroll request made meanwhile stays pending until the window is visible again.
    if (!m_visible) return;
    const int32_t count = Dialog_get_block_count(object, componentIndex);
    const ImVec4 linkColour = EditorPalette::GetColor(11);
    const ImU32 textColour = ImGui::GetColorU32(ImGuiCol_Text);
    bool linkClicked = false;
    float scrollTo = 0.0f;
    int32_t passageStart = 0;
    char id[64];
    // While a game runs the script is shown, not edited: what the game
    // plays is its own copy.
    ImGui::BeginDisabled(Player_is_running());
    for (int32_t i = 0; i < count; ++i) {
        ImGui::PushID(i);
        const float top = ImGui::GetCursorPosY();
        const float fontSize = ImGui::GetFontSize();
        const ImU32 colour = Clamped(BlockColour(i, passageStart));
        ImDrawList* drawList = ImGui::GetWindowDrawList();

        if (const char* name = Dialog_block_get_action_name(object, componentIndex, i)) {
            const ImVec2 textSize = ImGui::CalcTextSize(name);
            const ImVec2 size(textSize.x + 20, textSize.y + 20);
            const ImVec2 at = ImGui::GetCursorScreenPos();
            drawList->AddRectFilled(at, ImVec2(at.x + size.x, at.y + size.y), colour, 8.0f);
            drawList->AddRect(at, ImVec2(at.x + size.x, at.y + size.y), textColour, 8.0f, 0, 1.0f);
            std::snprintf(id, sizeof id, "##dfname_%d", i);
            if (EditableBox(id, name, size, &Dialog_block_get_action_name, &Dialog_block_set_action_name, i, true))
                name = OrEmpty(Dialog_block_get_action_name(object, componentIndex, i));
            drawList->AddText(ImVec2(at.x + 10, at.y + 10), IM_COL32_WHITE, name);
        }
        if (const char* passage = Dialog_block_get_name(object, componentIndex, i)) {
            ImGui::Separator();
            HeaderLine(passage);
            passageStart = i;
        }
        const char* text = Dialog_block_get_text(object, componentIndex, i);
        if (text && *text) {
            // With 300 available, the box is 280 wide and starts at 10, and its text wraps at 260:
            // a padding of 10 on each side.
            const float avail = ImGui::GetContentRegionAvail().x;
            const float wrap = std::max(avail - 40, 1.0f);
            const ImVec2 textSize = ImGui::CalcTextSize(text, nullptr, false, wrap);
            const ImVec2 screen = ImGui::GetCursorScreenPos();
            const ImVec2 at(screen.x + 10, screen.y);
            const ImVec2 size(avail - 20, textSize.y + 20);
            drawList->AddRectFilled(at, ImVec2(at.x + size.x, at.y + size.y), colour, 8.0f);
            // EditableBox takes its place from the cursor, so the cursor must move to where the
            // box was drawn.
            ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 10);
            std::snprintf(id, sizeof id, "##dftext_%d", i);
            // A line of dialogue is one line, which Return ends; a text of
            // several lines (written so in the file) is edited whole.
            const bool oneLine = std::strpbrk(text, "\r\n") == nullptr;
            if (EditableBox(id, text, size, &Dialog_block_get_text, &Dialog_block_set_text, i, oneLine))
                text = OrEmpty(Dialog_block_get_text(object, componentIndex, i));
            drawList->AddText(nullptr, 0.0f, ImVec2(at.x + 10, at.y + 10),
                              ImGui::ColorConvertFloat4ToU32(EditorPalette::GetColor(13)), text, nullptr, wrap);
        }
        const int32_t assignments = Dialog_block_get_assignment_count(object, componentIndex, i);
        for (int32_t n = 0; n < assignments; ++n) {
            const std::string label =
                std::string(OrEmpty(Dialog_block_get_assignment_variable(object, componentIndex, i, n))) + " = " +
                OrEmpty(Dialog_block_get_assignment_value(object, componentIndex, i, n));
            FramedLabel(label.c_str(), 10, 10);
            ImGui::Spacing();
        }
        const int32_t choices = Dialog_block_get_choice_count(object, componentIndex, i);
        if (choices > 0) ImGui::NewLine();
        for (int32_t n = 0; n < choices; ++n) {
            ImGui::PushID(n);
            ImGui::Indent(10);
            ImGui::TextUnformatted(OrEmpty(Dialog_block_get_choice_text(object, componentIndex, i, n)));
            ImGui::SameLine();
            ImGui::TextUnformatted(kGlyphArrowRight);
            const char* target = Dialog_block_get_choice_target(object, componentIndex, i, n);
            if (TextLink(OrEmpty(target), true, false, linkColour)) {
                scrollTarget = Dialog_find_block(object, componentIndex, OrEmpty(target));
                linkClicked = true;
            }
            ImGui::Unindent(10);
            ImGui::NewLine();
            ImGui::PopID();
        }
        const int32_t jumps = Dialog_block_get_jump_count(object, componentIndex, i);
        if (jumps > 0) ImGui::NewLine();
        for (int32_t n = 0; n < jumps; ++n) {
            // The offset keeps these ids apart from those of the choices above, which push plain
            // n, so that a choice and a jump to the same target do not clash.
            ImGui::PushID(1000 + n);
            ImGui::Indent(10);
            const char* variable = Dialog_block_get_jump_variable(object, componentIndex, i, n);
            const char* value = Dialog_block_get_jump_value(object, componentIndex, i, n);
            // A jump lacking a variable or a value gets no condition frame, just the arrow and its
            // link.
            const bool label = variable && value;
            if (label) {
                const std::string text = std::string(variable) + " " +
                                         OrEmpty(Dialog_block_get_jump_operator(object, componentIndex, i, n)) + " " +
                                         value;
                FramedLabel(text.c_str(), 10, 10);
                ImGui::SameLine();
            }
            ImGui::TextUnformatted(kGlyphArrowRight);
            const char* target = Dialog_block_get_jump_target(object, componentIndex, i, n);
            if (TextLink(OrEmpty(target), true, false, linkColour)) {
                scrollTarget = Dialog_find_block(object, componentIndex, OrEmpty(target));
                linkClicked = true;
            }
            ImGui::Unindent(10);
            ImGui::NewLine();
            if (label) ImGui::NewLine();
            ImGui::PopID();
        }
        // Leaves two lines of room above the block: a top of 500 with a font size of 16 scrolls to
        // 468.
        if (scrollTarget == i) scrollTo = top - 2 * fontSize;
        ImGui::PopID();
    }
    ImGui::EndDisabled();
    // A link clicked in this pass may lead to a block already drawn, whose top was not noted, so
    // scrolling waits for the next pass. A target matching no drawn block leaves scrollTo at 0,
    // the top.
    if (scrollTarget != -1 && !linkClicked) {
        ImGui::SetScrollY(std::max(scrollTo, 0.0f));
        scrollTarget = -1;
    }
}

} // namespace PL
