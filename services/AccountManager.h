#pragma once
#include "engine/core/Object.h"

namespace PL {

// Service of the root for the author's log-in and credit balance. Created with empty
// containers and handles; its late callbacks test HasAppRoot before they
// touch another service.
class AccountManager : public Object {
public:
    void Init() override;
};

} // namespace PL
