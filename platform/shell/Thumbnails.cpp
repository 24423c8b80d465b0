#include "platform/shell/Thumbnails.h"

#include "engine/gpu/Gpu.h"

namespace PL {

uint16_t CreateThumbnailTexture(const FinishedThumbnail& record) {
    const uint64_t expected = uint64_t(record.width) * uint64_t(record.height) * 4;
    if (!record.pixels || record.width <= 0 || record.height <= 0 || record.width > 0xFFFF ||
        record.height > 0xFFFF || record.byteCount < expected)
        return FileDesc::kNoTexture;
    const gpu::TextureHandle texture =
        gpu::createTexture2D(uint16_t(record.width), uint16_t(record.height), false, 1, gpu::TextureFormat::RGBA8,
                             gpu::SAMPLER_U_CLAMP | gpu::SAMPLER_V_CLAMP,
                             gpu::copy(record.pixels.get(), uint32_t(expected)));
    return gpu::isValid(texture) ? texture.idx : FileDesc::kNoTexture;
}

} // namespace PL
