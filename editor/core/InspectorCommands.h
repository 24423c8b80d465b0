#pragma once
// The commands behind the inspector and the field widgets: an object's
// record and flags, its components' fields, the variables and lists a field
// may use. Each works on the current root.
#include <cstdint>

#include "editor/core/FrameAnimationCommands.h"
#include "editor/core/ListCommands.h"
#include "editor/core/VariableCommands.h"
#include "engine/core/Handle.h"

namespace PL {
struct ClassDescriptor;
struct FieldValue;
struct GameObjectInfo;
class GameObject;
} // namespace PL

// The n-th selected game object; -1 when n is out of range.
uint64_t Selection_get_object(int32_t n);

// The object's record; an unknown id leaves it untouched.
void Object_get_info(uint64_t objectId, PL::GameObjectInfo* info);
// Records "Change Name", "Change Position", "Change Scale", "Change
// Rotation" or "Change Inherit Rotation" (the first that differs) and
// applies the record, the layer number aside. A value that is not finite
// keeps the object's own.
void Object_set_info(uint64_t objectId, PL::GameObjectInfo info);
// Pushes the checkpoint of an edited record on the editor root when it
// changes the name, position, scale, rotation or rotation inheritance; true
// when it pushed one.
bool PushObjectInfoUndo(const PL::GameObjectInfo& edited, const PL::Handle<PL::GameObject>& object);
// -1 and null for an unknown id.
int32_t Object_get_layer(uint64_t objectId);
const char* Object_get_layer_path(uint64_t objectId);
// The object's own flags (any non-zero flag sets them); records "Enable
// <name>", "Disable <name>", "Lock <name>" or "Unlock <name>" when it changes.
void Object_setEnabled(uint64_t objectId, int32_t flag);
void Object_setLocked(uint64_t objectId, int32_t flag);
uint64_t Object_get_flags(uint64_t objectId);
// Records "Change Ignore Camera Pan" or "Change Ignore Camera Zoom" when
// only that flag changes, "Change Flags" for any other change.
void Object_set_flags(uint64_t objectId, uint64_t flags);
// Null for an unknown id (the special references -1 to -4 included).
const char* Object_get_name(uint64_t objectId);

// Null when the object or index is invalid or the component has no fields.
const PL::ClassDescriptor* Component_get_descriptor(uint64_t objectId, int32_t index);
// The component's own array, refreshed from the component now (not a copy).
PL::FieldValue* Component_get_fields(uint64_t objectId, int32_t index);
// The label of the one field whose changed flag is set, "Object" for
// several, null for none or a null descriptor.
const char* FindChangedFieldLabel(const PL::ClassDescriptor* descriptor, const PL::FieldValue* values);
// Records "Change <label of the changed field>" ("Change Object" for several)
// and applies the array; every changed flag is cleared. With no flag set
// the values are applied and nothing is recorded.
void Component_set_fields(uint64_t objectId, int32_t index, PL::FieldValue* values);
// Records "Delete <component name>".
void Component_delete(uint64_t objectId, int32_t index);
// The component clipboard is the editor's: while a game plays copy and
// paste do nothing and the clipboard reads as empty.
void Component_copy(uint64_t objectId, int32_t index);
bool Component_has_clipboard();
// Appends the copied component as the object's last; records "Paste Component".
void Component_paste(uint64_t objectId);

// Points of the object's path component at that index. Adding records
// the new point's object; removing records "Remove Path Point".
void Path_add_point(uint64_t objectId, int32_t componentIndex);
// A path of two points or fewer keeps its points.
void Path_remove_point(uint64_t objectId, int32_t componentIndex, int32_t point);
