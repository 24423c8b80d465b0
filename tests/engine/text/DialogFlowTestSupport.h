#pragma once
// Dialog flows in a play root: a readable dump of the parsed blocks, and
// scripts given as text assets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/AppRoot.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/TextAsset.h"
#include "engine/text/DialogFlowComponent.h"

namespace PLTest {

// One line per block: "#i ::passage [action] "text" {a=b} (v op w -> t) <text|target> stop".
inline std::string DumpBlocks(const PL::DialogFlowComponent& dialog) {
    auto s = [](const PL::Handle<PL::StringObject>& h) { return h.IsValid() ? h->Str() : std::string("?"); };
    std::string out;
    for (int32_t i = 0; i < dialog.GetBlockCount(); ++i) {
        const PL::DialogFlowComponent::DialogBlock* b = dialog.GetBlock(i);
        out += "#" + std::to_string(i);
        if (b->passageName.IsValid()) out += " ::" + b->passageName->Str();
        if (b->actionName.IsValid()) out += " [" + b->actionName->Str() + "]";
        out += " \"" + s(b->text) + "\"";
        for (const auto& a : b->assignments) out += " {" + s(a.first) + "=" + s(a.second) + "}";
        for (const auto& j : b->jumps) {
            if (j.variable->Length() == 0 && j.value->Length() == 0)
                out += " (-> " + s(j.target) + ")";
            else
                out += " (" + s(j.variable) + " " + std::to_string(j.op) + " " + s(j.value) + " -> " + s(j.target) + ")";
        }
        for (const auto& c : b->choices) out += " <" + s(c.second) + "|" + s(c.first) + ">";
        if (b->stop) out += " stop";
        out += "\n";
    }
    return out;
}

// A loaded text asset registered under the name in the root's database.
inline PL::Handle<PL::TextAsset> ScriptAsset(const PL::Handle<PL::AppRoot>& root, const char* name,
                                             const std::string& text) {
    PL::Handle<PL::TextAsset> asset = root->assetDatabase->FindOrAdd<PL::TextAsset>(name);
    uint8_t* bytes = text.empty() ? nullptr : PL::AllocBytes(text.size());
    if (bytes) std::memcpy(bytes, text.data(), text.size());
    if (asset->Decode(bytes, static_cast<uint32_t>(text.size())) == PL::Asset::kCallerFrees && bytes)
        PL::FreeBytes(bytes);
    return asset;
}

// Replaces the asset's text and announces the reload as the loader does.
inline void ReloadScript(const PL::Handle<PL::AppRoot>& root, const PL::Handle<PL::TextAsset>& asset,
                         const std::string& text) {
    asset->SetText(PL::StringObject::CreateFromString(asset->GetPool(), text));
    root->assetDatabase->PostAssetChanged(PL::Handle<PL::Asset>(asset));
    root->eventManager->ProcessEvents();
}

} // namespace PLTest
