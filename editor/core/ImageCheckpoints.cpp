/*
 * Writes images to the content storage as PNG and undoes pixel edits by swapping whole pixel
 * buffers. SetImage takes the pixels from before the edit; the edited ones are copied only at the
 * first Undo, so Redo does nothing until then. Both act only while the image keeps its recorded
 * size, and rewrite the file when asked to.
 */
#include "editor/core/ImageCheckpoints.h"

#include <cstring>
#include <string>

#include "engine/core/AppRoot.h"
#include "engine/core/Log.h"
#include "engine/core/StorageInterface.h"
#include "engine/media/AssetDatabase.h"

namespace PL {

// Without an asset database the name alone is the path. Missing arguments fail silently; a failed
// encode or write is logged.
bool WriteImageFile(int32_t pool, const Handle<ImageAsset>& image, const char* name) {
    if (!image.IsValid() || !name || !HasAppRoot(pool)) return false;
    Handle<AppRoot> root = GetAppRoot(pool);
    std::string path = name;
    if (root->assetDatabase.IsValid()) path = root->assetDatabase->GetBaseFolder() + name;
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    image->EncodePNG(bytes, size);
    bool written = false;
    if (bytes && size > 0 && root->contentStorage.IsValid())
        written = root->contentStorage->WriteFile(path.c_str(), bytes, size);
    FreeBytes(bytes);
    if (!written) PL_ERROR("Could not write the image file %s", path.c_str());
    return written;
}

Handle<UndoChangeImageBits> CreateUndoChangeImageBits(const char* label, int32_t pool) {
    return CreateCheckpoint<UndoChangeImageBits>(pool, label);
}

UndoChangeImageBits::~UndoChangeImageBits() { Shutdown(); }

void UndoChangeImageBits::Init() {
    byteCount = 0;
    // No file is rewritten unless the creator later sets this to 1.
    save = 0;
}

void UndoChangeImageBits::Shutdown() {
    // Swapping with a temporary releases the memory, which clear() would keep.
    std::vector<uint8_t>().swap(before);
    std::vector<uint8_t>().swap(after);
}

void UndoChangeImageBits::SetImage(const Handle<ImageAsset>& target, std::vector<uint8_t>&& pixelsBefore) {
    image = target;
    before = std::move(pixelsBefore);
    width = height = channels = 0;
    byteCount = 0;
    if (!image.IsValid()) return;
    width = image->GetWidth();
    height = image->GetHeight();
    channels = image->GetChannels();
    // Negative sizes count as 0, since the cast would make them huge. 64x32 with 4 channels gives
    // 8192 bytes.
    byteCount = uint64_t(width > 0 ? width : 0) * uint64_t(height > 0 ? height : 0) *
                uint64_t(channels > 0 ? channels : 0);
    // A buffer that does not cover the level could never be restored.
    if (before.size() != byteCount) byteCount = 0;
}

bool UndoChangeImageBits::SameSize() const {
    // Each dimension is compared because 64x32 and 32x64 need equally many bytes. Callers check
    // the image handle first.
    if (image->GetPixels() && image->GetWidth() == width && image->GetHeight() == height &&
        image->GetChannels() == channels)
        return true;
    PL_LOG("Undo of an image edit skipped: %s is now %dx%d with %d channels, the edit was made at %dx%d with %d",
           image->GetName(), image->GetWidth(), image->GetHeight(), image->GetChannels(), width, height, channels);
    return false;
}

void UndoChangeImageBits::Undo() {
    if (before.empty() || byteCount == 0 || !image.IsValid() || !SameSize()) return;
    // Must run before the copy below overwrites the edited pixels; later undos keep this first
    // copy.
    if (after.empty()) after.assign(image->GetPixels(), image->GetPixels() + byteCount);
    std::memcpy(image->GetPixels(), before.data(), byteCount);
    image->SetNeedsUpload();
    SaveImage();
}

void UndoChangeImageBits::Redo() {
    if (after.empty() || byteCount == 0 || !image.IsValid() || !SameSize()) return;
    std::memcpy(image->GetPixels(), after.data(), byteCount);
    image->SetNeedsUpload();
    SaveImage();
}

void UndoChangeImageBits::SaveImage() {
    if (save != 1 || !image.IsValid()) return;
    // A failed write is only logged; the pixels in memory stay restored.
    WriteImageFile(GetPool(), image, image->GetName());
}

} // namespace PL
