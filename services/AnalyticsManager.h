#pragma once
#include "engine/core/Object.h"

namespace PL {

// Service of the root for usage statistics, sent only when the project allows them. Created with empty
// containers and handles; its late callbacks test HasAppRoot before they
// touch another service.
class AnalyticsManager : public Object {
public:
    void Init() override;
};

} // namespace PL
