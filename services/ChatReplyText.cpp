#include "services/ChatReplyText.h"

#include <cstdint>

#include "services/ImageReplyText.h"

namespace PL {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The four hex digits at `at`, or -1.
long Hex4(std::string_view text, size_t at) {
    if (at + 4 > text.size()) return -1;
    long value = 0;
    for (size_t i = 0; i < 4; ++i) {
        const int digit = HexValue(text[at + i]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

} // namespace

std::string UnescapeJsonText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const char n = text[i + 1];
        char simple = 0;
        switch (n) {
        case 'n': simple = '\n'; break;
        case 'r': simple = '\r'; break;
        case 't': simple = '\t'; break;
        case 'f': simple = '\f'; break;
        case 'b': simple = '\b'; break;
        case '/': simple = '/'; break;
        case '\\': simple = '\\'; break;
        case '"': simple = '"'; break;
        default: break;
        }
        if (simple) {
            out += simple;
            ++i;
            continue;
        }
        if (n == 'u') {
            const long high = Hex4(text, i + 2);
            if (high >= 0xD800 && high <= 0xDBFF && i + 7 < text.size() && text[i + 6] == '\\' &&
                text[i + 7] == 'u') {
                const long low = Hex4(text, i + 8);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    AppendUtf8(out, 0x10000 + ((static_cast<uint32_t>(high) - 0xD800) << 10) +
                                        (static_cast<uint32_t>(low) - 0xDC00));
                    i += 11;
                    continue;
                }
            }
            // A lone surrogate is not text; keep the escape as it stands.
            if (high >= 0 && (high < 0xD800 || high > 0xDFFF)) {
                AppendUtf8(out, static_cast<uint32_t>(high));
                i += 5;
                continue;
            }
        }
        out += c;
    }
    return out;
}

std::vector<std::string> FindTsvBlocks(std::string_view reply) {
    static constexpr std::string_view kOpen = "```tsv\n";
    static constexpr std::string_view kClose = "```";
    std::vector<std::string> blocks;
    size_t pos = 0;
    while (true) {
        const size_t open = reply.find(kOpen, pos);
        if (open == std::string_view::npos) break;
        const size_t from = open + kOpen.size();
        const size_t close = reply.find(kClose, from);
        if (close == std::string_view::npos) break;
        blocks.emplace_back(reply.substr(from, close - from));
        pos = close + kClose.size();
    }
    return blocks;
}

std::vector<std::string_view> FindContentValues(std::string_view reply) {
    static constexpr std::string_view kName = "\"content\"";
    std::vector<std::string_view> values;
    size_t pos = 0;
    while ((pos = reply.find(kName, pos)) != std::string_view::npos) {
        size_t at = pos + kName.size();
        pos = at;
        while (at < reply.size() && IsBlank(reply[at]))
            ++at;
        if (at >= reply.size() || reply[at] != ':') continue;
        ++at;
        while (at < reply.size() && IsBlank(reply[at]))
            ++at;
        if (at >= reply.size() || reply[at] != '"') continue;
        const size_t from = at + 1;
        size_t end = from;
        size_t backslashes = 0;
        for (; end < reply.size(); ++end) {
            if (reply[end] == '"' && backslashes % 2 == 0) break;
            backslashes = reply[end] == '\\' ? backslashes + 1 : 0;
        }
        values.push_back(reply.substr(from, end - from));
        pos = end < reply.size() ? end + 1 : end;
    }
    return values;
}

std::vector<std::pair<std::string, std::string>> ReadVoiceList(const char* text, size_t length) {
    std::vector<std::pair<std::string, std::string>> voices;
    if (!text) return voices;
    char id[1024];
    char name[1024];
    size_t pos = 0;
    while (true) {
        const long afterId = ExtractBetween(text, length, pos, "\"voice_id\":\"", "\"", id, sizeof id);
        if (afterId < 0) break;
        const long afterName = ExtractBetween(text, length, static_cast<size_t>(afterId), "\"name\":\"", "\"", name,
                                              sizeof name);
        if (afterName < 0) break;
        voices.emplace_back(id, name);
        pos = static_cast<size_t>(afterName);
    }
    return voices;
}

} // namespace PL
