#pragma once
#include <string>
#include <vector>

// Play mode and scene commands the shell calls. Each works on the current
// root: the play root while a game runs, else the editor root.

// A new empty scene "New Scene N" becomes current (N counts up per process).
void Scene_new();
// Writes the current scene to the path, then the project's text databases
// with unsaved edits or without a file yet;
// without the export flag also the dialogue scripts edited since their last
// save, with it the scene as for a package, and no text database another
// program changed since the editor read it (one without unsaved edits is
// read again). False when any of them could not be written.
bool Scene_save(const char* path, int exportFlag);
// Scene_save without writing the scene, whose file at the path is the one
// just read (its other program's version kept).
bool Scene_save_texts(const char* path);
// What a question about unsaved changes names, written: the scene only with
// `withScene`, then only the text databases and dialogue scripts that hold
// unsaved edits (a text database without a file yet, and without edits,
// gets none). False when any of them could not be written, as Scene_save.
bool Scene_save_edited(const char* path, bool withScene);
// A file Scene_save writes: its path, as the author is shown it (a text
// database as the project names it), and what it is ("scene", "text
// database" or "dialogue script").
struct FileToSave {
    std::string file;
    std::string shown;
    std::string what;
};
// The files Scene_save (without the export flag) to that path would write,
// in the order it writes them; without the scene, those Scene_save_texts
// would; with `editedOnly`, those Scene_save_edited would.
std::vector<FileToSave> Scene_files_to_save(const char* path, bool withScene, bool editedOnly = false);
// The file the last Scene_save could not write (the scene's, or the first text
// database's or dialogue script's that failed); empty when it wrote everything.
const char* Scene_save_failed_file();
// What that file is: "scene", "text database" or "dialogue script"; empty
// when the last Scene_save wrote everything.
const char* Scene_save_failed_what();
// Saves the current scene to the path and plays it in a fresh play root.
// Refused (and logged) while a game runs, while a package is exported, and
// when the scene cannot be saved: an older file at the path is never played.
void Player_start(const char* path);
// Why the last Player_start did not start the game, in words for the author;
// empty when it started.
const char* Player_start_refusal();
// What the last Player_start that started the game could not do for it (a
// text database not written for it), in words for the author; empty when
// it did everything.
const char* Player_start_warning();
// How much of the unsaved text database edits Play wrote into a file for
// the game the file holds now that another program changed it: kNotPlayed
// where Play did not write it. Entry by entry: an added or edited entry is
// held where the file has its key with the text Play wrote, a removed one
// where the file lacks its key; a file that cannot be read or has no
// entries holds none. heldKeys and lostKeys, when given, get the keys of
// the entries held and not held. Stop leaves such a file as that program
// left it, so "Don't Save" does not take out of it what it holds; what it
// no longer holds is in the editor alone. While the game runs; after it,
// once for each file it left so, for the alert that tells of the change.
enum class PlayedEdits { kNotPlayed, kAllHeld, kSomeHeld, kNoneHeld };
PlayedEdits Player_changed_file_holds(const char* path, std::vector<std::string>* heldKeys = nullptr,
                                      std::vector<std::string>* lostKeys = nullptr);
// What an editor killed while the game played left in the project folder:
// each text database file that still holds the bytes Play wrote goes back
// to the saved bytes kept beside it; one another program changed or
// removed since is left as it is, its saved bytes moved to
// "<name>.saved-before-play" beside it. An alert tells the author of
// either. Called before the project's files are read.
void Project_put_back_played_texts(const char* folder);
// Makes that text database current in the running game; an empty name or no
// game changes nothing.
void Player_set_language(const char* name);
void Player_pause();
void Player_resume();
// Grants the paused game one scene update.
void Player_step_frame();
bool Player_is_paused();
// True while a play root (or a player root) is current.
bool Player_is_running();
void Player_stop_sounds();
// Ends play mode: the play root goes and the editor root is current again.
void Player_dispose();

// The game as saved in a project file: its bytes and the first scene they
// name (empty when none). False when the file cannot be read as a project
// file.
struct SavedGame {
    std::vector<uint8_t> project;
    std::string firstScene;
};
bool Project_read_saved_game(const char* projectFile, SavedGame* game);

// Writes the game package of the open project to the path over the next
// frames; nonzero web limits images to 1024 pixels a side. Given the
// project's file, the package holds the game as saved there, from the first
// scene it names, whatever the editor holds unsaved; without, the project
// and the texts as the editor holds them. Refused (logged, no file touched)
// while another export runs, when the current root cannot export, or when
// the project file gives no game.
void Package_Export(const char* path, int web, const char* projectFile = nullptr);
// True while an export runs: the editor root's current scene is then the
// export's, not the author's, until the export gives the stage back.
bool Package_is_exporting();
