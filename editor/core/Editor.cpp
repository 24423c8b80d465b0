#include "editor/core/Editor.h"

#include "engine/core/AppRoot.h"
#include "engine/core/ClassFactory.h"
#include "editor/core/Commands.h"
#include "editor/core/PathPointUndo.h"
#include "engine/core/HostHooks.h"
#include "engine/entry/EngineEntry.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/PathComponent.h"
#include "services/OnlineServices.h"

namespace PL {

int64_t DebugManager::DebugSceneChangedEvent::GetEventType() const {
    return EventTypeOf(SceneChangedEvent::kType);
}

void DebugManager::DebugSceneChangedEvent::OnEvent(const Handle<Event>&) {
    Object* owner = ObjectTable::Instance().GetObject(ownerId);
    if (owner) static_cast<DebugManager*>(owner)->OnSceneChanged();
}

void DebugManager::Init() {
    Handle<AppRoot> editorRoot = GetEditorAppRoot(false);
    if (editorRoot.IsValid()) editor = editorRoot->editor;
    receiver = NewObject<DebugSceneChangedEvent>(GetPool());
    receiver->ownerId = GetId();
    Handle<AppRoot> root = HasAppRoot(GetPool()) ? GetAppRoot(GetPool()) : Handle<AppRoot>();
    if (root.IsValid()) events = root->eventManager;
    if (events.IsValid()) events->AddReceiver(Handle<EventManager::EventReceiver>(receiver));
}

void DebugManager::Shutdown() {
    if (receiver.IsValid()) {
        if (events.IsValid()) events->RemoveReceiver(Handle<EventManager::EventReceiver>(receiver));
        receiver->ownerId = kEmptyId;
    }
    receiver.Reset();
    events.Reset();
}

void DebugManager::OnSceneChanged() {
    if (editor.IsValid()) NotifyDocumentChanged();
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
