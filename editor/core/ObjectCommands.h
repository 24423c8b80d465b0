#pragma once
#include <cstdint>

// Commands that add one component to every selected object of the current
// scene, as one undo step ("Add Animation" and so on). Each reports its own
// name, then "Object_add_component". Nothing selected: nothing else happens.
// Add Path also gives an object with fewer than two children two "Spline
// Point" children, undone and redone with the component.
void Object_add_animation();
void Object_add_clickable();
void Object_add_draggable();
void Object_add_event();
void Object_add_frame_animation();
void Object_add_tag();
void Object_add_dialog_flow();
void Object_add_action_library();
void Object_add_time_scale();
void Object_add_camera();
void Object_add_notes();
void Object_add_path();
void Object_add_focusable();
void Object_add_follow_path();

// One object (by id; an unknown id does nothing), no undo step.
// The pivot point becomes the object's position and its offset (0, 0); the
// object and its children stay where they are on screen.
void Object_pivot_center(uint64_t id);
// The object's world scale with x (or y) negated.
void Object_flip_horizontal(uint64_t id);
void Object_flip_vertical(uint64_t id);
// Every snippet component goes, so the object no longer follows its file.
void Object_break_snippet_connection(uint64_t id);

// The index of the object's first action library's list of that name,
// ASCII case ignored; -1 for an unknown id, no library, a null name or no match.
int32_t ActionLibrary_find_sequence(uint64_t objectId, const char* name);
// The first image component's pixels (owned by the image) and size; 0 x 0,
// and the pixel output not written, without one. Null outputs are skipped.
void Object_get_image(uint64_t objectId, uint8_t** pixels, int32_t* width, int32_t* height);

// The picture of the object's first image component as it is now. The
// pixels stay the image's: read them at once and keep no pointer, since a
// reload or a scene switch frees them. The asset id and revision name the
// content, so a viewer keeping a copy compares them to know when to refresh.
struct ObjectImageView {
    const uint8_t* pixels; // level 0, rows from the top; null without a picture
    int32_t width, height, channels;
    uint64_t asset;    // the image asset's id; 0 without a picture
    uint64_t revision; // moves on whenever the pixels change
};
// All zero for an unknown object or one that shows no picture.
void Object_get_image_view(uint64_t objectId, ObjectImageView* view);

// Whether the id names an object of the editor's open scene (not one
// removed from it, nor one of a scene that was closed).
bool Object_is_in_open_scene(uint64_t objectId);
