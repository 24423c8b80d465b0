#pragma once
// What a project file is, by its extension (exact and case-sensitive).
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

} // namespace PL
