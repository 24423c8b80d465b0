#pragma once
#include "engine/core/FileSystem_Base.h"

namespace PL {
class PlatformLayer;

// The shell's file system: the built-in assets beside the executable, the
// user-data folder from the platform layer.
class FileSystem_Linux : public FileSystem_Base {
public:
    static FileSystem_Linux& Get();
    void SetPlatform(PlatformLayer* platform) { m_platform = platform; }
    void Init(const char* path, const char* subFolder) override;
    // The user-data folder without a trailing "/"; "" when it cannot be made.
    std::string UserDataFolder() override;

private:
    PlatformLayer* m_platform = nullptr;
};

} // namespace PL
