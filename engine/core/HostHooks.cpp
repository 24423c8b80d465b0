/*
 * Keeps one function pointer per host event and forwards each report to it when it is set. The
 * setters overwrite the pointers and the raisers read them afresh at each call, so a hook can be
 * replaced or removed between reports. The pointers and the counter are plain globals without
 * locking.
 */
#include "engine/core/HostHooks.h"

namespace PL {

namespace {
ProgressBeginHook g_progressBegin = nullptr;
ProgressUpdateHook g_progressUpdate = nullptr;
ProgressEndHook g_progressEnd = nullptr;
NotifyHook g_sceneLoaded = nullptr;
NotifyHook g_documentChanged = nullptr;
NotifyHook g_objectsChanged = nullptr;
NotifyHook g_objectCreated = nullptr;
AlertHook g_alert = nullptr;
// Only the four Notify functions raise this; progress and alerts leave it alone.
unsigned long long g_changeReports = 0;

void Raise(NotifyHook hook) {
    if (hook) hook();
}
} // namespace

void SetProgressHooks(ProgressBeginHook begin, ProgressUpdateHook update, ProgressEndHook end) {
    g_progressBegin = begin;
    g_progressUpdate = update;
    g_progressEnd = end;
}
void SetSceneLoadedHook(NotifyHook hook) { g_sceneLoaded = hook; }
void SetDocumentChangedHook(NotifyHook hook) { g_documentChanged = hook; }
void SetObjectsChangedHook(NotifyHook hook) { g_objectsChanged = hook; }
void SetObjectCreatedHook(NotifyHook hook) { g_objectCreated = hook; }
void SetAlertHook(AlertHook hook) { g_alert = hook; }

void Progress_begin(const char* text) {
    if (g_progressBegin) g_progressBegin(text);
}
void Progress_update(const char* text, float fraction) {
    if (g_progressUpdate) g_progressUpdate(text, fraction);
}
void Progress_end() { Raise(g_progressEnd); }
void NotifySceneLoaded() {
    // Counted before the hook runs, so a hook that calls ChangeReportCount already sees this
    // report.
    ++g_changeReports;
    Raise(g_sceneLoaded);
}
void NotifyDocumentChanged() {
    ++g_changeReports;
    Raise(g_documentChanged);
}
void NotifyObjectsChanged() {
    ++g_changeReports;
    Raise(g_objectsChanged);
}
void NotifyObjectCreated() {
    ++g_changeReports;
    Raise(g_objectCreated);
}
unsigned long long ChangeReportCount() { return g_changeReports; }
void ShowAlert(const char* message, const char* detail) {
    // Null text is replaced, so the hook never receives a null pointer.
    if (g_alert) g_alert(message ? message : "", detail ? detail : "");
}

} // namespace PL
