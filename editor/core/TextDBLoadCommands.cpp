// Text-database commands.
#include "editor/core/TextDBLoadCommands.h"

#include <string>

#include "editor/core/CommandFrame.h"
#include "engine/core/Log.h"
#include "engine/text/TextDatabaseManager.h"

using namespace PL;

// Resets through the current root's manager; when that root has no such service the condition
// fails and nothing happens.
void TextDB_reset() {
    if (Handle<TextDatabaseManager> manager = TakeService(CurrentRoot(), &AppRoot::textDatabaseManager))
        manager->Reset();
}

void TextDB_load_file(const char* fileName) {
    if (!fileName) return;
    const std::string name = fileName;
    std::string database;
    if (name == "Text Database.txt") {
        database = "Default";
    } else {
        // The first "(" and the last ")" bound the name, so "Text Database (A (B)).txt" gives "A
        // (B)". Empty brackets and a ")" before the "(" are refused here, before any database is
        // touched.
        const size_t open = name.find('('), close = name.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close <= open + 1) {
            PL_ERROR("Not a text database file name: %s", fileName);
            return;
        }
        database = name.substr(open + 1, close - open - 1);
    }
    if (Handle<TextDatabaseManager> manager = TakeService(CurrentRoot(), &AppRoot::textDatabaseManager))
        manager->Create(database.c_str());
}
