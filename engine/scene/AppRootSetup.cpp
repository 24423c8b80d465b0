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
#include "engine/media/ScreenEffects.h"
#include "engine/media/SoundManager.h"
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
    // InitEditor and InitPlayer get here through InitServices and InitPlayMode calls it directly,
    // so installing the hooks has to bear being repeated when a second root is set up.
    SceneManager::InstallReferenceResolver();
    Project::InstallScreenSettingsSource();
}

// Before any root's Init runs the registration.
[[maybe_unused]] const bool g_objectTypesInstalled = InstallObjectTypeTable();
} // namespace

Handle<TextDatabase> AppRoot::GetTextDatabase() const {
    return textDatabaseManager.IsValid() ? textDatabaseManager->GetCurrent() : Handle<TextDatabase>();
}

namespace {

// A service made by the factory that its library installed; empty without one.
HandleBase MakeService(int slot, int32_t pool) {
    // A missing factory and a factory that returns null both end as an empty handle, so a build
    // without the library still gets through set-up, with that slot empty.
    AppRoot::ServiceFactory factory = AppRoot::GetServiceFactory(slot);
    Object* object = factory ? factory(pool) : nullptr;
    return object ? HandleBase(object) : HandleBase();
}

// Each number serves twice, as the index of the root's slot and as the key of the factory lookup,
// so a library must install its factory under the same number.
constexpr int kSlotEditor = 7;
constexpr int kSlotAccount = 14;
constexpr int kSlotAnalytics = 15;
constexpr int kSlotNetwork = 22;
constexpr int kSlotDebug = 23;
constexpr int kSlotImageGeneration = 24;
constexpr int kSlotActionGeneration = 25;
constexpr int kSlotTranslationGeneration = 26;
constexpr int kSlotAudioGeneration = 27;

} // namespace

// Common to the editor and the player root; the content storage is set.
void AppRoot::InitServices() {
    const int32_t pool = GetPool();
    InstallSceneHooks();
    project = NewObject<Project>(pool);
    timeManager = NewObject<TimeManager>(pool);
    device = NewObject<Device>(pool);
    sceneManager = NewObject<SceneManager>(pool);
    assetDatabase = NewObject<AssetDatabase>(pool);
    // The database is handed its storage here, which is why InitEditor and InitPlayer set
    // contentStorage before they call InitServices.
    assetDatabase->SetStorage(contentStorage);
    renderContext = NewObject<RenderContext>(pool);
    inputManager = NewObject<InputManager>(pool);
    textDatabaseManager = NewObject<TextDatabaseManager>(pool);
    jobManager = NewObject<JobManager>(pool);
    screenEffects = NewObject<ScreenEffects>(pool);
    // CameraManager::Init centres the position through the root's device, so the device is made
    // first; with no device the centre reads as the default Vec2.
    cameraManager = NewObject<CameraManager>(pool);
    eventManager = NewObject<EventManager>(pool);
    Slot(kSlotNetwork) = MakeService(kSlotNetwork, pool);
    achievementManager = NewObject<AchievementManager>(pool);
    saveGameManager = NewObject<SaveGameManager>(pool);
}

void AppRoot::InitEditor() {
    const int32_t pool = GetPool();
    mode = kModeEditor;
    contentStorage = NewObject<GenericStorage>(pool);
    // One storage object serves both roles in the editor, whereas InitPlayer takes a separate
    // handle for each.
    userStorage = contentStorage;
    InitServices();
    selectionManager = NewObject<SelectionManager>(pool);
    Slot(kSlotEditor) = MakeService(kSlotEditor, pool);
    // The editor hears input like any receiver, until the root shuts down.
    InputManager::InstallDetachEditorHook();
    // The cast gives null both for an empty slot and for a service that is no input receiver, and
    // then nothing is registered. It needs inputManager, which InitServices has made by now.
    if (auto* receiver = dynamic_cast<InputManager::InputEventReceiver*>(Slot(kSlotEditor).Get()))
        inputManager->AddReceiver(Handle<InputManager::InputEventReceiver>(receiver));
    undoManager = NewObject<UndoManager>(pool);
    Slot(kSlotImageGeneration) = MakeService(kSlotImageGeneration, pool);
    Slot(kSlotAccount) = MakeService(kSlotAccount, pool);
    Slot(kSlotActionGeneration) = MakeService(kSlotActionGeneration, pool);
    Slot(kSlotTranslationGeneration) = MakeService(kSlotTranslationGeneration, pool);
    Slot(kSlotAudioGeneration) = MakeService(kSlotAudioGeneration, pool);
    platform = NewObject<Platform>(pool);
    packageBuilder = NewObject<PackageBuilder>(pool);
    Slot(kSlotAnalytics) = MakeService(kSlotAnalytics, pool);
}

// Both storages come from the caller and are stored before InitServices runs. Unlike the editor
// root, this one gets sound, action monitor and focus services but no selection or undo manager.
void AppRoot::InitPlayer(const Handle<StorageInterface>& content, const Handle<StorageInterface>& userData) {
    const int32_t pool = GetPool();
    mode = kModePlayer;
    contentStorage = content;
    userStorage = userData;
    InitServices();
    soundManager = NewObject<SoundManager>(pool);
    actionMonitor = NewObject<ActionMonitor>(pool);
    platform = NewObject<Platform>(pool);
    focusManager = NewObject<FocusManager>(pool);
}

// Builds a player root beside the editor's: some services are the editor's own objects, others are
// made fresh in this root's pool, and state such as the window size is copied over. It does not go
// through InitServices, so a service added there must be added here too if play mode needs it.
void AppRoot::InitPlayMode(const Handle<AppRoot>& editorRoot) {
    const int32_t pool = GetPool();
    const bool hasEditor = editorRoot.IsValid();
    mode = kModePlayer;
    InstallSceneHooks();
    // Clone also runs with an empty handle, and project is dereferenced near the end without a
    // check, so it has to return a project in both cases.
    project = Project::Clone(hasEditor ? editorRoot->project : Handle<Project>(), pool);
    renderContext = hasEditor ? editorRoot->renderContext : Handle<RenderContext>();
    if (!renderContext.IsValid()) renderContext = NewObject<RenderContext>(pool);
    // Without an editor root (a test, a tool) the root keeps its own files.
    contentStorage = hasEditor ? editorRoot->contentStorage : Handle<StorageInterface>();
    if (!contentStorage.IsValid()) contentStorage = NewObject<GenericStorage>(pool);
    userStorage = contentStorage;
    soundManager = NewObject<SoundManager>(pool);
    if (hasEditor) Slot(kSlotNetwork) = editorRoot->Slot(kSlotNetwork);
    // With an editor this is its camera object and not a copy, so position and zoom changes made
    // during play, the resets below included, also show in the editor root's cameraManager.
    cameraManager = hasEditor ? editorRoot->cameraManager : Handle<CameraManager>();
    if (!cameraManager.IsValid()) cameraManager = NewObject<CameraManager>(pool);
    timeManager = NewObject<TimeManager>(pool);
    device = NewObject<Device>(pool);
    if (hasEditor && editorRoot->device.IsValid()) device->SetWindowSize(editorRoot->device->GetWindowSize());
    assetDatabase = NewObject<AssetDatabase>(pool);
    if (hasEditor && editorRoot->assetDatabase.IsValid()) {
        assetDatabase->SetParent(editorRoot->assetDatabase);
        assetDatabase->SetBaseFolder(editorRoot->assetDatabase->GetBaseFolder().c_str());
    }
    assetDatabase->SetStorage(contentStorage);
    textDatabaseManager = NewObject<TextDatabaseManager>(pool);
    sceneManager = NewObject<SceneManager>(pool);
    actionMonitor = NewObject<ActionMonitor>(pool);
    // The play root starts with the editor's virtual buttons and axes.
    inputManager = InputManager::CloneBindings(hasEditor ? editorRoot->inputManager : Handle<InputManager>(), pool);
    jobManager = NewObject<JobManager>(pool);
    screenEffects = NewObject<ScreenEffects>(pool);
    eventManager = NewObject<EventManager>(pool);
    platform = NewObject<Platform>(pool);
    achievementManager = NewObject<AchievementManager>(pool);
    if (hasEditor) achievementManager->CopyFrom(editorRoot->achievementManager);
    selectionManager = NewObject<SelectionManager>(pool);
    // Shared by handle, so saves made in play go through the editor's manager; without an editor
    // the member is left as it was.
    if (hasEditor) saveGameManager = editorRoot->saveGameManager;
    focusManager = NewObject<FocusManager>(pool);
    Slot(kSlotDebug) = MakeService(kSlotDebug, pool);
    project->ApplyTimeScales();
    // A camera made above came before this root had its device, so it is centred again now that
    // the screen centre can be read.
    cameraManager->ResetPosition();
    cameraManager->ResetZoom();
}

// With create false this is a plain lookup that may return an empty handle. With create true a
// missing root is made with package storage for content and generic storage for user data, while
// an existing root is returned without another set-up.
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
