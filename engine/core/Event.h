#pragma once
#include <cstdint>

#include "engine/core/FourCC.h"
#include "engine/core/Object.h"

namespace PL {

// A four-character event type widened without sign extension; other types
// are object ids (a private channel for one object).
constexpr int64_t EventTypeOf(uint32_t code) { return static_cast<int64_t>(code); }

class Event : public Object {
public:
    virtual int64_t GetType() const = 0;
};

} // namespace PL
