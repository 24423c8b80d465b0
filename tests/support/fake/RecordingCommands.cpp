#include "support/fake/RecordingCommands.h"

#include "editor/core/AssetCommands.h"
#include "editor/core/Commands.h"
#include "editor/core/GenerationCommands.h"
#include "editor/core/ObjectClipboardCommands.h"
#include "editor/core/ObjectCommands.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/SelectionCommands.h"
#include "editor/core/SnapshotCommands.h"
#include "editor/core/StageCommands.h"
#include "editor/core/TextDBCommands.h"
#include "engine/core/Fields.h"
#include "engine/media/Asset.h"
#include "engine/media/ImageAssetImportSettings.h"

#include <algorithm>

namespace fake {

Commands& Recorded() {
    static Commands commands;
    return commands;
}

PL::FieldValue*& ImportValueArray() {
    static PL::FieldValue* values = nullptr;
    return values;
}

void Reset() {
    Recorded() = Commands();
    if (ImportValueArray()) PL::FreeFieldValues(ImportValueArray(), PL::ImageAssetImportSettings::GetClassDescriptor());
    ImportValueArray() = nullptr;
}

int Count(const std::string& prefix) {
    int n = 0;
    for (const std::string& call : Recorded().calls)
        if (call.rfind(prefix, 0) == 0) ++n;
    return n;
}

namespace {
void Log(const std::string& call) { Recorded().calls.push_back(call); }
std::string Text(const char* s) { return s ? std::string("\"") + s + "\"" : std::string("null"); }
std::string At(int32_t x, int32_t y) { return ", " + std::to_string(x) + ", " + std::to_string(y) + ")"; }
} // namespace

} // namespace fake

using fake::Recorded;

void CopyFileToFolder(const char* source, const char* folder) {
    fake::Log("CopyFileToFolder(" + fake::Text(source) + ", " + fake::Text(folder) + ")");
}
void Object_save_to_snippet(uint64_t objectId, const char* path) {
    fake::Log("Object_save_to_snippet(" + std::to_string(objectId) + ", " + fake::Text(path) + ")");
}
void Project_add_image_import_settings(const char* path) {
    fake::Log("Project_add_image_import_settings(" + fake::Text(path) + ")");
    auto& paths = Recorded().importSettingsPaths;
    if (path && std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
}
namespace {
bool HasImportSettings(const char* path) {
    const auto& paths = Recorded().importSettingsPaths;
    return path && std::find(paths.begin(), paths.end(), path) != paths.end();
}
} // namespace
const PL::ClassDescriptor* Project_get_image_import_settings_descriptor(const char* path) {
    return HasImportSettings(path) ? PL::ImageAssetImportSettings::GetClassDescriptor() : nullptr;
}
PL::FieldValue* Project_get_image_import_settings_values(const char* path) {
    if (!HasImportSettings(path)) return nullptr;
    if (!fake::ImportValueArray())
        fake::ImportValueArray() = PL::CreateFieldValues(PL::ImageAssetImportSettings::GetClassDescriptor());
    return fake::ImportValueArray();
}
void Project_set_image_import_settings_values(const char* path, PL::FieldValue* values) {
    std::string fields;
    const PL::ClassDescriptor* descriptor = PL::ImageAssetImportSettings::GetClassDescriptor();
    for (int32_t i = 0; values && i < descriptor->Count(); ++i)
        fields += std::string(i ? ", " : "") + (values[i].value.b ? "1" : "0");
    fake::Log("Project_set_image_import_settings_values(" + fake::Text(path) + ", " + fields + ")");
    if (values) PL::ClearChangedFlags(values, descriptor->Count());
}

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
void Edit_set_object_created_callback(void (*callback)()) {
    fake::Log("Edit_set_object_created_callback()");
    Recorded().hooks.objectCreated = callback;
}
void Edit_Undo() { fake::Log("Edit_Undo()"); }
void Edit_begin_text_edit() { fake::Log("Edit_begin_text_edit()"); }
void Edit_end_text_edit() { fake::Log("Edit_end_text_edit()"); }
void Edit_Redo() { fake::Log("Edit_Redo()"); }
const char* Edit_get_undo_name() { return Recorded().undoName; }
const char* Edit_get_redo_name() { return Recorded().redoName; }
int32_t Edit_get_undo_serial() { return Recorded().undoSerial; }
bool Project_is_dirty() { return Recorded().projectDirty; }

bool Player_is_running() { return Recorded().playerRunning; }
void Player_dispose() {
    fake::Log("Player_dispose()");
    Recorded().playerRunning = false;
}
void Player_stop_sounds() { fake::Log("Player_stop_sounds()"); }

void TextDB_reset() { fake::Log("TextDB_reset()"); }
void TextDB_load_file(const char* fileName) { fake::Log("TextDB_load_file(" + fake::Text(fileName) + ")"); }
float Assets_get_progress() { return Recorded().assetsProgress; }

void Player_start(const char* path) {
    fake::Log("Player_start(" + fake::Text(path) + ")");
    Recorded().playerRunning = true;
}
void Player_set_language(const char* name) { fake::Log("Player_set_language(" + fake::Text(name) + ")"); }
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

const char* const* TextDB_get_names() {
    // Rebuilt on each call, as the real one.
    static std::vector<const char*> names;
    names.clear();
    for (const std::string& name : Recorded().textDatabases) names.push_back(name.c_str());
    fake::Log("TextDB_get_names()");
    return names.empty() ? nullptr : names.data();
}
int32_t TextDB_get_count() { return int32_t(Recorded().textDatabases.size()); }
void TextDB_set_current(const char* name) { fake::Log("TextDB_set_current(" + fake::Text(name) + ")"); }
void SaveGame_delete_all() { fake::Log("SaveGame_delete_all()"); }

int32_t Selection_get_count() { return Recorded().selectionCount; }
void Selection_select_all() { fake::Log("Selection_select_all()"); }
bool Selection_can_delete() { return Recorded().selectionCount > 0; }
void Selection_delete() { fake::Log("Selection_delete()"); }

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
void Object_copy(uint64_t id) { fake::Log("Object_copy(" + std::to_string(id) + ")"); }
void Object_cut(uint64_t id) { fake::Log("Object_cut(" + std::to_string(id) + ")"); }
void Object_duplicate(uint64_t id) { fake::Log("Object_duplicate(" + std::to_string(id) + ")"); }
void Objects_copy() { fake::Log("Objects_copy()"); }
void Objects_cut() { fake::Log("Objects_cut()"); }
void Objects_duplicate() { fake::Log("Objects_duplicate()"); }
void Object_paste() { fake::Log("Object_paste()"); }

// The capture's pixels pass to the command, as in the core.
void Snapshot_record(uint8_t* pixels, int32_t width, int32_t height, bool flip, int32_t channels) {
    PL::FreeBytes(pixels);
    fake::Log("Snapshot_record(" + std::to_string(width) + ", " + std::to_string(height) + ", " +
              std::to_string(flip ? 1 : 0) + ", " + std::to_string(channels) + ")");
}
void Snapshot_update(int32_t index, uint8_t* pixels, int32_t width, int32_t height) {
    PL::FreeBytes(pixels);
    fake::Log("Snapshot_update(" + std::to_string(index) + fake::At(width, height));
}
void Snapshot_select(int32_t index) { fake::Log("Snapshot_select(" + std::to_string(index) + ")"); }
int32_t Snapshot_get_count() { return static_cast<int32_t>(Recorded().snapshotNames.size()); }
void Snapshot_get_thumbnail(int32_t, uint8_t**, int32_t*, int32_t*) {}
const char* Snapshot_get_name(int32_t index) {
    const auto& names = Recorded().snapshotNames;
    return index >= 0 && index < static_cast<int32_t>(names.size()) ? names[static_cast<size_t>(index)] : nullptr;
}
void Snapshot_set_name(int32_t index, const char* name) {
    fake::Log("Snapshot_set_name(" + std::to_string(index) + ", " + fake::Text(name) + ")");
}
void Snapshot_delete(int32_t index) { fake::Log("Snapshot_delete(" + std::to_string(index) + ")"); }


int32_t Generate_image(const char* prompt, int32_t count, int32_t size) {
    fake::Log("Generate_image(" + fake::Text(prompt) + ", " + std::to_string(count) + ", " + std::to_string(size) + ")");
    return Recorded().nextRequestId;
}
int32_t Generate_dezgo(const char* model, const char* prompt, const char* negativePrompt, const char* name,
                       int32_t sizeKind, uint32_t seed) {
    fake::Log("Generate_dezgo(" + fake::Text(model) + ", " + fake::Text(prompt) + ", " + fake::Text(negativePrompt) +
              ", " + fake::Text(name) + ", " + std::to_string(sizeKind) + ", " + std::to_string(seed) + ")");
    return Recorded().nextRequestId;
}
int32_t Generate_repeat(int32_t requestId, int32_t count) {
    fake::Log("Generate_repeat(" + std::to_string(requestId) + ", " + std::to_string(count) + ")");
    return Recorded().nextRequestId;
}
bool Generate_is_pending(int32_t) { return Recorded().generationPending; }
bool Generate_has_error(int32_t) { return !Recorded().generationError.empty(); }
const char* Generate_get_error(int32_t) { return Recorded().generationError.c_str(); }
void Generate_get_image(int32_t, int32_t, const uint8_t** outPixels, int32_t* outWidth, int32_t* outHeight) {
    if (outPixels) *outPixels = nullptr;
    if (outWidth) *outWidth = 0;
    if (outHeight) *outHeight = 0;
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
bool Account_is_logged_in() { return Recorded().loggedIn; }
bool Account_is_logging_in() { return Recorded().loggingIn; }
bool Account_has_login_error() { return false; }
bool Account_has_connection_error() { return false; }
bool Account_has_subscription() { return true; }
int32_t Account_get_credits() { return Recorded().credits; }
int32_t Account_get_used_credits() { return 0; }
bool Account_is_available() { return true; }
