// Voice lists of the speech service, found by plain text search and read
// with their escapes.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "services/ChatReplyText.h"

using namespace PL;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzQuietLog();
    // Exact bytes on the heap, so a read past them is seen.
    std::vector<char> exact(data, data + size);
    const std::string_view text(exact.data(), exact.size());
    size_t ids = 0;
    for (size_t at = text.find("\"voice_id\":\""); at != std::string_view::npos;
         at = text.find("\"voice_id\":\"", at + 1))
        ++ids;
    const auto voices = ReadVoiceList(exact.data(), size);
    if (voices.size() > ids) FuzzFail("more voices than voice ids");
    for (const auto& [id, name] : voices) {
        if (id.size() > 1023 || name.size() > 1023) FuzzFail("a voice value is longer than its buffer");
        if (name.find('\0') != std::string::npos || id.find('\0') != std::string::npos)
            FuzzFail("a voice value holds a NUL");
    }
    return 0;
}
