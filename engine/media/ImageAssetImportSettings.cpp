/*
 * Holds two on/off image options and moves them between property fields, archive chunks and a live
 * image. WriteFields and ReadField exchange them by index, Write and Read store them as one-byte
 * children of a group chunk, and Apply copies them onto an ImageAsset without rebuilding anything
 * itself.
 */
#include "engine/media/ImageAssetImportSettings.h"

#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/media/ImageAsset.h"

namespace PL {

namespace {

const FieldDescriptor kFields[] = {
    {ImageAssetImportSettings::kSmoothScalingCode, "Smooth Scaling", FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0,
     0.0f, 0.0f, 0.0f},
    {ImageAssetImportSettings::kRemoveAlphaFringingCode, "Remove Alpha Fringing", FieldKind::BOOLEAN, nullptr, 0, 0,
     nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};

// The 2 counts the entries of kFields, so a new option changes both, along with the indices in
// WriteFields and ReadField.
const ClassDescriptor kDescriptor = {ImageAssetImportSettings::kTypeCode, "Image Import Settings",
                                     "Import settings for image files.", 2, kFields};

} // namespace

Object* ImageAssetImportSettings::Factory(int32_t pool) { return CreateByIdiom<ImageAssetImportSettings>(pool); }

const ClassDescriptor* ImageAssetImportSettings::GetClassDescriptor() { return &kDescriptor; }

void ImageAssetImportSettings::Init() {
    smoothScaling = false;
    removeAlphaFringing = false;
    AssetImportSettings::Init();
}

// Slots follow the order of kFields: 0 is smooth scaling, 1 is fringe removal.
void ImageAssetImportSettings::WriteFields(FieldValue* values) {
    values[0].value.b = smoothScaling ? 1 : 0;
    values[1].value.b = removeAlphaFringing ? 1 : 0;
}

void ImageAssetImportSettings::ReadField(int32_t index, const FieldValue& value) {
    if (index == 0) smoothScaling = value.value.b != 0;
    if (index == 1) removeAlphaFringing = value.value.b != 0;
}

void ImageAssetImportSettings::Apply(const Handle<Asset>& asset) {
    auto* image = dynamic_cast<ImageAsset*>(asset.Get());
    if (!asset.IsValid() || !image) return;
    // Applying an unchanged value must not mark the levels stale again, so the flag is raised only
    // on a real switch.
    if (image->GetBuildMips() != smoothScaling) {
        image->SetBuildMips(smoothScaling);
        image->SetLevelsStale(true);
    }
    image->SetRemoveAlphaFringing(removeAlphaFringing);
}

void ImageAssetImportSettings::Write(const Handle<Archive>& archive, int32_t parent) {
    if (!archive.IsValid()) return;
    const uint8_t zero = 0;
    const uint8_t scale = smoothScaling ? 1 : 0;
    const uint8_t fringe = removeAlphaFringing ? 1 : 0;
    // The group's own payload is a single zero byte; its index becomes the parent of both values.
    const int32_t chunk = archive->AddChunk(kTypeCode, parent, &zero, 1, true);
    // Without the group the values would land as stray roots.
    if (chunk < 0) return;
    archive->AddChunk(kSmoothScalingCode, chunk, &scale, 1, true);
    archive->AddChunk(kRemoveAlphaFringingCode, chunk, &fringe, 1, true);
}

// An invalid archive or negative chunk leaves both options untouched. Past that check, a value
// that cannot be read turns its option off and makes the result false, yet the other is still
// taken: a stored scale of 1 with no fringe chunk gives true, false and a false return.
bool ImageAssetImportSettings::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return false;
    uint8_t scale = 0, fringe = 0;
    const bool gotScale = archive->ReadChunkValue(archive->FindChild(kSmoothScalingCode, chunk), &scale);
    smoothScaling = gotScale && scale != 0;
    const bool gotFringe = archive->ReadChunkValue(archive->FindChild(kRemoveAlphaFringingCode, chunk), &fringe);
    removeAlphaFringing = gotFringe && fringe != 0;
    return gotScale && gotFringe;
}

} // namespace PL
