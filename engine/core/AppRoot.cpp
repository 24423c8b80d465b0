/*
 * Keeps one application root per object pool in a registry and gives access to the root's managers
 * by slot number. The actual set-up is delegated to functions installed with SetSetup, which must
 * happen before a root is initialised or its slots stay empty. Init registers the root under its
 * pool, and the getters at the end look it up there or create it on request. The editor uses pool
 * 0; play mode and the player share a second pool and therefore one registry entry.
 */
#include "engine/core/AppRoot.h"

#include <map>

#include "engine/core/GenericStorage.h"
#include "engine/core/Log.h"
#include "engine/core/PackageStorage.h"

namespace PL {

namespace {
// Roots left registered at exit are released one at a time while the map is
// still whole: a root's shutdown asks the registry about roots (HasAppRoot),
// which must not walk a map that is being torn down.
struct RootRegistry {
    std::map<int32_t, Handle<AppRoot>> roots;
    ~RootRegistry() {
        for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
            Handle<AppRoot> old = std::move(it->second);
            // Emptied before the release, so a HasAppRoot call made during the root's shutdown
            // finds the entry but gets false.
            it->second = Handle<AppRoot>();
            old.Reset();
        }
    }
};
std::map<int32_t, Handle<AppRoot>>& Registry() {
    static RootRegistry registry;
    return registry.roots;
}
AppRoot::DetachEditorFn g_detachEditor = nullptr;
// One extra entry lets the slot number serve as the index; entry 0 is not used.
AppRoot::ServiceFactory g_serviceFactories[AppRoot::kSlotCount + 1] = {};
AppRoot::Setup g_setup;

void ReportNoSetup(const char* kind) { PL_LOG("AppRoot: no %s set-up installed; the root stays empty", kind); }
} // namespace

void AppRoot::SetSetup(const Setup& setup) { g_setup = setup; }

void AppRoot::InitEditor() {
    if (g_setup.initEditor) g_setup.initEditor(*this);
    else ReportNoSetup("editor");
}

void AppRoot::InitPlayer(const Handle<StorageInterface>& content, const Handle<StorageInterface>& userData) {
    if (g_setup.initPlayer) g_setup.initPlayer(*this, content, userData);
    else ReportNoSetup("player");
}

void AppRoot::InitPlayMode(const Handle<AppRoot>& editorRoot) {
    if (g_setup.initPlayMode) g_setup.initPlayMode(*this, editorRoot);
    else ReportNoSetup("play-mode");
}

Handle<TextDatabase> AppRoot::GetTextDatabase() const {
    return g_setup.textDatabase ? g_setup.textDatabase(*this) : Handle<TextDatabase>();
}

void AppRoot::InitServices() {
    if (g_setup.initServices) g_setup.initServices(*this);
    else ReportNoSetup("service");
}

AppRoot::AppRoot() : mode(kModeNone) {}

AppRoot::~AppRoot() {
    // Slots go from 32 down to 1.
    for (int n = kSlotCount; n >= 1; --n) Slot(n).Reset();
}

// Maps the slot numbers 1 to 32 to the typed members. Shutdown and the service factories rely on
// the same numbers, so renumbering a case affects them too. The returned reference carries no
// member type, so the caller must store the right kind of object.
HandleBase& AppRoot::Slot(int n) {
    if (n < 1 || n > kSlotCount) {
        // Emptied on every refusal, so nothing stored into it is kept.
        static HandleBase none;
        none.Reset();
        PL_LOG("AppRoot: there is no slot %d (slots are 1 to %d)", n, kSlotCount);
        return none;
    }
    switch (n) {
    case 1: return sceneManager;
    case 2: return project;
    case 3: return selectionManager;
    case 4: return assetDatabase;
    case 5: return renderContext;
    case 6: return timeManager;
    case 7: return editor;
    case 8: return inputManager;
    case 9: return actionMonitor;
    case 10: return textDatabaseManager;
    case 11: return jobManager;
    case 12: return contentStorage;
    case 13: return userStorage;
    case 14: return accountManager;
    case 15: return analyticsManager;
    case 16: return screenEffects;
    case 17: return soundManager;
    case 18: return cameraManager;
    case 19: return device;
    case 20: return eventManager;
    case 21: return undoManager;
    case 22: return networkManager;
    case 23: return debugManager;
    case 24: return imageGenerationManager;
    case 25: return actionGenerationManager;
    case 26: return translationGenerationManager;
    case 27: return audioGenerationManager;
    case 28: return achievementManager;
    case 29: return platform;
    case 30: return saveGameManager;
    case 31: return packageBuilder;
    // The range check above leaves only 32 for this case.
    default: return focusManager;
    }
}

void AppRoot::Init() {
    // The registry's own handle keeps the root alive until UnregisterAppRoot or program exit.
    Registry()[GetPool()] = Handle<AppRoot>(this);
    mode = kModeNone;
    RegisterObjectTypes();
}

void AppRoot::Shutdown() {
    // Jobs, scenes, selection, assets and events go first, in this order. The editor slot is
    // cleared last, so the detach hook can still reach the editor through the root.
    for (int n : {11, 1, 3, 4, 20}) Slot(n) = HandleBase();
    if (g_detachEditor) g_detachEditor(*this);
    Slot(7) = HandleBase();
}

void AppRoot::SetDetachEditorHook(DetachEditorFn fn) { g_detachEditor = fn; }

void AppRoot::SetServiceFactory(int slot, ServiceFactory factory) {
    // A slot number out of range is ignored without a log entry, unlike in Slot.
    if (slot >= 1 && slot <= kSlotCount) g_serviceFactories[slot] = factory;
}

AppRoot::ServiceFactory AppRoot::GetServiceFactory(int slot) {
    return slot >= 1 && slot <= kSlotCount ? g_serviceFactories[slot] : nullptr;
}

Handle<AppRoot> GetAppRoot(int32_t pool) {
    auto& reg = Registry();
    // Uses find rather than the index operator, so asking about an unknown pool adds no empty
    // entry.
    auto it = reg.find(pool);
    return it == reg.end() ? Handle<AppRoot>() : it->second;
}

bool HasAppRoot(int32_t pool) {
    auto& reg = Registry();
    auto it = reg.find(pool);
    return it != reg.end() && it->second.IsValid();
}

void UnregisterAppRoot(int32_t pool) {
    auto& reg = Registry();
    auto it = reg.find(pool);
    if (it == reg.end()) return;
    // Move the handle out first: releasing the root may reach the registry.
    Handle<AppRoot> old = std::move(it->second);
    // The entry stays in the map with an empty handle, so lookups report no root and a new one can
    // be registered for the pool later.
    it->second = Handle<AppRoot>();
    old.Reset();
}

Handle<AppRoot> GetEditorAppRoot(bool create) {
    Handle<AppRoot> root = GetAppRoot(0);
    if (create && !root.IsValid()) {
        root = NewObject<AppRoot>(0);
        root->InitEditor();
    }
    return root;
}

int32_t GetPlayerPool() {
    // The pool is created on the first call and the same number is returned from then on.
    static const int32_t pool = ObjectTable::Instance().CreatePool();
    return pool;
}

Handle<AppRoot> GetPlayModeAppRoot(bool create) {
    Handle<AppRoot> root = GetAppRoot(GetPlayerPool());
    if (create && !root.IsValid()) {
        root = NewObject<AppRoot>(GetPlayerPool());
        // The editor root is passed as it is, without creating one, so the set-up function may
        // receive an empty handle.
        root->InitPlayMode(GetEditorAppRoot(false));
    }
    return root;
}

Handle<AppRoot> GetPlayerAppRoot(bool create) {
    Handle<AppRoot> root = GetAppRoot(GetPlayerPool());
    // A root already made for play mode is returned here unchanged, since both getters look in the
    // same pool. The package and user storage are created only together with a new root.
    if (create && !root.IsValid()) {
        root = NewObject<AppRoot>(GetPlayerPool());
        Handle<StorageInterface> content = NewObject<PackageStorage>(GetPlayerPool());
        Handle<StorageInterface> userData = NewObject<GenericStorage>(GetPlayerPool());
        root->InitPlayer(content, userData);
    }
    return root;
}

Handle<AppRoot> GetCurrentAppRoot() {
    // Creates the editor root if there is none, even when a player root exists and is the one
    // returned.
    Handle<AppRoot> editorRoot = GetEditorAppRoot(true);
    Handle<AppRoot> player = GetPlayerAppRoot(false);
    return player.IsValid() ? player : editorRoot;
}

} // namespace PL
