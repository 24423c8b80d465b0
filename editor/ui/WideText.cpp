#include "editor/ui/WideText.h"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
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

// Characters typed or pasted that a field refused, said in an alert once
// the edit has ended.
enum LeftOutWhy { kKeepsNone, kStandInsUsedUp, kNoRoom, kLeftOutWhyCount };
struct LeftOut {
    std::string characters[kLeftOutWhyCount];
};
LeftOut g_leftOut;

void SayLeftOut(const std::string& characters, LeftOutWhy why) { g_leftOut.characters[why] += characters; }

} // namespace

void SayWhatWasLeftOut() {
    // Not while a field edits: the alert would take the keys and end the
    // edit, which a field that stores on Enter only would lose.
    if (EditingText()) return;
    const LeftOut left = std::move(g_leftOut);
    g_leftOut = LeftOut();
    std::string detail, all;
    size_t count = 0;
    for (int why = 0; why < kLeftOutWhyCount; ++why) {
        const std::string& characters = left.characters[why];
        std::string points;
        size_t here = 0;
        for (size_t at = 0; at < characters.size(); ++here) {
            char32_t c;
            at += DecodeAt(characters, at, c);
            char code[16];
            std::snprintf(code, sizeof code, "%sU+%04X", points.empty() ? "" : ", ", unsigned(c));
            points += code;
        }
        if (points.empty()) continue;
        count += here;
        all += (all.empty() ? "" : ", ") + points;
        if (!detail.empty()) detail += " ";
        if (why == kKeepsNone)
            detail += "This field cannot hold characters past U+FFFF (" + points +
                      "). Texts, names, keys and expressions can: type them there.";
        else if (why == kStandInsUsedUp)
            detail += "The field cannot take these characters while this edit lasts (" + points +
                      "): it holds as many different characters past U+FFFF as one edit can. End this edit, then "
                      "go on in a new one.";
        else
            detail += "The field has no room for " + std::string(here == 1 ? "this character" : "these characters") +
                      " (" + points + "): the field's own text is kept as it was.";
    }
    if (count == 0) return;
    PL_LOG("Characters left out of a text field: %s", all.c_str());
    EditorUI& ui = EditorUI::Get();
    ui.ShowModal(count == 1 ? "A character was left out of the field." : "Characters were left out of the field.",
                 "OK", nullptr);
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
    const bool result = draw(field, flags, map);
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
        // Typed and pasted bytes are U+FFFD to ImGui; they were never kept.
        if (c == kNotACharacter && !typed) c = kByte + static_cast<unsigned char>(text[at]);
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
        if (wide == m_wide.end()) out.append(field, at, length);
        else if (wide->second >= kByte) out += static_cast<char>(wide->second - kByte);
        else AppendUtf8(out, wide->second);
        at += length;
    }
    return out;
}

size_t WideTextMap::BytesInText(char32_t c) const {
    const auto wide = m_wide.find(c);
    if (wide != m_wide.end()) return wide->second >= kByte ? 1 : 4;
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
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
    return EditKeepingWide(label, *text, flags, [&](std::string& field, ImGuiInputTextFlags f, const WideTextMap&) {
        return ImGui::InputText(label, &field, f);
    });
}

bool InputTextMultilineKeepingWide(const char* label, std::string* text, const ImVec2& size,
                                   ImGuiInputTextFlags flags) {
    if (!text) return false;
    return EditKeepingWide(label, *text, flags, [&](std::string& field, ImGuiInputTextFlags f, const WideTextMap&) {
        return ImGui::InputTextMultiline(label, &field, size, f);
    });
}

namespace {

// What a fixed buffer has room for while its field edits: typed and pasted
// characters go in, in order, while their own bytes (a stand-in's character
// takes a byte more than the stand-in) fit what the text leaves free. The
// first that does not fit and the rest of the frame's input are left out
// whole; the text already there stays as it is.
struct BufferRoom {
    const WideTextMap* map = nullptr;
    size_t capacity = 0; // the buffer's size less its terminating zero
    bool counted = false;
    size_t free = 0;
    bool full = false;
    std::string left; // the characters left out

    size_t BytesOf(char32_t c) const {
        if (map) return map->BytesInText(c);
        return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    // What the text leaves free as the field's input comes: its own bytes
    // less a selection the input replaces.
    void Count() {
        counted = true;
        const ImGuiContext& g = *GImGui;
        const ImGuiInputTextState& state = g.InputTextState;
        const int length = std::min(state.CurLenW, state.TextW.Size);
        const int from = std::min(state.Stb.select_start, state.Stb.select_end);
        const int to = std::max(state.Stb.select_start, state.Stb.select_end);
        size_t used = 0;
        for (int i = 0; i < length; ++i)
            if (i < from || i >= to) used += BytesOf(state.TextW[i]);
        free = used < capacity ? capacity - used : 0;
    }
    static int Filter(ImGuiInputTextCallbackData* data) {
        auto& room = *static_cast<BufferRoom*>(data->UserData);
        if (!room.counted) room.Count();
        const char32_t c = data->EventChar;
        const size_t bytes = room.BytesOf(c);
        if (!room.full && bytes <= room.free) {
            room.free -= bytes;
            return 0;
        }
        room.full = true;
        std::string one;
        AppendUtf8(one, c);
        room.left += room.map ? room.map->FromField(one) : one;
        return 1;
    }
};

// The same over a fixed buffer; `draw` is the ImGui field over a buffer of
// its own of the room given, with the filter of typed characters given.
template <class Draw>
bool EditBufferKeepingWide(const char* label, char* buffer, size_t size, ImGuiInputTextFlags flags, Draw draw) {
    if (!buffer || size == 0) return false;
    std::string text(buffer, strnlen(buffer, size - 1));
    BufferRoom room;
    room.capacity = size - 1;
    const bool result =
        EditKeepingWide(label, text, flags, [&](std::string& field, ImGuiInputTextFlags f, const WideTextMap& map) {
            // The filter keeps the text within the buffer. The field's own
            // buffer has room for three bytes for each of the text's (a byte
            // that starts no character stands there as a character of three),
            // so the field takes whatever the filter lets in, and an undo
            // whatever the text held before.
            room.map = &map;
            const size_t fieldSize = 3 * (size - 1) + 1;
            std::vector<char> local(fieldSize, '\0');
            std::memcpy(local.data(), field.data(), std::min(field.size(), fieldSize - 1));
            const bool edited =
                draw(local.data(), fieldSize, f | ImGuiInputTextFlags_CallbackCharFilter, &BufferRoom::Filter, &room);
            field = local.data();
            return edited;
        });
    if (!room.left.empty()) SayLeftOut(room.left, kNoRoom);
    // Never more than the buffer holds, cut before a whole character.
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
    return EditBufferKeepingWide(label, buffer, size, flags,
                                 [&](char* local, size_t room, ImGuiInputTextFlags f, ImGuiInputTextCallback filter,
                                     void* user) { return ImGui::InputText(label, local, room, f, filter, user); });
}

bool InputTextWithHintKeepingWide(const char* label, const char* hint, char* buffer, size_t size,
                                  ImGuiInputTextFlags flags) {
    return EditBufferKeepingWide(label, buffer, size, flags,
                                 [&](char* local, size_t room, ImGuiInputTextFlags f, ImGuiInputTextCallback filter,
                                     void* user) {
                                     return ImGui::InputTextWithHint(label, hint, local, room, f, filter, user);
                                 });
}

bool InputTextMultilineKeepingWide(const char* label, char* buffer, size_t size, const ImVec2& boxSize,
                                   ImGuiInputTextFlags flags) {
    return EditBufferKeepingWide(label, buffer, size, flags,
                                 [&](char* local, size_t room, ImGuiInputTextFlags f, ImGuiInputTextCallback filter,
                                     void* user) {
                                     return ImGui::InputTextMultiline(label, local, room, boxSize, f, filter, user);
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
    if (!left.empty()) SayLeftOut(left, EditingKeepingField() ? kStandInsUsedUp : kKeepsNone);
}

const char* ClipboardToField(const char* text) {
    static std::string kept;
    if (!text || !EditingText()) return text;
    std::string left;
    std::string field = TypedForField(text, left);
    if (!left.empty()) SayLeftOut(left, EditingKeepingField() ? kStandInsUsedUp : kKeepsNone);
    if (field == text) return text;
    kept = std::move(field);
    return kept.c_str();
}

void SayNoRoomFor(const char* fieldText) {
    if (!fieldText) return;
    const std::string text = EditingKeepingField() ? g_field.map.FromField(fieldText) : std::string(fieldText);
    std::string shown;
    for (size_t at = 0; at < text.size();) {
        char32_t c;
        const size_t length = DecodeAt(text, at, c);
        // Line ends and other controls a field drops are no loss to tell.
        if (c >= 0x20 && c != 0x7F) shown.append(text, at, length);
        at += length;
    }
    if (!shown.empty()) SayLeftOut(shown, kNoRoom);
}

const char* FieldToClipboard(const char* text) {
    static std::string copied;
    if (!text || !EditingKeepingField()) return text;
    copied = g_field.map.FromField(text);
    return copied.c_str();
}

} // namespace PL
