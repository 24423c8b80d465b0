#pragma once

#include "engine/core/Handle.h"
#include "engine/core/StringObject.h"

namespace PL {

// Save-game slots; shared between the editor root and a play-mode root.
class SaveGameManager : public Object {
public:
    const Handle<StringObject>& GetPrefix() const { return m_prefix; }

private:
    Handle<StringObject> m_prefix;
};

} // namespace PL
