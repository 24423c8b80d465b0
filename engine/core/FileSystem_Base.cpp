#include "engine/core/FileSystem_Base.h"

File_Disk::~File_Disk() {
    if (m_file) std::fclose(m_file);
}

File_Disk* File_Disk::Open(const std::string& path, const char* mode) {
    std::FILE* f = std::fopen(path.c_str(), mode);
    if (!f) return nullptr;
    auto* file = new File_Disk;
    file->m_file = f;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long end = std::ftell(f);
        file->m_size = end > 0 ? uint64_t(end) : 0;
    }
    std::fseek(f, 0, SEEK_SET);
    return file;
}

uint64_t File_Disk::Read(void* data, uint64_t size) {
    if (!m_file || !data || size == 0) return 0;
    return std::fread(data, 1, size, m_file);
}

void FileSystem_Base::Init(const char* path, const char* subFolder) {
    m_searchFolder = path ? path : "";
    if (!m_searchFolder.empty() && m_searchFolder.back() != '/') m_searchFolder += '/';
    if (subFolder) m_searchFolder += subFolder;
    if (!m_searchFolder.empty() && m_searchFolder.back() != '/') m_searchFolder += '/';
}

File* FileSystem_Base::OpenFile(const char* name) {
    if (!name || !*name) return nullptr;
    if (File* f = File_Disk::Open(m_searchFolder + name, "rb")) return f;
    if (m_projectFolder.empty()) return nullptr;
    return File_Disk::Open(m_projectFolder + "/" + name, "rb");
}

namespace {
FileSystem_Base* g_installed = nullptr;
} // namespace

FileSystem_Base& FileSystem_Base::Get() {
    if (g_installed) return *g_installed;
    static FileSystem_Base builtin = [] {
        FileSystem_Base fs;
#ifdef PL_ASSETS_DIR
        fs.Init(PL_ASSETS_DIR, nullptr);
#endif
        return fs;
    }();
    return builtin;
}

void FileSystem_Base::Install(FileSystem_Base* fileSystem) { g_installed = fileSystem; }
