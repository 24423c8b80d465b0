#pragma once
// The last steps of every scene-add command, once its object is in the scene.
#include "engine/core/AppRoot.h"
#include "engine/core/Handle.h"

namespace PL {

class GameObject;

// The object becomes the whole selection.
void SelectOnly(const Handle<AppRoot>& root, const Handle<GameObject>& object);
// The create checkpoint and the document hook: the editor root only.
void RecordCreated(const Handle<AppRoot>& root, const Handle<GameObject>& object, const char* label);

} // namespace PL
