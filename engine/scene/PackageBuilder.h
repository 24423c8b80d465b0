#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/core/Job.h"
#include "engine/core/StringObject.h"
#include "engine/media/AssetDatabase.h"

namespace PL {

class Asset;
class PackageStorage;
class SceneAsset;

// How an export ended, for whoever started it.
struct ExportOutcome {
    std::string path;
    // false: the package could not be written whole (its project file, its
    // first scene, or any byte of it, did not go in), so nothing was put at
    // the path.
    bool usable = true;
    std::vector<std::string> missingKeys; // the entries not in the package, in export order
    int writeError = 0; // the system's answer to the write that failed, 0 when none did
    bool kept = false;  // not usable, and the file already at the path stays as it was
    // When the path is a symbolic link, the file it leads to, which is the
    // one written (or kept); empty otherwise.
    std::string linkTarget;
    // The texts left out as they have no file: the game as saved has none.
    // Not missing: the package is as the game was saved.
    std::vector<std::string> keysWithoutFile;
    // When the path refused the package as it was to be put there (another
    // user's file put there meanwhile, its folder moved away), why, in
    // words; empty otherwise.
    std::string refusal;
    // Not usable, and its hidden temporary could not be removed (its folder
    // made unwritable meanwhile): where it stays now, noted for the next
    // open's cleanup; empty when nothing was left.
    std::string leftTemporary;
};

// Builds the game package: every scene reachable from the first scene, the
// assets they use, each encoded for play, and the project file, written as
// one tar archive over two cooperative jobs. Image export reads the size
// limit here.
class PackageBuilder : public Object {
public:
    static constexpr int32_t kLimitImageSize = 1; // image options, bit 0
    static constexpr int32_t kModeDesktop = 0;
    static constexpr int32_t kModeWeb = 2;
    static constexpr int32_t kWebImageSize = 1024;

    void Init() override;
    // A root released in the middle of an export gives the unfinished
    // package up: what stood at its path stays.
    void Shutdown() override;

    // True while an export runs with the image size limit set: the largest
    // side an exported image may have, else 0.
    int32_t GetImageSizeLimit() const {
        return busy != 0 && (imageOptions & kLimitImageSize) != 0 ? maxImageSize : 0;
    }

    // Writes one entry, logging it when it fails; the key counts as exported
    // either way. False when the entry is not in the package: an asset whose
    // file is gone or cannot be read is left out (nothing stands in for it),
    // and so is a linked list's file that is gone, the list's rows being in
    // its scene or the project file. What an entry that went in uses, as
    // packed, is registered in the root's asset database, to go in after
    // the assets listed (ExportAssetsJob): a snippet's pictures, sounds,
    // fonts and snippets, and the sounds a text's voice-over tags name.
    bool WriteEntry(const Handle<Asset>& asset, const std::string& key, const Handle<PackageStorage>& storage);

    // Registers in the pool's asset database what a text names (its
    // voice-overs); the text folder installs it, as the tags are read there.
    using TextUsesHook = void (*)(const std::string& text, int32_t pool);
    static void SetTextUsesHook(TextUsesHook hook);

    // The scene current when the export began: its asset name, the file it
    // was last saved to and its content as it stood, given back when the
    // export ends (the file empty for a scene never saved). After Save As
    // the name need not be a file, so the content comes from the bytes.
    Handle<StringObject> sceneToRestore;
    std::string sceneSavedFile;
    std::vector<uint8_t> sceneBytes;
    // The files' versions the editor knew when the export began: the
    // export's own reads do not make another program's version its own.
    AssetDatabase::FileVersions fileVersions;
    uint8_t busy = 0;
    int32_t imageOptions = 0;
    int32_t maxImageSize = 0;
    // The export put a sound manager of its own into the root.
    uint8_t temporarySoundManager = 0;

    // The package being written, for the failure report and for removing
    // an unfinished one.
    Handle<PackageStorage> package;
    std::string packagePath;
    std::string packageLinkTarget; // see ExportOutcome
    // The project file's bytes when the package holds the game as saved:
    // they are its project file, and every text (the text databases, the
    // dialogue scripts) goes in as its file holds it, as the scenes do,
    // whatever the editor holds unsaved. Empty: the project and the texts
    // as the editor holds them.
    std::vector<uint8_t> savedProject;
    int32_t failedEntries = 0;
    std::vector<std::string> missingKeys;
    std::string firstSceneKey;                // missing, the package cannot be played
    std::vector<std::string> keysWithoutFile; // see ExportOutcome
    // Called once when the running export ends; set by whoever starts it
    // and cleared when called. A refused start leaves it to its setter.
    std::function<void(const ExportOutcome&)> onFinished;
};

// The key sets the scenes job shares with its assets job.
struct ExportKeys {
    std::set<std::string> pendingScenes; // byte order: the lowest goes next
    std::set<std::string> exportedScenes;
    std::set<std::string> exportedAssets;
};

// Writes the assets registered while one scene was current, one per step,
// then those registered meanwhile (what the entries packed use), until no
// new one comes.
class ExportAssetsJob : public Job {
public:
    void Shutdown() override;
    void Step() override;
    bool IsDone() override { return index >= static_cast<int32_t>(assets.size()); }
    float GetProgress() override;

    void Begin(const Handle<SceneAsset>& scene);

    std::vector<Handle<Asset>> assets;
    int32_t index = 0;
    int32_t pool = -1; // of the root: a handle would keep the root alive
    Handle<PackageStorage> storage;
    std::shared_ptr<ExportKeys> keys;
    Handle<SceneAsset> skippedScene;

private:
    // The entry's key when the asset at i is one to write; empty otherwise.
    std::string KeyToWrite(size_t i) const;
    // Appends the database's assets not listed yet; false when there were none.
    bool ListNewAssets();

    std::set<int64_t> m_listed; // ids of the assets in `assets`
};

// Makes each pending scene current in turn, writes it, and lets its assets
// job write what it registered.
class ExportScenesJob : public Job {
public:
    void Shutdown() override;
    void Step() override;
    bool IsDone() override;
    float GetProgress() override;

    void Setup(int32_t rootPool, const char* firstScene, const Handle<PackageStorage>& package, int32_t objectPool);

    int32_t pool = -1;
    Handle<PackageStorage> storage;
    int32_t objectPool = -1;
    std::shared_ptr<ExportKeys> keys;
    Handle<ExportAssetsJob> assetsJob;
};

// Starts an export into the open package; mode kModeWeb limits image sizes.
// Nothing happens while the builder is busy. The path names the package in
// messages. With the saved project file's bytes, the package holds the game
// as saved (see PackageBuilder::savedProject).
void ExportPackage(const Handle<PackageBuilder>& builder, int32_t mode, const char* firstScene,
                   const Handle<PackageStorage>& storage, int32_t pool, const char* path = nullptr,
                   std::vector<uint8_t> savedProject = {});
// Restores the editor's scene, writes the project file and the archive's
// end; a package that is not whole is given up.
void FinishExport(const Handle<PackageBuilder>& builder, int32_t pool, const Handle<PackageStorage>& storage);

} // namespace PL
