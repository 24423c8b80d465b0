// Translation answers: the whole reply unescaped, the tab-separated blocks
// found, and their lines read as the text database applies them.
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "editor/core/TranslationText.h"
#include "services/ChatReplyText.h"

using namespace PL;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzQuietLog();
    const std::string reply = UnescapeJsonText(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const std::string& block : FindTsvBlocks(reply)) {
        for (const TranslationLine& line : ReadTranslationLines(block, nullptr)) {
            if (line.key.empty()) FuzzFail("a translated line with an empty key was read");
            for (char c : line.key)
                if (static_cast<unsigned char>(c) < 0x20) FuzzFail("a translated key holds a control character");
        }
    }
    return 0;
}
