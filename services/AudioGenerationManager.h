#pragma once
#include "engine/core/Object.h"

namespace PL {

// Service of the root for text-to-speech voices and speech. Created with empty
// containers and handles; its late callbacks test HasAppRoot before they
// touch another service.
class AudioGenerationManager : public Object {
public:
    void Init() override;
};

} // namespace PL
