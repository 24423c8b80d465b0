#pragma once
// The flat entry functions through which the shell drives the engine. Each
// works on the current root: the play root while a game plays, else the
// editor root.

// One engine frame of the current root.
void Engine_tick();
// Loads the scene of that asset name (a leading "/" makes it an absolute
// path) and makes it current, resetting the camera. False, with the current
// scene left as it was, when the scene cannot be found or its file cannot be
// read.
bool Load_scene(const char* name);
