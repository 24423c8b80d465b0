#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/core/Handle.h"
#include "engine/core/StringObject.h"

namespace PL {

class Archive;
class ArchiveAsset;

// Save-game slots; shared between the editor root and a play-mode root. A
// slot is one archive file ("<folder><title> Slot <n>.save") holding the
// project variables, the time it was written and a type number. Every call
// that touches files names the root (by its pool) whose user-data storage,
// asset database and project variables it works on.
class SaveGameManager : public Object {
public:
    struct SlotInfo {
        int32_t type = -1;
        int64_t time = 0;
    };

    const Handle<StringObject>& GetPrefix() const { return m_prefix; }
    // Where save games are stored; a '/' is appended when missing.
    void SetFolder(const std::string& folder);
    const std::string& GetFolder() const { return m_folder; }

    // The project title of the manager's own root, "Unknown" without one.
    const char* GetGameTitle() const;
    // The title's '/' and '\' become '_' and "." or ".." becomes "Unknown",
    // so a title never leaves the save folder.
    Handle<StringObject> SlotFileName(int32_t slot) const;

    // Writes the slot file through the root's asset database and user-data
    // storage (a temporary file renamed over the old one). A cached slot
    // takes the new contents only once they are written. False, logged, when
    // the write failed; false without a user-data storage.
    bool WriteSlot(int32_t slot, int32_t type, int32_t pool);
    // Reads the slot into the cache unless it is cached already.
    void LoadSlot(int32_t slot, int32_t pool);
    void ApplySlot(int32_t slot, int32_t pool);
    // Puts the project variables back when the slot's type is 0.
    void RestoreSlot(const Handle<ArchiveAsset>& asset, int32_t pool);
    // Empties a cached slot's file; an uncached slot is left alone (false).
    bool ClearSlot(int32_t slot, int32_t pool);
    // Clears every existing slot file 0 to 99.
    void ClearAllSlots(int32_t pool);
    // (-1, 0) for a slot not cached or without an archive.
    SlotInfo GetSlotInfo(int32_t slot) const;
    bool IsCached(int32_t slot) const { return m_cache.count(slot) != 0; }

private:
    bool WriteArchive(const Handle<ArchiveAsset>& asset, const Handle<Archive>& archive, int32_t pool);

    Handle<StringObject> m_prefix;
    std::string m_folder;
    std::map<int32_t, Handle<ArchiveAsset>> m_cache;
};

} // namespace PL
