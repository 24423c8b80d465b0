// Service set-up of the three kinds of application root. Lives above core
// because it creates services from every engine module.
#include "engine/actions/ActionMonitor.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Device.h"
#include "engine/core/EventManager.h"
#include "engine/core/GenericStorage.h"
#include "engine/core/JobManager.h"
#include "engine/core/PackageStorage.h"
#include "engine/core/Platform.h"
#include "engine/core/TimeManager.h"
#include "engine/media/RenderContext.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/FocusManager.h"
#include "engine/scene/SelectionManager.h"
#include "engine/scene/UndoManager.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/ObjectTypeTable.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/PackageBuilder.h"
#include "engine/scene/Project.h"
#include "engine/scene/SceneManager.h"
#include "engine/text/AchievementManager.h"
#include "engine/text/SaveGameManager.h"
#include "engine/text/TextDatabaseManager.h"

namespace PL {

namespace {
// Core reaches the scene side only through hooks; every root needs them.
void InstallSceneHooks() {
    SceneManager::InstallReferenceResolver();
    Project::InstallScreenSettingsSource();
}

// Before any root's Init runs the registration.
[[maybe_unused]] const bool g_objectTypesInstalled = InstallObjectTypeTable();
} // namespace

Handle<TextDatabase> AppRoot::GetTextDatabase() const {
    return textDatabaseManager.IsValid() ? textDatabaseManager->GetCurrent() : Handle<TextDatabase>();
}

void AppRoot::InitEditor() {
    const int32_t pool = GetPool();
    mode = kModeEditor;
    contentStorage = NewObject<GenericStorage>(pool);
    userStorage = contentStorage;
    InstallSceneHooks();
    project = NewObject<Project>(pool);
    timeManager = NewObject<TimeManager>(pool);
    device = NewObject<Device>(pool);
    cameraManager = NewObject<CameraManager>(pool);
    inputManager = NewObject<InputManager>(pool);
    sceneManager = NewObject<SceneManager>(pool);
    assetDatabase = NewObject<AssetDatabase>(pool);
    assetDatabase->SetStorage(contentStorage);
    // After the asset database: the context registers its built-in images there.
    renderContext = NewObject<RenderContext>(pool);
    textDatabaseManager = NewObject<TextDatabaseManager>(pool);
    jobManager = NewObject<JobManager>(pool);
    eventManager = NewObject<EventManager>(pool);
    achievementManager = NewObject<AchievementManager>(pool);
    saveGameManager = NewObject<SaveGameManager>(pool);
    platform = NewObject<Platform>(pool);
    packageBuilder = NewObject<PackageBuilder>(pool);
    undoManager = NewObject<UndoManager>(pool);
    selectionManager = NewObject<SelectionManager>(pool); // after the event manager: it subscribes
}

void AppRoot::InitPlayer(const Handle<StorageInterface>& content, const Handle<StorageInterface>& userData) {
    const int32_t pool = GetPool();
    mode = kModePlayer;
    contentStorage = content;
    userStorage = userData;
    InstallSceneHooks();
    project = NewObject<Project>(pool);
    timeManager = NewObject<TimeManager>(pool);
    device = NewObject<Device>(pool);
    cameraManager = NewObject<CameraManager>(pool);
    inputManager = NewObject<InputManager>(pool);
    sceneManager = NewObject<SceneManager>(pool);
    actionMonitor = NewObject<ActionMonitor>(pool);
    assetDatabase = NewObject<AssetDatabase>(pool);
    assetDatabase->SetStorage(contentStorage);
    // After the asset database: the context registers its built-in images there.
    renderContext = NewObject<RenderContext>(pool);
    textDatabaseManager = NewObject<TextDatabaseManager>(pool);
    jobManager = NewObject<JobManager>(pool);
    eventManager = NewObject<EventManager>(pool);
    achievementManager = NewObject<AchievementManager>(pool);
    saveGameManager = NewObject<SaveGameManager>(pool);
    platform = NewObject<Platform>(pool);
    focusManager = NewObject<FocusManager>(pool);
}

void AppRoot::InitPlayMode(const Handle<AppRoot>& editorRoot) {
    const int32_t pool = GetPool();
    mode = kModePlayer;
    InstallSceneHooks();
    project = Project::Clone(editorRoot.IsValid() ? editorRoot->project : Handle<Project>(), pool);
    timeManager = NewObject<TimeManager>(pool);
    device = NewObject<Device>(pool);
    if (editorRoot.IsValid() && editorRoot->device.IsValid()) device->SetWindowSize(editorRoot->device->GetWindowSize());
    // The play root starts with the editor's virtual buttons and axes and shares its camera.
    inputManager = InputManager::CloneBindings(editorRoot.IsValid() ? editorRoot->inputManager : Handle<InputManager>(), pool);
    cameraManager = editorRoot.IsValid() ? editorRoot->cameraManager : Handle<CameraManager>();
    if (!cameraManager.IsValid()) cameraManager = NewObject<CameraManager>(pool);
    renderContext = editorRoot.IsValid() ? editorRoot->renderContext : Handle<RenderContext>();
    if (!renderContext.IsValid()) renderContext = NewObject<RenderContext>(pool);
    if (editorRoot.IsValid()) contentStorage = editorRoot->contentStorage;
    assetDatabase = NewObject<AssetDatabase>(pool);
    if (editorRoot.IsValid() && editorRoot->assetDatabase.IsValid()) {
        assetDatabase->SetParent(editorRoot->assetDatabase);
        assetDatabase->SetBaseFolder(editorRoot->assetDatabase->GetBaseFolder().c_str());
    }
    assetDatabase->SetStorage(contentStorage);
    sceneManager = NewObject<SceneManager>(pool);
    actionMonitor = NewObject<ActionMonitor>(pool);
    textDatabaseManager = NewObject<TextDatabaseManager>(pool);
    jobManager = NewObject<JobManager>(pool);
    eventManager = NewObject<EventManager>(pool);
    platform = NewObject<Platform>(pool);
    achievementManager = NewObject<AchievementManager>(pool);
    focusManager = NewObject<FocusManager>(pool);
    if (editorRoot.IsValid()) {
        achievementManager->CopyFrom(editorRoot->achievementManager);
        saveGameManager = editorRoot->saveGameManager;
        contentStorage = editorRoot->contentStorage;
        userStorage = editorRoot->contentStorage;
    }
}

Handle<AppRoot> GetPlayerAppRoot(bool create) {
    Handle<AppRoot> root = GetAppRoot(GetPlayerPool());
    if (create && !root.IsValid()) {
        root = NewObject<AppRoot>(GetPlayerPool());
        Handle<StorageInterface> content = NewObject<PackageStorage>(GetPlayerPool());
        Handle<StorageInterface> userData = NewObject<GenericStorage>(GetPlayerPool());
        root->InitPlayer(content, userData);
    }
    return root;
}

} // namespace PL
