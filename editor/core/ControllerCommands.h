#pragma once
// The controller setup's commands: list, add, edit and remove the virtual
// buttons and axes of the current root's input manager. No usage event and
// no checkpoint; every change marks the editor's project unsaved.
#include <cstdint>

int32_t Controller_get_button_count();
// 0 for a position outside the list.
uint64_t Controller_get_button_id(int32_t index);
// The name is borrowed from the button (null when it has none), valid until
// the name changes or the button goes. Null outputs are skipped; an unknown
// id gives null, 0 and false.
void Controller_get_button_info(uint64_t id, const char** outName, int32_t* outController, bool* outRequireAll);
void Controller_get_button_inputs(uint64_t id, uint64_t* outControllerButtons, uint64_t* outKeys,
                                  uint64_t* outMouseButtons);
// A button without a name, controller 0, no inputs; returns its new id.
uint64_t Controller_add_button();
void Controller_remove_button(uint64_t id);
// Changes an existing button only: an id without a button changes nothing.
// The controller's bits are kept as given; a null name changes nothing.
void Controller_set_button_info(uint64_t id, const char* name, int32_t controller, bool requireAll);
void Controller_set_button_inputs(uint64_t id, uint64_t controllerButtons, uint64_t keys, uint64_t mouseButtons);

int32_t Controller_get_axis_count();
uint64_t Controller_get_axis_id(int32_t index);
void Controller_get_axis_info(uint64_t id, const char** outName, int32_t* outController, uint8_t* outFlag,
                              uint64_t* outAxes);
uint64_t Controller_add_axis();
void Controller_remove_axis(uint64_t id);
void Controller_set_axis_info(uint64_t id, const char* name, int32_t controller, uint8_t flag, uint64_t axes);
