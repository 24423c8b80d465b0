#pragma once
// A paste into a text field of fixed size takes the part of the clipboard
// that fits, cut at a character, and says what it left out: Dear ImGui 1.86
// refuses a paste that does not fit whole, after it has deleted the
// selection it would replace.
#include <cstddef>
#include <string>

namespace PL {

// Puts the reader below in front of the context's clipboard reader, and in
// front of its writer one that gives the clipboard the characters past
// U+FFFF a field holds as stand-ins (see WideText.h); once, and again after
// the shell installs its own. Every text field of the context pastes and
// copies through them.
void InstallFittingPaste();

// The length of the longest start of the UTF-8 text, ended at a character,
// whose characters take at most `room` bytes in a field: the control
// characters a field drops take none ('\n' counts in a multi-line field,
// '\t' where tabs are typed), and a byte that starts no character counts
// as the three of the replacement character it becomes.
size_t FittingPrefix(const char* text, size_t room, bool multiline, bool tabs);

// What a field of one line (a name, a key, an expression) takes of a text:
// its first line. Line ends (LF, CR or CR LF) before any text are skipped,
// and the next one ends it. A paste of a copied line brings its line end
// along; what follows a line end is another line, and gluing it on would
// make a value nobody typed.
std::string FirstLine(const char* text);

} // namespace PL
