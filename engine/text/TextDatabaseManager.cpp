#include "engine/text/TextDatabaseManager.h"

namespace PL {

void TextDatabaseManager::Init() { m_currentName = StringObject::Create(GetPool(), "Default"); }

Handle<TextDatabase> TextDatabaseManager::GetCurrent() const {
    auto it = m_databases.find(m_currentName);
    return it == m_databases.end() ? Handle<TextDatabase>() : it->second;
}

} // namespace PL
