/*
 * Sorts files into kinds by name alone and says which files an asset field accepts. A field's code
 * goes through AssetFilesOfField to a set of files; TakesFile then runs GetFileKind on the last
 * part of a path and checks the result against that set, and AssetFilesName words the set for a
 * message. No file is opened on the way.
 */
#include "editor/ui/GetFileKind.h"

#include <cstring>

#include "engine/core/FourCC.h"
#include "engine/text/TextDatabase.h"

namespace PL {

int GetFileKind(const DirectoryItem& item) {
    const auto* file = dynamic_cast<const FileDesc*>(&item);
    std::string extension;
    // A FileDesc brings its extension, held without the dot. Another item, such as the one
    // TakesFile builds, has it cut from the name after the last dot: "a.b.png" gives "png", and a
    // name with no dot leaves it empty, which ends as kFileKindOther.
    if (file) {
        extension = file->extension;
    } else if (const size_t dot = item.name.rfind('.'); dot != std::string::npos) {
        extension = item.name.substr(dot + 1);
    }
    auto any = [&](std::initializer_list<const char*> list) {
        for (const char* e : list)
            if (extension == e) return true;
        return false;
    };
    if (any({"jpg", "png", "gif", "jpeg", "bmp", "tga", "psd", "webp"})) return kFileKindImage;
    if (extension == "ttf") return kFileKindFont;
    if (any({"wav", "flac", "mp3"})) return kFileKindSound;
    if (extension == "snip") return kFileKindSnippet;
    if (extension == "pls") return kFileKindScene;
    if (extension == "plp") return kFileKindProject;
    // "Text Database" is 13 characters long. A shorter name compares as unequal, so no length
    // check is needed first.
    if (extension == "txt" && item.name.compare(0, 13, "Text Database") == 0) return kFileKindTextDatabase;
    return kFileKindOther;
}

AssetFiles AssetFilesOfField(uint32_t fieldCode) {
    static const struct {
        uint32_t code;
        AssetFiles files;
    } kFields[] = {
        {FourCC("RDIP"), AssetFiles::kImage},   // Image: its picture
        {FourCC("IMGA"), AssetFiles::kImage},   // Set Enabled: replacement image file
        {FourCC("FDM1"), AssetFiles::kImage},   // Fade Screen: fade mask texture
        {FourCC("SNDP"), AssetFiles::kSound},   // Sound: sound file
        {FourCC("SNDA"), AssetFiles::kSound},   // Play Sound: sound to play
        {FourCC("TCKS"), AssetFiles::kSound},   // Text Box: key sound
        {FourCC("TCFT"), AssetFiles::kFont},    // Text Box: font
        {FourCC("SNIP"), AssetFiles::kSnippet}, // Change Scene: snippet to spawn
        {FourCC("CHTS"), AssetFiles::kScene},   // Change Scene: new scene
        {FourCC("DTXT"), AssetFiles::kDialogue}, // Dialog Flow: dialog text
    };
    // A code missing from the table falls through to kAny, which TakesFile accepts for any path.
    for (const auto& field : kFields)
        if (field.code == fieldCode) return field.files;
    return AssetFiles::kAny;
}

bool TakesFile(AssetFiles files, const std::string& path) {
    if (path.empty() || files == AssetFiles::kAny) return true;
    DirectoryItem item;
    // Without a slash the whole path is the name; "img/a.png" has its last slash at 3 and gives
    // "a.png".
    item.name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    const int kind = GetFileKind(item);
    switch (files) {
    case AssetFiles::kImage: return kind == kFileKindImage;
    case AssetFiles::kSound: return kind == kFileKindSound;
    case AssetFiles::kFont: return kind == kFileKindFont;
    case AssetFiles::kSnippet: return kind == kFileKindSnippet;
    case AssetFiles::kScene: return kind == kFileKindScene;
    // The size check comes first so that size() - 4 cannot wrap below zero; a bare ".txt" is
    // refused.
    case AssetFiles::kDialogue:
        // Any .txt file but those the project reads as its text databases.
        return (kind == kFileKindOther || kind == kFileKindTextDatabase) && item.name.size() > 4 &&
               item.name.compare(item.name.size() - 4, 4, ".txt") == 0 && TextDatabase::NameOfFile(path).empty();
    case AssetFiles::kAny: break;
    }
    return true;
}

const char* AssetFilesName(AssetFiles files) {
    switch (files) {
    case AssetFiles::kImage: return "a picture (.png, .jpg, .jpeg, .gif, .bmp, .tga, .psd or .webp)";
    case AssetFiles::kSound: return "a sound (.wav, .flac or .mp3)";
    case AssetFiles::kFont: return "a font (.ttf)";
    case AssetFiles::kSnippet: return "a snippet (.snip)";
    case AssetFiles::kScene: return "a scene (.pls)";
    case AssetFiles::kDialogue: return "a dialogue script (a .txt file that is no text database)";
    case AssetFiles::kAny: break;
    }
    return "a file";
}

} // namespace PL
