#pragma once
// Characters past U+FFFF in the text fields. Dear ImGui 1.86 as Debian
// builds it holds a character in 16 bits: one past U+FFFF (an emoji, a kanji
// of CJK Extension B such as U+20B9F) becomes U+FFFD as soon as a field edits
// its text. While a field that keeps them edits, each such character stands
// in it as a code point of its own that the text does not otherwise hold,
// and comes back as the text leaves the field: every character survives
// byte for byte. A field that does not keep them refuses one typed or
// pasted, and says so, rather than turning it into U+FFFD. A byte of the
// text that starts no character (a name another program wrote) would turn
// into U+FFFD too: it stands in the field the same way, one stand-in for
// each byte, and comes back as it was.
#include <imgui.h>

#include <cstddef>
#include <map>
#include <set>
#include <string>

namespace PL {

class WideTextMap {
public:
    // The text as the field holds it: each character past U+FFFF replaced by
    // its stand-in, one not met before taking a stand-in that the text does
    // not hold. `typed` is for text that enters the field as typed or pasted,
    // whose stand-ins must pass ImGui's filter of typed characters. False,
    // and `out` untouched, when the stand-ins run out or typed text holds a
    // code point that stands for another character in this field.
    bool ToField(const std::string& text, std::string& out, bool typed = false);
    // The field's text with every stand-in put back.
    std::string FromField(const std::string& field) const;
    // Whether the code point stands for a character in this field.
    bool IsStandIn(char32_t c) const { return m_wide.count(c) != 0; }
    // The bytes the field's character `c` takes in the text.
    size_t BytesInText(char32_t c) const;

private:
    bool Assign(char32_t wide, bool typed, char32_t& standIn);

    // A character of the text is its code point, a byte that starts none
    // kByte + the byte.
    static constexpr char32_t kByte = 0x110000;
    std::map<char32_t, char32_t> m_shown; // a character of the text -> its stand-in
    std::map<char32_t, char32_t> m_typed; // the same for typed text
    std::map<char32_t, char32_t> m_wide;  // stand-in -> character
    std::set<char32_t> m_held;            // other code points met in the text
};

// Whether the UTF-8 text holds a character past U+FFFF.
bool HoldsWideCharacters(const char* utf8);

// ImGui's text fields over a text that may hold such characters; as
// ImGui::InputText, InputTextWithHint and InputTextMultiline. A fixed
// buffer's text never grows past `size` - 1 bytes: a character typed or
// pasted that would not fit is left out whole, with the input after it, and
// said in an alert; the text already there stays byte for byte.
bool InputTextKeepingWide(const char* label, std::string* text, ImGuiInputTextFlags flags = 0);
bool InputTextMultilineKeepingWide(const char* label, std::string* text, const ImVec2& size,
                                   ImGuiInputTextFlags flags = 0);
bool InputTextKeepingWide(const char* label, char* buffer, size_t size, ImGuiInputTextFlags flags = 0);
bool InputTextWithHintKeepingWide(const char* label, const char* hint, char* buffer, size_t size,
                                  ImGuiInputTextFlags flags = 0);
bool InputTextMultilineKeepingWide(const char* label, char* buffer, size_t size, const ImVec2& boxSize,
                                   ImGuiInputTextFlags flags = 0);
// A text as the field `id` holds it while it edits, for code that writes
// into that field's live edit: with the field's stand-ins while it keeps
// such characters, else as it is.
std::string TextAsFieldHolds(ImGuiID id, const char* text);

// Typed text (UTF-8, as the desktop gives it) into ImGui's input queue: the
// characters past U+FFFF as stand-ins of the field being edited. Where that
// field keeps none they are left out, with an alert that says so; with no
// field being edited the text goes in as it is.
void AddTypedText(const char* utf8);
// The clipboard's text as the field being edited takes it (stand-ins, or
// such characters left out with an alert), and the field's text as the
// clipboard takes it (the characters put back). The pointer lasts until
// the next call.
const char* ClipboardToField(const char* text);
const char* FieldToClipboard(const char* text);
// The end of a paste (as the field being edited holds it) that the field
// has no room for: said in the alert about characters left out.
void SayNoRoomFor(const char* fieldText);
// The alert about characters left out since the last call, if any, once no
// text field is being edited: the host calls it once a frame has given the
// fields what was typed. An alert during the edit would end it.
void SayWhatWasLeftOut();

} // namespace PL
