#pragma once
// Commands of the stage, the tool bar and the File and View menus: objects
// added to the current scene, the project's settings, the grid and ruler
// switches, the stage zoom and the stage tool. Each reports its usage event
// first and works on the current root (the play root while a game runs).
#include <cstdint>
#include <string>

#include "engine/core/Handle.h"

namespace PL {
class GameObject;
class Project;
} // namespace PL

struct ProjectInfo;

// ---- Scene-add commands ------------------------------------------------------
// The drop commands (image, flipbook, sound, font, snippet) take the drop
// point in stage pixels, y upwards, and place the new object at the world
// point under it through the current camera. A button's x, y are world
// coordinates (the menu puts it at the origin).

void Scene_add_image(const char* path, int32_t x, int32_t y);
void Scene_add_flipbook(const char* const* paths, int32_t count, int32_t x, int32_t y);
void Scene_add_sound(const char* path, int32_t x, int32_t y);
void Scene_add_font(const char* path, int32_t x, int32_t y);
void Scene_add_snippet(const char* path, int32_t x, int32_t y);
void Scene_add_region();
void Scene_add_button(int32_t x, int32_t y);
// A new object at the origin with editable bounds, selected and recorded
// under the label; empty without a current scene.
PL::Handle<PL::GameObject> Scene_create_game_object(const char* label);
void Scene_add_empty_game_object();
void Object_add_render_effect();
// Every object of the current scene without bounds gets them.
void Scene_add_missing_bounds();

// The file name without folder and extension ("/" only separates).
std::string GetFileBaseName(const std::string& path);

// ---- Project commands ---------------------------------------------------------

// Resets the current root's project, its text databases, achievements and
// virtual buttons and axes.
void Project_new();
const char* Project_get_first_scene(const PL::Project* project);
// Applies the record; a null string counts as "".
void Project_set_info(const ProjectInfo* info);
void Project_set_resolution(int32_t width, int32_t height);
void Grid_set_visible(int32_t visible);
void Ruler_set_visible(int32_t visible);

// ---- View and tools (nothing, or -1, without an editor) ---------------------------

void View_set_zoom(float zoom);
void Tool_set_selection();
void Tool_set_region();
void Tool_set_textbox();
void Tool_set_zoom();
void Tool_set_mask();
int32_t Tool_get_current();
// Seconds until a flipbook previewing on the editor's stage (a selected one)
// shows its next frame, 0 when one is due; negative when none plays. The
// stage changes then without input.
double Flipbook_seconds_to_next_frame();

// Restores the account state the editor's preferences kept (editor root only);
// busy and login failed always restore as 0.
void Account_set_info(uint8_t loggedIn, const char* email, const char* userId, const char* idToken,
                      const char* expiresIn, const char* refreshToken, int32_t credits, int32_t usedCredits,
                      uint8_t busy, uint8_t loginFailed, uint8_t subscribed);
// The account state for the preferences to save. Logged out: null texts and
// zeros. The texts stay valid until the account state next changes; nothing
// is written when the root has no account.
void Account_get_info(uint8_t* loggedIn, const char** email, const char** userId, const char** idToken,
                      const char** expiresIn, const char** refreshToken, int32_t* credits, int32_t* usedCredits,
                      uint8_t* busy, uint8_t* loginFailed, uint8_t* subscribed);
