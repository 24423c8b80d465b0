/*
 * Lets the editor list and edit the virtual buttons and axes that the current root's input manager
 * owns. Each command fetches the manager afresh, so nothing here is kept between calls. Reads copy
 * a record out of the manager; edits copy it, change the copy and hand it back through the same
 * call that adds new records, where the id it carries ties it to the existing entry. Paths that
 * change a record end by marking the project settings dirty, while those that return early leave
 * that mark alone.
 */
#include "editor/core/ControllerCommands.h"

#include <cinttypes>

#include "editor/core/CommandFrame.h"
#include "engine/core/Log.h"
#include "engine/scene/InputManager.h"

using namespace PL;

namespace {

// The handle can be invalid, so each caller tests it: reads then fall back to 0 or a default
// record, and edits do nothing.
Handle<InputManager> Input() { return TakeService(CurrentRoot(), &AppRoot::inputManager); }

// The record's own name object, made in the current root's pool when it has
// none; the text is then set in place, so the stored record sees it too.
void SetName(Handle<StringObject>& name, const char* text) {
    // A name object made here sits only in the caller's copy of the record; the copy has to go
    // back to the manager for the name to be kept.
    if (!name.IsValid()) name = StringObject::Create(CurrentRoot()->GetPool(), "");
    name->Set(text);
}

const char* NameOf(const Handle<StringObject>& name) { return name.IsValid() ? name->CStr() : nullptr; }

} // namespace

int32_t Controller_get_button_count() {
    Handle<InputManager> input = Input();
    return input.IsValid() ? input->GetVirtualButtonCount() : 0;
}

uint64_t Controller_get_button_id(int32_t index) {
    Handle<InputManager> input = Input();
    // 0 can stand for "no button" because FindButton turns id 0 away.
    return input.IsValid() ? input->GetVirtualButtonId(index) : 0;
}

void Controller_get_button_info(uint64_t id, const char** outName, int32_t* outController, bool* outRequireAll) {
    Handle<InputManager> input = Input();
    // The copy dies at return, but the name pointer handed out stays good because the stored
    // button holds the same string object.
    const VirtualButton b = input.IsValid() ? input->GetVirtualButton(id) : VirtualButton();
    if (outName) *outName = NameOf(b.name);
    if (outController) *outController = static_cast<int32_t>(b.controller);
    if (outRequireAll) *outRequireAll = b.mode == 1;
}

void Controller_get_button_inputs(uint64_t id, uint64_t* outControllerButtons, uint64_t* outKeys,
                                  uint64_t* outMouseButtons) {
    // Controller_set_button_inputs replaces all three values at once, so a caller changing one of
    // them reads the other two here and passes them back.
    Handle<InputManager> input = Input();
    const VirtualButton b = input.IsValid() ? input->GetVirtualButton(id) : VirtualButton();
    if (outControllerButtons) *outControllerButtons = b.controllerButtons;
    if (outKeys) *outKeys = b.keys;
    if (outMouseButtons) *outMouseButtons = b.mouseButtons;
}

uint64_t Controller_add_button() {
    Handle<InputManager> input = Input();
    if (!input.IsValid()) return 0;
    const uint64_t id = input->AddVirtualButton(VirtualButton());
    MarkProjectSettingsDirty();
    return id;
}

void Controller_remove_button(uint64_t id) {
    Handle<InputManager> input = Input();
    // The index test keeps an id without a button from marking the project as changed.
    if (!input.IsValid() || input->GetVirtualButtonIndex(id) < 0) return;
    input->RemoveVirtualButton(id);
    MarkProjectSettingsDirty();
}

namespace {

// The stored button of the id, or false (with a warning) when there is none:
// a stale id from the pane must not make a binding the author never added.
bool FindButton(const Handle<InputManager>& input, uint64_t id, const char* command, VirtualButton& out) {
    if (input.IsValid() && id != 0 && input->GetVirtualButtonIndex(id) >= 0) {
        out = input->GetVirtualButton(id);
        return true;
    }
    PL_LOG("%s: no virtual button of id %" PRIu64, command, id);
    return false;
}

// Finds the axis by fetching a record and comparing its id: if asking for 7 brings back a record
// with id 0, there is no axis 7. Id 0 is turned away first, since an empty record could match it.
// The output may be overwritten even when this returns false.
bool FindAxis(const Handle<InputManager>& input, uint64_t id, const char* command, VirtualAxis& out) {
    if (input.IsValid() && id != 0) {
        out = input->GetVirtualAxis(id);
        if (out.id == id) return true;
    }
    PL_LOG("%s: no virtual axis of id %" PRIu64, command, id);
    return false;
}

} // namespace

void Controller_set_button_info(uint64_t id, const char* name, int32_t controller, bool requireAll) {
    // Leaves before the lookup, so a null name logs no warning. An empty string passes and blanks
    // the name.
    if (!name) return;
    Handle<InputManager> input = Input();
    VirtualButton b;
    if (!FindButton(input, id, "Controller_set_button_info", b)) return;
    // Must follow the lookup: setting the text of an existing name object reaches the stored
    // button at once, before the record is handed back.
    SetName(b.name, name);
    // The cast loses nothing: -1 is stored as 4294967295 and Controller_get_button_info gives -1
    // again.
    b.controller = static_cast<uint32_t>(controller);
    b.mode = requireAll ? 1 : 0;
    input->AddVirtualButton(b);
    MarkProjectSettingsDirty();
}

void Controller_set_button_inputs(uint64_t id, uint64_t controllerButtons, uint64_t keys, uint64_t mouseButtons) {
    Handle<InputManager> input = Input();
    VirtualButton b;
    if (!FindButton(input, id, "Controller_set_button_inputs", b)) return;
    b.controllerButtons = controllerButtons;
    b.keys = keys;
    b.mouseButtons = mouseButtons;
    // The record still has the id, name, controller and mode it was fetched with, so only the
    // inputs change.
    input->AddVirtualButton(b);
    MarkProjectSettingsDirty();
}

int32_t Controller_get_axis_count() {
    Handle<InputManager> input = Input();
    return input.IsValid() ? input->GetVirtualAxisCount() : 0;
}

uint64_t Controller_get_axis_id(int32_t index) {
    Handle<InputManager> input = Input();
    return input.IsValid() ? input->GetVirtualAxisId(index) : 0;
}

void Controller_get_axis_info(uint64_t id, const char** outName, int32_t* outController, uint8_t* outFlag,
                              uint64_t* outAxes) {
    Handle<InputManager> input = Input();
    const VirtualAxis a = input.IsValid() ? input->GetVirtualAxis(id) : VirtualAxis();
    if (outName) *outName = NameOf(a.name);
    if (outController) *outController = static_cast<int32_t>(a.controller);
    if (outFlag) *outFlag = a.invert;
    if (outAxes) *outAxes = a.axes;
}

uint64_t Controller_add_axis() {
    Handle<InputManager> input = Input();
    if (!input.IsValid()) return 0;
    const uint64_t id = input->AddVirtualAxis(VirtualAxis());
    MarkProjectSettingsDirty();
    return id;
}

void Controller_remove_axis(uint64_t id) {
    Handle<InputManager> input = Input();
    // The same id comparison as in FindAxis, but without a warning.
    if (!input.IsValid() || id == 0 || input->GetVirtualAxis(id).id != id) return;
    input->RemoveVirtualAxis(id);
    MarkProjectSettingsDirty();
}

void Controller_set_axis_info(uint64_t id, const char* name, int32_t controller, uint8_t flag, uint64_t axes) {
    if (!name) return;
    Handle<InputManager> input = Input();
    VirtualAxis a;
    if (!FindAxis(input, id, "Controller_set_axis_info", a)) return;
    SetName(a.name, name);
    a.controller = static_cast<uint32_t>(controller);
    // The byte is stored as given, not reduced to 0 or 1, so a 2 reads back as 2.
    a.invert = flag;
    a.axes = axes;
    input->AddVirtualAxis(a);
    MarkProjectSettingsDirty();
}
