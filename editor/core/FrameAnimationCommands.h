#pragma once
// The animation editor's commands over an object's first frame-animation
// component. They record no undo step (undoing the component's add gives the
// object's picture back whatever they did); those that change stored clip
// data mark the project unsaved, the playback ones (play, stop, reset,
// scrub) do not. The inspector's two settings and the editor's cut of the
// picture into cells are the exceptions: each change is one undo step. An
// unknown object, an object without the component, or an index outside its
// list changes nothing and leaves the caller's record untouched.
#include <cstdint>
#include <vector>

#include "engine/scene/FrameAnimationComponent.h"

struct FrameAnimationInfo {
    int32_t clipCount;
    float time;
    uint8_t playing;
    int32_t playOnStart; // -1: none
    uint8_t rewindWhenDisabled;
    int32_t currentClip;
    int32_t shownClip; // the clip whose frame the object shows; -1: the whole picture
};
struct FrameAnimationSequenceInfo {
    const char* name; // owned by the component
    float length;
    int32_t playMode;
    int32_t frameCount;
};
// A cell of the animation editor's cut of an object's picture, in image
// pixels from its top-left corner.
struct FrameAnimationCell {
    int32_t x, y, w, h;
    bool operator==(const FrameAnimationCell&) const = default;
};
struct FrameEventInfo {
    float time;
    uint64_t objectId; // in the current scene; -1 for none
    const char* name;  // owned by the component
    int32_t kind;
};

void FrameAnimation_get_info(FrameAnimationInfo* info, uint64_t objectId);
// The id of the component these commands act on, -1 when the object (in the
// open scene) has none: a pane opened on one component lets go when an undo
// takes it away, though the object stays.
uint64_t FrameAnimation_get_component_id(uint64_t objectId);
// m is -1 (none) or a clip. Records "Change Play On Start".
void FrameAnimation_set_play_on_start(uint64_t objectId, int32_t clip);
// Records "Change Rewind When Disabled".
void FrameAnimation_set_rewind_when_disabled(uint64_t objectId, uint8_t flag);
void FrameAnimation_get_sequence_info(FrameAnimationSequenceInfo* info, uint64_t objectId, int32_t clip);
int32_t FrameAnimation_get_frame_count(uint64_t objectId, int32_t clip);
int32_t FrameAnimation_get_event_count(uint64_t objectId, int32_t clip);
float FrameAnimation_get_frame_duration(uint64_t objectId, int32_t clip, int32_t frame);
// The clip's length becomes the sum of its durations. Negative or
// non-finite seconds are refused.
void FrameAnimation_set_frame_duration(uint64_t objectId, int32_t clip, int32_t frame, float seconds);
int32_t FrameAnimation_get_rect_count(uint64_t objectId);
void FrameAnimation_get_rect(PL::FrameAnimationRect* rect, uint64_t objectId, int32_t index);
void FrameAnimation_get_frame_rect(PL::FrameAnimationRect* rect, uint64_t objectId, int32_t clip, int32_t frame);
// Overwrites the rect the frame uses, so every frame sharing it changes.
void FrameAnimation_set_frame_rect(uint64_t objectId, int32_t clip, int32_t frame, PL::FrameAnimationRect rect);
// Untouched without a current clip and frame.
void FrameAnimation_get_current_rect(PL::FrameAnimationRect* rect, uint64_t objectId);
// Frame n of the current clip (else the first clip's first frame) divided
// by the image size; the whole image without frames.
void FrameAnimation_get_frame_uv(PL::FrameAnimationRect* rect, uint64_t objectId, int32_t frame, int32_t width,
                                 int32_t height);
void FrameAnimation_get_event_info(FrameEventInfo* info, uint64_t objectId, int32_t clip, int32_t index);
// A null name gives an empty one; an object id naming no object keeps the
// event's target.
void FrameAnimation_set_event_info(uint64_t objectId, int32_t clip, int32_t index, FrameEventInfo info);
void FrameAnimation_set_event_time(uint64_t objectId, int32_t clip, int32_t index, float seconds);
// The new clip's index; -1 when nothing was made.
int32_t FrameAnimation_create(uint64_t objectId, const char* name);
void FrameAnimation_sequence_rename(uint64_t objectId, int32_t clip, const char* name);
// The new rect's index; -1 for a rect with a non-finite value.
int32_t FrameAnimation_addRect(uint64_t objectId, PL::FrameAnimationRect rect);
void FrameAnimation_sequence_addFrame(uint64_t objectId, int32_t clip, int32_t rectIndex, float seconds);
void FrameAnimation_sequence_addEvent(uint64_t objectId, int32_t clip, int32_t kind, float seconds);
void FrameAnimation_sequence_setPlayMode(uint64_t objectId, int32_t clip, int32_t mode);
void FrameAnimation_sequence_play(uint64_t objectId, int32_t clip);
// The clip becomes the current one, stopped on its first frame, which the
// object then shows. Nothing is stored: no file holds the current clip.
void FrameAnimation_sequence_show(uint64_t objectId, int32_t clip);
// Whether a frame animation plays on an enabled object of the editor's
// scene (a preview): the stage then changes without input.
bool FrameAnimation_any_playing();
void FrameAnimation_stop(uint64_t objectId);
void FrameAnimation_reset(uint64_t objectId);
// Scrubbing; without a current clip only the time is kept.
void FrameAnimation_set_time(uint64_t objectId, float seconds);
// Keeps the current frame inside the clip (0 when it empties).
void FrameAnimation_sequence_removeFrame(uint64_t objectId, int32_t clip, int32_t frame);
void FrameAnimation_sequence_removeEvent(uint64_t objectId, int32_t clip, int32_t index);
// Appends the source's frames to the destination (itself too), then takes
// the source's play mode; the length is the sum of the destination's
// durations.
void FrameAnimation_sequence_copy(uint64_t objectId, int32_t destination, int32_t source);
// The current and play-on-start clips follow the removal: the removed one
// becomes -1 (and stops playing), later ones move down.
void FrameAnimation_sequence_destroy(uint64_t objectId, int32_t clip);
// No clips, no rects, nothing current, no play-on-start.
void FrameAnimation_clear(uint64_t objectId);

// The animation editor's cut of the picture into cells is its own state, no
// file holds it; each cut is one undo step that leaves the project as saved.
// Records a cut of the object's picture (for its frame-animation component)
// that replaced `before`, under the label; nothing when they are the same.
void FrameAnimation_cut_cells(uint64_t objectId, const char* label, const std::vector<FrameAnimationCell>& before,
                              const std::vector<FrameAnimationCell>& after);
// The cut the undo list gives the component now: the last one made or redone,
// else the cells the first undone one replaced; false when it holds none.
bool FrameAnimation_get_cells(uint64_t objectId, std::vector<FrameAnimationCell>* cells);
// Moves on whenever a cut is recorded, undone or redone.
uint64_t FrameAnimation_get_cells_revision();
