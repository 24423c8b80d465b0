#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/FourCC.h"
#include "engine/core/Job.h"
#include "engine/core/StringObject.h"
#include "engine/media/FlipbookCoding.h"
#include "engine/scene/GameComponent.h"

namespace PL {

class ImageAsset;

// One run-coded frame (see FlipbookCoding.h).
struct FlipbookFrame {
    std::vector<uint8_t> data;
};

// Imports a flipbook's files one per step: each image is coded against the
// one before. Files are taken as RGBA; one that does not load, or differs in
// size from the first, ends the import with an error naming it.
class FlipbookLoaderJob : public Job {
public:
    static Handle<FlipbookLoaderJob> Create(int32_t pool);

    void Init() override;
    // Codes the first file and returns the display image (a copy of its
    // pixels); an empty handle when the first file fails.
    Handle<ImageAsset> Begin(const std::vector<Handle<StringObject>>& fileNames, float tolerance);
    void Step() override;
    bool IsDone() override { return done != 0; }
    float GetProgress() override;

    int32_t currentFile;
    uint8_t done;
    uint8_t failed;
    float tolerance;
    uint64_t compressedTotal;
    uint64_t uncompressedTotal;
    std::vector<Handle<StringObject>> files;
    std::vector<FlipbookFrame> frames;
    Handle<ImageAsset> previousImage;
    // What Begin returned: the first image's pixels.
    Handle<ImageAsset> display;
    int32_t width;
    int32_t height;

private:
    // The file's image, loaded and expanded to RGBA; empty when it fails or
    // its size differs from the first's.
    Handle<ImageAsset> LoadFile(int32_t index);
    void Finish();
    void Fail(const char* name, const char* why);
    // Lets go of the previous image's pixels once it is coded, unless it was
    // loaded before the import took it: an object on the stage shows it.
    void ReleasePrevious();

    bool m_loadedHere = false;         // the last LoadFile loaded its image
    bool m_previousLoadedHere = false; // so did the one of previousImage
};

// "Flipbook": an animation of numbered image files, stored run-coded and
// decoded frame after frame over one display image.
class FlipbookComponent : public ComponentOf<FlipbookComponent> {
public:
    static constexpr uint32_t kTypeCode = FourCC("FLIP");
    static constexpr uint32_t kFrameTag = FourCC("RLEF");
    static constexpr uint32_t kFileTag = FourCC("APID");
    static constexpr int32_t kMaxSide = 16384;
    static constexpr size_t kRecordSize = 32;

    static const ClassDescriptor* GetClassDescriptor();

    void Init() override;
    void Shutdown() override;
    bool SetFields(const FieldValue* values) override;
    int32_t Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;

    void AddFileName(const char* name);
    void FreeFrames();
    // Starts an import of the files unless one runs; the display image and
    // frames change when it ends.
    void StartLoad();
    // True when no import runs (taking over the frames of one that ended).
    bool PollLoad();
    void UpdateStats();
    void Play(float clockTime);
    void Pause() { paused = 1; }
    void ShowFirstFrame();
    void Update(float clockTime);
    // Clock seconds from clockTime until Update next moves on a frame (0 when
    // it is due); negative when it never will by itself: paused, without a
    // rate or frames, not started, or past the last frame without a loop.
    double SecondsToNextFrame(double clockTime) const;
    int32_t GetFrameCount() const { return static_cast<int32_t>(frames.size()); }

    std::vector<FlipbookFrame> frames;
    Handle<ImageAsset> displayImage;
    float framesPerSecond;
    std::vector<Handle<StringObject>> files;
    float tolerance;
    Handle<StringObject> frameStats;
    Handle<StringObject> compressionStats;
    uint8_t loop;
    int32_t currentFrame;
    float lastChange;
    float startTime;
    float compressionRatio;
    uint64_t compressedSize;
    uint8_t paused;
    Handle<FlipbookLoaderJob> loader;

protected:
    void WriteFields(FieldValue* values) override;

private:
    void DecodeInto(int32_t frame);
};

} // namespace PL
