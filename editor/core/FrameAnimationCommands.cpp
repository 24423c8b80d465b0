// The animation editor's commands, and the inspector's two settings of a
// frame animation. The pane writes its values back every frame, so a setter
// marks the project unsaved (or records its step) only when the stored value
// changes.
#include "editor/core/FrameAnimationCommands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "editor/core/CommandFrame.h"
#include "editor/core/Commands.h"
#include "editor/core/ComponentCheckpoints.h"
#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/UndoManager.h"

using namespace PL;

namespace {

// All bits set stands for "no object" in the event calls: FrameAnimation_get_event_info reports it
// for an event without a target, and FrameAnimation_set_event_info reads it as "leave the target
// alone".
constexpr uint64_t kNoObject = ~uint64_t{0};

// Looked up afresh from the id on each call, so no command holds on to a component between calls.
// A missing object and an object without the component both give an empty handle, and callers need
// only one check.
Handle<FrameAnimationComponent> ClipsOf(uint64_t objectId) {
    Handle<GameObject> object = ResolveSceneObject(objectId);
    return object.IsValid() ? object->GetComponent<FrameAnimationComponent>() : Handle<FrameAnimationComponent>();
}

// Points at the clip inside the component, so writing through it edits the component itself. Don't
// keep the pointer across a call that adds or removes clips. An empty handle gives null too:
// callers can pass ClipsOf's result straight in and test only the clip.
FrameAnimationSequence* ClipOf(const Handle<FrameAnimationComponent>& clips, int32_t clip) {
    if (!clips.IsValid() || clip < 0 || clip >= clips->GetSequenceCount()) return nullptr;
    return &clips->sequences[size_t(clip)];
}

// A frame is one entry in each of two parallel lists, so the index must be inside both. With 4
// frames but 3 durations, frame 3 is refused. A null clip is refused as well.
bool ValidFrame(const FrameAnimationSequence* s, int32_t frame) {
    return s && frame >= 0 && size_t(frame) < s->frames.size() && size_t(frame) < s->durations.size();
}

FrameAnimationEvent* EventOf(FrameAnimationSequence* s, int32_t index) {
    return s && index >= 0 && size_t(index) < s->events.size() ? &s->events[size_t(index)] : nullptr;
}

// The rect a frame uses; null when its stored index is outside the table.
FrameAnimationRect* FrameRectOf(const Handle<FrameAnimationComponent>& clips, const FrameAnimationSequence* s,
                                int32_t frame) {
    // ClipOf gives null for an empty component handle, so a caller passing its result is stopped
    // here before clips is used below.
    if (!ValidFrame(s, frame)) return nullptr;
    // A frame stores an index into the component's rect table, not a rect of its own, so several
    // frames can use the same entry.
    const int32_t index = s->frames[size_t(frame)];
    return index >= 0 && index < clips->GetRectCount() ? &clips->rects[size_t(index)] : nullptr;
}

// A time or duration the clip can hold: NaN or a negative value would break
// the length and the playback walk.
bool GoodSeconds(const char* command, float seconds) {
    // Infinity is refused along with NaN, while zero passes: a frame may last no time at all.
    if (std::isfinite(seconds) && seconds >= 0.0f) return true;
    PL_LOG("%s: refused %g seconds", command, double(seconds));
    return false;
}

// Only finiteness is checked. The order of the min and max values, and whether they lie inside the
// picture, is left to the caller.
bool GoodRect(const char* command, const FrameAnimationRect& r) {
    for (float v : {r.pivotX, r.pivotY, r.minX, r.minY, r.maxX, r.maxY})
        if (!std::isfinite(v)) {
            PL_LOG("%s: refused a rect value of %g", command, double(v));
            return false;
        }
    return true;
}

// Exact comparison, so even the smallest change counts as an edit. NaN would never equal itself
// and would look like a change on every call, which is why FrameAnimation_set_frame_rect runs
// GoodRect first.
bool SameRect(const FrameAnimationRect& a, const FrameAnimationRect& b) {
    return a.pivotX == b.pivotX && a.pivotY == b.pivotY && a.minX == b.minX && a.minY == b.minY &&
           a.maxX == b.maxX && a.maxY == b.maxY;
}

// Summed in frame order, so the length matches what a load computes.
float SumOfDurations(const FrameAnimationSequence& s) {
    // The sum starts from zero after each edit instead of adjusting the old length, so rounding
    // from earlier edits cannot pile up.
    float sum = 0.0f;
    for (float d : s.durations) sum += d;
    return sum;
}

// An empty handle reads as "", so strcmp in SameName and the info structs never get a null from
// here.
const char* NameOf(const Handle<StringObject>& name) { return name.IsValid() ? name->CStr() : ""; }

// Null text counts as the empty name, so giving null to an unnamed clip or event is no change.
bool SameName(const Handle<StringObject>& name, const char* text) {
    return std::strcmp(NameOf(name), text ? text : "") == 0;
}

Handle<Scene> CurrentScene() {
    Handle<SceneManager> scenes = TakeService(CurrentRoot(), &AppRoot::sceneManager);
    return scenes.IsValid() ? scenes->GetCurrentScene() : Handle<Scene>();
}

// Raised by each new cut and by each undo or redo of one, so a caller can compare it with the
// number it last saw and read the cells again when it differs. It is shared by all animations: a
// cut on one object changes it for the others too.
uint64_t g_cellsRevision = 0;

// A cut of a frame animation's picture in the animation editor. The list
// itself keeps the cut: undo and redo only tell the editor to read it again.
class UndoCutCells : public UndoManager::Checkpoint {
public:
    // Nothing is written back here or in Redo. FrameAnimation_get_cells works out the cells from
    // the undo manager's position, which is what an undo moves.
    void Undo() override { ++g_cellsRevision; }
    void Redo() override { ++g_cellsRevision; }
    // The cells are kept in this step and not in the component, so a cut by itself alters nothing
    // the project holds.
    bool ChangesProject() const override { return false; }

    // Tells the cuts of different animations apart: the history is one list for all of them, and
    // the lookup compares this handle.
    Handle<FrameAnimationComponent> animation;
    // Whole lists, not differences, so a single step is enough to answer a lookup: after while the
    // cut stands, before once it is undone.
    std::vector<FrameAnimationCell> before, after;
};

// Each cut of the checkpoint (the steps of a group in order), until the
// visitor returns true.
template <class Visit>
bool ForEachCut(const Handle<UndoManager::Checkpoint>& checkpoint, Visit visit) {
    // A cut is handed to the visitor directly, and a group is walked recursively, so nested groups
    // work as well. A true result ends the walk at every level; any other kind of step yields
    // false.
    if (const auto* cut = dynamic_cast<const UndoCutCells*>(checkpoint.Get())) return visit(*cut);
    if (const auto* group = dynamic_cast<const UndoManager::CheckpointGroup*>(checkpoint.Get()))
        for (const Handle<UndoManager::Checkpoint>& step : group->steps)
            if (ForEachCut(step, visit)) return true;
    return false;
}

} // namespace

// Records the cut without touching the component. When the lists are equal, or the root records no
// steps, nothing is stored and the revision stays, so FrameAnimation_get_cells keeps giving its
// earlier answer.
void FrameAnimation_cut_cells(uint64_t objectId, const char* label, const std::vector<FrameAnimationCell>& before,
                              const std::vector<FrameAnimationCell>& after) {
    Handle<FrameAnimationComponent> clips = ClipsOf(objectId);
    Handle<AppRoot> root = CurrentRoot();
    if (!clips.IsValid() || before == after || !RecordsSteps(root)) return;
    Handle<UndoCutCells> checkpoint = CreateCheckpoint<UndoCutCells>(root->GetPool(), label);
    checkpoint->animation = clips;
    checkpoint->before = before;
    checkpoint->after = after;
    // Pushed before the counter is raised, so whoever sees the new number already finds the step
    // in the history.
    PushCheckpoint(root, checkpoint);
    ++g_cellsRevision;
}

// Finds the cells by searching the history around its current position. Say steps 1 and 3 are cuts
// of this animation: at position 3 the answer is step 3's after, at position 2 it is step 1's
// after, and at position 0 both are undone and it is step 1's before. Steps of other kinds or
// other animations are passed over.
bool FrameAnimation_get_cells(uint64_t objectId, std::vector<FrameAnimationCell>* cells) {
    Handle<FrameAnimationComponent> clips = ClipsOf(objectId);
    Handle<UndoManager> undo = TakeService(GetEditorAppRoot(false), &AppRoot::undoManager);
    if (!cells || !clips.IsValid() || !undo.IsValid()) return false;
    // Steps up to and including this index count as done, later ones as undone. Both loops clamp
    // it, so a position before the first step or past the last reads nothing outside the list.
    const int32_t current = undo->GetCurrentIndex();
    // The last cut made or redone, newest first.
    for (int32_t i = std::min(current, undo->GetCheckpointCount() - 1); i >= 0; --i) {
        const UndoCutCells* last = nullptr;
        // The visitor returns false on purpose, so the whole group is walked and last ends on its
        // final cut of this animation. A group that cuts A to B and then B to C must give C.
        ForEachCut(undo->GetCheckpoint(i), [&](const UndoCutCells& cut) {
            if (cut.animation == clips) last = &cut;
            return false;
        });
        if (last) {
            *cells = last->after;
            return true;
        }
    }
    // All undone: what the first of them replaced.
    for (int32_t i = std::max(current + 1, 0); i < undo->GetCheckpointCount(); ++i)
        if (ForEachCut(undo->GetCheckpoint(i), [&](const UndoCutCells& cut) {
                // Here the first match ends the walk, the reverse of the search above: with A to B
                // and B to C both undone, the cells are A, the first one's before.
                if (cut.animation != clips) return false;
                *cells = cut.before;
                return true;
            }))
            return true;
    // No cut of this animation is in the history. The caller's list is left as it was.
    return false;
}

uint64_t FrameAnimation_get_cells_revision() { return g_cellsRevision; }

uint64_t FrameAnimation_get_component_id(uint64_t objectId) {
    const Handle<FrameAnimationComponent> clips = ClipsOf(objectId);
    return clips.IsValid() ? uint64_t(clips.GetId()) : ~uint64_t{0};
}

void FrameAnimation_get_info(FrameAnimationInfo* info, uint64_t objectId) {
    Handle<FrameAnimationComponent> clips = ClipsOf(objectId);
    // On failure nothing is written, here and in the getters below that fill a struct, so the
    // caller should start it with values it can recognise as "no answer".
    if (!info || !clips.IsValid()) return;
    *info = FrameAnimationInfo{clips->GetSequenceCount(),
                               clips->time,
                               clips->playing,
                               clips->playOnStart,
                               clips->rewindWhenDisabled,
                               clips->currentSequence,
                               clips->GetShownSequence(clips->currentFrame)};
}

namespace {
// Sets the two and records them as one step under the label; outside the
// editor root only marks the project.
void SetSettings(const Handle<FrameAnimationComponent>& clips, int32_t playOnStart, uint8_t rewind,
                 const char* label) {
    Handle<AppRoot> root = CurrentRoot();
    Handle<UndoChangeFrameAnimationSettings> checkpoint;
    // The step is filled while the component still holds the old values. Below the assignments,
    // before and after would be equal and an undo would change nothing.
    if (RecordsSteps(root)) {
        checkpoint = CreateCheckpoint<UndoChangeFrameAnimationSettings>(root->GetPool(), label);
        checkpoint->animation = clips;
        checkpoint->playOnStartBefore = clips->playOnStart;
        checkpoint->rewindBefore = clips->rewindWhenDisabled;
        checkpoint->playOnStartAfter = playOnStart;
        checkpoint->rewindAfter = rewind;
    }
    clips->playOnStart = playOnStart;
    clips->rewindWhenDisabled = rewind;
    if (checkpoint.IsValid()) PushCheckpoint(root, checkpoint);
    else MarkProjectDirty();
}
} // namespace

void FrameAnimation_set_play_on_start(uint64_t objectId, int32_t clip) {
    Handle<FrameAnimationComponent> clips = ClipsOf(objectId);
    // -1 means that no clip starts by itself and is let through; any other value must name an
    // existing clip. With two clips, -1, 0 and 1 are accepted.
    if (!clips.IsValid() || (clip != -1 && !ClipOf(clips, clip)) || clips->playOnStart == clip) return;
    // The other setting goes in with its present value, because one step always records the pair.
    SetSettings(clips, clip, clips->rewindWhenDisabled, "Change Play On Start");
}

void FrameAnimation_set_rewind_when_disabled(uint64_t objectId, uint8_t flag) {
    Handle<FrameAnimationComponent> clips = ClipsOf(objectId);
    if (!clips.IsValid() || clips->rewindWhenDisabled == flag) return;
    SetSettings(clips, clips->playOnStart, flag, "Change Rewind When Disabled");
}

void FrameAnimation_get_sequence_info(FrameAnimationSequenceInfo* info, uint64_t objectId, int32_t clip) {
    const FrameAnimationSequence* s = ClipOf(ClipsOf(objectId), clip);
    if (!info || !s) return;
    *info = FrameAnimationSequenceInfo{NameOf(s->name), s->length, s->playMode, int32_t(s->frames.size())};
}

int32_t FrameAnimation_get_frame_count(uint64_t objectId, int32_t clip) {
    const FrameAnimationSequence* s = ClipOf(ClipsOf(objectId), clip);
    return s ? int32_t(s->frames.size()) : 0;
}

int32_t FrameAnimation_get_event_count(uint64_t objectId, int32_t clip) {
    const FrameAnimationSequence* s = ClipOf(ClipsOf(objectId), clip);
    return s ? int32_t(s->events.size()) : 0;
}

float FrameAnimation_get_frame_duration(uint64_t objectId, int32_t clip, int32_t frame) {
    const FrameAnimationSequence* s = ClipOf(ClipsOf(objectId), clip);
    return ValidFrame(s, frame) ? s->durations[size_t(frame)] : 0.0f;
}

void FrameAnimation_set_frame_duration(uint64_t objectId, int32_t clip, int32_t frame, float seconds) {
    FrameAnimationSequence* s = ClipOf(ClipsOf(objectId), clip);
    if (!ValidFrame(s, frame) || !GoodSeconds("FrameAnimation_set_frame_duration", seconds)) return;
    if (s->durations[size_t(frame)] == seconds) return;
    s->durations[size_t(frame)] = seconds;
    // The length is stored beside the durations and must follow each change to them. With 0.1, 0.2
    // and 0.1 seconds, setting frame 1 to 0.5 takes the length from 0.4 to 0.7.
    s->length = SumOfDurations(*s);
    MarkObjectEdited(ResolveSceneObject(objectId));
}

int32_t FrameAnimation_get_rect_count(uint64_t objectId) {
    Handle<FrameAnimationComponent> clips = ClipsOf(objectId);
    return clips.IsValid() ? clips->GetRectCount() : 0;
}

void FrameAnimation_get_rect(FrameAnimationRect* rect, uint64_t objectId, int32_t index) {
    Handle<FrameAnimationComponent> clips = ClipsOf(objectId);
    if (rect && clips.IsValid() && index >= 0 && index < clips->GetRectCount()) *rect = clips->rects[size_t(index)];
}

void FrameAnimation_get_frame_rect(FrameAnimationRect* rect, uint64_t objectId, int32_t clip, int32_t frame) {
    Handle<FrameAnimationComponent> clips = ClipsOf(objectId);
    const FrameAnimationRect* used = FrameRectOf(clips, ClipOf(clips, clip), frame);
    if (rect && used) *rect = *used;
}

// Writes into the shared rect table, not into the frame. When a clip's frames use rects 0, 1, 0,
// changing frame 0 changes frame 2 as well, and so does any other clip's frame that uses rect 0.
void FrameAnimation_set_frame_rect(uint64_t objectId, int32_t clip, int32_t frame, FrameAnimationRect rect) {
    Handle<FrameAnimationComponent> clips = ClipsOf(objectId);
    FrameAnimationRect* used = FrameRectOf(clips, ClipOf(clips, clip), frame);
    if (!used || !GoodRect("FrameAnimation_set_frame_rect", rect) || SameRect(*used, rect)) return;
    *used = rect;
    // The table was written directly, behind the component's back, so it has to be told that the
    // picture it shows may be out of date.
    clips->refreshPending = 1;
    MarkObjectEdited(ResolveSceneObject(objectId));
}

void FrameAnimation_get_current_rect(FrameAnimationRect* rect, uint64_t objectId) {
    Handle<FrameAnimationComponent> clips = ClipsOf(objectId);
    // Checked here because the next line calls into the component before FrameRectOf can refuse
    // anything.
    if (!clips.IsValid()) return;
    const FrameAnimationRect* used = FrameRectOf(clips, clips->GetCurrentSequence(), clips->currentFrame);
    if (rect && used) *rect = *used;
}

void FrameAnimation_get_frame_uv(FrameAnimationRect* rect, uint64_t objectId, int32_t frame, int32_t width,
                                 int32_t height) {
    Handle<FrameAnimationComponent> clips = ClipsOf(objectId);
    if (rect && clips.IsValid()) *rect = clips->GetFrameRect(frame, Vec2{float(width), float(height)});
}

void FrameAnimation_get_event_info(FrameEventInfo* info, uint64_t objectId, int32_t clip, int32_t index) {
    const FrameAnimationEvent* e = EventOf(ClipOf(ClipsOf(objectId), clip), index);
    if (!info || !e) return;
    // Stays "no object" when the event has no reference, when the reference holds kNone, and when
    // it resolves to nothing in the current scene.
    uint64_t target = kNoObject;
    if (e->target.IsValid() && e->target->GetValue() != GameObjectReference::kNone) {
        Handle<Scene> scene = CurrentScene();
        Handle<GameObject> found = scene.IsValid() ? scene->ResolveReference(e->target) : Handle<GameObject>();
        // The info carries the object's GetId value, while the event stores its GetUniqueId value.
        // FrameAnimation_set_event_info converts the other way; the two must not be mixed.
        if (found.IsValid()) target = uint64_t(found->GetId());
    }
    *info = FrameEventInfo{e->time, target, NameOf(e->name), e->kind};
}

void FrameAnimation_set_event_info(uint64_t objectId, int32_t clip, int32_t index, FrameEventInfo info) {
    Handle<FrameAnimationComponent> clips = ClipsOf(objectId);
    FrameAnimationEvent* e = EventOf(ClipOf(clips, clip), index);
    // A bad time refuses the whole write, name and target included, so an event is never half
    // updated.
    if (!e || !GoodSeconds("FrameAnimation_set_event_info", info.time)) return;
    bool changed = false;
    if (!SameName(e->name, info.name)) {
        // A new string object replaces the old one instead of rewriting its text, so anything else
        // holding the old one keeps its name.
        e->name = StringObject::Create(clips->GetPool(), info.name ? info.name : "");
        changed = true;
    }
    // Both "no object" and an id that resolves to nothing give an empty handle, and the stored
    // target then stays as it is.
    Handle<GameObject> object = info.objectId == kNoObject ? Handle<GameObject>() : ResolveSceneObject(info.objectId);
    if (object.IsValid()) {
        const uint64_t unique = object->GetUniqueId();
        // The target is stored twice, as a plain id and as a reference. Both are compared, so an
        // event where only one of them matches is brought back into step.
        if (e->targetId != unique || !e->target.IsValid() || e->target->GetValue() != unique) {
            e->targetId = unique;
            // A reference that already names an object is changed in place; a missing one, or one
            // holding kNone, is replaced by a new reference.
            if (e->target.IsValid() && e->target->GetValue() != GameObjectReference::kNone)
                e->target->SetValue(unique);
            else
                e->target = GameObjectReference::Create(unique, clips->GetPool());
            changed = true;
        }
    }
    if (e->time != info.time || e->kind != info.kind) {
        e->time = info.time;
        e->kind = info.kind;
        changed = true;
    }
    // One mark for all the fields, and none when the values written back equal the stored ones.
    if (changed) MarkObjectEdited(ResolveSceneObject(objectId));
}

void FrameAnimation_set_event_time(uint64_t objectId, int32_t clip, int32_t index, float seconds) {
    FrameAnimationEvent* e = EventOf(ClipOf(ClipsOf(objectId), clip), index);
    if (!e || !GoodSeconds("FrameAnimation_set_event_time", seconds) || e->time == seconds) return;
    e->time = seconds;
    MarkObjectEdited(ResolveSceneObject(objectId));
}

int32_t FrameAnimation_create(uint64_t objectId, const char* name) {
    // Reported before the checks, so a refused call is reported too, as in the commands below. The
    // setters above, which the pane may call every frame, report nothing.
    ReportEditorCommand("FrameAnimation_create");
    Handle<FrameAnimationComponent> clips = ClipsOf(objectId);
    // A null name is refused here, whereas FrameAnimation_sequence_rename takes it as the empty
    // name.
    if (!clips.IsValid() || !name) return -1;
    const int32_t clip = clips->CreateSequence(name);
    MarkObjectEdited(ResolveSceneObject(objectId));
    return clip;
}

void FrameAnimation_sequence_rename(uint64_t objectId, int32_t clip, const char* name) {
    ReportEditorCommand("FrameAnimation_sequence_rename");
    Handle<FrameAnimationComponent> clips = ClipsOf(objectId);
    FrameAnimationSequence* s = ClipOf(clips, clip);
    if (!s || SameName(s->name, name)) return;
    s->name = StringObject::Create(clips->GetPool(), name ? name : "");
    MarkObjectEdited(ResolveSceneObject(objectId));
}

// Returns the table index that FrameAnimation_sequence_addFrame expects, or -1 when refused. A
// clip is built in that order: create it, add the rects, then add frames that point at them.
int32_t FrameAnimation_addRect(uint64_t objectId, FrameAnimationRect rect) {
    ReportEditorCommand("FrameAnimation_addRect");
    Handle<FrameAnimationComponent> clips = ClipsOf(objectId);
    if (!clips.IsValid() || !GoodRect("FrameAnimation_addRect", rect)) return -1;
    const int32_t index = clips->AddRect(rect);
    MarkObjectEdited(ResolveSceneObject(objectId));
    return index;
}

void FrameAnimation_sequence_addFrame(uint64_t objectId, int32_t clip, int32_t rectIndex, float seconds) {
    ReportEditorCommand("FrameAnimation_sequence_addFrame");
    Handle<FrameAnimationComponent> clips = ClipsOf(objectId);
    if (!ClipOf(clips, clip) || !GoodSeconds("FrameAnimation_sequence_addFrame", seconds)) return;
    // Checked when the frame is added, so it starts with an index inside the table: with 3 rects,
    // 0 to 2 pass. The log line gives the index and the table size.
    if (rectIndex < 0 || rectIndex >= clips->GetRectCount()) {
        PL_LOG("FrameAnimation_sequence_addFrame: refused rect %d of %d", rectIndex, clips->GetRectCount());
        return;
    }
    clips->AddFrame(clip, rectIndex, seconds);
    MarkObjectEdited(ResolveSceneObject(objectId));
}

void FrameAnimation_sequence_addEvent(uint64_t objectId, int32_t clip, int32_t kind, float seconds) {
    ReportEditorCommand("FrameAnimation_sequence_addEvent");
    Handle<FrameAnimationComponent> clips = ClipsOf(objectId);
    if (!ClipOf(clips, clip) || !GoodSeconds("FrameAnimation_sequence_addEvent", seconds)) return;
    // The event starts with no target and an empty name; FrameAnimation_set_event_info can fill
    // both in later.
    clips->AddEvent(clip, kind, kNoObject, "", seconds);
    MarkObjectEdited(ResolveSceneObject(objectId));
}

void FrameAnimation_sequence_setPlayMode(uint64_t objectId, int32_t clip, int32_t mode) {
    ReportEditorCommand("FrameAnimation_sequence_setPlayMode");
    FrameAnimationSequence* s = ClipOf(ClipsOf(objectId), clip);
    if (!s || s->playMode == mode) return;
    s->playMode = mode;
    MarkObjectEdited(ResolveSceneObject(objectId));
}

void FrameAnimation_sequence_play(uint64_t objectId, int32_t clip) {
    ReportEditorCommand("FrameAnimation_sequence_play");
    Handle<FrameAnimationComponent> clips = ClipsOf(objectId);
    // Playback is not counted as an edit: the object is not marked here, nor in the show, stop,
    // reset and set time commands.
    if (ClipOf(clips, clip)) clips->PlaySequence(clip);
}

void FrameAnimation_sequence_show(uint64_t objectId, int32_t clip) {
    ReportEditorCommand("FrameAnimation_sequence_show");
    Handle<FrameAnimationComponent> clips = ClipsOf(objectId);
    if (!ClipOf(clips, clip)) return;
    // Playing is used as the way to pick the clip. The stop and reset must come after it, or the
    // clip would be left running instead of resting at its start.
    clips->PlaySequence(clip);
    clips->Stop();
    clips->Reset();
}

bool FrameAnimation_any_playing() {
    Handle<SceneManager> scenes = TakeService(GetEditorAppRoot(false), &AppRoot::sceneManager);
    Handle<Scene> scene = scenes.IsValid() ? scenes->GetCurrentScene() : Handle<Scene>();
    if (!scene.IsValid()) return false;
    for (const Handle<GameObject>& object : scene->GetObjects()) {
        if (!object.IsValid()) continue;
        Handle<FrameAnimationComponent> clips = object->GetComponent<FrameAnimationComponent>();
        // The playing flag alone is not enough: an object disabled itself or through a parent is
        // not counted, even with the flag still set.
        if (clips.IsValid() && clips->playing && object->IsEnabledInHierarchy()) return true;
    }
    return false;
}

void FrameAnimation_stop(uint64_t objectId) {
    ReportEditorCommand("FrameAnimation_stop");
    if (Handle<FrameAnimationComponent> clips = ClipsOf(objectId)) clips->Stop();
}

void FrameAnimation_reset(uint64_t objectId) {
    ReportEditorCommand("FrameAnimation_reset");
    if (Handle<FrameAnimationComponent> clips = ClipsOf(objectId)) clips->Reset();
}

void FrameAnimation_set_time(uint64_t objectId, float seconds) {
    Handle<FrameAnimationComponent> clips = ClipsOf(objectId);
    if (clips.IsValid() && GoodSeconds("FrameAnimation_set_time", seconds)) clips->SetTime(seconds);
}

void FrameAnimation_sequence_removeFrame(uint64_t objectId, int32_t clip, int32_t frame) {
    ReportEditorCommand("FrameAnimation_sequence_removeFrame");
    Handle<FrameAnimationComponent> clips = ClipsOf(objectId);
    FrameAnimationSequence* s = ClipOf(clips, clip);
    if (!ValidFrame(s, frame)) return;
    // Both lists lose the same index, or every later frame would take its neighbour's duration.
    // The rect stays in the table, since other frames may use it and removing it would shift the
    // indices they hold.
    s->frames.erase(s->frames.begin() + frame);
    s->durations.erase(s->durations.begin() + frame);
    s->length = SumOfDurations(*s);
    if (clips->currentSequence == clip) {
        const int32_t count = int32_t(s->frames.size());
        // Keeps the shown frame inside the shorter list. With 4 frames and frame 3 shown, one
        // removal leaves 3 frames and shows frame 2; removing the only frame leaves 0.
        if (clips->currentFrame >= count) clips->currentFrame = count > 0 ? count - 1 : 0;
        // Needed even when the index did not move: with frame 1 shown, removing frame 1 puts the
        // old frame 2 under the same index.
        clips->refreshPending = 1;
    }
    MarkObjectEdited(ResolveSceneObject(objectId));
}

void FrameAnimation_sequence_removeEvent(uint64_t objectId, int32_t clip, int32_t index) {
    ReportEditorCommand("FrameAnimation_sequence_removeEvent");
    FrameAnimationSequence* s = ClipOf(ClipsOf(objectId), clip);
    // Covers a missing clip too, since EventOf gives null for a null clip.
    if (!EventOf(s, index)) return;
    s->events.erase(s->events.begin() + index);
    MarkObjectEdited(ResolveSceneObject(objectId));
}

// Appends the source's frames to the destination and takes over its play mode; the destination
// keeps its own frames, name and events. Both clips belong to one component and share its rect
// table, so the indices can be copied unchanged. A destination of 0.3 seconds given a source of
// 0.1 and 0.2 ends with three frames and a length of 0.6.
void FrameAnimation_sequence_copy(uint64_t objectId, int32_t destination, int32_t source) {
    ReportEditorCommand("FrameAnimation_sequence_copy");
    Handle<FrameAnimationComponent> clips = ClipsOf(objectId);
    FrameAnimationSequence* to = ClipOf(clips, destination);
    const FrameAnimationSequence* from = ClipOf(clips, source);
    if (!to || !from) return;
    // Copies first: the source may be the destination.
    const std::vector<int32_t> frames = from->frames;
    const std::vector<float> durations = from->durations;
    const int32_t mode = from->playMode;
    // Inserting can move the vector's storage, which would spoil a range read from that same
    // vector. With the local copies, a clip copied onto itself simply has its frames doubled.
    to->frames.insert(to->frames.end(), frames.begin(), frames.end());
    to->durations.insert(to->durations.end(), durations.begin(), durations.end());
    to->playMode = mode;
    to->length = SumOfDurations(*to);
    MarkObjectEdited(ResolveSceneObject(objectId));
}

void FrameAnimation_sequence_destroy(uint64_t objectId, int32_t clip) {
    ReportEditorCommand("FrameAnimation_sequence_destroy");
    Handle<FrameAnimationComponent> clips = ClipsOf(objectId);
    if (!ClipOf(clips, clip)) return;
    clips->DestroySequence(clip);
    // Clips are named by position, so removing one shifts those after it down by one and the
    // stored indices must follow. With clip 3 current and clip 1 set to play on start, destroying
    // clip 1 makes the current clip 2 and play on start -1.
    if (clips->currentSequence == clip) {
        clips->currentSequence = -1;
        clips->currentFrame = 0;
        clips->playing = 0;
        // Only needed when the shown clip itself is gone. In the branch below its number changes
        // but the picture does not.
        clips->refreshPending = 1;
    } else if (clips->currentSequence > clip) {
        --clips->currentSequence;
    }
    // A play on start of -1 passes through both tests unchanged, because clip is at least 0 here.
    if (clips->playOnStart == clip)
        clips->playOnStart = -1;
    else if (clips->playOnStart > clip)
        --clips->playOnStart;
    MarkObjectEdited(ResolveSceneObject(objectId));
}

void FrameAnimation_clear(uint64_t objectId) {
    ReportEditorCommand("FrameAnimation_clear");
    Handle<FrameAnimationComponent> clips = ClipsOf(objectId);
    if (!clips.IsValid()) return;
    clips->Clear();
    // With the clips cleared no index is left for this setting to name, so it goes back to -1, the
    // value for none.
    clips->playOnStart = -1;
    MarkObjectEdited(ResolveSceneObject(objectId));
}
