#pragma once
// The object tree's and the layers tab's commands: parents, layer order,
// layer paths, and the rows both panes list.
#include <cstdint>

namespace PL {
struct SceneObjectRow;
}

// Moves the object under the parent (an unknown id, 0 or -1: the top level)
// at a position counted from the end of the parent's children; a position
// outside the list appends. False, and nothing recorded, for an unknown
// object, one outside the current scene, or a parent below the object.
bool Object_set_parent(uint64_t objectId, uint64_t parentId, int32_t position);
// Moves the listed objects, in layer order, to a place of the scene's layer
// order; one "Change Layer" step.
void Objects_move_to_layer(const uint64_t* ids, int32_t count, int32_t target);
// The layers tab's edited list, bottom row first: object rows (a null path
// keeps the object's path) and folder rows (id -1); one "Move Layer(s)" step.
void Layer_reorder(const uint64_t* ids, const char* const* paths, int32_t count, int32_t firstLayer);
// A null path does nothing.
void Object_set_layer_path(uint64_t objectId, const char* path);
// Borrowed rows, valid until the next call of either; null and 0 without a
// current scene or rows.
void Scene_get_objects(const PL::SceneObjectRow** rows, int32_t* count);
void Scene_get_layers(const PL::SceneObjectRow** rows, int32_t* count);
