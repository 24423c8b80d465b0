/*
 * Keeps an image as a list of levels, level 0 the full picture and the others smaller copies, and
 * loads, edits and encodes it. Pixels enter through Decode or SetPixels, are stored by SetLevel0
 * once Unload has freed the old ones, and leave through the encoders. SetPixels, Resize and
 * ExpandToRGBA mark the smaller levels stale, and BuildMipChain does nothing unless that mark is
 * set. The free functions supply the resampling and the colour comparison. Init or Unload must
 * have left at least one entry in m_levels, because the methods read m_levels[0] without checking.
 */
#include "engine/media/ImageAsset.h"

#include "engine/media/FlipbookCoding.h"
#include "engine/media/ImageFile.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <stb_image_resize.h>
#include <stb_image_write.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include "engine/core/Log.h"
#include "engine/core/ProcessEnd.h"

static_assert(std::endian::native == std::endian::little, "pixel words assume a little-endian host");

namespace PL {

namespace {
// One callback for the whole process, shared by all images. Null means exports are not limited in
// size.
ImageAsset::ExportTextureLimit g_exportTextureLimit = nullptr;

// A pixel read as one word has red in the lowest byte and alpha in the highest, so opaque red is
// 0xFF0000FF. This holds only on a little-endian host.
constexpr uint32_t kAlphaMask = 0xFF000000u;
constexpr uint32_t kColorMask = 0x00FFFFFFu;
constexpr int kWebPQuality = 80;

// Byte count of a level, or 0 when it does not fit in memory sizes.
uint64_t LevelBytes(int64_t width, int64_t height, int64_t channels) {
    // A zero result doubles as the validity test for sizes: callers refuse a picture when any
    // dimension or the channel count is zero or negative.
    if (width <= 0 || height <= 0 || channels <= 0) return 0;
    return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * static_cast<uint64_t>(channels);
}

// Write callback for stb_image_write, which may deliver a file in several pieces. Each piece is
// appended, so the vector must start empty.
void AppendToByteVector(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// Hands the caller its own AllocBytes copy, so the source buffer can be released afterwards. Empty
// input gives null and size 0 rather than an empty allocation.
void CopyToByteArray(const uint8_t* data, size_t size, uint8_t*& outBytes, uint64_t& outSize) {
    if (!data || size == 0) {
        outBytes = nullptr;
        outSize = 0;
        return;
    }
    outBytes = AllocBytes(size);
    std::memcpy(outBytes, data, size);
    outSize = size;
}

// Undoes the sRGB transfer curve for a channel given as 0 to 255. The straight segment near black
// serves byte values up to 10, since 10 / 255 is 0.0392 and 11 / 255 is 0.0431.
float Linearise(float c) {
    c /= 255.0f;
    return c > 0.04045f ? std::pow((c + 0.055f) / 1.055f, 2.4f) : c / 12.92f;
}

// The CIE Lab curve: a cube root, with a straight line near zero where the root would be
// infinitely steep.
float LabF(float t) { return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 0.13793103f; }

} // namespace

// Returns a new AllocBytes buffer that the caller must release with FreeBytes, or null if the
// input or the new size is unusable. The source is only read, so it may still be the pixels of a
// live level.
uint8_t* ResizePixels(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels, int32_t newWidth,
                      int32_t newHeight) {
    if (!pixels || LevelBytes(width, height, channels) == 0) return nullptr;
    const uint64_t bytes = LevelBytes(newWidth, newHeight, channels);
    // stb_image_resize takes sizes and row strides as int, so a new row of more than INT_MAX bytes
    // is refused before allocating.
    if (bytes == 0 || static_cast<int64_t>(newWidth) * channels > INT_MAX) return nullptr;
    uint8_t* out = AllocBytes(bytes);
    // A stride of 0 tells stb that rows are packed without padding, which is how levels are stored
    // here.
    if (!stbir_resize_uint8(pixels, width, height, 0, out, newWidth, newHeight, 0, channels)) {
        FreeBytes(out);
        return nullptr;
    }
    return out;
}

namespace {

// stb_image_resize's Mitchell filter, its default for downsampling.
float Mitchell(float x) {
    // The two cubic pieces meet at x = 1, where both give 1/18, and the second reaches 0 at x = 2.
    // Between them the curve dips below zero, about -0.035 at x = 1.5, which is why the filtered
    // sums need clamping later.
    x = std::fabs(x);
    if (x < 1.0f) return (16 + x * x * (21 * x - 36)) / 18;
    if (x < 2.0f) return (32 + x * (-60 + x * (36 - 7 * x))) / 18;
    return 0.0f;
}

// Input taps of every output sample along one axis, as stb_image_resize
// weighs them when downsampling: edges clamped, weights normalised per output.
struct AxisTaps {
    std::vector<int32_t> first; // per output: offset into index/weight, plus an end entry
    // Runs parallel to weight. The same index can occur several times for one output, because taps
    // beyond an edge are clamped onto the edge sample.
    std::vector<int32_t> index;
    std::vector<float> weight;
};

// Fills taps for one axis. The filter reaches 2 output samples to each side, which is 2 / scale
// input samples. For 100 to 50, scale is 0.5 and margin is 4; output 0 tries inputs -4 to 6 and
// keeps the eight from -3 to 4, with -3, -2 and -1 read from input 0.
void BuildDownsampleTaps(int32_t inSize, int32_t outSize, float gain, AxisTaps& taps) {
    const float scale = static_cast<float>(outSize) / static_cast<float>(inSize);
    const int32_t margin = static_cast<int32_t>(std::ceil(2.0f * 2.0f / scale)) / 2;
    taps.first.assign(1, 0);
    for (int32_t o = 0; o < outSize; ++o) {
        const float outCenter = static_cast<float>(o) + 0.5f;
        // The extra step of one on either side guards against float rounding cutting off a tap.
        // Candidates outside the filter weigh exactly 0 and are skipped below.
        const int32_t lo = std::max(-margin, static_cast<int32_t>(std::floor((outCenter - 2.0f) / scale - 0.5f)) - 1);
        const int32_t hi =
            std::min(inSize + margin - 1, static_cast<int32_t>(std::ceil((outCenter + 2.0f) / scale - 0.5f)) + 1);
        const size_t begin = taps.weight.size();
        float total = 0.0f;
        for (int32_t n = lo; n <= hi; ++n) {
            const float w = Mitchell(outCenter - (static_cast<float>(n) + 0.5f) * scale) * scale;
            if (w == 0.0f) continue;
            taps.index.push_back(std::clamp(n, 0, inSize - 1));
            taps.weight.push_back(w);
            total += w;
        }
        // Scaling by the sum makes the weights of each output add up to gain, so a flat colour
        // keeps its value even where the taps were cut at the margin.
        const float norm = total != 0.0f ? gain / total : 0.0f;
        for (size_t i = begin; i < taps.weight.size(); ++i) taps.weight[i] *= norm;
        // Written for each output, also one without taps, so that first[o] and first[o + 1] always
        // bound its entries.
        taps.first.push_back(static_cast<int32_t>(taps.weight.size()));
    }
}

// acc += w * src, the inner loop of the row pass; cloned for AVX2 and FMA where the
// processor has it. ThreadSanitizer cannot load a binary whose clone resolver runs
// before its runtime, so that build keeps the plain loop.
#if defined(__SANITIZE_THREAD__)
#define PL_ROW_CLONES
#else
#define PL_ROW_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#endif
// Channels need no special care here, since every byte of a source row gets the same weight. The
// __restrict promise means acc and src must not overlap.
PL_ROW_CLONES void AccumulateRow(float* __restrict acc,
                                                                      const uint8_t* __restrict src, size_t count,
                                                                      float w) {
    for (size_t i = 0; i < count; ++i) acc[i] += w * static_cast<float>(src[i]);
}

// One output row from the row pass's line: C channels per pixel.
template <int C>
void ColumnPass(const float* line, const AxisTaps& columns, int32_t newWidth, uint8_t* dst) {
    // The line already holds values scaled to about 0 to 1 by the row taps. The negative parts of
    // the filter can push a sum slightly outside that range, so it is clamped before being scaled
    // to 255 and rounded; without that the cast to a byte would be undefined for such values.
    for (int32_t ox = 0; ox < newWidth; ++ox) {
        float sum[C] = {};
        for (int32_t t = columns.first[static_cast<size_t>(ox)]; t < columns.first[static_cast<size_t>(ox) + 1]; ++t) {
            const float w = columns.weight[static_cast<size_t>(t)];
            const float* src = line + static_cast<size_t>(columns.index[static_cast<size_t>(t)]) * C;
            for (int c = 0; c < C; ++c) sum[c] += w * src[c];
        }
        for (int c = 0; c < C; ++c)
            dst[static_cast<size_t>(ox) * C + static_cast<size_t>(c)] =
                static_cast<uint8_t>(std::clamp(sum[c], 0.0f, 1.0f) * 255.0f + 0.5f);
    }
}

} // namespace

// The filter of ResizePixels for downsampling, in an order that vectorises:
// rows first over whole input rows, then columns. Equal to ResizePixels but
// for float rounding (at most one level per byte).
uint8_t* DownsamplePixels(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels, int32_t newWidth,
                          int32_t newHeight) {
    // Enlarging is refused because the taps are built for shrinking only. An equal size is
    // accepted.
    if (!pixels || LevelBytes(width, height, channels) == 0 || LevelBytes(newWidth, newHeight, channels) == 0 ||
        newWidth > width || newHeight > height)
        return nullptr;
    AxisTaps rows, columns;
    // The division by 255 is folded into the row weights, so it costs nothing per pixel. The
    // column weights must then sum to 1, or the brightness would change.
    BuildDownsampleTaps(height, newHeight, 1.0f / 255.0f, rows);
    BuildDownsampleTaps(width, newWidth, 1.0f, columns);
    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(channels);
    uint8_t* out = AllocBytes(LevelBytes(newWidth, newHeight, channels));
    std::vector<float> line(stride);
    for (int32_t oy = 0; oy < newHeight; ++oy) {
        // AccumulateRow only adds, so the line has to start from zero for every output row.
        std::fill(line.begin(), line.end(), 0.0f);
        float* acc = line.data();
        for (int32_t t = rows.first[static_cast<size_t>(oy)]; t < rows.first[static_cast<size_t>(oy) + 1]; ++t) {
            const uint8_t* src = pixels + stride * static_cast<size_t>(rows.index[static_cast<size_t>(t)]);
            const float w = rows.weight[static_cast<size_t>(t)];
            AccumulateRow(acc, src, stride, w);
        }
        uint8_t* dst = out + static_cast<size_t>(oy) * static_cast<size_t>(newWidth) * static_cast<size_t>(channels);
        // The channel count is a template argument so that the inner loops have a fixed length.
        switch (channels) {
        case 1: ColumnPass<1>(acc, columns, newWidth, dst); break;
        case 2: ColumnPass<2>(acc, columns, newWidth, dst); break;
        case 3: ColumnPass<3>(acc, columns, newWidth, dst); break;
        default: ColumnPass<4>(acc, columns, newWidth, dst); break;
        }
    }
    return out;
}

// Takes channels from 0 to 255, goes through linear light to XYZ divided by the D65 white point,
// then to Lab. White comes out near L = 100 with a and b near 0.
LabColor RgbToLab(float r, float g, float b) {
    const float lr = Linearise(r), lg = Linearise(g), lb = Linearise(b);
    const float x = (0.4124f * lr + 0.3576f * lg + 0.1805f * lb) / 0.95047f;
    const float y = 0.2126f * lr + 0.7152f * lg + 0.0722f * lb;
    const float z = (0.0193f * lr + 0.1192f * lg + 0.9505f * lb) / 1.08883f;
    const float fx = LabF(x), fy = LabF(y), fz = LabF(z);
    return LabColor{116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

// The CIE94 colour difference. The weights use only the chroma of lab1, so swapping the arguments
// can change the result: with c1 = 50, chroma differences are divided by 3.25 and hue differences
// by 1.75.
float ColorDifference(const LabColor& lab1, const LabColor& lab2) {
    const float c1 = std::sqrt(lab1.a * lab1.a + lab1.b * lab1.b);
    const float c2 = std::sqrt(lab2.a * lab2.a + lab2.b * lab2.b);
    const float dL = lab1.l - lab2.l;
    const float dC = c1 - c2;
    const float da = lab1.a - lab2.a, db = lab1.b - lab2.b;
    // The hue part is what remains of the a/b distance after the chroma part. Rounding can make it
    // slightly negative, which would turn the square root into NaN.
    const float dH2 = std::max(0.0f, da * da + db * db - dC * dC);
    const float sc = 1.0f + 0.045f * c1;
    const float sh = 1.0f + 0.015f * c1;
    return std::sqrt(dL * dL + (dC / sc) * (dC / sc) + dH2 / (sh * sh));
}

// Codes level 0 as a flipbook frame. False, with outBytes left empty, means there are no
// four-channel pixels to code.
bool ImageAsset::EncodeFlipbookFrame(std::vector<uint8_t>& outBytes, const Handle<ImageAsset>& previous,
                                     float tolerance) const {
    outBytes.clear();
    const ImageLevel& level = m_levels[0];
    if (!level.pixels || level.channels != 4) return false;
    const uint32_t* before = nullptr;
    // The previous frame serves as reference only if it is loaded, has the same size and has four
    // channels, so that both buffers can be walked with the same index. Otherwise null is passed.
    if (previous.IsValid() && previous->IsLoaded()) {
        const ImageLevel& p = previous->GetLevel(0);
        if (p.width == level.width && p.height == level.height && p.channels == 4)
            before = reinterpret_cast<const uint32_t*>(p.pixels);
    }
    outBytes = EncodeRunCodedFrame(reinterpret_cast<const uint32_t*>(level.pixels), level.width, level.height,
                                   before, tolerance);
    return true;
}

// Equal words match at any tolerance, while a tolerance of zero, below zero or NaN accepts nothing
// else. Alpha must be identical, since the colour difference does not see it. The limit itself is
// excluded: a difference equal to the tolerance is no match.
bool ColorsMatch(uint32_t color1, uint32_t color2, float tolerance) {
    if (color1 == color2) return true;
    if (!(tolerance > 0.0f)) return false;
    if ((color1 & kAlphaMask) != (color2 & kAlphaMask)) return false;
    auto lab = [](uint32_t c) {
        return RgbToLab(static_cast<float>(c & 0xFF), static_cast<float>((c >> 8) & 0xFF),
                        static_cast<float>((c >> 16) & 0xFF));
    };
    return tolerance > ColorDifference(lab(color1), lab(color2));
}

void ImageAsset::Init() {
    m_levels.clear();
    // Later calls index m_levels[0] directly, so an empty level must exist even before anything is
    // loaded.
    m_levels.emplace_back();
    m_needsUpload = m_levelsStale = m_placeholder = m_buildMips = m_removeAlphaFringing = false;
}

// Releases the pixels in the way their owner field requires, then clears both fields so that a
// second call frees nothing. Width, height and channels keep their old values. Only level 0 counts
// towards the revision.
void ImageAsset::FreeLevel(size_t index) {
    if (index >= m_levels.size()) return;
    ImageLevel& level = m_levels[index];
    if (level.pixels) {
        FreeImagePixels(level.pixels, level.owner);
    }
    level.pixels = nullptr;
    level.owner = ImageLevel::kNone;
    if (index == 0) ++m_revision;
}

void ImageAsset::Unload() {
    if (m_levels.empty()) m_levels.emplace_back();
    for (size_t i = 0; i < m_levels.size(); ++i) FreeLevel(i);
    // The entry itself survives with null pixels. Every level must be freed before this, since
    // shrinking the list frees no pixels.
    m_levels.resize(1);
    m_placeholder = false;
    ++m_revision;
}

// Takes over the buffer without freeing the one it replaces, so callers unload first. Null pixels
// get the owner kNone, whatever was passed.
void ImageAsset::SetLevel0(uint8_t* pixels, int32_t width, int32_t height, int32_t channels,
                           ImageLevel::Owner owner) {
    ImageLevel& level = m_levels[0];
    level.pixels = pixels;
    level.width = width;
    level.height = height;
    level.channels = channels;
    level.owner = pixels ? owner : ImageLevel::kNone;
    ++m_revision;
}

// With bytes, level 0 becomes the decoded RGBA picture, or has no pixels and a reason in
// m_loadFailure. Without bytes, it becomes an opaque magenta placeholder and m_placeholder is set.
int ImageAsset::Decode(uint8_t* bytes, uint32_t size) {
    if (m_levels[0].pixels) Unload();
    m_placeholder = false;
    m_loadFailure.clear();
    if (bytes) {
        const DecodedImage decoded = DecodeImageFile(bytes, size);
        if (decoded.status == DecodedImage::kTooLarge) {
            char why[160];
            std::snprintf(why, sizeof why, "it declares %d x %d pixels; images may be at most %d on a side and %lld "
                          "pixels in all", decoded.width, decoded.height, kMaxDecodeSide,
                          static_cast<long long>(kMaxDecodePixels));
            m_loadFailure = why;
            PL_LOG("Image \"%s\" is refused: %s", GetName(), why);
        } else if (decoded.status == DecodedImage::kUnreadable) {
            m_loadFailure = "it cannot be decoded: " + decoded.failure;
            PL_LOG("Image \"%s\" cannot be decoded: %s", GetName(), decoded.failure.c_str());
        }
        if (decoded.pixels) {
            SetLevel0(decoded.pixels, decoded.width, decoded.height, 4, decoded.owner);
        } else {
            // Unload keeps the old dimensions, so a failed decode has to reset them or the image
            // would report the size of its former picture.
            m_levels[0].width = m_levels[0].height = 0;
        }
        // Comes before the mip chain, because the smaller levels are filtered from level 0 and
        // would otherwise blend in the hidden colours of transparent pixels.
        if (m_removeAlphaFringing) RemoveAlphaFringing();
        if (m_buildMips) {
            // BuildMipChain returns at once unless this is set.
            m_levelsStale = true;
            BuildMipChain();
        }
    } else {
        m_loadFailure = "the file cannot be read";
        const uint64_t count = kPlaceholderSide * kPlaceholderSide;
        uint8_t* pixels = AllocBytes(count * 4);
        for (uint64_t i = 0; i < count; ++i) {
            pixels[i * 4 + 0] = 0xFF;
            pixels[i * 4 + 1] = 0x00;
            pixels[i * 4 + 2] = 0xFF;
            pixels[i * 4 + 3] = 0xFF;
        }
        SetLevel0(pixels, kPlaceholderSide, kPlaceholderSide, 4, ImageLevel::kByteArray);
        m_placeholder = true;
    }
    Changed();
    return kCallerFrees;
}

// Takes ownership of pixels, which are later freed as a kByteArray buffer like those from
// AllocBytes. They must not be the buffer level 0 already holds, because that is freed before the
// new pointer is stored.
void ImageAsset::SetPixels(uint8_t* pixels, int32_t width, int32_t height, int32_t channels) {
    if (m_levels[0].pixels) Unload();
    m_loadFailure.clear();
    SetLevel0(pixels, width, height, channels, ImageLevel::kByteArray);
    Changed();
    m_levelsStale = true;
}

void ImageAsset::Resize(int32_t width, int32_t height) {
    const ImageLevel& level = m_levels[0];
    const int32_t channels = level.channels;
    // The new buffer is made while the old pixels still exist, as it is computed from them. If
    // that fails, the image stays as it was.
    uint8_t* resized = ResizePixels(level.pixels, level.width, level.height, channels, width, height);
    if (!resized) return;
    if (m_levels[0].pixels) Unload();
    SetLevel0(resized, width, height, channels, ImageLevel::kByteArray);
    Changed();
    m_levelsStale = true;
    // Only three-channel pixels are converted; ExpandToRGBA leaves one and two channels alone.
    if (channels <= 3) ExpandToRGBA();
}

void ImageAsset::ExpandToRGBA() {
    const ImageLevel& level = m_levels[0];
    // A height of 0 is let through. The count is then 0, and the allocation below asks for at
    // least one byte.
    if (level.channels != 3 || !level.pixels || level.width < 1 || level.height < 0) return;
    const int32_t width = level.width, height = level.height;
    const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    uint8_t* out = AllocBytes(std::max<uint64_t>(count * 4, 1));
    const uint8_t* src = level.pixels;
    for (uint64_t i = 0; i < count; ++i) {
        out[i * 4 + 0] = src[i * 3 + 0];
        out[i * 4 + 1] = src[i * 3 + 1];
        out[i * 4 + 2] = src[i * 3 + 2];
        out[i * 4 + 3] = 0xFF;
    }
    // Frees the buffer src points to, so it must follow the copy loop. Width and height were
    // copied out beforehand.
    Unload();
    SetLevel0(out, width, height, 4, ImageLevel::kByteArray);
    Changed();
    m_levelsStale = true;
}

void ImageAsset::FlipVertically() {
    ImageLevel& level = m_levels[0];
    const uint64_t stride = LevelBytes(level.width, 1, level.channels);
    if (!level.pixels || stride == 0 || level.height < 2) return;
    std::vector<uint8_t> row(stride);
    // Swaps rows from the outside inwards and leaves the middle row of an odd height in place:
    // with 5 rows, 0 swaps with 4 and 1 with 3.
    for (int32_t top = 0, bottom = level.height - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = level.pixels + stride * static_cast<uint64_t>(top);
        uint8_t* b = level.pixels + stride * static_cast<uint64_t>(bottom);
        std::memcpy(row.data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, row.data(), stride);
    }
    Changed();
}

void ImageAsset::BuildMipChain() {
    if (!m_levelsStale) return;
    // The old levels are freed before the list shrinks, otherwise their buffers would be lost.
    for (size_t i = 1; i < m_levels.size(); ++i) FreeLevel(i);
    m_levels.resize(1);
    // A copy, not a reference: push_back below may move the list's storage.
    const ImageLevel base = m_levels[0];
    if (m_buildMips && base.pixels && base.width >= 6 && base.height >= 6) {
        // Sizes halve, rounding down, until a side is below 6. A 100 x 50 base gives 50 x 25, 25 x
        // 12, 12 x 6 and 6 x 3, then stops.
        while (m_levels.back().width >= 6 && m_levels.back().height >= 6) {
            const int32_t width = m_levels.back().width / 2, height = m_levels.back().height / 2;
            // Each level is filtered from the base instead of the level before it, so rounding and
            // blur do not add up along the chain.
            uint8_t* pixels = DownsamplePixels(base.pixels, base.width, base.height, base.channels, width, height);
            if (!pixels) break;
            ImageLevel level;
            level.width = width;
            level.height = height;
            level.channels = base.channels;
            level.pixels = pixels;
            level.owner = ImageLevel::kByteArray;
            m_levels.push_back(level);
        }
    }
    // Cleared even when no levels were built, so the next call returns early until the pixels are
    // marked as changed again.
    m_levelsStale = false;
}

// Gives fully transparent pixels the colour of nearby visible ones. The
// result equals repeated raster passes in which a transparent pixel takes the
// first visible neighbour (right, left, below, above), written in place.
// Instead of running those passes, the pass in which each pixel fills is found
// by a 0-1 breadth-first search: a left or upper neighbour fills it in the
// same pass, a right or lower one in the pass after; then pixels are filled in
// (pass, row, column) order from the first neighbour filled by then.
void ImageAsset::RemoveAlphaFringing() {
    const ImageLevel& level = m_levels[0];
    if (!level.pixels || level.width < 1 || level.height < 0 || level.channels != 4) return;
    const int64_t width = level.width, height = level.height;
    const int64_t count = width * height;
    // Pixel indices are kept as int32_t in the lists below, so a larger picture is left untouched.
    if (count == 0 || count > INT32_MAX) return;

    std::vector<uint32_t> words(static_cast<size_t>(count));
    std::memcpy(words.data(), level.pixels, static_cast<size_t>(count) * 4);

    constexpr int32_t kUnreached = INT32_MAX;
    // The pass in which each pixel gets its colour: 0 for visible ones. In a single row with only
    // the middle of five pixels visible, the result is 2 1 0 1 1: colour runs rightwards within
    // one pass but moves left one pixel per pass.
    std::vector<int32_t> pass(static_cast<size_t>(count));
    bool anyVisible = false, anyTransparent = false;
    for (int64_t i = 0; i < count; ++i) {
        const bool visible = (words[static_cast<size_t>(i)] & kAlphaMask) != 0;
        pass[static_cast<size_t>(i)] = visible ? 0 : kUnreached;
        anyVisible |= visible;
        anyTransparent |= !visible;
    }
    // Without a visible pixel there is no colour to spread, and without a transparent one nothing
    // to fill.
    if (!anyVisible || !anyTransparent) return;

    // Pass 1: transparent pixels next to a visible one.
    std::vector<int32_t> current, next;
    for (int64_t i = 0; i < count; ++i) {
        if (pass[static_cast<size_t>(i)] == 0) continue;
        const int64_t x = i % width, y = i / width;
        if ((x + 1 < width && pass[static_cast<size_t>(i + 1)] == 0) ||
            (x > 0 && pass[static_cast<size_t>(i - 1)] == 0) ||
            (y + 1 < height && pass[static_cast<size_t>(i + width)] == 0) ||
            (y > 0 && pass[static_cast<size_t>(i - width)] == 0)) {
            pass[static_cast<size_t>(i)] = 1;
            current.push_back(static_cast<int32_t>(i));
        }
    }
    int32_t maxPass = 1;
    for (int32_t p = 1; !current.empty(); ++p) {
        maxPass = p;
        // Same-pass finds go back onto this list, so it drains only when pass p is complete. Those
        // for the next pass wait in the other list, which keeps passes in rising order.
        while (!current.empty()) {
            const int64_t u = current.back();
            current.pop_back();
            if (pass[static_cast<size_t>(u)] != p) continue; // improved since it was listed
            const int64_t x = u % width, y = u / width;
            auto relax = [&](int64_t v, int32_t value, std::vector<int32_t>& list) {
                int32_t& pv = pass[static_cast<size_t>(v)];
                if (pv > value) {
                    pv = value;
                    list.push_back(static_cast<int32_t>(v));
                }
            };
            // u is the left / upper neighbour of these: same pass.
            if (x + 1 < width) relax(u + 1, p, current);
            if (y + 1 < height) relax(u + width, p, current);
            // u is the right / lower neighbour of these: next pass.
            if (x > 0) relax(u - 1, p + 1, next);
            if (y > 0) relax(u - width, p + 1, next);
        }
        current.swap(next);
    }

    // Counting sort by pass, keeping raster order within a pass.
    std::vector<int32_t> start(static_cast<size_t>(maxPass) + 2, 0);
    for (int64_t i = 0; i < count; ++i) {
        const int32_t p = pass[static_cast<size_t>(i)];
        // Counted one slot further on, so that after the running sum start[p] is the first
        // position of pass p and the last entry is the total. Three pixels of pass 1 and one of
        // pass 2 give starts 0 and 3 and a total of 4.
        if (p > 0 && p != kUnreached) ++start[static_cast<size_t>(p) + 1];
    }
    for (size_t p = 1; p < start.size(); ++p) start[p] += start[p - 1];
    std::vector<int32_t> order(static_cast<size_t>(start.back()));
    for (int64_t i = 0; i < count; ++i) {
        const int32_t p = pass[static_cast<size_t>(i)];
        if (p > 0 && p != kUnreached) order[static_cast<size_t>(start[static_cast<size_t>(p)]++)] = static_cast<int32_t>(i);
    }
    for (int32_t index : order) {
        const int64_t i = index;
        const int32_t p = pass[static_cast<size_t>(i)];
        const int64_t x = i % width, y = i / width;
        int64_t from = -1;
        // Right and lower neighbours of the same pass come later in raster order and are not
        // filled yet, so they need a smaller pass. Left and upper ones are already done, so an
        // equal pass will do. The order of the tests decides which colour wins.
        if (x + 1 < width && pass[static_cast<size_t>(i + 1)] < p) from = i + 1;
        else if (x > 0 && pass[static_cast<size_t>(i - 1)] <= p) from = i - 1;
        else if (y + 1 < height && pass[static_cast<size_t>(i + width)] < p) from = i + width;
        else if (y > 0 && pass[static_cast<size_t>(i - width)] <= p) from = i - width;
        // Only the colour is taken over; alpha stays 0, so the pixel remains invisible.
        if (from >= 0) words[static_cast<size_t>(i)] = words[static_cast<size_t>(from)] & kColorMask;
    }
    std::memcpy(level.pixels, words.data(), static_cast<size_t>(count) * 4);
}

// Makes the connected area of similar colour around a pixel transparent and softens its border.
// Alpha is ignored when comparing, so parts cleared earlier still count as background. A start
// outside the image, or pixels without four channels, change nothing.
void ImageAsset::ClearSimilarRegion(int32_t column, int32_t row, float tolerance) {
    const ImageLevel& level = m_levels[0];
    if (!level.pixels || level.channels != 4 || column < 0 || row < 0 || column >= level.width ||
        row >= level.height)
        return;
    const int64_t width = level.width, height = level.height;
    const int64_t count = width * height;
    uint8_t* bytes = level.pixels;
    // Pixels are copied in and out with memcpy, which needs neither alignment nor a uint32_t
    // object behind the byte pointer.
    auto load = [bytes](int64_t i) {
        uint32_t w;
        std::memcpy(&w, bytes + i * 4, 4);
        return w;
    };
    auto store = [bytes](int64_t i, uint32_t w) { std::memcpy(bytes + i * 4, &w, 4); };

    const uint32_t target = load(row * width + column) & kColorMask;
    // What a colour is to the start colour: 0 inside the tolerance, 1 inside
    // four times it, 2 beyond. The same tests as ColorsMatch, asked once per
    // colour of a small direct-mapped cache: a background is mostly one.
    const LabColor targetLab = RgbToLab(float(target & 0xFF), float((target >> 8) & 0xFF), float((target >> 16) & 0xFF));
    const float wide = 4.0f * tolerance;
    constexpr size_t kCacheSize = 4096;
    // Colours looked up here have a zero top byte, so this filler never equals one and an unused
    // slot cannot give a false hit.
    std::vector<uint32_t> cachedColor(kCacheSize, 0xFFFFFFFFu);
    std::vector<uint8_t> cachedClass(kCacheSize, 0);
    auto classOf = [&](uint32_t g) -> uint8_t {
        if (g == target) return 0;
        // A multiplicative hash: the top 12 bits of the 32-bit product choose one of the 4096
        // slots. Colours that collide overwrite each other, which costs a new calculation but
        // never a wrong class.
        const size_t slot = ((g * 2654435761u) >> 20) & (kCacheSize - 1);
        if (cachedColor[slot] == g) return cachedClass[slot];
        uint8_t c = 2;
        if (tolerance > 0.0f || wide > 0.0f) {
            const float d = ColorDifference(targetLab, RgbToLab(float(g & 0xFF), float((g >> 8) & 0xFF),
                                                                float((g >> 16) & 0xFF)));
            c = tolerance > 0.0f && tolerance > d ? 0 : wide > 0.0f && wide > d ? 1 : 2;
        }
        cachedColor[slot] = g;
        cachedClass[slot] = c;
        return c;
    };
    // The region is the 4-connected area of matching colours around the
    // start; its border, the other pixels next to it. Spans of a row are
    // marked when they are pushed, so each pixel enters the stack at most
    // once; a border pixel's change is the same however often it is met.
    // One bit per pixel: on a large image the map stays in cache.
    std::vector<uint64_t> regionBits(static_cast<size_t>((count + 63) / 64), 0);
    auto inRegion = [&](int64_t i) { return (regionBits[static_cast<size_t>(i >> 6)] >> (i & 63)) & 1u; };
    auto mark = [&](int64_t i) { regionBits[static_cast<size_t>(i >> 6)] |= uint64_t{1} << (i & 63); };
    // Softens a pixel that touches the region. One of class 1 becomes fully transparent, another
    // keeps at most alpha 0x44, so 0xFF drops to 0x44 and 0x10 stays. The colour bits are kept, so
    // the pixel's class is the same when it is met again.
    auto border = [&](int64_t i) {
        const uint32_t word = load(i);
        const uint32_t g = word & kColorMask;
        if (classOf(g) == 1) {
            store(i, g);
        } else {
            // Never more opaque than it was: an earlier clear stays clear.
            const uint32_t alpha = std::min<uint32_t>(word >> 24, 0x44u);
            store(i, g | (alpha << 24));
        }
    };
    auto matches = [&](int64_t i) { return classOf(load(i) & kColorMask) == 0; };
    struct Span {
        int64_t y, x0, x1;
    };
    std::vector<Span> stack;
    // Grows the matching run through (x, y) both ways, clears and marks it,
    // meets the pixels at its two ends and pushes it.
    auto fillSpan = [&](int64_t x, int64_t y) {
        const int64_t rowStart = y * width;
        int64_t x0 = x, x1 = x;
        while (x0 > 0 && !inRegion(rowStart + x0 - 1) && matches(rowStart + x0 - 1)) --x0;
        while (x1 + 1 < width && !inRegion(rowStart + x1 + 1) && matches(rowStart + x1 + 1)) ++x1;
        for (int64_t i = rowStart + x0; i <= rowStart + x1; ++i) {
            mark(i);
            store(i, load(i) & kColorMask);
        }
        if (x0 > 0 && !inRegion(rowStart + x0 - 1)) border(rowStart + x0 - 1);
        if (x1 + 1 < width && !inRegion(rowStart + x1 + 1)) border(rowStart + x1 + 1);
        stack.push_back({y, x0, x1});
        // The end of the run lets the caller's scan skip what was just filled.
        return x1;
    };
    // No match test is needed for the start: its colour is the target itself, which is class 0
    // even at tolerance 0.
    fillSpan(column, row);
    while (!stack.empty()) {
        const Span span = stack.back();
        stack.pop_back();
        // The row the span was reached from is scanned too, because a run may be wider than its
        // parent. If columns 3 to 5 lead to a run over 1 to 9, columns 1, 2 and 6 to 9 of the
        // first row still have to be looked at.
        for (const int64_t ny : {span.y - 1, span.y + 1}) {
            if (ny < 0 || ny >= height) continue;
            const int64_t rowStart = ny * width;
            for (int64_t x = span.x0; x <= span.x1; ++x) {
                const int64_t i = rowStart + x;
                if (inRegion(i)) continue;
                if (matches(i)) x = fillSpan(x, ny);
                else border(i);
            }
        }
    }
    Changed();
}

namespace {

// As WebPEncodeRGB(A) encodes, lossy at kWebPQuality, but given up as soon
// as the end of the process is asked for: a large picture takes seconds.
bool EncodeWebP(const uint8_t* pixels, int32_t width, int32_t height, int channels, WebPMemoryWriter* out) {
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, kWebPQuality) || !WebPPictureInit(&picture)) return false;
    picture.use_argb = 0;
    picture.width = width;
    picture.height = height;
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = out;
    // Returning 0 makes libwebp stop, and WebPEncode then reports failure.
    picture.progress_hook = [](int, const WebPPicture*) { return ProcessEndAsked() ? 0 : 1; };
    const bool ok = !ProcessEndAsked() &&
                    (channels == 3 ? WebPPictureImportRGB(&picture, pixels, width * 3)
                                   : WebPPictureImportRGBA(&picture, pixels, width * 4)) &&
                    WebPEncode(&config, &picture);
    // Frees the picture's own planes on success and failure alike, but not the encoded bytes held
    // by the writer.
    WebPPictureFree(&picture);
    return ok;
}

} // namespace

void ImageAsset::EncodePNG(uint8_t*& outBytes, uint64_t& outSize) const {
    // Set first, so that every early return leaves null and 0, which is how a failure shows.
    outBytes = nullptr;
    outSize = 0;
    const ImageLevel& level = m_levels[0];
    if (!level.pixels || LevelBytes(level.width, level.height, level.channels) == 0) return;
    std::vector<uint8_t> out;
    if (!stbi_write_png_to_func(AppendToByteVector, &out, level.width, level.height, level.channels, level.pixels,
                                level.width * level.channels))
        return;
    CopyToByteArray(out.data(), out.size(), outBytes, outSize);
}

// Works like EncodePNG, but JPEG has no alpha, and stb_image_write ignores that channel.
void ImageAsset::EncodeJPEG(uint8_t*& outBytes, uint64_t& outSize, int quality) const {
    outBytes = nullptr;
    outSize = 0;
    const ImageLevel& level = m_levels[0];
    if (!level.pixels || LevelBytes(level.width, level.height, level.channels) == 0) return;
    std::vector<uint8_t> out;
    if (!stbi_write_jpg_to_func(AppendToByteVector, &out, level.width, level.height, level.channels, level.pixels,
                                quality))
        return;
    CopyToByteArray(out.data(), out.size(), outBytes, outSize);
}

// The return value tells whose buffer outBytes is, not whether encoding worked. True means it is
// level 0's own raw pixels, which the caller must not free; false means a separate copy, or null
// if nothing could be encoded.
bool ImageAsset::Encode(uint8_t*& outBytes, uint64_t& outSize, bool forExport) {
    const ImageLevel& level = m_levels[0];
    outBytes = level.pixels;
    outSize = LevelBytes(level.width, level.height, level.channels);
    if (!forExport) return true;
    outBytes = nullptr;
    outSize = 0;
    if (!level.pixels) return false;

    const uint8_t* pixels = level.pixels;
    int32_t width = level.width, height = level.height;
    uint8_t* resized = nullptr;
    const int32_t limit = g_exportTextureLimit ? g_exportTextureLimit(GetPool()) : 0;
    if (limit > 0 && (width > limit || height > limit)) {
        // The longer side is brought down to the limit and the shape is kept: 4096 x 1024 at a
        // limit of 1024 becomes 1024 x 256. A very thin picture would round to 0, so each side is
        // at least 1.
        const double scale = static_cast<double>(limit) / std::max(width, height);
        const int32_t newWidth = std::max(1, static_cast<int32_t>(width * scale));
        const int32_t newHeight = std::max(1, static_cast<int32_t>(height * scale));
        resized = ResizePixels(pixels, width, height, level.channels, newWidth, newHeight);
        // If resizing fails, the picture is exported at its full size. Level 0 is unchanged either
        // way.
        if (resized) {
            pixels = resized;
            width = newWidth;
            height = newHeight;
        }
    }

    // The WebP import handles only RGB and RGBA, so other channel counts are written as PNG.
    if (level.channels == 3 || level.channels == 4) {
        WebPMemoryWriter written;
        WebPMemoryWriterInit(&written);
        if (EncodeWebP(pixels, width, height, level.channels, &written))
            CopyToByteArray(written.mem, written.size, outBytes, outSize);
        // Releases libwebp's buffer after the copy, including partial output from an encode that
        // was given up.
        WebPMemoryWriterClear(&written);
    } else {
        std::vector<uint8_t> out;
        if (stbi_write_png_to_func(AppendToByteVector, &out, width, height, level.channels, pixels,
                                   width * level.channels))
            CopyToByteArray(out.data(), out.size(), outBytes, outSize);
    }
    if (resized) FreeBytes(resized);
    return false;
}

void ImageAsset::SetExportTextureLimit(ExportTextureLimit limit) { g_exportTextureLimit = limit; }

} // namespace PL
