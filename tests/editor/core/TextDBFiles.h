#pragma once
// Two small text database files, and the project refresh that registers the
// folder's database files, for the tests of the text database commands.
#include <filesystem>
#include <string>

#include "editor/core/TextDBCommands.h"

namespace PL::test {

// "start" has a comment in "Default" only; "quit" is missing in "French".
constexpr const char* kDefaultFile = "## The game's texts\n"
                                     "### Menu\n"
                                     "start=Start ## on the title screen\n"
                                     "quit=Quit\n"
                                     "### Story\n"
                                     "intro=Once upon a time\n"
                                     "end=The end\n";
constexpr const char* kFrenchFile = "### Menu\nstart=Commencer\n### Story\nintro=Il \xC3\xA9tait une fois\n";

// What the project pane's refresh does over the folder's files.
inline void RegisterTextDatabaseFiles(const std::filesystem::path& folder) {
    TextDB_remove_missing();
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("Text Database", 0) == 0 && entry.path().extension() == ".txt")
            TextDB_register_file(name.c_str());
    }
}

} // namespace PL::test
