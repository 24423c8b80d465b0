/*
 * Turns a file item of the project into a small four-channel picture and then into a GPU texture.
 * Two routes share the same steps of finding the path, reading, decoding and shrinking. The
 * asynchronous one finds the path in the caller, decodes in a queued job and pushes the finished
 * record to the client; the synchronous one runs straight through to the texture. A failure
 * travels between the steps as a record without pixels, so each caller tests the pixels before
 * using the size.
 */
#include "platform/shell/Thumbnails.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "editor/ui/EditorUI.h"
#include "engine/core/RegularFile.h"
#include "engine/gpu/Gpu.h"
#include "engine/media/ImageAsset.h"
#include "engine/media/ImageFile.h"
#include "platform/shell/EditorClient_Linux.h"

namespace PL {

namespace {

// Only a regular file is opened: a pipe named like a picture would hold the
// worker until someone wrote into it.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    return ReadWholeRegularFile(path.c_str(), &bytes) == WholeFile::kRead;
}

// Opening for reading is the test, so a file that exists but can't be opened counts as absent and
// the search goes on to the next place.
bool IsFile(const std::string& path) {
    const int fd = path.empty() ? -1 : OpenRegularFile(path.c_str(), O_RDONLY);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
}

} // namespace

ThumbnailSize FitThumbnail(int32_t width, int32_t height, int32_t maxWidth, int32_t maxHeight) {
    ThumbnailSize size{width, height};
    if (width <= 0 || height <= 0) return size;
    if (maxWidth > 0 && maxWidth < size.width) {
        const int32_t scaled = int32_t(float(maxWidth) * (float(size.height) / float(size.width)));
        // The width limit is applied only if the height it gives fits too; else the step below
        // scales from the original size. In a 100 x 100 box, 400 x 200 becomes 100 x 50 here,
        // while 200 x 400 would be 200 high, so it is left for the height step, which makes it 50
        // x 100.
        if (!(maxHeight >= 0 && maxHeight < scaled)) size = {maxWidth, scaled};
    }
    if (maxHeight > 0 && maxHeight < size.height) {
        size.width = int32_t(float(maxHeight) * (float(size.width) / float(size.height)));
        size.height = maxHeight;
    }
    // A very flat picture truncates to nothing: 1000 x 1 at a width of 100 gives a height of 0,
    // raised to 1 here.
    if (size.width < 1) size.width = 1;
    if (size.height < 1) size.height = 1;
    return size;
}

FinishedThumbnail DecodeThumbnail(const std::string& path, int32_t maxWidth, int32_t maxHeight) {
    FinishedThumbnail result;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes) || bytes.empty()) return result;
    // The engine's reader and its limits: a picture too large to load is too
    // large to preview, and keeps its file-kind icon.
    DecodedImage decoded = DecodeImageFile(bytes.data(), bytes.size());
    if (!decoded.pixels) return result;
    const int32_t width = decoded.width, height = decoded.height;
    const ThumbnailSize size = FitThumbnail(width, height, maxWidth, maxHeight);
    // Points into the decoder's buffer or the resized one, so both are freed only after the copy
    // below. A failed resize leaves it null and the result empty.
    const uint8_t* pixels = decoded.pixels;
    uint8_t* resized = nullptr;
    if (size.width != width || size.height != height) {
        resized = ResizePixels(decoded.pixels, width, height, 4, size.width, size.height);
        pixels = resized;
    }
    if (pixels) {
        result.width = size.width;
        result.height = size.height;
        // Widened before multiplying, so the product is not computed in 32 bits.
        result.byteCount = uint64_t(size.width) * uint64_t(size.height) * 4;
        result.format = 0;
        result.pixels.reset(new uint8_t[result.byteCount]);
        std::memcpy(result.pixels.get(), pixels, result.byteCount);
    }
    if (resized) FreeBytes(resized);
    FreeDecodedImage(decoded);
    return result;
}

std::string ResolveThumbnailPath(const FileDesc& item) {
    FileSystem_Base& fs = FileSystem_Base::Get();
    if (!item.relativePath.empty() && item.relativePath[0] != '/') {
        const std::string search = fs.MakePath(fs.GetSearchFolder(), item.relativePath);
        if (IsFile(search)) return search;
        const std::string project = fs.GetProjectFolder();
        if (!project.empty()) {
            const std::string inProject = fs.MakePath(project + "/", item.relativePath);
            if (IsFile(inProject)) return inProject;
        }
    }
    // The fallback is not probed: a missing file shows up only when the read fails.
    return item.path;
}

void LoadThumbnailAsync(const std::shared_ptr<FileDesc>& item, int32_t maxWidth, int32_t maxHeight) {
    if (!item || item->thumbnailTexture != FileDesc::kNoTexture || item->thumbnailLoading) return;
    // Set before queueing, so a repeated call for the same item returns above.
    item->thumbnailLoading = 1;
    EditorClient_Linux& client = EditorClient_Linux::Get();
    // The worker gets the path and the box by value and the item only to
    // hand it back: it reads nothing of the item or the engine.
    client.QueueThumbnail([&client, item, path = ResolveThumbnailPath(*item), maxWidth, maxHeight]() mutable {
        FinishedThumbnail record = DecodeThumbnail(path, maxWidth, maxHeight);
        if (!record.pixels) return;
        record.target = std::move(item);
        client.PushThumbnail(std::move(record));
    });
}

TextureRecord LoadPicture(const std::shared_ptr<FileDesc>& item, int32_t maxWidth, int32_t maxHeight) {
    TextureRecord picture;
    if (!item) return picture;
    const FinishedThumbnail record = DecodeThumbnail(ResolveThumbnailPath(*item), maxWidth, maxHeight);
    if (!record.pixels) return picture;
    picture.texture = CreateThumbnailTexture(record);
    // The upload reports failure with FileDesc's constant and this tests TextureRecord's, so the
    // two must stay equal.
    if (picture.texture != TextureRecord::kNone) {
        picture.width = record.width;
        picture.height = record.height;
    }
    return picture;
}

uint16_t CreateThumbnailTexture(const FinishedThumbnail& record) {
    const uint64_t expected = uint64_t(record.width) * uint64_t(record.height) * 4;
    // The sides are checked before they are narrowed to 16 bits, where 65536 would turn into 0.
    if (!record.pixels || record.width <= 0 || record.height <= 0 || record.width > 0xFFFF ||
        record.height > 0xFFFF || record.byteCount < expected)
        return FileDesc::kNoTexture;
    const gpu::TextureHandle texture =
        gpu::createTexture2D(uint16_t(record.width), uint16_t(record.height), false, 1, gpu::TextureFormat::RGBA8,
                             gpu::SAMPLER_U_CLAMP | gpu::SAMPLER_V_CLAMP,
                             gpu::copy(record.pixels.get(), expected));
    return gpu::isValid(texture) ? texture.idx : FileDesc::kNoTexture;
}

} // namespace PL
