#pragma once
// What a project file is, by its extension (exact and case-sensitive).
#include <cstdint>
#include <string>

#include "engine/core/FileSystem_Base.h"

namespace PL {

enum FileKind : int {
    kFileKindOther = 0,
    kFileKindImage = 1,
    kFileKindSound = 2,
    kFileKindFont = 3,
    kFileKindSnippet = 4,
    kFileKindScene = 5,
    kFileKindProject = 6,
    // "txt" files whose name begins with "Text Database".
    kFileKindTextDatabase = 7,
};

int GetFileKind(const DirectoryItem& item);

// The files an asset field takes.
enum class AssetFiles : int {
    kAny = 0, // a field not known here
    kImage,
    kSound,
    kFont,
    kSnippet,
    kScene,
    kDialogue, // a ".txt" file that is no text database
};
// By the field's code.
AssetFiles AssetFilesOfField(uint32_t fieldCode);
// Whether the file at the path (in the project, as the fields hold it) is of
// those; an empty path (no file) always is.
bool TakesFile(AssetFiles files, const std::string& path);
// How an alert names one of them: "a scene (.pls)".
const char* AssetFilesName(AssetFiles files);

} // namespace PL
