#pragma once
#include <cstdint>
#include <memory>

#include "engine/core/FileSystem_Base.h"

namespace PL {

// A decoded thumbnail waiting for upload on the main thread.
struct FinishedThumbnail {
    std::shared_ptr<FileDesc> target;
    int32_t width = 0;
    int32_t height = 0;
    uint64_t byteCount = 0;
    int32_t format = 0; // 0: RGBA8
    std::unique_ptr<uint8_t[]> pixels;
};

// A GPU texture of the record's pixels; 0xFFFF when none could be made.
uint16_t CreateThumbnailTexture(const FinishedThumbnail& record);

} // namespace PL
