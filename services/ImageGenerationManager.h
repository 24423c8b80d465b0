#pragma once
#include "engine/core/Object.h"

namespace PL {

// Service of the root for image generation requests. Created with empty
// containers and handles; its late callbacks test HasAppRoot before they
// touch another service.
class ImageGenerationManager : public Object {
public:
    void Init() override;
};

} // namespace PL
