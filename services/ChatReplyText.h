#pragma once
// Reply reading of the chat and speech services. Needs no transport, so the
// fuzz targets and the benchmarks link it alone.
#include <rapidjson/document.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace PL {

// The reply parsed as a JSON object; false with why not (empty, not whole
// JSON or nested deeper than kJsonMaxDepth, not an object).
bool ParseReplyObject(std::string_view reply, rapidjson::Document& document, std::string& why);

// Every block between "```tsv" and its line end ("\n" or "\r\n") and the next
// "```", in order, with its "\r\n" line ends read as "\n"; a block whose
// closing delimiter is missing ends the scan and is not taken.
std::vector<std::string> FindTsvBlocks(std::string_view reply);

// The message contents of a chat-completions reply (each choice's
// message.content text, in order), read by name from the parsed JSON. False
// with the reason when the reply is not whole JSON, not an object, an error,
// or holds no content.
bool ReadChatContents(std::string_view reply, std::vector<std::string>& contents, std::string& why);

// The service's own words in an error reply: the "error" member's text or
// its "message", else a top-level "message"; empty when there are none.
std::string ReplyErrorText(std::string_view reply);

// The voices of a voice-list reply, in reply order: each "voice_id" value and
// the "name" value after it, before the next voice's id, found by plain text
// search and read with their escapes as JSON strings. A voice without a name,
// or with a value over 1023 bytes, a NUL or an escape JSON does not have, is
// left out: read cut or wrong, two voices could share one name.
std::vector<std::pair<std::string, std::string>> ReadVoiceList(const char* text, size_t length);

} // namespace PL
