#pragma once
#include <cstdint>

#include "engine/core/FourCC.h"
#include "engine/media/AssetImportSettings.h"

namespace PL {

// Per-image options: a mip chain for smooth scaling, and removal of the dark
// fringes that filtering pulls in from transparent pixels.
class ImageAssetImportSettings : public AssetImportSettings {
public:
    static constexpr uint32_t kTypeCode = FourCC("IAIS");
    static constexpr uint32_t kSmoothScalingCode = FourCC("SCAL");
    static constexpr uint32_t kRemoveAlphaFringingCode = FourCC("DIAL");

    static Object* Factory(int32_t pool);
    static const ClassDescriptor* GetClassDescriptor();

    void Init() override;
    const ClassDescriptor* GetDescriptor() const override { return GetClassDescriptor(); }
    // The asset must be an image.
    void Apply(const Handle<Asset>& asset) override;
    void Write(const Handle<Archive>& archive, int32_t parent) override;
    bool Read(const Handle<Archive>& archive, int32_t chunk) override;

    bool smoothScaling = false;
    bool removeAlphaFringing = false;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;
};

} // namespace PL
