// Asset commands.
#include "editor/core/AssetCommands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "editor/core/CommandFrame.h"
#include "editor/core/Commands.h"
#include "editor/core/ListCommands.h"
#include "editor/core/SnippetCopies.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Fields.h"
#include "engine/core/GenericStorage.h"
#include "engine/core/Log.h"
#include "engine/core/RegularFile.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/ImageAsset.h"
#include "engine/media/ImageAssetImportSettings.h"
#include "engine/media/TextAsset.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Project.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SnippetAsset.h"
#include "engine/scene/SnippetComponent.h"
#include "engine/scene/SceneManager.h"
#include "engine/text/DialogFlowComponent.h"
#include "engine/text/TextDatabase.h"
#include "engine/text/TextDatabaseManager.h"
#include "engine/variables/ListDatabase.h"
#include "engine/core/HostHooks.h"
#include "engine/entry/EngineEntry.h"

using namespace PL;

float Assets_get_progress() {
    Handle<AssetDatabase> assets = TakeService(CurrentRoot(), &AppRoot::assetDatabase);
    return assets.IsValid() ? assets->GetProgress() : 1.0f;
}

bool Assets_is_loading() {
    Handle<AssetDatabase> assets = TakeService(CurrentRoot(), &AppRoot::assetDatabase);
    return assets.IsValid() && assets->IsLoading();
}

const char* Object_get_snippet_name(uint64_t objectId) {
    Handle<GameObject> object = ResolveSceneObject(objectId);
    if (!object.IsValid()) return nullptr;
    Handle<SnippetComponent> link = object->GetComponent<SnippetComponent>();
    return link.IsValid() && link->snippet.IsValid() ? link->snippet->GetName() : nullptr;
}

namespace {

// The file the scene being edited lives in: where it was last saved, else
// where it was read from; empty without a scene.
std::string OpenSceneFile(const Handle<AppRoot>& root, const AssetDatabase& assets) {
    Handle<SceneManager> scenes = TakeService(root, &AppRoot::sceneManager);
    Handle<SceneAsset> current = scenes.IsValid() ? scenes->GetCurrentAsset() : Handle<SceneAsset>();
    if (!current.IsValid()) return std::string();
    if (!current->GetSavedFile().empty()) return current->GetSavedFile();
    return *current->GetName() ? assets.ResolvePath(current->GetName()) : std::string();
}

Handle<TextDatabase> DatabaseReading(const Handle<AppRoot>& root, const AssetDatabase& assets,
                                     const std::string& file) {
    Handle<TextDatabaseManager> texts = TakeService(root, &AppRoot::textDatabaseManager);
    if (texts.IsValid())
        for (const Handle<TextDatabase>& database : texts->GetDatabases())
            if (database.IsValid() && assets.ResolvePath(database->GetFileName()) == file) return database;
    return Handle<TextDatabase>();
}

// A list of the scene or project is linked to the asset (edited: one that
// holds unsaved edits).
bool ListsLinkedTo(const Handle<AppRoot>& root, const Handle<Asset>& asset, bool edited) {
    bool found = false;
    ForEachLinkedList(root, [&](ListDatabase& lists, uint64_t id) {
        found = found || (lists.GetSourceText(id).Get() == asset.Get() && (!edited || lists.HasUnsavedEdits(id)));
    });
    return asset.IsValid() && found;
}

// A Dialog Flow of the scene being edited reads its passages from the asset.
bool DialogueScript(const Handle<AppRoot>& root, const Handle<Asset>& asset) {
    Handle<SceneManager> scenes = TakeService(root, &AppRoot::sceneManager);
    Handle<Scene> scene = scenes.IsValid() ? scenes->GetCurrentScene() : Handle<Scene>();
    if (!scene.IsValid() || !asset.IsValid()) return false;
    for (const Handle<GameObject>& object : scene->GetObjects())
        for (int32_t i = 0; i < object->GetComponentCount(); ++i) {
            const Handle<GameComponent> component = object->GetComponentAt(i);
            const auto* dialogue = dynamic_cast<const DialogFlowComponent*>(component.Get());
            if (dialogue && dialogue->GetScript().Get() == asset.Get()) return true;
        }
    return false;
}

// The database's file read again and its entries taken from it.
void ReadDatabaseAgain(AssetDatabase& assets, const Handle<TextDatabase>& database) {
    Handle<TextAsset> asset = database->GetTextAsset();
    if (asset.IsValid() && asset->IsLoaded()) assets.Reload(asset->GetName());
    else asset = assets.GetTextAsset(database->GetFileName(), true);
    if (asset.IsValid()) database->Load(asset);
}

// A game playing shows a database's new entries as the stage does, as it
// shows a picture or font read again; a database the game itself changed
// stays as the game has it.
void ReadGameDatabasesAgain(AssetDatabase& assets, const std::string& file) {
    Handle<AppRoot> play = GetPlayModeAppRoot(false);
    Handle<TextDatabaseManager> texts = TakeService(play, &AppRoot::textDatabaseManager);
    if (!texts.IsValid()) return;
    for (const Handle<TextDatabase>& database : texts->GetDatabases())
        if (database.IsValid() && !database->HasUnsavedEdits() &&
            assets.ResolvePath(database->GetFileName()) == file && database->GetTextAsset().IsValid())
            database->Load(database->GetTextAsset());
}

// A game playing draws a picture read again as the stage does, at its new
// size: the objects showing it hear of it on the game's own event manager,
// as the editor's stands still while the game plays. A picture only the game
// has read is read again in the game's own database.
void ShowGamePictureAgain(const AssetDatabase& assets, const std::string& key) {
    Handle<AssetDatabase> game = TakeService(GetPlayModeAppRoot(false), &AppRoot::assetDatabase);
    if (!game.IsValid()) return;
    Handle<Asset> picture = game->Find(key.c_str());
    if (!dynamic_cast<const ImageAsset*>(picture.Get())) return;
    if (picture == assets.Find(key.c_str())) {
        game->PostAssetChanged(picture);
        return;
    }
    // Held here, it would count as in use.
    picture.Reset();
    game->Reload(key.c_str());
}

// The asset holds what its file holds now, as far as the version last read
// or written tells: nothing to read again. One whose last read found no file
// (nothing, a folder or a pipe stood in its place) holds it only while the
// same stands there, and nothing of the file put back as it was; one that
// holds what a file gave still holds it once the file is gone, whatever
// version is noted (an export notes the versions it found back over its own
// reads).
bool HoldsItsFile(AssetDatabase& assets, const Asset& asset, const std::string& file, bool exists) {
    if (asset.LastReadFoundNoFile()) return assets.FindsNoFileStill(file);
    if (!exists && asset.IsLoaded()) return false;
    return assets.SameOnDisk(file.c_str());
}

// The files of the assets the editor holds (and a game playing) below any
// of the folders, each once, sorted; changed: only those a read or write
// was noted of whose asset no longer holds what the file holds.
std::vector<std::string> HeldFilesBelow(const std::vector<std::string>& folders, bool changed) {
    struct Held {
        std::string file;
        AssetDatabase* assets;
        Asset* asset;
        bool operator<(const Held& other) const { return file < other.file; }
    };
    std::vector<Handle<AssetDatabase>> databases;
    std::vector<Handle<Asset>> all;
    std::vector<Held> held;
    for (const Handle<AppRoot>& root : {GetEditorAppRoot(false), GetPlayModeAppRoot(false)}) {
        Handle<AssetDatabase> assets = TakeService(root, &AppRoot::assetDatabase);
        if (!assets.IsValid()) continue;
        const size_t first = all.size();
        assets->GetAllAssets(all);
        for (size_t i = first; i < all.size(); ++i)
            held.push_back({assets->ResolvePath(all[i]->GetName()), assets.Get(), all[i].Get()});
        databases.push_back(std::move(assets));
    }
    std::sort(held.begin(), held.end());
    std::vector<std::string> below;
    for (std::string folder : folders) {
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        if (folder.empty()) continue;
        folder += '/';
        for (auto it = std::lower_bound(held.begin(), held.end(), Held{folder, nullptr, nullptr});
             it != held.end() && it->file.compare(0, folder.size(), folder) == 0; ++it) {
            // Read again only where it changed: a large project's pictures
            // are not decoded anew.
            if (changed && (!it->assets->HasNoteOf(it->file) ||
                            HoldsItsFile(*it->assets, *it->asset, it->file, it->assets->Exists(it->file.c_str()))))
                continue;
            below.push_back(it->file);
        }
    }
    std::sort(below.begin(), below.end());
    below.erase(std::unique(below.begin(), below.end()), below.end());
    return below;
}

// A fresh asset reads the file, so a file that cannot be read leaves the
// scene being edited as it is.
bool ReadOpenSceneAgain(const Handle<AppRoot>& root, AssetDatabase& assets, const std::string& file) {
    Handle<SceneManager> scenes = TakeService(root, &AppRoot::sceneManager);
    Handle<SceneAsset> current = scenes.IsValid() ? scenes->GetCurrentAsset() : Handle<SceneAsset>();
    if (!current.IsValid()) return false;
    const std::string key = assets.MakeKey(file.c_str());
    const Handle<Asset> before = assets.Find(key.c_str());
    Handle<SceneAsset> fresh = NewObject<SceneAsset>(root->GetPool());
    assets.Register(Handle<Asset>(fresh), key.c_str());
    assets.Load(Handle<Asset>(fresh), true);
    if (!fresh->IsLoaded()) {
        PL_ERROR("Unable to read the scene %s again: %s", file.c_str(), fresh->GetLoadError().c_str());
        if (before.IsValid()) assets.Register(before, key.c_str());
        return false;
    }
    fresh->SetSavedFile(current->GetSavedFile());
    scenes->SetScene(fresh);
    NotifySceneLoaded();
    TellRebuiltAtOpen(root);
    return true;
}

} // namespace

OutsideChange Asset_reload(const char* path) {
    if (!path) return OutsideChange::kNone;
    Handle<AppRoot> root = GetEditorAppRoot(false);
    Handle<AssetDatabase> assets = TakeService(root, &AppRoot::assetDatabase);
    if (!assets.IsValid()) return OutsideChange::kNone;
    const std::string key = assets->MakeKey(path);
    const std::string file = assets->ResolvePath(key.c_str());
    // Our own writes come back through the folder watch too: only other
    // bytes than those last read or written are another program's.
    if (file == OpenSceneFile(root, *assets))
        return assets->ChangedOnDisk(file.c_str()) ? OutsideChange::kOpenScene : OutsideChange::kNone;
    Handle<SceneManager> scenes = TakeService(root, &AppRoot::sceneManager);
    Handle<SceneAsset> current = scenes.IsValid() ? scenes->GetCurrentAsset() : Handle<SceneAsset>();
    Handle<Asset> found = assets->Find(key.c_str());
    if (current.IsValid() && found.IsValid() && found->GetId() == current->GetId()) return OutsideChange::kNone;
    auto* script = dynamic_cast<TextAsset*>(found.Get());
    const Handle<TextDatabase> database = DatabaseReading(root, *assets, file);
    // Noted at every change heard, so a removal is told once. A folder or a
    // pipe put in the file's place offers no text either.
    const bool exists = assets->Exists(file.c_str());
    const bool gone = !exists || ((database.IsValid() || script) && !assets->FileReads(file));
    const bool databaseFileWent = database.IsValid() && database->NoteFileGone(gone);
    const bool scriptFileWent = script && script->NoteFileGone(gone);
    if ((script && script->IsUnsaved()) || (database.IsValid() && database->HasUnsavedEdits())) {
        if (gone) {
            // Told once: a pipe put in its place, then removed, is one removal.
            if (!databaseFileWent && !scriptFileWent) return OutsideChange::kNone;
            PL_LOG("\"%s\" was removed, but the editor holds unsaved edits to it: they are kept", path);
            return OutsideChange::kRemovedEditsKept;
        }
        if (!assets->ChangedOnDisk(file.c_str())) return OutsideChange::kNone;
        PL_LOG("\"%s\" changed on disk, but the editor holds unsaved edits to it: the edits are kept", path);
        return OutsideChange::kEditsKept;
    }
    // A file gone offers no entries: the database keeps those last read or
    // written, and is not read again, so the file put back as it was is the
    // version they stand over and changes nothing.
    if (database.IsValid() && database->FileSeen() && gone) {
        if (!databaseFileWent) return OutsideChange::kNone;
        PL_LOG("\"%s\" is gone: the text database \"%s\" keeps its entries", path, database->GetName());
        return OutsideChange::kTextFileGone;
    }
    // So does a dialogue's script read from its file: its passages stay.
    if (script && !database.IsValid() && gone && script->IsLoaded() && !script->LastReadFoundNoFile() &&
        !ListsLinkedTo(root, found, false) && DialogueScript(root, found)) {
        if (!scriptFileWent) return OutsideChange::kNone;
        PL_LOG("\"%s\" is gone: the dialogues over it keep their passages", path);
        return OutsideChange::kScriptFileGone;
    }
    // The editor's own write (a snippet saved from the stage, say) comes back
    // too: an asset that holds what the file holds is not read again, which
    // would rebuild every object placed from it.
    if (found.IsValid() && HoldsItsFile(*assets, *found, file, exists)) return OutsideChange::kNone;
    const bool listEdits = ListsLinkedTo(root, found, true);
    const bool linked = ListsLinkedTo(root, found, false);
    // Not held here: the reload tells an asset in use from one nobody uses
    // by who holds it.
    const bool registered = found.IsValid();
    found.Reset();
    // The lists linked to it hear of it: those with unsaved edits keep them.
    assets->Reload(key.c_str());
    ShowGamePictureAgain(*assets, key);
    if (database.IsValid()) ReadGameDatabasesAgain(*assets, file);
    if (listEdits) {
        PL_LOG("\"%s\" changed on disk, but the editor holds unsaved edits to a list linked to it: the edits are kept",
               path);
        return OutsideChange::kListEditsKept;
    }
    // A file gone offers no rows: the lists keep theirs, and the author
    // hears that they no longer stand over a file.
    if (linked && !assets->FileReads(file)) {
        PL_LOG("\"%s\" is gone: the lists linked to it keep their rows", path);
        return OutsideChange::kListFileGone;
    }
    return registered ? OutsideChange::kReloaded : OutsideChange::kNone;
}

std::vector<std::string> Assets_files_below(const std::vector<std::string>& folders) {
    return HeldFilesBelow(folders, false);
}

std::vector<std::string> Assets_files_changed_below(const std::vector<std::string>& folders) {
    return HeldFilesBelow(folders, true);
}

bool Scene_open_file(const char* path) {
    Handle<AppRoot> root = GetEditorAppRoot(false);
    Handle<AssetDatabase> assets = TakeService(root, &AppRoot::assetDatabase);
    if (!path || !assets.IsValid()) return Load_scene(path);
    const std::string key = assets->MakeKey(path);
    const Handle<Asset> before = assets->Find(key.c_str());
    // Registered in its place, a fresh asset is what the load reads the file into.
    const bool held = dynamic_cast<const SceneAsset*>(before.Get()) && before->IsLoaded();
    if (held) assets->Register(Handle<Asset>(NewObject<SceneAsset>(root->GetPool())), key.c_str());
    if (Load_scene(path)) {
        TellRebuiltAtOpen(root);
        return true;
    }
    if (held) assets->Register(before, key.c_str());
    return false;
}

std::vector<OutsideVersion> Scene_outside_versions(const char* path) {
    std::vector<OutsideVersion> changed;
    Handle<AppRoot> root = GetEditorAppRoot(false);
    Handle<AssetDatabase> assets = TakeService(root, &AppRoot::assetDatabase);
    if (!path || !assets.IsValid()) return changed;
    uint64_t disk = 0;
    if (assets->ChangedOnDisk(path, &disk)) {
        const std::string file = assets->ResolvePath(path);
        changed.push_back({file, "scene", disk, file == OpenSceneFile(root, *assets)});
    }
    if (Handle<TextDatabaseManager> texts = TakeService(root, &AppRoot::textDatabaseManager); texts.IsValid())
        for (const Handle<TextDatabase>& database : texts->GetDatabases()) {
            const std::string file = assets->ResolvePath(database->GetFileName());
            if (database->IsFailed() || !assets->ChangedOnDisk(file.c_str(), &disk)) continue;
            if (database->HasUnsavedEdits()) changed.push_back({file, "text database", disk});
            else ReadDatabaseAgain(*assets, database);
        }
    std::vector<Handle<Asset>> all;
    assets->GetAllAssets(all);
    for (const Handle<Asset>& asset : all) {
        const auto* script = dynamic_cast<const TextAsset*>(asset.Get());
        const std::string file = assets->ResolvePath(asset->GetName());
        if (script && script->IsUnsaved() && assets->ChangedOnDisk(file.c_str(), &disk))
            changed.push_back({file, "dialogue script", disk});
    }
    // A linked list's file is never written: a list with unsaved edits whose
    // file holds other rows now is asked about, as the save writes its own
    // rows in their place; one without takes the file's rows before the save.
    // A removed file has no rows to offer.
    ForEachLinkedList(root, [&](ListDatabase& lists, uint64_t id) {
        const Handle<TextAsset> text = lists.GetSourceText(id);
        const std::string file = assets->ResolvePath(text->GetName());
        if (assets->ChangedOnDisk(file.c_str())) assets->Reload(text->GetName());
        if (!lists.IsBehindSource(id)) return;
        if (!lists.HasUnsavedEdits(id)) {
            lists.TakeSourceRows(id);
            return;
        }
        const auto read = assets->GetFileVersions().find(file);
        if (!assets->Exists(file.c_str()) || read == assets->GetFileVersions().end() || !read->second) return;
        if (std::none_of(changed.begin(), changed.end(), [&](const OutsideVersion& v) { return v.file == file; }))
            changed.push_back({file, "list file", *read->second});
    });
    return changed;
}

bool Asset_drop_edits(const char* file) {
    ReportEditorCommand("Asset_drop_edits");
    Handle<AppRoot> root = GetEditorAppRoot(false);
    Handle<AssetDatabase> assets = TakeService(root, &AppRoot::assetDatabase);
    if (!file || !assets.IsValid()) return false;
    const std::string path = assets->ResolvePath(assets->MakeKey(file).c_str());
    // A file another program removed, or one that cannot be read, has
    // nothing to give for the edits: they stay.
    if (!assets->FileReads(path)) {
        PL_ERROR("Unable to read %s again: the edits to it are kept", path.c_str());
        return false;
    }
    if (path == OpenSceneFile(root, *assets)) return ReadOpenSceneAgain(root, *assets, path);
    if (const Handle<TextDatabase> database = DatabaseReading(root, *assets, path); database.IsValid()) {
        ReadDatabaseAgain(*assets, database);
        return !database->HasUnsavedEdits();
    }
    Handle<Asset> found = assets->Find(assets->MakeKey(file).c_str());
    // The lists linked to it take the rows it holds now.
    bool lists = false;
    ForEachLinkedList(root, [&](ListDatabase& database, uint64_t id) {
        const Handle<TextAsset> text = database.GetSourceText(id);
        if (assets->ResolvePath(text->GetName()) != path) return;
        if (!lists && assets->ChangedOnDisk(path.c_str())) assets->Reload(text->GetName());
        lists = true;
        if (database.IsBehindSource(id) || database.HasUnsavedEdits(id)) database.TakeSourceRows(id);
    });
    if (lists) return true;
    const auto* script = dynamic_cast<const TextAsset*>(found.Get());
    if (!script || !script->IsUnsaved()) return false;
    // The dialogues over the script parse it anew when they hear of it.
    assets->Reload(found->GetName());
    return true;
}

namespace {

bool WriteAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        length -= size_t(written);
    }
    return true;
}

// Copies everything the source gives; false on a read or write error.
bool CopyBytes(int from, int to) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (!WriteAll(to, buffer, size_t(got))) return false;
    }
}

} // namespace

bool CopyFileToFolder(const char* source, const char* folder, const char* newName, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!source || !folder || !*source || !*folder) return fail("no file or folder was given");
    const std::string from(source);
    const size_t slash = from.rfind('/');
    const std::string name = newName && *newName ? std::string(newName)
                             : slash == std::string::npos ? from
                                                          : from.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return fail("it has no file name");
    std::string destination(folder);
    if (destination.back() != '/') destination += '/';
    destination += name;

    // A pipe or a device would hold the copy (and the editor) for as long as
    // nothing came out of it.
    const int in = OpenRegularFile(source, O_RDONLY);
    if (in < 0) return fail(errno == EINVAL || errno == EISDIR ? "it is not a file" : std::strerror(errno));
    struct stat sourceInfo {};
    struct stat destinationInfo {};
    if (::fstat(in, &sourceInfo) != 0) {
        const std::string why = std::strerror(errno);
        ::close(in);
        return fail(why);
    }
    // Dropped into the folder it already lies in: copying would empty it.
    if (::stat(destination.c_str(), &destinationInfo) == 0 && destinationInfo.st_dev == sourceInfo.st_dev &&
        destinationInfo.st_ino == sourceInfo.st_ino) {
        ::close(in);
        return true;
    }
    // Written beside the destination and renamed over it only when complete,
    // so a failed read never empties a file that was there. Hidden, so a
    // listing taken meanwhile does not show it; named as the saves name
    // theirs, so one a killed copy leaves goes when the project opens.
    std::string temporary;
    const int out = CreateTemporaryBeside(destination, &temporary, 0644);
    if (out < 0) {
        const std::string why = std::strerror(errno);
        PL_ERROR("Unable to copy %s to %s: %s", source, destination.c_str(), why.c_str());
        ::close(in);
        return fail(why);
    }
    errno = 0;
    const bool copied = CopyBytes(in, out);
    const int copyError = errno;
    // Its lock, which tells other editors the copy still runs, is held
    // through the rename.
    const int held = ::fcntl(out, F_DUPFD_CLOEXEC, 0);
    const bool closed = ::close(out) == 0;
    ::close(in);
    const bool renamed = copied && closed && ::rename(temporary.c_str(), destination.c_str()) == 0;
    const int renameError = errno;
    if (held >= 0) ::close(held);
    if (renamed) return true;
    errno = renameError;
    const int cause = copyError ? copyError : errno;
    const std::string why = cause ? std::strerror(cause) : "the copy was cut short";
    PL_ERROR("Unable to copy %s to %s: %s", source, destination.c_str(), why.c_str());
    ::unlink(temporary.c_str());
    return fail(why);
}

// ---- snippets and import settings

namespace {

void CollectTree(const Handle<GameObject>& object, std::vector<Handle<GameObject>>& out) {
    if (!object.IsValid()) return;
    out.push_back(object);
    for (const Handle<GameObject>& child : object->children) CollectTree(child, out);
}

// The absolute folder a snippet goes to: an absolute path as given (a file
// stands for its folder); anything else inside the project folder, "" being
// the project's top. Empty when the path names nothing: the snippet goes
// nowhere else.
std::string SnippetFolder(const AssetDatabase& assets, const char* path) {
    std::string folder = AssetDatabase::IsAbsolutePath(path) ? std::string(path) : assets.GetBaseFolder() + path;
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return std::string();
    if (!S_ISDIR(info.st_mode)) {
        const size_t slash = folder.rfind('/');
        folder = slash == std::string::npos ? assets.GetBaseFolder() : folder.substr(0, slash);
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

} // namespace

namespace {

// The plain file name a snippet of the object gets: separators would pick a
// subfolder, and "." or ".." another folder altogether.
std::string SnippetFileName(const GameObject& object, const char* given) {
    std::string name = given && *given ? given : object.GetName().IsValid() ? object.GetName()->CStr() : "";
    if (given && *given && name.size() > 5 && name.compare(name.size() - 5, 5, ".snip") == 0)
        name.resize(name.size() - 5);
    for (char& c : name)
        if (c == '/' || c == '\\' || c == '\0') c = '_';
    if (name.empty() || name == "." || name == "..") name = "Object";
    return name + ".snip";
}

// The file a snippet of the object goes to in the path's folder; empty, with
// the cause in why, when there is none.
std::string SnippetDestination(const AssetDatabase& assets, const GameObject& object, const char* path,
                               const char* fileName, std::string& why) {
    if (assets.GetBaseFolder().empty()) {
        why = "no project folder is open";
        return std::string();
    }
    if (!AssetDatabase::IsAbsolutePath(path) && AssetDatabase::HasParentComponent(path)) {
        why = "the folder lies outside the project";
        return std::string();
    }
    const std::string folder = SnippetFolder(assets, path);
    if (folder.empty()) {
        why = "there is no such folder";
        return std::string();
    }
    return folder + "/" + SnippetFileName(object, fileName);
}

} // namespace

std::string Object_snippet_file(uint64_t objectId, const char* path) {
    Handle<GameObject> object = ResolveSceneObject(objectId);
    Handle<AssetDatabase> assets = TakeService(CurrentRoot(), &AppRoot::assetDatabase);
    if (!object.IsValid() || !path || !assets.IsValid()) return std::string();
    std::string why;
    return SnippetDestination(*assets, *object, path, nullptr, why);
}

bool Object_save_to_snippet(uint64_t objectId, const char* path, const char* fileName, std::string* error) {
    ReportEditorCommand("Object_save_to_snippet");
    std::string why;
    const auto fail = [&](const std::string& file) {
        PL_ERROR("Unable to save a snippet in %s: %s", file.c_str(), why.c_str());
        if (error) *error = why;
        return false;
    };
    const std::string where = path ? path : "";
    Handle<GameObject> object = ResolveSceneObject(objectId);
    if (!object.IsValid()) {
        why = "the object is no longer in the scene";
        return fail(where);
    }
    Handle<AssetDatabase> assets = TakeService(CurrentRoot(), &AppRoot::assetDatabase);
    if (!assets.IsValid()) {
        why = "no project folder is open";
        return fail(where);
    }
    const std::string destination = path ? SnippetDestination(*assets, *object, path, fileName, why) : std::string();
    if (destination.empty()) {
        if (why.empty()) why = "no folder was given";
        return fail(where);
    }
    const std::string key = assets->MakeKey(destination.c_str());

    Handle<SnippetAsset> snippet = assets->FindOrAddEmpty<SnippetAsset>(key.c_str());
    if (!snippet.IsValid()) {
        why = "the name belongs to another asset";
        return fail(destination);
    }
    std::vector<Handle<GameObject>> tree, unlinked;
    CollectTree(object, tree);
    for (const Handle<GameObject>& member : tree)
        if (!member->GetComponent<SnippetComponent>().IsValid()) unlinked.push_back(member);
    snippet->CaptureObject(object);
    if (!assets->Save(Handle<Asset>(snippet.Get()))) {
        // No link may point at a file that was never written.
        for (const Handle<GameObject>& member : unlinked)
            for (int32_t i = member->GetComponentCount(); i-- > 0;) {
                const Handle<GameComponent> component = member->GetComponentAt(i);
                if (component.IsValid() && component->GetTypeCode() == SnippetComponent::kTypeCode)
                    member->RemoveComponent(i);
            }
        why = GenericStorage::WriteFailure(destination.c_str());
        if (why.empty()) why = "the file could not be written";
        return fail(destination);
    }
    // The other places of the snippet show what was written now; the object
    // saved is the snippet's source as it stands, kept as it is with its ids,
    // and the folder watch's report of this write reads nothing again.
    Handle<SceneManager> scenes = TakeService(CurrentRoot(), &AppRoot::sceneManager);
    if (scenes.IsValid()) snippet->RefreshInstances(scenes->GetCurrentScene(), object);
    MarkProjectDirty();
    return true;
}

namespace {
Handle<ImageAssetImportSettings> FindImageSettings(const char* path) {
    Handle<Project> project = TakeService(GetEditorAppRoot(false), &AppRoot::project);
    if (!project.IsValid() || !path) return Handle<ImageAssetImportSettings>();
    Handle<AssetImportSettings> settings = project->FindImportSettings(path);
    auto* image = settings.IsValid() ? dynamic_cast<ImageAssetImportSettings*>(settings.Get()) : nullptr;
    return image ? Handle<ImageAssetImportSettings>(image) : Handle<ImageAssetImportSettings>();
}
} // namespace

void Project_add_image_import_settings(const char* path) {
    ReportEditorCommand("Project_add_image_import_settings");
    Handle<AppRoot> root = GetEditorAppRoot(false);
    Handle<Project> project = TakeService(root, &AppRoot::project);
    if (!project.IsValid() || !path || !*path || FindImageSettings(path).IsValid()) return;
    Handle<ImageAssetImportSettings> settings = NewObject<ImageAssetImportSettings>(root->GetPool());
    project->AddImportSettings(path, Handle<AssetImportSettings>(settings));
}

const ClassDescriptor* Project_get_image_import_settings_descriptor(const char* path) {
    return FindImageSettings(path).IsValid() ? ImageAssetImportSettings::GetClassDescriptor() : nullptr;
}

FieldValue* Project_get_image_import_settings_values(const char* path) {
    Handle<ImageAssetImportSettings> settings = FindImageSettings(path);
    return settings.IsValid() ? settings->GetFields(false) : nullptr;
}

void Project_set_image_import_settings_values(const char* path, FieldValue* values) {
    Handle<ImageAssetImportSettings> settings = FindImageSettings(path);
    if (!settings.IsValid() || !values) return;
    ClampFieldValues(ImageAssetImportSettings::GetClassDescriptor(), values);
    if (!settings->SetFields(values)) return;
    ClearChangedFlags(values, int32_t(ImageAssetImportSettings::GetClassDescriptor()->Count()));
    MarkEditorProjectDirty();
    Handle<AssetDatabase> assets = TakeService(GetEditorAppRoot(false), &AppRoot::assetDatabase);
    if (!assets.IsValid()) return;
    // A loaded image takes the settings now: an immediate read applies none.
    Handle<Asset> image = assets->FindTyped<ImageAsset>(path);
    if (!image.IsValid() || !image->IsLoaded()) return;
    settings->Apply(image);
    assets->Reload(path);
}
