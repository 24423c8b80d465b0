#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

class SnippetProcessor : public ComponentProcessor {
public:
    void Process() override {}
    // Rebuilds every snippet instance of the scene from its snippet asset.
    void RefreshInstances() {}
    int32_t GetPhase() const override { return 1; }
    int32_t GetComponentType() const override { return static_cast<int32_t>(FourCC("SNIP")); }
    const char* GetName() const override { return "SnippetProcessor"; }
    int32_t GetPriority() const override { return 100; }
};

} // namespace PL
