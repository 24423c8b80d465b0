#include "services/ChatReplyText.h"

#include <rapidjson/document.h>

#include "services/BoundedJson.h"

#include <algorithm>
#include <cstdint>

namespace PL {

namespace {

using JsonValue = rapidjson::Value;

const JsonValue* Member(const JsonValue& object, const char* name) {
    if (!object.IsObject()) return nullptr;
    const auto found = object.FindMember(name);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

std::string TextOf(const JsonValue* value) {
    return value && value->IsString() ? std::string(value->GetString(), value->GetStringLength()) : std::string();
}

// The words of an "error" member: its text, or its "message".
std::string ErrorWords(const JsonValue& error) {
    return error.IsString() ? TextOf(&error) : TextOf(Member(error, "message"));
}

// A line's worth of the service's words, cut at a character boundary.
std::string Cut(std::string text) {
    constexpr size_t kMost = 160;
    if (text.size() <= kMost) return text;
    size_t cut = kMost;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    text.resize(cut);
    return text + "...";
}

// The offset of the quote that closes the JSON string whose text starts at
// `from`, passing escaped characters; npos when it never closes.
size_t ClosingQuote(std::string_view text, size_t from) {
    for (size_t i = from; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i;
    }
    return std::string_view::npos;
}

// A quoted JSON string, its escapes read as JSON reads them; false when one
// is not JSON's or the text holds a NUL, which no name can carry. The
// document is the caller's, so one reply's values share its memory pool.
bool ReadQuoted(std::string_view quoted, rapidjson::Document& document, std::string& out) {
    if (!ParseBoundedJson(quoted, document) || !document.IsString()) return false;
    out.assign(document.GetString(), document.GetStringLength());
    return out.find('\0') == std::string::npos;
}

} // namespace

std::vector<std::string> FindTsvBlocks(std::string_view reply) {
    static constexpr std::string_view kOpen = "```tsv";
    static constexpr std::string_view kClose = "```";
    std::vector<std::string> blocks;
    size_t pos = 0;
    while (true) {
        const size_t open = reply.find(kOpen, pos);
        if (open == std::string_view::npos) break;
        size_t from = open + kOpen.size();
        if (reply.substr(from, 1) == "\n") {
            from += 1;
        } else if (reply.substr(from, 2) == "\r\n") {
            from += 2;
        } else {
            pos = from; // "```tsv" not ending its line opens nothing
            continue;
        }
        const size_t close = reply.find(kClose, from);
        if (close == std::string_view::npos) break;
        std::string block;
        block.reserve(close - from);
        for (size_t i = from; i < close; ++i)
            if (reply[i] != '\r' || i + 1 >= close || reply[i + 1] != '\n') block += reply[i];
        blocks.push_back(std::move(block));
        pos = close + kClose.size();
    }
    return blocks;
}

bool ParseReplyObject(std::string_view reply, rapidjson::Document& document, std::string& why) {
    if (reply.empty()) {
        why = "the reply was empty";
        return false;
    }
    if (!ParseBoundedJson(reply, document)) {
        why = "the reply is not whole JSON";
        return false;
    }
    if (!document.IsObject()) {
        why = "the reply is not a JSON object";
        return false;
    }
    return true;
}

bool ReadChatContents(std::string_view reply, std::vector<std::string>& contents, std::string& why) {
    contents.clear();
    rapidjson::Document document;
    if (!ParseReplyObject(reply, document, why)) return false;
    if (const JsonValue* error = Member(document, "error")) {
        const std::string words = ErrorWords(*error);
        why = words.empty() ? "the service reported an error" : Cut(words);
        return false;
    }
    const JsonValue* choices = Member(document, "choices");
    if (choices && choices->IsArray()) {
        for (const JsonValue& choice : choices->GetArray()) {
            const JsonValue* message = Member(choice, "message");
            const JsonValue* content = message ? Member(*message, "content") : nullptr;
            if (content && content->IsString()) contents.emplace_back(content->GetString(), content->GetStringLength());
        }
    }
    if (contents.empty()) {
        why = "the reply holds no message content";
        return false;
    }
    return true;
}

std::string ReplyErrorText(std::string_view reply) {
    if (reply.empty()) return std::string();
    rapidjson::Document document;
    if (!ParseBoundedJson(reply, document) || !document.IsObject()) return std::string();
    if (const JsonValue* error = Member(document, "error")) return Cut(ErrorWords(*error));
    return Cut(TextOf(Member(document, "message")));
}

std::vector<std::pair<std::string, std::string>> ReadVoiceList(const char* text, size_t length) {
    static constexpr std::string_view kId = "\"voice_id\":\"";
    static constexpr std::string_view kName = "\"name\":\"";
    constexpr size_t kMost = 1023;
    std::vector<std::pair<std::string, std::string>> voices;
    if (!text) return voices;
    const std::string_view all(text, length);
    rapidjson::Document value;
    size_t at = all.find(kId);
    while (at != std::string_view::npos) {
        const size_t idFrom = at + kId.size();
        const size_t idEnd = ClosingQuote(all, idFrom);
        if (idEnd == std::string_view::npos) break;
        // The name belongs to this voice only when it comes before the next one's id.
        const size_t next = all.find(kId, idEnd + 1);
        const std::string_view own = all.substr(0, next == std::string_view::npos ? length : next);
        const size_t name = own.find(kName, idEnd + 1);
        const size_t nameFrom = name == std::string_view::npos ? own.size() : name + kName.size();
        const size_t nameEnd = ClosingQuote(own, nameFrom);
        std::string id, words;
        // A value cut or read wrong could name another voice: such a voice is left out.
        if (nameEnd != std::string_view::npos && ReadQuoted(all.substr(idFrom - 1, idEnd - idFrom + 2), value, id) &&
            ReadQuoted(all.substr(nameFrom - 1, nameEnd - nameFrom + 2), value, words) && id.size() <= kMost &&
            words.size() <= kMost)
            voices.emplace_back(std::move(id), std::move(words));
        at = next;
    }
    return voices;
}

} // namespace PL
