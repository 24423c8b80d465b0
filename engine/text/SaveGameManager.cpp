/*
 * Keeps save games as archive files, one for each slot number, with a cache of the slots read so
 * far. LoadSlot fills the cache, and ApplySlot, ClearSlot and GetSlotInfo work from it. Writing
 * goes through WriteArchive, and a cached slot takes the new archive only after that succeeds, so
 * a failed write leaves cache and file in step. File names come from the manager's own root, while
 * storage and variables come from the root of the pool passed in.
 */
#include "engine/text/SaveGameManager.h"

#include <cstdio>

#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/FourCC.h"
#include "engine/core/Log.h"
#include "engine/core/StorageInterface.h"
#include "engine/core/TimeSource.h"
#include "engine/media/ArchiveAsset.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/Project.h"
#include "engine/scene/VariableScopes.h"
#include "engine/variables/VariableDatabase.h"

namespace PL {

namespace {

constexpr uint32_t kTimeTag = FourCC("TIME");
constexpr uint32_t kTypeTag = FourCC("TYPE");
// The last slot is included, so ClearAllSlots looks at 100 of them.
constexpr int32_t kLastClearedSlot = 99;
// The archive reader takes nothing shorter: the cleared forms (a bare
// header, one zero byte) are empty slots, not damaged ones.
constexpr uint64_t kSmallestArchive = 17;

Handle<AppRoot> RootOf(int32_t pool) { return HasAppRoot(pool) ? GetAppRoot(pool) : Handle<AppRoot>(); }

// An empty handle means there is nowhere to store, and callers test for it before touching a file.
Handle<StorageInterface> UserStorage(int32_t pool) {
    Handle<AppRoot> root = RootOf(pool);
    return root.IsValid() ? root->userStorage : Handle<StorageInterface>();
}

} // namespace

// "saves" becomes "saves/", and an empty folder becomes "/". The prefix is a second copy of the
// folder, so both have to be set together here.
void SaveGameManager::SetFolder(const std::string& folder) {
    m_folder = folder;
    if (m_folder.empty() || m_folder.back() != '/') m_folder += '/';
    m_prefix = StringObject::CreateFromString(GetPool(), m_folder);
}

const char* SaveGameManager::GetGameTitle() const {
    Handle<AppRoot> root = RootOf(GetPool());
    if (!root.IsValid() || !root->project.IsValid()) return "Unknown";
    const char* title = root->project->GetTitle();
    return title && title[0] ? title : "Unknown";
}

// With folder "saves/", title "A/B" and slot 3 the name is "saves/A_B Slot 3.save". The longest
// number, -2147483648, makes a suffix of 22 characters, which fits the buffer.
Handle<StringObject> SaveGameManager::SlotFileName(int32_t slot) const {
    std::string title = GetGameTitle();
    for (char& c : title)
        if (c == '/' || c == '\\') c = '_';
    if (title == "." || title == "..") title = "Unknown";
    char number[32];
    std::snprintf(number, sizeof number, " Slot %d.save", static_cast<int>(slot));
    return StringObject::CreateFromString(GetPool(), m_folder + title + number);
}

// Only the name is taken from the given asset. Its archive stays untouched, and callers swap in
// the new one when this returns true.
bool SaveGameManager::WriteArchive(const Handle<ArchiveAsset>& asset, const Handle<Archive>& archive, int32_t pool) {
    Handle<AppRoot> root = RootOf(pool);
    Handle<StorageInterface> storage = UserStorage(pool);
    if (!root.IsValid() || !storage.IsValid() || !root->assetDatabase.IsValid()) return false;
    // A scratch asset carries the new archive: the cached one keeps what
    // the file holds until the write succeeded.
    Handle<ArchiveAsset> scratch = NewObject<ArchiveAsset>(GetPool());
    scratch->SetName(asset->GetName());
    scratch->SetArchive(archive);
    if (!root->assetDatabase->WriteAsset(Handle<Asset>(scratch), asset->GetName(), false, storage)) {
        PL_LOG("Error: the save game \"%s\" could not be written", asset->GetName());
        return false;
    }
    return true;
}

// Builds a fresh archive and writes it. A slot that was not cached stays so, and a later LoadSlot
// reads the new file.
bool SaveGameManager::WriteSlot(int32_t slot, int32_t type, int32_t pool) {
    if (!UserStorage(pool).IsValid()) return false;
    auto cached = m_cache.find(slot);
    Handle<ArchiveAsset> asset;
    if (cached != m_cache.end()) {
        // A cached slot is written under the name it was loaded with, even if the project title
        // has changed since.
        asset = cached->second;
    } else {
        asset = NewObject<ArchiveAsset>(GetPool());
        asset->SetName(SlotFileName(slot)->CStr());
    }
    Handle<Archive> archive = NewObject<Archive>(GetPool());
    // Other types store only the time and type, and RestoreSlot ignores them.
    if (type == 0) {
        Handle<VariableDatabase> variables = FindProjectVariables(pool);
        if (variables.IsValid()) {
            variables->Write(archive, -1);
        } else {
            // Without a variable database, an eight-byte zero is stored under its tag instead.
            const uint64_t none = 0;
            archive->AddChunk(FourCC("VRDB"), -1, &none, sizeof none, true);
        }
    }
    const int64_t time = GetWallClockSeconds();
    archive->AddChunk(kTimeTag, -1, &time, sizeof time, true);
    archive->AddChunk(kTypeTag, -1, &type, sizeof type, true);
    if (!WriteArchive(asset, archive, pool)) return false;
    if (cached != m_cache.end()) asset->SetArchive(archive);
    return true;
}

// A cached slot is not read again, so changes made to the file from elsewhere go unseen. A failed
// read leaves no entry, and the next call tries again.
void SaveGameManager::LoadSlot(int32_t slot, int32_t pool) {
    if (m_cache.count(slot) != 0) return;
    Handle<StorageInterface> storage = UserStorage(pool);
    if (!storage.IsValid()) return;
    Handle<StringObject> name = SlotFileName(slot);
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    if (!storage->ReadFile(name->CStr(), &bytes, &size)) return;
    Handle<ArchiveAsset> asset = NewObject<ArchiveAsset>(GetPool());
    asset->SetName(name->CStr());
    if (size < kSmallestArchive || !bytes) {
        // The buffer is freed here because only Decode, in the other branch, takes it over.
        if (bytes) FreeStorageBuffer(bytes);
        asset->SetArchive(NewObject<Archive>(GetPool()));
    } else {
        asset->Decode(bytes, static_cast<uint32_t>(size)); // takes the bytes
    }
    m_cache[slot] = asset;
}

// LoadSlot returns no result, so the cache is searched afterwards to learn whether there is a slot
// to restore.
void SaveGameManager::ApplySlot(int32_t slot, int32_t pool) {
    LoadSlot(slot, pool);
    auto cached = m_cache.find(slot);
    if (cached == m_cache.end() || !cached->second.IsValid() || !cached->second->IsLoaded()) return;
    RestoreSlot(cached->second, pool);
}

void SaveGameManager::RestoreSlot(const Handle<ArchiveAsset>& asset, int32_t pool) {
    if (!asset.IsValid() || !asset->GetArchive().IsValid()) return;
    const Handle<Archive>& archive = asset->GetArchive();
    int32_t type = -1;
    // A cleared slot has no type chunk, so it stops here and the current variables keep their
    // values.
    if (!archive->ReadChunkValue(archive->FindChild(kTypeTag, -1), &type) || type != 0) return;
    Handle<VariableDatabase> variables = FindProjectVariables(pool);
    if (variables.IsValid()) variables->Read(archive, -1, true);
}

// The entry stays in the cache with an empty archive, so GetSlotInfo then gives (-1, 0) and
// LoadSlot does not read the file again.
bool SaveGameManager::ClearSlot(int32_t slot, int32_t pool) {
    auto cached = m_cache.find(slot);
    if (cached == m_cache.end() || !UserStorage(pool).IsValid()) return false;
    Handle<Archive> empty = NewObject<Archive>(GetPool());
    if (!WriteArchive(cached->second, empty, pool)) return false;
    cached->second->SetArchive(empty);
    return true;
}

void SaveGameManager::ClearAllSlots(int32_t pool) {
    Handle<StorageInterface> storage = UserStorage(pool);
    if (!storage.IsValid()) return;
    for (int32_t slot = 0; slot <= kLastClearedSlot; ++slot) {
        Handle<StringObject> name = SlotFileName(slot);
        if (!storage->Exists(name->CStr())) continue;
        // Cached slots go through ClearSlot so that cache and file change together. The others get
        // a single zero byte, which is below kSmallestArchive, so LoadSlot later takes them as
        // empty.
        if (m_cache.count(slot) != 0) {
            ClearSlot(slot, pool);
            continue;
        }
        const uint8_t zero = 0;
        if (!storage->WriteFile(name->CStr(), &zero, 1))
            PL_LOG("Error: the save game \"%s\" could not be cleared", name->CStr());
    }
}

// Type and time are read independently, so if one chunk is missing, only that value keeps its
// default.
SaveGameManager::SlotInfo SaveGameManager::GetSlotInfo(int32_t slot) const {
    SlotInfo info;
    auto cached = m_cache.find(slot);
    if (cached == m_cache.end() || !cached->second.IsValid() || !cached->second->GetArchive().IsValid()) return info;
    const Handle<Archive>& archive = cached->second->GetArchive();
    int32_t type = 0;
    int64_t time = 0;
    if (archive->ReadChunkValue(archive->FindChild(kTypeTag, -1), &type)) info.type = type;
    if (archive->ReadChunkValue(archive->FindChild(kTimeTag, -1), &time)) info.time = time;
    return info;
}

} // namespace PL
