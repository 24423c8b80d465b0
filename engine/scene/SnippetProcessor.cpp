#include "engine/scene/SnippetProcessor.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/scene/SnippetAsset.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SnippetComponent.h"

namespace PL {

void SnippetProcessor::CollectSnippets(SnippetSet& out) const {
    for (const ComponentEntry& entry : GetEntries()) {
        auto* link = entry.component.IsValid() ? dynamic_cast<SnippetComponent*>(entry.component.Get()) : nullptr;
        if (link && link->snippet.IsValid()) out.insert(link->snippet);
    }
}

void SnippetProcessor::Process() {
    SnippetSet snippets;
    CollectSnippets(snippets);
    if (snippets.empty()) return;
    Handle<Scene> scene = GetCurrentScene(GetPool());
    for (const Handle<SnippetAsset>& snippet : snippets)
        if (snippet->NeedsRefresh()) snippet->RefreshInstances(scene);
}

namespace {
bool Places(const SnippetAsset& outer, const SnippetAsset& inner) {
    const std::vector<std::string>& links = outer.GetLinkedSnippets();
    return std::any_of(links.begin(), links.end(), [&](const std::string& path) { return inner.IsThis(path); });
}
} // namespace

void SnippetProcessor::RefreshAll(const Handle<Scene>& scene, std::vector<RebuiltCopy>* differed) {
    SnippetSet snippets;
    CollectSnippets(snippets);
    std::vector<int64_t> asRead;
    if (differed && scene.IsValid()) {
        for (const Handle<GameObject>& object : scene->GetObjects()) asRead.push_back(object.GetId());
        std::sort(asRead.begin(), asRead.end());
    }
    // Each snippet after those it places copies of, so that a copy inside
    // another is compared as the scene holds it (the files refuse a cycle).
    std::vector<Handle<SnippetAsset>> order;
    std::set<const SnippetAsset*> seen;
    std::function<void(const Handle<SnippetAsset>&)> visit = [&](const Handle<SnippetAsset>& snippet) {
        if (!seen.insert(snippet.Get()).second) return;
        for (const Handle<SnippetAsset>& inner : snippets)
            if (inner != snippet && Places(*snippet, *inner)) visit(inner);
        order.push_back(snippet);
    };
    for (const Handle<SnippetAsset>& snippet : snippets) visit(snippet);
    for (const Handle<SnippetAsset>& snippet : order)
        snippet->RefreshInstances(scene, Handle<GameObject>(), differed, differed ? &asRead : nullptr);
    // An outer copy was rebuilt with the inner copies its own file holds,
    // which their snippets may have changed since: they follow those again,
    // outermost first.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const bool placed = std::any_of(order.begin(), order.end(), [&](const Handle<SnippetAsset>& outer) {
            return outer != *it && Places(*outer, **it);
        });
        if (placed) (*it)->RefreshInstances(scene);
    }
}

} // namespace PL
