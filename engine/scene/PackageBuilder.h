#pragma once
#include <cstdint>

#include "engine/core/Handle.h"

namespace PL {

// Builds the game package. Image export reads the texture-size limit here.
class PackageBuilder : public Object {
public:
    void Init() override { state = 0; }

    uint32_t state = 0;
    bool exporting = false;
    bool limitTextureSize = false;
    int32_t maxTextureSize = 0;
};

} // namespace PL
