#pragma once
// A play root with one scene for action tests: time stepped by a fixed delta
// through the replaceable time source, input fed by the test, the root's
// action monitor driven by the scene's action processor. Header-only, so any
// test binary that links the engine can use it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/actions/Action.h"
#include "engine/actions/ActionMonitor.h"
#include "engine/actions/ActionProcessor.h"
#include "engine/actions/ActionSequence.h"
#include "engine/actions/WaitAction.h"
#include "engine/core/AppRoot.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/GameObjectReference.h"
#include "engine/core/JobManager.h"
#include "engine/core/Platform.h"
#include "engine/core/Log.h"
#include "engine/core/TimeManager.h"
#include "engine/core/TimeSource.h"
#include "engine/core/GenericStorage.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/SoundAsset.h"
#include "engine/scene/Project.h"
#include "engine/sound/SoundManager.h"
#include "support/LogCapture.h"
#include "engine/text/SaveGameManager.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/variables/VariableDatabase.h"

namespace PL::test {

// What a probe saw when it started or updated.
struct ProbeEvent {
    std::string probe;
    char what;              // 'S' start, 'U' update
    uint32_t frame;         // the root's frame counter
    ActionContext context;  // the top of the monitor's stack
    uint64_t resolved;      // unique id of the resolved target, 0 none
};

inline std::vector<ProbeEvent>& ProbeLog() {
    static std::vector<ProbeEvent> log;
    return log;
}

// An action class only the tests register: instant, done after N updates or
// never done, waiting or not; logs its Start and Update with the context and
// the object its target resolves to.
class ProbeAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("TPRB");
    static constexpr int kNever = -1;

    static void Register() { RegisterFactory(kTypeCode, &CreateByIdiom<ProbeAction>); }

    void Init() override {
        name = "probe";
        updatesUntilDone = 0;
        waits = false;
        updates = 0;
        Action::Init();
    }
    void Start() override {
        updates = 0;
        Handle<AppRoot> root = GetAppRoot(GetPool());
        ActionMonitor* monitor = root.IsValid() && root->actionMonitor.IsValid() ? root->actionMonitor.Get() : nullptr;
        if (monitor && setCurrent.IsValid()) monitor->SetCurrentObject(setCurrent);
        dropOnStart = Handle<ActionSequence>();
        if (resetOnStart.IsValid()) {
            Handle<ActionSequence> own = resetOnStart;
            resetOnStart = Handle<ActionSequence>();
            own->Reset();
        }
        Log('S');
        if (monitor && child.IsValid()) monitor->RunInCurrentContext(child);
    }
    void Update() override {
        dropOnUpdate = Handle<ActionSequence>();
        ++updates;
        Log('U');
    }
    bool WaitsForCompletion() const override { return waits; }
    bool IsDone() const override { return updatesUntilDone != kNever && updates >= updatesUntilDone; }
    const ActionClassInfo* GetActionClassInfo() const override {
        static const ClassDescriptor descriptor = {kTypeCode, "Probe", nullptr, 0, nullptr};
        static const ActionClassInfo info = {0, &descriptor};
        return &info;
    }

    std::string name;
    int updatesUntilDone;
    bool waits;
    int updates;
    Handle<GameObjectReference> target;
    Handle<GameObject> setCurrent;     // made the current object at Start
    Handle<ActionSequence> child;      // run in the current context at Start
    Handle<ActionSequence> dropOnStart;  // released at Start
    Handle<ActionSequence> dropOnUpdate; // released at Update
    Handle<ActionSequence> resetOnStart; // reset (and released) at Start

private:
    void Log(char what) const {
        ProbeEvent event{name, what, 0, {}, 0};
        Handle<AppRoot> root = GetAppRoot(GetPool());
        if (root.IsValid() && root->timeManager.IsValid()) event.frame = root->timeManager->GetFrameCount();
        event.context = {GetContextOwnerId(), GetContextCurrentObjectId(), GetContextClockId()};
        Handle<GameObject> object = ResolveObject(target);
        event.resolved = object.IsValid() ? object->GetUniqueId() : 0;
        ProbeLog().push_back(event);
    }
};

// Appends an action of the class to the sequence.
template <class T>
Handle<T> Add(const Handle<ActionSequence>& sequence) {
    return Handle<T>(sequence->AddAction(T::kTypeCode));
}

// How often the probe started, and the frame it first started in (0: never).
inline size_t Starts(const std::string& probe) {
    size_t n = 0;
    for (const ProbeEvent& e : ProbeLog()) n += e.probe == probe && e.what == 'S';
    return n;
}
inline uint32_t FirstStart(const std::string& probe) {
    for (const ProbeEvent& e : ProbeLog())
        if (e.probe == probe && e.what == 'S') return e.frame;
    return 0;
}

// The play root (mode 2) of the player pool with a current scene.
class PlayHarness {
public:
    explicit PlayHarness(double stepSeconds = 0.1) : m_step(static_cast<uint64_t>(stepSeconds * 1e9)) {
        Now() = 1000000000ull;
        SetTimeSource(&ReadNow);
        ProbeAction::Register();
        ProbeLog().clear();
        root = GetPlayModeAppRoot(true);
        pool = root->GetPool();
        Handle<SceneAsset> asset = NewObject<SceneAsset>(pool);
        asset->Decode(nullptr, 0);
        root->sceneManager->SetScene(asset);
        scene = root->sceneManager->GetCurrentScene();
        if (!scene->variables.IsValid()) {
            scene->variables = NewObject<VariableDatabase>(pool);
            scene->variables->SetScope(VariableDatabase::kScopeScene);
        }
        if (!FindActionProcessor()) {
            scene->AddProcessor(Handle<ComponentProcessor>(NewObject<ActionProcessor>(pool)));
            scene->SortProcessors();
        }
    }
    ~PlayHarness() {
        scene = Handle<Scene>();
        root = Handle<AppRoot>();
        UnregisterAppRoot(pool);
        SetTimeSource(nullptr);
    }
    PlayHarness(const PlayHarness&) = delete;
    PlayHarness& operator=(const PlayHarness&) = delete;

    // One frame: time moves by the step, then the scene updates.
    void Frame() {
        Now() += m_step;
        scene->Update();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // One frame as the engine runs it: time moves, the root's jobs (asset
    // loads) step, then the scene manager updates the current scene and
    // makes a switch asked for during it. `scene` follows the switch.
    void RootFrame() {
        Now() += m_step;
        root->jobManager->Update();
        root->sceneManager->Update();
        scene = root->sceneManager->GetCurrentScene();
    }
    uint32_t FrameCount() const { return root->timeManager->GetFrameCount(); }

    Handle<GameObject> AddObject(uint64_t clockId = 0, const Handle<GameObject>& parent = {}) {
        Handle<GameObject> object = NewObject<GameObject>(pool);
        object->clockId = clockId;
        if (parent.IsValid()) {
            object->parent = parent;
            object->parentId = parent->uniqueId;
            parent->InsertChild(object, -1);
        }
        scene->AddObject(object);
        return object;
    }

    Handle<ActionSequence> NewSequence() { return NewObject<ActionSequence>(pool); }

    static Handle<ProbeAction> AddProbe(const Handle<ActionSequence>& sequence, const char* name,
                                        int updatesUntilDone = 0, bool waits = false) {
        Handle<ProbeAction> probe(sequence->AddAction(ProbeAction::kTypeCode));
        probe->name = name;
        probe->updatesUntilDone = updatesUntilDone;
        probe->waits = waits;
        return probe;
    }

    static Handle<WaitAction> AddWait(const Handle<ActionSequence>& sequence, double seconds) {
        Handle<WaitAction> wait(sequence->AddAction(WaitAction::kTypeCode));
        wait->seconds.Set(0, 0, sequence->GetPool(), seconds);
        return wait;
    }

    ActionMonitor& Monitor() const { return *root->actionMonitor; }
    InputManager& Input() const { return *root->inputManager; }
    TimeManager& Time() const { return *root->timeManager; }

    // The probe's events in order.
    static std::vector<ProbeEvent> EventsOf(const std::string& name) {
        std::vector<ProbeEvent> out;
        for (const ProbeEvent& e : ProbeLog())
            if (e.probe == name) out.push_back(e);
        return out;
    }

    Handle<AppRoot> root;
    Handle<Scene> scene;
    int32_t pool = 0;

private:
    static uint64_t& Now() {
        static uint64_t now = 0;
        return now;
    }
    static uint64_t ReadNow() { return Now(); }
    bool FindActionProcessor() const {
        const Scene::ProcessorList* phase = scene->GetPhaseProcessors(1);
        if (!phase) return false;
        for (const Handle<ComponentProcessor>& p : *phase)
            if (p.IsValid() && std::string(p->GetName()) == "ActionProcessor") return true;
        return false;
    }

    uint64_t m_step;
};

// Installs recording shell hooks while it lives and removes them after.
class RecordingHooks {
public:
    RecordingHooks() {
        Calls().clear();
        SetQuitHook(&OnQuit);
        SetOpenUrlHook(&OnOpenUrl);
        SetWindowModeHook(&OnWindowMode);
    }
    ~RecordingHooks() {
        SetQuitHook(nullptr);
        SetOpenUrlHook(nullptr);
        SetWindowModeHook(nullptr);
    }
    RecordingHooks(const RecordingHooks&) = delete;
    RecordingHooks& operator=(const RecordingHooks&) = delete;
    // "quit", "url:<text>", "window:<mode>", in call order.
    static std::vector<std::string>& Calls() {
        static std::vector<std::string> calls;
        return calls;
    }

private:
    static void OnQuit() { Calls().push_back("quit"); }
    static void OnOpenUrl(const char* url) { Calls().push_back(std::string("url:") + (url ? url : "(null)")); }
    static void OnWindowMode(int32_t mode) { Calls().push_back("window:" + std::to_string(mode)); }
};

// Platform services whose ads answer only when the test says.
class TestPlatform : public Platform {
public:
    void ShowAd(const char* name, void* userData, AdCallback callback) override {
        placements.push_back(name ? name : "");
        requests.push_back({userData, callback});
    }
    // Answers the oldest open request; false when none is open.
    bool Answer(int32_t result) {
        if (requests.empty()) return false;
        const Request request = requests.front();
        requests.erase(requests.begin());
        if (request.callback) request.callback(result, request.userData);
        return true;
    }

    struct Request {
        void* userData;
        AdCallback callback;
    };
    std::vector<Request> requests;
    std::vector<std::string> placements;
};

// Sets the sound device mode for the managers made while it lives (a play
// root's among them), and puts the earlier mode back after.
class SoundDeviceMode {
public:
    explicit SoundDeviceMode(SoundManager::DeviceMode mode) : m_old(SoundManager::GetDeviceMode()) {
        SoundManager::SetDeviceMode(mode);
    }
    ~SoundDeviceMode() { SoundManager::SetDeviceMode(m_old); }
    SoundDeviceMode(const SoundDeviceMode&) = delete;
    SoundDeviceMode& operator=(const SoundDeviceMode&) = delete;

private:
    SoundManager::DeviceMode m_old;
};

// A play root whose own sound manager has no device: nothing plays until
// the test mixes, so a voice ends exactly when the test has mixed it out.
class SoundPlayHarness : private SoundDeviceMode, public PlayHarness {
public:
    explicit SoundPlayHarness(double stepSeconds = 0.1)
        : SoundDeviceMode(SoundManager::DeviceMode::kNone), PlayHarness(stepSeconds) {}

    SoundManager& Sound() const { return *root->soundManager; }

    // A mono 16-bit 48 kHz sound of constant level, registered under the name.
    Handle<SoundAsset> Tone(const char* name, double seconds, float level = 0.5f) {
        const uint32_t frames = static_cast<uint32_t>(seconds * 48000.0);
        const uint32_t dataSize = frames * 2;
        std::vector<uint8_t> wav(44 + dataSize, 0);
        auto put32 = [&](size_t at, uint32_t v) { std::memcpy(wav.data() + at, &v, 4); };
        auto put16 = [&](size_t at, uint16_t v) { std::memcpy(wav.data() + at, &v, 2); };
        std::memcpy(wav.data(), "RIFF", 4);
        put32(4, 36 + dataSize);
        std::memcpy(wav.data() + 8, "WAVEfmt ", 8);
        put32(16, 16);
        put16(20, 1);
        put16(22, 1);
        put32(24, 48000);
        put32(28, 96000);
        put16(32, 2);
        put16(34, 16);
        std::memcpy(wav.data() + 36, "data", 4);
        put32(40, dataSize);
        const int16_t sample = static_cast<int16_t>(level * 32767.0f);
        for (uint32_t i = 0; i < frames; ++i) std::memcpy(wav.data() + 44 + 2 * i, &sample, 2);
        Handle<SoundAsset> sound = NewObject<SoundAsset>(pool);
        sound->SetName(name);
        uint8_t* bytes = AllocBytes(wav.size());
        std::memcpy(bytes, wav.data(), wav.size());
        sound->Decode(bytes, static_cast<uint32_t>(wav.size()));
        root->assetDatabase->Register(Handle<Asset>(sound), name);
        return sound;
    }

    // Plays the mix forward by that many seconds of sound.
    void Mix(double seconds) {
        int32_t frames = static_cast<int32_t>(seconds * 48000.0);
        std::vector<float> out(static_cast<size_t>(SoundManager::kMixFrames) * 2);
        while (frames > 0) {
            const int32_t n = frames < SoundManager::kMixFrames ? frames : SoundManager::kMixFrames;
            std::fill(out.begin(), out.end(), 0.0f);
            Sound().Mix(out.data(), n);
            frames -= n;
        }
    }
};

// Save slots in a temporary folder: the root gets a user-data storage and a
// save-game manager that writes there, under the project title given.
class SaveSlots {
public:
    explicit SaveSlots(PlayHarness& play, const char* title = "Title") : m_root(play.root) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/plslots-XXXXXX";
        if (mkdtemp(pattern.data())) m_folder = pattern;
        m_oldStorage = m_root->userStorage;
        m_oldManager = m_root->saveGameManager;
        m_root->userStorage = Handle<StorageInterface>(NewObject<GenericStorage>(play.pool));
        manager = NewObject<SaveGameManager>(play.pool);
        manager->SetFolder(m_folder);
        m_root->saveGameManager = manager;
        m_root->project->SetTitle(title);
    }
    ~SaveSlots() {
        m_root->saveGameManager = m_oldManager;
        m_root->userStorage = m_oldStorage;
        std::error_code ignored;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
    }
    SaveSlots(const SaveSlots&) = delete;
    SaveSlots& operator=(const SaveSlots&) = delete;

    std::string Path(int32_t slot) const { return manager->SlotFileName(slot)->Str(); }
    bool Exists(int32_t slot) const {
        std::error_code ignored;
        return std::filesystem::exists(Path(slot), ignored);
    }
    const std::string& Folder() const { return m_folder; }

    Handle<SaveGameManager> manager;

private:
    std::string m_folder;
    Handle<AppRoot> m_root;
    Handle<StorageInterface> m_oldStorage;
    Handle<SaveGameManager> m_oldManager;
};

} // namespace PL::test
