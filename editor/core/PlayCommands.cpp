#include "editor/core/PlayCommands.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/core/AssetCommands.h"
#include "editor/core/Commands.h"
#include "editor/core/Editor.h"
#include "editor/core/StageCommands.h"
#include "engine/core/AppRoot.h"
#include "engine/core/GenericStorage.h"
#include "engine/core/HostHooks.h"
#include "engine/core/Log.h"
#include "engine/core/StorageInterface.h"
#include "engine/core/StringObject.h"
#include "engine/core/PackageStorage.h"
#include "engine/core/RegularFile.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/RenderContext.h"
#include "engine/media/TextAsset.h"
#include "engine/scene/PackageBuilder.h"
#include "engine/scene/Project.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneAsset.h"
#include "engine/text/DialogFlowComponent.h"
#include "engine/text/TextDatabase.h"
#include "engine/text/TextDatabaseFormat.h"
#include "engine/text/TextDatabaseManager.h"
#include "engine/variables/ListDatabase.h"
#include "engine/sound/SoundManager.h"
#include "engine/scene/SceneManager.h"

using namespace PL;

namespace {
int g_newSceneCount = 0;
std::string g_saveFailedFile;
std::string g_saveFailedWhat;
std::string g_playRefusal;
std::string g_playWarning;

// A text database file written for the game over the version last read or
// saved: only a save changes the author's files, so it goes back when the
// game stops. Until then its saved bytes wait on disk too, in a kept copy
// beside it, for the next opening of the project to put back should the
// editor be killed meanwhile.
struct PlayedFile {
    std::string path;
    std::string saved;  // its bytes before
    std::string played; // the bytes written for the game
    std::string kept;   // the kept copy of the saved bytes
    bool changeTold = false; // another program's change to it was told during play
};
std::vector<PlayedFile> g_playedFiles;
// Files Play wrote that another program changed before the game stopped,
// whose change was not told yet: they stay as that program left them.
std::vector<PlayedFile> g_changedAfterPlay;

std::optional<std::string> FileBytes(StorageInterface& storage, const std::string& path) {
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    std::optional<std::string> text;
    if (storage.ReadFile(path.c_str(), &bytes, &size))
        text.emplace(reinterpret_cast<const char*>(bytes), bytes ? size_t(size) : 0);
    if (bytes) FreeStorageBuffer(bytes);
    return text;
}

uint64_t SumOf(const std::string& bytes) {
    return FileChecksum(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string LastComponent(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A kept copy ends with a record of the bytes before it: their count and
// checksum. A copy cut short or emptied since, or kept by an earlier
// version that wrote no record, is never taken for the saved bytes.
std::string KeptRecord(const uint8_t* bytes, size_t size) {
    static const uint8_t none = 0;
    char record[80];
    const int length = std::snprintf(record, sizeof record, "\n-- %020llu bytes kept, checksum %016llx --\n",
                                     static_cast<unsigned long long>(size),
                                     static_cast<unsigned long long>(FileChecksum(size ? bytes : &none, size)));
    return std::string(record, size_t(length));
}

std::string WithKeptRecord(const std::string& saved) {
    return saved + KeptRecord(reinterpret_cast<const uint8_t*>(saved.data()), saved.size());
}

// The saved bytes of a kept copy whose record names them; none otherwise.
std::optional<std::string> ProvenKeptBytes(const std::vector<uint8_t>& copy) {
    const size_t record = KeptRecord(nullptr, 0).size();
    if (copy.size() < record) return std::nullopt;
    const size_t size = copy.size() - record;
    if (KeptRecord(copy.data(), size).compare(0, record, reinterpret_cast<const char*>(copy.data()) + size, record) != 0)
        return std::nullopt;
    return std::string(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(size));
}

std::string Quoted(const std::string& text) { return "\xE2\x80\x9C" + text + "\xE2\x80\x9D"; }

// Moves saved bytes kept in a hidden copy to a file the author sees beside
// their file, "<name>.saved-before-play" (a number after it when taken),
// without the copy's record; nothing of that name is written over. Its
// path, or the hidden copy's when it could not be moved.
std::string KeepInSight(const std::string& kept, const std::string& target, size_t savedSize) {
    for (int n = 1; n < 100; ++n) {
        std::string name = target + ".saved-before-play";
        if (n > 1) name += '-' + std::to_string(n);
        if (renameat2(AT_FDCWD, kept.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
            // Moved first: killed before the cut, the copy in sight is whole still.
            if (truncate(name.c_str(), static_cast<off_t>(savedSize)) != 0)
                PL_ERROR("\"%s\" still ends with the record of the bytes it keeps: %s", name.c_str(),
                         std::strerror(errno));
            return name;
        }
        if (errno != EEXIST) break;
    }
    PL_ERROR("The last saved version of \"%s\" stays in \"%s\": it could not be given a name of its own (%s)",
             target.c_str(), kept.c_str(), std::strerror(errno));
    return kept;
}

void RemoveKeptCopy(const std::string& kept) {
    if (!kept.empty() && unlink(kept.c_str()) != 0 && errno != ENOENT)
        PL_ERROR("The kept copy \"%s\" could not be removed: %s", kept.c_str(), std::strerror(errno));
}

// Writes the database for the game. One holding unsaved edits does not
// count them saved: its file is noted, to be put back, and its saved bytes
// are kept beside it before it is written over.
bool WriteForPlay(AssetDatabase& assets, TextDatabase& database) {
    // A database without a file yet gets it as a save (or its first edit)
    // writes it, and keeps it: nothing was there to lose.
    if (!assets.Exists(database.GetFileName())) return database.SaveToFile();
    const std::string path = assets.ResolvePath(database.GetFileName());
    const Handle<StorageInterface>& storage = assets.GetStorage();
    const std::optional<std::string> before = storage.IsValid() ? FileBytes(*storage, path) : std::nullopt;
    if (!before) {
        PL_LOG("Error: the text database file \"%s\" could not be read, so it is not written for play", path.c_str());
        return false;
    }
    // The bytes about to be written name the kept copy, so a restart can
    // tell them from another program's.
    database.Save();
    const Handle<TextAsset>& asset = database.GetTextAsset();
    const std::string playing =
        asset.IsValid() && asset->GetText().IsValid() ? asset->GetText()->Str() : std::string();
    auto noted = std::find_if(g_playedFiles.begin(), g_playedFiles.end(),
                              [&](const PlayedFile& file) { return file.path == path; });
    std::string kept;
    if (noted != g_playedFiles.end() || playing != *before) {
        kept = KeptCopyPath(path, SumOf(playing));
        // Written twice: the first bytes are the ones to go back to, already kept.
        const std::string copy = noted != g_playedFiles.end() ? std::string() : WithKeptRecord(*before);
        const bool keptNow =
            noted != g_playedFiles.end()
                ? kept == noted->kept || (!kept.empty() && std::rename(noted->kept.c_str(), kept.c_str()) == 0)
                : !kept.empty() && WritePrivateFile(kept.c_str(), copy.data(), copy.size());
        if (!keptNow) {
            PL_LOG("Error: the text database file \"%s\" is not written for play: its saved version could not be "
                   "kept beside it (%s)",
                   path.c_str(), kept.empty() ? "its name is too long" : std::strerror(errno));
            return false;
        }
        if (noted != g_playedFiles.end()) noted->kept = kept;
    }
    if (!database.SaveToFile(true)) {
        if (noted == g_playedFiles.end()) RemoveKeptCopy(kept);
        return false;
    }
    std::optional<std::string> played = FileBytes(*storage, path);
    if (noted != g_playedFiles.end()) {
        noted->played = played.value_or(std::string());
    } else if (!kept.empty()) {
        g_playedFiles.push_back({path, *before, played.value_or(std::string()), kept});
    }
    return true;
}

// Each file written for the game goes back to its bytes from before, unless
// another program wrote or removed it meanwhile (the folder watch tells of
// that); its kept copy goes either way. Names the files that could not be
// put back, with where their saved bytes are.
std::vector<std::pair<std::string, std::string>> PutBackPlayedFiles(const Handle<AppRoot>& root) {
    std::vector<std::pair<std::string, std::string>> failed;
    std::vector<PlayedFile> played;
    played.swap(g_playedFiles);
    Handle<AssetDatabase> assets = root.IsValid() ? root->assetDatabase : Handle<AssetDatabase>();
    StorageInterface* storage =
        assets.IsValid() && assets->GetStorage().IsValid() ? assets->GetStorage().Get() : nullptr;
    for (const PlayedFile& file : played) {
        if (!storage || FileBytes(*storage, file.path) != file.played) {
            if (storage && !file.changeTold) g_changedAfterPlay.push_back(file);
            RemoveKeptCopy(file.kept);
            continue;
        }
        const bool written = file.saved.empty() ? storage->WriteEmptyFile(file.path.c_str())
                                                : storage->WriteFile(file.path.c_str(), file.saved.data(),
                                                                     file.saved.size());
        if (written) {
            RemoveKeptCopy(file.kept);
        } else {
            PL_ERROR("The text database file \"%s\" could not be put back as it was before play: %s",
                     file.path.c_str(), std::strerror(errno));
            failed.emplace_back(file.path, KeepInSight(file.kept, file.path, file.saved.size()));
        }
        assets->NoteDiskVersion(file.path.c_str());
    }
    return failed;
}

// Writes the scene (unless told it is the file as just read), then the
// text databases (with `editedOnly`, only those with unsaved edits) and
// (for a save, not an export) the dialogue scripts edited since their last
// save; sceneWritten tells a failed scene from a failed file after it.
bool SaveSceneAndTexts(const char* path, int exportFlag, bool& sceneWritten, bool writeScene = true,
                       bool editedOnly = false) {
    sceneWritten = false;
    g_saveFailedFile.clear();
    g_saveFailedWhat = "scene";
    Handle<AppRoot> root = GetCurrentAppRoot();
    if (!path || !root.IsValid() || !root->sceneManager.IsValid() || !root->assetDatabase.IsValid()) {
        g_saveFailedFile = path ? path : "";
        return false;
    }
    Handle<SceneAsset> asset = root->sceneManager->GetCurrentAsset();
    if (!asset.IsValid() || (writeScene && !root->assetDatabase->WriteAsset(Handle<Asset>(asset), path, exportFlag != 0,
                                                                           Handle<StorageInterface>()))) {
        g_saveFailedFile = path;
        return false;
    }
    sceneWritten = true;
    // The file it now lives in, whatever the asset is called (an export
    // gives the scene back under its name with this file).
    if (exportFlag == 0) asset->SetSavedFile(path);
    // The copies rebuilt from their snippets and the lists that took their
    // files' rows when it opened are in the file now.
    if (exportFlag == 0 && writeScene && asset->GetScene().IsValid()) {
        asset->GetScene()->rebuiltCopies.clear();
        if (asset->GetScene()->GetLists().IsValid()) asset->GetScene()->GetLists()->ClearTakenLists();
    }
    // The first file that failed is the one reported.
    bool saved = true;
    auto failedAt = [&](const std::vector<std::string>& failed, const char* what) {
        if (!saved) return;
        saved = false;
        g_saveFailedFile = failed.empty() ? std::string() : failed.front();
        g_saveFailedWhat = what;
    };
    std::vector<std::string> databases, scripts;
    if (exportFlag != 0 && root->textDatabaseManager.IsValid()) {
        // Play asks nothing: a database another program changed is read
        // again, or, with unsaved edits, left for the next save to ask about;
        // so is one whose file another program removed. One without unsaved
        // edits gives the game nothing its file (or, missing, its emptiness)
        // does not: no file is made for it.
        std::vector<std::string> changed;
        for (const OutsideVersion& version : Scene_outside_versions(path)) changed.push_back(version.file);
        AssetDatabase& assets = *root->assetDatabase;
        for (const Handle<TextDatabase>& database : root->textDatabaseManager->GetDatabases()) {
            const std::string file = assets.ResolvePath(database->GetFileName());
            if (std::find(changed.begin(), changed.end(), file) != changed.end() || !database->HasUnsavedEdits() ||
                (database->FileSeen() && !assets.Exists(database->GetFileName())) ||
                WriteForPlay(assets, *database))
                continue;
            databases.push_back(database->GetFileName());
            failedAt(databases, "text database");
        }
    } else if (root->textDatabaseManager.IsValid() && !root->textDatabaseManager->SaveAll(&databases, editedOnly)) {
        failedAt(databases, "text database");
    }
    // Play reads the edited scripts from memory: only a save writes them.
    if (exportFlag == 0 && !DialogFlowComponent::SaveEditedScripts(root->assetDatabase, &scripts))
        failedAt(scripts, "dialogue script");
    if (saved) g_saveFailedWhat.clear();
    return saved;
}

void ClearPause() {
    Handle<AppRoot> editorRoot = GetEditorAppRoot(false);
    if (editorRoot.IsValid() && editorRoot->editor.IsValid()) {
        editorRoot->editor->paused = 0;
        editorRoot->editor->stepFrame = 0;
    }
}
Handle<Editor> EditorOfEditorRoot() {
    Handle<AppRoot> editorRoot = GetEditorAppRoot(false);
    return editorRoot.IsValid() ? editorRoot->editor : Handle<Editor>();
}

} // namespace

bool Package_is_exporting() {
    Handle<AppRoot> editorRoot = GetEditorAppRoot(false);
    return editorRoot.IsValid() && editorRoot->packageBuilder.IsValid() && editorRoot->packageBuilder->busy != 0;
}

void Scene_new() {
    Handle<AppRoot> root = GetCurrentAppRoot();
    if (!root.IsValid() || !root->assetDatabase.IsValid() || !root->sceneManager.IsValid()) return;
    char name[255];
    std::snprintf(name, sizeof name, "New Scene %d", ++g_newSceneCount);
    Handle<SceneAsset> asset = root->assetDatabase->FindOrAddEmpty<SceneAsset>(name);
    if (!asset.IsValid()) return;
    // No file by that name: decoding without bytes gives an empty scene.
    if (!asset->IsLoaded()) asset->Decode(nullptr, 0);
    root->sceneManager->SetScene(asset);
}

bool Scene_save(const char* path, int exportFlag) {
    ReportEditorCommand("Scene_save");
    bool sceneWritten = false;
    return SaveSceneAndTexts(path, exportFlag, sceneWritten);
}

bool Scene_save_texts(const char* path) {
    ReportEditorCommand("Scene_save");
    bool sceneWritten = false;
    return SaveSceneAndTexts(path, 0, sceneWritten, false);
}

bool Scene_save_edited(const char* path, bool withScene) {
    ReportEditorCommand("Scene_save");
    bool sceneWritten = false;
    return SaveSceneAndTexts(path, 0, sceneWritten, withScene, true);
}

std::vector<FileToSave> Scene_files_to_save(const char* path, bool withScene, bool editedOnly) {
    std::vector<FileToSave> files;
    Handle<AppRoot> root = GetCurrentAppRoot();
    if (!path || !root.IsValid() || !root->assetDatabase.IsValid()) return files;
    if (withScene) files.push_back({path, path, "scene"});
    AssetDatabase& assets = *root->assetDatabase;
    if (root->textDatabaseManager.IsValid())
        for (const Handle<TextDatabase>& database : root->textDatabaseManager->GetDatabases())
            if (TextDatabaseManager::SaveWrites(*database, editedOnly)) {
                const char* name = database->GetFileName() ? database->GetFileName() : "";
                files.push_back({assets.ResolvePath(name), name, "text database"});
            }
    for (const std::string& file : DialogFlowComponent::EditedScriptFiles(root->assetDatabase))
        files.push_back({file, file, "dialogue script"});
    return files;
}

const char* Scene_save_failed_file() { return g_saveFailedFile.c_str(); }

const char* Scene_save_failed_what() { return g_saveFailedWhat.c_str(); }

void Player_start(const char* path) {
    ReportEditorCommand("Player_start");
    g_playRefusal.clear();
    g_playWarning.clear();
    g_changedAfterPlay.clear();
    if (!path) {
        g_playRefusal = "The editor has no folder to write the play scene in.";
        return;
    }
    if (HasAppRoot(GetPlayerPool())) {
        PL_LOG("Player_start: a game is already running");
        g_playRefusal = "A game is already playing. Stop it first.";
        return;
    }
    // An export saves the scene being exported.
    if (Package_is_exporting()) {
        PL_ERROR("Player_start: a package is being exported; play refused");
        g_playRefusal = "A package is being exported. Play again when the export has finished.";
        return;
    }
    // A text database that could not be written does not hold the game
    // back: it plays with the texts as last saved, and the author is told.
    ReportEditorCommand("Scene_save");
    bool sceneWritten = false;
    SaveSceneAndTexts(path, 1, sceneWritten);
    if (!sceneWritten) {
        PL_ERROR("Player_start: the scene could not be saved to \"%s\"; play refused", path);
        g_playRefusal = "The scene could not be written to \xE2\x80\x9C" + std::string(path) +
                        "\xE2\x80\x9D for play. Check that the folder exists and can be written.";
        return;
    }
    if (g_saveFailedWhat == "text database")
        g_playWarning = "The text database " + Quoted(LastComponent(g_saveFailedFile)) +
                        " could not be written for the game, which shows its texts as last saved. Your edits "
                        "stay in the editor, unsaved.";
    ClearPause();
    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    if (play->renderContext.IsValid()) play->renderContext->Reset();
    Load_scene(path);
}

const char* Player_start_refusal() { return g_playRefusal.c_str(); }

const char* Player_start_warning() { return g_playWarning.c_str(); }

namespace {
// A text database file's entries as the database reads them: each key's
// last entry (the one look-ups read), each folder's last header, the
// comment lines counted, and every entry whole in the file's order.
struct FileEntries {
    struct Named {
        std::string folder, value, comment;
        bool hasComment = false;
        // The game shows a key without a value as it shows an empty one.
        bool SameValue(const Named& other) const { return value == other.value; }
        bool SameComment(const Named& other) const {
            return hasComment == other.hasComment && comment == other.comment;
        }
    };
    struct ByName {
        std::map<std::string, Named> entries;
        std::vector<std::string> order; // as each name first comes
        void Add(const std::string& name, const Named& entry) {
            if (entries.insert_or_assign(name, entry).second) order.push_back(name);
        }
    };
    ByName keys, folders;
    std::map<std::string, int64_t> comments;
    std::vector<std::string> order;
};

FileEntries EntriesOf(const std::string& text) {
    FileEntries read;
    ForEachTextLine(text, [&read](const TextLine& line, const std::string& folder) {
        // Each field with its length, so no two entries read as one string.
        std::string whole = std::to_string(static_cast<int>(line.kind));
        auto add = [&whole](bool has, const std::string& field) {
            whole += has ? " " + std::to_string(field.size()) + ":" + field : " -";
        };
        add(true, folder);
        add(line.hasKey, line.key);
        add(line.hasValue, line.value);
        add(line.hasComment, line.comment);
        const FileEntries::Named entry{folder, line.value, line.comment, line.hasComment};
        if (line.hasKey) {
            read.keys.Add(line.key, entry);
        } else if (line.kind == TextEntryKind::Folder) {
            // The writer heads every change of folder, so a bare header of
            // the top folder says nothing the entries' folders do not.
            if (!folder.empty() || line.hasComment) read.folders.Add(folder, entry);
        } else {
            ++read.comments[line.comment];
        }
        read.order.push_back(std::move(whole));
    });
    return read;
}

// Whether the file holds the entries Play changed as Play wrote them, each
// counted once: an added or edited entry where the file has its key with
// what Play's write changed of it (its text, its comment, its folder), a
// removed one where the file lacks its key; a folder's header and a comment
// line alike. A file that could not be read (now null), or that has no
// entries where Play wrote some, holds none of them. The keys go to
// heldKeys and lostKeys.
PlayedEdits EntriesHeld(const std::string& saved, const std::string& played, const std::string* now,
                        std::vector<std::string>& heldKeys, std::vector<std::string>& lostKeys) {
    const FileEntries was = EntriesOf(saved), wrote = EntriesOf(played), is = EntriesOf(now ? *now : std::string());
    const bool emptied = !now || (is.order.empty() && !wrote.order.empty());
    int64_t changed = 0, held = 0;
    auto byName = [&](const FileEntries::ByName FileEntries::*kind, bool keys) {
        auto tell = [&](const std::string& name, bool kept) {
            kept = kept && !emptied;
            ++changed;
            held += kept ? 1 : 0;
            if (keys) (kept ? heldKeys : lostKeys).push_back(name);
        };
        const auto &before = (was.*kind).entries, &after = (wrote.*kind).entries, &there = (is.*kind).entries;
        for (const std::string& name : (wrote.*kind).order) {
            const FileEntries::Named& entry = after.at(name);
            const auto old = before.find(name);
            const bool added = old == before.end();
            const bool value = added || !old->second.SameValue(entry);
            const bool comment = added || !old->second.SameComment(entry);
            const bool folder = !added && old->second.folder != entry.folder;
            if (!value && !comment && !folder) continue;
            const auto in = there.find(name);
            tell(name, in != there.end() && (!value || in->second.SameValue(entry)) &&
                           (!comment || in->second.SameComment(entry)) &&
                           (!folder || in->second.folder == entry.folder));
        }
        for (const std::string& name : (was.*kind).order)
            if (!after.count(name)) tell(name, !there.count(name));
    };
    byName(&FileEntries::keys, true);
    byName(&FileEntries::folders, false);
    // Comment lines have no name: by count.
    auto count = [](const std::map<std::string, int64_t>& counted, const std::string& entry) {
        const auto it = counted.find(entry);
        return it == counted.end() ? int64_t(0) : it->second;
    };
    auto tally = [&](const std::string& comment) {
        const int64_t before = count(was.comments, comment), after = count(wrote.comments, comment),
                      there = emptied ? before : count(is.comments, comment);
        if (after > before) {
            changed += after - before;
            held += std::clamp(there - before, int64_t(0), after - before);
        } else if (before > after) {
            changed += before - after;
            held += std::clamp(before - there, int64_t(0), before - after);
        }
    };
    for (const auto& [comment, n] : wrote.comments) tally(comment);
    for (const auto& [comment, n] : was.comments)
        if (!wrote.comments.count(comment)) tally(comment);
    if (changed == 0) {
        // Play's write only moved entries (one dragged): the file holds the
        // move where the entries it shares with the write stand in the
        // write's order, not in the saved one's.
        std::map<std::string, int64_t> inWrite, inFile;
        for (const std::string& entry : wrote.order) ++inWrite[entry];
        for (const std::string& entry : is.order) ++inFile[entry];
        auto shared = [&](const std::vector<std::string>& entries) {
            std::map<std::string, int64_t> room;
            for (const auto& [entry, n] : inFile) room[entry] = std::min(n, count(inWrite, entry));
            std::vector<std::string> kept;
            for (const std::string& entry : entries)
                if (room[entry]-- > 0) kept.push_back(entry);
            return kept;
        };
        const std::vector<std::string> there = shared(is.order), moved = shared(wrote.order),
                                       before = shared(was.order);
        if (moved == before) return PlayedEdits::kNoneHeld;
        if (there == moved) return PlayedEdits::kAllHeld;
        return there == before ? PlayedEdits::kNoneHeld : PlayedEdits::kSomeHeld;
    }
    if (held == changed) return PlayedEdits::kAllHeld;
    return held == 0 ? PlayedEdits::kNoneHeld : PlayedEdits::kSomeHeld;
}
} // namespace

PlayedEdits Player_changed_file_holds(const char* path, std::vector<std::string>* heldKeys,
                                      std::vector<std::string>* lostKeys) {
    if (heldKeys) heldKeys->clear();
    if (lostKeys) lostKeys->clear();
    Handle<AppRoot> editorRoot = GetEditorAppRoot(false);
    if (!path || !editorRoot.IsValid() || !editorRoot->assetDatabase.IsValid()) return PlayedEdits::kNotPlayed;
    AssetDatabase& assets = *editorRoot->assetDatabase;
    const std::string file = assets.ResolvePath(assets.MakeKey(path).c_str());
    auto holds = [&](const PlayedFile& played) {
        const Handle<StorageInterface>& storage = assets.GetStorage();
        const std::optional<std::string> now = storage.IsValid() ? FileBytes(*storage, played.path) : std::nullopt;
        std::vector<std::string> held, lost;
        // Unread, it cannot be said to hold them: told as in the editor alone.
        const PlayedEdits told = EntriesHeld(played.saved, played.played, now ? &*now : nullptr, held, lost);
        if (heldKeys) *heldKeys = std::move(held);
        if (lostKeys) *lostKeys = std::move(lost);
        return told;
    };
    for (PlayedFile& played : g_playedFiles) {
        if (played.path != file) continue;
        played.changeTold = true;
        return holds(played);
    }
    auto left = std::find_if(g_changedAfterPlay.begin(), g_changedAfterPlay.end(),
                             [&file](const PlayedFile& played) { return played.path == file; });
    if (left == g_changedAfterPlay.end()) return PlayedEdits::kNotPlayed;
    const PlayedEdits held = holds(*left);
    g_changedAfterPlay.erase(left);
    return held;
}

void Project_put_back_played_texts(const char* folder) {
    const std::string top = folder ? GenericStorage::StripFileScheme(folder) : "";
    auto named = [&top](const std::string& path) {
        return Quoted(path.rfind(top + "/", 0) == 0 ? path.substr(top.size() + 1) : LastComponent(path));
    };
    std::vector<std::string> putBack, left;
    std::string leftWhy; // a sentence for each file left as it is
    GenericStorage files;
    for (const KeptCopy& kept : FindLeftoverKeptCopies(folder)) {
        // Only a copy whose record proves it whole is put back, or moved
        // where the author sees it: any other stays where it is, told.
        std::vector<uint8_t> copy, now;
        const WholeFile copyState =
            kept.notAFile.empty() ? ReadWholeRegularFile(kept.path.c_str(), &copy) : WholeFile::kRefused;
        const std::optional<std::string> saved =
            copyState == WholeFile::kRead ? ProvenKeptBytes(copy) : std::nullopt;
        std::string copyWhy; // why its bytes are not the saved ones
        if (!kept.notAFile.empty()) copyWhy = "is " + kept.notAFile + ", not a copy of it";
        else if (copyState != WholeFile::kRead) copyWhy = "could not be read";
        else if (!saved) copyWhy = "cannot be proven whole (cut short, emptied, or kept without a record)";
        if (!saved)
            PL_ERROR("The kept copy \"%s\" of the last saved \"%s\" %s: it stays, and the file is not put back",
                     kept.path.c_str(), kept.target.c_str(), copyWhy.c_str());
        const WholeFile state = ReadWholeRegularFile(kept.target.c_str(), &now);
        // Killed before Play wrote the file: nothing to put back, nor lost
        // with a copy of what the file holds.
        if (state == WholeFile::kRead && copyState == WholeFile::kRead &&
            (now == copy || (saved && std::equal(now.begin(), now.end(), saved->begin(), saved->end())))) {
            RemoveKeptCopy(kept.path);
            continue;
        }
        const bool played = state == WholeFile::kRead && FileChecksum(now.data(), now.size()) == kept.over;
        std::string why = " was changed by another program since, and is left as it is";
        if (state == WholeFile::kMissing) why = " was removed by another program since";
        if (played && saved) {
            const bool written = saved->empty() ? files.WriteEmptyFile(kept.target.c_str())
                                                : files.WriteFile(kept.target.c_str(), saved->data(), saved->size());
            if (written) {
                PL_LOG("Put back \"%s\" as last saved, from \"%s\": the editor that played it ended first",
                       kept.target.c_str(), kept.path.c_str());
                RemoveKeptCopy(kept.path);
                putBack.push_back(named(kept.target));
                continue;
            }
            PL_ERROR("\"%s\" could not be put back as last saved: %s", kept.target.c_str(), std::strerror(errno));
            why = " could not be written, and still holds them";
        } else if (played) {
            why = " still holds them, and is left as it is";
        } else if (state != WholeFile::kRead && state != WholeFile::kMissing) {
            why = " can no longer be read, and is left as it is";
        }
        left.push_back(named(kept.target));
        leftWhy += " " + left.back() + why +
                   (saved ? "; its last saved version is kept in " +
                                named(KeepInSight(kept.path, kept.target, saved->size())) + "."
                          : "; the copy of its last saved version in " + named(kept.path) + " " + copyWhy +
                                ", and stays there.");
    }
    if (putBack.empty() && left.empty()) return;
    const std::vector<std::string>& told = putBack.empty() ? left : putBack;
    const std::string message = (told.size() == 1 ? "The text database " : "The text databases ") + ListInWords(told) +
                                (told.size() == 1 ? " was" : " were") + (putBack.empty() ? " not" : "") +
                                " put back as last saved.";
    const std::string detail = std::string("The editor ended while the game played, after Play had written unsaved "
                                           "changes into ") +
                               (putBack.size() + left.size() == 1 ? "it" : "them") +
                               " for the game; those changes were never saved." + leftWhy;
    PL_LOG("%s %s", message.c_str(), detail.c_str());
    ShowAlert(message.c_str(), detail.c_str());
}

void Player_set_language(const char* name) {
    if (!name || !*name || !HasAppRoot(GetPlayerPool())) return;
    Handle<AppRoot> play = GetPlayModeAppRoot(false);
    if (play.IsValid() && play->textDatabaseManager.IsValid()) play->textDatabaseManager->SetCurrent(name);
}

void Player_pause() {
    ReportEditorCommand("Player_pause");
    Handle<Editor> editor = EditorOfEditorRoot();
    if (editor.IsValid()) editor->paused = 1;
}

void Player_resume() {
    ReportEditorCommand("Player_resume");
    Handle<Editor> editor = EditorOfEditorRoot();
    if (editor.IsValid()) editor->paused = 0;
}

void Player_step_frame() {
    Handle<Editor> editor = EditorOfEditorRoot();
    if (editor.IsValid()) editor->stepFrame = 1;
}

bool Player_is_paused() {
    Handle<Editor> editor = EditorOfEditorRoot();
    return editor.IsValid() && editor->paused != 0;
}

bool Player_is_running() {
    Handle<AppRoot> root = GetCurrentAppRoot();
    return root.IsValid() && root->mode == AppRoot::kModePlayer;
}

void Player_stop_sounds() {
    if (!HasAppRoot(GetPlayerPool())) return;
    Handle<AppRoot> play = GetAppRoot(GetPlayerPool());
    if (play.IsValid() && play->soundManager.IsValid()) play->soundManager->StopAll();
}

void Player_dispose() {
    ReportEditorCommand("Player_dispose");
    Player_stop_sounds();
    UnregisterAppRoot(GetPlayerPool());
    Handle<AppRoot> editorRoot = GetEditorAppRoot(false);
    const auto notPutBack = PutBackPlayedFiles(editorRoot);
    if (!notPutBack.empty()) {
        const std::string names = Quoted(notPutBack.front().first) +
                                  (notPutBack.size() > 1 ? " and " + std::to_string(notPutBack.size() - 1) + " more"
                                                         : std::string());
        ShowAlert(("The text database " + names + " could not be put back as last saved after play.").c_str(),
                  ("It holds your unsaved changes, as the game read them. Save to keep them; otherwise check that "
                   "the file and its folder can be written. Its last saved version is kept in " +
                   Quoted(notPutBack.front().second) + ".")
                      .c_str());
    }
    if (editorRoot.IsValid()) {
        if (editorRoot->assetDatabase.IsValid()) editorRoot->assetDatabase->CollectUnused();
        if (editorRoot->textDatabaseManager.IsValid()) editorRoot->textDatabaseManager->Restore();
        if (editorRoot->renderContext.IsValid()) editorRoot->renderContext->Reset();
        if (editorRoot->editor.IsValid()) editorRoot->editor->FitStage();
    }
    ClearPause();
}

bool Project_read_saved_game(const char* projectFile, SavedGame* game) {
    game->firstScene.clear();
    if (!projectFile || ReadWholeRegularFile(projectFile, &game->project) != WholeFile::kRead) return false;
    Handle<AppRoot> root = GetEditorAppRoot(false);
    return Project::ReadFirstScene(game->project, root.IsValid() ? root->GetPool() : 0, &game->firstScene);
}

void Package_Export(const char* path, int web, const char* projectFile) {
    ReportEditorCommand(web ? "Package_Export_web" : "Package_Export_desktop");
    Handle<AppRoot> root = GetCurrentAppRoot();
    if (!root.IsValid() || !path || !*path) return;
    SavedGame saved;
    if (projectFile && !Project_read_saved_game(projectFile, &saved)) {
        PL_ERROR("Package_Export: the project file \"%s\" cannot be read; \"%s\" not written", projectFile, path);
        return;
    }
    const char* firstScene = projectFile                ? saved.firstScene.c_str()
                             : root->project.IsValid() ? Project_get_first_scene(root->project.Get())
                                                       : nullptr;
    if (!firstScene || !*firstScene) return;
    // Checked before the file is opened: opening truncates it, and a
    // refused second export would destroy the package being written.
    Handle<PackageBuilder> builder = root->packageBuilder;
    if (!builder.IsValid()) {
        PL_ERROR("Package_Export: only the editor exports packages; \"%s\" not written", path);
        return;
    }
    if (builder->busy) {
        PL_ERROR("Package_Export: another export is running; \"%s\" not written", path);
        return;
    }
    Handle<PackageStorage> storage = NewObject<PackageStorage>(root->GetPool());
    if (!storage->OpenWrite(path)) {
        PL_ERROR("Package_Export: \"%s\" cannot be opened for writing", path);
        return;
    }
    ExportPackage(builder, web ? PackageBuilder::kModeWeb : PackageBuilder::kModeDesktop, firstScene, storage,
                  root->GetPool(), path, std::move(saved.project));
}
