#include "engine/scene/SnippetProcessor.h"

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

void SnippetProcessor::RefreshAll(const Handle<Scene>& scene) {
    SnippetSet snippets;
    CollectSnippets(snippets);
    for (const Handle<SnippetAsset>& snippet : snippets) snippet->RefreshInstances(scene);
}

} // namespace PL
