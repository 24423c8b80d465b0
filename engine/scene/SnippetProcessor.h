#pragma once
#include <set>
#include <vector>

#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

class Scene;
class SnippetAsset;
struct RebuiltCopy;

// Keeps placed snippets in step with their files: a snippet that was
// (re)loaded has its instances in the current scene rebuilt.
class SnippetProcessor : public ProcessorOf<SnippetProcessor> {
public:
    static constexpr ProcessorInfo kInfo = {"SnippetProcessor", 1, FourCC("SNIP")};
    struct AssetLess {
        bool operator()(const Handle<SnippetAsset>& a, const Handle<SnippetAsset>& b) const {
            return static_cast<uint64_t>(a.GetId()) < static_cast<uint64_t>(b.GetId());
        }
    };
    using SnippetSet = std::set<Handle<SnippetAsset>, AssetLess>;

    void Process() override;

    // Each snippet asset of the entries once.
    void CollectSnippets(SnippetSet& out) const;
    // Refreshes every snippet's instances in the scene, changed or not, so
    // that a copy inside another follows its own snippet. With
    // a list, adds each copy the scene held that was rebuilt from other
    // content than its snippet's (one holding objects an earlier rebuild of
    // the pass made holds that snippet's content, not the scene's).
    void RefreshAll(const Handle<Scene>& scene, std::vector<RebuiltCopy>* differed = nullptr);
};

} // namespace PL
