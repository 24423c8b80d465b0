#pragma once
// The checkpoint of pixels edited in place (the stage's mask tool), and the
// one way the editor writes an edited image back into the project.
#include <cstdint>
#include <vector>

#include "engine/media/ImageAsset.h"
#include "engine/scene/UndoManager.h"

namespace PL {

// Encodes the image's first level as PNG and writes it under the name (a
// project path) through the content storage of the pool's root. False, and
// logged with the file's path, when nothing could be written.
bool WriteImageFile(int32_t pool, const Handle<ImageAsset>& image, const char* name);

// The first level's pixels before an edit, and after it (taken at the first
// undo). Undo and redo act only while the first level still has the size
// recorded: an image reloaded at another size is logged and left alone.
class UndoChangeImageBits : public UndoManager::Checkpoint {
public:
    ~UndoChangeImageBits() override;
    void Init() override;
    void Shutdown() override;
    void Undo() override;
    void Redo() override;

    // Keeps the image and takes the pixels (the first level's bytes as they
    // were before the edit), with the level's size now.
    void SetImage(const Handle<ImageAsset>& image, std::vector<uint8_t>&& pixelsBefore);
    // Writes the image under its name when the save flag is set.
    void SaveImage();

    Handle<ImageAsset> image;
    std::vector<uint8_t> before;
    std::vector<uint8_t> after;
    uint64_t byteCount = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    // Set only once the image was written as its own file, so undo and redo
    // never write over a file that the edit did not make.
    uint8_t save = 0;

private:
    bool SameSize() const;
};

Handle<UndoChangeImageBits> CreateUndoChangeImageBits(const char* label, int32_t pool);

} // namespace PL
