#pragma once
// What the editor benchmarks start from: a fresh editor root with an empty
// current scene, and a text database of chapters read as a file.
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/AppRoot.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/TextAsset.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "engine/text/TextDatabase.h"
#include "engine/text/TextDatabaseManager.h"

namespace PL::bench {

inline Handle<AppRoot> FreshEditorRoot() {
    UnregisterAppRoot(GetPlayerPool());
    UnregisterAppRoot(0);
    Handle<AppRoot> root = GetEditorAppRoot(true);
    Handle<SceneAsset> asset = NewObject<SceneAsset>(0);
    asset->Decode(nullptr, 0);
    root->sceneManager->SetScene(asset);
    return root;
}

// 100 folders "Chapter f" of keys line_f_k, k from firstKey below
// keysPerChapter, as a grown game's texts are kept, loaded into "Default".
inline Handle<TextDatabase> LoadChapters(const Handle<AppRoot>& root, int32_t keysPerChapter, int32_t firstKey) {
    std::string text;
    for (int32_t f = 0; f < 100; ++f) {
        text += "### Chapter " + std::to_string(f) + "\n";
        for (int32_t k = firstKey; k < keysPerChapter; ++k)
            text += "line_" + std::to_string(f) + "_" + std::to_string(k) + "=Some words of the story, about this long.\n";
    }
    Handle<TextAsset> file = root->assetDatabase->FindOrCreateTextAsset("Text Database.txt");
    uint8_t* bytes = AllocBytes(text.size());
    std::memcpy(bytes, text.data(), text.size());
    if (file->Decode(bytes, static_cast<uint32_t>(text.size())) == Asset::kCallerFrees) FreeBytes(bytes);
    Handle<TextDatabase> defaults = root->textDatabaseManager->GetDatabase("Default");
    defaults->Load(file);
    return defaults;
}

} // namespace PL::bench
