#include "editor/core/Editor.h"

#include "engine/core/AppRoot.h"
#include "engine/core/ClassFactory.h"
#include "editor/core/Commands.h"
#include "editor/core/PathPointUndo.h"
#include "engine/entry/EngineEntry.h"
#include "engine/scene/PathComponent.h"
#include "services/OnlineServices.h"

namespace PL {

void DebugManager::Init() {
    Handle<AppRoot> editorRoot = GetEditorAppRoot(false);
    if (editorRoot.IsValid()) editor = editorRoot->editor;
}

namespace {
void UpdateEditor(AppRoot& root) {
    if (root.editor.IsValid()) root.editor->Update();
}
void ReadPauseGate(AppRoot& editorRoot, bool* paused, bool* step) {
    if (!editorRoot.editor.IsValid()) return;
    *paused = editorRoot.editor->paused != 0;
    *step = editorRoot.editor->ConsumeStepFrame();
}
} // namespace

void InstallEditorServiceFactories() {
    InstallOnlineServiceFactories();
    Engine_setEditorHooks(&UpdateEditor, &ReadPauseGate);
    Engine_setUsageEventHook(&ReportEditorEvent);
    AppRoot::SetServiceFactory(7, &CreateByIdiom<Editor>);
    AppRoot::SetServiceFactory(23, &CreateByIdiom<DebugManager>);
    SetCreatedObjectRecorder(&RecordPathPointCreation);
}

} // namespace PL
