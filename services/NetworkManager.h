#pragma once
#include "engine/core/Object.h"

namespace PL {

// Service of the root for HTTP requests of the root, stepped as jobs. Created with empty
// containers and handles; its late callbacks test HasAppRoot before they
// touch another service.
class NetworkManager : public Object {
public:
    void Init() override;
};

} // namespace PL
