#pragma once
#include <cstdint>

#include "engine/core/Handle.h"

namespace PL {

// The one kind of object a scene holds. Its unique id is its identity in
// files and references; object ids last one run only.
class GameObject : public Object {
public:
    void Init() override { m_uniqueId = NewUniqueId(); }

    uint64_t GetUniqueId() const { return m_uniqueId; }
    void SetUniqueId(uint64_t id) { m_uniqueId = id; }

private:
    uint64_t m_uniqueId;
};

} // namespace PL
