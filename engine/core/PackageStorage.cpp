/*
 * Reads entries from one tar archive while it can write another through a sink into a replacing
 * file. OpenWrite opens the file and then the writer over it, WriteFile adds entries, and Finish
 * ends the archive before it commits the file. The write steps leave their outcome in
 * m_lastWriteStatus.
 */
#include "engine/core/PackageStorage.h"

#include <filesystem>

#include "engine/core/ProcessEnd.h"

namespace PL {

void PackageStorage::Init() {
    m_reader.Close();
    m_writer.Close();
    m_lastWriteStatus = kTarOk;
}

void PackageStorage::Shutdown() {
    m_reader.Close();
    Finish();
}

bool PackageStorage::OpenRead(const char* path) {
    // The package open before is closed even when the new one then fails to open.
    m_reader.Close();
    return m_reader.OpenFile(StripFileScheme(path)) == kTarOk;
}

bool PackageStorage::OpenReadMemory(const void* buffer, size_t size) {
    m_reader.Close();
    return TarOpenMemory(m_reader, buffer, size, "r") == kTarOk;
}

bool PackageStorage::OpenWrite(const char* path) {
    // The earlier package goes first because the writer and m_file are reused. Its status is
    // overwritten below, so a caller that needs it calls Finish itself.
    Finish();
    const char* file = StripFileScheme(path);
    m_linkTarget.clear();
    // A path that FollowLinks gives back unchanged leaves the target empty, as a null path does.
    if (const std::string followed = file ? FollowLinks(file) : std::string(); followed != (file ? file : "")) {
        // The folder's path made whole: the file may not exist yet.
        std::error_code error;
        m_linkTarget = std::filesystem::weakly_canonical(followed, error).string();
    }
    if (!m_file.Open(path, -1, true)) {
        m_lastWriteStatus = kTarOpenFail;
        return false;
    }
    m_lastWriteStatus = m_writer.OpenSink([this](const void* data, size_t size) { return m_file.Write(data, size); });
    return m_lastWriteStatus == kTarOk;
}

bool PackageStorage::WriteFile(const char* path, const void* data, uint64_t size) {
    if (!path || !data) return false;
    m_lastWriteStatus = m_writer.WriteEntry(path, data, size);
    return m_lastWriteStatus == kTarOk;
}

bool PackageStorage::ReadFile(const char* path, uint8_t** outBuffer, uint64_t* outSize) {
    if (!path || !outBuffer) return false;
    const TarEntry* entry = m_reader.Find(path);
    // The size comes from the archive, so it is checked before it decides an allocation.
    if (!entry || entry->size > kTarMaxEntrySize) return false;
    uint8_t* buffer = AllocStorageBuffer(entry->size);
    if (!buffer || m_reader.Read(*entry, buffer) != kTarOk) {
        FreeStorageBuffer(buffer);
        return false;
    }
    *outBuffer = buffer;
    if (outSize) *outSize = entry->size;
    return true;
}

bool PackageStorage::Exists(const char* path) { return path && m_reader.Find(path) != nullptr; }

void PackageStorage::Finish() {
    if (!m_writer.IsOpen()) return;
    // The archive's end goes out through the sink, so m_file is committed only after it.
    m_lastWriteStatus = m_writer.Finish();
    if (m_lastWriteStatus != kTarOk) m_file.Discard();
    // Once the process was asked to end, an unfinished export it is: the
    // package already at the path stays (Error() is ECANCELED).
    else if (!m_file.Commit([] { return !ProcessEndAsked(); })) m_lastWriteStatus = kTarWriteFail;
}

void PackageStorage::Abandon() {
    m_writer.Close();
    m_file.Discard();
}

} // namespace PL
