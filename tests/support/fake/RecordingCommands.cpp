#include "support/fake/RecordingCommands.h"

#include "editor/core/AssetCommands.h"
#include "editor/core/Commands.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/TextDBCommands.h"

namespace fake {

Commands& Recorded() {
    static Commands commands;
    return commands;
}

void Reset() { Recorded() = Commands(); }

int Count(const std::string& prefix) {
    int n = 0;
    for (const std::string& call : Recorded().calls)
        if (call.rfind(prefix, 0) == 0) ++n;
    return n;
}

namespace {
void Log(const std::string& call) { Recorded().calls.push_back(call); }
std::string Text(const char* s) { return s ? std::string("\"") + s + "\"" : std::string("null"); }
} // namespace

} // namespace fake

using fake::Recorded;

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
