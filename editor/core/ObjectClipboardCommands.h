#pragma once
#include <cstdint>

// The object clipboard of the current root's editor. The single-object forms
// take an object id (an unknown id does nothing); the plural forms act on the
// selection. Cut, duplicate and paste record one undo step each ("Cut",
// "Duplicate", "Paste").
void Object_copy(uint64_t id);
void Object_cut(uint64_t id);
void Object_duplicate(uint64_t id);
void Objects_copy();
void Objects_cut();
void Objects_duplicate();
void Object_paste();
