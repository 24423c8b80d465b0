/*
 * Draws a combo box whose popup starts with a text field and keeps the choice on the option that
 * best matches the typed text. ComboFilter hands a state's options, buffer and index to
 * ComboAutoSelectComplex, which reads options only through the getter callback. The buffer and the
 * index are the shared state: while the popup is open a non-empty text is matched again each
 * frame, and arrow moves and clicks write the option's text back into the buffer. True is returned
 * when Enter or a click on a row commits.
 */
#include "editor/ui/ComboFilter.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cstring>

#include "editor/ui/UiProbe.h"
#include "editor/ui/WideText.h"
#include "editor/ui/imgui_plotloom.h"

namespace PL {

namespace {

// Only ASCII letters are folded; other bytes, such as those of UTF-8 sequences, must be equal. An
// empty pattern matches at once, so the caller has to deal with it first.
bool ContainsFolded(const std::string& text, const char* pattern) {
    const size_t n = std::strlen(pattern);
    if (n > text.size()) return false;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    for (size_t i = 0; i + n <= text.size(); ++i) {
        size_t k = 0;
        while (k < n && lower(text[i + k]) == lower(pattern[k])) ++k;
        if (k == n) return true;
    }
    return false;
}

// The getter must return false past the last option, as that is what ends this loop. An option
// whose text is null still counts.
int CountItems(ComboItemGetter getter, void* data) {
    int n = 0;
    const char* text = nullptr;
    while (getter(data, n, &text)) ++n;
    return n;
}

// Copies the options on each call. A null text becomes an empty string instead of being skipped,
// so the index found is also the getter's index.
int BestMatch(const char* pattern, ComboItemGetter getter, void* data) {
    std::vector<std::string> options;
    const char* text = nullptr;
    for (int i = 0; getter(data, i, &text); ++i) options.emplace_back(text ? text : "");
    return FindBestMatch(pattern, options);
}

// ImGui calls this after it has clamped the size to the constraint rectangle, so the height of 200
// set here wins over the 150 given there.
void FixedPopupSize(ImGuiSizeCallbackData* data) {
    const float width = *static_cast<const float*>(data->UserData);
    data->DesiredSize = ImVec2(width, 200.0f);
}

} // namespace

// Equality is tried over the whole list before containment, so a later exact option beats an
// earlier partial one: for "Redwood", "Red" the pattern "Red" gives 1, while "red" equals neither
// and gives 0.
int FindBestMatch(const char* patternText, const std::vector<std::string>& options) {
    const std::string pattern = patternText ? patternText : "";
    for (size_t i = 0; i < options.size(); ++i)
        if (options[i] == pattern) return int(i);
    if (pattern.empty()) return -1; // an empty option would have matched above
    for (size_t i = 0; i < options.size(); ++i)
        if (options[i].find(pattern) != std::string::npos || ContainsFolded(options[i], pattern.c_str())) return int(i);
    return -1;
}

// bufferLength leaves out the terminator: the buffer must have room for bufferLength + 1 bytes,
// the size passed to the field and to the copies below.
bool ComboAutoSelectComplex(const char* label, char* buffer, int bufferLength, int* current, ComboItemGetter getter,
                            void* data, ImGuiComboFlags flags) {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiStyle& style = g.Style;
    const ImGuiID id = window->GetID(label);
    IM_ASSERT((flags & (ImGuiComboFlags_NoArrowButton | ImGuiComboFlags_NoPreview)) !=
                  (ImGuiComboFlags_NoArrowButton | ImGuiComboFlags_NoPreview) &&
              "ComboAutoSelectComplex");

    const float arrow = (flags & ImGuiComboFlags_NoArrowButton) ? 0.0f : ImGui::GetFrameHeight();
    const ImVec2 labelSize = ImGui::CalcTextSize(label, nullptr, true);
    const float expected = ImGui::CalcItemWidth();
    const float w = (flags & ImGuiComboFlags_NoPreview) ? arrow : expected;
    const ImVec2 cursor = window->DC.CursorPos;
    const ImRect frame(cursor, ImVec2(cursor.x + w, cursor.y + labelSize.y + style.FramePadding.y * 2.0f));
    const ImRect total(frame.Min, ImVec2(frame.Max.x + (labelSize.x > 0.0f ? style.ItemInnerSpacing.x + labelSize.x : 0.0f),
                                         frame.Max.y));
    ImGui::ItemSize(total, style.FramePadding.y);
    if (!ImGui::ItemAdd(total, id, &frame)) return false;
    UiProbe::Record("combo", label, id, frame);

    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(frame, id, &hovered, &held);
    const ImGuiID popupId = ImHashStr("##ComboPopup", 0, id);
    bool popupOpen = ImGui::IsPopupOpen(popupId, ImGuiPopupFlags_None);
    // The closed look is drawn only without the popup, since the popup's text field lies over this
    // frame while it is open.
    if (!popupOpen) {
        const ImU32 bg = ImGui::GetColorU32(hovered ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg);
        const float valueX2 = std::max(frame.Min.x, frame.Max.x - arrow);
        ImGui::RenderNavHighlight(frame, id);
        if (!(flags & ImGuiComboFlags_NoPreview))
            window->DrawList->AddRectFilled(frame.Min, ImVec2(valueX2, frame.Max.y), bg, style.FrameRounding,
                                            arrow == 0.0f ? ImDrawFlags_RoundCornersAll : ImDrawFlags_RoundCornersLeft);
        if (arrow > 0.0f) {
            const ImU32 buttonBg = ImGui::GetColorU32(hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button);
            window->DrawList->AddRectFilled(ImVec2(valueX2, frame.Min.y), frame.Max, buttonBg, style.FrameRounding,
                                            w <= arrow ? ImDrawFlags_RoundCornersAll : ImDrawFlags_RoundCornersRight);
            if (valueX2 + arrow - style.FramePadding.x <= frame.Max.x)
                ImGui::RenderArrow(window->DrawList,
                                   ImVec2(valueX2 + style.FramePadding.y, frame.Min.y + style.FramePadding.y),
                                   ImGui::GetColorU32(ImGuiCol_Text), ImGuiDir_Down, 1.0f);
        }
        ImGui::RenderFrameBorder(frame.Min, frame.Max, style.FrameRounding);
        if (!(flags & ImGuiComboFlags_NoPreview))
            ImGui::RenderTextClipped(ImVec2(frame.Min.x + style.FramePadding.x, frame.Min.y + style.FramePadding.y),
                                     ImVec2(valueX2, frame.Max.y), buffer, nullptr, nullptr, ImVec2(0.0f, 0.0f));
    }
    if (labelSize.x > 0.0f)
        ImGui::RenderText(ImVec2(frame.Max.x + style.ItemInnerSpacing.x, frame.Min.y + style.FramePadding.y), label);

    // Only a press opens the list: a text that matches no option (its option
    // renamed or gone) is shown as it is, and the list stays closed.
    const bool navActivated = g.NavActivateId == id;
    bool openedNow = false;
    if ((pressed || navActivated) && !popupOpen) {
        if (window->DC.NavLayerCurrent == ImGuiNavLayer_Main) window->NavLastIds[ImGuiNavLayer_Main] = id;
        ImGui::OpenPopupEx(popupId);
        popupOpen = true;
        openedNow = true;
    }
    if (!popupOpen) return false;

    bool done = false, enterPressed = false, chosen = false;
    float popupWidth = expected;
    // popupWidth is passed by address and read by the callback, so it has to stay alive until
    // Begin has run.
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(expected, 150.0f), &FixedPopupSize, &popupWidth);
    char name[16];
    // The name depends only on the popup depth, for example "##Combo_00" at the outermost level,
    // so combos at one depth share a window.
    ImFormatString(name, IM_ARRAYSIZE(name), "##Combo_%02d", g.BeginPopupStack.Size);
    // The window can be placed only when it was active in the last frame, because its size is not
    // known before; on the first frame ImGui chooses the place.
    if (ImGuiWindow* popup = ImGui::FindWindowByName(name); popup && popup->WasActive) {
        // Below the frame, moved up by its height: the field covers the frame.
        const ImVec2 size = ImGui::CalcWindowNextAutoFitSize(popup);
        popup->AutoPosLastDirection = (flags & ImGuiComboFlags_PopupAlignLeft) ? ImGuiDir_Left : ImGuiDir_Down;
        const ImRect outer = ImGui::GetPopupAllowedExtentRect(popup);
        ImVec2 pos = ImGui::FindBestWindowPosForPopupEx(frame.GetBL(), size, &popup->AutoPosLastDirection, outer, frame,
                                                        ImGuiPopupPositionPolicy_ComboBox);
        pos.y -= frame.GetHeight();
        ImGui::SetNextWindowPos(pos);
    }
    if (!ImGui::Begin(name, nullptr,
                      ImGuiWindowFlags_Popup | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                          ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::EndPopup();
        return false;
    }
    ImGui::PushItemWidth(ImGui::GetWindowWidth());
    ImGui::SetCursorPosX(0.0f);
    // Focus is asked for only in the opening frame; doing so each frame would pull it back from
    // the list after an arrow key.
    if (openedNow) ImGui::SetKeyboardFocusHere();
    const bool fieldEnter =
        InputTextKeepingWide("##inputText", buffer, size_t(bufferLength + 1),
                             ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_EnterReturnsTrue);
    const ImGuiID fieldId = ImGui::GetItemID();
    UiProbe::Record("input", std::string(label) + "/##inputText", fieldId,
                    ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    ImGui::PopItemWidth();
    ImGui::BeginChild("ChildL");

    const int count = CountItems(getter, data);
    bool selectionChanged = false, arrowMoved = false;
    // An empty text or one without a match leaves the choice as it was, so a typing slip does not
    // lose it.
    if (buffer[0] != 0) {
        const int m = BestMatch(buffer, getter, data);
        if (m >= 0 && m != *current) {
            *current = m;
            selectionChanged = true;
        }
    }
    if (ImGui::IsKeyPressedMap(ImGuiKey_UpArrow, true) && *current >= 1) {
        --*current;
        arrowMoved = true;
    }
    // Down also works from -1, where it selects option 0, and stops at the last: with 5 options
    // the last step is from 3 to 4.
    if (ImGui::IsKeyPressedMap(ImGuiKey_DownArrow, true) && *current >= -1 && *current <= count - 2) {
        ++*current;
        arrowMoved = true;
    }
    if (arrowMoved) ImGui::SetWindowFocus();
    // Enter is read as a key too, not only through the field's result, so it also commits when the
    // field does not report it. The choice is derived again from the text and becomes -1 if
    // nothing matches.
    if (ImGui::IsKeyPressedMap(ImGuiKey_Enter, false)) {
        *current = BestMatch(buffer, getter, data);
        ImGui::CloseCurrentPopup();
        enterPressed = true;
        done = true;
    } else if (ImGui::IsKeyPressedMap(ImGuiKey_Escape, false)) {
        // The field has given back the text it started with; nothing is chosen.
        *current = BestMatch(buffer, getter, data);
        CloseListOnEscape();
        done = true;
    }
    // Unlike the match above, this takes a miss as well: erasing down to a text that matches
    // nothing sets the choice to -1.
    if (!done && ImGui::IsKeyPressedMap(ImGuiKey_Backspace, true)) {
        *current = BestMatch(buffer, getter, data);
        selectionChanged = true;
    }
    if (fieldEnter && !arrowMoved) {
        ImGui::CloseCurrentPopup();
        done = true;
    }
    if (!fieldEnter && !done) {
        for (int i = 0; i < count; ++i) {
            const char* text = nullptr;
            if (!getter(data, i, &text) || !text) text = "";
            const bool isCurrent = i == *current;
            if (isCurrent && (ImGui::IsWindowAppearing() || selectionChanged || arrowMoved))
                ImGui::SetScrollHereY(0.5f);
            char row[300];
            // The index after "##" is not shown but goes into the id, so two options with the same
            // text remain separate rows.
            ImFormatString(row, sizeof row, "%s##item_%02d", text, i);
            if (ImGui::Selectable(row, isCurrent)) {
                *current = i;
                CopyTextCut(buffer, size_t(bufferLength) + 1, text);
                ImGui::CloseCurrentPopup();
                chosen = true;
                done = true;
                break;
            }
            if (isCurrent && (selectionChanged || arrowMoved)) ImGui::SetScrollHereY(0.5f);
        }
    }
    // The buffer takes the text of the new choice; otherwise the next frame would match the old
    // text again and move the choice back.
    if (arrowMoved && *current >= 0 && *current < count) {
        const char* text = nullptr;
        if (getter(data, *current, &text) && text) {
            CopyTextCut(buffer, size_t(bufferLength) + 1, text);
            // The field shows it at once: its live edit state takes the text,
            // as the field holds it.
            if (ImGuiInputTextState* state = ImGui::GetInputTextState(fieldId)) {
                const std::string shown = TextAsFieldHolds(fieldId, buffer);
                const int length = int(shown.size());
                state->TextW.resize(bufferLength + 1);
                state->CurLenW = ImTextStrFromUtf8(state->TextW.Data, bufferLength + 1, shown.c_str(), nullptr);
                state->CurLenA = length;
                state->TextA.resize(bufferLength + 1);
                std::memcpy(state->TextA.Data, shown.c_str(), size_t(length) + 1);
                // These are positions in TextW, so they are limited by CurLenW and not by the byte
                // length: "né" is 3 bytes in UTF-8 but 2 wide characters.
                state->Stb.cursor = std::min(state->Stb.cursor, state->CurLenW);
                state->Stb.select_start = std::min(state->Stb.select_start, state->CurLenW);
                state->Stb.select_end = std::min(state->Stb.select_end, state->CurLenW);
            }
        }
    }
    ImGui::EndChild();
    ImGui::EndPopup();
    // Escape gives false although it may have changed the index, so a caller must not take false
    // to mean that *current is untouched.
    return fieldEnter || chosen || enterPressed;
}

namespace {
// The false result for an index out of range is the end mark CountItems and BestMatch wait for.
// The text is borrowed from the state's string and holds only while options is unchanged.
bool OptionAt(void* data, int index, const char** text) {
    const auto* state = static_cast<const ComboFilterState*>(data);
    if (index < 0 || index >= int(state->options.size())) return false;
    *text = state->options[size_t(index)].c_str();
    return true;
}
} // namespace

bool ComboFilter(const char* label, ComboFilterState& state, ImGuiComboFlags flags) {
    // While the index is -1 the match is tried on each call, so a state filled with options later
    // still finds its text.
    if (state.current == -1) state.current = FindBestMatch(state.buffer, state.options);
    // 127 is the state's 128-byte buffer less the terminator.
    return ComboAutoSelectComplex(label, state.buffer, 127, &state.current, &OptionAt, &state, flags);
}

} // namespace PL
