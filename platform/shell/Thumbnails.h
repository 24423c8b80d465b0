#pragma once
// Project-tree previews: decoded on worker threads into private buffers,
// turned into textures on the main thread, one per frame.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/FileSystem_Base.h"

namespace PL {

struct TextureRecord;

// A decoded thumbnail waiting for upload on the main thread.
struct FinishedThumbnail {
    std::shared_ptr<FileDesc> target;
    int32_t width = 0;
    int32_t height = 0;
    uint64_t byteCount = 0;
    int32_t format = 0; // 0: RGBA8
    std::unique_ptr<uint8_t[]> pixels;
};

struct ThumbnailSize {
    int32_t width = 0;
    int32_t height = 0;
};

// The size an image of w x h gets in the box, keeping its aspect (products
// in single precision, truncated; a side that would be 0 becomes 1). A box
// side of 0 or less does not limit.
ThumbnailSize FitThumbnail(int32_t width, int32_t height, int32_t maxWidth, int32_t maxHeight);

// Reads and decodes the file (PNG and the other stb_image formats, WebP) into
// four channels with the engine's image reader and its limits, and shrinks it
// into the box. Touches no shared engine state, so any thread may run it. No
// pixels when the file cannot be read or decoded, or is larger than an image
// may be.
FinishedThumbnail DecodeThumbnail(const std::string& path, int32_t maxWidth, int32_t maxHeight);

// Where a file item's bytes are: its relative name under the search folder,
// then under the project folder, else its full path. Main thread.
std::string ResolveThumbnailPath(const FileDesc& item);

// The shell's load-thumbnail callback: nothing when the item has a texture
// or is loading; else marks it loading and queues its decode on the client's
// workers. A failed decode leaves it loading, so it is not tried again.
void LoadThumbnailAsync(const std::shared_ptr<FileDesc>& item, int32_t maxWidth, int32_t maxHeight);

// The shell's synchronous picture: decoded and uploaded at once; no texture
// (0xFFFF) and 0 x 0 when nothing could be decoded. -1 is no limit.
TextureRecord LoadPicture(const std::shared_ptr<FileDesc>& item, int32_t maxWidth, int32_t maxHeight);

// A GPU texture of the record's pixels; 0xFFFF when none could be made.
uint16_t CreateThumbnailTexture(const FinishedThumbnail& record);

} // namespace PL
