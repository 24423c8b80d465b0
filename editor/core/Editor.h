#pragma once
#include "engine/scene/InputManager.h"

namespace PL {

// The stage editor of the editor root; it hears the root's input.
class Editor : public InputManager::InputEventReceiver {
public:
    void Init() override {}
};

// The play root's debug manager; it reaches the editor that started play.
class DebugManager : public Object {
public:
    void Init() override;

    Handle<Editor> editor;
};

// Lets the roots make the editor's services and the online services.
// Called once at start-up, before the first root is made.
void InstallEditorServiceFactories();

} // namespace PL
