// What a text database hands to voice-over and translation: the pages of each
// text with their tags removed, and a tab-separated export of one folder.
#include <cstring>

#include "engine/text/TextDatabase.h"
#include "engine/text/TextDatabaseFormat.h"

namespace PL {

namespace {

// "<p " or "<p>" at or after from; npos when none.
size_t FindPageTag(const std::string& text, size_t from) {
    // The character after "<p" decides: "<pause>" is passed over, and so is a "<p" that ends the
    // text.
    for (size_t at = text.find("<p", from); at != std::string::npos; at = text.find("<p", at + 1)) {
        if (at + 2 < text.size() && (text[at + 2] == ' ' || text[at + 2] == '>')) return at;
    }
    return std::string::npos;
}

// Without syntax '=' and '#' stay as they are, but tabs and line ends are escaped, which keeps an
// export row on one line with its columns whole.
std::string Escaped(const Handle<StringObject>& s) {
    return s.IsValid() ? EscapeTextField(s->Str(), false, false) : std::string();
}

} // namespace

// The search goes on from the same place after each cut, since the rest has moved up. A '<' that
// is not closed takes all after it along: "a<b>c<d" gives "ac".
std::string TextDatabase::WithoutTags(const std::string& text) {
    std::string out = text;
    for (size_t open = out.find('<'); open != std::string::npos; open = out.find('<', open)) {
        const size_t close = out.find('>', open);
        if (close == std::string::npos) {
            out.erase(open);
            break;
        }
        out.erase(open, close - open + 1);
    }
    return out;
}

// A page ends where the next page tag begins. "Hi<p 1>Yo" is visited as page 0 with text 0 to 2,
// then as page 1 with its tag at 2 to 7 and text 7 to 9.
void TextDatabase::ForEachPage(const std::string& text, const std::function<void(const Page&)>& visit) {
    Page page{0, 0, 0, 0, 0};
    size_t search = 0;
    while (true) {
        size_t tag = FindPageTag(text, search);
        // A page tag without its '>' opens no page: it stays in the text of the last one.
        const size_t close = tag == std::string::npos ? tag : text.find('>', tag);
        if (close == std::string::npos) {
            page.textEnd = text.size();
            visit(page);
            return;
        }
        // A tag at the very start opens page 0 itself; there is no text before it to visit.
        if (tag > 0) {
            page.textEnd = tag;
            visit(page);
            ++page.index;
        }
        page.tagBegin = tag;
        page.tagEnd = page.textBegin = search = close + 1;
    }
}

// Pages without their tags; a page with no text between two tags is dropped.
std::vector<std::string> TextDatabase::SplitPages(const std::string& text) {
    std::vector<std::string> pages;
    ForEachPage(text, [&](const Page& page) {
        // The raw length counts here, so a page that holds only other tags stays, as an empty
        // string.
        if (page.textEnd > page.textBegin)
            pages.push_back(WithoutTags(text.substr(page.textBegin, page.textEnd - page.textBegin)));
    });
    return pages;
}

// The filter is a plain prefix of "folder/key": "menu" lets "menu/start" through, and
// "menus/start" too. Null or empty lets every text through.
void TextDatabase::ForEachText(
    const char* filter, const std::function<void(const std::string& key, const std::string& value)>& visit) const {
    const size_t filterLength = filter ? std::strlen(filter) : 0;
    for (const TextEntry& entry : m_entries) {
        if (!entry.key.IsValid() || !entry.value.IsValid() || entry.value->Length() == 0) continue;
        std::string path;
        if (entry.folder.IsValid() && entry.folder->Length() > 0) path = entry.folder->Str() + "/";
        path += entry.key->Str();
        if (filterLength > 0 && path.compare(0, filterLength, filter, filterLength) != 0) continue;
        visit(entry.key->Str(), entry.value->Str());
    }
}

// The two lists run in step: pages[i] belongs to keys[i]. A value of "<p>" alone still gets its
// place, with no pages in it.
void TextDatabase::GatherTexts(const char* filter, std::vector<std::vector<std::string>>& pages,
                               std::vector<std::string>& keys) const {
    pages.clear();
    keys.clear();
    ForEachText(filter, [&](const std::string& key, const std::string& value) {
        pages.push_back(SplitPages(value));
        keys.push_back(key);
    });
}

// Unlike in ForEachText, the filter must equal the whole folder, in its escaped form. A key
// without a value or comment still gets its row, with those columns empty.
std::string TextDatabase::ExportTexts(const char* folderFilter) const {
    const std::string filter = folderFilter ? folderFilter : "";
    std::string out;
    for (const TextEntry& entry : m_entries) {
        if (!entry.key.IsValid()) continue;
        std::string path;
        if (entry.folder.IsValid() && entry.folder->Length() > 0) path = Escaped(entry.folder);
        if (!filter.empty() && path != filter) continue;
        if (!path.empty()) path += '/';
        path += Escaped(entry.key);
        out += path;
        out += '\t';
        out += Escaped(entry.value);
        out += '\t';
        out += Escaped(entry.comment);
        out += '\n';
    }
    return out;
}

Handle<StringObject> TextDatabase::EscapedCopy(const Handle<StringObject>& text) const {
    return StringObject::CreateFromString(GetPool(), text.IsValid() ? EscapeTextField(text->Str(), false, false) : "");
}

// Without syntax "\=" and "\#" stay two characters, which matches what EscapedCopy writes.
Handle<StringObject> TextDatabase::UnescapedCopy(const char* text) const {
    const std::string source = text ? text : "";
    return StringObject::CreateFromString(GetPool(),
                                          UnescapeTextField(source.data(), source.data() + source.size(), false));
}

} // namespace PL
