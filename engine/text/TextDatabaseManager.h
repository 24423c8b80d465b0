#pragma once
#include <map>

#include "engine/core/Handle.h"
#include "engine/core/StringObject.h"

namespace PL {

class TextDatabase : public Object {};

// Owns the text databases by name and knows the current one.
class TextDatabaseManager : public Object {
public:
    void Init() override;
    Handle<TextDatabase> GetCurrent() const;
    const Handle<StringObject>& GetCurrentName() const { return m_currentName; }

private:
    std::map<Handle<StringObject>, Handle<TextDatabase>, StringObjectLess> m_databases;
    Handle<StringObject> m_currentName;
};

} // namespace PL
