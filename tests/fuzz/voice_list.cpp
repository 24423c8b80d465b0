// Voice lists of the speech service, read by plain text search.
#include <string>

#include "FuzzSupport.h"
#include "services/ChatReplyText.h"

using namespace PL;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzQuietLog();
    for (const auto& [id, name] : ReadVoiceList(reinterpret_cast<const char*>(data), size))
        if (id.size() > 1023 || name.size() > 1023) FuzzFail("a voice value is longer than its buffer");
    return 0;
}
