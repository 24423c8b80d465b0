#pragma once
#include <cstdint>

#include "engine/core/Fields.h"
#include "engine/core/Handle.h"

namespace PL {

class Archive;
class Asset;

// How one asset is prepared after decoding; the project keeps one per asset
// name and the decoder applies it before the asset decodes.
class AssetImportSettings : public DescribableObject {
public:
    virtual void Apply(const Handle<Asset>& asset) = 0;
    virtual void Write(const Handle<Archive>& archive, int32_t parent) = 0;
    virtual bool Read(const Handle<Archive>& archive, int32_t chunk) = 0;
};

} // namespace PL
