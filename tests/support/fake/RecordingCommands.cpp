/*
 * Replaces the editor's core commands, so that tests can drive the user interface and look at what
 * it asked for. Commands that act append a line with their name and arguments to Recorded().calls;
 * many also change the small model held in Recorded() or in the inspector's World(), so that a
 * getter called afterwards shows the effect. Getters answer from that model, which a test fills
 * beforehand. Strings and arrays they return belong to the model or to a static buffer and last
 * until it changes. Reset() brings Recorded(), the pane tables and the import settings back to
 * their starting state.
 */
#include "support/fake/RecordingCommands.h"
#include "support/fake/PaneFakes.h"
#include "support/fake/InspectorFake.h"

#include "editor/core/AchievementCommands.h"
#include "editor/core/ActionCommands.h"
#include "editor/core/AssetCommands.h"
#include "editor/core/Commands.h"
#include "editor/core/ControllerCommands.h"
#include "editor/core/GenerationCommands.h"
#include "editor/core/HierarchyCommands.h"
#include "editor/core/ListCommands.h"
#include "editor/core/ObjectClipboardCommands.h"
#include "editor/core/ObjectCommands.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/SelectionCommands.h"
#include "editor/core/SnapshotCommands.h"
#include "editor/core/StageCommands.h"
#include "editor/core/TextDBCommands.h"
#include "editor/core/TimeScaleCommands.h"
#include "editor/core/VariableCommands.h"
#include "engine/core/Fields.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/Asset.h"
#include "engine/media/ImageAssetImportSettings.h"
#include "engine/scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>

namespace fake {

// The one shared state of the recording, created on first use. Reset() assigns a new value to it,
// so references to the object stay good while pointers to its contents do not.
Commands& Recorded() {
    static Commands commands;
    return commands;
}

// Returns a reference to the pointer itself, so that callers can both fill it and set it to null.
// The array is made on demand and freed by Reset().
PL::FieldValue*& ImportValueArray() {
    static PL::FieldValue* values = nullptr;
    return values;
}

// Leaves fake::World() and fake::Extras() as they are; a test that changes the selection, the
// variables or the lists has to restore those separately.
void Reset() {
    Recorded() = Commands();
    ResetPanes();
    if (ImportValueArray()) PL::FreeFieldValues(ImportValueArray(), PL::ImageAssetImportSettings::GetClassDescriptor());
    // Must follow the free: the next request for values then creates a new array and does not hand
    // out the old one.
    ImportValueArray() = nullptr;
}

// Counts the calls that begin with the prefix, since rfind at position 0 tests only the start. Put
// the opening parenthesis in to name one command: "Action_move" also counts
// Action_move_to_another_sequence, while "Action_move(" does not.
int Count(const std::string& prefix) {
    int n = 0;
    for (const std::string& call : Recorded().calls)
        if (call.rfind(prefix, 0) == 0) ++n;
    return n;
}

namespace {
void Log(const std::string& call) { Recorded().calls.push_back(call); }
// The quotes keep a null pointer, logged as null, apart from a string that reads "null".
std::string Text(const char* s) { return s ? std::string("\"") + s + "\"" : std::string("null"); }
// Writes the last two arguments together with the closing parenthesis, so callers must not add
// another one.
std::string At(int32_t x, int32_t y) { return ", " + std::to_string(x) + ", " + std::to_string(y) + ")"; }
} // namespace

// Outside the unnamed namespace, so other files can link to it and build the same text that
// Project_set_info logs.
std::string InfoCall(const ProjectInfo* info) {
    if (!info) return "Project_set_info(null)";
    return "Project_set_info(" + Text(info->title) + ", " + Text(info->company) + ", " + Text(info->copyright) + ", " +
           Text(info->firstScene) + ", " + std::to_string(info->originLocation) + ", " +
           std::to_string(info->resizeBehaviour) + ", " + std::to_string(info->rulerUnits) + ", " +
           std::to_string(info->gridUnits) + ", " + std::to_string(info->antiAliasing) + ", " +
           std::to_string(info->allowUsageStatistics) + ", " + std::to_string(info->steamAppId) + ")";
}

} // namespace fake

using fake::Recorded;

// No file is touched. The outcome is decided by copyFailure: empty means success, any other text
// is the error to report. A null name is left out of the log altogether and not written as null.
bool CopyFileToFolder(const char* source, const char* folder, const char* name, std::string* error) {
    fake::Log("CopyFileToFolder(" + fake::Text(source) + ", " + fake::Text(folder) +
              (name ? ", " + fake::Text(name) : std::string()) + ")");
    if (!Recorded().copyFailure.empty() && error) *error = Recorded().copyFailure;
    return Recorded().copyFailure.empty();
}
bool Object_save_to_snippet(uint64_t objectId, const char* path, const char* fileName, std::string* error) {
    fake::Log("Object_save_to_snippet(" + std::to_string(objectId) + ", " + fake::Text(path) +
              (fileName ? ", " + fake::Text(fileName) : std::string()) + ")");
    if (Recorded().snippetSaveFails && error) *error = "the file could not be written: Permission denied";
    return !Recorded().snippetSaveFails;
}
// Works out the folder of path and puts the object's file name behind it. For object 7, "a/b.snip"
// gives "a/Object 7.snip", and "a/" is kept whole.
std::string Object_snippet_file(uint64_t objectId, const char* path) {
    std::string folder = path ? path : "";
    // Without a slash rfind returns npos, and adding 1 wraps it to 0, so the folder becomes empty
    // and the name stands alone. A last part without a trailing slash counts as a file and is cut
    // off.
    if (folder.empty() || folder.back() != '/') folder = folder.substr(0, folder.rfind('/') + 1);
    return folder + "Object " + std::to_string(objectId) + ".snip";
}
// Adding the same path twice keeps one entry, but both calls are logged.
void Project_add_image_import_settings(const char* path) {
    fake::Log("Project_add_image_import_settings(" + fake::Text(path) + ")");
    auto& paths = Recorded().importSettingsPaths;
    if (path && std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
}
namespace {
// A path has settings once it is in importSettingsPaths; the descriptor and values getters both
// give null before that.
bool HasImportSettings(const char* path) {
    const auto& paths = Recorded().importSettingsPaths;
    return path && std::find(paths.begin(), paths.end(), path) != paths.end();
}
} // namespace
const PL::ClassDescriptor* Project_get_image_import_settings_descriptor(const char* path) {
    return HasImportSettings(path) ? PL::ImageAssetImportSettings::GetClassDescriptor() : nullptr;
}
// One array serves all paths, so a value edited for one image shows up for the others. It stays
// owned here: callers may change it but must not free it.
PL::FieldValue* Project_get_image_import_settings_values(const char* path) {
    if (!HasImportSettings(path)) return nullptr;
    if (!fake::ImportValueArray())
        fake::ImportValueArray() = PL::CreateFieldValues(PL::ImageAssetImportSettings::GetClassDescriptor());
    return fake::ImportValueArray();
}
// Logs each field as 1 or 0 in descriptor order, then clears the changed flags in the caller's
// array, as the edit counts as taken over. Null values log an empty field list and clear nothing.
void Project_set_image_import_settings_values(const char* path, PL::FieldValue* values) {
    std::string fields;
    const PL::ClassDescriptor* descriptor = PL::ImageAssetImportSettings::GetClassDescriptor();
    for (int32_t i = 0; values && i < descriptor->Count(); ++i)
        fields += std::string(i ? ", " : "") + (values[i].value.b ? "1" : "0");
    fake::Log("Project_set_image_import_settings_values(" + fake::Text(path) + ", " + fields + ")");
    if (values) PL::ClearChangedFlags(values, descriptor->Count());
}

// The callbacks are stored in the hooks, so a test can fire them itself as if work were in
// progress. The setters below do the same for their own events.
void Progress_set_callbacks(void (*begin)(const char*), void (*update)(const char*, float), void (*end)()) {
    fake::Log("Progress_set_callbacks()");
    Recorded().hooks.progressBegin = begin;
    Recorded().hooks.progressUpdate = update;
    Recorded().hooks.progressEnd = end;
}
void Variable_set_changed_callback(void (*callback)(uint64_t)) {
    fake::Log("Variable_set_changed_callback()");
    Recorded().hooks.variableChanged = callback;
}
void Scene_set_loaded_callback(void (*callback)()) {
    fake::Log("Scene_set_loaded_callback()");
    Recorded().hooks.sceneLoaded = callback;
}
void Edit_set_undo_changed_callback(void (*callback)(const char*)) {
    fake::Log("Edit_set_undo_changed_callback()");
    Recorded().hooks.undoChanged = callback;
}
void Edit_set_document_changed_callback(void (*callback)()) {
    fake::Log("Edit_set_document_changed_callback()");
    Recorded().hooks.documentChanged = callback;
}
void Edit_set_objects_changed_callback(void (*callback)()) {
    fake::Log("Edit_set_objects_changed_callback()");
    Recorded().hooks.objectsChanged = callback;
}
// Only the registration is recorded; this callback is not put in the hooks.
void Edit_set_alert_callback(void (*callback)(const char*, const char*)) {
    fake::Log("Edit_set_alert_callback()");
    (void)callback;
}
void Edit_set_object_created_callback(void (*callback)()) {
    fake::Log("Edit_set_object_created_callback()");
    Recorded().hooks.objectCreated = callback;
}
void Edit_Undo() { fake::Log("Edit_Undo()"); }
void Edit_begin_text_edit() { fake::Log("Edit_begin_text_edit()"); }
void Edit_end_text_edit() { fake::Log("Edit_end_text_edit()"); }
void Edit_Redo() { fake::Log("Edit_Redo()"); }
// The undo and redo names, the serial and the dirty flag come straight from Recorded(); Edit_Undo
// and Edit_Redo only log and do not change them.
const char* Edit_get_undo_name() { return Recorded().undoName; }
const char* Edit_get_redo_name() { return Recorded().redoName; }
int32_t Edit_get_undo_serial() { return Recorded().undoSerial; }
// The tests change the rows they own between frames: unless a test fixes
// the revision, every call is news.
uint64_t Edit_get_data_revision() {
    static uint64_t revision = 0;
    // The top bit keeps the counted revisions apart from the small numbers a test would set: the
    // first call gives 0x8000000000000001. The counter is not part of Recorded(), so it runs on
    // across Reset() and an old number does not come back.
    return Recorded().dataRevision != 0 ? Recorded().dataRevision : ++revision | (uint64_t(1) << 63);
}
bool Project_is_dirty() { return Recorded().projectDirty; }

bool Player_is_running() { return Recorded().playerRunning; }
// Ends the run for Player_is_running as well, so code that polls after disposing sees the player
// stopped.
void Player_dispose() {
    fake::Log("Player_dispose()");
    Recorded().playerRunning = false;
}
void Player_stop_sounds() { fake::Log("Player_stop_sounds()"); }

void TextDB_remove_missing() { fake::Log("TextDB_remove_missing()"); }
void TextDB_register_file(const char* fileName) { fake::Log("TextDB_register_file(" + fake::Text(fileName) + ")"); }
float Assets_get_progress() { return Recorded().assetsProgress; }

// The player runs only if playRefusal is empty; with a refusal set, the call leaves it stopped
// even if it ran before. The caller reads the reason through Player_start_refusal.
void Player_start(const char* path) {
    fake::Log("Player_start(" + fake::Text(path) + ")");
    Recorded().playerRunning = Recorded().playRefusal.empty();
}
const char* Player_start_refusal() { return Recorded().playRefusal.c_str(); }
const char* Player_start_warning() { return Recorded().playWarning.c_str(); }
void Player_set_language(const char* name) { fake::Log("Player_set_language(" + fake::Text(name) + ")"); }
// Pausing is a flag of its own and does not depend on the player running; Player_start and
// Player_dispose leave it unchanged.
void Player_pause() {
    fake::Log("Player_pause()");
    Recorded().playerPaused = true;
}
void Player_resume() {
    fake::Log("Player_resume()");
    Recorded().playerPaused = false;
}
void Player_step_frame() { fake::Log("Player_step_frame()"); }
bool Player_is_paused() { return Recorded().playerPaused; }

// This getter is logged too, so a test can count how often the names are fetched. The pointers
// hold until the next call or until textDatabases changes, and an empty list is returned as null.
const char* const* TextDB_get_names() {
    // Rebuilt on each call, as the real one.
    static std::vector<const char*> names;
    names.clear();
    for (const std::string& name : Recorded().textDatabases) names.push_back(name.c_str());
    fake::Log("TextDB_get_names()");
    return names.empty() ? nullptr : names.data();
}
int32_t TextDB_get_count() { return int32_t(Recorded().textDatabases.size()); }
// The rows the tests own change between frames, as the data revision's.
uint64_t TextDB_get_revision() { return Edit_get_data_revision(); }
void TextDB_set_current(const char* name) { fake::Log("TextDB_set_current(" + fake::Text(name) + ")"); }
void SaveGame_delete_all() { fake::Log("SaveGame_delete_all()"); }

// Reads a stored count and not the size of the selection in World(); SetSelection keeps the two in
// step.
int32_t Selection_get_count() { return Recorded().selectionCount; }
void Selection_select_all() { fake::Log("Selection_select_all()"); }
// Follows from the count alone; Selection_delete logs and removes nothing, so the answer stays the
// same after it.
bool Selection_can_delete() { return Recorded().selectionCount > 0; }
void Selection_delete() { fake::Log("Selection_delete()"); }

// The four asset commands share one form, such as Scene_add_image("a.png", 10, 20), with the end
// of it written by At().
void Scene_add_image(const char* path, int32_t x, int32_t y) {
    fake::Log("Scene_add_image(" + fake::Text(path) + fake::At(x, y));
}
void Scene_add_sound(const char* path, int32_t x, int32_t y) {
    fake::Log("Scene_add_sound(" + fake::Text(path) + fake::At(x, y));
}
void Scene_add_font(const char* path, int32_t x, int32_t y) {
    fake::Log("Scene_add_font(" + fake::Text(path) + fake::At(x, y));
}
void Scene_add_snippet(const char* path, int32_t x, int32_t y) {
    fake::Log("Scene_add_snippet(" + fake::Text(path) + fake::At(x, y));
}
// Two paths give Scene_add_flipbook(["a.png", "b.png"], 2, 10, 20). The paths array must hold
// count entries, though single ones may be null.
void Scene_add_flipbook(const char* const* paths, int32_t count, int32_t x, int32_t y) {
    std::string list = "[";
    for (int32_t i = 0; i < count; ++i) list += (i ? ", " : "") + fake::Text(paths[i]);
    fake::Log("Scene_add_flipbook(" + list + "], " + std::to_string(count) + fake::At(x, y));
}
void Scene_add_region() { fake::Log("Scene_add_region()"); }
void Scene_add_button(int32_t x, int32_t y) { fake::Log("Scene_add_button(" + std::to_string(x) + ", " + std::to_string(y) + ")"); }
void Scene_add_empty_game_object() { fake::Log("Scene_add_empty_game_object()"); }
void Object_add_render_effect() { fake::Log("Object_add_render_effect()"); }
void Grid_set_visible(int32_t visible) { fake::Log("Grid_set_visible(" + std::to_string(visible) + ")"); }
void Ruler_set_visible(int32_t visible) { fake::Log("Ruler_set_visible(" + std::to_string(visible) + ")"); }
// Uses to_string and not the short %g form, so 1.5 is logged as 1.500000.
void View_set_zoom(float zoom) { fake::Log("View_set_zoom(" + std::to_string(zoom) + ")"); }
void Object_add_animation() { fake::Log("Object_add_animation()"); }
void Object_add_clickable() { fake::Log("Object_add_clickable()"); }
void Object_add_draggable() { fake::Log("Object_add_draggable()"); }
void Object_add_event() { fake::Log("Object_add_event()"); }
void Object_add_frame_animation() { fake::Log("Object_add_frame_animation()"); }
void Object_add_tag() { fake::Log("Object_add_tag()"); }
void Object_add_dialog_flow() { fake::Log("Object_add_dialog_flow()"); }
void Object_add_action_library() { fake::Log("Object_add_action_library()"); }
void Object_add_time_scale() { fake::Log("Object_add_time_scale()"); }
void Object_add_camera() { fake::Log("Object_add_camera()"); }
void Object_add_notes() { fake::Log("Object_add_notes()"); }
void Object_add_path() { fake::Log("Object_add_path()"); }
void Object_add_focusable() { fake::Log("Object_add_focusable()"); }
void Object_add_follow_path() { fake::Log("Object_add_follow_path()"); }
void Object_pivot_center(uint64_t id) { fake::Log("Object_pivot_center(" + std::to_string(id) + ")"); }
void Object_flip_horizontal(uint64_t id) { fake::Log("Object_flip_horizontal(" + std::to_string(id) + ")"); }
void Object_flip_vertical(uint64_t id) { fake::Log("Object_flip_vertical(" + std::to_string(id) + ")"); }
void Object_break_snippet_connection(uint64_t id) { fake::Log("Object_break_snippet_connection(" + std::to_string(id) + ")"); }
// The commands named Object_ take an id and log it; those named Objects_ take none. Neither
// changes the scene rows.
void Object_copy(uint64_t id) { fake::Log("Object_copy(" + std::to_string(id) + ")"); }
void Object_cut(uint64_t id) { fake::Log("Object_cut(" + std::to_string(id) + ")"); }
void Object_duplicate(uint64_t id) { fake::Log("Object_duplicate(" + std::to_string(id) + ")"); }
void Objects_copy() { fake::Log("Objects_copy()"); }
void Objects_cut() { fake::Log("Objects_cut()"); }
void Objects_duplicate() { fake::Log("Objects_duplicate()"); }
void Object_paste() { fake::Log("Object_paste()"); }

// The capture's pixels pass to the command, as in the core.
void Snapshot_record(uint8_t* pixels, int32_t width, int32_t height, bool flip, int32_t channels) {
    // Ownership of the buffer comes in with the call, so it is released here and the caller must
    // not use it again. Only the size, flip flag and channels reach the log.
    PL::FreeBytes(pixels);
    fake::Log("Snapshot_record(" + std::to_string(width) + ", " + std::to_string(height) + ", " +
              std::to_string(flip ? 1 : 0) + ", " + std::to_string(channels) + ")");
}
void Snapshot_update(int32_t index, uint8_t* pixels, int32_t width, int32_t height) {
    // The same hand-over as in Snapshot_record, also when index names no snapshot.
    PL::FreeBytes(pixels);
    fake::Log("Snapshot_update(" + std::to_string(index) + fake::At(width, height));
}
void Snapshot_select(int32_t index) { fake::Log("Snapshot_select(" + std::to_string(index) + ")"); }
int32_t Snapshot_get_count() { return static_cast<int32_t>(Recorded().snapshotNames.size()); }
// With a bad index or an empty picture the outputs are left as they were, so the caller must set
// them beforehand. Any of the three output pointers may be null.
void Snapshot_get_thumbnail(int32_t index, uint8_t** outPixels, int32_t* outWidth, int32_t* outHeight) {
    auto& thumbnails = Recorded().snapshotThumbnails;
    if (index < 0 || index >= static_cast<int32_t>(thumbnails.size())) return;
    auto& t = thumbnails[static_cast<size_t>(index)];
    if (t.pixels.empty()) return;
    if (outPixels) *outPixels = t.pixels.data();
    if (outWidth) *outWidth = t.width;
    if (outHeight) *outHeight = t.height;
}
// Null for an index outside the list. Snapshot_set_name and Snapshot_delete only log, so names and
// count stay what the test set.
const char* Snapshot_get_name(int32_t index) {
    const auto& names = Recorded().snapshotNames;
    return index >= 0 && index < static_cast<int32_t>(names.size()) ? names[static_cast<size_t>(index)] : nullptr;
}
void Snapshot_set_name(int32_t index, const char* name) {
    fake::Log("Snapshot_set_name(" + std::to_string(index) + ", " + fake::Text(name) + ")");
}
void Snapshot_delete(int32_t index) { fake::Log("Snapshot_delete(" + std::to_string(index) + ")"); }

// Controller setup.
namespace fake {
namespace {
// Id 0 stands for no binding and never matches, not even a binding that carries 0. The pointer
// goes into the vector and does not outlast an add or a remove.
Binding* FindBinding(std::vector<Binding>& list, uint64_t id) {
    for (Binding& b : list)
        if (b.id == id && id != 0) return &b;
    return nullptr;
}
// Gives 0 past either end of the list, which FindBinding in turn refuses, so a bad index runs
// through the other calls without effect.
uint64_t BindingIdAt(const std::vector<Binding>& list, int32_t index) {
    return index >= 0 && index < static_cast<int32_t>(list.size()) ? list[static_cast<size_t>(index)].id : 0;
}
// Erases by id; an unknown id leaves the list as it was.
void RemoveBinding(std::vector<Binding>& list, uint64_t id) {
    list.erase(std::remove_if(list.begin(), list.end(), [id](const Binding& b) { return b.id == id; }), list.end());
}
// The longest result is 0x with 16 digits and the terminator, 19 bytes in all, so the buffer of 24
// holds any 64-bit mask.
std::string Hex(uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(v));
    return text;
}
} // namespace
} // namespace fake

int32_t Controller_get_button_count() { return static_cast<int32_t>(Recorded().buttons.size()); }
uint64_t Controller_get_button_id(int32_t index) { return fake::BindingIdAt(Recorded().buttons, index); }
// Every output is written, even for an unknown id: null, 0 and false. A binding without a name
// also gives a null name.
void Controller_get_button_info(uint64_t id, const char** outName, int32_t* outController, bool* outRequireAll) {
    const fake::Binding* b = fake::FindBinding(Recorded().buttons, id);
    if (outName) *outName = b && b->named ? b->name.c_str() : nullptr;
    if (outController) *outController = b ? b->controller : 0;
    if (outRequireAll) *outRequireAll = b && b->requireAll;
}
void Controller_get_button_inputs(uint64_t id, uint64_t* outControllerButtons, uint64_t* outKeys,
                                  uint64_t* outMouseButtons) {
    const fake::Binding* b = fake::FindBinding(Recorded().buttons, id);
    // The masks of a button are kept in this order: controller buttons, keys, mouse buttons.
    // Controller_set_button_inputs must write them the same way.
    if (outControllerButtons) *outControllerButtons = b ? b->masks[0] : 0;
    if (outKeys) *outKeys = b ? b->masks[1] : 0;
    if (outMouseButtons) *outMouseButtons = b ? b->masks[2] : 0;
}
// Ids come from the nextId counter, which axes, achievements and lists share, so an id is not
// repeated among them and the numbers within one kind may have gaps.
uint64_t Controller_add_button() {
    fake::Log("Controller_add_button()");
    fake::Binding b;
    b.id = Recorded().nextId++;
    Recorded().buttons.push_back(b);
    return b.id;
}
void Controller_remove_button(uint64_t id) {
    fake::Log("Controller_remove_button(" + std::to_string(id) + ")");
    fake::RemoveBinding(Recorded().buttons, id);
}
void Controller_set_button_info(uint64_t id, const char* name, int32_t controller, bool requireAll) {
    fake::Log("Controller_set_button_info(" + std::to_string(id) + ", " + fake::Text(name) + ", " +
              std::to_string(controller) + ", " + (requireAll ? "1" : "0") + ")");
    fake::Binding* b = fake::FindBinding(Recorded().buttons, id);
    // A null name drops the whole change, controller and flag included, after the call has been
    // logged.
    if (!b || !name) return;
    b->name = name;
    b->named = true;
    b->controller = controller;
    b->requireAll = requireAll;
}
void Controller_set_button_inputs(uint64_t id, uint64_t controllerButtons, uint64_t keys, uint64_t mouseButtons) {
    fake::Log("Controller_set_button_inputs(" + std::to_string(id) + ", " + fake::Hex(controllerButtons) + ", " +
              fake::Hex(keys) + ", " + fake::Hex(mouseButtons) + ")");
    // Replaces all three masks at once; a caller who wants to change one has to pass the other two
    // back unchanged.
    if (fake::Binding* b = fake::FindBinding(Recorded().buttons, id)) {
        b->masks[0] = controllerButtons;
        b->masks[1] = keys;
        b->masks[2] = mouseButtons;
    }
}
int32_t Controller_get_axis_count() { return static_cast<int32_t>(Recorded().axes.size()); }
uint64_t Controller_get_axis_id(int32_t index) { return fake::BindingIdAt(Recorded().axes, index); }
// Axes use the same Binding type as buttons, but only the first mask, plus a flag that buttons do
// not report.
void Controller_get_axis_info(uint64_t id, const char** outName, int32_t* outController, uint8_t* outFlag,
                              uint64_t* outAxes) {
    const fake::Binding* a = fake::FindBinding(Recorded().axes, id);
    if (outName) *outName = a && a->named ? a->name.c_str() : nullptr;
    if (outController) *outController = a ? a->controller : 0;
    if (outFlag) *outFlag = a ? a->flag : 0;
    if (outAxes) *outAxes = a ? a->masks[0] : 0;
}
// The id returned is the copy's own, taken after the binding went into the list, and it is what
// the other axis calls expect.
uint64_t Controller_add_axis() {
    fake::Log("Controller_add_axis()");
    fake::Binding a;
    a.id = Recorded().nextId++;
    Recorded().axes.push_back(a);
    return a.id;
}
void Controller_remove_axis(uint64_t id) {
    fake::Log("Controller_remove_axis(" + std::to_string(id) + ")");
    fake::RemoveBinding(Recorded().axes, id);
}
// Follows Controller_set_button_info, with the axis mask set in the same call and a null name
// again dropping everything.
void Controller_set_axis_info(uint64_t id, const char* name, int32_t controller, uint8_t flag, uint64_t axes) {
    fake::Log("Controller_set_axis_info(" + std::to_string(id) + ", " + fake::Text(name) + ", " +
              std::to_string(controller) + ", " + std::to_string(flag) + ", " + fake::Hex(axes) + ")");
    fake::Binding* a = fake::FindBinding(Recorded().axes, id);
    if (!a || !name) return;
    a->name = name;
    a->named = true;
    a->controller = controller;
    a->flag = flag;
    a->masks[0] = axes;
}

// Time scales; n outside the list reads record 0, as in the core.
namespace fake {
namespace {
// Record 0 must exist, since any bad index falls back on it. With 3 records, n of 7 or -1 reads
// the first.
const TimeScale& ScaleAt(int32_t n) {
    const auto& list = Recorded().timeScales;
    return n >= 0 && n < static_cast<int32_t>(list.size()) ? list[static_cast<size_t>(n)] : list.front();
}
// Tells whether n may be changed, where first is the lowest index allowed. Unlike reading,
// changing has no fallback: a bad index does nothing.
bool ScaleIndex(int32_t n, int32_t first) { return n >= first && n < static_cast<int32_t>(Recorded().timeScales.size()); }
} // namespace
} // namespace fake

int32_t Project_get_time_scale_count() { return static_cast<int32_t>(Recorded().timeScales.size()); }
// The string belongs to the record and is valid until that record is renamed, moved or removed.
const char* Project_get_time_scale_name(int32_t n) { return fake::ScaleAt(n).name.c_str(); }
float Project_get_time_scale_factor(int32_t n) { return fake::ScaleAt(n).scale; }
float Project_get_time_scale_clock_time(int32_t n) { return fake::ScaleAt(n).clockTime; }
void Project_set_info(const ProjectInfo* info) { fake::Log(fake::InfoCall(info)); }
void Project_set_resolution(int32_t width, int32_t height) {
    fake::Log("Project_set_resolution(" + std::to_string(width) + ", " + std::to_string(height) + ")");
}
// A null name or a scale that is infinite or not a number is logged but adds no record.
void Project_add_time_scale(const char* name, float scale) {
    fake::Log("Project_add_time_scale(" + fake::Text(name) + ", " + std::to_string(scale) + ")");
    if (name && std::isfinite(scale)) Recorded().timeScales.push_back(fake::TimeScale{name, scale});
}
void Project_remove_time_scale(int32_t n) {
    fake::Log("Project_remove_time_scale(" + std::to_string(n) + ")");
    // Starts at 1 so that record 0 is never removed, as ScaleAt needs it. With 3 records, 1 and 2
    // can go, and the later ones move down by one.
    if (fake::ScaleIndex(n, 1)) Recorded().timeScales.erase(Recorded().timeScales.begin() + n);
}
void Project_set_time_scale_name(int32_t n, const char* name) {
    fake::Log("Project_set_time_scale_name(" + std::to_string(n) + ", " + fake::Text(name) + ")");
    // Record 0 may be renamed and rescaled, so the range starts at 0 here.
    if (name && fake::ScaleIndex(n, 0)) Recorded().timeScales[static_cast<size_t>(n)].name = name;
}
// The log has the six decimals of to_string, so a factor of 0.5 appears as 0.500000.
void Project_set_time_scale_factor(int32_t n, float scale) {
    fake::Log("Project_set_time_scale_factor(" + std::to_string(n) + ", " + std::to_string(scale) + ")");
    if (std::isfinite(scale) && fake::ScaleIndex(n, 0)) Recorded().timeScales[static_cast<size_t>(n)].scale = scale;
}

// Achievements; names compared ignoring case, as in the core.
namespace fake {
namespace {
// As with bindings, id 0 matches nothing.
Achievement* FindAchievement(uint64_t id) {
    for (Achievement& a : Recorded().achievements)
        if (a.id == id && id != 0) return &a;
    return nullptr;
}
// Returns the id of the achievement that has the name, or 0 when it is free. The caller must pass
// a name that is not null, because strcasecmp reads it at once.
uint64_t HolderOf(const char* name) {
    for (const Achievement& a : Recorded().achievements)
        if (strcasecmp(a.name.c_str(), name) == 0) return a.id;
    return 0;
}
} // namespace
} // namespace fake

int32_t Achievement_get_count() { return static_cast<int32_t>(Recorded().achievements.size()); }
// Together with the count this lets a caller walk the list; the other getters take the id and not
// the index.
uint64_t Achievement_get_id(int32_t index) {
    const auto& list = Recorded().achievements;
    return index >= 0 && index < static_cast<int32_t>(list.size()) ? list[static_cast<size_t>(index)].id : 0;
}
const char* Achievement_get_name(uint64_t id) {
    const fake::Achievement* a = fake::FindAchievement(id);
    return a ? a->name.c_str() : nullptr;
}
void Achievement_set_name(uint64_t id, const char* name) {
    fake::Log("Achievement_set_name(" + std::to_string(id) + ", " + fake::Text(name) + ")");
    fake::Achievement* a = fake::FindAchievement(id);
    if (!a || !name) return;
    const uint64_t holder = fake::HolderOf(name);
    // Another achievement with the name blocks the change, but its own name does not. So "Win" can
    // become "WIN" on the same id, while a second achievement cannot take "win".
    if (holder != 0 && holder != id) return;
    a->name = name;
    a->variable = std::string("Ach: ") + name;
}
int32_t Achievement_get_type(uint64_t id) {
    const fake::Achievement* a = fake::FindAchievement(id);
    return a ? a->type : 0;
}
void Achievement_set_type(uint64_t id, int32_t type) {
    fake::Log("Achievement_set_type(" + std::to_string(id) + ", " + std::to_string(type) + ")");
    fake::Achievement* a = fake::FindAchievement(id);
    // Types 0, 1 and 2 are accepted; any other number is logged and the old type stays.
    if (a && type >= 0 && type <= 2) a->type = type;
}
// The result reports a clash and not the new id: it is the id of the achievement already holding
// the name, or 0 when a new one was added. A null name also gives 0, with nothing added.
uint64_t Achievement_add(const char* name) {
    fake::Log("Achievement_add(" + fake::Text(name) + ")");
    if (!name) return 0;
    if (const uint64_t holder = fake::HolderOf(name)) return holder;
    Recorded().achievements.push_back(fake::Achievement{Recorded().nextId++, name, 0, std::string("Ach_") + name});
    return 0;
}
void Achievement_remove(uint64_t id) {
    fake::Log("Achievement_remove(" + std::to_string(id) + ")");
    auto& list = Recorded().achievements;
    list.erase(std::remove_if(list.begin(), list.end(), [id](const fake::Achievement& a) { return a.id == id; }),
               list.end());
}
// Null both for an unknown id and for an achievement whose variable name is empty.
const char* Achievement_get_variable_name(uint64_t id) {
    const fake::Achievement* a = fake::FindAchievement(id);
    return a && !a->variable.empty() ? a->variable.c_str() : nullptr;
}

// The request id is read and not advanced, so repeated requests get the same number until the test
// sets another. The other generating commands and the login behave alike.
int32_t Generate_image(const char* prompt, int32_t count, int32_t size) {
    fake::Log("Generate_image(" + fake::Text(prompt) + ", " + std::to_string(count) + ", " + std::to_string(size) + ")");
    return Recorded().nextRequestId;
}
int32_t Generate_dezgo(const char* model, const char* prompt, const char* negativePrompt, const char* name,
                       int32_t sizeKind, uint32_t seed) {
    // Keeps the plain texts in lastDezgo, without the quotes of the log. A null becomes "(null)"
    // here, because a std::string cannot be built from a null pointer.
    const auto raw = [](const char* t) { return std::string(t ? t : "(null)"); };
    Recorded().lastDezgo = {raw(model), raw(prompt), raw(negativePrompt), raw(name), sizeKind, seed};
    fake::Log("Generate_dezgo(" + fake::Text(model) + ", " + fake::Text(prompt) + ", " + fake::Text(negativePrompt) +
              ", " + fake::Text(name) + ", " + std::to_string(sizeKind) + ", " + std::to_string(seed) + ")");
    return Recorded().nextRequestId;
}
int32_t Generate_repeat(int32_t requestId, int32_t count) {
    fake::Log("Generate_repeat(" + std::to_string(requestId) + ", " + std::to_string(count) + ")");
    return Recorded().nextRequestId;
}
// The request id is ignored: pending, error and images are single settings that apply to any
// request.
bool Generate_is_pending(int32_t) { return Recorded().generationPending; }
// There is no separate flag; a non-empty error text is the error.
bool Generate_has_error(int32_t) { return !Recorded().generationError.empty(); }
const char* Generate_get_error(int32_t) { return Recorded().generationError.c_str(); }
// Clears the outputs before checking anything, so a bad index or an empty picture gives null and 0
// by 0. The pixels remain the property of Recorded().
void Generate_get_image(int32_t, int32_t index, const uint8_t** outPixels, int32_t* outWidth, int32_t* outHeight) {
    if (outPixels) *outPixels = nullptr;
    if (outWidth) *outWidth = 0;
    if (outHeight) *outHeight = 0;
    const auto& images = Recorded().generatedImages;
    if (index < 0 || static_cast<size_t>(index) >= images.size() || images[static_cast<size_t>(index)].rgba.empty())
        return;
    const fake::Picture& picture = images[static_cast<size_t>(index)];
    if (outPixels) *outPixels = picture.rgba.data();
    if (outWidth) *outWidth = picture.width;
    if (outHeight) *outHeight = picture.height;
}
const char* Generate_get_anime_model(bool classic) {
    return classic ? Recorded().classicAnimeModel.c_str() : Recorded().animeModel.c_str();
}
void Scene_add_generated_image(int32_t requestId, int32_t index) {
    fake::Log("Scene_add_generated_image(" + std::to_string(requestId) + ", " + std::to_string(index) + ")");
}
// The password is never recorded.
int32_t Account_request_login(const char* email, const char*) {
    fake::Log("Account_request_login(" + fake::Text(email) + ")");
    return Recorded().nextRequestId;
}
void Account_request_logout() { fake::Log("Account_request_logout()"); }
void Account_spend_credits(int32_t amount) { fake::Log("Account_spend_credits(" + std::to_string(amount) + ")"); }
void Account_refresh_token() { fake::Log("Account_refresh_token()"); }
void Account_request_credits() { fake::Log("Account_request_credits()"); }
// The state getters read what the test or Account_set_info stored; the login and logout requests
// above only log and change none of it.
bool Account_is_logged_in() { return Recorded().loggedIn; }
bool Account_is_logging_in() { return Recorded().loggingIn; }
bool Account_has_login_error() { return Recorded().loginError; }
bool Account_has_connection_error() { return Recorded().connectionError; }
const char* Account_get_error() { return Recorded().accountError.c_str(); }
bool Account_has_subscription() { return Recorded().subscribed; }
int32_t Account_get_credits() { return Recorded().credits; }
int32_t Account_get_used_credits() { return Recorded().usedCredits; }
// Neither token is recorded.
void Account_set_info(uint8_t loggedIn, const char* email, const char* userId, const char* idToken,
                      const char* expiresIn, const char* refreshToken, int32_t credits, int32_t usedCredits, uint8_t,
                      uint8_t, uint8_t subscribed) {
    fake::Log("Account_set_info(" + std::to_string(loggedIn) + ", " + fake::Text(email) + ", " + std::to_string(credits) +
              ", " + std::to_string(usedCredits) + ", " + std::to_string(subscribed) + ")");
    fake::Commands& r = Recorded();
    r.loggedIn = loggedIn != 0;
    // This order is also the order of the slots in accountTexts, and Account_get_info must list
    // its outputs the same way, or the texts would come back swapped.
    const char* texts[5] = {email, userId, idToken, expiresIn, refreshToken};
    // Null texts are stored as empty strings, so after a login they are read back as empty and not
    // as null.
    for (int i = 0; i < 5; ++i) r.accountTexts[i] = texts[i] ? texts[i] : "";
    r.credits = credits;
    r.usedCredits = usedCredits;
    r.subscribed = subscribed != 0;
}
void Account_get_info(uint8_t* loggedIn, const char** email, const char** userId, const char** idToken,
                      const char** expiresIn, const char** refreshToken, int32_t* credits, int32_t* usedCredits,
                      uint8_t* busy, uint8_t* loginFailed, uint8_t* subscribed) {
    const fake::Commands& r = Recorded();
    // While logged out, everything is reported as null or 0, although the stored texts and credits
    // remain and show again once loggedIn is set.
    const bool in = r.loggedIn;
    const char** texts[5] = {email, userId, idToken, expiresIn, refreshToken};
    for (int i = 0; i < 5; ++i)
        if (texts[i]) *texts[i] = in ? r.accountTexts[i].c_str() : nullptr;
    if (loggedIn) *loggedIn = in ? 1 : 0;
    if (credits) *credits = in ? r.credits : 0;
    if (usedCredits) *usedCredits = in ? r.usedCredits : 0;
    // Busy is only shown together with a login, so a first login in progress is seen through
    // Account_is_logging_in and not here.
    if (busy) *busy = in && r.loggingIn ? 1 : 0;
    if (loginFailed) *loginFailed = 0;
    if (subscribed) *subscribed = in && r.subscribed ? 1 : 0;
}
int MakeAnalyticsClientId(char* buffer, size_t size) {
    // Each number is padded with zeros to ten digits: 42 and 7 give 0000000042.0000000007, which
    // needs 22 bytes with its terminator. A smaller buffer gets cut text, while the return value
    // is still the full length, as with snprintf.
    return std::snprintf(buffer, size, "%010lu.%010lu", static_cast<unsigned long>(Recorded().clientNumber),
                         static_cast<unsigned long>(Recorded().clientSeconds));
}
// Stores the id for Analytics_get_client_id; a null id is kept as an empty string.
void Analytics_start(const char* clientId) {
    fake::Log("Analytics_start(" + fake::Text(clientId) + ")");
    Recorded().clientId = clientId ? clientId : "";
}
const char* Analytics_get_client_id() { return Recorded().clientId.c_str(); }
bool Account_is_available() { return true; }

namespace {
// Writes the closing parenthesis too, like At(), so a call built with it is complete.
std::string Sequence(int32_t index, uint64_t sequenceId) {
    return std::to_string(index) + ", " + std::to_string(sequenceId) + ")";
}
} // namespace

// Fills the caller's list with pointers into the two vectors; nothing is copied, so they must not
// be changed while the list is in use. A null list is handed back as null.
PL::ActionMenuList* Action_get_menu_list(PL::ActionMenuList* list) {
    if (!list) return nullptr;
    const auto& names = Recorded().actionMenuNames;
    list->names = names.empty() ? nullptr : const_cast<const char**>(names.data());
    list->codes = Recorded().actionMenuCodes.empty() ? nullptr : Recorded().actionMenuCodes.data();
    // Names and codes are matched by position, so the shorter of the two sets the count: 5 names
    // with 3 codes show 3 entries.
    list->count = std::min(names.size(), Recorded().actionMenuCodes.size());
    return list;
}
// A view registered for this sequence wins; any other sequence gets the shared actionView, which
// may be null.
PL::ActionFieldSet* Action_get_fields(uint64_t sequenceId) {
    auto it = Recorded().actionViews.find(sequenceId);
    return it != Recorded().actionViews.end() ? it->second : Recorded().actionView;
}
// Only the sequence is logged. The field set itself is ignored, and a test that wants to check an
// edit looks at the view it supplied.
void Action_set_fields(PL::ActionFieldSet*, uint64_t sequenceId) {
    fake::Log("Action_set_fields(" + std::to_string(sequenceId) + ")");
}
// The editing commands return the shared actionView and do not consult actionViews, even when the
// sequence has a view of its own there.
PL::ActionFieldSet* Action_add(uint32_t typeCode, uint64_t sequenceId) {
    fake::Log("Action_add(" + std::to_string(typeCode) + ", " + std::to_string(sequenceId) + ")");
    return Recorded().actionView;
}
PL::ActionFieldSet* Action_move(int32_t from, int32_t to, uint64_t sequenceId) {
    fake::Log("Action_move(" + std::to_string(from) + ", " + Sequence(to, sequenceId));
    return Recorded().actionView;
}
PL::ActionFieldSet* Action_delete(int32_t index, uint64_t sequenceId) {
    fake::Log("Action_delete(" + Sequence(index, sequenceId));
    return Recorded().actionView;
}
PL::ActionFieldSet* Action_move_to_another_sequence(uint64_t sourceId, int32_t sourceIndex, uint64_t destinationId,
                                                    int32_t destinationIndex) {
    fake::Log("Action_move_to_another_sequence(" + std::to_string(sourceId) + ", " + std::to_string(sourceIndex) +
              ", " + std::to_string(destinationId) + ", " + std::to_string(destinationIndex) + ")");
    return Recorded().actionView;
}
// Sets a flag and keeps no action. Pasting does not use it up, so the clipboard stays filled until
// Reset() or the test itself clears it.
void Action_copy(int32_t index, uint64_t sequenceId) {
    fake::Log("Action_copy(" + Sequence(index, sequenceId));
    Recorded().actionClipboard = true;
}
bool Action_has_clipboard() { return Recorded().actionClipboard; }
void Action_paste(int32_t index, uint64_t sequenceId) { fake::Log("Action_paste(" + Sequence(index, sequenceId)); }
void Action_duplicate(int32_t index, uint64_t sequenceId) {
    fake::Log("Action_duplicate(" + Sequence(index, sequenceId));
}
// Held while its object is in the scene; a list of no object always.
bool Action_sequence_is_in_open_scene(uint64_t, uint64_t objectId) {
    return objectId == 0 || objectId == ~uint64_t{0} || Object_is_in_open_scene(objectId);
}
// Looks through Action_get_fields, so a sequence with its own view is respected. The result is
// null without a view, outside its count, or when the view has no class array.
const PL::ActionClassInfo* Action_get_class_info(int32_t index, uint64_t sequenceId) {
    const PL::ActionFieldSet* view = Action_get_fields(sequenceId);
    return view && index >= 0 && index < view->count && view->classes ? view->classes[index] : nullptr;
}
// The descriptions are one list for all sequences, matched by index.
const char* Action_get_description(int32_t index, uint64_t) {
    const auto& texts = Recorded().actionDescriptions;
    return index >= 0 && size_t(index) < texts.size() ? texts[size_t(index)].c_str() : nullptr;
}
// The static list is shared by all objects, so a result holds only until the next call or until
// actionLibraryNames changes.
ActionSequenceNames ActionLibrary_get_sequence_names(uint64_t) {
    // Rebuilt on each call, as the real one.
    static std::vector<const char*> names;
    names.clear();
    for (const std::string& name : Recorded().actionLibraryNames) names.push_back(name.c_str());
    return {names.empty() ? nullptr : names.data(), int32_t(names.size())};
}
// Unknown settings and null give an empty string, so the caller never receives null.
const char* Account_get_site(const char* setting) {
    const std::string name = setting ? setting : "";
    if (name == "account.site") return Recorded().accountSite.c_str();
    if (name == "about.maker_site") return Recorded().makerSite.c_str();
    if (name == "about.product_site") return Recorded().productSite.c_str();
    return "";
}

// ---- Tools pane, objects tab ----
namespace {
// Searches the rows the test supplied and returns a pointer into them, which lets the enable and
// lock commands change the caller's own array.
PL::SceneObjectRow* FindRow(uint64_t id) {
    for (int32_t i = 0; i < Recorded().sceneRowCount; ++i)
        if (Recorded().sceneRows[i].objectId == id) return &Recorded().sceneRows[i];
    return nullptr;
}
// Changes to the selection go through here, because the ids in World() and selectionCount are
// separate and getters read one or the other.
void SetSelection(std::vector<uint64_t> ids) {
    fake::World().selection = std::move(ids);
    Recorded().selectionCount = int32_t(fake::World().selection.size());
}
} // namespace
void Scene_get_objects(const PL::SceneObjectRow** rows, int32_t* count) {
    *rows = Recorded().sceneRowCount > 0 ? Recorded().sceneRows : nullptr;
    *count = Recorded().sceneRowCount;
}
// Always reports success and leaves the rows as they are, so a test checks the move in the log.
// The parent is printed signed, which shows an id with all bits set as -1.
bool Object_set_parent(uint64_t objectId, uint64_t parentId, int32_t position) {
    fake::Log("Object_set_parent(" + std::to_string(objectId) + ", " + std::to_string(int64_t(parentId)) + ", " +
              std::to_string(position) + ")");
    return true;
}
bool Selection_contains(uint64_t objectId) {
    const auto& selection = fake::World().selection;
    return std::find(selection.begin(), selection.end(), objectId) != selection.end();
}
bool Selection_contains_descendant_of(uint64_t objectId) {
    // Up from each selected row; a cycle of parents ends the walk.
    for (uint64_t selected : fake::World().selection) {
        std::vector<uint64_t> seen;
        // Starts at the parent, so an object does not count as its own descendant. With 3 under 2
        // under 1 and 3 selected, asking for 1 goes from 3 to 2 and then matches 1.
        for (PL::SceneObjectRow* row = FindRow(selected); row && row->parentId != 0;) {
            // Without this, rows 1 and 2 that name each other as parent would keep the walk going
            // for ever; it stops when a parent turns up a second time.
            if (std::find(seen.begin(), seen.end(), row->parentId) != seen.end()) break;
            seen.push_back(row->parentId);
            if (row->parentId == objectId) return true;
            row = FindRow(row->parentId);
        }
    }
    return false;
}
void Selection_set(uint64_t objectId) {
    fake::Log("Selection_set(" + std::to_string(objectId) + ")");
    SetSelection({objectId});
}
// Selecting an object again is logged but does not add it twice, so the count stays the number of
// distinct objects.
void Selection_add(uint64_t objectId) {
    fake::Log("Selection_add(" + std::to_string(objectId) + ")");
    if (!Selection_contains(objectId)) {
        std::vector<uint64_t> ids = fake::World().selection;
        ids.push_back(objectId);
        SetSelection(std::move(ids));
    }
}
void Selection_clear() {
    fake::Log("Selection_clear()");
    SetSelection({});
}
// Any flag other than 0 is stored as 1, while the log keeps the number as passed. An unknown id
// changes no row.
void Object_setEnabled(uint64_t objectId, int32_t flag) {
    fake::Log("Object_setEnabled(" + std::to_string(objectId) + ", " + std::to_string(flag) + ")");
    if (PL::SceneObjectRow* row = FindRow(objectId)) row->enabled = uint8_t(flag != 0);
}
void Object_setLocked(uint64_t objectId, int32_t flag) {
    fake::Log("Object_setLocked(" + std::to_string(objectId) + ", " + std::to_string(flag) + ")");
    if (PL::SceneObjectRow* row = FindRow(objectId)) row->locked = uint8_t(flag != 0);
}
// Layer 0 is also the answer for an object without a row, so it does not prove that the object
// exists.
int32_t Object_get_layer(uint64_t objectId) {
    const PL::SceneObjectRow* row = FindRow(objectId);
    return row ? row->layer : 0;
}
// Null tells the caller that the object has no snippet name in the test's table.
const char* Object_get_snippet_name(uint64_t objectId) {
    const auto it = Recorded().snippetNames.find(objectId);
    return it == Recorded().snippetNames.end() ? nullptr : it->second.c_str();
}
// The tool commands store a number in the inspector's extras: 0 selection, 1 region, 2 text box, 3
// zoom. Code that reads the current tool relies on these values.
void Tool_set_selection() {
    fake::Log("Tool_set_selection()");
    fake::Extras().tool = 0;
}
void Tool_set_region() {
    fake::Log("Tool_set_region()");
    fake::Extras().tool = 1;
}
void Tool_set_textbox() {
    fake::Log("Tool_set_textbox()");
    fake::Extras().tool = 2;
}
void Tool_set_zoom() {
    fake::Log("Tool_set_zoom()");
    fake::Extras().tool = 3;
}

// ---- Tools pane, layers tab ----
void Scene_get_layers(const PL::SceneObjectRow** rows, int32_t* count) {
    // Rebuilt on each call, as the real one.
    static std::vector<PL::SceneObjectRow> out;
    out.clear();
    for (const fake::Commands::LayerRow& r : Recorded().layerRows) {
        // An id with all bits set marks a folder row; Layer_reorder uses the same mark.
        const bool folder = r.id == ~uint64_t(0);
        out.push_back(PL::SceneObjectRow{r.name.c_str(), r.path.c_str(), r.id, r.layer, 1,
                                         folder ? ~uint64_t(0) : 0, r.iconKind, 0});
    }
    *rows = out.empty() ? nullptr : out.data();
    *count = int32_t(out.size());
}
// Each position i receives layer firstLayer + i, whether it holds an object or a folder; with
// firstLayer 5, the third entry lands on layer 7. Both arrays must hold count entries.
void Layer_reorder(const uint64_t* ids, const char* const* paths, int32_t count, int32_t firstLayer) {
    std::string call = "Layer_reorder(";
    fake::Commands& r = Recorded();
    r.reorderIds.assign(ids, ids + count);
    r.reorderPaths.clear();
    std::vector<fake::Commands::LayerRow> objects, folders;
    for (int32_t i = 0; i < count; ++i) {
        const std::string path = paths[i] ? paths[i] : "";
        r.reorderPaths.push_back(path);
        call += (i ? ", " : "") + std::to_string(int64_t(ids[i])) + ":" + fake::Text(paths[i]);
        if (ids[i] == ~uint64_t(0)) {
            // Folders are rebuilt from the call and not updated, so a folder that is not named in
            // it disappears. An entry with an empty path makes no folder but still uses up its
            // layer number.
            if (!path.empty()) folders.push_back({path, path, ids[i], firstLayer + i, 0});
            continue;
        }
        for (fake::Commands::LayerRow& row : r.layerRows) {
            if (row.id != ids[i]) continue;
            row.layer = firstLayer + i;
            // A null path leaves the object in its folder, while an empty one takes it out to the
            // top level.
            if (paths[i]) row.path = path;
        }
    }
    for (const fake::Commands::LayerRow& row : r.layerRows)
        if (row.id != ~uint64_t(0)) objects.push_back(row);
    // Objects keep their old order among themselves and the folders follow them; the layer numbers
    // carry the new order, not the positions in the vector.
    objects.insert(objects.end(), folders.begin(), folders.end());
    r.layerRows = std::move(objects);
    // Logged at the end, when the loop has gathered the entries. A folder is shown as -1 followed
    // by its path, an object as its id and path.
    fake::Log(call + ", " + std::to_string(firstLayer) + ")");
}
// ---- Text Database Editor pane
namespace fake {
namespace {
// The ordered entries, folders included, exist once and are shown for the database named
// "Default". Texts and comments are kept apart, by database and key, in Recorded().texts.
std::vector<Commands::TextEntry>& Entries() { return Recorded().textEntries; }
bool IsDefault(const char* name) { return name && std::string(name) == "Default"; }
} // namespace
} // namespace fake

// Entries without a key appear as null, so that the positions agree with those of
// TextDB_get_folders and the functions that take an index. The array holds until the next call or
// a change of the entries.
const char* const* TextDB_get_keys(const char* name) {
    static std::vector<const char*> keys;
    keys.clear();
    if (!fake::IsDefault(name)) return nullptr;
    for (const auto& entry : fake::Entries()) keys.push_back(entry.hasKey ? entry.key.c_str() : nullptr);
    return keys.empty() ? nullptr : keys.data();
}
// Counts all entries, also those without a key, so it is the length of both the key and the folder
// array.
int32_t TextDB_get_key_count(const char* name) { return fake::IsDefault(name) ? int32_t(fake::Entries().size()) : 0; }
const char* const* TextDB_get_folders(const char* name) {
    static std::vector<const char*> folders;
    folders.clear();
    if (!fake::IsDefault(name)) return nullptr;
    for (const auto& entry : fake::Entries()) folders.push_back(entry.folder.c_str());
    return folders.empty() ? nullptr : folders.data();
}
// Unknown names and keys give an empty string and not null; TextDB_has_key is the way to tell a
// missing key from an empty text.
const char* TextDB_get_text(const char* name, const char* key) {
    if (!name || !key) return "";
    auto& texts = Recorded().texts[name];
    auto it = texts.find(key);
    return it != texts.end() ? it->second.first.c_str() : "";
}
const char* TextDB_get_comment(const char* name, const char* key) {
    if (!name || !key) return "";
    auto& texts = Recorded().texts[name];
    auto it = texts.find(key);
    // Each key holds a pair, with the text first and the comment second.
    return it != texts.end() ? it->second.second.c_str() : "";
}
// Returns the line kept with the entry itself, which is a different thing from the comment stored
// by key.
const char* TextDB_get_comment_at(const char* name, int32_t index) {
    if (!fake::IsDefault(name) || index < 0 || size_t(index) >= fake::Entries().size()) return "";
    return fake::Entries()[size_t(index)].line.c_str();
}
bool TextDB_is_folder_at(const char* name, int32_t index) {
    return fake::IsDefault(name) && index >= 0 && size_t(index) < fake::Entries().size() &&
           fake::Entries()[size_t(index)].folderHeader;
}
bool TextDB_has_key(const char* name, const char* key) {
    if (!name || !key) return false;
    // Uses find at the outer level as well, so that asking about an unknown database does not
    // create one.
    auto it = Recorded().texts.find(name);
    return it != Recorded().texts.end() && it->second.count(key) > 0;
}
void TextDB_set_value(const char* name, const char* key, const char* text) {
    fake::Log("TextDB_set_value(" + fake::Text(name) + ", " + fake::Text(key) + ", " + fake::Text(text) + ")");
    if (!name || !key) return;
    // The check has to come before the write on the next line, which creates the key and would
    // make it look known already. New keys go to the end with no folder.
    if (fake::IsDefault(name) && !TextDB_has_key(name, key)) fake::Entries().push_back({key, true, "", false, ""});
    Recorded().texts[name][key].first = text ? text : "";
}
void TextDB_set_comment(const char* name, const char* key, const char* comment) {
    fake::Log("TextDB_set_comment(" + fake::Text(name) + ", " + fake::Text(key) + ", " + fake::Text(comment) + ")");
    if (name && key) Recorded().texts[name][key].second = comment ? comment : "";
}
// Does nothing unless the old key exists in the named database and the new one does not. When
// allowed, the rename reaches every database, because a key ties the translations of one text
// together.
void TextDB_rename_key(const char* name, const char* oldKey, const char* newKey) {
    fake::Log("TextDB_rename_key(" + fake::Text(name) + ", " + fake::Text(oldKey) + ", " + fake::Text(newKey) + ")");
    if (!oldKey || !newKey || !TextDB_has_key(name, oldKey) || TextDB_has_key(name, newKey)) return;
    for (auto& [database, texts] : Recorded().texts) {
        auto it = texts.find(oldKey);
        if (it == texts.end()) continue;
        texts[newKey] = it->second;
        texts.erase(oldKey);
    }
    // The ordered entries hold their own copy of the key and have to be renamed as well, or the
    // pane would list a key without a text.
    for (auto& entry : fake::Entries())
        if (entry.hasKey && entry.key == oldKey) entry.key = newKey;
}
// Removes the key from the named database only. The entry in the list goes just when that is
// "Default", so removing a translation leaves the key listed.
void TextDB_remove_value(const char* name, const char* key) {
    fake::Log("TextDB_remove_value(" + fake::Text(name) + ", " + fake::Text(key) + ")");
    if (!name || !key) return;
    Recorded().texts[name].erase(key);
    if (fake::IsDefault(name))
        std::erase_if(fake::Entries(), [&](const auto& entry) { return entry.hasKey && entry.key == key; });
}
// Takes the key out of all databases and out of the entry list; entries without a key are left
// alone.
void TextDB_remove_key_from_all(const char* key) {
    fake::Log("TextDB_remove_key_from_all(" + fake::Text(key) + ")");
    if (!key) return;
    for (auto& [database, texts] : Recorded().texts) texts.erase(key);
    std::erase_if(fake::Entries(), [&](const auto& entry) { return entry.hasKey && entry.key == key; });
}
void TextDB_update_textdatabase(const int32_t* undoOrder, const char* const* undoFolders, const int32_t* newOrder,
                                const char* const* newFolders, int32_t count) {
    // Logged as the new order of keys ("#n" for an entry without key), each with its folder.
    std::string call = "TextDB_update_textdatabase(";
    std::vector<fake::Commands::TextEntry> rebuilt;
    for (int32_t i = 0; i < count; ++i) {
        // newOrder gives, for each new position, the index the entry had before. Order 2, 0, 1
        // puts the old third entry first.
        const int32_t at = newOrder[i];
        if (at < 0 || size_t(at) >= fake::Entries().size()) continue;
        fake::Commands::TextEntry entry = fake::Entries()[size_t(at)];
        entry.folder = newFolders[i] ? newFolders[i] : "";
        call += (i ? ", " : "") + (entry.hasKey ? entry.key : "#" + std::to_string(at)) + "@" + entry.folder;
        rebuilt.push_back(entry);
    }
    // The undo arrays name, per entry, where it went and its old folder.
    for (int32_t e = 0; e < count; ++e)
        if (undoOrder[e] < 0 || undoOrder[e] >= count || newOrder[undoOrder[e]] != e ||
            size_t(e) >= fake::Entries().size() || fake::Entries()[size_t(e)].folder != (undoFolders[e] ? undoFolders[e] : ""))
            call += " [bad undo " + std::to_string(e) + "]";
    // The check above reads the old folders, so the entries may be replaced only after it.
    fake::Log(call + ")");
    // Indexes out of range were skipped, which makes the rebuilt list shorter; in that case the
    // entries stay as they were and none is lost.
    if (rebuilt.size() == fake::Entries().size()) fake::Entries() = rebuilt;
}
// A folder is an entry without a key and with the header flag set; it takes a position in the
// order like any other entry.
void TextDB_add_folder(const char* name, const char* folder) {
    fake::Log("TextDB_add_folder(" + fake::Text(name) + ", " + fake::Text(folder) + ")");
    if (fake::IsDefault(name) && folder) fake::Entries().push_back({"", false, folder, true, ""});
}
void TextDB_create(const char* name) {
    fake::Log("TextDB_create(" + fake::Text(name) + ")");
    if (name) Recorded().textDatabases.push_back(name);
}
// Null filters are logged as null, which keeps them apart from empty ones. No text is translated.
int32_t Generate_translations(const char* targetName, const char* folderFilter, const char* keyFilter) {
    fake::Log("Generate_translations(" + fake::Text(targetName) + ", " + fake::Text(folderFilter) + ", " +
              fake::Text(keyFilter) + ")");
    return Recorded().nextRequestId;
}
void Generate_vo(const char* voiceName, const char* databaseName, const char* keyPrefix) {
    fake::Log("Generate_vo(" + fake::Text(voiceName) + ", " + fake::Text(databaseName) + ", " + fake::Text(keyPrefix) +
              ")");
}
int32_t Speech_get_voice_count() { return int32_t(Recorded().voices.size()); }
// Gives "(none)" outside the list, so the result can be shown without a null check.
const char* Speech_get_voice_name(int32_t index) {
    return index >= 0 && size_t(index) < Recorded().voices.size() ? Recorded().voices[size_t(index)].c_str() : "(none)";
}
const char* Speech_get_status() { return Recorded().speechStatus.c_str(); }
const char* Translation_get_status() { return Recorded().translationStatus.c_str(); }
// Variables pane: the variables live in the inspector's world (id 0 rows are
// folder rows), their values here; edits change both as the core would.
namespace {
// Writes an order as [3:hp, 0:Stats], where the id 0 shows a folder row. Null names are written as
// null.
std::string VariableOrderText(const uint64_t* ids, const char* const* names, int32_t count) {
    std::string out = "[";
    for (int32_t i = 0; i < count; ++i)
        out += (i ? ", " : "") + std::to_string(ids[i]) + ":" + (names[i] ? names[i] : "null");
    return out + "]";
}
// Folder rows all have id 0, so it is never matched; otherwise the first folder would be taken for
// a variable. The scope has to agree as well as the id.
fake::FakeVariable* FindVariable(uint64_t id, int32_t scope) {
    for (fake::FakeVariable& v : fake::World().variables)
        if (v.id == id && v.id != 0 && v.scope == scope) return &v;
    return nullptr;
}
// Variables of scope 3 belong to an object, taken to be the selected one. With none or several
// selected there is no clear owner, and the result is 0.
uint64_t SelectedOwner() {
    const auto& selection = fake::World().selection;
    return selection.size() == 1 ? selection[0] : 0;
}
} // namespace
VariableRecord* Variable_get_all_with_folders(uint64_t objectId, int32_t* count) {
    // Counts the calls, so that a test can see how often the list is fetched.
    ++fake::World().variableQueries;
    std::vector<VariableRecord> out;
    // Scope 3 is limited to the given object; variables of the other scopes are listed whatever
    // their owner.
    for (const fake::FakeVariable& v : fake::World().variables)
        if (v.scope != 3 || v.owner == objectId) out.push_back({v.name.c_str(), v.id, v.owner, v.scope});
    *count = int32_t(out.size());
    // One place more than needed, so the array has an element even when nothing matches; count
    // leaves it out. The array is not kept here and passes to the caller, to be released with
    // delete[].
    VariableRecord* records = new VariableRecord[out.size() + 1];
    for (size_t i = 0; i < out.size(); ++i) records[i] = out[i];
    return records;
}
// Gives 0 for a variable that does not exist and for one that has no value yet.
double Variable_get_value(uint64_t id, int32_t scope) {
    if (!FindVariable(id, scope)) return 0.0;
    auto it = fake::Recorded().variableValues.find(id);
    return it == fake::Recorded().variableValues.end() ? 0.0 : it->second;
}
// The value is logged in the short form, so 3 appears as 3. For an unknown variable the call is
// logged and no value stored.
void Variable_set_value(uint64_t id, int32_t scope, double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    fake::Log("Variable_set_value(" + std::to_string(id) + ", " + std::to_string(scope) + ", " + text + ")");
    if (FindVariable(id, scope)) fake::Recorded().variableValues[id] = value;
}
// Variable ids have a counter of their own, apart from nextId. A null name is logged and gives 0,
// without using up an id.
uint64_t Variable_create(const char* name, int32_t scope) {
    fake::Log("Variable_create(" + fake::Text(name) + ", " + std::to_string(scope) + ")");
    if (!name) return 0;
    const uint64_t id = fake::Recorded().nextVariableId++;
    fake::World().variables.push_back({name, id, scope == 3 ? SelectedOwner() : 0, scope});
    return id;
}
void Variable_set_name(uint64_t id, int32_t scope, const char* name) {
    fake::Log("Variable_set_name(" + std::to_string(id) + ", " + std::to_string(scope) + ", " + fake::Text(name) + ")");
    if (fake::FakeVariable* v = FindVariable(id, scope); v && name) v->name = name;
}
void Variable_reorder(int32_t scope, const uint64_t* oldIds, const char* const* oldNames, int32_t oldCount,
                      const uint64_t* newIds, const char* const* newNames, int32_t newCount) {
    fake::Log("Variable_reorder(" + std::to_string(scope) + ", " + VariableOrderText(oldIds, oldNames, oldCount) +
              ", " + VariableOrderText(newIds, newNames, newCount) + ")");
    // The scope's entries become the new order, in place of the old ones.
    auto& all = fake::World().variables;
    // An order for scope 3 applies to the selected object's variables only; those of other objects
    // stay where they are.
    const uint64_t owner = scope == 3 ? SelectedOwner() : 0;
    std::vector<fake::FakeVariable> kept;
    size_t at = all.size();
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].scope == scope && (scope != 3 || all[i].owner == owner)) {
            // Notes where the first replaced entry stood, counted among the kept ones; later
            // matches cannot lower it. With scopes 0, 1, 1, 2 and an order for scope 1, at is 1
            // and the new entries go between 0 and 2.
            at = std::min(at, kept.size());
            continue;
        }
        kept.push_back(all[i]);
    }
    std::vector<fake::FakeVariable> fresh;
    for (int32_t i = 0; i < newCount; ++i) fresh.push_back({newNames[i] ? newNames[i] : "", newIds[i], owner, scope});
    // If the scope had no entries, at is still the full size and the new ones go to the end.
    kept.insert(kept.begin() + std::ptrdiff_t(std::min(at, kept.size())), fresh.begin(), fresh.end());
    all = kept;
}
// ---- Lists pane: the list commands over InspectorWorld::lists and the rows
// in Recorded().listRows, changed as the core would.
namespace {
// The three arguments that identify a list, without a closing parenthesis, since some calls log
// more after them.
std::string ListArgs(uint64_t id, int32_t scope, uint64_t owner) {
    return std::to_string(id) + ", " + std::to_string(scope) + ", " + std::to_string(owner);
}
// The owner matters for scope 3 alone: a list of another scope matches whatever owner is passed.
bool InScope(const fake::FakeList& l, int32_t scope, uint64_t owner) {
    return l.scope == scope && (scope != 3 || l.owner == owner);
}
// Null means that the id has no rows on record, which the editing commands treat as an unknown
// list.
std::vector<std::vector<fake::Commands::ListEntry>>* FakeRows(uint64_t id) {
    auto it = Recorded().listRows.find(id);
    return it == Recorded().listRows.end() ? nullptr : &it->second;
}
// Rows can differ in length, so the column is checked against its own row and not against the
// widest one.
const fake::Commands::ListEntry* FakeEntry(int32_t row, int32_t column, uint64_t id) {
    const auto* rows = FakeRows(id);
    if (!rows || row < 0 || size_t(row) >= rows->size() || column < 0 || size_t(column) >= (*rows)[size_t(row)].size())
        return nullptr;
    return &(*rows)[size_t(row)][size_t(column)];
}
std::string Number(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}
} // namespace

// The rows array is allocated for the caller, who gives it back through Lists_free. Even an empty
// result has an array to free.
void Lists_get(ListInfoList* out, int32_t scope, uint64_t owner) {
    std::vector<ListInfo> rows;
    for (const fake::FakeList& l : fake::World().lists)
        if (InScope(l, scope, owner)) rows.push_back({l.name.c_str(), l.id});
    out->objectId = owner;
    out->scope = scope;
    out->rows = new ListInfo[rows.size()];
    std::copy(rows.begin(), rows.end(), out->rows);
    out->count = int32_t(rows.size());
}
void Lists_free(ListInfoList lists) { delete[] lists.rows; }
uint64_t List_create(const char* name, int32_t scope, uint64_t owner) {
    fake::Log("List_create(" + fake::Text(name) + ", " + std::to_string(scope) + ", " + std::to_string(owner) + ")");
    const uint64_t id = Recorded().nextId++;
    fake::World().lists.push_back({name ? name : "", id, scope, owner});
    // Creates the empty row table for the new id. Without it FakeRows would return null and the
    // first inserted row would be ignored.
    Recorded().listRows[id];
    return id;
}
// A null name clears the old one. The id must also match in scope and, for scope 3, in owner.
void List_set_name(const char* name, uint64_t id, int32_t scope, uint64_t owner) {
    fake::Log("List_set_name(" + fake::Text(name) + ", " + ListArgs(id, scope, owner) + ")");
    for (fake::FakeList& l : fake::World().lists)
        if (l.id == id && InScope(l, scope, owner)) l.name = name ? name : "";
}
// Takes the list out of World(); its rows stay in listRows under an id that nextId does not hand
// out again.
void List_remove(uint64_t id, int32_t scope, uint64_t owner) {
    fake::Log("List_remove(" + ListArgs(id, scope, owner) + ")");
    auto& lists = fake::World().lists;
    lists.erase(std::remove_if(lists.begin(), lists.end(),
                               [&](const fake::FakeList& l) { return l.id == id && InScope(l, scope, owner); }),
                lists.end());
}
void List_reorder(int32_t scope, uint64_t owner, const uint64_t* oldIds, const char* const* oldNames, int32_t oldCount,
                  const uint64_t* newIds, const char* const* newNames, int32_t newCount) {
    std::string call = "List_reorder(" + std::to_string(scope) + ", " + std::to_string(owner) + ", [";
    for (int32_t i = 0; i < oldCount; ++i)
        call += (i ? ", " : "") + std::to_string(oldIds[i]) + ":" + (oldNames[i] ? oldNames[i] : "");
    call += "], [";
    for (int32_t i = 0; i < newCount; ++i)
        call += (i ? ", " : "") + std::to_string(newIds[i]) + ":" + (newNames[i] ? newNames[i] : "");
    fake::Log(call + "])");
    auto& lists = fake::World().lists;
    std::vector<fake::FakeList> kept;
    for (const fake::FakeList& l : lists)
        if (!InScope(l, scope, owner)) kept.push_back(l);
    // The named order replaces all lists of the scope and is placed after the lists of other
    // scopes, unlike Variable_reorder, which keeps the place. A list left out of the new order is
    // dropped.
    for (int32_t i = 0; i < newCount; ++i) kept.push_back({newNames[i] ? newNames[i] : "", newIds[i], scope, owner});
    lists = kept;
}
// The file is not read and no list is made; the last argument tells in the log whether a link or a
// copy was asked for.
void List_import(const char* fileName, const char* listName, int32_t scope, uint64_t owner, bool link) {
    fake::Log("List_import(" + fake::Text(fileName) + ", " + fake::Text(listName) + ", " + std::to_string(scope) +
              ", " + std::to_string(owner) + ", " + (link ? "link" : "copy") + ")");
}
bool List_is_linked(uint64_t id, int32_t, uint64_t) {
    const auto& linked = Recorded().linkedLists;
    return std::find(linked.begin(), linked.end(), id) != linked.end();
}
int32_t List_get_row_count(uint64_t id, int32_t, uint64_t) {
    const auto* rows = FakeRows(id);
    return rows ? int32_t(rows->size()) : 0;
}
int32_t List_get_row_length(int32_t row, uint64_t id, int32_t, uint64_t) {
    const auto* rows = FakeRows(id);
    return rows && row >= 0 && size_t(row) < rows->size() ? int32_t((*rows)[size_t(row)].size()) : 0;
}
// The width is that of the longest row: rows of 2, 4 and 3 cells give 4.
int32_t List_get_column_count(uint64_t id, int32_t, uint64_t) {
    size_t width = 0;
    if (const auto* rows = FakeRows(id))
        for (const auto& row : *rows) width = std::max(width, row.size());
    return int32_t(width);
}
// A variable id of 0 means that the cell holds a plain number.
bool List_entry_is_variable(int32_t row, int32_t column, uint64_t id, int32_t, uint64_t) {
    const fake::Commands::ListEntry* entry = FakeEntry(row, column, id);
    return entry && entry->variable != 0;
}
// A cell that does not exist reads like one holding a number, with variable and owner 0;
// List_get_row_length tells the difference.
void List_get_entry(ListEntryInfo* info, int32_t row, int32_t column, uint64_t id, int32_t, uint64_t) {
    const fake::Commands::ListEntry* entry = FakeEntry(row, column, id);
    *info = {nullptr, entry ? entry->variable : 0, entry ? entry->owner : 0};
}
double List_get_entry_value(int32_t row, int32_t column, uint64_t id, int32_t, uint64_t) {
    const fake::Commands::ListEntry* entry = FakeEntry(row, column, id);
    return entry ? entry->value : 0.0;
}
void List_insert_row(int32_t row, uint64_t id, int32_t scope, uint64_t owner, double value) {
    fake::Log("List_insert_row(" + std::to_string(row) + ", " + ListArgs(id, scope, owner) + ", " + Number(value) + ")");
    auto* rows = FakeRows(id);
    // Row -1 appends, and so does a row equal to the count. Anything beyond is logged and dropped.
    if (!rows || row < -1 || row > int32_t(rows->size())) return;
    // The new row is as wide as the widest one, and at least one cell wide so that the value has a
    // place even in an empty list.
    std::vector<fake::Commands::ListEntry> added(size_t(std::max(1, List_get_column_count(id, scope, owner))));
    // Only the first cell takes the value; the others keep their defaults.
    added[0].value = value;
    rows->insert(row < 0 ? rows->end() : rows->begin() + row, added);
}
// Each row grows by one cell at its own end, so rows of unequal length stay unequal, and a list
// without rows gains nothing.
void List_insert_column(uint64_t id, int32_t scope, uint64_t owner) {
    fake::Log("List_insert_column(" + ListArgs(id, scope, owner) + ")");
    if (auto* rows = FakeRows(id))
        for (auto& row : *rows) row.emplace_back();
}
void List_remove_row(int32_t row, uint64_t id, int32_t scope, uint64_t owner) {
    fake::Log("List_remove_row(" + std::to_string(row) + ", " + ListArgs(id, scope, owner) + ")");
    auto* rows = FakeRows(id);
    if (rows && row >= 0 && size_t(row) < rows->size()) rows->erase(rows->begin() + row);
}
void List_move_row(int32_t from, int32_t to, uint64_t id, int32_t scope, uint64_t owner) {
    fake::Log("List_move_row(" + std::to_string(from) + ", " + std::to_string(to) + ", " + ListArgs(id, scope, owner) +
              ")");
    auto* rows = FakeRows(id);
    if (!rows || from < 0 || size_t(from) >= rows->size() || to < 0 || size_t(to) > rows->size()) return;
    const auto moved = (*rows)[size_t(from)];
    rows->erase(rows->begin() + from);
    // The target names a gap before the row is taken out, so a later gap moves down by one. With
    // rows A, B, C, moving 0 to 2 leaves B, C, and A goes in at 1, which gives B, A, C. Moving to
    // 3 puts A last.
    rows->insert(rows->begin() + (to > from ? to - 1 : to), moved);
}
void List_set_entry_value(int32_t row, int32_t column, uint64_t id, int32_t scope, uint64_t owner, double value) {
    fake::Log("List_set_entry_value(" + std::to_string(row) + ", " + std::to_string(column) + ", " +
              ListArgs(id, scope, owner) + ", " + Number(value) + ")");
    auto* rows = FakeRows(id);
    if (!rows || row < 0 || size_t(row) >= rows->size()) return;
    auto& cells = (*rows)[size_t(row)];
    // A column past the end widens this row alone: writing column 4 in a row of 2 makes it 5
    // cells, with defaults between.
    if (column >= int32_t(cells.size())) cells.resize(size_t(column) + 1);
    // A plain number replaces a variable reference, so the variable and owner are set back to 0.
    cells[size_t(column)] = {value, 0, 0};
}
void List_set_entry(int32_t row, int32_t column, uint64_t id, int32_t scope, uint64_t owner, ListEntryInfo info) {
    fake::Log("List_set_entry(" + std::to_string(row) + ", " + std::to_string(column) + ", " +
              ListArgs(id, scope, owner) + ", var=" + std::to_string(info.variableId) + ", owner=" +
              std::to_string(info.owner) + ")");
    auto* rows = FakeRows(id);
    if (!rows || row < 0 || size_t(row) >= rows->size()) return;
    auto& cells = (*rows)[size_t(row)];
    if (column >= int32_t(cells.size())) cells.resize(size_t(column) + 1);
    // The reverse of setting a value: the cell now refers to a variable and its own number becomes
    // 0.
    cells[size_t(column)] = {0.0, info.variableId, info.owner};
}
