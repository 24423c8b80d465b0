#pragma once
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

class BoundsEditorProcessor : public ComponentProcessor {
public:
    static Handle<BoundsEditorProcessor> Create(int32_t pool) { return NewObject<BoundsEditorProcessor>(pool); }
    void Process() override {}
    int32_t GetPhase() const override { return 3; }
    int32_t GetComponentType() const override { return static_cast<int32_t>(FourCC("RBND")); }
    const char* GetName() const override { return "BoundsEditorProcessor"; }
    int32_t GetPriority() const override { return 100; }
};

} // namespace PL
