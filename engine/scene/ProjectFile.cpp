// The project file: the project's settings, its variables and lists, the
// root's achievements, virtual buttons and axes, as one chunk archive.
#include <cstring>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/FourCC.h"
#include "engine/core/Log.h"
#include "engine/core/StorageInterface.h"
#include "engine/core/TimeManager.h"
#include "engine/media/AssetImportSettings.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/Project.h"
#include "engine/variables/AchievementManager.h"
#include "engine/variables/ListDatabase.h"
#include "engine/variables/VariableDatabase.h"

namespace PL {

namespace {

// These tags are the file format. Changing one hides that chunk in files already written, and Load
// would then go on as if the file lacked it. The order of the constants has no meaning.
constexpr uint32_t kSystemVariables = FourCC("SYSV");
constexpr uint32_t kVariables = FourCC("VRDB");
constexpr uint32_t kLists = FourCC("LIST");
constexpr uint32_t kScreen = FourCC("SCRN");
constexpr uint32_t kTitle = FourCC("TITL");
constexpr uint32_t kCompany = FourCC("CMPY");
constexpr uint32_t kCopyright = FourCC("COPY");
constexpr uint32_t kStart = FourCC("STRT");
constexpr uint32_t kGrid = FourCC("GRID");
constexpr uint32_t kAntiAliasing = FourCC("ANTI");
constexpr uint32_t kSteamAppId = FourCC("STID");
constexpr uint32_t kStatistics = FourCC("ANEA");
constexpr uint32_t kImports = FourCC("IMPT");
constexpr uint32_t kImportPath = FourCC("IPTH");
constexpr uint32_t kTimeScales = FourCC("TLST");
constexpr uint32_t kClockId = FourCC("TMID");
constexpr uint32_t kClockScale = FourCC("TSCL");
constexpr uint32_t kClockName = FourCC("TNAM");
constexpr uint32_t kButtons = FourCC("BTTN");
constexpr uint32_t kButton = FourCC("BENT");
// This tag and kButtonController are used below both button and axis entries; the parent entry
// tells which is meant.
constexpr uint32_t kButtonId = FourCC("IDEN");
constexpr uint32_t kButtonController = FourCC("INDX");
constexpr uint32_t kButtonControllerMask = FourCC("BTNS");
constexpr uint32_t kButtonKeys = FourCC("KEYS");
constexpr uint32_t kButtonMouse = FourCC("MOUS");
constexpr uint32_t kButtonAll = FourCC("EXCL");
constexpr uint32_t kButtonName = FourCC("BNAM");
constexpr uint32_t kAxes = FourCC("VAXS");
constexpr uint32_t kAxis = FourCC("AENT");
constexpr uint32_t kAxisMaskChunk = FourCC("AXMK");
constexpr uint32_t kAxisFlag = FourCC("AFLG");
constexpr uint32_t kAxisName = FourCC("ANAM");

// The content of group chunks. The readers of time scales, buttons and axes look only at a group's
// children, not at this byte.
const uint8_t kGroupByte = 0;

// Stores the value's raw memory, so T must be trivially copyable and its size is part of the
// format: widening a field's type changes the files.
template <class T>
void AddValue(Archive& archive, uint32_t tag, int32_t parent, const T& value) {
    archive.AddChunk(tag, parent, &value, sizeof(T), true);
}

// The text and its NUL, also when the text is empty.
int32_t AddText(Archive& archive, uint32_t tag, int32_t parent, const std::string& text) {
    // size() + 1 takes in the NUL: "Play" is stored as 5 bytes, an empty text as 1.
    return archive.AddChunk(tag, parent, text.c_str(), text.size() + 1, true);
}

// Returns the index to use as the parent of the entries. Callers test for a negative index before
// adding below it, because -1 as a parent means the top level.
int32_t AddGroup(Archive& archive, uint32_t tag, int32_t parent) {
    return archive.AddChunk(tag, parent, &kGroupByte, 1, true);
}

// Each record becomes one chunk that holds the clock id as its own data, with the scale and the
// name as children. The group is written even when "Default" is the only record, and is then
// without children.
void WriteTimeScales(Archive& archive, const Project& project) {
    const int32_t group = AddGroup(archive, kTimeScales, -1);
    if (group < 0) return;
    for (int32_t i = 0; i < project.GetTimeScaleCount(); ++i) {
        const Project::TimeScale t = project.GetTimeScale(i);
        if (t.clockId == 0) continue; // "Default" is every time manager's clock 0
        const int32_t chunk = archive.AddChunk(kClockId, group, &t.clockId, sizeof(t.clockId), true);
        if (chunk < 0) continue;
        AddValue(archive, kClockScale, chunk, t.scale);
        AddText(archive, kClockName, chunk, t.name.IsValid() ? t.name->Str() : std::string());
    }
}

// Without buttons no group is written, which ReadButtons takes as nothing to add.
void WriteButtons(Archive& archive, const InputManager& input) {
    if (input.GetVirtualButtonCount() == 0) return;
    const int32_t group = AddGroup(archive, kButtons, -1);
    if (group < 0) return;
    for (int32_t i = 0; i < input.GetVirtualButtonCount(); ++i) {
        // Buttons are fetched by id, so the position is first turned into one.
        const VirtualButton b = input.GetVirtualButton(input.GetVirtualButtonId(i));
        const int32_t chunk = AddGroup(archive, kButton, group);
        if (chunk < 0) continue;
        AddValue(archive, kButtonId, chunk, b.id);
        // The cast fixes the stored type as int32; ReadButtons reads the same type and casts back
        // to uint32, which gives the same bits. The mode is handled likewise.
        AddValue(archive, kButtonController, chunk, static_cast<int32_t>(b.controller));
        AddValue(archive, kButtonControllerMask, chunk, b.controllerButtons);
        AddValue(archive, kButtonKeys, chunk, b.keys);
        AddValue(archive, kButtonMouse, chunk, b.mouseButtons);
        AddValue(archive, kButtonAll, chunk, static_cast<int32_t>(b.mode));
        // An empty name reads back as a missing one, so neither is written:
        // a loaded file saves to the same bytes.
        if (b.name.IsValid() && b.name->Length() > 0) AddText(archive, kButtonName, chunk, b.name->Str());
    }
}

// Only when there is an axis, so files without axes keep their old bytes.
void WriteAxes(Archive& archive, const InputManager& input) {
    if (input.GetVirtualAxisCount() == 0) return;
    const int32_t group = AddGroup(archive, kAxes, -1);
    if (group < 0) return;
    for (int32_t i = 0; i < input.GetVirtualAxisCount(); ++i) {
        // Entries follow the manager's own order, so an unchanged list of axes is written in the
        // same sequence each time.
        const VirtualAxis a = input.GetVirtualAxis(input.GetVirtualAxisId(i));
        const int32_t chunk = AddGroup(archive, kAxis, group);
        if (chunk < 0) continue;
        AddValue(archive, kButtonId, chunk, a.id);
        AddValue(archive, kButtonController, chunk, static_cast<int32_t>(a.controller));
        AddValue(archive, kAxisMaskChunk, chunk, a.axes);
        AddValue(archive, kAxisFlag, chunk, a.invert);
        // As for buttons: an empty name reads back as a missing one.
        if (a.name.IsValid() && a.name->Length() > 0) AddText(archive, kAxisName, chunk, a.name->Str());
    }
}

// An entry is a chunk whose text is the asset name; its first child holds the settings, and that
// child's tag names the class to create. Entries that cannot be read are skipped and the rest
// still load.
void ReadImportSettings(const Archive& archive, const Handle<Archive>& handle, Project& project) {
    const int32_t group = archive.FindChunk(kImports, 0);
    if (group < 0) return;
    for (int32_t child = archive.GetChild(group, 0); child >= 0; child = archive.GetNextSibling(child)) {
        const std::string path(archive.GetChunkText(child));
        const int32_t settingsChunk = archive.GetChild(child, 0);
        // A name without settings below it has nothing to register.
        if (settingsChunk < 0) continue;
        // A handle from the start, so an object of the wrong class is released.
        HandleBase made(CreateObject(archive.GetChunkTag(settingsChunk), project.GetPool()));
        // The cast gives null both for a tag that made no object and for an object of another
        // class, so one test covers the two.
        auto* settings = dynamic_cast<AssetImportSettings*>(made.Get());
        if (!settings) continue;
        settings->Read(handle, settingsChunk);
        project.AddImportSettings(path.c_str(), Handle<AssetImportSettings>(settings));
    }
}

void ReadTimeScales(const Archive& archive, Project& project, TimeManager* time) {
    // Runs before the group is looked for, so a file without time scales leaves "Default" alone
    // rather than the records from before.
    project.ResetTimeScales();
    const int32_t group = archive.FindChunk(kTimeScales, 0);
    if (group < 0) return;
    for (int32_t child = archive.GetChild(group, 0); child >= 0; child = archive.GetNextSibling(child)) {
        uint64_t id = 0;
        // Id 0 belongs to "Default", which the reset has just put in place; a stored 0 would make
        // a second record for the same clock.
        if (!archive.ReadChunkValue(child, &id) || id == 0) continue;
        // The preset stands for a record that stores no scale: its clock runs at normal speed.
        float scale = 1.0f;
        archive.ReadChunkValue(archive.FindChild(kClockScale, child), &scale);
        const std::string name(archive.GetChunkText(archive.FindChild(kClockName, child)));
        // Kept without a name or scale: Time Scale components still find
        // their clock.
        project.AppendTimeScale({StringObject::CreateFromString(project.GetPool(), name), id, scale});
        // The record is appended without a clock, so the clock is added here. Without a time
        // manager the records wait for ApplyTimeScales.
        if (time) {
            time->AddClock(id);
            time->SetClockScale(id, scale);
        }
    }
}

// A second binding under an id the file already gave keeps the first: the
// commands never make two, and one must not silently replace the other.
bool FirstOfId(std::unordered_set<uint64_t>& seen, uint64_t id, const char* what) {
    // Id 0 passes without being noted, so entries without an id are not taken for duplicates of
    // each other. For the ids 7, 9, 7 the results are true, true, false.
    if (id == 0 || seen.insert(id).second) return true;
    PL_LOG("Warning: the project file has a second virtual %s of id %llu; the first is kept", what,
           static_cast<unsigned long long>(id));
    return false;
}

// Adds to what the input manager already holds; nothing is cleared here. The set of seen ids
// therefore covers only the entries of this file.
void ReadButtons(const Archive& archive, InputManager& input) {
    const int32_t group = archive.FindChunk(kButtons, 0);
    if (group < 0) return;
    std::unordered_set<uint64_t> seen;
    for (int32_t child = archive.GetChild(group, 0); child >= 0; child = archive.GetNextSibling(child)) {
        if (archive.GetChunkTag(child) != kButton) continue;
        static constexpr uint32_t kTags[] = {kButtonId,    kButtonController, kButtonControllerMask, kButtonKeys,
                                             kButtonMouse, kButtonAll,        kButtonName};
        int32_t at[7];
        // at[i] receives the chunk for kTags[i], so the reads below depend on the order of the
        // tags. A new tag needs a larger array and an index that matches its place.
        archive.FindChildren(child, kTags, at);
        VirtualButton b;
        // Read as int32, the type WriteButtons stores, and cast to the fields' type afterwards.
        // They start at 0 for an entry that lacks the chunk.
        int32_t controller = 0, all = 0;
        archive.ReadChunkValue(at[0], &b.id);
        archive.ReadChunkValue(at[1], &controller);
        archive.ReadChunkValue(at[2], &b.controllerButtons);
        archive.ReadChunkValue(at[3], &b.keys);
        archive.ReadChunkValue(at[4], &b.mouseButtons);
        archive.ReadChunkValue(at[5], &all);
        b.controller = static_cast<uint32_t>(controller);
        b.mode = static_cast<uint32_t>(all);
        // The string is made in the input manager's pool, as the manager will hold the button.
        b.name = StringObject::CreateFromString(input.GetPool(), std::string(archive.GetChunkText(at[6])));
        // The test comes before the add, so a repeated id never reaches the manager.
        if (FirstOfId(seen, b.id, "button")) input.AddVirtualButton(b);
    }
}

// Works like ReadButtons with the axis tags. The set of seen ids is its own, so a button and an
// axis may have the same id.
void ReadAxes(const Archive& archive, InputManager& input) {
    const int32_t group = archive.FindChunk(kAxes, 0);
    if (group < 0) return;
    std::unordered_set<uint64_t> seen;
    for (int32_t child = archive.GetChild(group, 0); child >= 0; child = archive.GetNextSibling(child)) {
        if (archive.GetChunkTag(child) != kAxis) continue;
        // Must match the order of the at[] reads below and the size of the array.
        static constexpr uint32_t kTags[] = {kButtonId, kButtonController, kAxisMaskChunk, kAxisFlag, kAxisName};
        int32_t at[5];
        archive.FindChildren(child, kTags, at);
        VirtualAxis a;
        int32_t controller = 0;
        archive.ReadChunkValue(at[0], &a.id);
        archive.ReadChunkValue(at[1], &controller);
        archive.ReadChunkValue(at[2], &a.axes);
        archive.ReadChunkValue(at[3], &a.invert);
        a.controller = static_cast<uint32_t>(controller);
        a.name = StringObject::CreateFromString(input.GetPool(), std::string(archive.GetChunkText(at[4])));
        if (FirstOfId(seen, a.id, "axis")) input.AddVirtualAxis(a);
    }
}

// The roots that hold edits, which a scene's save writes: the rest are the
// settings.
bool HoldsEdits(uint32_t tag) {
    // Write uses this test both ways: roots for which it is true come from the kept image, the
    // others from the project as it is now, so no root is taken from both. A new kind of root
    // counts as a setting unless its tag is added here.
    return tag == kVariables || tag == kSystemVariables || tag == kLists || tag == kImports;
}

// The edits' roots that come first in the file: the variables, the system
// variables and the lists.
void WriteVariablesAndLists(const Handle<Archive>& handle, const Project& project) {
    if (project.variables.IsValid()) project.variables->Write(handle, -1);
    // Both databases are the same class, so the system variables go below a group of their own;
    // that is how Load tells them from the project's variables.
    const int32_t system = AddGroup(*handle, kSystemVariables, -1);
    if (project.systemVariables.IsValid()) project.systemVariables->Write(handle, system);
    if (project.lists.IsValid()) project.lists->Write(handle, -1);
}

// The import settings' root, after the achievements; none without any.
void WriteImports(const Handle<Archive>& handle, const Project& project) {
    if (project.GetImportSettingsMap().empty()) return;
    Archive& archive = *handle;
    const int32_t group = AddGroup(archive, kImports, -1);
    // The map is sorted by name, so the same settings give the same chunk order.
    // EditsDifferFromFile compares in order and would otherwise report a change where there is
    // none.
    for (const auto& [name, settings] : project.GetImportSettingsMap()) {
        const int32_t chunk = AddText(archive, kImportPath, group, name);
        if (chunk >= 0 && settings.IsValid()) settings->Write(handle, chunk);
    }
}

// A file's bytes read into an archive of the pool; none when they are no
// archive.
Handle<Archive> ReadImage(const std::vector<uint8_t>& file, int32_t pool) {
    // The bytes are copied into a storage buffer because Archive::Read is handed one, and nothing
    // here frees it afterwards, whether Read succeeds or not. Empty input, as for a project
    // without a file, gives no archive.
    uint8_t* bytes = file.empty() ? nullptr : AllocStorageBuffer(file.size());
    if (!bytes) return Handle<Archive>();
    std::memcpy(bytes, file.data(), file.size());
    Handle<Archive> archive = NewObject<Archive>(pool);
    return archive->Read(bytes, file.size()) ? archive : Handle<Archive>();
}

// The chunk and all below it alike in both archives: tags, bytes and order.
bool SameChunkTree(const Archive& a, int32_t x, const Archive& b, int32_t y) {
    // Sizes are compared before the bytes, so memcmp does not run past the shorter chunk; with
    // size 0 it is skipped, as there may be no data to point to.
    const uint64_t size = a.GetChunkSize(x);
    if (a.GetChunkTag(x) != b.GetChunkTag(y) || size != b.GetChunkSize(y) ||
        (size && std::memcmp(a.GetChunkData(x), b.GetChunkData(y), size) != 0))
        return false;
    // Walks both lists of children in step. If b runs out first, the loop returns false; if a
    // does, j still names a chunk and the last line returns false. Children A, B against A, B, C
    // end with j at C.
    int32_t j = b.GetChild(y, 0);
    for (int32_t i = a.GetChild(x, 0); i >= 0; i = a.GetNextSibling(i), j = b.GetNextSibling(j))
        if (j < 0 || !SameChunkTree(a, i, b, j)) return false;
    return j < 0;
}

// What the achievements did to their own variables since the kept image was
// written, to be carried into it: the variable of one removed since is
// dropped (unless the editor still holds it), and one added or renamed since
// is named as the editor holds it.
void AchievementVariables(const Archive& kept, const AchievementManager& achievements,
                          const VariableDatabase& variables, std::vector<uint64_t>* dropped,
                          std::vector<VariableDatabase::StoredRow>* named) {
    // Maps variable id to achievement name as the kept image has them. Say it holds 7 "Win" and 9
    // "Lose", and the editor now has 7 "Victory" and 12 "Draw": 7 and 12 go into named, and 9 into
    // dropped if the project's variables lack it too.
    std::map<uint64_t, std::string> stored;
    for (auto& [id, name] : AchievementManager::ReadStored(kept, -1)) stored.emplace(id, std::move(name));
    for (const auto& [id, name] : stored)
        if (achievements.GetProgressField(id).variableId != id && !variables.HasVariable(id)) dropped->push_back(id);
    // Only achievements whose variable exists can be carried over. One that is stored under the
    // same name is left out, so its row stays as the kept image has it.
    for (const AchievementRecord& record : achievements.GetRecords()) {
        const uint64_t id = record.progress.variableId;
        const VariableDatabase::Record* variable = variables.FindRecord(id);
        if (!variable) continue;
        const auto it = stored.find(id);
        if (it == stored.end() || !record.name.IsValid() || it->second != record.name->Str())
            named->push_back({id, variable->name, variable->value});
    }
}

// Fills the existing string object rather than making a new one. A missing chunk leaves the text
// alone, while a chunk with empty text clears it.
void ReadText(const Archive& archive, uint32_t tag, Handle<StringObject>& target) {
    const int32_t chunk = archive.FindChunk(tag, 0);
    if (chunk < 0 || !target.IsValid()) return;
    target->SetString(std::string(archive.GetChunkText(chunk)));
}

} // namespace

// Writes everything as it is now and leaves m_file alone, so saving a copy elsewhere does not
// change what a later settings-only write keeps.
bool Project::Save(const char* path, const Handle<StorageInterface>& storage) {
    return Write(path, storage, nullptr, nullptr);
}

bool Project::SaveFile(const char* path, const Handle<StorageInterface>& storage, bool settingsOnly) {
    std::vector<uint8_t> written;
    // With no image to keep, a settings-only save becomes a full one. The result goes to a
    // separate vector because Write may still be reading m_file through the pointer.
    if (!Write(path, storage, settingsOnly && !m_file.empty() ? &m_file : nullptr, &written)) return false;
    // Replaced only after a successful write, so after a failure m_file still matches the last
    // good file. After a settings-only save it holds the new settings with the old edits.
    m_file = std::move(written);
    return true;
}

// First writes the whole project into a fresh archive. With a kept image it then builds a second
// archive that takes the edits from that image and the settings from the fresh one, and stores
// that instead.
bool Project::Write(const char* path, const Handle<StorageInterface>& storage, const std::vector<uint8_t>* kept,
                    std::vector<uint8_t>* written) {
    if (!path || !storage.IsValid()) return false;
    // Achievements, buttons and axes belong to the root, not the project; without a root they are
    // not written.
    Handle<AppRoot> root = HasAppRoot(GetPool()) ? GetAppRoot(GetPool()) : Handle<AppRoot>();
    Handle<Archive> handle = NewObject<Archive>(GetPool());
    Archive& archive = *handle;

    WriteVariablesAndLists(handle, *this);
    // Load assigns the four values by position, so the order here must stay as it is.
    const int32_t screen[4] = {screenWidth, screenHeight, originLocation, resizeBehaviour};
    archive.AddChunk(kScreen, -1, screen, sizeof(screen), true);
    WriteCStringChunk(handle, kTitle, GetTitle(), -1);
    WriteCStringChunk(handle, kCompany, GetCompany(), -1);
    WriteCStringChunk(handle, kCopyright, GetCopyright(), -1);
    WriteCStringChunk(handle, kStart, GetFirstScene(), -1);
    // Ruler units come first, then grid units; Load reads them back in that order.
    const int32_t grid[2] = {rulerUnits, gridUnits};
    archive.AddChunk(kGrid, -1, grid, sizeof(grid), true);
    AddValue(archive, kAntiAliasing, -1, antiAliasing);
    AddValue(archive, kSteamAppId, -1, steamAppId);
    AddValue(archive, kStatistics, -1, usageStatistics);
    if (root.IsValid() && root->achievementManager.IsValid()) root->achievementManager->Write(handle, -1);
    WriteImports(handle, *this);
    WriteTimeScales(archive, *this);
    if (root.IsValid() && root->inputManager.IsValid()) {
        WriteButtons(archive, *root->inputManager);
        WriteAxes(archive, *root->inputManager);
    }

    // The settings as they are now, the edits as the kept image holds them.
    Handle<Archive> merged;
    if (kept) {
        // If the kept bytes cannot be read as an archive, merged stays empty and the full archive
        // is written below.
        if (Handle<Archive> before = ReadImage(*kept, GetPool())) {
            merged = NewObject<Archive>(GetPool());
            // Except the achievements' own variables, which change with them.
            std::vector<uint64_t> dropped;
            std::vector<VariableDatabase::StoredRow> named;
            if (root.IsValid() && root->achievementManager.IsValid() && variables.IsValid())
                AchievementVariables(*before, *root->achievementManager, *variables, &dropped, &named);
            const bool achievementsChanged = !dropped.empty() || !named.empty();
            // The loop below changes rows only when it meets a variables root. When the image has
            // none, the rows are written here, before the other roots, which is also where
            // WriteVariablesAndLists puts them.
            if (achievementsChanged && before->FindChild(kVariables, -1) < 0)
                VariableDatabase::CopyStoredRows(*before, -1, *merged, -1, dropped, named);
            // Takes only the roots that hold edits from the old image. They keep their order among
            // themselves, which EditsDifferFromFile relies on when this file is compared later.
            for (int32_t chunk = before->GetChild(-1, 0); chunk >= 0; chunk = before->GetNextSibling(chunk)) {
                const uint32_t tag = before->GetChunkTag(chunk);
                if (tag == kVariables && achievementsChanged)
                    VariableDatabase::CopyStoredRows(*before, chunk, *merged, -1, dropped, named);
                else if (HoldsEdits(tag))
                    merged->AddChunkTree(*before, chunk, -1);
            }
            // Adds the settings after all the edits. The import settings thus end up ahead of the
            // screen chunk, unlike in a full write; this does no harm, as Load finds its chunks by
            // tag.
            for (int32_t chunk = archive.GetChild(-1, 0); chunk >= 0; chunk = archive.GetNextSibling(chunk))
                if (!HoldsEdits(archive.GetChunkTag(chunk))) merged->AddChunkTree(archive, chunk, -1);
        }
    }

    uint64_t length = 0;
    uint8_t* image = (merged.IsValid() ? *merged : archive).Write(&length);
    // Without an image nothing reaches the storage, so a file already at the path is not touched.
    if (!image) {
        PL_LOG("Project::Save: no image could be made for \"%s\"", path);
        return false;
    }
    const bool stored = storage->WriteFile(path, image, length);
    // Copied before the buffer is freed, and only when the file was stored, so the caller never
    // gets bytes that are not on the storage.
    if (stored && written) written->assign(image, image + length);
    FreeStorageBuffer(image);
    if (!stored) PL_LOG("Project::Save: could not write \"%s\"", path);
    return stored;
}

// Writes the current edits into an archive just as Write does and compares it root by root with
// the file's image. The two must therefore go on using the same helpers in the same order.
bool Project::EditsDifferFromFile() const {
    Handle<Archive> file = ReadImage(m_file, GetPool());
    // Without a readable image there is nothing to match, so everything counts as unsaved.
    if (!file.IsValid()) return true;
    Handle<Archive> now = NewObject<Archive>(GetPool());
    WriteVariablesAndLists(now, *this);
    WriteImports(now, *this);
    // The file's roots that hold edits against those written now, in order.
    int32_t at = now->GetChild(-1, 0);
    for (int32_t chunk = file->GetChild(-1, 0); chunk >= 0; chunk = file->GetNextSibling(chunk)) {
        if (!HoldsEdits(file->GetChunkTag(chunk))) continue;
        // A negative index means the file has a root that the project no longer writes, such as
        // import settings that have all been removed.
        if (at < 0 || !SameChunkTree(*file, chunk, *now, at)) return true;
        at = now->GetNextSibling(at);
    }
    // A root left over is one the file lacks. If the first import settings were added since, the
    // variables, system variables and lists match and the import root remains, so the result is
    // true.
    return at >= 0;
}

bool Project::ReadFirstScene(const std::vector<uint8_t>& file, int32_t pool, std::string* firstScene) {
    // Cleared first, so the text is empty both on failure and for a project that names no start
    // scene; the return value tells the two apart.
    firstScene->clear();
    Handle<Archive> archive = ReadImage(file, pool);
    if (!archive.IsValid()) return false;
    const int32_t chunk = archive->FindChunk(kStart, 0);
    if (chunk >= 0) firstScene->assign(archive->GetChunkText(chunk));
    return true;
}

bool Project::Load(const char* path, const Handle<StorageInterface>& storage) {
    // Cleared before anything can fail, so an early return leaves it at 0.
    loaded = 0;
    uint8_t* data = nullptr;
    uint64_t size = 0;
    if (!path || !storage.IsValid() || !storage->ReadFile(path, &data, &size) || !data || size == 0) {
        // A failed or empty read may still have handed over a buffer, and no archive has taken it
        // yet.
        if (data) FreeStorageBuffer(data);
        PL_LOG("Project::Load: could not read \"%s\"", path ? path : "");
        return false;
    }
    // Copied before the archive gets the buffer. These exact bytes become m_file at the end, so a
    // later settings-only save keeps the edits as the file had them.
    std::vector<uint8_t> file(data, data + size);
    Handle<Archive> handle = NewObject<Archive>(GetPool());
    // A damaged file applies nothing, not even the chunks before the damage:
    // opening it as a default project would let the next save overwrite it.
    if (!handle->Read(data, size)) {
        PL_LOG("Project::Load: \"%s\" is not a readable project file", path);
        return false;
    }
    const Archive& archive = *handle;
    Handle<AppRoot> root = HasAppRoot(GetPool()) ? GetAppRoot(GetPool()) : Handle<AppRoot>();

    // Looked for at the top level only, where WriteVariablesAndLists puts the group.
    const int32_t system = archive.FindChild(kSystemVariables, -1);
    if (system >= 0 && systemVariables.IsValid()) {
        systemVariables->Read(handle, system, false);
        for (int i = 0; i < 5; ++i) {
            // Reading can change which ids the names have, so each id is looked up again by name.
            // A name the file lacks, say "mouseX", is created with value 0 so that all five ids
            // are usable.
            const uint64_t id = systemVariables->GetId(kSystemVariableNames[i]);
            systemVariableIds[i] = id != 0 ? id : systemVariables->SetValue(kSystemVariableNames[i], 0.0);
        }
    }
    // Read only when the file holds such a chunk; otherwise the database keeps what it has. The
    // lists below follow the same rule.
    if (archive.CountChunks(kVariables) > 0 && variables.IsValid()) variables->Read(handle, -1, false);
    if (archive.CountChunks(kLists) > 0 && lists.IsValid()) lists->Read(handle, -1, Handle<GameObject>());

    int32_t screen[4];
    // Read into a local array first, so a missing chunk changes none of the four fields. The
    // origin is assigned directly, not through SetOriginLocation, so no open scene is converted.
    if (archive.ReadChunkFixed(archive.FindChunk(kScreen, 0), screen, sizeof(screen))) {
        screenWidth = screen[0];
        screenHeight = screen[1];
        originLocation = screen[2];
        resizeBehaviour = screen[3];
    }
    ReadText(archive, kTitle, title);
    ReadText(archive, kCompany, company);
    ReadText(archive, kCopyright, copyright);
    ReadText(archive, kStart, firstScene);
    int32_t grid[2];
    // The same order as in Write: ruler units, then grid units.
    if (archive.ReadChunkFixed(archive.FindChunk(kGrid, 0), grid, sizeof(grid))) {
        rulerUnits = grid[0];
        gridUnits = grid[1];
    }
    archive.ReadChunkValue(archive.FindChunk(kAntiAliasing, 0), &antiAliasing);
    archive.ReadChunkValue(archive.FindChunk(kSteamAppId, 0), &steamAppId);
    archive.ReadChunkValue(archive.FindChunk(kStatistics, 0), &usageStatistics);

    if (root.IsValid() && root->achievementManager.IsValid()) root->achievementManager->Read(handle, -1);
    ReadImportSettings(archive, handle, *this);
    // Also resets the records when the file has no time scales. The time manager may be null; the
    // records are then read without clocks.
    ReadTimeScales(archive, *this, root.IsValid() && root->timeManager.IsValid() ? root->timeManager.Get() : nullptr);
    if (root.IsValid() && root->inputManager.IsValid()) {
        ReadButtons(archive, *root->inputManager);
        ReadAxes(archive, *root->inputManager);
    }

    // Set only once everything has been applied, together with m_file, so a failed Load leaves the
    // earlier file image in place.
    loaded = 1;
    m_file = std::move(file);
    return true;
}

} // namespace PL
