#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/media/Asset.h"

namespace PL {

// One level of an image: 8-bit pixels, rows top to bottom.
struct ImageLevel {
    // Who allocated the pixels, so they go back to the same allocator.
    enum Owner : uint8_t { kNone = 0, kByteArray, kStbImage, kWebP };

    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    uint8_t* pixels = nullptr;
    Owner owner = kNone;

    bool IsAllocatedAsByteArray() const { return owner == kByteArray; }
};

class ImageAsset : public Asset {
public:
    static constexpr int kPlaceholderSide = 8;
    // Decoding allocates what a file's header declares, so the header is
    // checked first. No side may exceed the largest texture the GPU layer
    // creates (16384), and no image may hold more than 64 M pixels (256 MB
    // decoded, before its mips): a few bytes must not cost gigabytes.
    static constexpr int32_t kMaxDecodeSide = 16384;
    static constexpr int64_t kMaxDecodePixels = int64_t{64} * 1024 * 1024;

    // The largest side an exported image may have in a pool; 0 for no limit.
    // The package builder lives above the assets and installs it.
    using ExportTextureLimit = int32_t (*)(int32_t pool);
    static void SetExportTextureLimit(ExportTextureLimit limit);

    void Init() override;
    // A file that cannot be decoded, or that declares a size over the
    // limits, leaves the image empty and is logged with its name and why.
    int Decode(uint8_t* bytes, uint32_t size) override;
    void Unload() override;
    bool IsLoaded() const override { return m_levels[0].pixels != nullptr; }
    bool Encode(uint8_t*& outBytes, uint64_t& outSize, bool forExport) override;

    void FreeLevel(size_t index);
    // Takes a buffer allocated with AllocBytes.
    void SetPixels(uint8_t* pixels, int32_t width, int32_t height, int32_t channels);
    void Resize(int32_t width, int32_t height);
    void ExpandToRGBA();
    void FlipVertically();
    void BuildMipChain();
    void RemoveAlphaFringing();
    void ClearSimilarRegion(int32_t column, int32_t row, float tolerance);
    // Level 0 as PNG / JPEG in a new byte array the caller frees; null and 0 on failure.
    void EncodePNG(uint8_t*& outBytes, uint64_t& outSize) const;
    void EncodeJPEG(uint8_t*& outBytes, uint64_t& outSize, int quality) const;
    // Level 0 (RGBA) run-coded as a flipbook frame against the previous
    // frame's image (a key frame when that is not valid or differs in size);
    // false, and nothing coded, unless level 0 holds 4-channel pixels.
    bool EncodeFlipbookFrame(std::vector<uint8_t>& outBytes, const Handle<ImageAsset>& previous,
                             float tolerance) const;

    const std::vector<ImageLevel>& GetLevels() const { return m_levels; }
    const ImageLevel& GetLevel(size_t index) const { return m_levels[index]; }
    int32_t GetWidth() const { return m_levels[0].width; }
    int32_t GetHeight() const { return m_levels[0].height; }
    int32_t GetChannels() const { return m_levels[0].channels; }
    uint8_t* GetPixels() const { return m_levels[0].pixels; }

    bool NeedsUpload() const { return m_needsUpload; }
    void SetNeedsUpload() { Changed(); }
    // Moves on whenever level 0's pixels change (a load, a reload, an edit
    // in place), so a viewer keeping its own copy knows when to take another.
    uint64_t GetRevision() const { return m_revision; }
    void ClearNeedsUpload() { m_needsUpload = false; }
    bool LevelsStale() const { return m_levelsStale; }
    void SetLevelsStale(bool stale) { m_levelsStale = stale; }
    bool IsPlaceholder() const { return m_placeholder; }
    // Why the last load gave no pixels, in a phrase ("it cannot be decoded:
    // ..."); empty after a load that gave them.
    const std::string& GetLoadFailure() const { return m_loadFailure; }
    bool GetBuildMips() const { return m_buildMips; }
    void SetBuildMips(bool on) { m_buildMips = on; }
    bool GetRemoveAlphaFringing() const { return m_removeAlphaFringing; }
    void SetRemoveAlphaFringing(bool on) { m_removeAlphaFringing = on; }

private:
    void Changed() {
        m_needsUpload = true;
        ++m_revision;
    }
    void SetLevel0(uint8_t* pixels, int32_t width, int32_t height, int32_t channels, ImageLevel::Owner owner);

    std::vector<ImageLevel> m_levels;
    bool m_needsUpload = false;
    uint64_t m_revision = 0;
    bool m_levelsStale = false;
    bool m_placeholder = false;
    bool m_buildMips = false;
    bool m_removeAlphaFringing = false;
    std::string m_loadFailure;
};

// Resamples into a new byte array (AllocBytes); null when the resize fails.
uint8_t* ResizePixels(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels, int32_t newWidth,
                      int32_t newHeight);

// ResizePixels' filter for shrinking both sides, computed faster (mip
// chains); null when it cannot.
uint8_t* DownsamplePixels(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels, int32_t newWidth,
                          int32_t newHeight);

struct LabColor {
    float l = 0.0f;
    float a = 0.0f;
    float b = 0.0f;
};

// r, g, b from 0 to 255.
LabColor RgbToLab(float r, float g, float b);
// CIE94 with unit weights.
float ColorDifference(const LabColor& lab1, const LabColor& lab2);
// Pixel words: R in the low byte, A in the high byte.
bool ColorsMatch(uint32_t color1, uint32_t color2, float tolerance);

} // namespace PL
