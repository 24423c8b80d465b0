/*
 * Builds, edits, searches and compares text kept as the bytes of one std::string behind a shared
 * handle, with helpers for bounded formatting, Base64 and word lists. Edits happen in place, so
 * whoever holds a handle to the same object sees them, while Substring and Tokenize make new
 * objects in the source's pool. Positions and lengths count bytes, not characters; only tokenizing
 * and case changes decode UTF-8. Setters take null or an invalid handle as empty text, whereas
 * appending and prepending ignore it.
 */
#include "engine/core/StringObject.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "engine/core/Utf8.h"

namespace PL {

Handle<StringObject> StringObject::Create(int32_t pool, const char* text) {
    Handle<StringObject> h = NewObject<StringObject>(pool);
    h->Set(text);
    return h;
}

Handle<StringObject> StringObject::CreateFromString(int32_t pool, const std::string& text) {
    Handle<StringObject> h = NewObject<StringObject>(pool);
    h->m_text = text;
    return h;
}

// Offsets are clamped rather than refused: on "hello", -2 to 3 gives "hel", and 4 to 2 gives an
// empty string, since end is never let below start. They are byte offsets, so a cut can fall
// inside a multi-byte character. An invalid source gives an invalid handle.
Handle<StringObject> StringObject::Substring(const Handle<StringObject>& source, int start, int end) {
    if (!source.IsValid()) return Handle<StringObject>();
    const std::string& t = source->m_text;
    int len = static_cast<int>(t.size());
    start = std::clamp(start, 0, len);
    end = std::clamp(end, start, len);
    return CreateFromString(source->GetPool(), t.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

// Pieces are added to whatever out already holds. With "," as delimiter, "a,b" gives "a", "," and
// "b"; ",," gives two "," pieces with no empty one between them.
void StringObject::Tokenize(const Handle<StringObject>& source, const char* delimiters,
                            std::vector<Handle<StringObject>>& out) {
    if (!source.IsValid() || !delimiters) return;
    // Delimiters are kept as whole code points, so a multi-byte delimiter never matches on just
    // one of its bytes.
    std::set<uint32_t> delims;
    {
        const char* d = delimiters;
        const char* dend = d + std::strlen(d);
        while (d < dend) delims.insert(DecodeNextCodePoint(d, dend));
    }
    const std::string& t = source->m_text;
    int32_t pool = source->GetPool();
    const char* begin = t.data();
    const char* end = begin + t.size();
    const char* pieceStart = begin;
    const char* it = begin;
    while (it < end) {
        const char* cpStart = it;
        uint32_t cp = DecodeNextCodePoint(it, end);
        // 0xFFFD is also what malformed bytes decode to, so it never splits, even when it is in
        // the delimiter set; otherwise one bad byte in the delimiters would split at every bad
        // byte of the text.
        if (delims.count(cp) && cp != 0xFFFD) {
            if (cpStart > pieceStart) out.push_back(CreateFromString(pool, std::string(pieceStart, cpStart)));
            out.push_back(CreateFromString(pool, std::string(cpStart, it)));
            pieceStart = it;
        }
    }
    // What follows the last delimiter; nothing is added when the text ends with one.
    if (end > pieceStart) out.push_back(CreateFromString(pool, std::string(pieceStart, end)));
}

void StringObject::Set(const char* text) {
    if (text)
        m_text = text;
    else
        m_text.clear();
}

// Copies exactly count bytes, null bytes included, without looking for a terminator; the caller
// must make sure that offset + count lies within the buffer.
void StringObject::SetRange(const char* buffer, size_t offset, size_t count) {
    if (!buffer) {
        m_text.clear();
        return;
    }
    m_text.assign(buffer + offset, count);
}

void StringObject::Assign(const Handle<StringObject>& other) {
    if (other.IsValid())
        m_text = other->m_text;
    else
        m_text.clear();
}

void StringObject::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

// Formats twice: once to measure, once to write. The old text is cleared before the arguments are
// read, so none of them may point into this object's own text. A null format, an error or an empty
// result leaves the text empty.
void StringObject::FormatV(const char* format, va_list args) {
    m_text.clear();
    if (!format) return;
    va_list copy;
    // The measuring pass uses up the list it is given, so it gets a copy and args stays fresh for
    // the second pass.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) return;
    // One byte more than the text, for the terminator vsnprintf writes: "%d" with 42 measures 2,
    // writes into 3 bytes and is then cut back to 2.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
    m_text = std::move(out);
}

void StringObject::Append(const char* text) {
    if (text) m_text.append(text);
}

void StringObject::AppendObject(const Handle<StringObject>& other) {
    if (other.IsValid()) m_text.append(other->m_text);
}

void StringObject::Prepend(const char* text) {
    if (text) m_text.insert(0, text);
}

void StringObject::PrependObject(const Handle<StringObject>& other) {
    if (other.IsValid()) m_text.insert(0, other->m_text);
}

// Clamps as Substring does, so a range that is reversed or wholly outside the text erases nothing.
void StringObject::Erase(int start, int end) {
    int len = Length();
    start = std::clamp(start, 0, len);
    end = std::clamp(end, start, len);
    m_text.erase(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

// Byte offset of the first match, or -1. Empty text is found at 0, which makes Contains("") true.
int StringObject::Find(const char* text) const {
    if (!text) return -1;
    size_t n = std::strlen(text);
    if (n > m_text.size()) return -1;
    size_t p = m_text.find(text, 0, n);
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int StringObject::FindLast(const char* text) const {
    if (!text) return -1;
    size_t n = std::strlen(text);
    if (n > m_text.size()) return -1;
    // Empty text matches last at the very end, the counterpart of Find giving 0.
    if (n == 0) return Length();
    size_t p = m_text.rfind(text, std::string::npos, n);
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

bool StringObject::Contains(const char* text) const { return text && Find(text) >= 0; }

// Passes the other text on as a C string, so only its part before an embedded null byte is looked
// for; EqualsObject and Compare use the full length instead.
bool StringObject::ContainsObject(const Handle<StringObject>& other) const {
    return other.IsValid() && Contains(other->CStr());
}

bool StringObject::StartsWith(const char* text) const {
    if (!text) return false;
    size_t n = std::strlen(text);
    return n <= m_text.size() && m_text.compare(0, n, text) == 0;
}

bool StringObject::EndsWith(const char* text) const {
    if (!text) return false;
    size_t n = std::strlen(text);
    return n <= m_text.size() && m_text.compare(m_text.size() - n, n, text) == 0;
}

bool StringObject::StartsWithObject(const Handle<StringObject>& other) const {
    return other.IsValid() && StartsWith(other->CStr());
}

bool StringObject::EndsWithObject(const Handle<StringObject>& other) const {
    return other.IsValid() && EndsWith(other->CStr());
}

int StringObject::CompareCString(const char* text) const { return std::strcmp(m_text.c_str(), text ? text : ""); }

// An invalid handle gives 0, the same as equal text, although EqualsObject answers false for it;
// use that one to test for equality.
int StringObject::Compare(const Handle<StringObject>& other) const {
    if (!other.IsValid()) return 0;
    return m_text.compare(other->m_text);
}

bool StringObject::Equals(const char* text) const { return text && m_text == text; }

bool StringObject::EqualsObject(const Handle<StringObject>& other) const {
    return other.IsValid() && m_text == other->m_text;
}

// Folds only ASCII letters, 'A' (65) to 'a' (97); other bytes must match exactly. Folding never
// changes the length, so differing lengths settle it at once.
bool StringObject::EqualsIgnoreCase(const char* text) const {
    if (!text) return false;
    size_t n = std::strlen(text);
    if (n != m_text.size()) return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char a = static_cast<unsigned char>(m_text[i]);
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a + 32);
        if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + 32);
        if (a != b) return false;
    }
    return true;
}

bool StringObject::EqualsIgnoreCaseObject(const Handle<StringObject>& other) const {
    return other.IsValid() && EqualsIgnoreCase(other->CStr());
}

namespace {
// Wider than IsSpaceChar by form feed and vertical tab: trimming strips those two at the ends, but
// RemoveWhitespace keeps them.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
} // namespace

bool IsSpaceChar(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void StringObject::TrimStart() {
    size_t i = 0;
    while (i < m_text.size() && IsBlank(m_text[i])) ++i;
    m_text.erase(0, i);
}

void StringObject::TrimEnd() {
    size_t n = m_text.size();
    while (n > 0 && IsBlank(m_text[n - 1])) --n;
    m_text.resize(n);
}

void StringObject::RemoveWhitespace() {
    m_text.erase(std::remove_if(m_text.begin(), m_text.end(), [](char c) { return IsSpaceChar(c); }),
                 m_text.end());
}

// Every backslash is doubled, which is what lets Unescape restore the exact text.
void StringObject::Escape() {
    std::string out;
    out.reserve(m_text.size());
    for (char c : m_text) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\f': out += "\\f"; break;
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        default: out += c;
        }
    }
    m_text = std::move(out);
}

// Undoes Escape in one pass from the left. A pair it doesn't know, such as \q, and a lone
// backslash at the end stay as they are.
void StringObject::Unescape() {
    std::string out;
    out.reserve(m_text.size());
    for (size_t i = 0; i < m_text.size(); ++i) {
        char c = m_text[i];
        if (c == '\\' && i + 1 < m_text.size()) {
            char n = m_text[i + 1];
            char r = 0;
            switch (n) {
            case 'n': r = '\n'; break;
            case 'r': r = '\r'; break;
            case 't': r = '\t'; break;
            case 'f': r = '\f'; break;
            case '\\': r = '\\'; break;
            case '"': r = '"'; break;
            default: break;
            }
            if (r) {
                out += r;
                // Skips the second character of the pair, so that an escaped backslash followed by
                // n gives a backslash and an n, not a newline.
                ++i;
                continue;
            }
        }
        out += c;
    }
    m_text = std::move(out);
}

// An empty pattern is ignored, as it would match everywhere; a null replacement deletes the
// matches. Both arguments are copied before the text changes, so they may point into it.
void StringObject::ReplaceAll(const char* pattern, const char* replacement) {
    if (!pattern || !*pattern) return;
    const std::string pat(pattern);
    const std::string rep(replacement ? replacement : "");
    // The search restarts from the start so that occurrences formed by a
    // replacement are replaced too; a replacement holding the pattern would
    // then never end, so in that case the search goes on after it.
    const bool selfContaining = rep.find(pat) != std::string::npos;
    size_t pos = m_text.find(pat);
    while (pos != std::string::npos) {
        m_text.replace(pos, pat.size(), rep);
        // Replacing "//" by "/" turns "a///b" into "a//b" and, searching from 0 again, into "a/b".
        // Replacing "a" by "aa" goes on after the inserted text instead.
        pos = m_text.find(pat, selfContaining ? pos + rep.size() : 0);
    }
}

namespace {
// Changes ASCII letters only; other characters are copied byte for byte. The result is built apart
// because the decoding pointers run through the original text.
void ChangeCase(std::string& text, bool upper) {
    if (text.empty()) return;
    std::string out;
    out.reserve(text.size());
    const char* it = text.data();
    const char* end = it + text.size();
    while (it < end) {
        const char* start = it;
        uint32_t cp = DecodeNextCodePoint(it, end);
        // Tells a malformed byte, which decodes to 0xFFFD over one byte, from a real U+FFFD, which
        // takes three bytes in UTF-8.
        if (cp == 0xFFFD && it == start + 1 && static_cast<unsigned char>(*start) >= 0x80) {
            out.append(start, it); // keep invalid bytes as they were
            continue;
        }
        if (upper && cp >= 'a' && cp <= 'z') cp -= 32;
        if (!upper && cp >= 'A' && cp <= 'Z') cp += 32;
        if (cp < 0x80)
            out += static_cast<char>(cp);
        else
            out.append(start, it);
    }
    text = std::move(out);
}
} // namespace

void StringObject::ToLower() { ChangeCase(m_text, false); }
void StringObject::ToUpper() { ChangeCase(m_text, true); }

bool StringObjectLess::operator()(const Handle<StringObject>& a, const Handle<StringObject>& b) const {
    // An invalid left-hand key sorts as empty text, and two invalid keys are equal.
    if (!a.IsValid()) return b.IsValid() ? std::strcmp("", b->CStr()) < 0 : false;
    return a->Compare(b) < 0;
}

FormattedString::FormattedString(const char* format, ...) : m_buffer(static_cast<char*>(std::malloc(kSize))) {
    m_buffer[0] = 0;
    if (format) {
        va_list args;
        va_start(args, format);
        // The size passed counts the terminator, which is why at most 16382 characters fit.
        std::vsnprintf(m_buffer, kSize - 1, format, args);
        va_end(args);
    }
    m_buffer[kSize - 1] = 0;
}

FormattedString::~FormattedString() { std::free(m_buffer); }

// Packs three bytes into 24 bits and writes them as four 6-bit digits, padding a short last group
// with '='. The single byte 0x4D gives the indexes 19 and 16, so "TQ==". Null input gives an empty
// string.
std::string Base64Encode(const void* bytes, size_t count) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    std::string out;
    if (!p) return out;
    out.reserve((count + 2) / 3 * 4);
    for (size_t i = 0; i < count; i += 3) {
        uint32_t v = static_cast<uint32_t>(p[i]) << 16;
        if (i + 1 < count) v |= static_cast<uint32_t>(p[i + 1]) << 8;
        if (i + 2 < count) v |= p[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < count ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < count ? kAlphabet[v & 63] : '=';
    }
    return out;
}

std::string ListInWords(const std::vector<std::string>& items) {
    std::string text;
    // The first item is tested before the last, so a single item gets no "and".
    for (size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}

} // namespace PL
