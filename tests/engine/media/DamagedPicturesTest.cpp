// Damaged and unusual picture files through the image reader, as assets and
// as the shell's thumbnails read them: each is refused or read as it should
// be, and in the sanitizer build none makes the reader touch memory outside
// its buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/media/ImageAsset.h"
#include "engine/media/ImageFile.h"
#include "support/LogCapture.h"
#include "support/PictureFiles.h"

using namespace PL;
using namespace PL::pictures;

namespace {

Handle<ImageAsset> Load(const char* name, const std::vector<uint8_t>& file) {
    Handle<ImageAsset> image = NewObject<ImageAsset>(0);
    image->SetName(name);
    image->SetBuildMips(true);
    image->SetRemoveAlphaFringing(true);
    // Exactly the file's bytes, so that a read past them is seen.
    uint8_t* bytes = AllocBytes(file.size());
    if (!file.empty()) std::memcpy(bytes, file.data(), file.size());
    EXPECT_EQ(image->Decode(bytes, static_cast<uint32_t>(file.size())), Asset::kCallerFrees);
    FreeBytes(bytes);
    return image;
}

std::string Logged() {
    std::string all;
    for (const std::string& line : test::LogCapture::Texts()) all += line + "\n";
    return all;
}

// The pixels the reader makes of the bytes; empty when it refuses them.
std::vector<uint8_t> Pixels(const std::vector<uint8_t>& file, int32_t* width = nullptr, int32_t* height = nullptr) {
    DecodedImage decoded = DecodeImageFile(file.data(), file.size());
    std::vector<uint8_t> out;
    if (decoded.pixels) {
        EXPECT_EQ(decoded.status, DecodedImage::kDecoded);
        out.assign(decoded.pixels, decoded.pixels + static_cast<size_t>(decoded.width) * decoded.height * 4);
    } else {
        EXPECT_NE(decoded.status, DecodedImage::kDecoded);
    }
    if (width) *width = decoded.width;
    if (height) *height = decoded.height;
    FreeDecodedImage(decoded);
    return out;
}

} // namespace

TEST(DamagedPictures, EachIsRefusedOrReadAsItsRowSays) {
    const test::LogCapture log;
    const std::vector<std::string>& logged = test::LogCapture::Texts();
    for (const DamagedPicture& row : DamagedPictures()) {
        SCOPED_TRACE(row.name);
        test::LogCapture::Texts().clear();
        Handle<ImageAsset> image = Load(row.name, row.bytes);
        int32_t width = 0, height = 0;
        const std::vector<uint8_t> pixels = Pixels(row.bytes, &width, &height);
        switch (row.expect) {
        case DamagedPicture::kRefused: {
            EXPECT_FALSE(image->IsLoaded());
            EXPECT_EQ(image->GetWidth(), 0);
            EXPECT_TRUE(pixels.empty());
            ASSERT_EQ(logged.size(), 1u) << Logged();
            EXPECT_NE(logged[0].find(std::string("\"") + row.name + "\" cannot be decoded: "), std::string::npos)
                << logged[0];
            if (row.reason) {
                EXPECT_NE(logged[0].find(row.reason), std::string::npos) << logged[0];
            }
            break;
        }
        case DamagedPicture::kMidGrey: {
            ASSERT_TRUE(image->IsLoaded()) << Logged();
            EXPECT_EQ(image->GetWidth(), 8);
            EXPECT_EQ(image->GetHeight(), 8);
            EXPECT_GT(image->GetLevels().size(), 1u) << "its mips were built";
            ASSERT_EQ(pixels.size(), 8u * 8u * 4u);
            const ImageLevel& level = image->GetLevel(0);
            ASSERT_EQ(level.channels, 4);
            EXPECT_EQ(std::vector<uint8_t>(level.pixels, level.pixels + pixels.size()), pixels);
            for (size_t i = 0; i < pixels.size(); i += 4) {
                SCOPED_TRACE(i / 4);
                ASSERT_EQ(pixels[i + 0], 128);
                ASSERT_EQ(pixels[i + 1], 128);
                ASSERT_EQ(pixels[i + 2], 128);
                ASSERT_EQ(pixels[i + 3], 255);
            }
            EXPECT_TRUE(logged.empty()) << Logged();
            break;
        }
        case DamagedPicture::kAsSeed: {
            ASSERT_TRUE(image->IsLoaded()) << Logged();
            const std::vector<uint8_t> seed = Pixels(Seed(row.seed));
            ASSERT_FALSE(seed.empty());
            EXPECT_EQ(pixels, seed);
            break;
        }
        }
    }
}

// However a file of any format is cut short, it is refused, or it loads
// with exactly the pixels of the whole file (where what was cut off held
// none): never with pixels it did not hold.
TEST(DamagedPictures, EveryCutOfEverySeedIsRefusedOrShowsOnlyTheWholeFilesPixels) {
    const std::vector<std::string> names = SeedNames();
    ASSERT_GE(names.size(), 10u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> whole = Seed(name);
        int32_t width = 0, height = 0;
        const std::vector<uint8_t> pixels = Pixels(whole, &width, &height);
        ASSERT_FALSE(pixels.empty()) << "every seed reads whole";
        size_t refused = 0;
        for (size_t keep = 1; keep < whole.size(); ++keep) {
            SCOPED_TRACE(keep);
            const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(keep));
            int32_t cutWidth = 0, cutHeight = 0;
            const std::vector<uint8_t> cutPixels = Pixels(cut, &cutWidth, &cutHeight);
            if (cutPixels.empty()) {
                ++refused;
                continue;
            }
            ASSERT_EQ(cutWidth, width);
            ASSERT_EQ(cutHeight, height);
            ASSERT_EQ(cutPixels, pixels);
        }
        // Most cuts lose pixels: all but the last few bytes are refused.
        EXPECT_GE(refused + 16, whole.size() - 1);
    }
}
