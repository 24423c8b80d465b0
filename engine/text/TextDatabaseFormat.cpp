#include "engine/text/TextDatabaseFormat.h"

namespace PL {

namespace {

bool IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

void Trim(const char*& begin, const char*& end) {
    while (begin < end && IsTrimmed(*begin)) ++begin;
    while (end > begin && IsTrimmed(end[-1])) --end;
}

std::string TrimmedUnescaped(const char* begin, const char* end) {
    Trim(begin, end);
    return UnescapeTextField(begin, end, true);
}

// The first unescaped c, or null.
const char* FindUnescaped(const char* p, const char* end, char c) {
    while (p < end) {
        if (*p == '\\') {
            p += 2;
            continue;
        }
        if (*p == c) return p;
        ++p;
    }
    return nullptr;
}

// The first unescaped "##", or null.
const char* FindCommentMark(const char* p, const char* end) {
    while (p < end) {
        if (*p == '\\') {
            p += 2;
            continue;
        }
        if (*p == '#' && p + 1 < end && p[1] == '#') return p;
        ++p;
    }
    return nullptr;
}

// Blanks at either end that the reader would trim and the writer has no
// escape for; a tab, CR, LF or form feed is escaped and so survives.
bool IsUnescapedBlank(char c) { return c == ' ' || c == '\v'; }

std::string_view Trimmed(const Handle<StringObject>& s) {
    if (!s.IsValid()) return std::string_view();
    const char* begin = s->Str().data();
    const char* end = begin + s->Str().size();
    while (begin < end && IsUnescapedBlank(*begin)) ++begin;
    while (end > begin && IsUnescapedBlank(end[-1])) --end;
    return std::string_view(begin, static_cast<size_t>(end - begin));
}

std::string_view ViewOf(const Handle<StringObject>& s) { return s.IsValid() ? std::string_view(s->Str()) : ""; }

} // namespace

std::string EscapeTextField(const std::string& text, bool syntax, bool escapeEquals) {
    std::string out;
    out.reserve(text.size() + 8);
    AppendEscapedTextField(out, text, syntax, escapeEquals);
    return out;
}

void AppendEscapedTextField(std::string& out, std::string_view text, bool syntax, bool escapeEquals) {
    // Runs of plain characters go in whole.
    const char* run = text.data();
    const char* const end = run + text.size();
    char previous = 0;
    for (const char* p = run; p < end; ++p) {
        const char c = *p;
        char escaped = 0;
        switch (c) {
        case '\n': escaped = 'n'; break;
        case '\r': escaped = 'r'; break;
        case '\t': escaped = 't'; break;
        case '\f': escaped = 'f'; break;
        case '\\': escaped = '\\'; break;
        case '"': escaped = '"'; break;
        case '=':
            if (syntax && escapeEquals) escaped = '=';
            break;
        case '#':
            if (syntax && previous == '#') escaped = '#';
            break;
        default: break;
        }
        previous = c;
        if (!escaped) continue;
        out.append(run, p);
        out += '\\';
        out += escaped;
        run = p + 1;
    }
    out.append(run, end);
}

std::string UnescapeTextField(const char* begin, const char* end, bool syntax) {
    std::string out;
    out.reserve(static_cast<size_t>(end - begin));
    for (const char* p = begin; p < end; ++p) {
        if (*p == '\\' && p + 1 < end) {
            char r = 0;
            switch (p[1]) {
            case 'n': r = '\n'; break;
            case 'r': r = '\r'; break;
            case 't': r = '\t'; break;
            case 'f': r = '\f'; break;
            case '\\': r = '\\'; break;
            case '"': r = '"'; break;
            case '=': r = syntax ? '=' : 0; break;
            case '#': r = syntax ? '#' : 0; break;
            default: break;
            }
            if (r) {
                out += r;
                ++p;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

TextLine ParseTextLine(const char* begin, const char* end) {
    TextLine line;
    if (end - begin >= 3 && begin[0] == '#' && begin[1] == '#' && begin[2] == '#') {
        line.kind = TextEntryKind::Folder;
        const char* mark = FindCommentMark(begin + 3, end);
        line.folder = TrimmedUnescaped(begin + 3, mark ? mark : end);
        if (mark) {
            line.hasComment = true;
            line.comment = TrimmedUnescaped(mark + 2, end);
        }
        return line;
    }
    const char* equals = FindUnescaped(begin, end, '=');
    const char* mark = FindCommentMark(begin, end);
    if (equals && (!mark || equals < mark)) {
        line.kind = LineIsFileReference(begin, end) ? TextEntryKind::FileReference : TextEntryKind::Text;
        line.hasKey = true;
        line.key = TrimmedUnescaped(begin, equals);
        const char* valueEnd = mark ? mark : end;
        // "key=" and "key=## c" have no value at all; "key= " has an empty one.
        if (valueEnd > equals + 1) {
            line.hasValue = true;
            line.value = TrimmedUnescaped(equals + 1, valueEnd);
        }
        if (mark) {
            line.hasComment = true;
            line.comment = TrimmedUnescaped(mark + 2, end);
        }
        return line;
    }
    const char* b = begin;
    const char* e = end;
    Trim(b, e);
    if (b == e) return line;
    line.kind = TextEntryKind::Comment;
    line.hasComment = true;
    line.comment = UnescapeTextField(b, e, true);
    return line;
}

bool LineIsFileReference(const char* begin, const char* end) {
    bool keyDot = false;
    bool valueDot = false;
    bool pastEquals = false;
    for (const char* p = begin; p < end && *p != '\n'; ++p) {
        if (*p == '\\') {
            ++p;
            continue;
        }
        switch (*p) {
        case '=': pastEquals = true; break;
        case '.': (pastEquals ? valueDot : keyDot) = true; break;
        case ' ':
        case '/': (pastEquals ? valueDot : keyDot) = false; break;
        default: break;
        }
    }
    return keyDot && valueDot;
}

std::string WriteTextEntries(const std::vector<TextEntry>& entries) {
    // Escapes seldom add much: one allocation for the whole file, mostly.
    size_t estimate = 0;
    for (const TextEntry& entry : entries)
        estimate += ViewOf(entry.key).size() + ViewOf(entry.value).size() + ViewOf(entry.comment).size() + 8;
    std::string out;
    out.reserve(estimate + estimate / 8);
    std::string_view previousFolder;
    std::string comment;
    for (const TextEntry& entry : entries) {
        // As C text: a folder is compared up to its first NUL.
        const std::string_view folder = entry.folder.IsValid() ? entry.folder->CStr() : "";
        if (previousFolder != folder) {
            previousFolder = folder;
            out += "\n### ";
            AppendEscapedTextField(out, Trimmed(entry.folder), true, false);
            out += '\n';
        }
        const bool hasKey = entry.key.IsValid();
        const bool hasComment = entry.comment.IsValid() && entry.comment->Length() > 0;
        if (hasKey && entry.value.IsValid()) {
            AppendEscapedTextField(out, entry.key->Str(), true, true);
            out += '=';
            AppendEscapedTextField(out, entry.value->Str(), true, false);
            if (entry.comment.IsValid()) out += ' ';
        } else if (hasKey) {
            // A key without a value is kept as "key=", its comment directly after.
            AppendEscapedTextField(out, entry.key->Str(), true, true);
            out += '=';
        }
        if (hasComment) {
            comment.clear();
            AppendEscapedTextField(comment, Trimmed(entry.comment), false, false);
            if (hasKey) {
                // After a key everything past the first "##" is the comment,
                // so a comment that itself begins with "##" keeps its own.
                out += "## ";
            } else if (comment.compare(0, 3, "###") == 0) {
                // A comment line that begins with "###" was indented; so it
                // stays, or it would read back as a folder header.
                out += ' ';
            } else if (comment.compare(0, 2, "##") != 0) {
                out += "## ";
            }
            out += comment;
        }
        out += '\n';
    }
    return out;
}

} // namespace PL
