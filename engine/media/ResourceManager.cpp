/*
 * Keeps one owning list of resources, searched in order by lower-cased name; a miss makes the
 * resource through the subclass's New, and Get also loads it.
 */
#include "engine/media/ResourceManager.h"

namespace PL {

std::string LowerAscii(const char* name) {
    std::string s = name ? name : "";
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

Resource* ResourceManager::Find(const char* name) const {
    const std::string lower = LowerAscii(name);
    for (Resource* r : m_resources)
        if (r->GetName() == lower) return r;
    return nullptr;
}

Resource* ResourceManager::Create(const char* name) {
    if (Resource* found = ResourceManager::Find(name)) return found;
    Resource* r = New(LowerAscii(name));
    Add(r);
    return r;
}

Resource* ResourceManager::Get(const char* name) {
    // Load runs only for what Get itself creates: a name first made through Create comes back as
    // it is.
    if (Resource* found = ResourceManager::Find(name)) return found;
    Resource* r = ResourceManager::Create(name);
    r->Load();
    return r;
}

void ResourceManager::ReleaseAll() {
    for (Resource* r : m_resources) delete r;
    m_resources.clear();
}

} // namespace PL
