#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Asset commands of the current root.
// Loading progress 0..1 of the asset database; 1 when nothing is pending.
float Assets_get_progress();
// The asset database is still reading files; false without one.
bool Assets_is_loading();
// What Asset_reload did with a file changed on disk.
enum class OutsideChange {
    kNone,      // nothing to do: no editor root, or the bytes the editor last read or wrote
    kReloaded,  // read again, as nothing of it was unsaved
    kEditsKept, // a text database or dialogue script with unsaved edits: they are kept
    kOpenScene, // the scene being edited: never replaced from disk
    kRemovedEditsKept, // one with unsaved edits whose file is gone: kept, and the next save writes it
    kListEditsKept, // the file of a linked list with unsaved edits, read again: the list keeps them
    kListFileGone, // the file of linked lists without unsaved edits is gone: they keep their rows
    kTextFileGone, // the file of a text database without unsaved edits is gone: it keeps its entries
    kScriptFileGone, // the file of a dialogue script without unsaved edits is gone: it keeps its passages
};
// A file of that path changed on disk: the editor root's asset database
// reloads it, unless it is the scene being edited or a text database or
// dialogue script with unsaved edits. Those keep what the editor holds, and
// the author is to be told: the next save asks (Scene_outside_versions), or,
// for a file removed, writes it again. A list linked to the file keeps its
// unsaved edits too, and the next save asks whether to take the file's rows
// (a removed file has none to offer); without edits, it keeps its rows over
// a file gone, and the author is to be told, once, as of a text database or
// a dialogue's script that keeps its texts over its file gone. The play root
// is never touched.
OutsideChange Asset_reload(const char* path);
// The files of the assets the editor holds (and a game playing, a picture
// only it has read) that lie below any of the folders, each once, sorted.
// Another program moving a folder away or removing it names none of the
// files below it: each counts as removed all the same.
std::vector<std::string> Assets_files_below(const std::vector<std::string>& folders);
// Those of them whose file no longer holds what the editor (or the game)
// last read or wrote of it: changed, gone, or back where none was. Events
// the system dropped name none of them: each is to be read again all the
// same. A file never read nor written is none of them.
std::vector<std::string> Assets_files_changed_below(const std::vector<std::string>& folders);

// A file a save would write over, changed on disk since the editor last
// read or wrote it.
struct OutsideVersion {
    std::string file; // its path
    std::string what; // "scene", "text database", "dialogue script" or "list file"
    uint64_t disk = 0; // the checksum of the other program's bytes: which version it is
    // False for a scene file other than the one on the stage (a Save As
    // onto another scene): nothing of the editor's stands for it, so it
    // cannot be reloaded.
    bool onStage = true;
};
// The files Scene_save to that path would write over that another program
// changed since the editor read or wrote them, in the order it writes them,
// then the files of linked lists whose unsaved edits the save would write
// in place of the rows the files hold now. A text database without unsaved
// edits is read again here instead (the save then writes back what it
// read), and so is a linked list's file, whose lists without unsaved edits
// take its rows: only files with edits to lose are given.
std::vector<OutsideVersion> Scene_outside_versions(const char* path);
// The edits to that file (a file Scene_outside_versions gave) are dropped and
// it is read again: the open scene (its undo steps go too), a text database,
// a dialogue script, or the lists linked to it, which take its rows. False,
// with the edits kept and nothing read, when the file is gone or cannot be
// read.
bool Asset_drop_edits(const char* file);
// Puts the scene file on the stage as the file holds it (Load_scene): a
// copy the editor still holds of it, such as a scene left with changes not
// saved, or the open scene itself, is read anew. False, with the stage and
// that copy as they were, when the file cannot be read.
bool Scene_open_file(const char* path);
// Copies the file byte for byte into the folder under its own name, or under
// the name given. A file of that name there is replaced (whoever calls asks
// first); the same file dropped where it lies is left as it is, and a source
// that cannot be read leaves an existing destination untouched. False when
// nothing was copied, with the cause in error.
bool CopyFileToFolder(const char* source, const char* folder, const char* name = nullptr,
                      std::string* error = nullptr);

#include <cstdint>

namespace PL {
struct ClassDescriptor;
struct FieldValue;
} // namespace PL

// Saves the object's hierarchy as "<object name>.snip" (or as the file name
// given) in the folder (a file path stands for its folder; a path that is
// not absolute lies in the project folder, "" being its top) and links the
// objects to it. A snippet of that name there is replaced (whoever calls
// asks first). The name becomes a plain file name, so a '/' or ".." in it
// never picks another folder. The snippet's other instances in the scene
// are rebuilt from it; the object saved stays as it is. False, with no link
// left and the cause logged and in error, when nothing was written; always
// false without a project folder.
bool Object_save_to_snippet(uint64_t objectId, const char* path, const char* fileName = nullptr,
                            std::string* error = nullptr);
// The file Object_save_to_snippet would write for the object and path (no
// file name given); empty when it would write none.
std::string Object_snippet_file(uint64_t objectId, const char* path);
// The key of the snippet the object's first snippet component links to;
// null for an unknown id, no such component or no snippet.
const char* Object_get_snippet_name(uint64_t objectId);

// Import settings of an image, by its path relative to the project, in the
// editor root's project.
// Makes sure the project holds settings for the image (defaults first).
void Project_add_image_import_settings(const char* path);
// Null when the project holds none for the image.
const PL::ClassDescriptor* Project_get_image_import_settings_descriptor(const char* path);
// The settings' own value array (valid until the next call); null when none.
PL::FieldValue* Project_get_image_import_settings_values(const char* path);
// Takes the edited values and reloads a loaded image with them.
void Project_set_image_import_settings_values(const char* path, PL::FieldValue* values);
