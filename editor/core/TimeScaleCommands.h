#pragma once
// The project's named clocks for the settings and variables panes. Record 0
// is "Default". No usage event and no checkpoint; every change marks the
// editor's project unsaved.
#include <cstdint>

int32_t Project_get_time_scale_count();
// Record 0's values for an n outside the list. The name is borrowed, valid
// until it changes or the record goes.
const char* Project_get_time_scale_name(int32_t n);
float Project_get_time_scale_factor(int32_t n);
// The current root's clock of record n, in seconds.
float Project_get_time_scale_clock_time(int32_t n);
// A new record and clock; the clock runs at the scale once play starts.
// A null name, NaN or an infinite scale adds nothing.
void Project_add_time_scale(const char* name, float scale);
// 1 <= n < count; the record and its clock go.
void Project_remove_time_scale(int32_t n);
// 0 <= n < count. The name object is shared with a running game's copy.
void Project_set_time_scale_name(int32_t n, const char* name);
// 0 <= n < count; the record only, the clock keeps its scale until play.
void Project_set_time_scale_factor(int32_t n, float scale);
