// File kinds by extension, exact and case-sensitive.
#include <gtest/gtest.h>

#include "editor/ui/GetFileKind.h"

using namespace PL;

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
        file.kind = DirectoryItem::kFile;
        EXPECT_EQ(GetFileKind(file), c.kind);
    }
    // An item that is not a listed file: the extension comes from its name.
    DirectoryItem plain;
    plain.name = "png";
    EXPECT_EQ(GetFileKind(plain), kFileKindOther);
    plain.name = "Text Database (German).txt";
    EXPECT_EQ(GetFileKind(plain), kFileKindTextDatabase);
}
