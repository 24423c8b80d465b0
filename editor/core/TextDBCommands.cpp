#include "editor/core/TextDBCommands.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/core/CommandFrame.h"
#include "editor/core/Commands.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Log.h"
#include "engine/core/TimeManager.h"
#include "engine/text/TextDatabase.h"
#include "engine/text/TextDatabaseManager.h"

using namespace PL;

int32_t Time_get_frame() {
    Handle<AppRoot> root = CurrentRoot();
    if (!root.IsValid() || !root->timeManager.IsValid()) return 0;
    return static_cast<int32_t>(root->timeManager->GetFrameCount());
}

bool TextDB_changed_since(int32_t frame) {
    Handle<AppRoot> root = CurrentRoot();
    if (!root.IsValid()) return false;
    // A switch of database stamps no change frame on the new one (it starts
    // at -1), yet its characters may be new to the fonts.
    if (root->textDatabaseManager.IsValid() && root->textDatabaseManager->GetSwitchFrame() > frame) return true;
    Handle<TextDatabase> database = root->GetTextDatabase();
    return database.IsValid() && database->GetChangeFrame() > frame;
}

char* TextDB_get_used_characters() {
    Handle<AppRoot> root = CurrentRoot();
    Handle<TextDatabase> database = root.IsValid() ? root->GetTextDatabase() : Handle<TextDatabase>();
    char* utf8 = database.IsValid() ? database->GetUsedCharactersUtf8() : nullptr;
    const size_t length = utf8 ? std::strlen(utf8) : 0;
    char* copy = new char[length + 1];
    if (length) std::memcpy(copy, utf8, length);
    copy[length] = '\0';
    std::free(utf8);
    return copy;
}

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

const char* const* TextDB_get_names() {
    Handle<TextDatabaseManager> manager = TakeService(CurrentRoot(), &AppRoot::textDatabaseManager);
    return manager.IsValid() ? manager->GetNames() : nullptr;
}

int32_t TextDB_get_count() {
    Handle<TextDatabaseManager> manager = TakeService(CurrentRoot(), &AppRoot::textDatabaseManager);
    return manager.IsValid() ? manager->GetCount() : 0;
}

void TextDB_set_current(const char* name) {
    if (!name) return;
    if (Handle<TextDatabaseManager> manager = TakeService(CurrentRoot(), &AppRoot::textDatabaseManager))
        manager->SetCurrent(name);
}
