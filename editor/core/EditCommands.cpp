// Undo and redo, and the project's saved state.
#include "editor/core/CommandFrame.h"
#include "editor/core/Commands.h"
#include "editor/core/ListCommands.h"
#include "editor/core/SnippetCopies.h"
#include "editor/core/TextDBCommands.h"
#include "engine/core/HostHooks.h"
#include "engine/core/StorageInterface.h"
#include "engine/scene/Project.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/variables/ListDatabase.h"
#include "engine/variables/VariableDatabase.h"

using namespace PL;

void Edit_Undo() {
    ReportEditorCommand("Edit_Undo");
    if (Handle<UndoManager> undo = TakeService(CurrentRoot(), &AppRoot::undoManager)) undo->Undo();
}

void Edit_Redo() {
    ReportEditorCommand("Edit_Redo");
    if (Handle<UndoManager> undo = TakeService(CurrentRoot(), &AppRoot::undoManager)) undo->Redo();
}

const char* Edit_get_undo_name() {
    Handle<UndoManager> undo = TakeService(CurrentRoot(), &AppRoot::undoManager);
    return undo.IsValid() ? undo->GetUndoName() : nullptr;
}

const char* Edit_get_redo_name() {
    Handle<UndoManager> undo = TakeService(CurrentRoot(), &AppRoot::undoManager);
    return undo.IsValid() ? undo->GetRedoName() : nullptr;
}

void Edit_begin_text_edit() {
    if (Handle<UndoManager> undo = TakeService(GetEditorAppRoot(false), &AppRoot::undoManager)) undo->BeginMerge();
}

void Edit_end_text_edit() {
    if (Handle<UndoManager> undo = TakeService(GetEditorAppRoot(false), &AppRoot::undoManager)) undo->EndMerge();
    // A copy the typing broke is told once the field lets go of the keys.
    TellBrokenCopies();
}

int32_t Edit_get_undo_serial() {
    Handle<AppRoot> root = CurrentRoot();
    if (!root.IsValid() || root->mode != AppRoot::kModeEditor) return 0;
    Handle<UndoManager> undo = TakeService(root, &AppRoot::undoManager);
    return undo.IsValid() ? undo->GetCurrentSerial() : 0;
}

uint64_t Edit_get_data_revision() {
    struct Seen {
        int32_t serial = 0;
        int32_t pool = -1;
        const void* scene = nullptr;
        unsigned long long reports = 0;
        // Changes that are no undo step (an achievement's own variable
        // added, renamed or removed by its pane) move it too.
        uint64_t variables = 0;
        bool operator==(const Seen&) const = default;
    };
    static Seen last;
    static uint64_t revision = 1;
    Handle<AppRoot> root = CurrentRoot();
    if (!root.IsValid() || root->mode != AppRoot::kModeEditor) return ++revision;
    Seen now;
    now.pool = root->GetPool();
    if (Handle<UndoManager> undo = TakeService(root, &AppRoot::undoManager)) now.serial = undo->GetCurrentSerial();
    if (root->sceneManager.IsValid()) now.scene = root->sceneManager->GetCurrentScene().Get();
    now.reports = ChangeReportCount();
    now.variables = VariableDatabase::GetAnyStructureStamp();
    if (!(now == last)) {
        last = now;
        ++revision;
    }
    return revision;
}

namespace {
bool SaveProjectFile(const char* path, bool settingsOnly) {
    ReportEditorCommand("Project_save");
    // During play the current root's project is a clone holding the game's
    // values: the editor's own project is the one to write.
    Handle<AppRoot> root = GetEditorAppRoot(false);
    if (!root.IsValid()) root = CurrentRoot();
    Handle<Project> project = TakeService(root, &AppRoot::project);
    Handle<StorageInterface> storage = TakeService(root, &AppRoot::contentStorage);
    if (!project.IsValid() || !project->SaveFile(path, storage, settingsOnly)) return false;
    // The rows its lists took from their files as it opened are in the file
    // now (not in a file of the settings alone), and so are its settings.
    if (!settingsOnly && project->lists.IsValid()) project->lists->ClearTakenLists();
    project->settingsDirty = 0;
    return true;
}
} // namespace

bool Project_save(const char* path) { return SaveProjectFile(path, false); }

bool Project_save_settings(const char* path) {
    // Nothing else unsaved: the file takes all the editor holds.
    return SaveProjectFile(path, Project_has_unsaved_edits());
}

bool Project_is_dirty() { return Project_has_unsaved_settings() || Project_has_unsaved_edits(); }

bool Project_has_unsaved_settings() {
    Handle<Project> project = TakeService(GetEditorAppRoot(false), &AppRoot::project);
    return project.IsValid() && project->settingsDirty;
}

bool Project_has_unsaved_edits() {
    Handle<AppRoot> root = GetEditorAppRoot(false);
    Handle<Project> project = TakeService(root, &AppRoot::project);
    if (!project.IsValid()) return false;
    if (project->dirty) return true;
    Handle<UndoManager> undo = TakeService(root, &AppRoot::undoManager);
    if (undo.IsValid() && undo->GetCurrentSerial() != undo->GetSavedSerial()) return true;
    if (HasUnsavedRebuiltAtOpen(root)) return true;
    // A step redone after its database or list was read again from the
    // file is unsaved, whatever the step's place in the list.
    return TextDB_has_unsaved_edits() || Lists_have_unsaved_edits();
}

void Project_mark_saved() {
    Handle<AppRoot> root = GetEditorAppRoot(false);
    Handle<Project> project = TakeService(root, &AppRoot::project);
    Handle<UndoManager> undo = TakeService(root, &AppRoot::undoManager);
    if (undo.IsValid()) undo->SetSavedSerial(undo->GetCurrentSerial());
    if (project.IsValid()) project->dirty = 0;
    Lists_note_saved();
}
