#pragma once
// Lists filled from comma-separated text files of the project, and kept linked
// to them. This sits above the scene: a cell naming a variable is looked up
// from the owner object outward, and a re-import finds the owner in the
// current scene.
#include <cstdint>

#include "engine/actions/ListReference.h"
#include "engine/core/EventManager.h"
#include "engine/variables/ListDatabase.h"

namespace PL {

// Re-imports a linked list when its text file is reloaded, unless it holds
// unsaved edits; filed under the object id of the list's current source text.
class ListDatabase::TextUpdatedEventReceiver : public EventManager::EventReceiver {
public:
    int64_t GetEventType() const override;
    void OnEvent(const Handle<Event>& event) override;

    // The list's owner object in the current scene; none for a scene's or
    // the project's list.
    Handle<GameObject> ResolveOwner() const;

    ListReference listReference; // names the list's database
    uint64_t listKey = 0;
};

// Installs what the lists and the scene manager need from here: linking the
// lists a file read names, and filing a scene's list receivers again once
// that scene is current.
void InstallListTextLinks();

} // namespace PL
