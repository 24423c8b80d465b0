#pragma once
// The shell's file system as the engine and the editor see it: files opened by
// relative name, first under the built-in search folder, then under the
// project's folder; the tree of folder items the Project pane shows. The
// platform layer installs its own derived instance.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A byte stream over a disk file or a memory buffer.
class File {
public:
    // Seek origins.
    static constexpr int kFromCurrent = 0;
    static constexpr int kFromEnd = 1;
    static constexpr int kFromStart = 2;
    // What a failed or clamped seek returns.
    static constexpr uint32_t kSeekFailed = 0xFFFFFFFFu;

    virtual ~File() = default;
    virtual const char* GetName() const = 0;
    virtual const char* GetPath() const = 0;
    // Reads up to length bytes at the current position; returns how many.
    virtual uint64_t Read(void* buffer, uint64_t length) = 0;
    virtual uint64_t ReadAt(uint64_t offset, void* buffer, uint64_t length);
    // Writes at the current position; returns length, or 0 when nothing
    // could be written.
    virtual uint64_t Write(const void* data, uint64_t length) = 0;
    virtual uint64_t WriteAt(uint64_t offset, const void* data, uint64_t length);
    virtual uint64_t GetSize() const = 0;
    virtual void SetLength(uint64_t) {}
    virtual uint64_t Tell() const = 0;
    // From the end, the offset is added to the end (the standard seek).
    virtual uint32_t Seek(int64_t offset, int origin) = 0;
    virtual void Clear(bool) {}

    uint64_t Size() const { return GetSize(); }
};

class File_Disk : public File {
public:
    enum Mode : int32_t { kRead = 0, kWrite = 1, kUpdate = 2, kAppend = 3 };

    // Check IsOpen(): a path that cannot be opened leaves the object without a file.
    File_Disk(std::string name, std::string path, int32_t mode, bool create = false);
    ~File_Disk() override;
    // Null when the path cannot be opened.
    static File_Disk* Open(const std::string& path, int32_t mode, bool create = false);

    bool IsOpen() const { return m_file != nullptr; }
    const char* GetName() const override { return m_name.c_str(); }
    const char* GetPath() const override { return m_path.c_str(); }
    uint64_t Read(void* buffer, uint64_t length) override;
    uint64_t Write(const void* data, uint64_t length) override;
    uint64_t GetSize() const override { return m_size; }
    uint64_t Tell() const override;
    uint32_t Seek(int64_t offset, int origin) override;

private:
    std::string m_name;
    std::string m_path;
    int32_t m_mode = kRead;
    uint64_t m_size = 0;
    std::FILE* m_file = nullptr;
};

class File_Memory : public File {
public:
    File_Memory();
    explicit File_Memory(std::string name);
    File_Memory(std::string name, std::string path);
    // Writing over the caller's buffer; the file never frees it, and moves
    // to a buffer of its own when it outgrows it.
    File_Memory(std::string name, uint8_t* buffer, uint64_t size);
    // Reading the caller's bytes; writes are refused.
    File_Memory(std::string name, const uint8_t* buffer, uint64_t size);
    ~File_Memory() override;
    File_Memory(const File_Memory&) = delete;
    File_Memory& operator=(const File_Memory&) = delete;

    const char* GetName() const override { return m_name.c_str(); }
    const char* GetPath() const override { return m_name.c_str(); }
    uint64_t Read(void* buffer, uint64_t length) override;
    uint64_t Write(const void* data, uint64_t length) override;
    uint64_t GetSize() const override { return m_length; }
    void SetLength(uint64_t length) override;
    uint64_t Tell() const override { return m_cursor; }
    uint32_t Seek(int64_t offset, int origin) override;
    void Clear(bool release) override;

    uint64_t GetCapacity() const { return m_capacity; }
    const uint8_t* GetBuffer() const { return m_buffer; }

private:
    bool Grow(uint64_t capacity, const char* operation);

    std::string m_name;
    std::string m_path;
    uint32_t m_mode = 1; // 1 writing, 0 reading
    uint64_t m_maxSize = 0;
    uint64_t m_length = 0;
    uint64_t m_capacity = 0;
    uint8_t* m_buffer = nullptr;
    uint64_t m_cursor = 0;
    bool m_ownsBuffer = true;
    bool m_readOnly = false;
};

// The text after the last '.' that is not the name's last character; the
// whole name without such a '.'.
std::string GetExtension(const std::string& name);
// Drops "./" segments and resolves "segment/../"; '/' and '\' both separate.
std::string NormalisePath(const std::string& text);
// Whether the path lies inside the folder (not the folder itself), by their
// words alone: both written alike, the folder without a trailing '/'.
bool PathIsBelow(const std::string& path, const std::string& folder);
// The leading '0' count and the whole digit-run length at the start of text.
struct DigitRun {
    int leadingZeros = 0;
    int length = 0;
};
DigitRun ScanDigitRun(const char* text);
// Natural name order: digit runs by value, other characters upper-cased
// (ASCII only); -1, 0 or 1.
int CompareNatural(const std::string& a, const std::string& b);

class FolderDescription;
class FileDesc;

// An item of a listed folder tree. Items are shared: a queued thumbnail or a
// drag payload keeps its item alive after the folder is listed again.
class DirectoryItem : public std::enable_shared_from_this<DirectoryItem> {
public:
    enum Kind : int32_t { kFile = 0, kFolder = 1, kUnset = 2 };
    using LoadThumbnail = std::function<void(const std::shared_ptr<FileDesc>&, int32_t width, int32_t height)>;

    virtual ~DirectoryItem() = default;
    virtual void RequestPreview(const LoadThumbnail&) {}

    std::string name;
    std::string path;
    std::string relativePath;
    int32_t kind = kUnset;
    std::vector<std::shared_ptr<DirectoryItem>> children;
};

class FolderDescription : public DirectoryItem {
public:
    void RequestPreview(const LoadThumbnail& load) override;
    void SortChildren();
};

class FileDesc : public DirectoryItem {
public:
    static constexpr uint16_t kNoTexture = 0xFFFF;
    // The GPU side lives above: the shell installs how a thumbnail texture
    // is destroyed, so a freed item (a replaced listing) leaks none.
    using ReleaseTexture = void (*)(uint16_t texture);
    static void SetTextureReleaser(ReleaseTexture release);

    ~FileDesc() override;

    // Asks for a 128 x 128 thumbnail of a "png" file.
    void RequestPreview(const LoadThumbnail& load) override;

    std::string extension;
    uint16_t thumbnailTexture = kNoTexture;
    uint8_t thumbnailLoading = 0;
    std::weak_ptr<DirectoryItem> parent;
};

class FileSystem_Base {
public:
    virtual ~FileSystem_Base() = default;
    // The search folder is path + sub-folder, normalised, ending in "/".
    virtual void Init(const char* path, const char* subFolder);
    virtual void Shutdown() {}
    virtual bool Exists(const std::string& path) const;
    virtual std::string MakePath(const std::string& folder, const std::string& name) const;
    // Fills the folder item with the folder's entries, in natural order.
    virtual void ListDirectory(const std::string& path, FolderDescription& folder);
    // The per-user data folder, created when missing; "" when it cannot be.
    virtual std::string UserDataFolder() { return {}; }
    virtual std::string FileName(const std::string& path) const;

    // Files the caller deletes, or null. OpenFile is safe on any thread.
    virtual File* OpenFile(const char* name);
    File* CreateFile(const char* name);
    File* OpenFileForUpdate(const char* name);

    void SetProjectFolder(const std::string& folder);
    std::string GetSearchFolder() const;
    std::string GetProjectFolder() const;

    // The installed file system; a default one over the built-in assets
    // folder until the platform installs its own.
    static FileSystem_Base& Get();
    static void Install(FileSystem_Base* fileSystem);

protected:
    // Worker threads open files while the main thread opens a project.
    mutable std::mutex m_foldersLock;
    std::string m_searchFolder;
    std::string m_projectFolder;
};
