#pragma once
#include <vector>

#include "engine/core/Handle.h"

namespace PL {

class GameObject;
class InputManager;

// The first valid object of the list that may receive clicks and has a
// Clickable, Draggable or Button component; empty when none. Objects with
// other components only neither count nor hide those beneath them.
Handle<GameObject> FindInteractiveObject(const std::vector<Handle<GameObject>>& objects, const InputManager& input);

} // namespace PL
