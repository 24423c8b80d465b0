#pragma once
// Reply reading of the chat and speech services. Needs no transport, so the
// fuzz targets and the benchmarks link it alone.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace PL {

// JSON string unescaping: the two-character escapes, \/ and \b, and \uXXXX
// (a surrogate pair joined) as UTF-8. An escape that is not valid is kept as
// it stands, so nothing of the text is lost.
std::string UnescapeJsonText(std::string_view text);

// Every block between "```tsv\n" and the next "```", in order; a block whose
// closing delimiter is missing ends the scan and is not taken.
std::vector<std::string> FindTsvBlocks(std::string_view reply);

// Every value of a "content" member as it stands in the reply (still
// escaped), in order. Blanks may lie between the colon and the quote; a value
// ends at the first quote that no odd run of backslashes escapes, or at the
// end of the reply.
std::vector<std::string_view> FindContentValues(std::string_view reply);

// The voices of a voice-list reply, in reply order: each "voice_id" value and
// the "name" value after it. Values are cut to 1023 bytes.
std::vector<std::pair<std::string, std::string>> ReadVoiceList(const char* text, size_t length);

} // namespace PL
