// Images-API replies: the scan with its base-64 decode, and the pattern
// extraction, read nothing past the reply and keep their promises.
#include <cstring>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "services/ImageReplyText.h"

using namespace PL;

// Runs one input through ScanImagesReply, Base64Decode and ExtractBetween in turn, all over the
// same heap copy, and calls FuzzFail as soon as a result breaks a bound. The three calls share
// nothing but that copy, so their order does not matter.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzQuietLog();
    // An exact-size copy, so a read one past the reply is caught.
    std::unique_ptr<char[]> text(new char[size ? size : 1]);
    if (size) std::memcpy(text.get(), data, size);

    const ImagesReply reply = ScanImagesReply(text.get(), size);
    if (size < 10 && (reply.isError || !reply.pictures.empty())) FuzzFail("a reply under 10 bytes gave something");
    if (reply.isError && !reply.pictures.empty()) FuzzFail("an error reply also gave pictures");
    // The fixed text is let through at any length, since it need not fit in a short reply.
    if (reply.message.size() > size && reply.message != kImagesErrorWithoutMessage)
        FuzzFail("a message longer than the reply");
    size_t decoded = 0;
    for (size_t i = 0; i < reply.pictures.size(); ++i) decoded += reply.pictures[i].size();
    if (decoded > size) FuzzFail("more picture bytes than reply bytes");

    const std::vector<uint8_t> bytes = Base64Decode(text.get(), size);
    // For 7 characters the limit is 7 / 4 * 3 + 2 = 5: three bytes from the full group and two
    // from the three characters left.
    if (bytes.size() > size / 4 * 3 + 2) FuzzFail("base 64 gave more than three bytes for four characters");

    static const char* const kPatterns[][2] = {
        {"\"message\": \"", "\""}, {"\"b64_json\": \"", "\""}, {"{", "}"}, {"", ""}};
    for (const auto& pattern : kPatterns) {
        for (const size_t capacity : {size_t(1), size_t(2), size_t(64)}) {
            // The start may equal size, the very end: with size 4 and a first byte of 9 it is 9 %
            // 5 = 4.
            const size_t start = size ? data[0] % (size + 1) : 0;
            std::unique_ptr<char[]> dest(new char[capacity]);
            // Filled with a non-zero byte, so a NUL found below was written by ExtractBetween.
            std::memset(dest.get(), 'x', capacity);
            const long end = ExtractBetween(text.get(), size, start, pattern[0], pattern[1], dest.get(), capacity);
            if (end < -1 || end > static_cast<long>(size)) FuzzFail("ExtractBetween ended outside the reply");
            if (end >= 0 && std::memchr(dest.get(), '\0', capacity) == nullptr)
                FuzzFail("ExtractBetween left its text without an end");
        }
    }
    return 0;
}
