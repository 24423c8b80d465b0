#include "editor/ui/TextFieldPaste.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "editor/ui/WideText.h"

namespace PL {

size_t FittingPrefix(const char* text, size_t room, bool multiline, bool tabs) {
    if (!text) return 0;
    size_t at = 0, used = 0;
    while (text[at]) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
        for (size_t i = 1; i < length; ++i)
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) length = 0;
        size_t cost = length;
        if (length == 0) {
            length = 1;
            cost = 3;
        } else if (lead < 0x20 || lead == 0x7F) {
            const bool kept = (lead == '\n' && multiline) || (lead == '\t' && tabs);
            cost = kept ? 1 : 0;
        }
        if (used + cost > room) break;
        used += cost;
        at += length;
    }
    return at;
}

std::string FirstLine(const char* text) {
    if (!text) return {};
    while (*text == '\n' || *text == '\r') ++text;
    return std::string(text, std::strcspn(text, "\r\n"));
}

namespace {

const char* (*g_inner)(void*) = nullptr;
void (*g_innerSet)(void*, const char*) = nullptr;

// The clipboard as the active field can take it: ImGui reads it here in the
// frame of the paste, with the field's state (its text and selection) as
// it is before the paste.
const char* FittingClipboardText(void* user) {
    const char* text = ClipboardToField(g_inner ? g_inner(user) : nullptr);
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (!text || !context) return text;
    const ImGuiInputTextState* state = ImGui::GetInputTextState(context->ActiveId);
    if (!state) return text;
    // The library would drop the line ends of a one-line field's paste and
    // join its lines: the first line is what such a field takes.
    if (!(state->Flags & ImGuiInputTextFlags_Multiline) && std::strpbrk(text, "\r\n")) {
        static std::string line;
        line = FirstLine(text);
        text = line.c_str();
    }
    if ((state->Flags & ImGuiInputTextFlags_CallbackResize) || state->BufCapacityA <= 0) return text;
    int selected = 0;
    if (state->HasSelection()) {
        const int a = std::min(state->Stb.select_start, state->Stb.select_end);
        const int b = std::max(state->Stb.select_start, state->Stb.select_end);
        selected = ImTextCountUtf8BytesFromStr(state->TextW.Data + a, state->TextW.Data + b);
    }
    const int room = std::max(state->BufCapacityA - 1 - (state->CurLenA - selected), 0);
    const size_t fits = FittingPrefix(text, size_t(room), (state->Flags & ImGuiInputTextFlags_Multiline) != 0,
                                      (state->Flags & ImGuiInputTextFlags_AllowTabInput) != 0);
    if (text[fits] == '\0') return text;
    SayNoRoomFor(text + fits);
    static std::string cut;
    cut.assign(text, fits);
    return cut.c_str();
}

// A copy from a field gives the clipboard the characters its stand-ins hold.
void KeepingClipboardSet(void* user, const char* text) {
    if (g_innerSet) g_innerSet(user, FieldToClipboard(text));
}

} // namespace

void InstallFittingPaste() {
    if (!ImGui::GetCurrentContext()) return;
    ImGuiIO& io = ImGui::GetIO();
    if (io.GetClipboardTextFn != &FittingClipboardText) {
        g_inner = io.GetClipboardTextFn;
        io.GetClipboardTextFn = &FittingClipboardText;
    }
    if (io.SetClipboardTextFn != &KeepingClipboardSet) {
        g_innerSet = io.SetClipboardTextFn;
        io.SetClipboardTextFn = &KeepingClipboardSet;
    }
}

} // namespace PL
