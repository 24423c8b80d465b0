// File kinds by extension, exact and case-sensitive.
#include <gtest/gtest.h>

#include "editor/ui/GetFileKind.h"
#include "engine/core/Fields.h"
#include "engine/core/FourCC.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/SoundComponent.h"
#include "engine/text/DialogFlowComponent.h"
#include "engine/text/TextComponent.h"

using namespace PL;

// Checks how files are sorted into kinds and which of them an asset field accepts. GetFileKind
// classifies a single item by its extension, and .txt files by the start of their name as well.
// AssetFilesOfField turns a field code into a group of files, and TakesFile tests a path against
// that group. The last test runs the asset fields of real component descriptors through the same
// mapping.
TEST(GetFileKind, ByExtension) {
    const struct {
        const char* name;
        const char* extension;
        int kind;
    } cases[] = {
        {"a.png", "png", kFileKindImage},        {"a.jpeg", "jpeg", kFileKindImage},
        {"a.webp", "webp", kFileKindImage},      {"a.PNG", "PNG", kFileKindOther},
        {"a.flac", "flac", kFileKindSound},      {"a.mp3", "mp3", kFileKindSound},
        {"a.ttf", "ttf", kFileKindFont},         {"a.snip", "snip", kFileKindSnippet},
        {"a.pls", "pls", kFileKindScene},        {"a.plp", "plp", kFileKindProject},
        {"Text Database.txt", "txt", kFileKindTextDatabase},
        {"Text Database (French).txt", "txt", kFileKindTextDatabase},
        {"Text Databas.txt", "txt", kFileKindOther}, // one character short of the 13
        {"text database.txt", "txt", kFileKindOther},
        {"notes.txt", "txt", kFileKindOther},    {"Text Database.png", "png", kFileKindImage},
        {"noextension", "", kFileKindOther},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileDesc file;
        file.name = c.name;
        file.extension = c.extension;
        // Marks the item as a listed file, whose extension is read from its own member.
        file.kind = DirectoryItem::kFile;
        EXPECT_EQ(GetFileKind(file), c.kind);
    }
    // An item that is not a listed file: the extension comes from its name.
    DirectoryItem plain;
    // Without a dot the name has no extension, so "png" alone is no image.
    plain.name = "png";
    EXPECT_EQ(GetFileKind(plain), kFileKindOther);
    plain.name = "Text Database (German).txt";
    EXPECT_EQ(GetFileKind(plain), kFileKindTextDatabase);
}

// An asset field takes the files of its kind only; an empty path (cleared)
// always goes in.
TEST(AssetFiles, AFieldTakesOnlyFilesOfItsKind) {
    // Each row checks the code's group first, then paths on both sides of its limit. For dialogue,
    // "Text Database.txt" is refused, bare or with one bracketed part, but only at the top level:
    // the same name under "Dialogue/" is taken, and so is "Text Database (a)(b).txt". A bare
    // ".txt" is refused too.
    const struct {
        const char* code;
        AssetFiles files;
        std::vector<const char*> taken, refused;
    } rows[] = {
        {"CHTS", AssetFiles::kScene, {"Main.pls", "Rooms/Hall.pls", ""}, {"star.png", "Talk.txt", "Main.pls.bak", "Main"}},
        {"SNIP", AssetFiles::kSnippet, {"Button.snip"}, {"Main.pls"}},
        {"RDIP", AssetFiles::kImage, {"star.png", "a/b.jpeg"}, {"song.wav", "star.PNG"}},
        {"SNDA", AssetFiles::kSound, {"song.wav", "song.mp3"}, {"star.png"}},
        {"TCFT", AssetFiles::kFont, {"Fonts/Klee.ttf"}, {"Klee.otf"}},
        // Only the files the project reads as text databases are refused.
        {"DTXT", AssetFiles::kDialogue,
         {"Talk.txt", "Texts/Talk.txt", "Text Databases.txt", "Text Database notes.txt", "Text Database (a)(b).txt",
          "Dialogue/Text Database.txt", "Dialogue/Text Database (French).txt"},
         {"Text Database.txt", "Text Database (French).txt", "Talk.pls", ".txt"}},
        {"XXXX", AssetFiles::kAny, {"star.png", "Talk.txt"}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        // A code without a group of its own, like "XXXX", gives kAny, which refuses nothing.
        EXPECT_EQ(AssetFilesOfField(StringToFourCC(row.code)), row.files);
        for (const char* path : row.taken) EXPECT_TRUE(TakesFile(row.files, path)) << path;
        for (const char* path : row.refused) EXPECT_FALSE(TakesFile(row.files, path)) << path;
    }
}

// Every asset field of the components is of a kind, so none takes any file.
TEST(AssetFiles, TheComponentsAssetFieldsAreAllOfAKind) {
    // The descriptors are listed by hand, so a further component with asset fields is covered only
    // once it is added here.
    for (const ClassDescriptor* d : {RenderImageComponent::GetClassDescriptor(), SoundComponent::GetClassDescriptor(),
                                     TextComponent::GetClassDescriptor(), DialogFlowComponent::GetClassDescriptor()}) {
        // Stops the test before a null descriptor would be read.
        ASSERT_NE(d, nullptr);
        int assets = 0;
        for (int32_t i = 0; i < d->Count(); ++i) {
            if (d->fields[i].kind != FieldKind::ASSET_REFERENCE) continue;
            ++assets;
            // kAny is also the answer for an unknown code, so a new asset field that has not been
            // given a group fails here, named by component and label.
            EXPECT_NE(AssetFilesOfField(d->fields[i].code), AssetFiles::kAny) << d->displayName << " " << d->fields[i].label;
        }
        // Without this count, a descriptor with no asset fields would pass with nothing checked.
        EXPECT_GT(assets, 0) << d->displayName;
    }
}
