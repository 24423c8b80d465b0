#include "editor/core/Editor.h"

#include "engine/core/AppRoot.h"
#include "engine/core/ClassFactory.h"
#include "editor/core/PathPointUndo.h"
#include "engine/scene/PathComponent.h"
#include "services/OnlineServices.h"

namespace PL {

void DebugManager::Init() {
    Handle<AppRoot> editorRoot = GetEditorAppRoot(false);
    if (editorRoot.IsValid()) editor = editorRoot->editor;
}

void InstallEditorServiceFactories() {
    InstallOnlineServiceFactories();
    AppRoot::SetServiceFactory(7, &CreateByIdiom<Editor>);
    AppRoot::SetServiceFactory(23, &CreateByIdiom<DebugManager>);
    SetCreatedObjectRecorder(&RecordPathPointCreation);
}

} // namespace PL
