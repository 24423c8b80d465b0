#pragma once
#include <cstdint>
#include <string>

#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

class SnippetAsset;

// Links an object to the snippet file it was placed from. Not shown in the
// inspector and not exported.
class SnippetComponent : public ComponentOf<SnippetComponent> {
public:
    static constexpr uint32_t kTypeCode = FourCC("SNIP");
    static constexpr uint32_t kPathTag = FourCC("SAPI");

    void Init() override;
    static const ClassDescriptor* GetClassDescriptor() { return nullptr; }
    // Nothing when exporting; else 'SNIP' {source id} with 'SAPI' {path}.
    int32_t Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const override;
    // A 'SNIP' shorter than its 8 bytes leaves the source id 0; the path is
    // still read and its snippet loaded at once.
    void Read(const Handle<Archive>& archive, int32_t chunk) override;

    // Doubled slashes become single ones; anything after the first ".snip"
    // is dropped.
    static std::string NormalizePath(std::string path);

    // The object's unique id inside the snippet file.
    uint64_t sourceId;
    Handle<SnippetAsset> snippet;
};

} // namespace PL
