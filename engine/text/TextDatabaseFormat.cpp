#include "engine/text/TextDatabaseFormat.h"

#include <algorithm>
#include <cstring>

namespace PL {

namespace {

bool IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Blanks at either end go; an escaped one ("\\ ", "\\v", or a blank after
// any backslash) stays, so the end is found by a walk over the pairs.
void Trim(const char*& begin, const char*& end) {
    while (begin < end && IsTrimmed(*begin)) ++begin;
    const char* kept = begin;
    for (const char* p = begin; p < end;) {
        if (*p == '\\') {
            p = std::min(p + 2, end);
            kept = p;
        } else if (!IsTrimmed(*p++)) {
            kept = p;
        }
    }
    end = kept;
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

// Blanks the reader trims that have no escape of their own elsewhere in a
// field: a space or a vertical tab is escaped only at the field's ends.
bool IsEndBlank(char c) { return c == ' ' || c == '\v'; }

std::string_view ViewOf(const Handle<StringObject>& s) { return s.IsValid() ? std::string_view(s->Str()) : ""; }

} // namespace

std::string EscapeTextField(const std::string& text, bool syntax, bool escapeEquals, int ends) {
    std::string out;
    out.reserve(text.size() + 8);
    AppendEscapedTextField(out, text, syntax, escapeEquals, ends);
    return out;
}

void AppendEscapedTextField(std::string& out, std::string_view text, bool syntax, bool escapeEquals, int ends) {
    // Runs of plain characters go in whole.
    const char* run = text.data();
    const char* const end = run + text.size();
    // The blanks before lead and from trail on sit at the ends.
    const char* lead = run;
    const char* trail = end;
    if (ends & kEscapeLeadingBlanks)
        while (lead < end && IsEndBlank(*lead)) ++lead;
    if (ends & kEscapeTrailingBlanks)
        while (trail > lead && IsEndBlank(trail[-1])) --trail;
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
        case ' ':
        case '\v':
            if (p < lead || p >= trail) escaped = c == ' ' ? ' ' : 'v';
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
    // "\\ " and "\\v" stand for a blank only in the runs of them at the
    // field's ends, where the writer puts them; inside a field they stay as
    // written, as they always have.
    const char* lead = begin;
    const char* trail = end;
    if (syntax) {
        auto endEscape = [end](const char* p) { return p + 1 < end && p[0] == '\\' && (p[1] == ' ' || p[1] == 'v'); };
        while (endEscape(lead)) lead += 2;
        trail = lead;
        for (const char* p = lead; p < end;) {
            if (endEscape(p)) {
                p += 2;
                continue;
            }
            p += *p == '\\' ? 2 : 1;
            trail = std::min(p, end);
        }
    }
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
            case ' ': r = p < lead || p >= trail ? ' ' : 0; break;
            case 'v': r = p < lead || p >= trail ? '\v' : 0; break;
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
    // A CR before the LF is the line's end, not its text: "key=" reads
    // alike whatever ends it.
    if (end > begin && end[-1] == '\r') --end;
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

void ForEachTextLine(std::string_view fileText,
                     const std::function<void(const TextLine& line, const std::string& folder)>& visit) {
    if (fileText.substr(0, kTextByteOrderMark.size()) == kTextByteOrderMark)
        fileText.remove_prefix(kTextByteOrderMark.size());
    const char* p = fileText.data();
    const char* const end = p + fileText.size();
    std::string folder;
    while (p < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!lineEnd) lineEnd = end;
        const TextLine line = ParseTextLine(p, lineEnd);
        p = lineEnd < end ? lineEnd + 1 : end;
        if (line.kind == TextEntryKind::Blank) continue;
        if (line.kind == TextEntryKind::Folder) folder = line.folder;
        visit(line, folder);
    }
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
        // A folder's own entry is its header line, comment included, so the
        // file reads back as the entries it was written from.
        const bool header = entry.kind == TextEntryKind::Folder;
        if (header || previousFolder != folder) {
            previousFolder = folder;
            out += "\n### ";
            AppendEscapedTextField(out, ViewOf(entry.folder), true, false, kEscapeBlanksAtEnds);
            if (header && entry.comment.IsValid()) {
                out += " ##";
                if (entry.comment->Length() > 0) {
                    out += ' ';
                    AppendEscapedTextField(out, entry.comment->Str(), false, false, kEscapeBlanksAtEnds);
                }
            }
            out += '\n';
            if (header) continue;
        }
        if (entry.key.IsValid()) {
            // A key without a value is kept as "key=", its comment directly after.
            AppendEscapedTextField(out, entry.key->Str(), true, true, kEscapeBlanksAtEnds);
            out += '=';
            if (entry.value.IsValid()) {
                AppendEscapedTextField(out, entry.value->Str(), true, false, kEscapeBlanksAtEnds);
                if (entry.comment.IsValid()) out += ' ';
            }
            if (entry.comment.IsValid()) {
                // After a key everything past the first "##" is the comment,
                // so a comment that itself begins with "##" keeps its own. An
                // empty one is the bare mark: it still stops the fallback.
                out += "##";
                if (entry.comment->Length() > 0) {
                    out += ' ';
                    AppendEscapedTextField(out, entry.comment->Str(), false, false, kEscapeBlanksAtEnds);
                }
            }
            out += '\n';
            continue;
        }
        // Nothing to write would read back as nothing: no blank line for it.
        if (!entry.comment.IsValid() || entry.comment->Length() == 0) continue;
        comment.clear();
        // A comment line keeps its leading blanks behind the "## " put
        // before it; one that begins with "##" has none.
        AppendEscapedTextField(comment, entry.comment->Str(), false, false, kEscapeTrailingBlanks);
        if (comment.compare(0, 3, "###") == 0) {
            // A comment line that begins with "###" was indented; so it
            // stays, or it would read back as a folder header.
            out += ' ';
        } else if (comment.compare(0, 2, "##") != 0) {
            out += "## ";
        }
        out += comment;
        out += '\n';
    }
    return out;
}

} // namespace PL
