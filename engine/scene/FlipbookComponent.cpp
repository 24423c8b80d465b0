/*
 * Imports a list of images as frames encoded each against the one before, and plays them by
 * decoding into a single display image. The loader job does the import: Begin takes file 0, each
 * Step one more, and Finish closes it. The component starts the job in StartLoad and takes the
 * result over in PollLoad. Since a frame builds on the pixels already in the display, playback
 * runs in order from frame 0. Write and Read keep the encoded frames in an archive, and Read
 * imports the files again when it has no usable frames.
 */
#include "engine/scene/FlipbookComponent.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/HostHooks.h"
#include "engine/core/JobManager.h"
#include "engine/core/Log.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/ImageAsset.h"
#include "engine/scene/ComponentChunks.h"

namespace PL {

namespace {

constexpr uint32_t kNameField = FourCC("FBNM");
constexpr uint32_t kRateField = FourCC("FBSP");
constexpr uint32_t kToleranceField = FourCC("FBTR");
constexpr uint32_t kLoopField = FourCC("FBLP");
constexpr uint32_t kFrameStatsField = FourCC("FBFS");
constexpr uint32_t kCompressionStatsField = FourCC("FBCS");

// WriteFields and SetFields address values by their position here, 0 to 5, so a moved or inserted
// row means changing both, and the count in the descriptor as well.
const FieldDescriptor kFields[] = {
    MakeField(kNameField, "First file", FieldKind::LABEL),
    MakeField(kRateField, "Frames per second", FieldKind::FLOAT),
    MakeField(kToleranceField, "Compression tolerance", FieldKind::FLOAT),
    MakeField(kLoopField, "Loop", FieldKind::BOOLEAN),
    MakeField(kFrameStatsField, "Frame stats", FieldKind::LABEL),
    MakeField(kCompressionStatsField, "Compression stats", FieldKind::LABEL),
};
const ClassDescriptor kDescriptor = {FlipbookComponent::kTypeCode, "Flipbook", nullptr, 6, kFields};

// The 32-byte 'FLIP' record.
struct Record {
    int32_t frameCount;
    float framesPerSecond;
    float tolerance;
    float ratio;
    int32_t height;
    int32_t width;
    int32_t channels;
    uint8_t loop;
    uint8_t padding[3];
};
// The record is stored as raw bytes, so its field order and sizes are the saved layout: seven
// 4-byte fields, one flag byte and three of padding make 32.
static_assert(sizeof(Record) == FlipbookComponent::kRecordSize);

bool InEditor(int32_t pool) {
    const Handle<AppRoot> root = GetAppRoot(pool);
    return root.IsValid() && root->mode == AppRoot::kModeEditor;
}

// 1 - compressed / uncompressed; 0 when nothing was uncompressed.
float Ratio(uint64_t compressed, uint64_t uncompressed) {
    if (uncompressed == 0) return 0.0f;
    // The share saved: 250 bytes left of 1000 give 0.75. It goes below 0 when the encoded form is
    // the larger one.
    return static_cast<float>(1.0 - static_cast<double>(compressed) / static_cast<double>(uncompressed));
}

// A display image of the record's size: RGBA, each side 1..16384.
bool RecordSizeFits(const Record& r) {
    // Read allocates from these numbers, so the limit caps it at 16384 x 16384 x 4 bytes, which is
    // 1 GiB.
    return r.channels == 4 && r.width >= 1 && r.height >= 1 && r.width <= FlipbookComponent::kMaxSide &&
           r.height <= FlipbookComponent::kMaxSide;
}

} // namespace

// --- FlipbookLoaderJob ---

Handle<FlipbookLoaderJob> FlipbookLoaderJob::Create(int32_t pool) { return NewObject<FlipbookLoaderJob>(pool); }

void FlipbookLoaderJob::Init() {
    Job::Init();
    currentFile = 0;
    done = 0;
    failed = 0;
    tolerance = 0.0f;
    compressedTotal = 0;
    uncompressedTotal = 0;
    files.clear();
    frames.clear();
    previousImage = Handle<ImageAsset>();
    display = Handle<ImageAsset>();
    width = height = 0;
    m_loadedHere = m_previousLoadedHere = false;
}

float FlipbookLoaderJob::GetProgress() {
    // An empty list counts as complete, which also avoids dividing by 0. With four files and
    // currentFile at 1 the result is 0.25.
    if (done || files.empty()) return 1.0f;
    return static_cast<float>(currentFile) / static_cast<float>(files.size());
}

// Only records and reports the failure. The job is not done until the caller goes on to Finish,
// which drops the frames.
void FlipbookLoaderJob::Fail(const char* name, const char* why) {
    PL_ERROR("Flipbook import stopped at \"%s\": %s", name ? name : "", why);
    failed = 1;
    // The author's own import: told in the editor, by the frame's name.
    if (InEditor(GetPool())) {
        const std::string message = std::string("The flipbook import stopped at \xE2\x80\x9C") + (name ? name : "") +
                                    "\xE2\x80\x9D.";
        std::string detail = why ? why : "";
        // The reason is written to follow a colon in the log, but stands as its own sentence in
        // the alert. The cast is needed because toupper is undefined for negative values other
        // than EOF.
        if (!detail.empty()) detail[0] = char(std::toupper(static_cast<unsigned char>(detail[0])));
        ShowAlert(message.c_str(), (detail + ".").c_str());
    }
}

Handle<ImageAsset> FlipbookLoaderJob::LoadFile(int32_t index) {
    const Handle<StringObject>& name = files[static_cast<size_t>(index)];
    const char* text = name.IsValid() ? name->CStr() : "";
    const Handle<AppRoot> root = GetAppRoot(GetPool());
    Handle<ImageAsset> image;
    m_loadedHere = false;
    if (root.IsValid() && root->assetDatabase.IsValid() && *text) {
        // Has to be asked before FindOrCreate, which may load the asset. The flag lets
        // ReleasePrevious unload only what this job loaded and leave images that were already in
        // use.
        const Handle<Asset> before = root->assetDatabase->Find(text);
        m_loadedHere = !before.IsValid() || !before->IsLoaded();
        image = root->assetDatabase->FindOrCreate<ImageAsset>(text, true);
    }
    // A placeholder counts as a failure, so it is never encoded as a frame.
    if (!image.IsValid() || !image->IsLoaded() || image->IsPlaceholder() || image->GetWidth() <= 0 ||
        image->GetHeight() <= 0) {
        // The picture's own reason reads whole ("it cannot be decoded: ...").
        const bool told = image.IsValid() && !image->GetLoadFailure().empty();
        Fail(text, told ? image->GetLoadFailure().c_str() : "the image does not load");
        return {};
    }
    // Begin's copy and the byte totals reckon with four bytes per pixel.
    image->ExpandToRGBA();
    if (index > 0 && (image->GetWidth() != width || image->GetHeight() != height)) {
        Fail(text, "its size differs from the first image's");
        return {};
    }
    return image;
}

Handle<ImageAsset> FlipbookLoaderJob::Begin(const std::vector<Handle<StringObject>>& fileNames, float newTolerance) {
    currentFile = 0;
    done = 0;
    failed = 0;
    files = fileNames;
    tolerance = newTolerance;
    if (files.empty()) {
        // Set directly and not through Finish, because no progress display has been opened yet
        // that Finish would have to close.
        done = 1;
        return {};
    }
    const bool editor = InEditor(GetPool());
    if (editor) {
        Progress_begin("Importing Flipbook");
        Progress_update(files[0].IsValid() ? files[0]->CStr() : "", 0.0f);
    }
    const Handle<ImageAsset> first = LoadFile(0);
    if (!first.IsValid()) {
        Finish();
        return {};
    }
    width = first->GetWidth();
    height = first->GetHeight();
    previousImage = first;
    m_previousLoadedHere = m_loadedHere;
    FlipbookFrame frame;
    // Encoded against no image, so frame 0 stands alone and playback can restart from it at any
    // time.
    first->EncodeFlipbookFrame(frame.data, Handle<ImageAsset>(), tolerance);
    compressedTotal = frame.data.size();
    frames.push_back(std::move(frame));

    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
    // The display gets its own copy, because the first image may be unloaded once the second is
    // encoded.
    uint8_t* pixels = AllocBytes(bytes);
    std::memcpy(pixels, first->GetPixels(), bytes);
    display = NewObject<ImageAsset>(GetPool());
    display->SetPixels(pixels, width, height, 4);
    // Counts all files up front: ten images of 100 x 100 make 400,000 bytes. The compressed total
    // grows frame by frame instead.
    uncompressedTotal = bytes * files.size();
    return display;
}

void FlipbookLoaderJob::Step() {
    if (done) return;
    // Begin has already done file 0. With three files, two steps encode files 1 and 2 and the
    // third only finishes.
    ++currentFile;
    if (currentFile >= static_cast<int32_t>(files.size()) || IsStopRequested() || failed) {
        Finish();
        return;
    }
    const Handle<StringObject>& name = files[static_cast<size_t>(currentFile)];
    if (InEditor(GetPool())) Progress_update(name.IsValid() ? name->CStr() : "", GetProgress());
    const Handle<ImageAsset> image = LoadFile(currentFile);
    if (!image.IsValid()) {
        Finish();
        return;
    }
    FlipbookFrame frame;
    image->EncodeFlipbookFrame(frame.data, previousImage, tolerance);
    compressedTotal += frame.data.size();
    frames.push_back(std::move(frame));
    // The order matters: encoding above still reads the previous image, and the release goes by
    // the flag that belongs to it, so both are replaced only afterwards.
    ReleasePrevious();
    previousImage = image;
    m_previousLoadedHere = m_loadedHere;
}

void FlipbookLoaderJob::ReleasePrevious() {
    if (previousImage.IsValid() && m_previousLoadedHere) previousImage->Unload();
}

void FlipbookLoaderJob::Finish() {
    done = 1;
    if (InEditor(GetPool())) Progress_end();
    ReleasePrevious();
    previousImage = Handle<ImageAsset>();
    // A stopped or failed import hands over no partial frames. The display image stays set, but
    // PollLoad takes it only from a successful load.
    if (IsStopRequested() || failed) {
        frames.clear();
        compressedTotal = 0;
        uncompressedTotal = 0;
    }
}

// --- FlipbookComponent ---

const ClassDescriptor* FlipbookComponent::GetClassDescriptor() { return &kDescriptor; }

void FlipbookComponent::Init() {
    frames.clear();
    displayImage = Handle<ImageAsset>();
    framesPerSecond = 0.0f;
    files.clear();
    tolerance = 0.7f;
    loop = 0;
    currentFrame = 0;
    lastChange = 0.0f;
    // A negative start time means not played yet; SecondsToNextFrame then reports no coming frame.
    startTime = -1.0f;
    compressionRatio = 0.0f;
    compressedSize = 0;
    paused = 0;
    GameComponent::Init();
}

void FlipbookComponent::Shutdown() {
    FreeFrames();
    // The job manager may still hold the job, so dropping the handle alone would not stop it.
    if (loader.IsValid()) loader->RequestStop();
    loader = Handle<FlipbookLoaderJob>();
    GameComponent::Shutdown();
}

void FlipbookComponent::WriteFields(FieldValue* values) {
    if (!values) return;
    SetFieldText(values[0], !files.empty() && files[0].IsValid() ? files[0]->CStr() : "(none)");
    values[1].value.f = framesPerSecond;
    values[2].value.f = tolerance;
    values[3].value.b = loop;
    SetFieldText(values[4], frameStats.IsValid() ? frameStats->CStr() : "");
    SetFieldText(values[5], compressionStats.IsValid() ? compressionStats->CStr() : "");
}

bool FlipbookComponent::SetFields(const FieldValue* values) {
    if (!FieldValuesMatch(&kDescriptor, values)) return false;
    framesPerSecond = values[1].value.f;
    loop = values[3].value.b;
    const float wanted = values[2].value.f;
    // Rate and loop act on playback only, but the tolerance went into the encoded frames, so a
    // real change of it needs a new import.
    if (std::fabs(wanted - tolerance) >= 1e-5f) {
        tolerance = wanted;
        if (!files.empty()) StartLoad();
    }
    return true;
}

void FlipbookComponent::AddFileName(const char* name) { files.push_back(StringObject::Create(GetPool(), name ? name : "")); }

void FlipbookComponent::FreeFrames() { frames.clear(); }

void FlipbookComponent::StartLoad() {
    // One import at a time: the handle stays set until PollLoad clears it, even when the job has
    // already run to its end here. The frames are not available before that call.
    if (loader.IsValid() || files.empty()) return;
    loader = FlipbookLoaderJob::Create(GetPool());
    loader->Begin(files, tolerance);
    const Handle<AppRoot> root = GetAppRoot(GetPool());
    if (!root.IsValid() || !root->jobManager.IsValid()) {
        while (!loader->IsDone()) loader->Step();
        return;
    }
    // The editor queues the job so that it can go on working; elsewhere the call returns only
    // after the import has run.
    if (root->mode == AppRoot::kModeEditor) root->jobManager->AddJobHandle(loader);
    else root->jobManager->RunToCompletion(Handle<Job>(loader));
}

// Returns false only while an import is still working. The call that finds it ended takes the
// result over and clears the handle, so later calls return true at once.
bool FlipbookComponent::PollLoad() {
    if (!loader.IsValid()) return true;
    const bool stopped = loader->IsStopRequested();
    // A stop request counts immediately, without waiting for the job to finish.
    if (!loader->IsDone() && !stopped) return false;
    if (stopped) {
        // A stopped import leaves nothing.
        FreeFrames();
        compressedSize = 0;
        compressionRatio = 0.0f;
    } else if (!loader->failed) {
        frames = std::move(loader->frames);
        compressedSize = loader->compressedTotal;
        compressionRatio = Ratio(loader->compressedTotal, loader->uncompressedTotal);
        if (loader->display.IsValid()) displayImage = loader->display;
        // Nothing needs decoding here, since Begin filled the new display with the first image.
        currentFrame = 0;
        lastChange = 0.0f;
    }
    // A failed import keeps the frames and the display held before.
    UpdateStats();
    loader = Handle<FlipbookLoaderJob>();
    return true;
}

void FlipbookComponent::UpdateStats() {
    if (!InEditor(GetPool())) return;
    if (!frameStats.IsValid()) frameStats = StringObject::Create(GetPool(), "");
    if (!compressionStats.IsValid()) compressionStats = StringObject::Create(GetPool(), "");
    frameStats->Format("Frame Count: %d", GetFrameCount());
    // The size is cut to whole KB, so 2047 bytes read as 1. The percentage is the share saved: a
    // ratio of 0.75 prints 75.00%.
    compressionStats->Format("Compressed Size: %d KB (%.2f%%)", static_cast<int>(compressedSize / 1024),
                             static_cast<double>(compressionRatio) * 100.0);
}

// Changes the display in place, so it must hold the frame before this one, unless frame 0 is asked
// for. A missing display or an index out of range does nothing.
void FlipbookComponent::DecodeInto(int32_t frame) {
    if (!displayImage.IsValid() || !displayImage->GetPixels() || frame < 0 || frame >= GetFrameCount()) return;
    const FlipbookFrame& f = frames[static_cast<size_t>(frame)];
    const uint64_t bytes = static_cast<uint64_t>(displayImage->GetWidth()) *
                           static_cast<uint64_t>(displayImage->GetHeight()) *
                           static_cast<uint64_t>(displayImage->GetChannels());
    DecodeFlipbookFrame(f.data.data(), f.data.size(), displayImage->GetPixels(), bytes);
    // The pixels were written behind the image's back, so the renderer's copy is out of date until
    // it is uploaded again.
    displayImage->SetNeedsUpload();
}

void FlipbookComponent::ShowFirstFrame() {
    if (frames.empty()) return;
    currentFrame = 0;
    lastChange = 0.0f;
    DecodeInto(0);
}

void FlipbookComponent::Play(float clockTime) {
    if (frames.empty()) return;
    paused = 0;
    // Frame 0 is decoded only when playback has moved on; otherwise the display still shows it.
    if (currentFrame != 0) ShowFirstFrame();
    currentFrame = 0;
    lastChange = 0.0f;
    startTime = clockTime;
}

void FlipbookComponent::Update(float t) {
    if (paused) return;
    // A rate of 0, below 0 or not a number never advances.
    if (!(framesPerSecond > 0.0f) || !std::isfinite(framesPerSecond)) return;
    // lastChange counts from startTime. At 10 frames per second, with a start of 5.0 and a last
    // change of 0.2, the next frame is due at 5.3.
    if (t - startTime - lastChange < 1.0f / framesPerSecond) return;
    lastChange = t - startTime;
    // One frame at most per call, since none may be skipped; after a long gap the timer runs on
    // from t and lost time is not caught up. Without loop the index passes the last frame and the
    // last picture stays, which SecondsToNextFrame reads as ended.
    ++currentFrame;
    if (currentFrame < GetFrameCount()) {
        DecodeInto(currentFrame);
    } else if (loop) {
        paused = 0;
        if (currentFrame != 0) ShowFirstFrame();
        currentFrame = 0;
        lastChange = 0.0f;
        // The new round is timed from now, so frame 0 gets a full interval.
        startTime = t;
    }
}

double FlipbookComponent::SecondsToNextFrame(double clockTime) const {
    if (paused || frames.empty() || startTime < 0.0f || !(framesPerSecond > 0.0f) || !std::isfinite(framesPerSecond))
        return -1.0;
    if (!loop && currentFrame >= GetFrameCount()) return -1.0;
    const double due = double(startTime) + double(lastChange) + 1.0 / double(framesPerSecond);
    // An overdue frame gives 0, keeping -1 for no frame to come. A due time of 5.3 at clock 5.25
    // gives 0.05.
    return std::max(0.0, due - clockTime);
}

int32_t FlipbookComponent::Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const {
    if (!archive.IsValid()) return -1;
    Record r{};
    r.frameCount = GetFrameCount();
    r.framesPerSecond = framesPerSecond;
    r.tolerance = tolerance;
    r.ratio = compressionRatio;
    // Without a loaded display the size stays 0, which Read refuses, so the frames would be
    // dropped there.
    if (displayImage.IsValid() && displayImage->IsLoaded()) {
        r.height = displayImage->GetHeight();
        r.width = displayImage->GetWidth();
        r.channels = displayImage->GetChannels();
    }
    r.loop = loop;
    const int32_t chunk = archive->AddChunk(kTypeCode, parentChunk, &r, sizeof(r), true);
    if (chunk < 0) return -1;
    // The order of these chunks is the playing order; Read appends the frames as it meets them.
    for (const FlipbookFrame& f : frames) archive->AddChunk(kFrameTag, chunk, f.data.data(), f.data.size(), true);
    // An export carries no file names, so it plays from its frames but cannot be imported again.
    if (!exportFlag) {
        for (const Handle<StringObject>& name : files) WriteStringChunk(archive, kFileTag, name, chunk);
    }
    return chunk;
}

void FlipbookComponent::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    Record r{};
    // A record cut short counts as holding no frames.
    if (!archive->ReadChunkFixed(chunk, &r, sizeof(r)) || r.frameCount <= 0) return;
    framesPerSecond = r.framesPerSecond;
    tolerance = r.tolerance;
    compressionRatio = r.ratio;
    loop = r.loop;
    FreeFrames();
    files.clear();
    compressedSize = 0;
    displayImage = Handle<ImageAsset>();
    // The record's count only had to be above 0; how many frames there are follows from the chunks
    // found.
    for (int32_t child = archive->GetChild(chunk, 0); child >= 0; child = archive->GetNextSibling(child)) {
        const uint32_t tag = archive->GetChunkTag(child);
        if (tag == kFileTag) {
            files.push_back(StringObject::CreateFromString(GetPool(), std::string(archive->GetChunkText(child))));
        } else if (tag == kFrameTag) {
            const uint8_t* data = archive->GetChunkData(child);
            const uint64_t size = archive->GetChunkSize(child);
            FlipbookFrame frame;
            // An empty chunk still becomes a frame, so the later ones keep their numbers.
            if (data && size) frame.data.assign(data, data + size);
            compressedSize += size;
            frames.push_back(std::move(frame));
        }
    }
    // Checked before the size is used to allocate. Dropping the frames leads into the branch
    // below, which imports again if there are file names.
    if (!frames.empty() && !RecordSizeFits(r)) {
        PL_ERROR("Flipbook record of %d x %d x %d refused; %s", r.width, r.height, r.channels,
                 files.empty() ? "it has no frames" : "importing its files again");
        FreeFrames();
        compressedSize = 0;
    }
    if (frames.empty()) {
        if (files.empty()) UpdateStats();
        else StartLoad();
        return;
    }
    const uint64_t bytes = static_cast<uint64_t>(r.width) * static_cast<uint64_t>(r.height) * 4;
    uint8_t* pixels = AllocBytes(bytes);
    // Bytes that frame 0 might leave unwritten read as 0, not as leftover memory.
    std::memset(pixels, 0, bytes);
    displayImage = NewObject<ImageAsset>(GetPool());
    displayImage->SetPixels(pixels, r.width, r.height, 4);
    currentFrame = 0;
    lastChange = 0.0f;
    DecodeInto(0);
    UpdateStats();
}

} // namespace PL
