// Thumbnails: the box rule, the decode on real PNG files, and the workers'
// results becoming textures through the client's frames.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ImageTestSupport.h"
#include "support/PictureFiles.h"
#include "support/Patience.h"
#include "support/PipeDeadline.h"
#include "support/TempDir.h"
#include "FakeDesktop.h"
#include "TestPaths.h"
#include "editor/core/Commands.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/UiProbe.h"
#include "engine/core/AppRoot.h"
#include "engine/core/FileSystem_Base.h"
#include "engine/gpu/GpuTestHooks.h"
#include "engine/media/ImageFile.h"
#include "platform/os/Panels.h"
#include "platform/os/PlatformLayer_Fake.h"
#include "platform/shell/AppDelegate.h"
#include "platform/shell/EditorClient_Linux.h"
#include "platform/shell/Thumbnails.h"

namespace PL {
namespace {

const uint8_t kRed[4] = {255, 0, 0, 255};

TEST(ThumbnailBox, FitsKeepingTheAspect) {
    const struct {
        int32_t w, h, boxW, boxH, outW, outH;
    } rows[] = {
        {512, 256, 128, 128, 128, 64}, {256, 512, 128, 128, 64, 128}, {100, 50, 128, 128, 100, 50},
        {1000, 3, 128, 128, 128, 1},   {3, 1000, 128, 128, 1, 128},   {640, 480, -1, -1, 640, 480},
        {300, 200, 0, 100, 150, 100},
    };
    for (const auto& row : rows) {
        const ThumbnailSize size = FitThumbnail(row.w, row.h, row.boxW, row.boxH);
        EXPECT_EQ(size.width, row.outW) << row.w << "x" << row.h;
        EXPECT_EQ(size.height, row.outH) << row.w << "x" << row.h;
    }
}

TEST(ThumbnailDecode, ShrinksIntoTheBoxAndRefusesWhatIsNotAnImage) {
    TempDir dir;
    ASSERT_TRUE(WriteSolidPng(dir / "wide.png", 512, 256, kRed));
    FinishedThumbnail wide = DecodeThumbnail(dir / "wide.png", 128, 128);
    ASSERT_TRUE(wide.pixels);
    EXPECT_EQ(wide.width, 128);
    EXPECT_EQ(wide.height, 64);
    EXPECT_EQ(wide.byteCount, 128u * 64u * 4u);
    EXPECT_EQ(wide.format, 0);
    EXPECT_EQ(wide.pixels[0], 255);
    EXPECT_EQ(wide.pixels[1], 0);
    EXPECT_EQ(wide.pixels[3], 255);

    const std::vector<uint8_t> png = ReadBytes(dir / "wide.png");
    ASSERT_TRUE(WriteBytes(dir / "cut.png", png.data(), png.size() / 3));
    ASSERT_TRUE(WriteBytes(dir / "empty.png", "", 0));
    ASSERT_TRUE(WriteBytes(dir / "text.png", "not an image", 12));
    for (const char* name : {"cut.png", "empty.png", "text.png", "missing.png"})
        EXPECT_FALSE(DecodeThumbnail(dir / name, 128, 128).pixels) << name;
}

// A picture the engine would refuse to load for its size is not previewed
// either: the header is read, nothing is decoded, and the file keeps its
// kind's icon.
TEST(ThumbnailDecode, PicturesOverTheImageLimitsAreNotDecoded) {
    TempDir dir;
    // A PNG whose header declares 30,000 x 30,000 grey pixels (900 M).
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                0, 0, 0x75, 0x30, 0, 0, 0x75, 0x30, 8, 0, 0, 0, 0};
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 12; i < png.size(); ++i) {
        crc ^= png[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc = ~crc;
    for (int s = 24; s >= 0; s -= 8) png.push_back(uint8_t(crc >> s));
    // A GIF whose screen is 11,050 x 11,050 (122 M) with one 1 x 1 frame.
    const std::vector<uint8_t> gif = {'G',  'I',  'F',  '8',  '9',  'a',  0x2A, 0x2B, 0x2A, 0x2B, 0x80, 0,
                                      0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0x2C, 0,    0,    0,    0,
                                      1,    0,    1,    0,    0,    0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    ASSERT_TRUE(WriteBytes(dir / "huge.png", png.data(), png.size()));
    ASSERT_TRUE(WriteBytes(dir / "screen.gif", gif.data(), gif.size()));
    for (const char* name : {"huge.png", "screen.gif"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = ReadBytes(dir / name);
        int32_t width = 0, height = 0;
        ASSERT_TRUE(ReadImageFileSize(bytes.data(), bytes.size(), width, height));
        EXPECT_GT(int64_t{width} * height, ImageAsset::kMaxDecodePixels);
        EXPECT_FALSE(DecodeThumbnail(dir / name, 128, 128).pixels);
    }
}

// The image reader's damaged pictures as the Project pane's workers read
// them: by their content, whatever their names say.
TEST(ThumbnailDecode, DamagedPicturesAreRefusedOrPreviewedAsTheirRowsSay) {
    using pictures::DamagedPicture;
    TempDir dir;
    for (const DamagedPicture& row : pictures::DamagedPictures()) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(WriteBytes(dir / row.name, row.bytes.data(), row.bytes.size()));
        const FinishedThumbnail thumbnail = DecodeThumbnail(dir / row.name, 4, 4);
        switch (row.expect) {
        case DamagedPicture::kRefused: EXPECT_FALSE(thumbnail.pixels); break;
        case DamagedPicture::kMidGrey:
            ASSERT_TRUE(thumbnail.pixels);
            ASSERT_EQ(thumbnail.width, 4);
            ASSERT_EQ(thumbnail.height, 4);
            for (uint64_t i = 0; i < thumbnail.byteCount; ++i)
                ASSERT_NEAR(thumbnail.pixels[i], i % 4 == 3 ? 255 : 128, 1) << i;
            break;
        case DamagedPicture::kAsSeed: {
            ASSERT_TRUE(thumbnail.pixels);
            const FinishedThumbnail seed = DecodeThumbnail(pictures::SeedFolder() + row.seed, 4, 4);
            ASSERT_TRUE(seed.pixels);
            ASSERT_EQ(thumbnail.byteCount, seed.byteCount);
            EXPECT_EQ(std::memcmp(thumbnail.pixels.get(), seed.pixels.get(), seed.byteCount), 0);
            break;
        }
        }
    }
}

// The client on the fake desktop, with a project folder of PNG files.
class ThumbnailClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::PrepareFakeDesktop(fake, dir / "config/", dir / "data/");
        client.SetPlatform(&fake);
        client.SetPanels(&panels);
        ASSERT_TRUE(client.Init(nullptr, nullptr));
    }
    void TearDown() override {
        AppDelegate::Shared().WillTerminate();
        client.SetPanels(nullptr);
        UnregisterAppRoot(0);
        AppDelegate::Shared().Reset();
    }
    // A project folder "name" holding count red PNGs.
    std::string MakeProject(const std::string& name, int count) {
        const std::string folder = dir / name;
        std::filesystem::create_directories(folder);
        GetEditorAppRoot(true);
        EXPECT_TRUE(Project_save((folder + "/" + name + ".plp").c_str()));
        for (int i = 0; i < count; ++i) EXPECT_TRUE(WriteSolidPng(folder + "/p" + std::to_string(i) + ".png", 24, 16, kRed));
        return folder;
    }
    void RequestPreviews() { EditorUI::Get().projectTree->RequestPreview(&LoadThumbnailAsync); }
    // Until the workers are done and every finished thumbnail is uploaded.
    void Settle(int frames = 3) {
        client.GetThumbnailPool().WaitIdle();
        for (int i = 0; i < frames; ++i) client.Frame();
    }
    std::shared_ptr<FileDesc> Item(const std::string& name) {
        for (const auto& child : EditorUI::Get().projectTree->children)
            if (child->name == name) return std::dynamic_pointer_cast<FileDesc>(child);
        return nullptr;
    }

    TempDir dir;
    PlatformLayer_Fake fake;
    Panels_Fake panels;
    EditorClient_Linux& client = EditorClient_Linux::Get();
};

TEST_F(ThumbnailClientTest, OnlyLowerCasePngGetsAPreviewAndEachItemDecodesOnce) {
    const std::string folder = MakeProject("Demo", 0);
    ASSERT_TRUE(WriteSolidPng(folder + "/IMG.PNG", 8, 8, kRed));
    ASSERT_TRUE(WriteSolidPng(folder + "/img.png", 8, 8, kRed));
    ASSERT_TRUE(WriteBytes(folder + "/bad.png", "broken", 6));
    client.OpenProjectFolder(folder);
    Settle(6); // the pane asks for the previews it shows
    EXPECT_NE(Item("img.png")->thumbnailTexture, FileDesc::kNoTexture);
    EXPECT_EQ(Item("img.png")->thumbnailLoading, 0);
    EXPECT_EQ(Item("IMG.PNG")->thumbnailTexture, FileDesc::kNoTexture);
    EXPECT_EQ(Item("IMG.PNG")->thumbnailLoading, 0) << "never asked";
    // A corrupt file stays loading and is not tried again.
    EXPECT_EQ(Item("bad.png")->thumbnailLoading, 1);
    EXPECT_EQ(Item("bad.png")->thumbnailTexture, FileDesc::kNoTexture);
    const uint32_t before = gpu::test::liveTextureCount();
    RequestPreviews();
    EXPECT_EQ(client.GetThumbnailPool().GetPendingCount(), 0u);
    Settle();
    EXPECT_EQ(gpu::test::liveTextureCount(), before);

    // Asked twice before the result: one decode, one texture.
    auto item = std::make_shared<FileDesc>();
    item->name = "img.png";
    item->extension = "png";
    item->path = folder + "/img.png";
    LoadThumbnailAsync(item, 128, 128);
    LoadThumbnailAsync(item, 128, 128);
    Settle();
    EXPECT_NE(item->thumbnailTexture, FileDesc::kNoTexture);
    EXPECT_EQ(gpu::test::liveTextureCount(), before + 1);
    item.reset(); // a freed item takes its texture with it
    client.Frame();
    EXPECT_EQ(gpu::test::liveTextureCount(), before);
}

// A pipe or a socket named as a PNG in the project: the workers refuse it
// at once and keep previewing the pictures beside it.
TEST_F(ThumbnailClientTest, APipeOrASocketNamedAsAPictureHoldsNoWorker) {
    const std::string folder = MakeProject("Demo", 1);
    const std::string pipe = folder + "/pipe.png", socket = folder + "/socket.png";
    ASSERT_TRUE(test::MakeOtherKind(pipe, test::OtherKind::kPipe));
    ASSERT_TRUE(test::MakeOtherKind(socket, test::OtherKind::kSocket));
    const bool ended = test::EndsWithin({pipe}, [&] {
        client.OpenProjectFolder(folder);
        Settle(6);
        RequestPreviews();
        Settle();
        EXPECT_FALSE(DecodeThumbnail(pipe, 128, 128).pixels);
    });
    ASSERT_TRUE(ended) << "a worker waited on the pipe";
    ASSERT_NE(Item("pipe.png"), nullptr);
    ASSERT_NE(Item("socket.png"), nullptr);
    EXPECT_EQ(Item("pipe.png")->thumbnailTexture, FileDesc::kNoTexture);
    EXPECT_EQ(Item("socket.png")->thumbnailTexture, FileDesc::kNoTexture);
    EXPECT_NE(Item("p0.png")->thumbnailTexture, FileDesc::kNoTexture);
}

// A 16-bit grey map named as a PNG, lying in the project folder: the
// workers preview it whole, and only its header, 19 bytes, not at all.
TEST_F(ThumbnailClientTest, SixteenBitGreyMapsInTheProjectFolderArePreviewedOrRefusedByContent) {
    const std::string folder = MakeProject("Demo", 0);
    const std::vector<uint8_t> header = pictures::Text("P5\n4096 4096\n65535\n");
    ASSERT_EQ(header.size(), 19u);
    const std::vector<uint8_t> grey = pictures::NetpbmMap('5', 8, 65535, 0x8080);
    ASSERT_TRUE(WriteBytes(folder + "/header.png", header.data(), header.size()));
    ASSERT_TRUE(WriteBytes(folder + "/grey.png", grey.data(), grey.size()));
    client.OpenProjectFolder(folder);
    Settle(6);
    ASSERT_NE(Item("header.png"), nullptr);
    EXPECT_EQ(Item("header.png")->thumbnailTexture, FileDesc::kNoTexture);
    EXPECT_EQ(Item("header.png")->thumbnailLoading, 1) << "asked once, and not again";
    ASSERT_NE(Item("grey.png"), nullptr);
    EXPECT_NE(Item("grey.png")->thumbnailTexture, FileDesc::kNoTexture);
}

TEST_F(ThumbnailClientTest, AnUndecodablePictureHasNoTextureAndNoSize) {
    ASSERT_TRUE(WriteBytes(dir / "bad.png", "broken", 6));
    auto item = std::make_shared<FileDesc>();
    item->name = "bad.png";
    item->path = dir / "bad.png";
    const TextureRecord none = LoadPicture(item, -1, -1);
    EXPECT_EQ(none.texture, 0xFFFF);
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);
    ASSERT_TRUE(WriteSolidPng(dir / "good.png", 300, 150, kRed));
    item->path = dir / "good.png";
    const TextureRecord good = LoadPicture(item, 128, 128);
    EXPECT_NE(good.texture, 0xFFFF);
    EXPECT_EQ(good.width, 128);
    EXPECT_EQ(good.height, 64);
    gpu::destroy(gpu::TextureHandle{good.texture});
}

TEST_F(ThumbnailClientTest, ReplacedListingsLeakNoTextures) {
    const std::string many = MakeProject("Many", 50);
    // Few enough rows that the Project pane shows them all under the panes below it.
    const std::string demo = MakeProject("Demo", 12);
    client.OpenProjectFolder(demo);
    Settle(18); // one upload a frame
    const uint32_t oneTree = gpu::test::liveTextureCount(); // with the 12 previews

    client.OpenProjectFolder(many);
    RequestPreviews(); // 50 decodes queued
    client.OpenProjectFolder(demo);
    for (int rescan = 0; rescan < 100; ++rescan) {
        EditorUI::Get().callbacks.refreshProjectListing();
        RequestPreviews();
        if (rescan % 10 == 9) Settle(1); // some listings get their textures before they go
    }
    Settle(17);
    size_t shown = 0;
    for (const auto& child : EditorUI::Get().projectTree->children)
        if (auto file = std::dynamic_pointer_cast<FileDesc>(child); file && file->thumbnailTexture != FileDesc::kNoTexture)
            ++shown;
    EXPECT_EQ(shown, 12u);
    EXPECT_EQ(gpu::test::liveTextureCount(), oneTree) << "one listing's worth";
}

} // namespace
} // namespace PL

namespace PL {
namespace {

// A desktop drop over the Project pane's empty region, all the way through
// the real client: copied into the project root, seen by the watch, listed,
// and its preview arrives.
TEST_F(ThumbnailClientTest, ADroppedPngIsCopiedListedAndPreviewed) {
    using F = PlatformLayer_Fake;
    const std::string folder = MakeProject("Demo", 2);
    std::filesystem::create_directories(dir / "desk");
    ASSERT_TRUE(WriteSolidPng(dir / "desk/red.png", 64, 64, kRed));
    client.OpenProjectFolder(folder);
    UiProbe::Enable(true);
    Settle(4);
    const UiProbeItem* area = UiProbe::Find("Project/root");
    ASSERT_NE(area, nullptr) << "the empty region below the rows";
    fake.hasPointer = true;
    fake.pointerX = area->rect.GetCenter().x;
    fake.pointerY = area->rect.GetCenter().y;
    fake.Push(F::Drop(PlatformEvent::kDropBegin));
    fake.Push(F::Drop(PlatformEvent::kDropFile, dir / "desk/red.png"));
    fake.Push(F::Drop(PlatformEvent::kDropComplete));
    Settle(4);
    EXPECT_TRUE(std::filesystem::exists(folder + "/red.png")) << "copied without a further click";
    EXPECT_FALSE(EditorUI::Get().filesDropped);
    EXPECT_EQ(Item("red.png"), nullptr) << "listed only once the watch's batch is due";
    fake.now += FolderWatch::kLatency;
    Settle(4);
    ASSERT_NE(Item("red.png"), nullptr);
    EXPECT_NE(Item("red.png")->thumbnailTexture, FileDesc::kNoTexture);
    EXPECT_NE(UiProbe::Find("Project/red.png#preview"), nullptr);
    UiProbe::Enable(false);
}

} // namespace
} // namespace PL

namespace PL {
namespace {

// A picture replaced on disk while the editor rests: the rescan's rows get
// their previews with no input at all, each arrival waking the editor, and
// the editor draws on after the last one as after any delivered work, so
// the preview reaches the screen (a frame's picture shows a frame later).
TEST_F(ThumbnailClientTest, PreviewsComeBackAfterAPictureIsReplacedWhileResting) {
    const std::string folder = MakeProject("Demo", 2);
    client.OpenProjectFolder(folder);
    Settle(6);
    ASSERT_NE(Item("p0.png")->thumbnailTexture, FileDesc::kNoTexture);
    ASSERT_NE(Item("p1.png")->thumbnailTexture, FileDesc::kNoTexture);
    for (int i = 0; i < 50 && client.NeedsFrame(); ++i) client.Step();
    ASSERT_FALSE(client.NeedsFrame()) << "at rest";
    fake.realWaits = true;
    const uint8_t blue[4] = {0, 0, 255, 255};
    const std::shared_ptr<FileDesc> before = Item("p1.png");
    ASSERT_TRUE(WriteSolidPng(folder + "/p0.png.part", 24, 16, blue));
    std::filesystem::rename(folder + "/p0.png.part", folder + "/p0.png");
    auto previewed = [&] {
        for (const char* name : {"p0.png", "p1.png"}) {
            const std::shared_ptr<FileDesc> item = Item(name);
            if (!item || item == before || item->thumbnailTexture == FileDesc::kNoTexture) return false;
        }
        return true;
    };
    const auto start = std::chrono::steady_clock::now();
    uint64_t lastPreview = 0; // the frame that made the last one
    while (std::chrono::steady_clock::now() - start < test::kPatience) {
        ASSERT_TRUE(client.Step());
        if (!lastPreview && previewed()) lastPreview = client.GetFramesDrawn();
        if (lastPreview && !client.NeedsFrame()) break;
    }
    fake.realWaits = false;
    ASSERT_NE(lastPreview, 0u) << "the rescanned rows got their previews";
    EXPECT_GE(client.GetFramesDrawn() - lastPreview, uint64_t(EditorClient_Linux::kSettleFrames))
        << "frames drawn after the last preview came";
}

} // namespace
} // namespace PL
