#pragma once

#include <string>

#include "engine/core/Handle.h"
#include "engine/core/StringObject.h"

namespace PL {

// Save-game slots; shared between the editor root and a play-mode root.
class SaveGameManager : public Object {
public:
    const Handle<StringObject>& GetPrefix() const { return m_prefix; }
    // Where save games are stored, ending in "/".
    void SetFolder(const std::string& folder) { m_folder = folder; }
    const std::string& GetFolder() const { return m_folder; }

private:
    Handle<StringObject> m_prefix;
    std::string m_folder;
};

} // namespace PL
