#pragma once
// The flat command functions the panes and the shell call. Each works on the
// current root (the play root while a game runs, else the editor root).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Usage reports: sent only while the current root has an analytics manager
// and its project allows statistics.
void ReportEditorCommand(const char* name);
void ReportEditorCommandValue(const char* name, int32_t value);
// Made at once; the call returns when it went out.
void ReportEditorEventNow(const char* name);
// The shell's entry to ReportEditorCommand.
void ReportEditorEvent(const char* name);

// A fresh client id "%010lu.%010lu" (random number, seconds); snprintf's
// result (21 when the buffer was large enough).
int MakeAnalyticsClientId(char* buffer, size_t size);
int Analytics_make_client_id(char* buffer, size_t size);
int Analytics_make_random_digits(char* buffer, size_t size);
const char* Analytics_get_client_id();
void Analytics_start(const char* clientId);

// Host-callback forwarders; each replaces the hook it stores, null removes it.
void Progress_set_callbacks(void (*begin)(const char* text), void (*update)(const char* text, float fraction),
                            void (*end)());
void Variable_set_changed_callback(void (*callback)(uint64_t id));
void Scene_set_loaded_callback(void (*callback)());
void Edit_set_undo_changed_callback(void (*callback)(const char* label));
void Edit_set_document_changed_callback(void (*callback)());
void Edit_set_objects_changed_callback(void (*callback)());
void Edit_set_object_created_callback(void (*callback)());
// Shows a failure of the author's own command (message, then what to do).
void Edit_set_alert_callback(void (*callback)(const char* message, const char* detail));

bool Input_is_game_view_focused();

// Undo and redo of the current root; nothing without an undo manager.
void Edit_Undo();
void Edit_Redo();
// Labels for the menu titles; null when there is nothing to undo or redo.
const char* Edit_get_undo_name();
const char* Edit_get_redo_name();
// While a text field has the keyboard: its edits join into one undo step
// of the editor root (see UndoManager::BeginMerge).
void Edit_begin_text_edit();
void Edit_end_text_edit();
// The current checkpoint's serial; 0 while a game runs.
int32_t Edit_get_undo_serial();
// A number that moves whenever what the data panes list may have changed: a
// step recorded, undone or redone, another root or scene current, a document
// or objects report. While a game runs it moves on every call (the game
// changes its objects without commands). Panes rebuild their rows when it
// differs from the one they built them at.
uint64_t Edit_get_data_revision();

// Writes the current root's project file through its content storage.
bool Project_save(const char* path);
// The same for a change of the settings: while other changes are unsaved,
// the variables, lists and import settings in the file stay as last saved,
// their unsaved edits left to the scene's save; an achievement's own
// variable goes in, out or renamed with the achievement.
bool Project_save_settings(const char* path);
// Unsaved changes in the editor root: unsaved settings or unsaved edits
// (below). False without an editor root; read during play too. No usage
// event.
bool Project_is_dirty();
// Changes of settings, clocks, achievements or virtual inputs that the
// project file does not hold yet: Project_save clears them.
bool Project_has_unsaved_settings();
// Any other unsaved change: the dirty flag, an undo position other than the
// saved one, or a text database or list whose entries differ from its file.
bool Project_has_unsaved_edits();
// After a successful save, or edits given up: the current undo position
// counts as saved and the dirty flag is cleared. Unsaved settings stay, as
// they stay in the editor until the project file is written. No usage event.
void Project_mark_saved();
// The editor root's current scene, as it stands, counts as the one its file
// holds (or, never saved, as it was made): Project_get_unsaved_files tells
// its changes from then on. Project_mark_saved does this too.
void Scene_note_saved();
// The editor root's current scene holds other objects, variables or lists
// than when last noted saved, or is another scene.
bool Scene_changed_since_saved();
// The files the editor root's unsaved changes (Project_is_dirty) belong to,
// each found from what the editor holds against what the file last held.
struct UnsavedFiles {
    // The open scene: its objects, variables and lists other than when last
    // saved or opened, its copies rebuilt and lists refilled at the open;
    // also unsaved edits the files below do not account for.
    bool scene = false;
    // The project file: settings it lacks (a change its write failed, the
    // file gone), or project variables, lists or import settings other than
    // it holds.
    bool project = false;
    // The text databases, then the dialogue scripts, holding unsaved edits,
    // as the project names them.
    std::vector<std::string> texts;
};
UnsavedFiles Project_get_unsaved_files();
