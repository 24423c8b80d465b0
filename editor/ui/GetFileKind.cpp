#include "editor/ui/GetFileKind.h"

#include <cstring>

namespace PL {

int GetFileKind(const DirectoryItem& item) {
    const auto* file = dynamic_cast<const FileDesc*>(&item);
    std::string extension;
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
    if (extension == "txt" && item.name.compare(0, 13, "Text Database") == 0) return kFileKindTextDatabase;
    return kFileKindOther;
}

} // namespace PL
