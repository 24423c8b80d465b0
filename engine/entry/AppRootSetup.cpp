// Service set-up of the three kinds of application root, installed into core
// because it creates services from every engine folder.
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
#include "engine/sound/SoundManager.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/FocusManager.h"
#include "engine/scene/SelectionManager.h"
#include "engine/scene/UndoManager.h"
#include "engine/scene/InputManager.h"
#include "engine/entry/EngineSetup.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/PackageBuilder.h"
#include "engine/scene/Project.h"
#include "engine/scene/SceneManager.h"
#include "engine/variables/AchievementManager.h"
#include "engine/text/SaveGameManager.h"
#include "engine/text/TextDatabaseManager.h"

namespace PL {

namespace {

// The lower folders reach the scene side only through hooks; every root
// needs them (a test may have replaced one).
void InstallSceneHooks() { InstallEngineHooks(); }

// A root without a text manager gives an empty handle, so the caller need not check the manager
// itself.
Handle<TextDatabase> CurrentTextDatabase(const AppRoot& root) {
    return root.textDatabaseManager.IsValid() ? root.textDatabaseManager->GetCurrent() : Handle<TextDatabase>();
}


// A service made by the factory that its library installed; empty without one.
HandleBase MakeService(int slot, int32_t pool) {
    // The factory is looked up while the root is being set up, so a library has to install its
    // factory before that. One installed later does not reach a slot that has already been filled.
    AppRoot::ServiceFactory factory = AppRoot::GetServiceFactory(slot);
    Object* object = factory ? factory(pool) : nullptr;
    return object ? HandleBase(object) : HandleBase();
}

// These numbers index both the root's slots and the factory table. A library must install its
// factory under the same number, or MakeService finds nothing and the slot stays empty.
constexpr int kSlotEditor = 7;
constexpr int kSlotAccount = 14;
constexpr int kSlotAnalytics = 15;
constexpr int kSlotNetwork = 22;
constexpr int kSlotDebug = 23;
constexpr int kSlotImageGeneration = 24;
constexpr int kSlotActionGeneration = 25;
constexpr int kSlotTranslationGeneration = 26;
constexpr int kSlotAudioGeneration = 27;

// Common to the editor and the player root; the content storage is set.
void InitServices(AppRoot& root) {
    // The services take the pool of the root they belong to.
    const int32_t pool = root.GetPool();
    InstallSceneHooks();
    root.project = NewObject<Project>(pool);
    root.timeManager = NewObject<TimeManager>(pool);
    root.device = NewObject<Device>(pool);
    root.sceneManager = NewObject<SceneManager>(pool);
    root.assetDatabase = NewObject<AssetDatabase>(pool);
    // The database is given the root's storage here, so a caller that sets contentStorage after
    // InitServices is too late for it.
    root.assetDatabase->SetStorage(root.contentStorage);
    root.renderContext = NewObject<RenderContext>(pool);
    root.inputManager = NewObject<InputManager>(pool);
    root.textDatabaseManager = NewObject<TextDatabaseManager>(pool);
    root.jobManager = NewObject<JobManager>(pool);
    root.screenEffects = NewObject<ScreenEffects>(pool);
    root.cameraManager = NewObject<CameraManager>(pool);
    root.eventManager = NewObject<EventManager>(pool);
    // An empty slot is a normal result: it means that no network library installed a factory.
    root.Slot(kSlotNetwork) = MakeService(kSlotNetwork, pool);
    root.achievementManager = NewObject<AchievementManager>(pool);
    root.saveGameManager = NewObject<SaveGameManager>(pool);
}

void InitEditor(AppRoot& root) {
    const int32_t pool = root.GetPool();
    // The mode and both storages are set before InitServices, which passes the content storage on
    // to the asset database.
    root.mode = AppRoot::kModeEditor;
    root.contentStorage = NewObject<GenericStorage>(pool);
    root.userStorage = root.contentStorage;
    InitServices(root);
    root.selectionManager = NewObject<SelectionManager>(pool);
    // The slot has to be filled before the receiver step below, which reads the editor back out of
    // it.
    root.Slot(kSlotEditor) = MakeService(kSlotEditor, pool);
    // The editor hears input like any receiver, until the root shuts down.
    InputManager::InstallDetachEditorHook();
    // The cast gives null for an empty slot and also for an editor that takes no input events, so
    // in both cases no receiver is added.
    if (auto* receiver = dynamic_cast<InputManager::InputEventReceiver*>(root.Slot(kSlotEditor).Get()))
        root.inputManager->AddReceiver(Handle<InputManager::InputEventReceiver>(receiver));
    root.undoManager = NewObject<UndoManager>(pool);
    root.Slot(kSlotImageGeneration) = MakeService(kSlotImageGeneration, pool);
    root.Slot(kSlotAccount) = MakeService(kSlotAccount, pool);
    root.Slot(kSlotActionGeneration) = MakeService(kSlotActionGeneration, pool);
    root.Slot(kSlotTranslationGeneration) = MakeService(kSlotTranslationGeneration, pool);
    root.Slot(kSlotAudioGeneration) = MakeService(kSlotAudioGeneration, pool);
    root.platform = NewObject<Platform>(pool);
    root.packageBuilder = NewObject<PackageBuilder>(pool);
    root.Slot(kSlotAnalytics) = MakeService(kSlotAnalytics, pool);
}

void InitPlayer(AppRoot& root, const Handle<StorageInterface>& content, const Handle<StorageInterface>& userData) {
    const int32_t pool = root.GetPool();
    root.mode = AppRoot::kModePlayer;
    // The two storages come from the caller and may differ, whereas the editor uses one object for
    // both.
    root.contentStorage = content;
    root.userStorage = userData;
    InitServices(root);
    // InitEditor makes no sound manager, action monitor or focus manager; they belong to roots
    // that run a game.
    root.soundManager = NewObject<SoundManager>(pool);
    root.actionMonitor = NewObject<ActionMonitor>(pool);
    root.platform = NewObject<Platform>(pool);
    root.focusManager = NewObject<FocusManager>(pool);
}

// Builds the root a game plays in beside the editor root. The project and the input bindings are
// cloned; the render context, content storage, network slot, camera manager and save-game manager
// are shared by handle, so a change made through them shows in the editor root too. The rest is
// new. InitServices is not used here, so a service added there needs its own line here as well.
void InitPlayMode(AppRoot& root, const Handle<AppRoot>& editorRoot) {
    const int32_t pool = root.GetPool();
    const bool hasEditor = editorRoot.IsValid();
    root.mode = AppRoot::kModePlayer;
    InstallSceneHooks();
    // Clone also runs with an empty handle when there is no editor root. It has to give a valid
    // project then too, because ApplyTimeScales is called through it below.
    root.project = Project::Clone(hasEditor ? editorRoot->project : Handle<Project>(), pool);
    root.renderContext = hasEditor ? editorRoot->renderContext : Handle<RenderContext>();
    // Tests the handle and not hasEditor, so an editor root that has no render context gets the
    // same fallback.
    if (!root.renderContext.IsValid()) root.renderContext = NewObject<RenderContext>(pool);
    // Without an editor root (a test, a tool) the root keeps its own files.
    root.contentStorage = hasEditor ? editorRoot->contentStorage : Handle<StorageInterface>();
    if (!root.contentStorage.IsValid()) root.contentStorage = NewObject<GenericStorage>(pool);
    // Follows the fallback above, so both fields name the same storage whichever way it was found.
    root.userStorage = root.contentStorage;
    root.soundManager = NewObject<SoundManager>(pool);
    if (hasEditor) root.Slot(kSlotNetwork) = editorRoot->Slot(kSlotNetwork);
    root.cameraManager = hasEditor ? editorRoot->cameraManager : Handle<CameraManager>();
    if (!root.cameraManager.IsValid()) root.cameraManager = NewObject<CameraManager>(pool);
    root.timeManager = NewObject<TimeManager>(pool);
    root.device = NewObject<Device>(pool);
    // The host's window size went to the editor's device. Without this copy the new device would
    // not know it until the next Engine_setWindowSize.
    if (hasEditor && editorRoot->device.IsValid()) root.device->SetWindowSize(editorRoot->device->GetWindowSize());
    root.assetDatabase = NewObject<AssetDatabase>(pool);
    if (hasEditor && editorRoot->assetDatabase.IsValid()) {
        // Project_load sets the base folder on the root it loads into, so the play root's own
        // database has to take it over from there.
        root.assetDatabase->SetParent(editorRoot->assetDatabase);
        root.assetDatabase->SetBaseFolder(editorRoot->assetDatabase->GetBaseFolder().c_str());
    }
    root.assetDatabase->SetStorage(root.contentStorage);
    root.textDatabaseManager = NewObject<TextDatabaseManager>(pool);
    root.sceneManager = NewObject<SceneManager>(pool);
    root.actionMonitor = NewObject<ActionMonitor>(pool);
    // The play root starts with the editor's virtual buttons and axes.
    root.inputManager = InputManager::CloneBindings(hasEditor ? editorRoot->inputManager : Handle<InputManager>(), pool);
    root.jobManager = NewObject<JobManager>(pool);
    root.screenEffects = NewObject<ScreenEffects>(pool);
    root.eventManager = NewObject<EventManager>(pool);
    root.platform = NewObject<Platform>(pool);
    root.achievementManager = NewObject<AchievementManager>(pool);
    // The play root fills a manager of its own from the editor's, while the save-game manager
    // below is the very same object in both roots.
    if (hasEditor) root.achievementManager->CopyFrom(editorRoot->achievementManager);
    root.selectionManager = NewObject<SelectionManager>(pool);
    if (hasEditor) root.saveGameManager = editorRoot->saveGameManager;
    root.focusManager = NewObject<FocusManager>(pool);
    root.Slot(kSlotDebug) = MakeService(kSlotDebug, pool);
    // The closing calls need the project and camera manager set above. As the camera manager may
    // be the editor's, the resets stop the game from starting with the view the editor left, and
    // they move the editor's view too.
    root.project->ApplyTimeScales();
    root.cameraManager->ResetPosition();
    root.cameraManager->ResetZoom();
}

} // namespace

// Call this before the first root is made: core reaches the set-up functions only through these
// pointers.
void InstallAppRootSetup() {
    AppRoot::Setup setup;
    setup.initEditor = &InitEditor;
    setup.initPlayer = &InitPlayer;
    setup.initPlayMode = &InitPlayMode;
    setup.initServices = &InitServices;
    setup.textDatabase = &CurrentTextDatabase;
    AppRoot::SetSetup(setup);
}

} // namespace PL
