#pragma once
#include <cstdint>

#include "engine/core/Handle.h"

namespace PL {

class SceneManager;
class Project;
class SelectionManager;
class AssetDatabase;
class RenderContext;
class TimeManager;
class Editor;
class InputManager;
class ActionMonitor;
class TextDatabaseManager;
class TextDatabase;
class JobManager;
class StorageInterface;
class AccountManager;
class AnalyticsManager;
class ScreenEffects;
class SoundManager;
class CameraManager;
class Device;
class EventManager;
class UndoManager;
class NetworkManager;
class DebugManager;
class ImageGenerationManager;
class ActionGenerationManager;
class TranslationGenerationManager;
class AudioGenerationManager;
class AchievementManager;
class Platform;
class SaveGameManager;
class PackageBuilder;
class FocusManager;

// The container of one running world (editor, play mode or player): one
// handle per service, in slot order. A slot a kind of root does not fill
// stays empty; callers test it.
class AppRoot : public Object {
public:
    enum Mode : int32_t { kModeNone = 0, kModeEditor = 1, kModePlayer = 2 };
    static constexpr int kSlotCount = 32;

    AppRoot();
    ~AppRoot() override;
    void Init() override;
    void Shutdown() override;

    // Kind-specific service set-up. The services come from every folder
    // above core, so the engine's entry installs the set-up; without it a
    // root is left empty and the call logs.
    void InitEditor();
    void InitPlayer(const Handle<StorageInterface>& content, const Handle<StorageInterface>& userData);
    void InitPlayMode(const Handle<AppRoot>& editorRoot);
    // The part the editor and the player root share.
    void InitServices();

    struct Setup {
        void (*initEditor)(AppRoot& root) = nullptr;
        void (*initPlayer)(AppRoot& root, const Handle<StorageInterface>& content,
                           const Handle<StorageInterface>& userData) = nullptr;
        void (*initPlayMode)(AppRoot& root, const Handle<AppRoot>& editorRoot) = nullptr;
        void (*initServices)(AppRoot& root) = nullptr;
        Handle<TextDatabase> (*textDatabase)(const AppRoot& root) = nullptr;
    };
    static void SetSetup(const Setup& setup);

    Handle<TextDatabase> GetTextDatabase() const;

    // Slot n, 1-based as in the slot table; outside 1 to 32 an empty handle
    // (logged).
    HandleBase& Slot(int n);

    int32_t mode;
    Handle<SceneManager> sceneManager;                 // 1
    Handle<Project> project;                           // 2
    Handle<SelectionManager> selectionManager;         // 3
    Handle<AssetDatabase> assetDatabase;               // 4
    Handle<RenderContext> renderContext;               // 5
    Handle<TimeManager> timeManager;                   // 6
    Handle<Editor> editor;                             // 7
    Handle<InputManager> inputManager;                 // 8
    Handle<ActionMonitor> actionMonitor;               // 9
    Handle<TextDatabaseManager> textDatabaseManager;   // 10
    Handle<JobManager> jobManager;                     // 11
    Handle<StorageInterface> contentStorage;           // 12
    Handle<StorageInterface> userStorage;              // 13
    Handle<AccountManager> accountManager;             // 14
    Handle<AnalyticsManager> analyticsManager;         // 15
    Handle<ScreenEffects> screenEffects;               // 16
    Handle<SoundManager> soundManager;                 // 17
    Handle<CameraManager> cameraManager;               // 18
    Handle<Device> device;                             // 19
    Handle<EventManager> eventManager;                 // 20
    Handle<UndoManager> undoManager;                   // 21
    Handle<NetworkManager> networkManager;             // 22
    Handle<DebugManager> debugManager;                 // 23
    Handle<ImageGenerationManager> imageGenerationManager;             // 24
    Handle<ActionGenerationManager> actionGenerationManager;           // 25
    Handle<TranslationGenerationManager> translationGenerationManager; // 26
    Handle<AudioGenerationManager> audioGenerationManager;             // 27
    Handle<AchievementManager> achievementManager;     // 28
    Handle<Platform> platform;                         // 29
    Handle<SaveGameManager> saveGameManager;           // 30
    Handle<PackageBuilder> packageBuilder;             // 31
    Handle<FocusManager> focusManager;                 // 32

    // Services whose classes live in the libraries above the engine (the
    // editor's, the online services) are made through factories that those
    // libraries install; the set-up makes them at their place in its order,
    // and a slot without a factory stays empty.
    using ServiceFactory = Object* (*)(int32_t pool);
    static void SetServiceFactory(int slot, ServiceFactory factory);
    static ServiceFactory GetServiceFactory(int slot);

    // Installed by the module that defines the input manager: removes the
    // editor from the input manager's receivers when the root shuts down.
    using DetachEditorFn = void (*)(AppRoot& root);
    static void SetDetachEditorHook(DetachEditorFn fn);
};

Handle<AppRoot> GetAppRoot(int32_t pool);
bool HasAppRoot(int32_t pool);
void UnregisterAppRoot(int32_t pool);
Handle<AppRoot> GetEditorAppRoot(bool create);
int32_t GetPlayerPool();
Handle<AppRoot> GetPlayerAppRoot(bool create);
Handle<AppRoot> GetPlayModeAppRoot(bool create);
Handle<AppRoot> GetCurrentAppRoot();

// Type registration, run once per process by the first root's Init.
void RegisterObjectTypes();

} // namespace PL
