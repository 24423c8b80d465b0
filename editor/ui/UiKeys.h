#pragma once
// ImGui 1.86 reads keys through io.KeysDown indexed by SDL scancodes, with
// io.KeyMap saying which scancode each of its named keys is. The shell's input
// glue and the interface tests map them the same way through this.
#include <SDL2/SDL_scancode.h>
#include <imgui.h>

namespace PL {

constexpr int kKeyLeftCtrl = SDL_SCANCODE_LCTRL, kKeyRightCtrl = SDL_SCANCODE_RCTRL;
constexpr int kKeyLeftShift = SDL_SCANCODE_LSHIFT, kKeyRightShift = SDL_SCANCODE_RSHIFT;
constexpr int kKeyLeftAlt = SDL_SCANCODE_LALT, kKeyRightAlt = SDL_SCANCODE_RALT;
constexpr int kKeyLeftSuper = SDL_SCANCODE_LGUI, kKeyRightSuper = SDL_SCANCODE_RGUI;

// Ctrl, Shift, Alt or Super, either side.
constexpr bool IsModifierKey(int key) { return key >= SDL_SCANCODE_LCTRL && key <= SDL_SCANCODE_RGUI; }

inline void MapImGuiKeysToScancodes(ImGuiIO& io) {
    io.KeyMap[ImGuiKey_Tab] = SDL_SCANCODE_TAB;
    io.KeyMap[ImGuiKey_LeftArrow] = SDL_SCANCODE_LEFT;
    io.KeyMap[ImGuiKey_RightArrow] = SDL_SCANCODE_RIGHT;
    io.KeyMap[ImGuiKey_UpArrow] = SDL_SCANCODE_UP;
    io.KeyMap[ImGuiKey_DownArrow] = SDL_SCANCODE_DOWN;
    io.KeyMap[ImGuiKey_PageUp] = SDL_SCANCODE_PAGEUP;
    io.KeyMap[ImGuiKey_PageDown] = SDL_SCANCODE_PAGEDOWN;
    io.KeyMap[ImGuiKey_Home] = SDL_SCANCODE_HOME;
    io.KeyMap[ImGuiKey_End] = SDL_SCANCODE_END;
    io.KeyMap[ImGuiKey_Insert] = SDL_SCANCODE_INSERT;
    io.KeyMap[ImGuiKey_Delete] = SDL_SCANCODE_DELETE;
    io.KeyMap[ImGuiKey_Backspace] = SDL_SCANCODE_BACKSPACE;
    io.KeyMap[ImGuiKey_Space] = SDL_SCANCODE_SPACE;
    io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
    io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
    io.KeyMap[ImGuiKey_KeyPadEnter] = SDL_SCANCODE_KP_ENTER;
    io.KeyMap[ImGuiKey_A] = SDL_SCANCODE_A;
    io.KeyMap[ImGuiKey_C] = SDL_SCANCODE_C;
    io.KeyMap[ImGuiKey_V] = SDL_SCANCODE_V;
    io.KeyMap[ImGuiKey_X] = SDL_SCANCODE_X;
    io.KeyMap[ImGuiKey_Y] = SDL_SCANCODE_Y;
    io.KeyMap[ImGuiKey_Z] = SDL_SCANCODE_Z;
}

} // namespace PL
