/*
 * Gives the editor's commands their common steps: telling whether the editor root is current,
 * pushing undo checkpoints, marking the project unsaved and sending usage reports. Most functions
 * start from the current root and take a service from it, and a missing root or service turns the
 * call into a no-op. An edit either goes through PushCheckpoint, which records it, or through one
 * of the Mark functions, which only set flags on the project. The free functions at the end are
 * thin entries that forward to analytics, input and the host hooks.
 */
#include "editor/core/CommandFrame.h"

#include <cmath>
#include <cstdio>

#include "editor/core/Commands.h"
#include "engine/core/HostHooks.h"
#include "engine/core/Log.h"
#include "engine/core/TimeSource.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/Project.h"
#include "engine/variables/VariableDatabase.h"
#include "services/AnalyticsManager.h"

namespace PL {

// The mode alone is not enough: the id must also match the registered editor root, so another root
// in editor mode is turned away. IsValid comes first because the mode is read through the handle.
bool IsEditorRoot(const Handle<AppRoot>& root) {
    return root.IsValid() && root->mode == AppRoot::kModeEditor && root.GetId() == GetEditorAppRoot(false).GetId();
}

bool RecordsSteps(const Handle<AppRoot>& root) {
    return IsEditorRoot(root) && TakeService(root, &AppRoot::undoManager).IsValid();
}

// An invalid checkpoint, a root other than the editor's or a missing undo manager returns before
// any copy link is broken, so no link is lost without a step to restore it.
void PushCheckpoint(const Handle<AppRoot>& root, const Handle<UndoManager::Checkpoint>& checkpoint,
                    const std::vector<EditedObject>& edits) {
    if (!IsEditorRoot(root) || !checkpoint.IsValid()) return;
    Handle<UndoManager> undo = TakeService(root, &AppRoot::undoManager);
    if (!undo.IsValid()) return;
    std::vector<EditedObject> all = edits;
    // Adds the edits the checkpoint itself can tell to those the caller named; the links are
    // broken from the joined list.
    CollectCopyEdits(root, *checkpoint, all);
    // An empty result means there is no break to record, so the checkpoint is pushed alone and not
    // wrapped in a group.
    const Handle<UndoManager::Checkpoint> broken = BreakCopiesDropping(root, all, true);
    if (!broken.IsValid()) {
        undo->Push(checkpoint);
        return;
    }
    // One step: undo gives back the links with the edit.
    Handle<UndoManager::CheckpointGroup> step = NewObject<UndoManager::CheckpointGroup>(root->GetPool());
    // The group takes over the checkpoint's label, so the joined step keeps the name of the edit.
    step->label = checkpoint->label;
    step->steps = {checkpoint, broken};
    undo->Push(Handle<UndoManager::Checkpoint>(step));
}

Handle<GameObject> ResolveSceneObject(uint64_t id) {
    // An id that resolves to an object outside a scene gives the same empty handle as an id that
    // does not resolve, so callers need one check.
    Handle<GameObject> object = ResolveId<GameObject>(id);
    return object.IsValid() && object->GetScene().IsValid() ? object : Handle<GameObject>();
}

namespace {
// The editor's project while the current root is the editor's; none while a
// game runs.
Handle<Project> EditedProject() {
    Handle<AppRoot> root = CurrentRoot();
    return IsEditorRoot(root) ? TakeService(root, &AppRoot::project) : Handle<Project>();
}
} // namespace

void MarkProjectDirty() {
    if (Handle<Project> project = EditedProject(); project.IsValid()) project->dirty = 1;
}

void MarkProjectSettingsDirty() {
    if (Handle<Project> project = EditedProject(); project.IsValid()) project->settingsDirty = 1;
}

void MarkObjectsEdited(const std::vector<EditedObject>& edits) {
    Handle<AppRoot> root = CurrentRoot();
    if (!IsEditorRoot(root)) return;
    // No step holds these edits, so none holds the break either.
    BreakCopiesDropping(root, edits, true, false);
    MarkProjectDirty();
}

void MarkObjectEdited(const Handle<GameObject>& object, CopyEdit what) { MarkObjectsEdited({{object, what}}); }

// Asks for the editor root directly, where MarkProjectDirty goes through the current root and does
// nothing during play.
void MarkEditorProjectDirty() {
    Handle<Project> project = TakeService(GetEditorAppRoot(false), &AppRoot::project);
    if (project.IsValid()) project->dirty = 1;
}

void MarkEditorProjectSettingsDirty() {
    Handle<Project> project = TakeService(GetEditorAppRoot(false), &AppRoot::project);
    if (project.IsValid()) project->settingsDirty = 1;
}

bool StorableNumber(const char* command, double value) {
    // Infinities and NaN both fail this test; zero, negative and very large finite values pass.
    if (std::isfinite(value)) return true;
    PL_LOG("%s: refused %g, which is not a number it can keep", command, value);
    return false;
}

namespace {

// The analytics manager when the current root may report, else empty.
Handle<AnalyticsManager> ReportTarget() {
    Handle<AppRoot> root = CurrentRoot();
    Handle<AnalyticsManager> analytics = TakeService(root, &AppRoot::analyticsManager);
    Handle<Project> project = TakeService(root, &AppRoot::project);
    // The manager and project checks come before usageStatistics is read, so a root without a
    // project counts as one that does not report.
    if (!analytics.IsValid() || !project.IsValid() || !project->usageStatistics) return {};
    return analytics;
}

} // namespace

} // namespace PL

using namespace PL;

void ReportEditorCommand(const char* name) {
    if (Handle<AnalyticsManager> analytics = ReportTarget()) analytics->SendEvent(name, true);
}

void ReportEditorCommandValue(const char* name, int32_t value) {
    if (Handle<AnalyticsManager> analytics = ReportTarget()) analytics->SendEventValues(name, value, true);
}

void ReportEditorEventNow(const char* name) {
    if (Handle<AnalyticsManager> analytics = ReportTarget()) analytics->SendEvent(name, false);
}

void ReportEditorEvent(const char* name) { ReportEditorCommand(name); }

// Both numbers are 32-bit, at most 10 digits, and are zero-padded to 10: 42 and 1700000000 give
// "0000000042.1700000000". That is always 21 characters, so the buffer needs 22 bytes with the
// terminator. A result not below size means the text was cut short.
int MakeAnalyticsClientId(char* buffer, size_t size) {
    const uint32_t number = DrawAnalyticsNumber();
    const uint32_t seconds = static_cast<uint32_t>(GetWallClockSeconds());
    return std::snprintf(buffer, size, "%010lu.%010lu", static_cast<unsigned long>(number),
                         static_cast<unsigned long>(seconds));
}

int Analytics_make_client_id(char* buffer, size_t size) { return MakeAnalyticsClientId(buffer, size); }
int Analytics_make_random_digits(char* buffer, size_t size) { return FormatRandomDigits(buffer, size); }
const char* Analytics_get_client_id() { return AnalyticsManager::GetClientId(); }

void Analytics_start(const char* clientId) {
    Handle<AnalyticsManager> analytics = TakeService(CurrentRoot(), &AppRoot::analyticsManager);
    if (!analytics.IsValid()) return;
    // The preferences give back whatever they hold; only our own form is sent,
    // anything else is replaced by a fresh id that the preferences then save.
    char fresh[AnalyticsManager::kClientIdSize];
    if (!IsAnalyticsClientId(clientId)) {
        MakeAnalyticsClientId(fresh, sizeof(fresh));
        // The pointer now refers to the local buffer, so it is good only until this function
        // returns.
        clientId = fresh;
    }
    analytics->Start(clientId);
}

void Progress_set_callbacks(void (*begin)(const char*), void (*update)(const char*, float), void (*end)()) {
    SetProgressHooks(begin, update, end);
}
void Variable_set_changed_callback(void (*callback)(uint64_t)) { SetVariableChangedCallback(callback); }
void Scene_set_loaded_callback(void (*callback)()) { SetSceneLoadedHook(callback); }
void Edit_set_undo_changed_callback(void (*callback)(const char*)) { SetUndoChangedCallback(callback); }
void Edit_set_document_changed_callback(void (*callback)()) { SetDocumentChangedHook(callback); }
void Edit_set_objects_changed_callback(void (*callback)()) { SetObjectsChangedHook(callback); }
void Edit_set_object_created_callback(void (*callback)()) { SetObjectCreatedHook(callback); }
void Edit_set_alert_callback(void (*callback)(const char*, const char*)) { SetAlertHook(callback); }

bool Input_is_game_view_focused() {
    Handle<InputManager> input = TakeService(CurrentRoot(), &AppRoot::inputManager);
    // Without an input manager the answer is false, and the manager is not dereferenced.
    return input.IsValid() && input->IsViewFocused();
}
