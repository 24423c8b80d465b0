/*
 * Forwards the object clipboard commands to the current root's editor. Each command passes its
 * name and an Editor method to one of two helpers, which report the name first and then call the
 * method; without an editor only the report is made.
 */
#include "editor/core/ObjectClipboardCommands.h"

#include "editor/core/CommandFrame.h"
#include "editor/core/Commands.h"
#include "editor/core/Editor.h"
#include "engine/scene/GameObject.h"

using namespace PL;

namespace {
Handle<Editor> TheEditor() { return TakeService(CurrentRoot(), &AppRoot::editor); }
// The resolved handle is passed on unchecked, so the Editor method has to accept an invalid one
// for an unknown id.
void WithObject(uint64_t id, const char* command, void (Editor::*operation)(const Handle<GameObject>&)) {
    ReportEditorCommand(command);
    Handle<Editor> editor = TheEditor();
    if (editor.IsValid()) ((*editor).*operation)(ResolveSceneObject(id));
}
void WithEditor(const char* command, void (Editor::*operation)()) {
    ReportEditorCommand(command);
    Handle<Editor> editor = TheEditor();
    if (editor.IsValid()) ((*editor).*operation)();
}
} // namespace

void Object_copy(uint64_t id) { WithObject(id, "Object_copy", &Editor::CopyObject); }
void Object_cut(uint64_t id) { WithObject(id, "Object_cut", &Editor::CutObject); }
void Object_duplicate(uint64_t id) { WithObject(id, "Object_duplicate", &Editor::DuplicateObject); }
void Objects_copy() { WithEditor("Objects_copy", &Editor::CopySelection); }
void Objects_cut() { WithEditor("Objects_cut", &Editor::CutSelection); }
void Objects_duplicate() { WithEditor("Objects_duplicate", &Editor::DuplicateSelection); }
void Object_paste() { WithEditor("Object_paste", &Editor::Paste); }
