#pragma once
// Commands that add one component to every selected object of the current
// scene, as one undo step ("Add Animation" and so on). Nothing selected:
// nothing happens.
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
