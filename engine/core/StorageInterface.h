#pragma once
#include <cstdint>

#include "engine/core/Object.h"

namespace PL {

// All file reading and writing of the engine goes through a storage, so the
// same code reads a project from folders or from a game package.
class StorageInterface : public Object {
public:
    // False for a null path or null data (a plain-file storage also refuses size 0).
    virtual bool WriteFile(const char* path, const void* data, uint64_t size) = 0;
    // A file of no bytes, for the kinds whose empty form is valid (a text
    // database without entries). Refused unless the storage says otherwise.
    virtual bool WriteEmptyFile(const char* path) {
        (void)path;
        return false;
    }
    // On success the caller owns *outBuffer and frees it with FreeStorageBuffer.
    // Files of 2 GiB or more are refused.
    virtual bool ReadFile(const char* path, uint8_t** outBuffer, uint64_t* outSize) = 0;
    virtual bool Exists(const char* path) = 0;
    // Reads the file into the cache, replacing an entry already there.
    virtual void Load(const char* path) = 0;
    // True when the path is cached (a failed load gives null and 0).
    virtual bool GetCached(const char* path, uint8_t** outData, uint64_t* outSize) = 0;
    virtual bool IsFailed(const char* path) = 0;
    virtual void Unload(const char* path, bool freeData) = 0;
    // Completes pending writes.
    virtual void Finish() = 0;
};

// Buffers handed out by storages are byte arrays.
uint8_t* AllocStorageBuffer(uint64_t size); // null when it cannot be had
inline void FreeStorageBuffer(uint8_t* buffer) { delete[] buffer; }

} // namespace PL
