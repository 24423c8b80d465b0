#pragma once
// The shell's file system as the engine sees it: files opened by relative
// name, first under the built-in search folder, then under the project's
// folder. The platform layer installs its own derived instance.
#include <cstdint>
#include <cstdio>
#include <string>

class File {
public:
    virtual ~File() = default;
    virtual uint64_t Size() const = 0;
    // Reads up to size bytes; returns how many were read.
    virtual uint64_t Read(void* data, uint64_t size) = 0;
};

class File_Disk : public File {
public:
    ~File_Disk() override;
    // Null when the path cannot be opened.
    static File_Disk* Open(const std::string& path, const char* mode);
    uint64_t Size() const override { return m_size; }
    uint64_t Read(void* data, uint64_t size) override;

private:
    std::FILE* m_file = nullptr;
    uint64_t m_size = 0;
};

class FileSystem_Base {
public:
    virtual ~FileSystem_Base() = default;
    // The search folder is path + sub-folder, ending in "/".
    virtual void Init(const char* path, const char* subFolder);
    virtual void Shutdown() {}
    // A File the caller reads and deletes, or null.
    virtual File* OpenFile(const char* name);

    void SetProjectFolder(const std::string& folder) { m_projectFolder = folder; }
    const std::string& GetSearchFolder() const { return m_searchFolder; }
    const std::string& GetProjectFolder() const { return m_projectFolder; }

    // The installed file system; a default one over the built-in assets
    // folder until the platform installs its own.
    static FileSystem_Base& Get();
    static void Install(FileSystem_Base* fileSystem);

protected:
    std::string m_searchFolder;
    std::string m_projectFolder;
};
