#pragma once
#include <map>
#include <string>

#include "engine/core/StorageInterface.h"

namespace PL {

// Storage over the ordinary file system. Paths may carry a "file://" prefix.
class GenericStorage : public StorageInterface {
public:
    struct CacheEntry {
        uint8_t* data;
        uint64_t size;
        uint8_t failed;
    };

    static const char* StripFileScheme(const char* path);

    // Writes a temporary file beside the target and renames it over the
    // target, so a failed save leaves the old file whole.
    bool WriteFile(const char* path, const void* data, uint64_t size) override;
    bool WriteEmptyFile(const char* path) override;
    bool ReadFile(const char* path, uint8_t** outBuffer, uint64_t* outSize) override;
    bool Exists(const char* path) override;
    void Load(const char* path) override;
    bool GetCached(const char* path, uint8_t** outData, uint64_t* outSize) override;
    bool IsFailed(const char* path) override;
    void Unload(const char* path, bool freeData) override;
    void Finish() override {}

private:
    // The temporary-file-and-rename write; zero bytes only when allowed.
    bool WriteReplacing(const char* path, const void* data, uint64_t size, bool emptyAllowed);

    // Cached data is freed only by Unload with the free flag; whoever takes
    // it from the cache otherwise owns it.
    std::map<std::string, CacheEntry> m_cache;
};

} // namespace PL
