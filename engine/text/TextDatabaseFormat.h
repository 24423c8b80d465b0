#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/TextDatabase.h"

namespace PL {

// The line syntax of text database files, apart from the database itself.
//
// Fields carry six escapes (\n \r \t \f \\ \") and two more that keep a line's
// syntax whole: "\=" for '=' in a key, and "\#" for a '#' that directly follows
// another '#'. Every scanner steps over the character after a backslash.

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

// One line without its LF.
TextLine ParseTextLine(const char* begin, const char* end);
bool LineIsFileReference(const char* begin, const char* end);
std::string WriteTextEntries(const std::vector<TextEntry>& entries);

// The six escapes of the file; with syntax set, also '=' (when escapeEquals)
// and a '#' after a '#'.
std::string EscapeTextField(const std::string& text, bool syntax, bool escapeEquals);
void AppendEscapedTextField(std::string& out, std::string_view text, bool syntax, bool escapeEquals);
// The six escapes back, with syntax also "\=" and "\#"; any other
// backslash pair stays as it is.
std::string UnescapeTextField(const char* begin, const char* end, bool syntax);

} // namespace PL
