#pragma once
#include <cstdint>

#include "engine/core/Handle.h"
#include "engine/core/StringObject.h"

namespace PL {

// Builds the game package. Image export reads the size limit here.
class PackageBuilder : public Object {
public:
    static constexpr int32_t kLimitImageSize = 1; // image options, bit 0

    void Init() override { busy = 0; }

    // True while an export runs with the image size limit set: the largest
    // side an exported image may have, else 0.
    int32_t GetImageSizeLimit() const {
        return busy != 0 && (imageOptions & kLimitImageSize) != 0 ? maxImageSize : 0;
    }

    // The scene current when the export began; empty when it is not restored.
    Handle<StringObject> sceneToRestore;
    uint8_t busy = 0;
    int32_t imageOptions = 0;
    int32_t maxImageSize = 0;
    // The export put a sound manager of its own into the root.
    uint8_t temporarySoundManager = 0;
};

} // namespace PL
