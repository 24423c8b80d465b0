#pragma once
#include "engine/core/Object.h"

namespace PL {

// Service of the root for translation of text databases. Created with empty
// containers and handles; its late callbacks test HasAppRoot before they
// touch another service.
class TranslationGenerationManager : public Object {
public:
    void Init() override;
};

} // namespace PL
