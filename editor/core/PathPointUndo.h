#pragma once
#include "engine/core/Handle.h"

namespace PL {

class GameObject;

// Records a path point object made on the stage as one undoable creation on
// the editor root's undo list. Installed as the path component's recorder.
void RecordPathPointCreation(const Handle<GameObject>& object, const char* label);

} // namespace PL
