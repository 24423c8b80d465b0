#pragma once
#include <string>

#include "engine/core/GenericStorage.h"
#include "engine/core/tar/Tar.h"

namespace PL {

// Storage over a game package (a ustar archive): reads one package and can
// write another at the same time. Entry names are the paths exactly as given.
class PackageStorage : public GenericStorage {
public:
    void Init() override;
    void Shutdown() override;

    bool OpenRead(const char* path);
    // The bytes are not copied: they must outlive the reader.
    bool OpenReadMemory(const void* buffer, size_t size);
    // Writes the package into a hidden temporary beside the path (see
    // ReplacingFile), so that whatever stands at the path stays until Finish
    // puts the whole package there, and notes it (SetWriteNotesFolder) so
    // that what a kill leaves is found again. Finishes a package being
    // written first.
    bool OpenWrite(const char* path);
    // When the path written to is a symbolic link, the absolute path of the
    // file it leads to, which the package replaces; empty otherwise.
    const std::string& GetLinkTarget() const { return m_linkTarget; }
    // The system's answer when the package could not be noted; 0 when it was.
    int GetNoteError() const { return m_file.NoteError(); }
    bool IsOpenForReading() const { return m_reader.IsOpen(); }
    bool IsOpenForWriting() const { return m_writer.IsOpen(); }

    // Each gives false while its reader or writer is not open.
    bool WriteFile(const char* path, const void* data, uint64_t size) override;
    bool WriteEmptyFile(const char* path) override { return WriteFile(path, "", 0); }
    bool ReadFile(const char* path, uint8_t** outBuffer, uint64_t* outSize) override;
    bool Exists(const char* path) override;
    // Writes the archive's end and puts the package at its path, only when
    // every byte of it was written and flushed, and no end of the process
    // was asked for by then (ProcessEndAsked); otherwise the path stays as
    // it was and the status says the package failed.
    void Finish() override;
    // Gives up the package being written: nothing is put at its path.
    void Abandon();
    // The system's answer to the write that failed the package; 0 when none did.
    int GetWriteError() const { return m_file.Error(); }
    // Why the path refused the package, in words, when that failed it (see
    // ReplacingFile::WhyRefused); empty otherwise.
    const std::string& GetWriteRefusal() const { return m_file.WhyRefused(); }
    // Where the package's temporary stays when, the package not put at its
    // path, it could not be removed (see ReplacingFile::LeftTemporary);
    // empty when nothing was left.
    const std::string& GetLeftTemporary() const { return m_file.LeftTemporary(); }

    // Status of the last WriteFile (a refused name has its own).
    TarStatus GetLastWriteStatus() const { return m_lastWriteStatus; }
    // Lets a caller tell a write that never reached the package.
    void ClearWriteStatus() { m_lastWriteStatus = kTarOk; }
    const TarReader& GetReader() const { return m_reader; }

private:
    TarReader m_reader;
    TarWriter m_writer;
    ReplacingFile m_file;
    std::string m_linkTarget;
    TarStatus m_lastWriteStatus = kTarOk;
};

} // namespace PL
