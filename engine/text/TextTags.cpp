/*
 * Turns decoded text with inline tags into one stream of integers: visible code points, control
 * codes, and negative numbers that point into a list of style snapshots. ParseTextTags runs a
 * one-shot TagParser, which copies ordinary codes through, splits each candidate tag into tokens
 * and applies it to stacks of open colours, delays, sizes and flags. A recognised tag writes what
 * it leaves in a fixed order: style code, variable text, control code. Text that does not form a
 * known tag stays as written. The value readers start at a given index, which must match the
 * length of the keyword and its '='.
 */
#include "engine/text/TextTags.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

#include "engine/core/AppRoot.h"
#include "engine/core/Utf8.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/SoundAsset.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/VariableScopes.h"
#include "engine/variables/VariableDatabase.h"

namespace PL {

namespace {

constexpr int32_t kTokenLimit = 255;
constexpr size_t kMaxNumberCodes = 32;
// One less than the size of FormatTagNumber's buffer, which keeps a byte for the terminator.
constexpr size_t kMaxFormattedBytes = 16383;

// Tag numbers are written by authors with a '.', whatever the user's locale.
locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Straight and curly quotes count alike, so a value opened with one kind may be closed with
// another.
bool IsQuote(int32_t code) { return code == 0x22 || code == 0x27 || code == 0x201C || code == 0x201D; }

int FoldLowByte(int32_t code) {
    const int c = code & 0xFF;
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

uint8_t TopBit(const std::vector<uint8_t>& stack, uint8_t fallback) { return stack.empty() ? fallback : stack.back(); }

template <class T>
void Pop(std::vector<T>& stack) {
    if (!stack.empty()) stack.pop_back();
}

// Places past the token's end stay zero bytes, so a lone F gives 15 and no digit at all gives 0.
int HexPair(const TagToken& token, size_t at) {
    char text[3] = {0, 0, 0};
    for (size_t k = 0; k < 2 && at + k < token.size(); ++k) text[k] = static_cast<char>(token[at + k] & 0xFF);
    return static_cast<int>(std::strtol(text, nullptr, 16));
}

} // namespace

// 0x09 to 0x0D takes in the line and page breaks and 0x17 is the clear code, so control codes
// count as blanks too.
bool IsTextWhitespace(int32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x17 || (c >= 0x1C && c <= 0x20) || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Quotes split tokens, blanks do not. A quote before any '=' starts a new token; after '=' the
// first quote opens the value and the second closes it and starts the next token. A tag body of
// var="Hp" format="0.0" therefore gives var=Hp and format=0.0. The quotes themselves are not
// stored, and after -1 the tokens may hold a partial result.
int32_t ReadTagTokens(const int32_t* codes, int32_t count, int32_t position, std::vector<TagToken>& tokens,
                      int32_t tokenLimit) {
    tokens.clear();
    if (!codes || position < 0 || position >= count || codes[position] != '<') return -1;
    tokens.emplace_back();
    bool equals = false;
    bool quoted = false;
    for (int32_t i = position + 1; i < count; ++i) {
        const int32_t c = codes[i];
        if (IsQuote(c)) {
            if (!equals) {
                tokens.emplace_back();
            } else if (!quoted) {
                quoted = true;
            } else {
                tokens.emplace_back();
                equals = false;
                quoted = false;
            }
            continue;
        }
        if (c == '>') {
            // A closing quote has already opened an empty token, which is dropped here. An empty
            // tag thus succeeds with no tokens at all.
            if (tokens.back().empty()) tokens.pop_back();
            return i;
        }
        if (c == '=') equals = true;
        if (!quoted && IsTextWhitespace(c)) continue;
        // Tested as a code is stored: with a limit of 255, the first code of a 256th token fails
        // the tag, while an empty 256th token is still dropped at the '>'.
        if (static_cast<int64_t>(tokens.size()) > tokenLimit) return -1;
        tokens.back().push_back(c);
    }
    return -1;
}

int32_t ReadTagTokens(const std::vector<int32_t>& codes, int32_t position, std::vector<TagToken>& tokens,
                      int32_t tokenLimit) {
    return ReadTagTokens(codes.data(), static_cast<int32_t>(codes.size()), position, tokens, tokenLimit);
}

// A prefix test in both directions: token bold matches keyword b, and token c matches keyword
// color. Callers that need the whole keyword also check the token's length.
bool TagTokenMatches(const TagToken& token, const char* keyword, size_t start) {
    if (token.empty() || !keyword) return false;
    for (size_t i = start, k = 0; i < token.size() && keyword[k] != '\0'; ++i, ++k) {
        if (FoldLowByte(token[i]) != FoldLowByte(static_cast<unsigned char>(keyword[k]))) return false;
    }
    return true;
}

// #FF8000 gives 1, 128/255 (about 0.5) and 0 with alpha 1; with eight digits the last pair is the
// alpha. A value of no known form gives opaque white.
Color ParseTagColor(const TagToken& token, size_t index) {
    if (TagTokenMatches(token, "red", index)) return {1.0f, 0.0f, 0.0f, 1.0f};
    if (TagTokenMatches(token, "green", index)) return {0.0f, 1.0f, 0.0f, 1.0f};
    if (index < token.size() && token[index] == '#') {
        // Pairs sit at fixed places after the '#'; a short value reads its
        // missing pairs as 0.
        const size_t at = index + 1;
        Color color{HexPair(token, at) / 255.0f, HexPair(token, at + 2) / 255.0f, HexPair(token, at + 4) / 255.0f,
                    1.0f};
        if (token.size() >= at + 8) color.a = HexPair(token, at + 6) / 255.0f;
        return color;
    }
    return {1.0f, 1.0f, 1.0f, 1.0f};
}

float ParseTagNumber(const TagToken& token, size_t index) {
    if (index >= token.size()) return 0.0f;
    if (token.size() - index >= kMaxNumberCodes) return 0.0f;
    char text[kMaxNumberCodes + 1];
    size_t n = 0;
    for (size_t i = index; i < token.size(); ++i) text[n++] = static_cast<char>(token[i] & 0xFF);
    text[n] = '\0';
    // strtof stops at the first character it cannot use, so 1.5s reads as 1.5 and text with no
    // number as 0.
    return strtof_l(text, nullptr, CLocale());
}

std::string MakeTagText(const TagToken& token, size_t index) {
    std::string text;
    for (size_t i = index; i < token.size(); ++i) AppendUtf8(text, static_cast<uint32_t>(token[i]));
    return text;
}

// The name that finds the database also gives the id within it. With no database found, the field
// is returned without a variable.
ValueField MakeTagVariableField(const TagToken& token, size_t index, const Handle<GameObject>& context,
                                int32_t pool) {
    const std::string name = MakeTagText(token, index);
    ValueField field;
    Handle<VariableDatabase> database = FindVariableDatabase(name, context, pool);
    if (database.IsValid()) field.SetVariable(database->GetId(name), database->GetOwner());
    return field;
}

// Counts the zeros on each side of the first '.': 00.0 has two and one, so it gives %2.1f. Other
// characters are skipped. The width is printf's minimum for the whole number, point and decimals
// included, padded with spaces.
std::string MakeTagNumberFormat(const TagToken& token, size_t index) {
    size_t width = 0;
    size_t decimals = 0;
    bool point = false;
    for (size_t i = index; i < token.size(); ++i) {
        if (token[i] == '.' && !point) {
            point = true;
        } else if (token[i] == '0') {
            ++(point ? decimals : width);
        }
    }
    if (width + decimals == 0) return "%g";
    // Nothing longer can be written anyway; keeps the numbers within an int.
    if (width > kMaxFormattedBytes) width = kMaxFormattedBytes;
    if (decimals > kMaxFormattedBytes) decimals = kMaxFormattedBytes;
    std::string format(1, '%');
    format += std::to_string(width);
    format += '.';
    format += std::to_string(decimals);
    format += 'f';
    return format;
}

std::string FormatTagNumber(const std::string& format, double value) {
    static thread_local std::vector<char> buffer(kMaxFormattedBytes + 1);
    // uselocale changes only the calling thread, and the previous locale must be back in place
    // before the function returns.
    const locale_t previous = uselocale(CLocale());
    int width = 0;
    int decimals = 0;
    int written;
    // Reads the two numbers back out and passes them as arguments, so the string itself is not
    // handed to printf as a format. One without them, such as %g, takes the other branch.
    if (std::sscanf(format.c_str(), "%%%d.%df", &width, &decimals) == 2) {
        written = std::snprintf(buffer.data(), buffer.size(), "%*.*f", width, decimals, value);
    } else {
        written = std::snprintf(buffer.data(), buffer.size(), "%g", value);
    }
    uselocale(previous);
    if (written < 0) return std::string();
    // snprintf returns the length it wanted, which can exceed the buffer, so the length is capped
    // at what was written.
    return std::string(buffer.data(), std::min(static_cast<size_t>(written), kMaxFormattedBytes));
}

Handle<SoundAsset> FindSoundAsset(const AssetDatabase& database, const char* name) {
    return database.FindTyped<SoundAsset>(name);
}

namespace {

// One parse: the open-tag stacks and where the output goes.
class TagParser {
public:
    // Keeps references to the caller's objects, so the parser must not outlive them. defaultStyle
    // must not be an element of styles, because Run clears that list before the default is read.
    TagParser(std::vector<TextStyle>& styles, std::vector<ValueField>& fields, const Handle<GameObject>& context,
              const TextStyle& defaultStyle, int32_t pool)
        : m_styles(styles), m_fields(fields), m_context(context), m_default(defaultStyle), m_pool(pool) {}

    // Builds a new stream rather than editing in place, so removing a tag
    // never moves the rest of the text.
    void Run(std::vector<int32_t>& codes) {
        m_styles.clear();
        std::vector<int32_t> out;
        out.reserve(codes.size());
        const int32_t count = static_cast<int32_t>(codes.size());
        // Past this index no '>' follows, so no tag can close.
        int32_t unclosedFrom = count;
        for (int32_t j = 0; j < count;) {
            if (codes[j] != '<' || j >= unclosedFrom) {
                out.push_back(codes[j++]);
                continue;
            }
            const int32_t close = ReadTagTokens(codes.data(), count, j, m_tokens, kTokenLimit);
            // Apply reads the first token, so it must not run on an empty list. It refuses a tag
            // before touching the output or the stacks, so only the '<' is copied and the scan
            // goes on right behind it.
            if (close < 0 || m_tokens.empty() || !Apply(out)) {
                // The token limit can also cause a failure, hence the search for a '>'. If there
                // is none, later '<' codes are copied without a rescan, which avoids quadratic
                // time on text full of them.
                if (close < 0 && !HasClose(codes, j)) unclosedFrom = j;
                out.push_back(codes[j++]);
                continue;
            }
            j = close + 1;
        }
        codes.swap(out);
    }

private:
    static bool HasClose(const std::vector<int32_t>& codes, int32_t from) {
        for (size_t i = static_cast<size_t>(from); i < codes.size(); ++i)
            if (codes[i] == '>') return true;
        return false;
    }

    // Appends what the tag leaves; false for a tag that is not one.
    bool Apply(std::vector<int32_t>& out) {
        // The first token is empty when the tag starts with a quote; it matches no keyword, so the
        // tag is refused.
        const TagToken& t = m_tokens[0];
        bool style = false;
        int32_t control = -1;
        float wait = 0.0f;
        Handle<SoundAsset> sound;
        std::string valueText;
        // Keywords match by prefix, so order matters: color= must be tried before c. The length
        // checks also guard the access to the '='.
        if (TagTokenMatches(t, "color", 0) && t.size() > 5 && t[5] == '=') {
            m_colors.push_back(ParseTagColor(t, 6));
            style = true;
        } else if (TagTokenMatches(t, "delay", 0) && t.size() > 5 && t[5] == '=') {
            m_delays.push_back(ParseTagNumber(t, 6));
            style = true;
        } else if (TagTokenMatches(t, "size", 0) && t.size() > 4 && t[4] == '=') {
            m_sizes.push_back(ParseTagNumber(t, 5));
            style = true;
        } else if (TagTokenMatches(t, "wait", 0) && t.size() > 4 && t[4] == '=') {
            wait = ParseTagNumber(t, 5);
            style = true;
        } else if (TagTokenMatches(t, "var", 0) && t.size() > 3 && t[3] == '=') {
            m_fields.push_back(MakeTagVariableField(t, 4, m_context, m_pool));
            std::string format = "%g";
            if (m_tokens.size() > 1 && TagTokenMatches(m_tokens[1], "format", 0))
                format = MakeTagNumberFormat(m_tokens[1], 7);
            valueText = FormatTagNumber(format, m_fields.back().Evaluate(m_pool));
        } else if (TagTokenMatches(t, "i", 0)) {
            m_italics.push_back(1);
            style = true;
        } else if (TagTokenMatches(t, "b", 0)) {
            m_bolds.push_back(1);
            style = true;
        } else if (TagTokenMatches(t, "/color", 0)) {
            // A closing tag with nothing open leaves the stack alone but still writes a style
            // code.
            Pop(m_colors);
            style = true;
        } else if (TagTokenMatches(t, "/delay", 0)) {
            Pop(m_delays);
            style = true;
        } else if (TagTokenMatches(t, "/size", 0)) {
            Pop(m_sizes);
            style = true;
        } else if (TagTokenMatches(t, "/i", 0)) {
            Pop(m_italics);
            style = true;
        } else if (TagTokenMatches(t, "/b", 0)) {
            Pop(m_bolds);
            style = true;
        } else if (TagTokenMatches(t, "p", 0)) {
            // A page tag before any output makes no break, so the text does not open with an empty
            // page. Style codes count as output here.
            if (!out.empty()) control = kTextPageBreak;
            // The voice-over may follow other attributes of the tag.
            for (size_t k = 1; k < m_tokens.size(); ++k) {
                // The length test drops an empty name, and also a token such as v, which would
                // match vo= by prefix.
                if (m_tokens[k].size() <= 3 || !TagTokenMatches(m_tokens[k], "vo=", 0)) continue;
                sound = LookUpSound(MakeTagText(m_tokens[k], 3));
                style = true;
                break;
            }
        } else if (TagTokenMatches(t, "c", 0) || TagTokenMatches(t, "clear", 0)) {
            control = kTextClearCode;
        } else {
            return false;
        }
        // For A in red, B in a nested green, then a closing tag and C, the stream is -1 A -2 B -3
        // C, and the third style is red again. Wait and voice-over have no stack: they hold for
        // this one code, and the next snapshot has the default wait and no sound unless its own
        // tag sets them.
        if (style) {
            TextStyle s = m_default;
            if (!m_colors.empty()) s.color = m_colors.back();
            if (!m_delays.empty()) s.delay = m_delays.back();
            if (!m_sizes.empty()) s.size = m_sizes.back();
            s.italic = TopBit(m_italics, s.italic);
            s.bold = TopBit(m_bolds, s.bold);
            s.wait = wait > 0.0f ? wait : m_default.wait;
            s.voiceOver = sound;
            m_styles.push_back(s);
            // Taken after the push, so the first style is -1 and code -n refers to styles[n - 1];
            // zero is never a style code.
            out.push_back(-static_cast<int32_t>(m_styles.size()));
        }
        if (!valueText.empty()) {
            const char* it = valueText.data();
            const char* end = it + valueText.size();
            while (it < end) out.push_back(static_cast<int32_t>(DecodeNextCodePoint(it, end)));
        }
        if (control >= 0) out.push_back(control);
        return true;
    }

    // A sound the database does not hold yet is added under its name, so the style can still refer
    // to it. Without an app root or asset database the handle is empty.
    Handle<SoundAsset> LookUpSound(const std::string& name) const {
        Handle<AppRoot> root = GetAppRoot(m_pool);
        if (!root.IsValid() || !root->assetDatabase.IsValid()) return {};
        AssetDatabase& database = *root->assetDatabase;
        Handle<SoundAsset> found = FindSoundAsset(database, name.c_str());
        return found.IsValid() ? found : database.FindOrAdd<SoundAsset>(name.c_str());
    }

    std::vector<TextStyle>& m_styles;
    std::vector<ValueField>& m_fields;
    const Handle<GameObject>& m_context;
    const TextStyle& m_default;
    int32_t m_pool;
    std::vector<TagToken> m_tokens;
    std::vector<Color> m_colors;
    std::vector<float> m_delays;
    std::vector<float> m_sizes;
    std::vector<uint8_t> m_italics;
    std::vector<uint8_t> m_bolds;
};

} // namespace

void ParseTextTags(std::vector<int32_t>& codes, std::vector<TextStyle>& styles,
                   std::vector<ValueField>& variableFields, const Handle<GameObject>& context,
                   const TextStyle& defaultStyle, int32_t pool) {
    TagParser(styles, variableFields, context, defaultStyle, pool).Run(codes);
}

} // namespace PL
