#include "editor/ui/WideText.h"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "editor/ui/EditorUI.h"
#include "engine/core/Log.h"
#include "engine/core/Utf8.h"

namespace PL {

namespace {

// Stand-ins for the characters of the text a field opens with: private-use
// code points the icon font leaves empty, so they draw as the replacement
// glyph as such characters do everywhere else.
constexpr char32_t kShownFirst = 0xE700, kShownLast = 0xEFFF;
// Stand-ins for typed and pasted characters: ImGui drops typed private-use
// code points, not these noncharacters and unassigned specials.
constexpr std::pair<char32_t, char32_t> kTypedRanges[] = {{0xFDD0, 0xFDEF}, {0xFFF0, 0xFFF8}};

constexpr char32_t kNotACharacter = 0xFFFFFFFF;

// One character of the UTF-8 text at `at`: its length, and its code point
// (kNotACharacter for a byte that starts none, which is passed on as it is).
size_t DecodeAt(const std::string& text, size_t at, char32_t& c) {
    const char* const start = text.data() + at;
    const char* it = start;
    const uint32_t value = DecodeNextCodePoint(it, text.data() + text.size());
    const size_t length = static_cast<size_t>(it - start);
    // A U+FFFD of one byte is a byte the decoder could not read.
    c = value == 0xFFFD && length == 1 ? kNotACharacter : value;
    return length;
}

// The field being edited that keeps such characters, and its stand-ins.
struct ActiveField {
    ImGuiID id = 0;
    WideTextMap map;
};
ActiveField g_field;

bool EditingText(ImGuiID* id = nullptr) {
    const ImGuiContext* g = ImGui::GetCurrentContext();
    if (!g || g->ActiveId == 0 || g->InputTextState.ID != g->ActiveId) return false;
    if (id) *id = g->ActiveId;
    return true;
}

bool EditingKeepingField() {
    ImGuiID id = 0;
    return EditingText(&id) && g_field.id == id;
}

// Typed or pasted text as the field being edited takes it: with stand-ins
// where it keeps such characters; what it cannot take goes to `left`.
std::string TypedForField(const std::string& text, std::string& left) {
    const bool keeping = EditingKeepingField();
    std::string out;
    for (size_t at = 0; at < text.size();) {
        char32_t c;
        const size_t length = DecodeAt(text, at, c);
        const std::string one = text.substr(at, length);
        at += length;
        std::string mapped;
        if (keeping ? g_field.map.ToField(one, mapped, true) : (c == kNotACharacter || c <= 0xFFFF))
            out += keeping ? mapped : one;
        else
            left += one;
    }
    return out;
}

// Characters typed or pasted that the field refused, said in an alert once
// the frame has given the field the rest: an alert opened before would take
// the keys from it.
struct LeftOut {
    std::string characters;
    bool fieldKeepsThem = false;
};
LeftOut g_leftOut;

void SayLeftOut(const std::string& characters, bool fieldKeepsThem) {
    g_leftOut.characters += characters;
    g_leftOut.fieldKeepsThem = g_leftOut.fieldKeepsThem || fieldKeepsThem;
}

} // namespace

void SayWhatWasLeftOut() {
    if (g_leftOut.characters.empty()) return;
    const LeftOut left = std::move(g_leftOut);
    g_leftOut = LeftOut();
    const std::string& characters = left.characters;
    const bool fieldKeepsThem = left.fieldKeepsThem;
    std::string points;
    for (size_t at = 0; at < characters.size();) {
        char32_t c;
        at += DecodeAt(characters, at, c);
        char code[16];
        std::snprintf(code, sizeof code, "%sU+%04X", points.empty() ? "" : ", ", unsigned(c));
        points += code;
    }
    PL_LOG("Characters left out of a text field: %s", points.c_str());
    const std::string detail =
        fieldKeepsThem
            ? "The field cannot take these characters while this edit lasts (" + points +
                  "): it holds as many different characters past U+FFFF as one edit can. End this edit, then go "
                  "on in a new one."
            : "This field cannot hold characters past U+FFFF (" + points +
                  "). Texts, names, keys and expressions can: type them there.";
    EditorUI& ui = EditorUI::Get();
    ui.ShowModal("A character was left out of the field.", "OK", nullptr);
    ui.SetModalDetail(detail.c_str());
}

namespace {

// A field's edit over a text of real characters: the text goes in with
// stand-ins, and what the field gives back comes out with them put back.
template <class Draw>
bool EditKeepingWide(const char* label, std::string& text, ImGuiInputTextFlags flags, Draw draw) {
    if (!ImGui::GetCurrentContext()) return false;
    const ImGuiContext& g = *GImGui;
    const ImGuiID id = ImGui::GetID(label);
    const bool wasActive = g_field.id == id && g.ActiveId == id;
    WideTextMap fresh;
    WideTextMap& map = wasActive ? g_field.map : fresh;
    std::string field;
    const bool held = map.ToField(text, field);
    if (!held) {
        // More different characters than stand-ins: shown, never edited.
        field = text;
        flags |= ImGuiInputTextFlags_ReadOnly;
    }
    const std::string before = field;
    const bool result = draw(field, flags);
    if (!held && ImGui::IsItemHovered())
        ImGui::SetTooltip("This text holds more different characters past U+FFFF than a field can edit.");
    if (held && field != before) text = map.FromField(field);
    if (g.ActiveId == id && held) {
        if (!wasActive) {
            g_field.id = id;
            g_field.map = std::move(fresh);
        }
    } else if (g_field.id == id) {
        g_field = ActiveField();
    }
    return result;
}

} // namespace

bool WideTextMap::Assign(char32_t wide, bool typed, char32_t& standIn) {
    const auto take = [&](char32_t c) {
        if (m_wide.count(c) || m_held.count(c)) return false;
        m_wide[c] = wide;
        (typed ? m_typed : m_shown)[wide] = c;
        standIn = c;
        return true;
    };
    if (typed) {
        for (const auto& [first, last] : kTypedRanges)
            for (char32_t c = first; c <= last; ++c)
                if (take(c)) return true;
        return false;
    }
    for (char32_t c = kShownFirst; c <= kShownLast; ++c)
        if (take(c)) return true;
    return false;
}

bool WideTextMap::ToField(const std::string& text, std::string& out, bool typed) {
    // The text's own code points first: no stand-in may be one of them.
    std::vector<char32_t> characters;
    for (size_t at = 0; at < text.size();) {
        char32_t c;
        at += DecodeAt(text, at, c);
        if (c == kNotACharacter || c > 0xFFFF) continue;
        // Typed text bringing a code point that stands for a character here
        // would come back as that character.
        if (m_wide.count(c)) {
            if (typed) return false;
            continue;
        }
        characters.push_back(c);
    }
    m_held.insert(characters.begin(), characters.end());
    std::string result;
    result.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        char32_t c;
        const size_t length = DecodeAt(text, at, c);
        if (c == kNotACharacter || c <= 0xFFFF) {
            result.append(text, at, length);
        } else {
            char32_t standIn = 0;
            const auto shown = m_shown.find(c);
            const auto typedOne = m_typed.find(c);
            if (typedOne != m_typed.end()) standIn = typedOne->second;
            else if (shown != m_shown.end() && !typed) standIn = shown->second;
            else if (!Assign(c, typed, standIn)) return false;
            AppendUtf8(result, standIn);
        }
        at += length;
    }
    out = std::move(result);
    return true;
}

std::string WideTextMap::FromField(const std::string& field) const {
    if (m_wide.empty()) return field;
    std::string out;
    out.reserve(field.size() + field.size() / 3);
    for (size_t at = 0; at < field.size();) {
        char32_t c;
        const size_t length = DecodeAt(field, at, c);
        const auto wide = c == kNotACharacter ? m_wide.end() : m_wide.find(c);
        if (wide != m_wide.end()) AppendUtf8(out, wide->second);
        else out.append(field, at, length);
        at += length;
    }
    return out;
}

bool HoldsWideCharacters(const char* utf8) {
    if (!utf8) return false;
    const std::string text = utf8;
    for (size_t at = 0; at < text.size();) {
        char32_t c;
        at += DecodeAt(text, at, c);
        if (c != kNotACharacter && c > 0xFFFF) return true;
    }
    return false;
}

bool InputTextKeepingWide(const char* label, std::string* text, ImGuiInputTextFlags flags) {
    if (!text) return false;
    return EditKeepingWide(label, *text, flags, [&](std::string& field, ImGuiInputTextFlags f) {
        return ImGui::InputText(label, &field, f);
    });
}

bool InputTextMultilineKeepingWide(const char* label, std::string* text, const ImVec2& size,
                                   ImGuiInputTextFlags flags) {
    if (!text) return false;
    return EditKeepingWide(label, *text, flags, [&](std::string& field, ImGuiInputTextFlags f) {
        return ImGui::InputTextMultiline(label, &field, size, f);
    });
}

namespace {

// The same over a fixed buffer; `draw` is the ImGui field over a buffer of
// its own of the room given.
template <class Draw>
bool EditBufferKeepingWide(const char* label, char* buffer, size_t size, ImGuiInputTextFlags flags, Draw draw) {
    if (!buffer || size == 0) return false;
    std::string text(buffer, strnlen(buffer, size - 1));
    const bool result = EditKeepingWide(label, text, flags, [&](std::string& field, ImGuiInputTextFlags f) {
        // A stand-in takes a byte less than its character: the field holds
        // that much less, so that the text still fits the buffer.
        const size_t room = size - std::min(text.size() - field.size(), size - 1);
        std::vector<char> local(room, '\0');
        std::memcpy(local.data(), field.data(), std::min(field.size(), room - 1));
        const bool edited = draw(local.data(), room, f);
        field = local.data();
        return edited;
    });
    // A character typed into the last bytes may not fit once put back: it is
    // left out whole.
    size_t fits = 0;
    for (size_t at = 0; at < text.size();) {
        char32_t c;
        const size_t length = DecodeAt(text, at, c);
        if (at + length > size - 1) break;
        at += length;
        fits = at;
    }
    std::memcpy(buffer, text.data(), fits);
    buffer[fits] = '\0';
    return result;
}

} // namespace

bool InputTextKeepingWide(const char* label, char* buffer, size_t size, ImGuiInputTextFlags flags) {
    return EditBufferKeepingWide(label, buffer, size, flags, [&](char* local, size_t room, ImGuiInputTextFlags f) {
        return ImGui::InputText(label, local, room, f);
    });
}

bool InputTextWithHintKeepingWide(const char* label, const char* hint, char* buffer, size_t size,
                                  ImGuiInputTextFlags flags) {
    return EditBufferKeepingWide(label, buffer, size, flags, [&](char* local, size_t room, ImGuiInputTextFlags f) {
        return ImGui::InputTextWithHint(label, hint, local, room, f);
    });
}

bool InputTextMultilineKeepingWide(const char* label, char* buffer, size_t size, const ImVec2& boxSize,
                                   ImGuiInputTextFlags flags) {
    return EditBufferKeepingWide(label, buffer, size, flags, [&](char* local, size_t room, ImGuiInputTextFlags f) {
        return ImGui::InputTextMultiline(label, local, room, boxSize, f);
    });
}

std::string TextAsFieldHolds(ImGuiID id, const char* text) {
    std::string field;
    if (!text) return field;
    if (EditingKeepingField() && g_field.id == id && g_field.map.ToField(text, field)) return field;
    return text;
}

void AddTypedText(const char* utf8) {
    if (!utf8 || !ImGui::GetCurrentContext()) return;
    ImGuiIO& io = ImGui::GetIO();
    if (!EditingText()) {
        io.AddInputCharactersUTF8(utf8);
        return;
    }
    std::string left;
    io.AddInputCharactersUTF8(TypedForField(utf8, left).c_str());
    if (!left.empty()) SayLeftOut(left, EditingKeepingField());
}

const char* ClipboardToField(const char* text) {
    static std::string kept;
    if (!text || !EditingText()) return text;
    std::string left;
    std::string field = TypedForField(text, left);
    if (!left.empty()) SayLeftOut(left, EditingKeepingField());
    if (field == text) return text;
    kept = std::move(field);
    return kept.c_str();
}

const char* FieldToClipboard(const char* text) {
    static std::string copied;
    if (!text || !EditingKeepingField()) return text;
    copied = g_field.map.FromField(text);
    return copied.c_str();
}

} // namespace PL
