#pragma once
#include <set>

#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

class Scene;
class SnippetAsset;

// Keeps placed snippets in step with their files: a snippet that was
// (re)loaded has its instances in the current scene rebuilt.
class SnippetProcessor : public ComponentProcessor {
public:
    struct AssetLess {
        bool operator()(const Handle<SnippetAsset>& a, const Handle<SnippetAsset>& b) const {
            return static_cast<uint64_t>(a.GetId()) < static_cast<uint64_t>(b.GetId());
        }
    };
    using SnippetSet = std::set<Handle<SnippetAsset>, AssetLess>;

    void Process() override;
    int32_t GetPhase() const override { return 1; }
    int32_t GetComponentType() const override { return static_cast<int32_t>(FourCC("SNIP")); }
    const char* GetName() const override { return "SnippetProcessor"; }
    int32_t GetPriority() const override { return 100; }

    // Each snippet asset of the entries once.
    void CollectSnippets(SnippetSet& out) const;
    // Refreshes every snippet's instances in the scene, changed or not.
    void RefreshAll(const Handle<Scene>& scene);
};

} // namespace PL
