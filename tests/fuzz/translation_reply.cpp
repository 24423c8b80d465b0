// Translation answers: the chat reply read as JSON, the tab-separated blocks
// found in its contents, and their lines read as the text database applies
// them.
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "editor/core/TranslationText.h"
#include "services/ChatReplyText.h"

using namespace PL;

namespace {

void ReadBlocks(std::string_view text) {
    for (const std::string& block : FindTsvBlocks(text)) {
        for (const TranslationLine& line : ReadTranslationLines(block, nullptr)) {
            if (line.key.empty()) FuzzFail("a translated line with an empty key was read");
            for (char c : line.key)
                if (static_cast<unsigned char>(c) < 0x20) FuzzFail("a translated key holds a control character");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzQuietLog();
    // Exact bytes on the heap, so a read past them is seen.
    std::vector<char> exact(data, data + size);
    const std::string_view reply(exact.data(), exact.size());
    std::vector<std::string> contents;
    std::string why;
    const bool read = ReadChatContents(reply, contents, why);
    if (read == contents.empty()) FuzzFail("contents and the result disagree");
    if (!read && why.empty()) FuzzFail("a refused reply without a reason");
    for (const std::string& content : contents)
        ReadBlocks(content);
    // The raw bytes too, so the block finder sees what no JSON would hold.
    ReadBlocks(reply);
    (void)ReplyErrorText(reply);
    return 0;
}
