#include "engine/scene/SnippetProcessor.h"

#include <algorithm>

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

void SnippetProcessor::RefreshAll(const Handle<Scene>& scene, std::vector<RebuiltCopy>* differed) {
    SnippetSet snippets;
    CollectSnippets(snippets);
    std::vector<int64_t> asRead;
    if (differed && scene.IsValid()) {
        for (const Handle<GameObject>& object : scene->GetObjects()) asRead.push_back(object.GetId());
        std::sort(asRead.begin(), asRead.end());
    }
    for (const Handle<SnippetAsset>& snippet : snippets)
        snippet->RefreshInstances(scene, Handle<GameObject>(), differed, differed ? &asRead : nullptr);
}

} // namespace PL
