#pragma once
#include "engine/core/Object.h"

namespace PL {

// Service of the root for action lists generated from plain language. Created with empty
// containers and handles; its late callbacks test HasAppRoot before they
// touch another service.
class ActionGenerationManager : public Object {
public:
    void Init() override;
};

} // namespace PL
