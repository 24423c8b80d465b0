#pragma once

namespace PL {

// Process-wide hooks through which engine and editor code tell the host
// interface about changes. The host installs them once at start-up; null
// removes one. Each raiser calls its hook when one is installed and does
// nothing else. Main thread only.
using ProgressBeginHook = void (*)(const char* text);
using ProgressUpdateHook = void (*)(const char* text, float fraction);
using ProgressEndHook = void (*)();
using NotifyHook = void (*)();
using DocumentChangedHook = NotifyHook;
using AlertHook = void (*)(const char* message, const char* detail);

void SetProgressHooks(ProgressBeginHook begin, ProgressUpdateHook update, ProgressEndHook end);
void SetSceneLoadedHook(NotifyHook hook);
void SetDocumentChangedHook(NotifyHook hook);
void SetObjectsChangedHook(NotifyHook hook);
void SetObjectCreatedHook(NotifyHook hook);
void SetAlertHook(AlertHook hook);

// Long operations (package export, generation).
void Progress_begin(const char* text);
void Progress_update(const char* text, float fraction);
void Progress_end();
// After the engine entry loaded a scene file.
void NotifySceneLoaded();
// The project changed (stage edits, undo, redo, scene switches), so the
// window shows it.
void NotifyDocumentChanged();
// Stage objects were deleted, cut, cloned or made by a creation tool.
void NotifyObjectsChanged();
// A text-box or region tool made an object.
void NotifyObjectCreated();
// A failure of the author's own command, for the editor to show besides its
// log line; without a host only the log has it.
void ShowAlert(const char* message, const char* detail);
// How many scene loads, document, object and creation reports were raised so
// far, installed hook or not: a pane caching rows compares it between frames.
unsigned long long ChangeReportCount();

} // namespace PL
