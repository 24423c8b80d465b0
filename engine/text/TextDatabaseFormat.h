#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/TextDatabase.h"

namespace PL {

// The line syntax of text database files, apart from the database itself.
//
// Fields carry six escapes (\n \r \t \f \\ \") and two more that keep a line's
// syntax whole: "\=" for '=' in a key, and "\#" for a '#' that directly follows
// another '#'. The reader trims blanks at a field's ends, so a space or a
// vertical tab there is written "\ " or "\v" (and read so only there). Every
// scanner steps over the character after a backslash.

struct TextLine {
    TextEntryKind kind = TextEntryKind::Blank;
    bool hasKey = false;
    bool hasValue = false;
    bool hasComment = false;
    std::string folder; // folder headers only
    std::string key;
    std::string value;
    std::string comment;
};

// One line without its LF; a CR before the LF is no part of it.
TextLine ParseTextLine(const char* begin, const char* end);
// A file's text as the database reads it: every line that is not blank, in
// order, with the folder of the header it stands under (a header's own). A
// byte-order mark at the start is no part of the first line.
void ForEachTextLine(std::string_view fileText,
                     const std::function<void(const TextLine& line, const std::string& folder)>& visit);
inline constexpr std::string_view kTextByteOrderMark = "\xEF\xBB\xBF";
bool LineIsFileReference(const char* begin, const char* end);
// The file text of the entries, LF line ends. A folder entry is its header
// line, and an entry with nothing to write gets no line, so the text reads
// back as entries that write it again byte for byte.
std::string WriteTextEntries(const std::vector<TextEntry>& entries);

// Which ends of a field get their spaces and vertical tabs escaped.
enum : int { kEscapeLeadingBlanks = 1, kEscapeTrailingBlanks = 2, kEscapeBlanksAtEnds = 3 };

// The six escapes of the file; with syntax set, also '=' (when escapeEquals)
// and a '#' after a '#'; blanks at the ends as asked.
std::string EscapeTextField(const std::string& text, bool syntax, bool escapeEquals, int ends = 0);
void AppendEscapedTextField(std::string& out, std::string_view text, bool syntax, bool escapeEquals, int ends = 0);
// The six escapes back, with syntax also "\=", "\#", and "\ " and "\v" in
// the runs of them at the field's ends; any other backslash pair stays as it is.
std::string UnescapeTextField(const char* begin, const char* end, bool syntax);

} // namespace PL
