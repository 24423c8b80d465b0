#pragma once
// Asset commands of the current root.
// Loading progress 0..1 of the asset database; 1 when nothing is pending.
float Assets_get_progress();
// A file of that path changed on disk: the editor root's asset database
// reloads it, unless it is the scene being edited (never replaced from disk).
// Nothing without an editor root; the play root is never touched.
void Asset_reload(const char* path);
// Copies the file byte for byte into the folder under its own name. A file
// already lying in that folder is left as it is, and a source that cannot be
// read leaves an existing destination untouched.
void CopyFileToFolder(const char* source, const char* folder);
