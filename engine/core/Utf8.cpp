#include "engine/core/Utf8.h"

#include <algorithm>
#include <iterator>

#include <utf8.h>
#include <utf8proc.h>

namespace PL {

uint32_t DecodeNextCodePoint(const char*& it, const char* end) {
    if (it >= end) return 0;
    const char* start = it;
    uint32_t cp = 0;
    if (utf8::internal::validate_next(it, end, cp) != utf8::internal::UTF8_OK) {
        it = start + 1;
        return 0xFFFD;
    }
    return cp;
}

std::vector<uint32_t> DecodeUtf8(const std::string& text) {
    std::vector<uint32_t> out;
    const char* it = text.data();
    const char* end = it + text.size();
    while (it < end) out.push_back(DecodeNextCodePoint(it, end));
    return out;
}

namespace {

using CodePoints = std::vector<utf8proc_int32_t>;

// Each code point decomposed, the marks left where they come. The library's
// own decomposition orders marks by a swap sort, quadratic in a long run of
// them: a pasted name of marks alone would hold the editor for minutes.
CodePoints Decomposed(const CodePoints& in, utf8proc_option_t options) {
    CodePoints out;
    out.reserve(in.size());
    utf8proc_int32_t parts[32];
    for (const utf8proc_int32_t c : in) {
        int boundClass = 0;
        const utf8proc_ssize_t n = utf8proc_decompose_char(c, parts, 32, options, &boundClass);
        if (n > 0 && n <= 32) {
            out.insert(out.end(), parts, parts + n);
        } else {
            out.push_back(c); // the longest decomposition is far shorter; never met
        }
    }
    return out;
}

// Canonical order: each run of marks sorted by combining class, marks of
// one class keeping their order.
void OrderMarks(CodePoints& text) {
    const auto markClass = [](utf8proc_int32_t c) { return utf8proc_get_property(c)->combining_class; };
    for (auto it = text.begin(); it != text.end();) {
        if (markClass(*it) == 0) {
            ++it;
            continue;
        }
        auto runEnd = it;
        while (runEnd != text.end() && markClass(*runEnd) != 0) ++runEnd;
        std::stable_sort(it, runEnd,
                         [&](utf8proc_int32_t a, utf8proc_int32_t b) { return markClass(a) < markClass(b); });
        it = runEnd;
    }
}

constexpr utf8proc_option_t Options(int flags) { return static_cast<utf8proc_option_t>(flags | UTF8PROC_STABLE); }

// NFD first, so that marks stand in their canonical order before any is
// folded (U+0345 folds to a letter, which no mark moves past); then full case
// folding ("STRASSE" is the capital of "Stra\u00DFe") and NFC. Compatibility
// forms (full-width letters, ligatures, superscripts) are not merged: they
// are other names to the author and to every volume.
void AppendFolded(std::string& out, const char* begin, const char* end) {
    if (begin == end) return;
    CodePoints text;
    for (const char* it = begin; it < end;) text.push_back(static_cast<utf8proc_int32_t>(DecodeNextCodePoint(it, end)));
    text = Decomposed(text, Options(UTF8PROC_DECOMPOSE));
    OrderMarks(text);
    text = Decomposed(text, Options(UTF8PROC_DECOMPOSE | UTF8PROC_CASEFOLD));
    OrderMarks(text);
    // Composes in place and writes the UTF-8 over the code points.
    const utf8proc_ssize_t length =
        utf8proc_reencode(text.data(), static_cast<utf8proc_ssize_t>(text.size()), Options(UTF8PROC_COMPOSE));
    if (length < 0) {
        out.append(begin, end);
        return;
    }
    out.append(reinterpret_cast<const char*>(text.data()), static_cast<size_t>(length));
}

} // namespace

// Each invalid byte is kept as it is and parts the text: the valid runs
// between them are folded apart.
std::string FoldCase(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const char* it = text.data();
    const char* const end = it + text.size();
    const char* run = it;
    while (it < end) {
        const char* start = it;
        const uint32_t c = DecodeNextCodePoint(it, end);
        if (c != 0xFFFD || it - start != 1) continue; // a U+FFFD written out takes three bytes
        AppendFolded(out, run, start);
        out.push_back(*start);
        run = it;
    }
    AppendFolded(out, run, end);
    return out;
}

void AppendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) codePoint = 0xFFFD;
    utf8::append(codePoint, std::back_inserter(out));
}

} // namespace PL
