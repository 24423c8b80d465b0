#pragma once
// Process-wide caches of named GPU resources (render programs, textures).
// Names are matched without regard to ASCII case.
#include <string>
#include <vector>

namespace PL {

class Resource {
public:
    explicit Resource(std::string name) : m_name(std::move(name)) {}
    virtual ~Resource() = default;
    virtual void Load() {}
    const std::string& GetName() const { return m_name; }

protected:
    std::string m_name; // lower case, fixed at creation
};

class ResourceManager {
public:
    ResourceManager() = default;
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;
    virtual ~ResourceManager() { ReleaseAll(); }

    // Found, or created and loaded; returned even when loading failed.
    virtual Resource* Get(const char* name);
    virtual Resource* Find(const char* name) const;
    // Found, or created without loading.
    virtual Resource* Create(const char* name);
    virtual Resource* New(const std::string& name) = 0;

    // Deletes every resource; their destructors release the GPU objects.
    void ReleaseAll();
    const std::vector<Resource*>& GetResources() const { return m_resources; }

protected:
    void Add(Resource* resource) { m_resources.push_back(resource); }

    std::vector<Resource*> m_resources;
};

std::string LowerAscii(const char* name);

template <class T>
class TypedResourceManagerBase : public ResourceManager {
public:
    T* Get(const char* name) override { return static_cast<T*>(ResourceManager::Get(name)); }
    T* Find(const char* name) const override { return static_cast<T*>(ResourceManager::Find(name)); }
    T* Create(const char* name) override { return static_cast<T*>(ResourceManager::Create(name)); }
    Resource* New(const std::string& name) override { return new T(name); }
};

template <class T>
class TypedResourceManager : public TypedResourceManagerBase<T> {};

} // namespace PL
