#pragma once
#include "engine/core/EventManager.h"
#include "engine/scene/InputManager.h"

namespace PL {

// The stage editor of the editor root; it hears the root's input.
class Editor : public InputManager::InputEventReceiver {
public:
    void Init() override {}
    // The stage editor's work of one engine frame.
    void Update() {}
    // True once while a single-frame step of a paused game is pending.
    bool ConsumeStepFrame() {
        const bool step = stepFrame != 0;
        stepFrame = 0;
        return step;
    }

    uint8_t paused = 0;
    uint8_t stepFrame = 0;
};

// The play root's debug manager; it reaches the editor that started play and
// tells the host when the running game switches scenes.
class DebugManager : public Object {
public:
    class DebugSceneChangedEvent : public EventManager::EventReceiver {
    public:
        int64_t GetEventType() const override;
        void OnEvent(const Handle<Event>& event) override;
        void Shutdown() override { ownerId = kEmptyId; }

        // By id: a handle would keep the manager and its receiver alive in a
        // cycle after the root goes.
        int64_t ownerId = kEmptyId;
    };

    void Init() override;
    void Shutdown() override;
    void OnSceneChanged();

    Handle<Editor> editor;
    Handle<DebugSceneChangedEvent> receiver;
    Handle<EventManager> events;
};

// Lets the roots make the editor's services and the online services, and
// installs the engine entry's editor hooks (update, pause gate).
// Called once at start-up, before the first root is made.
void InstallEditorServiceFactories();

} // namespace PL
