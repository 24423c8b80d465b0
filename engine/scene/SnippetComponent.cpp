/*
 * Carries an object's snippet link through an archive: the path is written as a child of the
 * source id's chunk, and reading turns it back into an asset through the root's database.
 */
#include "engine/scene/SnippetComponent.h"

#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/SnippetAsset.h"

namespace PL {

void SnippetComponent::Init() {
    GameComponent::Init();
    sourceId = 0;
}

int32_t SnippetComponent::Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const {
    if (exportFlag || !archive.IsValid()) return -1;
    const int32_t chunk = archive->AddChunk(kTypeCode, parentChunk, &sourceId, sizeof(sourceId), true);
    if (snippet.IsValid()) WriteCStringChunk(archive, kPathTag, snippet->GetName(), chunk);
    return chunk;
}

void SnippetComponent::Read(const Handle<Archive>& archive, int32_t chunk) {
    // An empty chunk ends the read before its path is looked at.
    if (!archive.IsValid() || archive->GetChunkSize(chunk) == 0) return;
    archive->ReadChunkValue(chunk, &sourceId);
    const std::string path = NormalizePath(std::string(archive->GetChunkText(archive->FindChild(kPathTag, chunk))));
    // The source id read above stays even when no snippet can be looked up.
    if (path.empty() || !HasAppRoot(GetPool())) return;
    Handle<AppRoot> root = GetAppRoot(GetPool());
    if (root->assetDatabase.IsValid()) snippet = root->assetDatabase->FindOrCreate<SnippetAsset>(path.c_str(), true);
}

std::string SnippetComponent::NormalizePath(std::string path) {
    // Searching again from the same place shrinks longer runs too: "a///b" becomes "a//b", then
    // "a/b".
    for (size_t at = path.find("//"); at != std::string::npos; at = path.find("//", at)) path.erase(at, 1);
    const size_t extension = path.find(".snip");
    // Keeps the 5 characters of ".snip": "a.snip.bak" becomes "a.snip".
    if (extension != std::string::npos) path.resize(extension + 5);
    return path;
}

} // namespace PL
