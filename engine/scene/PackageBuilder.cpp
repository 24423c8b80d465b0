#include "engine/scene/PackageBuilder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/core/AppRoot.h"
#include "engine/core/GenericStorage.h"
#include "engine/core/HostHooks.h"
#include "engine/core/JobManager.h"
#include "engine/core/Log.h"
#include "engine/core/PackageStorage.h"
#include "engine/core/ProcessEnd.h"
#include "engine/media/ArchiveAsset.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/FontAsset.h"
#include "engine/media/ImageAsset.h"
#include "engine/media/SoundAsset.h"
#include "engine/media/TextAsset.h"
#include "engine/scene/Project.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SnippetAsset.h"
#include "engine/sound/SoundManager.h"
#include "engine/variables/ListDatabase.h"

namespace PL {

namespace {

constexpr const char* kProjectEntry = "project.plp";

Handle<AppRoot> RootOfPool(int32_t pool) { return HasAppRoot(pool) ? GetAppRoot(pool) : Handle<AppRoot>(); }

Handle<PackageBuilder> BuilderOf(int32_t pool) {
    Handle<AppRoot> root = RootOfPool(pool);
    return root.IsValid() ? root->packageBuilder : Handle<PackageBuilder>();
}

const char* PackageName(const PackageBuilder& builder) {
    return builder.packagePath.empty() ? "the package" : builder.packagePath.c_str();
}

// Something stands at the package's path (at a link's target, for a link):
// the export wrote none of it.
bool StandsAtPath(const PackageBuilder& builder) {
    const std::string& path = builder.packageLinkTarget.empty() ? builder.packagePath : builder.packageLinkTarget;
    struct stat st {};
    return !path.empty() && lstat(path.c_str(), &st) == 0;
}

// What an export that put no package at its path left there, for the log:
// the package already there, and the temporary it could not remove, which
// only a note finds wherever it is.
std::string LeftInWords(bool kept, const std::string& temporary, bool noted) {
    std::string words = kept                ? "the package already there is kept as it was"
                        : temporary.empty() ? "nothing was written there"
                                            : "no package was put there";
    if (!temporary.empty())
        words += ", and its temporary " + temporary + " could not be removed: " +
                 (noted ? "it is removed when a project is next opened"
                        : "only the next open of a project it lies in removes it") +
                 ", once its folder can be written";
    return words;
}

std::string LeftTemporaryOf(const Handle<PackageStorage>& storage) {
    return storage.IsValid() ? storage->GetLeftTemporary() : std::string();
}

bool Noted(const Handle<PackageStorage>& storage) { return storage.IsValid() && storage->GetNoteError() == 0; }

void SayCancelled(const PackageBuilder& builder, const std::string& temporary) {
    PL_ERROR("Export of %s cancelled before it was finished: %s", PackageName(builder),
             LeftInWords(StandsAtPath(builder), temporary, Noted(builder.package)).c_str());
}

PackageBuilder::TextUsesHook g_textUses = nullptr;

enum class SavedText { kWritten, kNotWritten, kUnreadable, kNoFile };
// The text's file as it holds it now, as the entry of that key; `packed`
// takes what went in.
SavedText WriteSavedText(AssetDatabase& database, const std::string& key, PackageStorage& package,
                         std::string& packed) {
    const Handle<StorageInterface>& disk = database.GetStorage();
    const std::string file = database.ResolvePath(key.c_str());
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    if (!disk.IsValid() || !disk->ReadFile(file.c_str(), &bytes, &size))
        return disk.IsValid() && disk->Exists(file.c_str()) ? SavedText::kUnreadable : SavedText::kNoFile;
    const bool written = size > 0 ? package.WriteFile(key.c_str(), bytes, size) : package.WriteEmptyFile(key.c_str());
    if (written) packed.assign(reinterpret_cast<const char*>(bytes), size);
    FreeStorageBuffer(bytes);
    return written ? SavedText::kWritten : SavedText::kNotWritten;
}

// What the entry as packed uses is registered, to go in after the assets
// listed: the game builds a snippet's copies from its file as packed, and
// plays the voice-overs a text as packed names, though no scene's objects
// name them (a version put over the file since the scene was read, a
// snippet only an action places, a text as saved after "Don't Save").
void RegisterWhatItUses(const Handle<Asset>& packed, const std::string* text, int32_t pool) {
    if (auto* snippet = dynamic_cast<SnippetAsset*>(packed.Get())) snippet->RegisterWhatItUses();
    if (text && g_textUses) g_textUses(*text, pool);
}

// A new empty asset of the kind of one read from a file (a snippet too:
// the game rebuilds a scene's copies from its file); empty for another.
Handle<Asset> NewOfKind(const Asset& asset, int32_t pool) {
    if (dynamic_cast<const ImageAsset*>(&asset)) return Handle<Asset>(NewObject<ImageAsset>(pool));
    if (dynamic_cast<const SoundAsset*>(&asset)) return Handle<Asset>(NewObject<SoundAsset>(pool));
    if (dynamic_cast<const FontAsset*>(&asset)) return Handle<Asset>(NewObject<FontAsset>(pool));
    if (dynamic_cast<const SnippetAsset*>(&asset)) return Handle<Asset>(NewObject<SnippetAsset>(pool));
    if (dynamic_cast<const ArchiveAsset*>(&asset)) return Handle<Asset>(NewObject<ArchiveAsset>(pool));
    return Handle<Asset>();
}

// The asset's file as it is now, in a new asset of its kind, as the file
// changed since the editor read it (another program copied over it while
// the export ran, or its change was never heard). The editor's asset, and
// the version it knows, stay as they are: the folder watch brings the
// change to the stage once the export is over, as it would without one.
// Null when it may go in (taken then holding the new asset); else why not.
const char* TakeChangedFile(AssetDatabase& database, const Handle<Asset>& asset, const std::string& file,
                            Handle<Asset>& taken) {
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    const AssetDatabase::SinceRead since = database.ReadIfChanged(file, &bytes, &size);
    if (since == AssetDatabase::SinceRead::kSame) return nullptr;
    if (since == AssetDatabase::SinceRead::kUnreadable || size > UINT32_MAX) {
        if (bytes) FreeStorageBuffer(bytes);
        return "its file cannot be read";
    }
    Handle<Asset> fresh = NewOfKind(*asset, database.GetPool());
    if (!fresh.IsValid()) {
        FreeStorageBuffer(bytes);
        return "its file changed since it was read";
    }
    fresh->SetName(asset->GetName());
    // Read as the editor's copy was: the fringe taken off level 0, which
    // is what an export encodes.
    if (const auto* image = dynamic_cast<const ImageAsset*>(asset.Get()))
        static_cast<ImageAsset&>(*fresh).SetRemoveAlphaFringing(image->GetRemoveAlphaFringing());
    if (fresh->Decode(bytes, static_cast<uint32_t>(size)) == Asset::kCallerFrees) FreeStorageBuffer(bytes);
    if (!fresh->IsLoaded()) return "its file changed since it was read, and what it holds now cannot be decoded";
    taken = fresh;
    return nullptr;
}

// What an asset holds of its file stands for the file only while the file
// is there and holds what was read: one whose last read found none
// (removed, moved away with its folder, a folder in its place), or whose
// file went since it was read, is left out, as nothing may stand in for it
// under its name, and one whose file changed since goes in as the file is
// now (in taken). Null when it may go in; else why not. An asset never read
// from a file (a built-in picture, a font's atlas) holds all there is.
const char* WithoutItsFile(AssetDatabase& database, const Handle<Asset>& asset, const std::string& key,
                           Handle<Asset>& taken) {
    const std::string file = database.ResolvePath(key.c_str());
    const bool there = database.Exists(key.c_str());
    const char* other = there ? GenericStorage::NonRegularKind(file.c_str()) : nullptr;
    // A scene is read as its turn comes, so its read is the latest.
    const bool scene = dynamic_cast<const SceneAsset*>(asset.Get()) != nullptr;
    if (!asset->LastReadFoundNoFile()) {
        if (!database.GetFileVersions().count(file) || (scene && there && !other)) return nullptr;
        if (there && !other) return TakeChangedFile(database, asset, file, taken);
    } else if (!scene && database.FileReads(file)) {
        // Put back since that read: taken from the file as it is now.
        database.Reload(key.c_str());
        if (!asset->LastReadFoundNoFile() && asset->IsLoaded()) return nullptr;
    }
    if (!there) return "its file is gone";
    return other ? "what stands in its place is no regular file" : "its file cannot be read";
}

// A linked list's rows are in the scene or project file that holds the
// list: its own file is nothing the game lacks.
bool IsListFile(const AppRoot& root, const Asset* text) {
    std::vector<Handle<ListDatabase>> databases;
    if (root.project.IsValid()) databases.push_back(root.project->lists);
    if (root.sceneManager.IsValid())
        if (const Handle<Scene> scene = root.sceneManager->GetCurrentScene(); scene.IsValid())
            databases.push_back(scene->GetLists());
    for (const Handle<ListDatabase>& lists : databases) {
        if (!lists.IsValid()) continue;
        for (const ListDatabase::OrderEntry& entry : lists->GetOrder())
            if (entry.key != 0 && lists->GetSourceText(entry.key).Get() == text) return true;
    }
    return false;
}

// Scene files are exported in their own pass, never as another scene's asset.
bool IsSceneKey(const std::string& key) {
    const size_t dot = key.rfind('.');
    return (dot == std::string::npos ? key : key.substr(dot + 1)) == "pls";
}

} // namespace

// ---- The builder ---------------------------------------------------------

void PackageBuilder::Init() {
    busy = 0;
    failedEntries = 0;
}

void PackageBuilder::Shutdown() {
    if (busy && package.IsValid()) {
        package->Abandon();
        SayCancelled(*this, LeftTemporaryOf(package));
    }
    busy = 0;
    package.Reset();
    sceneToRestore.Reset();
    sceneSavedFile.clear();
    sceneBytes.clear();
    savedProject.clear();
    onFinished = nullptr;
}

void PackageBuilder::SetTextUsesHook(TextUsesHook hook) { g_textUses = hook; }

bool PackageBuilder::WriteEntry(const Handle<Asset>& asset, const std::string& key,
                                const Handle<PackageStorage>& storage) {
    // Asked to end: nothing more goes in, and the export ends unfinished,
    // which its shutdown says.
    if (ProcessEndAsked()) return false;
    Handle<AppRoot> root = RootOfPool(GetPool());
    const char* why = nullptr;
    // Entry names are read back as paths: one that leaves the package is
    // never written.
    if (AssetDatabase::IsAbsolutePath(key.c_str()) || AssetDatabase::HasParentComponent(key.c_str())) {
        why = "its name lies outside the project folder";
    } else if (!root.IsValid() || !root->assetDatabase.IsValid() || !storage.IsValid()) {
        why = "the export has no package";
    } else {
        storage->ClearWriteStatus();
        AssetDatabase& database = *root->assetDatabase;
        const bool text = dynamic_cast<const TextAsset*>(asset.Get()) != nullptr;
        if (text && IsListFile(*root, asset.Get()) && !database.FileReads(database.ResolvePath(key.c_str()))) {
            PL_LOG("Export: \"%s\" is not in %s: it has no file, and the lists linked to it keep their rows",
                   key.c_str(), PackageName(*this));
            return false;
        }
        Handle<Asset> taken;
        if (!text) why = WithoutItsFile(database, asset, key, taken);
        if (why) {
            // Left out, named below.
        } else if (!savedProject.empty() && text) {
            // Texts are edited in the editor ahead of their files: the game
            // as saved holds what the files hold.
            std::string packed;
            switch (WriteSavedText(database, key, *storage, packed)) {
            case SavedText::kWritten: RegisterWhatItUses(asset, &packed, database.GetPool()); return true;
            case SavedText::kNoFile:
                PL_LOG("Export: \"%s\" is not in %s: it has no file, so the game as saved has none", key.c_str(),
                       PackageName(*this));
                keysWithoutFile.push_back(key);
                return false;
            case SavedText::kUnreadable: why = "its file could not be read"; break;
            case SavedText::kNotWritten: break;
            }
        } else if (const Handle<Asset>& packed = taken.IsValid() ? taken : asset;
                   database.WriteAsset(packed, key.c_str(), true, Handle<StorageInterface>(storage))) {
            const auto* textAsset = text ? static_cast<const TextAsset*>(packed.Get()) : nullptr;
            const std::string packedText =
                textAsset && textAsset->GetText().IsValid() ? textAsset->GetText()->Str() : std::string();
            RegisterWhatItUses(packed, text ? &packedText : nullptr, database.GetPool());
            return true;
        }
        // An encoding cut short by the end asked for meanwhile.
        if (ProcessEndAsked()) return false;
        // WriteAsset hands nothing to the storage when encoding gave no bytes.
        const TarStatus status = storage->GetLastWriteStatus();
        if (!why)
            why = status == kTarOk                                        ? "it could not be encoded"
                  : status == kTarNameTooLong || status == kTarBadName ? "the package cannot hold its name"
                                                                         : "it could not be written";
    }
    ++failedEntries;
    missingKeys.push_back(key);
    PL_ERROR("Export: \"%s\" is missing from %s: %s", key.c_str(), PackageName(*this), why);
    return false;
}

// ---- Assets job ----------------------------------------------------------

void ExportAssetsJob::Shutdown() {
    assets.clear();
    storage.Reset();
    skippedScene.Reset();
    keys.reset();
}

float ExportAssetsJob::GetProgress() {
    return assets.empty() ? 0.0f : static_cast<float>(index) / static_cast<float>(assets.size());
}

void ExportAssetsJob::Begin(const Handle<SceneAsset>& scene) {
    skippedScene = scene;
    index = 0;
    assets.clear();
    m_listed.clear();
    ListNewAssets();
}

bool ExportAssetsJob::ListNewAssets() {
    Handle<AppRoot> root = RootOfPool(pool);
    if (!root.IsValid() || !root->assetDatabase.IsValid()) return false;
    std::vector<Handle<Asset>> all;
    root->assetDatabase->GetAllAssets(all);
    const size_t before = assets.size();
    for (Handle<Asset>& asset : all)
        if (asset.IsValid() && m_listed.insert(asset.GetId()).second) assets.push_back(std::move(asset));
    return assets.size() > before;
}

std::string ExportAssetsJob::KeyToWrite(size_t i) const {
    const Handle<Asset>& asset = assets[i];
    const char* name = asset.IsValid() ? asset->GetName() : nullptr;
    if (!name || !*name || asset == Handle<Asset>(skippedScene)) return std::string();
    Handle<AppRoot> root = RootOfPool(pool);
    if (!root.IsValid() || !root->assetDatabase.IsValid()) return std::string();
    return root->assetDatabase->MakeKey(name);
}

void ExportAssetsJob::Step() {
    // Asked to end: nothing more is written, and the package is given up
    // as the editor shuts down.
    if (IsDone() || !keys || ProcessEndAsked()) return;
    Handle<AppRoot> root = RootOfPool(pool);
    const std::string key = KeyToWrite(static_cast<size_t>(index));
    if (!key.empty()) {
        Progress_update(key.c_str(), GetProgress());
        if (IsSceneKey(key)) {
            if (!keys->exportedScenes.count(key)) keys->pendingScenes.insert(key);
        } else if (!keys->exportedAssets.count(key)) {
            const Handle<Asset>& asset = assets[static_cast<size_t>(index)];
            if (!asset->IsLoaded() && root.IsValid() && root->assetDatabase.IsValid())
                root->assetDatabase->LoadTyped(asset, true);
            Handle<PackageBuilder> builder = BuilderOf(pool);
            if (builder.IsValid()) builder->WriteEntry(asset, key, storage);
            keys->exportedAssets.insert(key);
        }
    }
    ++index;
    if (IsDone()) ListNewAssets();
    if (!IsDone()) {
        const std::string next = KeyToWrite(static_cast<size_t>(index));
        if (!next.empty() && !keys->exportedAssets.count(next)) Progress_update(next.c_str(), GetProgress());
    }
}

// ---- Scenes job ----------------------------------------------------------

void ExportScenesJob::Shutdown() {
    storage.Reset();
    assetsJob.Reset();
    keys.reset();
}

void ExportScenesJob::Setup(int32_t rootPool, const char* firstScene, const Handle<PackageStorage>& package,
                            int32_t jobPool) {
    pool = rootPool;
    storage = package;
    objectPool = jobPool;
    keys = std::make_shared<ExportKeys>();
    Handle<AppRoot> root = RootOfPool(pool);
    if (root.IsValid() && root->assetDatabase.IsValid() && firstScene)
        keys->pendingScenes.insert(root->assetDatabase->MakeKey(firstScene));
    assetsJob = NewObject<ExportAssetsJob>(jobPool);
    assetsJob->index = 0;
    assetsJob->pool = rootPool;
    assetsJob->storage = package;
    assetsJob->keys = keys;
}

bool ExportScenesJob::IsDone() {
    if (!assetsJob.IsValid() || !keys) return true;
    if (assetsJob->IsRunning()) return false;
    return assetsJob->IsDone() && keys->pendingScenes.empty();
}

float ExportScenesJob::GetProgress() {
    if (!keys) return 0.0f;
    const size_t total = keys->pendingScenes.size() + keys->exportedScenes.size();
    return total == 0 ? 0.0f : static_cast<float>(keys->exportedScenes.size()) / static_cast<float>(total);
}

void ExportScenesJob::Step() {
    if (!assetsJob.IsValid() || !keys || ProcessEndAsked()) return;
    if (!assetsJob->IsDone()) return;
    Handle<AppRoot> root = RootOfPool(pool);
    if (!keys->pendingScenes.empty() && root.IsValid() && root->assetDatabase.IsValid() &&
        root->sceneManager.IsValid()) {
        const std::string key = *keys->pendingScenes.begin();
        Handle<SceneAsset> scene = root->assetDatabase->FindOrCreate<SceneAsset>(key.c_str(), true);
        root->sceneManager->SetScene(scene);
        Progress_begin(key.c_str());
        Progress_update("", 0.0f);
        Handle<PackageBuilder> builder = BuilderOf(pool);
        if (builder.IsValid()) builder->WriteEntry(Handle<Asset>(scene), key, storage);
        keys->exportedScenes.insert(key);
        keys->pendingScenes.erase(key);
        assetsJob->Begin(scene);
        if (root->jobManager.IsValid()) root->jobManager->AddJobHandle(assetsJob);
    } else if (!keys->pendingScenes.empty()) {
        keys->pendingScenes.clear(); // the root went: nothing more can be exported
    }
    if (IsDone()) FinishExport(BuilderOf(pool), objectPool, storage);
}

// ---- Start and end -------------------------------------------------------

void ExportPackage(const Handle<PackageBuilder>& builder, int32_t mode, const char* firstScene,
                   const Handle<PackageStorage>& storage, int32_t pool, const char* path,
                   std::vector<uint8_t> savedProject) {
    if (!builder.IsValid() || builder->busy) return;
    Handle<AppRoot> root = RootOfPool(pool);
    if (!root.IsValid()) return;
    builder->busy = 1;
    builder->failedEntries = 0;
    builder->missingKeys.clear();
    builder->keysWithoutFile.clear();
    builder->package = storage;
    builder->packagePath = path ? path : "";
    builder->packageLinkTarget = storage.IsValid() ? storage->GetLinkTarget() : std::string();
    builder->savedProject = std::move(savedProject);
    builder->firstSceneKey =
        firstScene && root->assetDatabase.IsValid() ? root->assetDatabase->MakeKey(firstScene) : std::string();

    // Sounds are encoded through the root's sound manager; the export's own
    // only encodes, so it opens no device.
    builder->temporarySoundManager = 0;
    if (!root->soundManager.IsValid()) {
        builder->temporarySoundManager = 1;
        root->soundManager = NewObject<SoundManager>(builder->GetPool(), SoundManager::WithoutDevice{});
    }

    builder->sceneToRestore.Reset();
    builder->sceneSavedFile.clear();
    builder->sceneBytes.clear();
    if (root->sceneManager.IsValid()) {
        Handle<SceneAsset> current = root->sceneManager->GetCurrentAsset();
        const char* name = current.IsValid() ? current->GetName() : nullptr;
        if (name && *name) {
            // By name: an asset held through the export would stay
            // registered and go into the package.
            builder->sceneToRestore = StringObject::Create(builder->GetPool(), name);
            builder->sceneSavedFile = current->GetSavedFile();
            // Leaving the scene unloads it: its content comes back from
            // these bytes, unsaved changes and all, a scene never saved too
            // (the author was told its changes stay in the editor).
            uint8_t* bytes = nullptr;
            uint64_t size = 0;
            const bool assetOwns = current->Encode(bytes, size, false);
            if (bytes && size > 0) builder->sceneBytes.assign(bytes, bytes + size);
            if (bytes && !assetOwns) FreeBytes(bytes);
        }
        root->sceneManager->SetScene(Handle<SceneAsset>());
    }
    if (root->assetDatabase.IsValid()) {
        builder->fileVersions = root->assetDatabase->GetFileVersions();
        root->assetDatabase->SetSynchronous(true);
    }
    Progress_begin("Export Package");
    const bool web = mode == PackageBuilder::kModeWeb;
    builder->imageOptions = web ? PackageBuilder::kLimitImageSize : 0;
    builder->maxImageSize = web ? PackageBuilder::kWebImageSize : 0;

    Handle<ExportScenesJob> job = NewObject<ExportScenesJob>(pool);
    job->Setup(pool, firstScene, storage, pool);
    if (root->jobManager.IsValid()) root->jobManager->AddJobHandle(job);
}

void FinishExport(const Handle<PackageBuilder>& builder, int32_t pool, const Handle<PackageStorage>& storage) {
    if (!builder.IsValid() || !builder->busy) return;
    Handle<AppRoot> root = RootOfPool(pool);
    Progress_end();
    if (root.IsValid() && root->assetDatabase.IsValid() && root->sceneManager.IsValid()) {
        AssetDatabase& database = *root->assetDatabase;
        database.SetSynchronous(false);
        database.PutBackFileVersions(builder->fileVersions);
        builder->fileVersions.clear();
        Handle<SceneAsset> scene;
        const std::string name = builder->sceneToRestore.IsValid() ? builder->sceneToRestore->Str() : "";
        if (!name.empty() && !builder->sceneBytes.empty()) {
            scene = database.FindOrAddEmpty<SceneAsset>(name.c_str());
            if (scene.IsValid()) {
                scene->Unload();
                uint8_t* bytes = AllocBytes(builder->sceneBytes.size());
                std::memcpy(bytes, builder->sceneBytes.data(), builder->sceneBytes.size());
                if (scene->Decode(bytes, static_cast<uint32_t>(builder->sceneBytes.size())) == Asset::kCallerFrees)
                    FreeBytes(bytes);
                scene->SetSavedFile(builder->sceneSavedFile);
            }
        } else if (!name.empty() && database.Exists(name.c_str())) {
            // Nothing was held (a scene whose file did not load): read its
            // file again, as opening it would.
            scene = database.FindOrCreate<SceneAsset>(name.c_str(), true);
        }
        builder->sceneToRestore.Reset();
        builder->sceneSavedFile.clear();
        builder->sceneBytes.clear();
        if (!scene.IsValid()) {
            scene = database.FindOrAddEmpty<SceneAsset>("New Scene");
            // No file by that name: decoding without bytes gives an empty scene.
            if (scene.IsValid()) {
                scene->Unload();
                scene->Decode(nullptr, 0);
            }
        }
        root->sceneManager->SetScene(scene);
    }

    // The game starts at its first scene: without it the package cannot be
    // played, as without its project file.
    bool usable = std::find(builder->missingKeys.begin(), builder->missingKeys.end(), builder->firstSceneKey) ==
                  builder->missingKeys.end();
    const std::vector<uint8_t> saved = std::move(builder->savedProject);
    builder->savedProject.clear();
    const bool projectWritten =
        !saved.empty() ? storage.IsValid() && storage->WriteFile(kProjectEntry, saved.data(), saved.size())
                       : root.IsValid() && root->project.IsValid() && storage.IsValid() &&
                             root->project->Save(kProjectEntry, Handle<StorageInterface>(storage));
    if (!projectWritten) {
        ++builder->failedEntries;
        builder->missingKeys.push_back(kProjectEntry);
        usable = false;
        PL_ERROR("Export: \"%s\" is missing from %s", kProjectEntry, PackageName(*builder));
    }
    int writeError = 0;
    std::string refusal;
    std::string left;
    if (storage.IsValid()) {
        // A package without its project file cannot be played: never put
        // in place of what stands at the path.
        if (usable) storage->Finish();
        else storage->Abandon();
        if (storage->GetLastWriteStatus() != kTarOk) usable = false;
        writeError = storage->GetWriteError();
        refusal = storage->GetWriteRefusal();
        left = storage->GetLeftTemporary();
    }
    const bool kept = !usable && StandsAtPath(*builder);
    // Asked to end before the rename, which the package storage then
    // refused: the export ends unfinished, told as at a shutdown, and no
    // one is left to hear its outcome.
    const bool ended = writeError == ECANCELED && ProcessEndAsked();
    if (ended) {
        SayCancelled(*builder, left);
        builder->onFinished = nullptr;
    } else if (!usable) {
        // Why, as the alert says it: the write that failed, else what is missing.
        const std::string why = writeError != 0
                                    ? (refusal.empty() ? GenericStorage::DescribeWriteError(writeError) : refusal)
                                    : std::to_string(builder->failedEntries) +
                                          (builder->failedEntries == 1 ? " entry is missing" : " entries are missing");
        PL_ERROR("Export of %s failed: %s, and %s", PackageName(*builder), why.c_str(),
                 LeftInWords(kept, left, Noted(storage)).c_str());
    } else if (builder->failedEntries > 0) {
        PL_ERROR("Export of %s finished with %d %s missing", PackageName(*builder), builder->failedEntries,
                 builder->failedEntries == 1 ? "entry" : "entries");
    }

    if (builder->temporarySoundManager && root.IsValid()) root->soundManager.Reset();
    builder->temporarySoundManager = 0;
    builder->package.Reset();
    builder->busy = 0;
    if (builder->onFinished) {
        ExportOutcome outcome{builder->packagePath, usable, builder->missingKeys, writeError, kept,
                              builder->packageLinkTarget, builder->keysWithoutFile, refusal, left};
        auto finished = std::move(builder->onFinished);
        builder->onFinished = nullptr;
        finished(outcome);
    }
}

} // namespace PL
