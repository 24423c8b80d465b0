/*
 * Maps names to assets, reads and writes their files, and remembers what each path held so that
 * later changes on disk can be noticed. A load either reads and decodes within the call or joins a
 * queue. A loader job drains that queue, waits on the storage and passes the bytes to a decoder
 * job, which starts a third job to post the change event. Checksums, file stamps and notes of
 * unreadable paths are all keyed by resolved path, and a stamp has to be taken before the bytes it
 * stands for are read.
 */
#include "engine/media/AssetDatabase.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>

#include "engine/core/AppRoot.h"
#include "engine/core/EventManager.h"
#include "engine/core/GenericStorage.h"
#include "engine/core/JobManager.h"
#include "engine/core/StorageInterface.h"
#include "engine/media/AssetImportSettings.h"
#include "engine/media/FontAsset.h"
#include "engine/media/ImageAsset.h"
#include "engine/media/TextAsset.h"

namespace PL {

namespace {

constexpr char kInternalPrefix[] = "__Internal/";
constexpr size_t kInternalPrefixLength = sizeof(kInternalPrefix) - 1;
// A file written within a tick of the disk's clock of an earlier write
// keeps its times: one changed this lately may change again unseen, so its
// stamp vouches for nothing. Seconds cover the coarsest clocks (FAT's two).
constexpr int64_t kStampSettleNs = int64_t{3} * 1000 * 1000 * 1000;

// Of every database: whoever asks need not know which there are.
std::atomic<uint64_t> g_registryGeneration{0};

// A static inside a function is built at its first use, so the setters work even during the
// start-up of other static objects.
std::string& InternalAssetsRoot() {
    static std::string root;
    return root;
}

std::string& AllowedUserFolder() {
    static std::string folder;
    return folder;
}

// An empty prefix matches nothing. IsSafeName relies on this: a folder that was not set must not
// admit every absolute path.
bool StartsWith(const std::string& text, const std::string& prefix) {
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

// Looks at whole components between slashes of either kind, so "a/../b" and "a\\.." match while
// "a..b" does not.
bool HasParentComponent(const std::string& name) {
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        start = end + 1;
    }
    return false;
}

Handle<AppRoot> RootOf(const Object& object) {
    return HasAppRoot(object.GetPool()) ? GetAppRoot(object.GetPool()) : Handle<AppRoot>();
}

// Word at a time: a project's pictures pass through it as they are read.
uint64_t Checksum(const uint8_t* bytes, uint64_t size) {
    // The size is part of the seed because the tail is padded with zeros: without it, an empty
    // file and one holding a single zero byte would give the same sum.
    uint64_t sum = 0x9E3779B97F4A7C15ull ^ size;
    uint64_t i = 0;
    auto mix = [&sum](uint64_t word) {
        sum = (sum ^ word) * 0xFF51AFD7ED558CCDull;
        sum ^= sum >> 32;
    };
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        // memcpy reads the word whatever the alignment of the buffer, which a pointer cast would
        // not allow.
        std::memcpy(&word, bytes + i, 8);
        mix(word);
    }
    uint64_t tail = 0;
    // Packs the last 0 to 7 bytes, lowest first. For 10 bytes the loop above takes 8, and the
    // remaining two land at shifts 0 and 8.
    for (uint64_t shift = 0; i < size; ++i, shift += 8) tail |= uint64_t(bytes[i]) << shift;
    mix(tail);
    return sum;
}

// Does nothing when the pool has no app root or the root has no job manager; the job is then not
// scheduled.
void AddToRootJobs(const Object& owner, const Handle<Job>& job) {
    Handle<AppRoot> root = RootOf(owner);
    if (root.IsValid() && root->jobManager.IsValid()) root->jobManager->AddJob(job);
}

// Decodes what a read of the asset's file gave (read false: there was no
// file to read), noting whether the asset took content from it.
void DecodeRead(Asset& asset, uint8_t* bytes, uint32_t size, bool read) {
    // Any other result means the asset took the buffer over, and freeing it here would free it
    // twice.
    if (asset.Decode(bytes, size) == Asset::kCallerFrees && bytes) FreeStorageBuffer(bytes);
    asset.SetLastReadFailed(!asset.IsLoaded());
    asset.SetLastReadFoundNoFile(!read);
}

} // namespace

// Used by the loader job where a queued load ends without bytes, so that users of an image learn
// of its placeholder. Other kinds of asset post nothing here.
void AssetDatabase::AnnouncePlaceholder(const Handle<Asset>& asset) {
    const auto* image = dynamic_cast<const ImageAsset*>(asset.Get());
    if (image && image->IsPlaceholder()) PostAssetChanged(asset);
}

uint64_t FileChecksum(const uint8_t* bytes, uint64_t size) { return Checksum(bytes, size); }

void SetInternalAssetsRoot(const char* path) { InternalAssetsRoot() = path ? path : ""; }
const std::string& GetInternalAssetsRoot() { return InternalAssetsRoot(); }
void SetAllowedUserFolder(const char* path) {
    std::string folder = path ? path : "";
    // With its separator, so that "/x/user" does not also allow "/x/user2".
    if (!folder.empty() && folder.back() != '/') folder += '/';
    AllowedUserFolder() = folder;
}
const std::string& GetAllowedUserFolder() { return AllowedUserFolder(); }

AssetDatabase::AssetDatabase() = default;
AssetDatabase::~AssetDatabase() {
    // The names of this database vanish with it, so anyone comparing generations must see a
    // change. An empty registry takes no names away.
    if (!m_registry.empty()) ++g_registryGeneration;
}

uint64_t AssetDatabase::GetRegistryGeneration() { return g_registryGeneration.load(); }

void AssetDatabase::Enter(const std::string& key, const Handle<Asset>& asset) {
    Handle<Asset>& entry = m_registry[key];
    // Entering the same asset again, as each Load does, leaves the generation alone, so results
    // remembered against it stay valid.
    if (entry == asset) return;
    entry = asset;
    ++g_registryGeneration;
}

void AssetDatabase::Init() {
    m_decodesInProgress = 0;
    m_synchronous = false;
}

void AssetDatabase::Shutdown() {
    // Asks the loader jobs to stop without waiting for them.
    for (Handle<LoaderJob>& job : m_loaderJobs)
        if (job.IsValid()) job->RequestStop();
}

void AssetDatabase::SetBaseFolder(const char* folder) {
    m_baseFolder = folder ? folder : "";
    // The closing slash makes the prefix tests stop at a folder boundary: "/p/game/" does not
    // match "/p/game2/a.png".
    if (!m_baseFolder.empty() && m_baseFolder.back() != '/') m_baseFolder += '/';
}

// Strips the base folder, so with base "/p/" both "/p/img/a.png" and "img/a.png" give the key
// "img/a.png". Names outside the base stay as they are.
std::string AssetDatabase::MakeKey(const char* name) const {
    if (!name) return std::string();
    std::string key(name);
    if (StartsWith(key, m_baseFolder)) key.erase(0, m_baseFolder.size());
    return key;
}

Handle<Asset> AssetDatabase::Find(const char* name) const {
    bool here = false;
    return Find(name, MakeKey(name), here);
}

// Sets here to whether this registry itself holds the asset, as against one of its parents. An
// entry with an empty handle counts as not held.
Handle<Asset> AssetDatabase::Find(const char* name, const std::string& key, bool& here) const {
    auto it = m_registry.find(key);
    here = it != m_registry.end() && it->second.IsValid();
    if (here) return it->second;
    // The parent gets the name and not the key, since it strips its own base folder, which may
    // differ.
    if (m_parent.IsValid()) return m_parent->Find(name);
    return Handle<Asset>();
}

void AssetDatabase::Register(const Handle<Asset>& asset, const char* name) {
    if (!asset.IsValid()) return;
    const std::string key = MakeKey(name);
    Enter(key, asset);
    asset->SetName(key.c_str());
}

// Drops the old entry only if it holds this very asset; another asset that has since taken the old
// name keeps it.
void AssetDatabase::Rename(const Handle<Asset>& asset, const char* newName) {
    if (!asset.IsValid()) return;
    auto it = m_registry.find(asset->GetName());
    if (it != m_registry.end() && it->second == asset) {
        m_registry.erase(it);
        ++g_registryGeneration;
    }
    Register(asset, newName);
}

// Appends to what out already holds, and leaves the parent's assets out.
void AssetDatabase::GetAllAssets(std::vector<Handle<Asset>>& out) const {
    for (const auto& entry : m_registry)
        if (entry.second.IsValid()) out.push_back(entry.second);
}

void AssetDatabase::SetStorage(const Handle<StorageInterface>& storage) { m_storage = storage; }

// Internal names go to the internal root, absolute ones stay, and the rest gain the base folder:
// with base "/p/", "a.png" becomes "/p/a.png".
std::string AssetDatabase::ResolvePath(const char* name) const {
    const std::string text = name ? name : "";
    if (text.compare(0, kInternalPrefixLength, kInternalPrefix) == 0)
        return InternalAssetsRoot() + text.substr(kInternalPrefixLength);
    if (!text.empty() && text[0] == '/') return text;
    // With a relative base such as "proj/", the name "proj/a.png" already contains it and must not
    // get it twice.
    if (m_baseFolder.empty() || StartsWith(text, m_baseFolder)) return text;
    return m_baseFolder + text;
}

bool AssetDatabase::IsAbsolutePath(const char* path) {
    // The second test takes a drive letter, as in "C:/a". Checking the first character for the
    // terminator keeps path[1] inside the string.
    return path && (path[0] == '/' || (path[0] != '\0' && path[1] == ':'));
}

bool AssetDatabase::HasParentComponent(const char* name) {
    // The namespace is spelled out because the plain name would find this member, which takes a C
    // string, and not the function above.
    return name && PL::HasParentComponent(std::string(name));
}

void AssetDatabase::SetPathOverride(const char* name, const char* path) {
    if (name && path) m_pathOverrides[name] = path;
}

void AssetDatabase::RemovePathOverride(const char* name) {
    if (name) m_pathOverrides.erase(name);
}

// The one place where overrides replace names.
std::string AssetDatabase::ResolveOverride(const char* name) const {
    const std::string text = name ? name : "";
    auto it = m_pathOverrides.find(text);
    return it == m_pathOverrides.end() ? text : it->second;
}

// Relative names pass unless they have a ".." component. Absolute ones must also lie under the
// base folder, the internal root or the allowed user folder. Each refusal is logged.
bool AssetDatabase::IsSafeName(const char* name) const {
    const std::string text = name ? name : "";
    bool safe = !HasParentComponent(text.c_str());
    if (safe && IsAbsolutePath(text.c_str()))
        safe = StartsWith(text, m_baseFolder) || StartsWith(text, InternalAssetsRoot()) ||
               StartsWith(text, AllowedUserFolder());
    if (!safe) PL_LOG("Asset name \"%s\" leaves the project folder; refused", text.c_str());
    return safe;
}

bool AssetDatabase::Exists(const char* name) {
    if (!m_storage.IsValid() || !IsSafeName(name)) return false;
    return m_storage->Exists(ResolvePath(name).c_str());
}

void AssetDatabase::ReadNow(const Handle<Asset>& asset, const std::string& name) {
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    const std::string path = ResolvePath(name.c_str());
    const bool readable = IsSafeName(name.c_str()) && m_storage.IsValid();
    // Taken ahead of the read: if the file is written meanwhile, the old stamp no longer matches
    // and the next look reads again. A stamp taken afterwards could vouch for bytes that were not
    // read.
    const std::optional<FileStamp> stamp = readable ? StampNow(path) : std::nullopt;
    if (readable && m_storage->ReadFile(path.c_str(), &bytes, &size) && size <= UINT32_MAX) {
        // The checksum comes before decoding, because the asset may take over or free the buffer.
        NoteFile(path, bytes, size, stamp);
        DecodeRead(*asset, bytes, static_cast<uint32_t>(size), true);
        return;
    }
    // Bytes can remain here when the read worked but the size does not fit the 32 bits that Decode
    // accepts.
    if (bytes) FreeStorageBuffer(bytes);
    ReadFoundNoFile(*asset, path);
}

// Shared ending of direct and queued reads that got no bytes: notes the path, gives the asset its
// empty content and logs the loss once.
void AssetDatabase::ReadFoundNoFile(Asset& asset, const std::string& path) {
    // The editor's database, under a game's, may have told it already.
    bool missingBefore = false;
    for (const AssetDatabase* database = this; database && !missingBefore; database = database->m_parent.Get()) {
        const auto known = database->m_fileSums.find(path);
        missingBefore = known != database->m_fileSums.end() && !known->second;
    }
    // Has to follow the loop above, which would otherwise come upon the note made by this very
    // call.
    NoteNoFile(path);
    DecodeRead(asset, nullptr, 0, false);
    // Told once per removal: a file already known to be missing is not told
    // again at each read (a scene opened again, an export). A folder or a
    // pipe in its place was told as it was refused.
    const bool image = dynamic_cast<const ImageAsset*>(&asset) != nullptr;
    if (missingBefore || (!image && !dynamic_cast<const FontAsset*>(&asset))) return;
    const bool there = m_storage.IsValid() && m_storage->Exists(path.c_str());
    if (there && GenericStorage::NonRegularKind(path.c_str())) return;
    PL_LOG("%s \"%s\" cannot be read: %s; %s", image ? "Image" : "Font", asset.GetName(),
           there ? "its file cannot be opened" : "its file is gone",
           image ? "its objects show the placeholder" : "its text boxes show no text");
}

// Records the version just read or written. Without a stamp the old one is dropped, since it
// belonged to earlier bytes, and the next look has to read the file.
void AssetDatabase::NoteFile(const std::string& path, const uint8_t* bytes, uint64_t size,
                             const std::optional<FileStamp>& stamp) {
    m_fileSums[path] = Checksum(bytes, bytes ? size : 0);
    if (stamp) m_fileStamps[path] = *stamp;
    else m_fileStamps.erase(path);
    m_foundNoFile.erase(path);
}

// What could not be read is no version: the one noted before stays, so a
// file put back as it was is that version still.
void AssetDatabase::NoteNoFile(const std::string& path) {
    if (!m_storage.IsValid()) return;
    // Something stands at the path but gave no bytes, such as a folder or a file without read
    // permission. Its kind is noted apart and the checksum is kept.
    if (const std::optional<unsigned> kind = KindNow(path)) {
        m_foundNoFile[path] = *kind;
        return;
    }
    // An entry without a value says the file is known to be missing, which differs from no entry
    // at all, where nothing was ever noted.
    m_fileSums[path] = std::nullopt;
    m_fileStamps.erase(path);
    m_foundNoFile.erase(path);
}

// No value means nothing is at the path. Otherwise it gives the file type bits of the mode, or 0
// where something exists that stat could not examine or that lies in another kind of storage.
std::optional<unsigned> AssetDatabase::KindNow(const std::string& path) const {
    if (!m_storage.IsValid() || !m_storage->Exists(path.c_str())) return std::nullopt;
    const char* file =
        dynamic_cast<const GenericStorage*>(m_storage.Get()) ? GenericStorage::StripFileScheme(path.c_str()) : nullptr;
    struct stat st {};
    return file && stat(file, &st) == 0 ? unsigned(st.st_mode & S_IFMT) : 0u;
}

bool AssetDatabase::HasNoteOf(const std::string& path) const {
    return m_fileSums.count(path) || m_foundNoFile.count(path);
}

bool AssetDatabase::FindsNoFileStill(const std::string& path) {
    const auto found = m_foundNoFile.find(path);
    if (found == m_foundNoFile.end()) {
        const auto known = m_fileSums.find(path);
        // With no kind noted, the path must have been noted as missing and still have nothing at
        // it.
        return known != m_fileSums.end() && !known->second && !KindNow(path);
    }
    const std::optional<unsigned> now = KindNow(path);
    // Also covers a path where nothing stands any more, as an empty optional differs from every
    // noted kind.
    if (now != found->second) return false;
    // A regular file that could not be read (no permission, too large) is
    // found so again only while it still cannot be; something else is never
    // opened, which would log its refusal at every look.
    return (*now != S_IFREG && *now != 0) || !FileReads(path);
}

// Identifies a file's state without opening it. Gives nothing for other storages, for anything but
// a regular file, and for a file that changed too recently.
std::optional<AssetDatabase::FileStamp> AssetDatabase::StampNow(const std::string& path) const {
    // Another storage's bytes need not be the disk's.
    const char* file =
        dynamic_cast<const GenericStorage*>(m_storage.Get()) ? GenericStorage::StripFileScheme(path.c_str()) : nullptr;
    struct stat st {};
    timespec now {};
    if (!file || stat(file, &st) != 0 || !S_ISREG(st.st_mode) || clock_gettime(CLOCK_REALTIME, &now) != 0)
        return std::nullopt;
    const auto ns = [](const timespec& t) { return int64_t{t.tv_sec} * 1000 * 1000 * 1000 + t.tv_nsec; };
    // Measured from the change time, which the system sets itself, whereas programs can set the
    // modification time back. A file changed at 10.0 s gets no stamp at 12.5 s but does at 13.0 s.
    // A change time in the future gives a negative age and no stamp either.
    if (ns(now) - ns(st.st_ctim) < kStampSettleNs) return std::nullopt;
    return FileStamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                     static_cast<int64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

// A stamp missing on either side counts as no match, which sends the caller to the bytes
// themselves.
bool AssetDatabase::StandsAsRead(const std::string& path, const std::optional<FileStamp>& now) const {
    const auto noted = m_fileStamps.find(path);
    return now && noted != m_fileStamps.end() && noted->second == *now;
}

// Returns the noted sum unopened when the stamp still matches, otherwise the sum of a fresh read,
// or nothing if the file cannot be read.
std::optional<uint64_t> AssetDatabase::SumNow(const std::string& path, const std::optional<uint64_t>& noted) {
    const std::optional<FileStamp> stamp = StampNow(path);
    if (StandsAsRead(path, stamp)) return noted;
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    const bool read = m_storage->ReadFile(path.c_str(), &bytes, &size);
    const std::optional<uint64_t> sum = read ? std::optional<uint64_t>(Checksum(bytes, bytes ? size : 0)) : std::nullopt;
    if (bytes) FreeStorageBuffer(bytes);
    // The bytes noted still (a file read before it settled): the next look
    // need not read them.
    if (sum && sum == noted && stamp) m_fileStamps[path] = *stamp;
    return sum;
}

// True only for a path noted before whose readable content now differs. A file noted as missing
// that has come back counts as changed, since no value differs from any sum.
bool AssetDatabase::ChangedOnDisk(const char* name, uint64_t* now) {
    if (!name || !m_storage.IsValid()) return false;
    auto it = m_fileSums.find(ResolvePath(name));
    if (it == m_fileSums.end()) return false;
    const std::optional<uint64_t> sum = SumNow(it->first, it->second);
    if (!sum) return false;
    const bool changed = it->second != sum;
    // Left untouched when nothing changed, so callers must look at the result before using it.
    if (changed && now) *now = *sum;
    return changed;
}

bool AssetDatabase::FileReads(const std::string& path) const {
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    const bool read = m_storage.IsValid() && m_storage->ReadFile(path.c_str(), &bytes, &size);
    if (bytes) FreeStorageBuffer(bytes);
    return read;
}

// Not the reverse of ChangedOnDisk: for a path without a note, or a file with a noted sum that
// cannot be read now, both return false.
bool AssetDatabase::SameOnDisk(const char* name) {
    if (!name || !m_storage.IsValid()) return false;
    auto it = m_fileSums.find(ResolvePath(name));
    if (it == m_fileSums.end()) return false;
    const std::optional<uint64_t> sum = SumNow(it->first, it->second);
    // An unreadable file is the same only if it was noted as missing and nothing stands there now.
    if (!sum) return !it->second && !m_storage->Exists(it->first.c_str());
    return it->second == sum;
}

// On kChanged the bytes pass to the caller, who must free them; on kSame both outputs are null and
// 0. A path without a note is reported as kSame, as there is nothing to compare with.
AssetDatabase::SinceRead AssetDatabase::ReadIfChanged(const std::string& path, uint8_t** bytes, uint64_t* size) {
    *bytes = nullptr;
    *size = 0;
    const auto known = m_fileSums.find(path);
    if (known == m_fileSums.end() || !m_storage.IsValid()) return SinceRead::kSame;
    const std::optional<FileStamp> stamp = StampNow(path);
    if (StandsAsRead(path, stamp)) return SinceRead::kSame;
    if (!m_storage->ReadFile(path.c_str(), bytes, size)) return SinceRead::kUnreadable;
    if (known->second != Checksum(*bytes, *size)) return SinceRead::kChanged;
    FreeStorageBuffer(*bytes);
    *bytes = nullptr;
    *size = 0;
    // Those bytes still: the next look need not read them.
    if (stamp) m_fileStamps[path] = *stamp;
    return SinceRead::kSame;
}

// Takes the file's present state as the known version without touching any asset.
void AssetDatabase::NoteDiskVersion(const char* name) {
    if (!name || !m_storage.IsValid()) return;
    const std::string path = ResolvePath(name);
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    const std::optional<FileStamp> stamp = StampNow(path);
    if (m_storage->ReadFile(path.c_str(), &bytes, &size)) NoteFile(path, bytes, size, stamp);
    else NoteNoFile(path);
    if (bytes) FreeStorageBuffer(bytes);
}

void AssetDatabase::PutBackFileVersions(const FileVersions& versions) {
    for (const auto& [path, sum] : versions) {
        // A path not seen before gets an entry without a value here, so putting back a missing
        // version needs no further step.
        std::optional<uint64_t>& noted = m_fileSums[path];
        if (noted == sum) continue;
        noted = sum;
        // The stamp was of the bytes read since.
        m_fileStamps.erase(path);
    }
}

// Enters the asset under its own name first, so that lookups find it while its bytes are still on
// the way.
void AssetDatabase::Load(const Handle<Asset>& asset, bool immediate) {
    if (!asset.IsValid()) return;
    Enter(MakeKey(asset->GetName()), asset);
    LoadRegistered(asset, immediate);
}

void AssetDatabase::LoadRegistered(const Handle<Asset>& asset, bool immediate) {
    if (asset->IsLoaded()) return;
    // The immediate way reads within the call, even for an asset already queued. The other way
    // queues an asset once, and the queued flag stops repeats.
    if (immediate || m_synchronous) {
        ReadNow(asset, ResolveOverride(asset->GetName()));
    } else if (!asset->IsQueued()) {
        QueueLoad(asset);
    }
}

// A job that is done but still running is not idle yet, so both conditions are checked.
Handle<AssetDatabase::LoaderJob> AssetDatabase::FindIdleLoaderJob() const {
    for (const Handle<LoaderJob>& job : m_loaderJobs)
        if (job.IsValid() && job->IsDone() && !job->IsRunning()) return job;
    return Handle<LoaderJob>();
}

void AssetDatabase::QueueLoad(const Handle<Asset>& asset) {
    if (!asset.IsValid()) return;
    ScopedLock guard;
    ++m_queuedTotal;
    m_queue.emplace(static_cast<uint64_t>(asset.GetId()), asset);
    asset->SetQueued(true);
    Handle<LoaderJob> job = FindIdleLoaderJob();
    // Only the first load creates a loader job. If that job is busy, nothing is scheduled here,
    // because its Step takes the next entry from the queue by itself.
    if (!job.IsValid() && m_loaderJobs.empty()) {
        job = NewObject<LoaderJob>(GetPool());
        job->Setup(Handle<AssetDatabase>(this), m_storage);
        m_loaderJobs.push_back(job);
    }
    if (job.IsValid()) AddToRootJobs(*this, Handle<Job>(job));
}

// Moves the handle out before erasing its entry. An empty result tells the loader job that the
// queue is drained.
Handle<Asset> AssetDatabase::PopQueued() {
    ScopedLock guard;
    if (m_queue.empty()) return Handle<Asset>();
    Handle<Asset> first = std::move(m_queue.begin()->second);
    m_queue.erase(m_queue.begin());
    return first;
}

// Compares the reference count with the holders that are expected. An asset in this registry and
// its parent's has 2, plus 1 for the caller's handle: a count of 3 means unused, 4 means something
// else holds it.
bool AssetDatabase::IsHeldBeyondRegistries(const Handle<Asset>& asset) const {
    int32_t registries = 0;
    for (const AssetDatabase* database = this; database; database = database->m_parent.Get()) {
        auto it = database->m_registry.find(database->MakeKey(asset->GetName()));
        if (it != database->m_registry.end() && it->second == asset) ++registries;
    }
    return asset->GetRefCount() > registries + 1; // and the caller's handle
}

void AssetDatabase::Reload(const char* name) {
    Handle<Asset> asset = Find(name);
    if (!asset.IsValid()) return;
    // One whose last read failed is read again while something uses it, so
    // a file repaired is drawn where it is used; one only registered waits
    // for its next load, and one queued for the load under way.
    const bool failedInUse = asset->LastReadFailed() && !asset->IsQueued() && IsHeldBeyondRegistries(asset);
    if (asset->IsLoaded() || failedInUse) {
        // Worked out before Unload, after which IsLoaded no longer tells what the asset held.
        const bool heldAFile = asset->IsLoaded() && !asset->LastReadFoundNoFile();
        asset->Unload();
        if (Exists(name)) {
            Load(asset, true);
        } else {
            // Gone, as a read that finds nothing notes it: the file put back
            // later is read again, even with the bytes it had. One that held
            // what a file gave hears of a removal, whatever version is noted
            // (an export notes the versions it found back over its reads).
            if (heldAFile) m_fileSums.erase(ResolvePath(name));
            ReadFoundNoFile(*asset, ResolvePath(name));
        }
    }
    // Posted for any asset found, even one that was not read again.
    PostAssetChanged(asset);
}

void AssetDatabase::Unload(const Handle<Asset>& asset) {
    if (asset.IsValid()) asset->Unload();
}

void AssetDatabase::CollectUnused() {
    std::vector<std::pair<std::string, Handle<Asset>>> gathered;
    for (const auto& entry : m_registry) {
        // A count of 1 is the registry's own handle. Assets that are queued, held by a job or
        // entered in a second registry have more and stay.
        if (!entry.second.IsValid() || entry.second->GetRefCount() != 1) continue;
        // A text edited ahead of its file waits for its save, held or not.
        if (const auto* text = dynamic_cast<const TextAsset*>(entry.second.Get()); text && text->IsUnsaved()) continue;
        gathered.emplace_back(entry.first, entry.second);
    }
    // A second pass, since erasing inside the loop over the registry would invalidate its
    // iterator. The gathered handle keeps the asset alive while its entry goes.
    for (auto& [key, asset] : gathered) {
        Unload(asset);
        m_registry.erase(key);
        asset.Reset(); // the last handle: deletes the asset
    }
    if (!gathered.empty()) ++g_registryGeneration;
}

bool AssetDatabase::IsLoading() const {
    if (m_decodesInProgress > 0) return true;
    for (const Handle<LoaderJob>& job : m_loaderJobs)
        if (job.IsValid() && job->IsRunning()) return true;
    return false;
}

float AssetDatabase::GetProgress() {
    // Counts waiting entries, running decodes and each running loader job. With 10 queued in
    // total, 3 still waiting and the loader running, 4 are pending and the progress is 0.6.
    int32_t pending = m_decodesInProgress + static_cast<int32_t>(m_queue.size());
    for (const Handle<LoaderJob>& job : m_loaderJobs)
        if (job.IsValid() && job->IsRunning()) ++pending;
    if (pending == 0) {
        // Starts the count afresh, so the next batch of loads begins from 0 and not from the
        // earlier total.
        m_queuedTotal = 0;
        return 1.0f;
    }
    if (m_queuedTotal <= 0) return 1.0f;
    const float progress = static_cast<float>(m_queuedTotal - pending) / static_cast<float>(m_queuedTotal);
    // The loader counts as one pending item, so with a single load queued and the loader running
    // the value would be -1.
    return std::clamp(progress, 0.0f, 1.0f);
}

namespace {
// One lookup shared by all databases; until it is set, GetImportSettings returns an empty handle.
AssetDatabase::ImportSettingsLookup g_importSettingsLookup = nullptr;
} // namespace

void AssetDatabase::SetImportSettingsLookup(ImportSettingsLookup lookup) { g_importSettingsLookup = lookup; }

Handle<AssetImportSettings> AssetDatabase::GetImportSettings(const char* name) const {
    return g_importSettingsLookup ? g_importSettingsLookup(GetPool(), name) : Handle<AssetImportSettings>();
}

// Queues the event with the root's event manager, and drops it when there is no root or no
// manager.
void AssetDatabase::PostAssetChanged(const Handle<Asset>& asset) {
    Handle<AppRoot> root = RootOf(*this);
    if (!root.IsValid() || !root->eventManager.IsValid()) return;
    Handle<AssetChangedEvent> event = NewObject<AssetChangedEvent>(GetPool());
    event->asset = asset;
    root->eventManager->QueueEvent(Handle<Event>(event));
}

bool AssetDatabase::WriteAsset(const Handle<Asset>& asset, const char* path, bool forExport,
                               const Handle<StorageInterface>& storage) {
    if (!asset.IsValid()) return false;
    // An empty handle means the database's own storage.
    const Handle<StorageInterface>& target = storage.IsValid() ? storage : m_storage;
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    const bool assetOwns = asset->Encode(bytes, size, forExport);
    // Nothing to write (an asset whose load failed, say) never reaches a
    // storage: some storages would replace the file with zero bytes. Only a
    // kind whose empty form is a real file writes one.
    bool written = false;
    if (target.IsValid() && bytes && size > 0) written = target->WriteFile(path, bytes, size);
    else if (target.IsValid() && size == 0 && asset->AllowsEmptyFile()) written = target->WriteEmptyFile(path);
    // A write to another storage, such as an export, says nothing about the project's files, so
    // the noted versions stay.
    if (written && target == m_storage) {
        // Needs the bytes, so it comes before they are freed. No stamp is passed, so the next look
        // reads the file and compares checksums.
        NoteFile(ResolvePath(path), bytes, size);
        // Its own file now holds what it holds, however its last read went:
        // the write coming back through the folder watch is not read again.
        if (ResolvePath(path) == ResolvePath(asset->GetName())) asset->SetLastReadFoundNoFile(false);
    }
    // Encoded buffers are byte arrays freed with FreeBytes, unlike those a storage read returns,
    // which go to FreeStorageBuffer.
    if (!assetOwns && bytes) FreeBytes(bytes);
    return written;
}

// Writes under the asset's own name; path overrides are not consulted here.
bool AssetDatabase::Save(const Handle<Asset>& asset) {
    if (!asset.IsValid() || !IsSafeName(asset->GetName())) return false;
    const char* name = asset->GetName();
    const std::string path = IsAbsolutePath(name) ? std::string(name) : m_baseFolder + name;
    return WriteAsset(asset, path.c_str(), false, Handle<StorageInterface>());
}

Handle<ImageAsset> AssetDatabase::FindImage(const char* name) const { return FindTyped<ImageAsset>(name); }

Handle<TextAsset> AssetDatabase::GetTextAsset(const char* name, bool immediate) {
    return FindOrCreate<TextAsset>(name, immediate);
}

Handle<TextAsset> AssetDatabase::FindOrCreateTextAsset(const char* name) { return FindOrAdd<TextAsset>(name); }

// Jobs.

void AssetDatabase::LoaderJob::Setup(const Handle<AssetDatabase>& database, const Handle<StorageInterface>& storage) {
    // Keeps the id and not a handle: the database holds this job, so a handle back would keep both
    // alive for good. Step looks the database up again each time.
    m_databaseId = database.GetId();
    m_storage = storage;
    m_done = true;
}

// Each call advances one asset by at most one stage. While the storage is neither failed nor
// cached, m_current stays set and the next call asks again, so waiting does not block.
void AssetDatabase::LoaderJob::Step() {
    m_done = false;
    Handle<AssetDatabase> database(static_cast<AssetDatabase*>(ObjectTable::Instance().GetObject(m_databaseId)));
    if (!database.IsValid()) {
        m_current.Reset();
        m_done = true;
        return;
    }
    if (!m_current.IsValid()) {
        m_current = database->PopQueued();
        if (m_current.IsValid()) {
            m_path = database->ResolvePath(m_current->GetName());
            if (!database->IsSafeName(m_current->GetName()) || !m_storage.IsValid()) {
                // A refused name or a missing storage ends like a read without a file. Returning
                // with m_done false lets the next call take another entry.
                DecodeRead(*m_current, nullptr, 0, false);
                m_current->SetQueued(false);
                database->AnnouncePlaceholder(m_current);
                m_current.Reset();
                return;
            }
            // Taken before the storage starts reading, for the same reason as in ReadNow, and kept
            // in the job until the bytes arrive.
            m_stamp = database->StampNow(m_path);
            m_storage->Load(m_path.c_str());
        }
    }
    if (!m_current.IsValid()) {
        // The queue is empty, so the job becomes idle; QueueLoad finds it and schedules it again.
        m_done = true;
        return;
    }
    uint8_t* data = nullptr;
    uint64_t size = 0;
    if (m_storage->IsFailed(m_path.c_str())) {
        database->ReadFoundNoFile(*m_current, m_path);
        m_current->SetQueued(false); // so a later load queues it again
        database->AnnouncePlaceholder(m_current);
        m_current.Reset();
        m_storage->Unload(m_path.c_str(), true);
    } else if (m_storage->GetCached(m_path.c_str(), &data, &size)) {
        // Noted while the bytes are still at hand, as decoding may consume them.
        database->NoteFile(m_path, data, size, m_stamp);
        Handle<DecoderJob> decoder = NewObject<DecoderJob>(database->GetPool());
        // The decoder holds the buffer from here and sees to its release. The storage's Unload
        // below therefore passes false, where the failed branch passes true.
        decoder->Setup(database, m_current, data, static_cast<uint32_t>(size),
                       database->GetImportSettings(m_current->GetName()));
        AddToRootJobs(*this, Handle<Job>(decoder));
        m_current.Reset();
        m_storage->Unload(m_path.c_str(), false);
    }
}

void AssetDatabase::DecoderJob::Setup(const Handle<AssetDatabase>& database, const Handle<Asset>& asset,
                                      uint8_t* bytes, uint32_t size, const Handle<AssetImportSettings>& settings) {
    m_database = database;
    m_asset = asset;
    m_bytes = bytes;
    m_size = size;
    m_settings = settings;
    m_done = false;
}

void AssetDatabase::DecoderJob::Shutdown() {
    // Frees the buffer of a job that ended before decoding; once Step has taken the bytes, the
    // pointer is null.
    if (m_bytes) FreeStorageBuffer(m_bytes);
    m_bytes = nullptr;
}

void AssetDatabase::DecoderJob::Step() {
    if (m_done) return;
    // The bytes stay in m_bytes here and are freed by Shutdown.
    if (!m_database.IsValid() || !m_asset.IsValid()) {
        m_done = true;
        return;
    }
    AssetDatabase& database = *m_database;
    // Keeps IsLoading true and the asset counted as pending while it decodes.
    ++database.m_decodesInProgress;
    // Applied ahead of the decode so that the settings are in place when the bytes are read.
    if (m_settings.IsValid()) m_settings->Apply(m_asset);
    uint8_t* bytes = m_bytes;
    m_bytes = nullptr; // from here the asset or this step owns them
    DecodeRead(*m_asset, bytes, m_size, true);
    // Cleared only after decoding; until then a further deferred Load of this asset sees the flag
    // and does not queue it again.
    m_asset->SetQueued(false);
    --database.m_decodesInProgress;
    // The change event comes from a separate job, created once the content is in place and the
    // asset is no longer marked as queued.
    Handle<NotificationJob> notify = NewObject<NotificationJob>(database.GetPool());
    notify->Setup(m_database, m_asset);
    AddToRootJobs(*this, Handle<Job>(notify));
    m_done = true;
}

void AssetDatabase::NotificationJob::Setup(const Handle<AssetDatabase>& database, const Handle<Asset>& asset) {
    m_database = database;
    m_asset = asset;
    m_done = false;
}

void AssetDatabase::NotificationJob::Step() {
    // The flag makes a repeated Step harmless: the event is posted at most once per Setup.
    if (!m_done && m_database.IsValid()) m_database->PostAssetChanged(m_asset);
    m_done = true;
}

} // namespace PL
