#pragma once
// The achievements pane's commands, on the current root's achievement
// manager. An achievement is named by the id of its progress variable. No
// usage event and no checkpoint; every change marks the editor's project
// unsaved.
#include <cstdint>

int32_t Achievement_get_count();
// 0 for a position outside the list.
uint64_t Achievement_get_id(int32_t index);
// Borrowed; null for an unknown id.
const char* Achievement_get_name(uint64_t id);
// Refuses a name another achievement holds (letter case aside): the
// platform report goes by name. A new spelling of its own name is taken.
void Achievement_set_name(uint64_t id, const char* name);
// 0 all or nothing, 1 percentage, 2 incremental; 0 for an unknown id.
int32_t Achievement_get_type(uint64_t id);
// Other types are refused.
void Achievement_set_type(uint64_t id, int32_t type);
// 0 when it added one (with the variable "Ach_" + name at 0), else the id
// of the achievement that already holds the name.
uint64_t Achievement_add(const char* name);
// Its progress variable goes too.
void Achievement_remove(uint64_t id);
// The progress variable's name in the current root's project variables;
// null for an unknown id or when the variable is gone.
const char* Achievement_get_variable_name(uint64_t id);
