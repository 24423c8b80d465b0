#pragma once
#include <cstdint>

#include "engine/core/Handle.h"

namespace PL {

// The lists of one scope: named tables of numbers.
class ListDatabase : public Object {
public:
    enum Scope : int32_t { kScopeScene = 0, kScopeProject = 1, kScopeObject = 3 };

    int32_t GetScope() const { return m_scope; }
    void SetScope(int32_t scope) { m_scope = scope; }

private:
    int32_t m_scope = 0;
};

} // namespace PL
