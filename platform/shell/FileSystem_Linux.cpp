/*
 * One shared file system that logs its start-up paths and takes the user-data folder from the
 * platform layer, or from DataFolder when none is set.
 */
#include "platform/shell/FileSystem_Linux.h"

#include "engine/core/Log.h"
#include "platform/os/PlatformLayer.h"

namespace PL {

FileSystem_Linux& FileSystem_Linux::Get() {
    static FileSystem_Linux fileSystem;
    return fileSystem;
}

void FileSystem_Linux::Init(const char* path, const char* subFolder) {
    PL_LOG("Initializing File System");
    PL_LOG("Executable Path: %s", NormalisePath(path ? path : "").c_str());
    FileSystem_Base::Init(path, subFolder);
    PL_LOG("Search Directory: %s", GetSearchFolder().c_str());
}

std::string FileSystem_Linux::UserDataFolder() {
    std::string folder = m_platform ? m_platform->UserDataFolder() : DataFolder();
    // Only the folder chosen without a platform layer is made here.
    if (!m_platform && !MakeFolders(folder, nullptr)) return {};
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // "/a//" has become "/a", while "/" alone stays.
    return folder;
}

} // namespace PL
