#pragma once
// Reply reading of the image services. Needs no transport, so the fuzz
// target and the benchmarks link it alone.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace PL {

// Base 64 as the services send it: '+', '-', '.' are 62; '/', '_', ',' are 63;
// any other character, '=' included, counts as 0, as does a character past
// the end. Nothing is validated; reads no byte at or past `length`.
std::vector<uint8_t> Base64Decode(const char* text, size_t length);

// Copies what lies between the first `open` at or after `start` and the next
// `close` into `dest` (at most capacity - 1 bytes, then a NUL); returns the
// offset just past `close`, or -1 when either pattern is missing. Reads only
// the first `length` bytes of `text`. capacity must be at least 1.
long ExtractBetween(const char* text, size_t length, size_t start, const char* open, const char* close, char* dest,
                    size_t capacity);

// The decoded pictures of a reply, in reply order. Their bytes share one
// buffer, so a reply of many tiny pictures costs memory in proportion to the
// reply, not an allocation per picture.
class ImagePictures {
public:
    size_t size() const { return ends.size(); }
    bool empty() const { return ends.empty(); }
    std::span<const uint8_t> operator[](size_t index) const {
        const size_t from = index == 0 ? 0 : ends[index - 1];
        return {bytes.data() + from, ends[index] - from};
    }
    std::vector<uint8_t> Copy(size_t index) const {
        const std::span<const uint8_t> picture = (*this)[index];
        return {picture.begin(), picture.end()};
    }
    void clear() {
        bytes.clear();
        ends.clear();
    }

private:
    friend struct ImagesReplyScanner;
    std::vector<uint8_t> bytes;
    std::vector<size_t> ends; // where each picture ends in bytes
};

// What an images-API reply holds: the decoded pictures, or an error (with its
// message, empty when the error carried none).
struct ImagesReply {
    bool isError = false;
    std::string message;
    ImagePictures pictures;
};

// Scans without parsing: an error member `"error": {` wins; otherwise every
// `"b64_json": "` value up to the next quote (or the end) is decoded. A reply
// under 10 bytes gives nothing.
ImagesReply ScanImagesReply(const char* text, size_t length);

// The message stored for an error reply that names none.
inline constexpr const char* kImagesErrorWithoutMessage = "Image generation failed";

} // namespace PL
