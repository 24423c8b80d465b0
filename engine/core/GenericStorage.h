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
    // A regular file without its owner's write bit: a save leaves it alone,
    // since renaming over it would replace it all the same. Read from the
    // mode, so it holds when running as root too.
    static bool IsReadOnlyFile(const char* path);

    // Writes a temporary file beside the target and renames it over the
    // target, so a failed save leaves the old file whole. A target without
    // its owner's write bit is refused (logged, naming it) and left alone.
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
    // Cached data is freed only by Unload with the free flag; whoever takes
    // it from the cache otherwise owns it.
    std::map<std::string, CacheEntry> m_cache;
};

// The same safe replace for files that hold secrets (settings, preferences):
// the temporary is created 0600 and the file stays so. Zero bytes are allowed.
bool WritePrivateFile(const char* path, const void* data, uint64_t size);
// Sets a regular file that group or others can reach back to owner-only,
// with a log line naming the file. True when it is (or now is) private.
bool RestrictToOwner(const char* path);

} // namespace PL
