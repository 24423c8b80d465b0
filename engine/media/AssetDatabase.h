#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Handle.h"
#include "engine/core/Job.h"
#include "engine/core/Log.h"
#include "engine/media/Asset.h"

namespace PL {

class AssetImportSettings;
class StorageInterface;
class ImageAsset;
class TextAsset;

// Names beginning "__Internal/" resolve into this folder (with its trailing
// separator); set once at start-up.
void SetInternalAssetsRoot(const char* path);
const std::string& GetInternalAssetsRoot();
// One more folder whose absolute paths asset names may name (the editor's
// user-data folder, where the play scene is written). Empty: none.
void SetAllowedUserFolder(const char* path);
const std::string& GetAllowedUserFolder();
// The checksum by which an asset database knows a version of a file (see
// ChangedOnDisk).
uint64_t FileChecksum(const uint8_t* bytes, uint64_t size);

// Announces that an asset was loaded or reloaded. Its type is the asset's
// object id, so receivers watching one asset subscribe under that id.
class AssetChangedEvent : public Event {
public:
    int64_t GetType() const override { return asset.IsValid() ? asset.GetId() : 0; }
    Handle<Asset> asset;
};

// One root's assets: registered by name, loaded at once or one per frame
// through cooperative jobs, written back through a storage.
class AssetDatabase : public Object {
public:
    class LoaderJob;
    class DecoderJob;
    class NotificationJob;

    AssetDatabase();
    ~AssetDatabase() override;
    void Init() override;
    void Shutdown() override;

    // Lookup and registration.
    std::string MakeKey(const char* name) const;
    Handle<Asset> Find(const char* name) const;
    void Register(const Handle<Asset>& asset, const char* name);
    void Rename(const Handle<Asset>& asset, const char* newName);
    void GetAllAssets(std::vector<Handle<Asset>>& out) const;
    // Moves on whenever the registry of any database changes (an asset
    // registered, renamed or let go, a database gone), so that whoever
    // follows the files the assets are read from knows when to look again.
    static uint64_t GetRegistryGeneration();
    void SetParent(const Handle<AssetDatabase>& parent) { m_parent = parent; }
    const Handle<AssetDatabase>& GetParent() const { return m_parent; }
    void SetStorage(const Handle<StorageInterface>& storage);
    const Handle<StorageInterface>& GetStorage() const { return m_storage; }
    // Kept with its trailing separator.
    // Kept with a trailing separator, so "/p" and "/p/" name one folder and
    // "/pq/a.png" is not inside "/p".
    void SetBaseFolder(const char* folder);
    const std::string& GetBaseFolder() const { return m_baseFolder; }

    // Paths.
    std::string ResolvePath(const char* name) const;
    static bool IsAbsolutePath(const char* path);
    // A ".." component, with either separator.
    static bool HasParentComponent(const char* name);
    void SetPathOverride(const char* name, const char* path);
    void RemovePathOverride(const char* name);
    void ClearPathOverrides() { m_pathOverrides.clear(); }
    std::string ResolveOverride(const char* name) const;
    bool Exists(const char* name);
    // False (and logged) for a name that would leave the project: a ".."
    // component, or an absolute path outside the base and internal folders.
    bool IsSafeName(const char* name) const;

    // Loading.
    void Load(const Handle<Asset>& asset, bool immediate);
    template <class T>
    void LoadTyped(const Handle<T>& asset, bool immediate) {
        Load(Handle<Asset>(asset), immediate);
    }
    void QueueLoad(const Handle<Asset>& asset);
    Handle<Asset> PopQueued();
    // Reads the file again into a loaded asset, and into one whose last
    // read failed while anything but registries holds it; posts the change.
    void Reload(const char* name);
    void Unload(const Handle<Asset>& asset);
    void CollectUnused();
    bool IsLoading() const;
    float GetProgress();
    Handle<AssetImportSettings> GetImportSettings(const char* name) const;
    // Where import settings are recorded (the project) lives above the
    // assets; that side installs the lookup. Without one no asset has any.
    using ImportSettingsLookup = Handle<AssetImportSettings> (*)(int32_t pool, const char* name);
    static void SetImportSettingsLookup(ImportSettingsLookup lookup);
    void PostAssetChanged(const Handle<Asset>& asset);
    void SetSynchronous(bool on) { m_synchronous = on; }
    bool IsSynchronous() const { return m_synchronous; }

    // Writing.
    bool WriteAsset(const Handle<Asset>& asset, const char* path, bool forExport,
                    const Handle<StorageInterface>& storage);
    bool Save(const Handle<Asset>& asset);

    // Another program's change: each file read or written through this
    // database's own storage is remembered by a checksum of its bytes (or
    // as missing), so a save can tell a file changed since from its own.
    // True when the file now holds other bytes than those last read or
    // written here, or exists where none did. False for a file never read
    // nor written here, and for one that is gone or cannot be read now.
    // When changed, now (if given) receives the checksum of its bytes, which
    // names the other program's version.
    bool ChangedOnDisk(const char* name, uint64_t* now = nullptr);
    // True when the file holds exactly the bytes last read or written here
    // (or is still missing where it was): nothing to read again. False for
    // a file never read nor written here. Like ChangedOnDisk, it reads the
    // file only when it no longer stands as it stood at the last read.
    bool SameOnDisk(const char* name);
    // What the file at the path (as ResolvePath gives it) holds now, against
    // the bytes last read or written here.
    enum class SinceRead {
        kSame,       // those bytes, or a file never read nor written here
        kChanged,    // other bytes, or a file where none was: handed out
        kUnreadable, // gone, or its bytes cannot be read now
    };
    // The file is read only when it no longer stands as it stood at the
    // last read (the same file on the disk, of the same size and times), so
    // a package of large pictures is not read twice. Notes no version: a
    // reader that is not the editor (an export) takes the file without
    // making its version the editor's. On kChanged the caller owns *bytes
    // and frees them with FreeStorageBuffer.
    SinceRead ReadIfChanged(const std::string& path, uint8_t** bytes, uint64_t* size);
    // The file at the path (as ResolvePath gives it) is there and its bytes
    // can be read now: a folder or a pipe in its place offers none.
    bool FileReads(const std::string& path) const;
    // Whether a read or write of the file at the path was noted here: the
    // version of its bytes, nothing there, or something there that is no
    // file to read.
    bool HasNoteOf(const std::string& path) const;
    // The last read of the file at the path found no file to read there
    // (nothing, or a folder, a pipe, a regular file it could not read), and
    // the same kind of thing stands there now: a read again would find none
    // either. False when no such read is noted.
    bool FindsNoFileStill(const std::string& path);
    // The file as it is now counts as the version last read.
    void NoteDiskVersion(const char* name);
    // The versions known, to be put back after reads that are not the
    // editor's own: an export reads the scenes' files while the author's
    // versions stay in the editor, and a save must still tell another
    // program's version from them.
    using FileVersions = std::map<std::string, std::optional<uint64_t>>;
    const FileVersions& GetFileVersions() const { return m_fileSums; }
    // Each file known then counts as that version again; a file first read
    // since keeps what was read.
    void PutBackFileVersions(const FileVersions& versions);

    // Typed lookups. Every one checks the found asset's class: a name
    // registered as another class gives an empty handle and a log line.
    template <class T>
    Handle<T> FindTyped(const char* name) const {
        return AsClass<T>(Find(name), name);
    }
    // Finds or creates, then loads (at once or queued).
    template <class T>
    Handle<T> FindOrCreate(const char* name, bool immediate);
    // Finds or registers a new empty asset; never loads.
    template <class T>
    Handle<T> FindOrAdd(const char* name);
    template <class T>
    Handle<T> FindOrAddEmpty(const char* name) {
        return FindOrAdd<T>(name);
    }
    Handle<ImageAsset> FindImage(const char* name) const;
    Handle<TextAsset> GetTextAsset(const char* name, bool immediate);
    Handle<TextAsset> FindOrCreateTextAsset(const char* name);

    // State for tests and progress displays.
    size_t GetQueueLength() const { return m_queue.size(); }
    int32_t GetQueuedTotal() const { return m_queuedTotal; }
    const std::vector<Handle<LoaderJob>>& GetLoaderJobs() const { return m_loaderJobs; }

private:
    friend class DecoderJob;

    // The checksum of the file's bytes now, given the one noted for it; none
    // when it cannot be read. The file is read only when it no longer stands
    // as it stood when read.
    std::optional<uint64_t> SumNow(const std::string& path, const std::optional<uint64_t>& noted);

    template <class T>
    static Handle<T> AsClass(const Handle<Asset>& found, const char* name) {
        if (!found.IsValid()) return Handle<T>();
        T* typed = dynamic_cast<T*>(found.Get());
        if (!typed) {
            PL_LOG("Asset \"%s\" is registered as another asset class", name ? name : "");
            return Handle<T>();
        }
        return Handle<T>(typed);
    }
    // The asset under key here (here set), else the parent's under name.
    Handle<Asset> Find(const char* name, const std::string& key, bool& here) const;
    // Whether anything holds the asset beyond the registries of this
    // database and its parents, and one handle of the caller's.
    bool IsHeldBeyondRegistries(const Handle<Asset>& asset) const;
    // The asset registered under the key.
    void Enter(const std::string& key, const Handle<Asset>& asset);
    // Load for an asset already registered under its name's key.
    void LoadRegistered(const Handle<Asset>& asset, bool immediate);
    // Reads the named file now and decodes it into the asset.
    void ReadNow(const Handle<Asset>& asset, const std::string& name);
    Handle<LoaderJob> FindIdleLoaderJob() const;
    // How a regular file stood on the disk: one found so again holds the
    // bytes it held then, as every write moves its change time on.
    struct FileStamp {
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = 0;
        int64_t modified = 0; // ns
        int64_t changed = 0;  // ns
        bool operator==(const FileStamp&) const = default;
    };
    // The file's stamp now, taken before a read of it; none when the
    // storage is not the file system, the file is no regular one, or it
    // changed too lately for its stamp to vouch for it.
    std::optional<FileStamp> StampNow(const std::string& path) const;
    // The file stands as it stood when the bytes of its noted checksum were
    // read (the stamp taken now, or one given): the same bytes, unread.
    bool StandsAsRead(const std::string& path, const std::optional<FileStamp>& now) const;
    // What a read or write left in the file at the path; null bytes: none.
    // A read gives the stamp taken before it; a write none, as the file
    // may change between the write and a look at it.
    void NoteFile(const std::string& path, const uint8_t* bytes, uint64_t size,
                  const std::optional<FileStamp>& stamp = std::nullopt);
    // A read found no file to read at the path: nothing there, or what
    // stands there instead, whose version (if any) stays noted.
    void NoteNoFile(const std::string& path);
    // The type of what stands at the path now (a stat mode's, 0 where the
    // storage tells none); none when nothing does.
    std::optional<unsigned> KindNow(const std::string& path) const;
    // A read of the asset's file at the path found none to read: the asset
    // takes its empty content (a picture its placeholder); a picture or a
    // font is told in the log.
    void ReadFoundNoFile(Asset& asset, const std::string& path);
    // A queued read that found no file announces nothing, as there is no
    // content, but for a picture: its objects draw the placeholder at their
    // size, and its size line says so.
    void AnnouncePlaceholder(const Handle<Asset>& asset);

    std::map<std::string, Handle<Asset>> m_registry;
    std::map<uint64_t, Handle<Asset>> m_queue; // by object id, unsigned
    std::string m_baseFolder;
    Handle<AssetDatabase> m_parent;
    Handle<StorageInterface> m_storage;
    std::vector<Handle<LoaderJob>> m_loaderJobs;
    int32_t m_decodesInProgress = 0;
    bool m_synchronous = false;
    int32_t m_queuedTotal = 0;
    std::map<std::string, std::string> m_pathOverrides;
    // By resolved path: the checksum of the bytes last read or written, or
    // none when the file was missing.
    FileVersions m_fileSums;
    // By resolved path: how the file stood when the bytes of its checksum
    // were read, where that vouches for them.
    std::map<std::string, FileStamp> m_fileStamps;
    // By resolved path: the type of what the last read found there in place
    // of a file it could read (KindNow's), so a look after lost events can
    // tell a folder or a pipe still there from a picture put in its place.
    std::map<std::string, unsigned> m_foundNoFile;
};

// Loads queued assets one per step. Holds its database by id only: the
// database keeps the job, and a handle back would keep both alive.
class AssetDatabase::LoaderJob : public Job {
public:
    void Setup(const Handle<AssetDatabase>& database, const Handle<StorageInterface>& storage);
    void Step() override;
    bool IsDone() override { return m_done || IsStopRequested(); }
    const char* GetName() const { return "ASSET LOADER"; }

private:
    int64_t m_databaseId = kEmptyId;
    Handle<StorageInterface> m_storage;
    Handle<Asset> m_current;
    std::string m_path;
    std::optional<FileStamp> m_stamp; // the file's as its read began
    bool m_done = false;
};

// Decodes one asset's bytes in one step.
class AssetDatabase::DecoderJob : public Job {
public:
    void Setup(const Handle<AssetDatabase>& database, const Handle<Asset>& asset, uint8_t* bytes, uint32_t size,
               const Handle<AssetImportSettings>& settings);
    void Shutdown() override; // frees bytes never decoded
    void Step() override;
    bool IsDone() override { return m_done || IsStopRequested(); }
    const char* GetName() const { return "ASSET DECODER"; }

private:
    Handle<AssetDatabase> m_database;
    Handle<Asset> m_asset;
    Handle<AssetImportSettings> m_settings;
    uint8_t* m_bytes = nullptr;
    uint32_t m_size = 0;
    bool m_done = false;
};

// Posts the asset-changed event of one decoded asset.
class AssetDatabase::NotificationJob : public Job {
public:
    void Setup(const Handle<AssetDatabase>& database, const Handle<Asset>& asset);
    void Step() override;
    bool IsDone() override { return m_done || IsStopRequested(); }
    const char* GetName() const { return "NOTIFICATION"; }

private:
    Handle<AssetDatabase> m_database;
    Handle<Asset> m_asset;
    bool m_done = false;
};

template <class T>
Handle<T> AssetDatabase::FindOrCreate(const char* name, bool immediate) {
    const std::string key = MakeKey(name);
    bool here = false;
    Handle<Asset> found = Find(name, key, here);
    if (found.IsValid() && !dynamic_cast<T*>(found.Get())) return AsClass<T>(found, name);
    Handle<T> asset;
    if (found.IsValid() && (found->GetPool() == GetPool() || found->IsShareable())) {
        asset = AsClass<T>(found, name);
    } else {
        asset = NewObject<T>(GetPool());
        Register(Handle<Asset>(asset), name);
        here = false;
    }
    // Found here under the key its own name makes: registering it again
    // would change nothing, and a scene load asks once per image component.
    const bool keyIsItsOwnKey = m_baseFolder.empty() || key.compare(0, m_baseFolder.size(), m_baseFolder) != 0;
    if (here && keyIsItsOwnKey && key == asset->GetName()) {
        LoadRegistered(Handle<Asset>(asset), immediate);
    } else {
        Load(Handle<Asset>(asset), immediate);
    }
    return asset;
}

template <class T>
Handle<T> AssetDatabase::FindOrAdd(const char* name) {
    Handle<Asset> found = Find(name);
    if (found.IsValid()) return AsClass<T>(found, name);
    Handle<T> asset = NewObject<T>(GetPool());
    Register(Handle<Asset>(asset), name);
    return asset;
}

} // namespace PL
