/*
 * Checks the two switches that decide how an image is imported: whether smaller levels are built
 * and whether colour is spread under transparent pixels. The settings travel as an 'IAIS' group
 * chunk whose children 'SCAL' and 'DIAL' hold one byte apiece, so the tests write them into an
 * archive, read them back, and try missing or refused chunks. Other tests apply the settings to an
 * image and watch its stale flag, or go through the generic field values and the class factory.
 * The factory test calls GetEditorAppRoot first because object types are registered there.
 */
#include <gtest/gtest.h>

#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/media/ImageAsset.h"
#include "engine/media/ImageAssetImportSettings.h"

using namespace PL;

namespace {

Handle<ImageAssetImportSettings> NewSettings() { return NewObject<ImageAssetImportSettings>(0); }

// A wrong chunk size is recorded as a failure without ending the test. Missing data gives 0xFF,
// which equals neither 0 nor 1, so the caller's comparison fails too instead of reading through
// null.
uint8_t ByteOf(const Handle<Archive>& archive, int32_t chunk) {
    EXPECT_EQ(archive->GetChunkSize(chunk), 1u);
    const uint8_t* data = archive->GetChunkData(chunk);
    return data ? data[0] : 0xFF;
}

} // namespace

TEST(ImageAssetImportSettingsTest, WritesItsChunksAndReadsThemBack) {
    // The two mixed pairs matter most: with true and false, a writer or reader that swapped the
    // two children would be caught, while equal values would hide it.
    for (bool scale : {false, true})
        for (bool fringe : {false, true}) {
            SCOPED_TRACE(std::to_string(scale) + std::to_string(fringe));
            Handle<Archive> archive = NewObject<Archive>(0);
            const int32_t parent = archive->AddChunk(FourCC("PRJT"), -1, nullptr, 0, false);
            Handle<ImageAssetImportSettings> settings = NewSettings();
            settings->smoothScaling = scale;
            settings->removeAlphaFringing = fringe;
            settings->Write(Handle<Archive>(archive), parent);

            const int32_t chunk = archive->FindChild(FourCC("IAIS"), parent);
            ASSERT_GE(chunk, 0);
            // The group chunk carries a single zero byte of its own; the switches are in its two
            // children.
            EXPECT_EQ(ByteOf(archive, chunk), 0);
            ASSERT_EQ(archive->GetChildCount(chunk), 2);
            EXPECT_EQ(ByteOf(archive, archive->FindChild(FourCC("SCAL"), chunk)), scale ? 1 : 0);
            EXPECT_EQ(ByteOf(archive, archive->FindChild(FourCC("DIAL"), chunk)), fringe ? 1 : 0);

            // Through the file image and back.
            uint64_t length = 0;
            uint8_t* image = archive->Write(&length);
            Handle<Archive> back = NewObject<Archive>(0);
            ASSERT_TRUE(back->Read(image, length));
            Handle<ImageAssetImportSettings> read = NewSettings();
            // The reader starts from the opposite values, so a Read that left a field untouched
            // would fail the checks below.
            read->smoothScaling = !scale;
            read->removeAlphaFringing = !fringe;
            EXPECT_TRUE(read->Read(Handle<Archive>(back), back->FindChunk(FourCC("IAIS"), 0)));
            EXPECT_EQ(read->smoothScaling, scale);
            EXPECT_EQ(read->removeAlphaFringing, fringe);
        }
}

TEST(ImageAssetImportSettingsTest, AWriteWhoseGroupCannotBeAddedAddsNothing) {
    Handle<Archive> archive = NewObject<Archive>(0);
    archive->AddChunk(FourCC("PRJT"), -1, nullptr, 0, false);
    Handle<ImageAssetImportSettings> settings = NewSettings();
    settings->smoothScaling = true;
    // Parent 7 does not exist, so the 'IAIS' group is refused.
    settings->Write(Handle<Archive>(archive), 7);
    EXPECT_EQ(archive->GetChunkCount(), 1);
    // Searches the top level, parent -1, where the children would land if a failed group index of
    // -1 were passed on as their parent.
    EXPECT_EQ(archive->FindChild(FourCC("SCAL"), -1), -1);
    EXPECT_EQ(archive->FindChild(FourCC("DIAL"), -1), -1);
}

TEST(ImageAssetImportSettingsTest, MissingChildReadsAsOffAndFails) {
    Handle<Archive> archive = NewObject<Archive>(0);
    const uint8_t zero = 0, one = 1;
    const int32_t chunk = archive->AddChunk(FourCC("IAIS"), -1, &zero, 1, true);
    archive->AddChunk(FourCC("SCAL"), chunk, &one, 1, true);
    Handle<ImageAssetImportSettings> settings = NewSettings();
    // Set beforehand so that the false seen after Read must come from Read clearing the field, not
    // from its default.
    settings->removeAlphaFringing = true;
    EXPECT_FALSE(settings->Read(Handle<Archive>(archive), chunk));
    EXPECT_TRUE(settings->smoothScaling);
    EXPECT_FALSE(settings->removeAlphaFringing);

    // An empty 'DIAL' counts as missing.
    archive->AddChunk(FourCC("DIAL"), chunk, nullptr, 0, false);
    // Read reports failure yet still applies the child it found: 'SCAL' holds 1, so smoothScaling
    // was true above.
    EXPECT_FALSE(settings->Read(Handle<Archive>(archive), chunk));
    EXPECT_FALSE(settings->Read(Handle<Archive>(archive), -1));
}

TEST(ImageAssetImportSettingsTest, ApplyMarksLevelsStaleOnlyWhenSmoothScalingChanges) {
    Handle<ImageAsset> image = NewObject<ImageAsset>(0);
    Handle<ImageAssetImportSettings> settings = NewSettings();
    settings->removeAlphaFringing = true;
    // Smooth scaling matches the image's current mip setting here, so the levels stay fresh
    // although the fringing switch changes.
    settings->Apply(Handle<Asset>(image));
    EXPECT_FALSE(image->LevelsStale());
    EXPECT_FALSE(image->GetBuildMips());
    EXPECT_TRUE(image->GetRemoveAlphaFringing());

    settings->smoothScaling = true;
    settings->removeAlphaFringing = false;
    settings->Apply(Handle<Asset>(image));
    EXPECT_TRUE(image->LevelsStale());
    EXPECT_TRUE(image->GetBuildMips());
    EXPECT_FALSE(image->GetRemoveAlphaFringing());

    // Clearing the flag by hand lets the second Apply, with the same settings, show that it
    // doesn't raise it again.
    image->SetLevelsStale(false);
    settings->Apply(Handle<Asset>(image));
    EXPECT_FALSE(image->LevelsStale());
}

TEST(ImageAssetImportSettingsTest, FieldsAndFactory) {
    Handle<ImageAssetImportSettings> settings = NewSettings();
    EXPECT_EQ(settings->GetTypeCode(), FourCC("IAIS"));
    const ClassDescriptor* descriptor = settings->GetDescriptor();
    ASSERT_EQ(descriptor->Count(), 2);
    EXPECT_STREQ(descriptor->displayName, "Image Import Settings");
    EXPECT_STREQ(descriptor->fields[0].label, "Smooth Scaling");
    EXPECT_STREQ(descriptor->fields[1].label, "Remove Alpha Fringing");

    settings->smoothScaling = true;
    // Values come in descriptor order, 0 for smooth scaling and 1 for alpha fringing. Editing them
    // leaves the settings alone until SetFields, and the block is released with the descriptor it
    // was made from.
    FieldValue* copy = settings->GetFields(true);
    EXPECT_EQ(copy[0].value.b, 1);
    EXPECT_EQ(copy[1].value.b, 0);
    copy[0].value.b = 0;
    copy[1].value.b = 1;
    EXPECT_TRUE(settings->SetFields(copy));
    EXPECT_FALSE(settings->smoothScaling);
    EXPECT_TRUE(settings->removeAlphaFringing);
    FreeFieldValues(copy, descriptor);

    // Another class's values are refused.
    static const FieldDescriptor otherFields[] = {
        {FourCC("SCAL"), "x", FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0},
        {FourCC("OTHR"), "y", FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0},
    };
    static const ClassDescriptor other = {FourCC("OTHR"), "Other", nullptr, 2, otherFields};
    // The first foreign field shares the code 'SCAL', so matching on that alone would accept it.
    // Both values are the reverse of the current settings, so even a partial copy would show.
    FieldValue* foreign = CreateFieldValues(&other);
    foreign[0].value.b = 1;
    foreign[1].value.b = 0;
    EXPECT_FALSE(settings->SetFields(foreign));
    EXPECT_FALSE(settings->smoothScaling);
    EXPECT_TRUE(settings->removeAlphaFringing);
    FreeFieldValues(foreign, &other);

    GetEditorAppRoot(true); // registers the object types
    Handle<Object> made(CreateObject(FourCC("IAIS"), 0));
    ASSERT_TRUE(made.IsValid());
    auto* typed = dynamic_cast<ImageAssetImportSettings*>(made.Get());
    ASSERT_NE(typed, nullptr);
    EXPECT_FALSE(typed->smoothScaling);
    EXPECT_EQ(made->GetPool(), 0);
}
