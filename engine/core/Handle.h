#pragma once
#include <utility>

#include "engine/core/Object.h"

namespace PL {

// Strong handle: holds one reference and the object's id. Valid only while
// the ObjectTable still holds that id.
class HandleBase {
public:
    HandleBase() : m_id(kEmptyId), m_object(nullptr) {}
    explicit HandleBase(Object* object) : m_id(kEmptyId), m_object(object) {
        if (m_object) {
            m_id = m_object->GetId();
            m_object->AddRef();
        }
    }
    HandleBase(const HandleBase& other) : m_id(other.m_id), m_object(nullptr) {
        if (other.IsValid()) {
            m_object = other.m_object;
            m_object->AddRef();
        }
    }
    HandleBase(HandleBase&& other) noexcept : m_id(other.m_id), m_object(other.m_object) {
        other.m_object = nullptr;
    }
    virtual ~HandleBase() { Reset(); }

    HandleBase& operator=(const HandleBase& other) {
        if (this == &other) return *this;
        Object* keep = other.IsValid() ? other.m_object : nullptr;
        if (keep) keep->AddRef(); // before releasing ours: they may be the same object
        Reset();
        m_id = other.m_id;
        m_object = keep;
        return *this;
    }
    HandleBase& operator=(HandleBase&& other) noexcept {
        if (this == &other) return *this;
        Reset();
        m_id = other.m_id;
        m_object = other.m_object;
        other.m_object = nullptr;
        return *this;
    }

    bool IsValid() const { return m_object != nullptr && ObjectTable::Instance().IsValidId(m_id); }
    void Reset() {
        if (m_object) {
            Object* o = m_object;
            m_object = nullptr;
            o->Release();
        }
    }
    Object* Get() const { return m_object; }
    int64_t GetId() const { return m_id; }
    bool operator==(const HandleBase& other) const { return m_id == other.m_id; }
    bool operator!=(const HandleBase& other) const { return m_id != other.m_id; }

protected:
    int64_t m_id;
    Object* m_object;
};

template <class T>
class Handle : public HandleBase {
public:
    Handle() = default;
    Handle(T* object) : HandleBase(AsObject(object)) {}
    Handle(const Handle& other) = default;
    Handle(Handle&& other) noexcept = default;
    // Converting copy: no type check; the caller knows the class. An invalid
    // source gives an empty handle (id -1).
    template <class U>
    Handle(const Handle<U>& other) {
        if (other.IsValid()) HandleBase::operator=(HandleBase(other.Get()));
    }
    Handle& operator=(const Handle& other) = default;
    Handle& operator=(Handle&& other) noexcept = default;
    ~Handle() override = default;

    T* Get() const { return static_cast<T*>(m_object); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return IsValid(); }

private:
    static Object* AsObject(T* object) { return object; }
};

// The creation idiom: zero-filled storage, constructor, registration in the
// creator's pool, Init, then the first handle.
template <class T, class... Args>
Handle<T> NewObject(int32_t pool, Args&&... args) {
    T* object = new T(std::forward<Args>(args)...);
    ObjectTable::Instance().Register(object, pool);
    Handle<T> handle(object);
    object->Init();
    return handle;
}

} // namespace PL
