#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Handle.h"

namespace PL {

// Byte buffers that change hands through Decode and Encode are byte arrays
// (new[] / delete[]) on both sides.
inline uint8_t* AllocBytes(uint64_t size) { return new uint8_t[size]; }
inline void FreeBytes(uint8_t* bytes) { delete[] bytes; }

// A byte array with shared ownership: a reader on another thread keeps its
// own share, so the owner can let go while it still reads.
using SharedBytes = std::shared_ptr<const uint8_t[]>;
// Takes over a byte array made by AllocBytes.
inline SharedBytes ShareBytes(uint8_t* bytes) {
    return SharedBytes(bytes, [](const uint8_t* p) { FreeBytes(const_cast<uint8_t*>(p)); });
}

// A piece of project data that lives in a file, named by its path.
class Asset : public Object {
public:
    // Decode returns this when the caller keeps the bytes and frees them.
    static constexpr int kCallerFrees = 1;

    void Shutdown() override { Unload(); }

    // Replaces the content with what the bytes encode; null and 0 give the
    // empty (or placeholder) content.
    virtual int Decode(uint8_t* bytes, uint32_t size) = 0;
    virtual void Unload() = 0;
    virtual bool IsLoaded() const = 0;
    virtual bool IsShareable() const { return true; }
    // True: the asset still owns outBytes. False: the caller frees them.
    virtual bool Encode(uint8_t*& outBytes, uint64_t& outSize, bool forExport);
    // Whether encoding to no bytes is a file to write (else it means there
    // is nothing to write, as after a failed load).
    virtual bool AllowsEmptyFile() const { return false; }

    void SetName(const char* name);
    const char* GetName() const { return m_name.c_str(); }
    bool IsQueued() const { return m_queued; }
    void SetQueued(bool queued) { m_queued = queued; }
    // Whether the last read of its file left it without content (bytes
    // that do not decode, a font that is missing), as against never read.
    bool LastReadFailed() const { return m_lastReadFailed; }
    void SetLastReadFailed(bool failed) { m_lastReadFailed = failed; }
    // Whether the last read found no file to read (removed, or something
    // other than a regular file in its place): the content is then the empty
    // one, which is not what the file holds. False until first read.
    bool LastReadFoundNoFile() const { return m_lastReadFoundNoFile; }
    void SetLastReadFoundNoFile(bool none) { m_lastReadFoundNoFile = none; }

private:
    std::string m_name;
    bool m_queued = false;
    bool m_lastReadFailed = false;
    bool m_lastReadFoundNoFile = false;
};

} // namespace PL
