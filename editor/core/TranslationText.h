#pragma once
// Text work behind the translation and voice-over results. Holds no editor
// state, so the fuzz targets and benchmarks link it alone.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace PL {

// Each separator ends a part; empty parts are kept only with keepEmpty.
void SplitString(std::vector<std::string>& out, const std::string& text, char separator, bool keepEmpty);

// The text with the page tag of that page carrying name=value, written as the
// tag reader takes it: <p "name=value">. An attribute of that name already in
// the tag (as "name=X", 'name=X' or the old name="X") gets the new value in
// the new form; other attributes stay. A page 0 without a tag gains one in
// front; a page past the last leaves the text as it is.
void SetPageAttribute(std::string& out, const std::string& text, int32_t pageIndex, const std::string& name,
                      const std::string& value);

// One usable line of a translated table, unescaped.
struct TranslationLine {
    std::string key;
    std::string text;
    std::string comment;
    bool hasComment = false;
};

// The lines of one tab-separated block that may be applied: two or three
// fields, not the header line, a key (after the last '/') that is not empty,
// equals the filter when one is given, and holds no control character once
// unescaped.
std::vector<TranslationLine> ReadTranslationLines(const std::string& block, const char* keyFilter);
// The same lines one at a time, without gathering them; the visitor may move from each.
void ForEachTranslationLine(std::string_view block, const char* keyFilter,
                            const std::function<void(TranslationLine&)>& visit);

} // namespace PL
