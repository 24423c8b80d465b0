#pragma once
// A recording stand-in for the editor core's command functions, linked by the
// interface tests in place of the core library: every call is written to a
// log as "Name(args)", results come from settable values, and the hooks the
// interface installs are kept so a test can raise them.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace PL {
struct ActionFieldSet;
struct SceneObjectRow;
}
struct ProjectInfo;

namespace fake {

struct Hooks {
    void (*progressBegin)(const char*) = nullptr;
    void (*progressUpdate)(const char*, float) = nullptr;
    void (*progressEnd)() = nullptr;
    void (*variableChanged)(uint64_t) = nullptr;
    void (*sceneLoaded)() = nullptr;
    void (*undoChanged)(const char*) = nullptr;
    void (*documentChanged)() = nullptr;
    void (*objectsChanged)() = nullptr;
    void (*objectCreated)() = nullptr;
};

// One virtual button or axis of the fake controller setup.
struct Binding {
    uint64_t id = 0;
    std::string name;
    bool named = false;
    int32_t controller = 0;
    bool requireAll = false;  // buttons
    uint64_t masks[3] = {};   // buttons: controller buttons, keys, mouse; axes: axes in [0]
    uint8_t flag = 0;         // axes
};

struct TimeScale {
    std::string name;
    float scale = 1.0f;
    float clockTime = 0.0f;
};

struct Achievement {
    uint64_t id = 0;
    std::string name;
    int32_t type = 0;
    std::string variable;
};

struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
};

struct Dezgo {
    std::string model, prompt, negativePrompt, name;
    int32_t sizeKind = -1;
    uint32_t seed = 0;
};

struct Commands {
    std::vector<std::string> calls;
    Hooks hooks;
    // Results.
    bool playerRunning = false;
    std::string playRefusal; // a Player_start refused for this reason
    std::string playWarning; // what a started game went without
    std::string copyFailure; // CopyFileToFolder fails for this reason
    bool snippetSaveFails = false; // Object_save_to_snippet returns false
    float assetsProgress = 1.0f;
    const char* undoName = nullptr;
    const char* redoName = nullptr;
    int32_t undoSerial = 0;
    bool projectDirty = false;
    bool playerPaused = false;
    // The text databases' names, in list order.
    std::vector<std::string> textDatabases;
    int32_t selectionCount = 0;
    // The image paths the project holds import settings for; their values
    // are one array the fake makes on first use and Reset frees.
    std::vector<std::string> importSettingsPaths;
    // The current scene's snapshot names, in list order (null entries: no name).
    std::vector<const char*> snapshotNames;
    // Their thumbnails (RGBA), by index; a missing or empty one: none.
    struct Thumbnail {
        std::vector<uint8_t> pixels;
        int32_t width = 0, height = 0;
    };
    std::vector<Thumbnail> snapshotThumbnails;
    // Controller setup, time scales and achievements: the commands edit
    // these as the core would; ids are handed out from nextId.
    std::vector<Binding> buttons;
    std::vector<Binding> axes;
    std::vector<TimeScale> timeScales{TimeScale{"Default"}};
    std::vector<Achievement> achievements;
    uint64_t nextId = 1000;
    // Generation and account.
    int32_t nextRequestId = -1;
    bool generationPending = false;
    std::string generationError;
    bool loggedIn = false;
    bool loggingIn = false;
    // The web sites by setting name, as Account_get_site gives them.
    std::string accountSite, makerSite, productSite;
    bool loginError = false;
    bool connectionError = false;
    std::string accountError; // as Account_get_error gives it
    bool subscribed = true;
    int32_t credits = 0;
    std::string animeModel;
    std::string classicAnimeModel;
    // The arguments of the last Generate_dezgo.
    Dezgo lastDezgo;
    // The pictures Generate_get_image hands out by index (RGBA, 4 bytes a pixel).
    std::vector<Picture> generatedImages;
    // Action sequences: the Add Action menu (names and codes in one order),
    // the view every view-returning command hands out (null: none), the
    // clipboard (Action_copy fills it), the action descriptions by index and
    // the action-library names of any object.
    std::vector<const char*> actionMenuNames;
    std::vector<uint32_t> actionMenuCodes;
    PL::ActionFieldSet* actionView = nullptr;
    // Views by sequence id, before actionView (the node view's child lists).
    std::map<uint64_t, PL::ActionFieldSet*> actionViews;
    bool actionClipboard = false;
    std::vector<std::string> actionDescriptions;
    std::vector<std::string> actionLibraryNames;
    int32_t usedCredits = 0;
    // The stored account texts (email, user id, id token, lifetime, refresh
    // token); Account_get_info gives them only while logged in.
    std::string accountTexts[5];
    // Usage statistics: the started id, and what MakeAnalyticsClientId draws.
    std::string clientId;
    uint32_t clientNumber = 1234567;
    uint32_t clientSeconds = 1700000000;
    // Tools pane, objects tab: the current scene's rows (the test owns them;
    // the enable and lock commands write their flags), and the snippet each
    // placed object came from. The selection is World().selection.
    // What Edit_get_data_revision returns; 0: a new number on every call.
    uint64_t dataRevision = 0;
    PL::SceneObjectRow* sceneRows = nullptr;
    int32_t sceneRowCount = 0;
    std::map<uint64_t, std::string> snippetNames;
    // Tools pane, layers tab: the rows Scene_get_layers hands out (object
    // rows, then folder rows with id and parent all bits set), and the last
    // Layer_reorder's list, bottom row first. Layer_reorder renumbers the rows
    // and replaces the folder rows as the core does.
    struct LayerRow {
        std::string name, path;
        uint64_t id = 0;
        int32_t layer = 0;
        int32_t iconKind = 0;
    };
    std::vector<LayerRow> layerRows;
    std::vector<uint64_t> reorderIds;
    std::vector<std::string> reorderPaths;
    // Text Database Editor pane: "Default"'s entries in order, and each
    // database's texts and comments by key ("Default"'s too). Names stay in
    // textDatabases.
    struct TextEntry {
        std::string key; // "" with hasKey false: a folder header or a comment line
        bool hasKey = true;
        std::string folder;
        bool folderHeader = false;
        std::string line; // a comment line's own text
    };
    std::vector<TextEntry> textEntries;
    std::map<std::string, std::map<std::string, std::pair<std::string, std::string>>> texts;
    std::vector<std::string> voices;
    std::string speechStatus, translationStatus;
    // Variables pane: the values by variable id (the variables themselves
    // are InspectorWorld's), and the ids Variable_create hands out.
    std::map<uint64_t, double> variableValues;
    uint64_t nextVariableId = 5000;
    // Lists pane: the display orders are InspectorWorld::lists; here each
    // list's rows by list id, and the linked lists.
    struct ListEntry {
        double value = 0.0;
        uint64_t variable = 0;
        uint64_t owner = 0;
    };
    std::map<uint64_t, std::vector<std::vector<ListEntry>>> listRows;
    std::vector<uint64_t> linkedLists;
};

// The one record; Reset empties it (tests call it in SetUp).
Commands& Recorded();
void Reset();
// How many logged calls start with the prefix (e.g. "TextDB_register_file(").
int Count(const std::string& prefix);
// How Project_set_info logs the record.
std::string InfoCall(const ProjectInfo* info);

} // namespace fake
