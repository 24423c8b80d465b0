// Text files held as text assets: decode and write back unchanged.
#include <cstring>

#include "FuzzSupport.h"
#include "engine/media/TextAsset.h"

using namespace PL;

// Decodes a copy of the input and compares what Encode gives with the original bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzQuietLog();
    uint8_t* bytes = size ? FuzzCopy(data, size) : nullptr;
    Handle<TextAsset> text = NewObject<TextAsset>(0);
    if (text->Decode(bytes, static_cast<uint32_t>(size)) == Asset::kCallerFrees) FreeBytes(bytes);
    uint8_t* out = nullptr;
    uint64_t outSize = 0;
    const bool owned = text->Encode(out, outSize, false);
    // An empty input skips memcmp, as its pointers may be null.
    if (outSize != size || (size && std::memcmp(out, data, size) != 0)) FuzzFail("text changed through a read");
    // When Encode returns false, the buffer is the caller's to free.
    if (!owned) FreeBytes(out);
    return 0;
}
