/*
 * Splits strings, rewrites page tags and parses translated tables, working only on the strings
 * passed in. To set an attribute, the page walk of TextDatabase finds the tag's range,
 * WithAttribute rebuilds that tag, and the text around it is joined back on. Table parsing has one
 * implementation, the visitor form; the vector form just collects what it visits. Lines that do
 * not qualify are skipped silently, so a caller sees only the usable ones.
 */
#include "editor/core/TranslationText.h"

#include <cstring>
#include <string_view>

#include "engine/text/TextDatabase.h"
#include "engine/text/TextDatabaseFormat.h"

namespace PL {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string Unescaped(std::string_view field) {
    return UnescapeTextField(field.data(), field.data() + field.size(), false);
}

bool HasControlCharacter(const std::string& text) {
    for (char c : text) {
        // Bytes of multi-byte UTF-8 characters can be negative as plain char and would then count
        // as below 0x20; the cast keeps them allowed.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return true;
    }
    return false;
}

// The tag [begin, end) with the attribute set; tokens are read as the tag
// reader reads them: a quoted run, or a run of non-blanks up to a quote.
std::string WithAttribute(const std::string& tag, const std::string& name, const std::string& value) {
    // The "=" is part of what is compared, so setting "v" does not match an attribute named "vo".
    const std::string assignment = name + "=";
    const std::string attribute = "\"" + assignment + value + "\"";
    // Needs a complete tag from "<p" to ">". The scan stops at this index, so the closing bracket
    // is never taken into a token.
    const size_t close = tag.size() - 1; // the '>'
    size_t at = 2;                       // past "<p"
    while (at < close) {
        if (IsBlank(tag[at])) {
            ++at;
            continue;
        }
        const size_t start = at;
        if (tag[at] == '"' || tag[at] == '\'') {
            const char quote = tag[at];
            const size_t end = tag.find(quote, at + 1);
            // A quote that is not closed before the ">" ends at the bracket, which therefore
            // survives in the rebuilt tag.
            const size_t stop = end == std::string::npos || end > close ? close : end + 1;
            // Comparing from start + 1 skips the opening quote. In <p "v=1" "w=2"> with v set to
            // 9, start is 3 and stop is 8, giving <p "v=9" "w=2">.
            if (tag.compare(start + 1, assignment.size(), assignment) == 0)
                return tag.substr(0, start) + attribute + tag.substr(stop);
            at = stop;
            continue;
        }
        // The character here is neither blank nor a quote, so the run takes at least one character
        // and the outer loop always advances.
        while (at < close && !IsBlank(tag[at]) && tag[at] != '"' && tag[at] != '\'')
            ++at;
        // The old form name="X": the run is exactly "name=" and a quoted value follows.
        if (at - start == assignment.size() && tag.compare(start, assignment.size(), assignment) == 0 && at < close &&
            (tag[at] == '"' || tag[at] == '\'')) {
            const size_t end = tag.find(tag[at], at + 1);
            const size_t stop = end == std::string::npos || end > close ? close : end + 1;
            return tag.substr(0, start) + attribute + tag.substr(stop);
        }
    }
    // No token matched, so the attribute goes in last: <p> becomes <p "v=9">.
    return tag.substr(0, close) + " " + attribute + ">";
}

} // namespace

// Appends to out without clearing it. "a,,b" split at "," gives "a", "b", or "a", "", "b" with
// keepEmpty. Empty text gives one empty part with keepEmpty and none without.
void SplitString(std::vector<std::string>& out, const std::string& text, char separator, bool keepEmpty) {
    size_t from = 0;
    while (true) {
        const size_t at = text.find(separator, from);
        const size_t end = at == std::string::npos ? text.size() : at;
        if (keepEmpty || end > from) out.push_back(text.substr(from, end - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
}

void SetPageAttribute(std::string& out, const std::string& text, int32_t pageIndex, const std::string& name,
                      const std::string& value) {
    // This copy is the result when no page has the wanted index.
    out = text;
    TextDatabase::ForEachPage(text, [&](const TextDatabase::Page& page) {
        if (page.index != pageIndex) return;
        if (page.tagEnd == page.tagBegin) {
            out = "<p \"" + name + "=" + value + "\">" + text;
            return;
        }
        const std::string tag = text.substr(page.tagBegin, page.tagEnd - page.tagBegin);
        // The page's offsets refer to text, so all the pieces are cut from text and not from out.
        out = text.substr(0, page.tagBegin) + WithAttribute(tag, name, value) + text.substr(page.tagEnd);
    });
}

std::vector<TranslationLine> ReadTranslationLines(const std::string& block, const char* keyFilter) {
    std::vector<TranslationLine> out;
    ForEachTranslationLine(block, keyFilter, [&](TranslationLine& line) { out.push_back(std::move(line)); });
    return out;
}

void ForEachTranslationLine(std::string_view text, const char* keyFilter,
                            const std::function<void(TranslationLine&)>& visit) {
    // One pass over views of the block: a whole table is thousands of lines.
    size_t from = 0;
    // The last line sets from to size + 1, which ends the loop. After a trailing newline from
    // equals the size, and the empty line found there is skipped.
    while (from <= text.size()) {
        size_t lineEnd = text.find('\n', from);
        if (lineEnd == std::string_view::npos) lineEnd = text.size();
        const std::string_view line = text.substr(from, lineEnd - from);
        // Moved on before any of the checks below, so each continue goes to the next line.
        from = lineEnd + 1;
        if (line.empty()) continue;
        std::string_view fields[3];
        size_t count = 0;
        for (size_t at = 0;;) {
            const size_t tab = line.find('\t', at);
            // Tested before storing, which keeps the write inside fields[3]. "a", "b", "c", "d"
            // between tabs stops with count 4 and is dropped; "a" with one trailing tab counts as
            // two fields, the second empty.
            if (count == 3) { // a fourth field: not a table line
                ++count;
                break;
            }
            fields[count++] = line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at);
            if (tab == std::string_view::npos) break;
            at = tab + 1;
        }
        if (count != 2 && count != 3) continue;
        // The table's own header is no entry.
        if (count == 3 && fields[0] == "key" && fields[1] == "value" && fields[2] == "comment") continue;
        const size_t slash = fields[0].rfind('/');
        const std::string_view rawKey = slash == std::string_view::npos ? fields[0] : fields[0].substr(slash + 1);
        // The filter is compared with the key as written in the table, before unescaping, so other
        // keys are dropped without building any strings.
        if (rawKey.empty() || (keyFilter && rawKey != keyFilter)) continue;
        TranslationLine entry;
        entry.key = Unescaped(rawKey);
        // Checked again after unescaping, since an escape can turn into a control character that
        // the raw field did not show.
        if (entry.key.empty() || HasControlCharacter(entry.key)) continue;
        entry.text = Unescaped(fields[1]);
        if (count == 3) {
            entry.comment = Unescaped(fields[2]);
            // Tells a line with an empty comment field from a two-field line that has no comment
            // at all.
            entry.hasComment = true;
        }
        visit(entry);
    }
}

} // namespace PL
