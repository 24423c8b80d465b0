/*
 * Stands in for the editor core's dialog-flow, frame-animation and object-image commands with
 * plain in-memory tables keyed by object id. A test fills Dialogs(), Animations() and Images();
 * the commands look their target up by id and index, then read or change it there, and write a
 * line to Recorded().calls. Getters hand out pointers into these tables, so such a pointer lasts
 * only until the entry behind it is changed, moved or cleared. A bad id or index is answered with
 * null, 0, -1 or an untouched output. ResetPanes() empties the three tables between tests.
 */
#include "support/fake/PaneFakes.h"

#include "editor/core/DialogCommands.h"
#include "editor/core/ObjectCommands.h"
#include "support/fake/RecordingCommands.h"

namespace fake {

// The map is a function-local static, built on the first call, so a test's own static setup can
// use it whatever the order in which files are initialised.
std::map<std::pair<uint64_t, int32_t>, std::vector<DialogBlock>>& Dialogs() {
    static std::map<std::pair<uint64_t, int32_t>, std::vector<DialogBlock>> dialogs;
    return dialogs;
}

namespace {
// Local to this file through the unnamed namespace; RecordingCommands.cpp has its own Log, and the
// two do not clash at link time.
void Log(const std::string& call) { Recorded().calls.push_back(call); }
// Object 7 with index 0 gives "7, 0", the form in which the dialog calls are logged.
std::string Key(uint64_t object, int32_t index) { return std::to_string(object) + ", " + std::to_string(index); }
// Looks up with find and not with [], so that asking about a component does not create it. Null
// means no component, while an empty vector is a component without blocks.
std::vector<DialogBlock>* Blocks(uint64_t object, int32_t index) {
    auto it = Dialogs().find({object, index});
    return it == Dialogs().end() ? nullptr : &it->second;
}
// The pointer goes into the vector: Dialog_block_add may move the blocks, so take it again after
// an add.
DialogBlock* Block(uint64_t object, int32_t index, int32_t block) {
    std::vector<DialogBlock>* blocks = Blocks(object, index);
    if (!blocks || block < 0 || block >= int32_t(blocks->size())) return nullptr;
    return &(*blocks)[size_t(block)];
}
// Bounds-checked access shared by the choice, assignment and jump getters; a negative or too large
// n gives null.
template <class T> const T* At(const std::vector<T>& list, int32_t n) {
    return n >= 0 && n < int32_t(list.size()) ? &list[size_t(n)] : nullptr;
}
} // namespace

} // namespace fake

using fake::Block;

PL::Handle<PL::DialogFlowComponent> Dialog_get_component(uint64_t, int32_t) { return {}; }
// One component per index, there while its object is.
uint64_t Dialog_get_component_id(uint64_t o, int32_t i) { return Object_is_in_open_scene(o) ? uint64_t(i) : ~uint64_t{0}; }
// A component that is not there and one without blocks both count 0; Dialog_block_add tells them
// apart, since it returns -1 for the first.
int32_t Dialog_get_block_count(uint64_t o, int32_t i) {
    const auto* blocks = fake::Blocks(o, i);
    return blocks ? int32_t(blocks->size()) : 0;
}
// Null says the block has no action name, which differs from a name that is present but empty.
const char* Dialog_block_get_action_name(uint64_t o, int32_t i, int32_t b) {
    const fake::DialogBlock* block = Block(o, i, b);
    return block && block->hasActionName ? block->actionName.c_str() : nullptr;
}
const char* Dialog_block_get_name(uint64_t o, int32_t i, int32_t b) {
    const fake::DialogBlock* block = Block(o, i, b);
    return block && block->hasName ? block->name.c_str() : nullptr;
}
// A new block has hasText set, so this gives an empty string for it, where the two name getters
// give null.
const char* Dialog_block_get_text(uint64_t o, int32_t i, int32_t b) {
    const fake::DialogBlock* block = Block(o, i, b);
    return block && block->hasText ? block->text.c_str() : nullptr;
}
int32_t Dialog_block_get_choice_count(uint64_t o, int32_t i, int32_t b) {
    const fake::DialogBlock* block = Block(o, i, b);
    return block ? int32_t(block->choices.size()) : 0;
}
// A choice is a pair of text and target; this reads the first half and
// Dialog_block_get_choice_target the second.
const char* Dialog_block_get_choice_text(uint64_t o, int32_t i, int32_t b, int32_t n) {
    const fake::DialogBlock* block = Block(o, i, b);
    const auto* c = block ? fake::At(block->choices, n) : nullptr;
    return c ? c->first.c_str() : nullptr;
}
const char* Dialog_block_get_choice_target(uint64_t o, int32_t i, int32_t b, int32_t n) {
    const fake::DialogBlock* block = Block(o, i, b);
    const auto* c = block ? fake::At(block->choices, n) : nullptr;
    return c ? c->second.c_str() : nullptr;
}
int32_t Dialog_block_get_assignment_count(uint64_t o, int32_t i, int32_t b) {
    const fake::DialogBlock* block = Block(o, i, b);
    return block ? int32_t(block->assignments.size()) : 0;
}
// Assignments are pairs as well, with the variable first and the value second.
const char* Dialog_block_get_assignment_variable(uint64_t o, int32_t i, int32_t b, int32_t n) {
    const fake::DialogBlock* block = Block(o, i, b);
    const auto* a = block ? fake::At(block->assignments, n) : nullptr;
    return a ? a->first.c_str() : nullptr;
}
const char* Dialog_block_get_assignment_value(uint64_t o, int32_t i, int32_t b, int32_t n) {
    const fake::DialogBlock* block = Block(o, i, b);
    const auto* a = block ? fake::At(block->assignments, n) : nullptr;
    return a ? a->second.c_str() : nullptr;
}
int32_t Dialog_block_get_jump_count(uint64_t o, int32_t i, int32_t b) {
    const fake::DialogBlock* block = Block(o, i, b);
    return block ? int32_t(block->jumps.size()) : 0;
}
const char* Dialog_block_get_jump_target(uint64_t o, int32_t i, int32_t b, int32_t n) {
    const fake::DialogBlock* block = Block(o, i, b);
    const auto* j = block ? fake::At(block->jumps, n) : nullptr;
    return j ? j->target.c_str() : nullptr;
}
// A jump can lack its variable, its value or both; those getters then return null, while the
// target and the operator are returned for any jump that exists.
const char* Dialog_block_get_jump_variable(uint64_t o, int32_t i, int32_t b, int32_t n) {
    const fake::DialogBlock* block = Block(o, i, b);
    const auto* j = block ? fake::At(block->jumps, n) : nullptr;
    return j && j->hasVariable ? j->variable.c_str() : nullptr;
}
const char* Dialog_block_get_jump_value(uint64_t o, int32_t i, int32_t b, int32_t n) {
    const fake::DialogBlock* block = Block(o, i, b);
    const auto* j = block ? fake::At(block->jumps, n) : nullptr;
    return j && j->hasValue ? j->value.c_str() : nullptr;
}
const char* Dialog_block_get_jump_operator(uint64_t o, int32_t i, int32_t b, int32_t n) {
    const fake::DialogBlock* block = Block(o, i, b);
    const auto* j = block ? fake::At(block->jumps, n) : nullptr;
    return j ? j->op.c_str() : nullptr;
}
// Returns the first block whose name equals the passage, case included, or -1. Blocks without a
// name are passed over even when the passage is empty, and a null passage is logged but matches
// nothing.
int32_t Dialog_find_block(uint64_t o, int32_t i, const char* passage) {
    fake::Log("Dialog_find_block(" + fake::Key(o, i) + ", " + (passage ? passage : "null") + ")");
    const auto* blocks = fake::Blocks(o, i);
    for (size_t b = 0; blocks && passage && b < blocks->size(); ++b)
        if ((*blocks)[b].hasName && (*blocks)[b].name == passage) return int32_t(b);
    return -1;
}
// Appends an empty block and returns its index: with two blocks already there the result is 2. A
// component must have been put in Dialogs() first, or the result is -1 and nothing is added.
int32_t Dialog_block_add(uint64_t o, int32_t i) {
    fake::Log("Dialog_block_add(" + fake::Key(o, i) + ")");
    auto* blocks = fake::Blocks(o, i);
    if (!blocks) return -1;
    blocks->emplace_back();
    return int32_t(blocks->size()) - 1;
}
// A null name is stored as an empty one and still marked present, so the getter then returns an
// empty string and not null. The call is logged even when the block does not exist.
void Dialog_block_set_action_name(const char* name, uint64_t o, int32_t i, int32_t b) {
    fake::Log("Dialog_block_set_action_name(" + std::string(name ? name : "null") + ", " + fake::Key(o, i) + ", " +
              std::to_string(b) + ")");
    if (fake::DialogBlock* block = Block(o, i, b)) {
        block->actionName = name ? name : "";
        block->hasActionName = true;
    }
}
void Dialog_block_set_text(const char* text, uint64_t o, int32_t i, int32_t b) {
    fake::Log("Dialog_block_set_text(" + std::string(text ? text : "null") + ", " + fake::Key(o, i) + ", " +
              std::to_string(b) + ")");
    if (fake::DialogBlock* block = Block(o, i, b)) {
        block->text = text ? text : "";
        block->hasText = true;
    }
}
// Only the call is kept; the edits already stand in Dialogs().
void Dialog_save(uint64_t o, int32_t i) { fake::Log("Dialog_save(" + fake::Key(o, i) + ")"); }

// ---------------------------------------------------------------- Frame animations

#include <cmath>
#include <cstdio>

#include "editor/core/FrameAnimationCommands.h"
#include "editor/core/ObjectCommands.h"
#include "support/fake/InspectorFake.h"

namespace fake {

// Clip length is the sum of the frame durations: frames of 0.5 and 0.25 seconds give 0.75, and no
// frames give 0.
float FakeClip::Length() const {
    float t = 0;
    for (const auto& f : frames) t += f.second;
    return t;
}

std::map<uint64_t, FakeAnimation>& Animations() {
    static std::map<uint64_t, FakeAnimation> animations;
    return animations;
}

std::map<uint64_t, FakeImage>& Images() {
    static std::map<uint64_t, FakeImage> images;
    return images;
}

// Called by fake::Reset(). Strings, pixels and blocks handed out before this point are gone
// afterwards.
void ResetPanes() {
    Dialogs().clear();
    Animations().clear();
    Images().clear();
}

namespace {
// The short %g form keeps the logged text readable: 0.5 is written as 0.5 and not as 0.500000.
// Expected strings in tests must use the same form.
std::string F(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", double(v));
    return b;
}
// A comma goes in only once there is text before it, so an empty first argument would leave no
// trace. The callers here all start with the object id, which is never empty.
std::string Args(std::initializer_list<std::string> args) {
    std::string out;
    for (const std::string& a : args) out += (out.empty() ? "" : ", ") + a;
    return out;
}
// Signed on purpose of the log: an id with all bits set reads as -1.
std::string N(int64_t v) { return std::to_string(v); }
// Null means that the object has no entry of its own in Animations(); the two info getters then
// answer from the inspector's extras.
FakeAnimation* Anim(uint64_t o) {
    auto it = Animations().find(o);
    return it == Animations().end() ? nullptr : &it->second;
}
// The pointer goes into the clips vector, so adding or destroying a clip can invalidate it. A
// non-null result also implies that Anim() finds the object.
FakeClip* Clip(uint64_t o, int32_t c) {
    FakeAnimation* a = Anim(o);
    return a && c >= 0 && c < int32_t(a->clips.size()) ? &a->clips[size_t(c)] : nullptr;
}
// The rule for durations and times: zero is accepted, while negative numbers, infinities and NaN
// are refused.
bool Valid(float v) { return std::isfinite(v) && v >= 0; }
} // namespace

} // namespace fake

using fake::Anim;
using fake::Args;
using fake::Clip;
using fake::F;
using fake::N;

// Depends on the object being in the scene and not on an entry in Animations().
uint64_t FrameAnimation_get_component_id(uint64_t o) { return Object_is_in_open_scene(o) ? 1 : ~uint64_t{0}; }

void FrameAnimation_get_info(FrameAnimationInfo* info, uint64_t o) {
    const fake::FakeAnimation* a = Anim(o);
    if (!a) {
        *info = fake::Extras().clips;
        return;
    }
    // The current clip shows when it has frames, else the first one's first frame.
    const auto framed = [&](int32_t clip) {
        // The range test has to come before the frames are read, because current is -1 while no
        // clip is chosen.
        return clip >= 0 && clip < int32_t(a->clips.size()) && !a->clips[size_t(clip)].frames.empty();
    };
    // Only the current clip and clip 0 are tried. If clip 2 is current but empty and clip 0 has
    // frames, the result is 0; if clip 0 is empty too it is -1, even when clip 1 has frames.
    const int32_t shown = framed(a->current) ? a->current : framed(0) ? 0 : -1;
    *info = FrameAnimationInfo{int32_t(a->clips.size()), a->time, uint8_t(a->playing), -1, 0, a->current, shown};
}
// For an object with its own animation, a bad clip index leaves info as the caller set it.
void FrameAnimation_get_sequence_info(FrameAnimationSequenceInfo* info, uint64_t o, int32_t clip) {
    if (Anim(o)) {
        if (const fake::FakeClip* c = Clip(o, clip))
            *info = FrameAnimationSequenceInfo{c->name.c_str(), c->Length(), c->playMode, int32_t(c->frames.size())};
        return;
    }
    // Objects without an entry have just clip names: each such clip is reported as one second
    // long, with play mode 0 and one frame.
    const auto& names = fake::Extras().clipNames;
    // A clip index out of range would read past the names: the fake refuses it loudly.
    if (clip < 0 || clip >= int32_t(names.size())) {
        fake::Log("FrameAnimation_get_sequence_info(out of range " + std::to_string(clip) + ")");
        return;
    }
    *info = FrameAnimationSequenceInfo{names[size_t(clip)].c_str(), 1.0f, 0, 1};
}
// Starting a clip also rewinds it. A clip that does not exist is logged and leaves the current
// clip, its time and its playing state alone.
void FrameAnimation_sequence_play(uint64_t o, int32_t clip) {
    fake::Log("FrameAnimation_sequence_play(" + Args({N(int64_t(o)), N(clip)}) + ")");
    if (fake::FakeAnimation* a = Anim(o); a && Clip(o, clip)) {
        a->current = clip;
        a->playing = true;
        a->time = 0;
    }
}
// Same as playing, except that the clip stands still at time 0.
void FrameAnimation_sequence_show(uint64_t o, int32_t clip) {
    fake::Log("FrameAnimation_sequence_show(" + Args({N(int64_t(o)), N(clip)}) + ")");
    if (fake::FakeAnimation* a = Anim(o); a && Clip(o, clip)) {
        a->current = clip;
        a->playing = false;
        a->time = 0;
    }
}
int32_t FrameAnimation_get_frame_count(uint64_t o, int32_t clip) {
    const fake::FakeClip* c = Clip(o, clip);
    return c ? int32_t(c->frames.size()) : 0;
}
int32_t FrameAnimation_get_event_count(uint64_t o, int32_t clip) {
    const fake::FakeClip* c = Clip(o, clip);
    return c ? int32_t(c->events.size()) : 0;
}
float FrameAnimation_get_frame_duration(uint64_t o, int32_t clip, int32_t frame) {
    const fake::FakeClip* c = Clip(o, clip);
    return c && frame >= 0 && frame < int32_t(c->frames.size()) ? c->frames[size_t(frame)].second : 0.0f;
}
// An invalid duration is logged as refused before the indexes are looked at, so a test sees it
// even for a clip that does not exist.
void FrameAnimation_set_frame_duration(uint64_t o, int32_t clip, int32_t frame, float seconds) {
    fake::FakeClip* c = Clip(o, clip);
    if (!fake::Valid(seconds)) fake::Log("FrameAnimation_set_frame_duration(refused " + F(seconds) + ")");
    if (!c || frame < 0 || frame >= int32_t(c->frames.size()) || !fake::Valid(seconds)) return;
    // Logged only when it changes: the pane writes every frame.
    if (c->frames[size_t(frame)].second != seconds)
        fake::Log("FrameAnimation_set_frame_duration(" + Args({N(int64_t(o)), N(clip), N(frame), F(seconds)}) + ")");
    c->frames[size_t(frame)].second = seconds;
}
int32_t FrameAnimation_get_rect_count(uint64_t o) {
    const fake::FakeAnimation* a = Anim(o);
    return a ? int32_t(a->rects.size()) : 0;
}
// Leaves rect untouched when the index is out of range, so callers must fill in their own default
// first.
void FrameAnimation_get_rect(PL::FrameAnimationRect* rect, uint64_t o, int32_t index) {
    const fake::FakeAnimation* a = Anim(o);
    if (a && index >= 0 && index < int32_t(a->rects.size())) *rect = a->rects[size_t(index)];
}
// Goes in two steps: the frame gives a rect index, and the rect list of the animation gives the
// rect.
void FrameAnimation_get_frame_rect(PL::FrameAnimationRect* rect, uint64_t o, int32_t clip, int32_t frame) {
    const fake::FakeClip* c = Clip(o, clip);
    if (!c || frame < 0 || frame >= int32_t(c->frames.size())) return;
    FrameAnimation_get_rect(rect, o, c->frames[size_t(frame)].first);
}
// Rects belong to the animation and frames only refer to them by index. Changing the rect through
// one frame therefore changes every other frame with the same index: if frames 0 and 3 both use
// rect 1, both move.
void FrameAnimation_set_frame_rect(uint64_t o, int32_t clip, int32_t frame, PL::FrameAnimationRect rect) {
    fake::Log("FrameAnimation_set_frame_rect(" + Args({N(int64_t(o)), N(clip), N(frame), F(rect.pivotX), F(rect.pivotY)}) +
              ")");
    fake::FakeClip* c = Clip(o, clip);
    fake::FakeAnimation* a = Anim(o);
    if (!c || frame < 0 || frame >= int32_t(c->frames.size())) return;
    const int32_t r = c->frames[size_t(frame)].first;
    if (r >= 0 && r < int32_t(a->rects.size())) a->rects[size_t(r)] = rect;
}
// The frame whose span holds the time; past the end, the last.
void FrameAnimation_get_current_rect(PL::FrameAnimationRect* rect, uint64_t o) {
    const fake::FakeAnimation* a = Anim(o);
    const fake::FakeClip* c = a ? Clip(o, a->current) : nullptr;
    if (!c || c->frames.empty()) return;
    int32_t frame = 0;
    float end = 0;
    // Stops before the last frame, which thus takes any time left over. With durations 0.5, 0.25
    // and 0.25, time 0.6 fails against 0.5, passes against 0.75 and gives frame 1; time 0.5 is
    // already frame 1, and time 2 gives frame 2.
    for (; frame + 1 < int32_t(c->frames.size()); ++frame) {
        end += c->frames[size_t(frame)].second;
        if (a->time < end) break;
    }
    FrameAnimation_get_frame_rect(rect, o, a->current, frame);
}
void FrameAnimation_get_frame_uv(PL::FrameAnimationRect* rect, uint64_t o, int32_t frame, int32_t width,
                                 int32_t height) {
    *rect = PL::FrameAnimationRect{0, 0, 0, 0, 1, 1};
    const fake::FakeAnimation* a = Anim(o);
    if (!a || width <= 0 || height <= 0) return;
    PL::FrameAnimationRect r = *rect;
    // With no current clip the first one is used. A pixel rect from 32, 0 to 64, 32 in a 128 by 64
    // image becomes 0.25, 0 to 0.5, 0.5.
    FrameAnimation_get_frame_rect(&r, o, a->current >= 0 ? a->current : 0, frame);
    if (r.maxX > r.minX)
        *rect = PL::FrameAnimationRect{0, 0, r.minX / float(width), r.minY / float(height), r.maxX / float(width),
                                       r.maxY / float(height)};
}
void FrameAnimation_get_event_info(FrameEventInfo* info, uint64_t o, int32_t clip, int32_t index) {
    const fake::FakeClip* c = Clip(o, clip);
    if (!c || index < 0 || index >= int32_t(c->events.size())) return;
    const fake::FakeEvent& e = c->events[size_t(index)];
    *info = FrameEventInfo{e.time, e.objectId, e.name.c_str(), e.kind};
}
// Takes over the target object and the name only; the time and kind in info are ignored, and the
// time is changed through FrameAnimation_set_event_time.
void FrameAnimation_set_event_info(uint64_t o, int32_t clip, int32_t index, FrameEventInfo info) {
    fake::Log("FrameAnimation_set_event_info(" +
              Args({N(int64_t(o)), N(clip), N(index), N(int64_t(info.objectId)), info.name ? info.name : ""}) + ")");
    fake::FakeClip* c = Clip(o, clip);
    if (!c || index < 0 || index >= int32_t(c->events.size())) return;
    c->events[size_t(index)].objectId = info.objectId;
    c->events[size_t(index)].name = info.name ? info.name : "";
}
// Follows the rule of the frame durations: a refused time is always logged, an accepted one only
// when it differs from the stored time.
void FrameAnimation_set_event_time(uint64_t o, int32_t clip, int32_t index, float seconds) {
    fake::FakeClip* c = Clip(o, clip);
    if (!fake::Valid(seconds)) fake::Log("FrameAnimation_set_event_time(refused " + F(seconds) + ")");
    if (!c || index < 0 || index >= int32_t(c->events.size()) || !fake::Valid(seconds)) return;
    if (c->events[size_t(index)].time != seconds)
        fake::Log("FrameAnimation_set_event_time(" + Args({N(int64_t(o)), N(clip), N(index), F(seconds)}) + ")");
    c->events[size_t(index)].time = seconds;
}
// Appends an empty clip and returns its index, without making it the current one.
int32_t FrameAnimation_create(uint64_t o, const char* name) {
    fake::Log("FrameAnimation_create(" + Args({N(int64_t(o)), name ? name : "null"}) + ")");
    fake::FakeAnimation* a = Anim(o);
    if (!a) return -1;
    a->clips.push_back(fake::FakeClip{name ? name : "", 0, {}, {}});
    return int32_t(a->clips.size()) - 1;
}
void FrameAnimation_sequence_rename(uint64_t o, int32_t clip, const char* name) {
    fake::Log("FrameAnimation_sequence_rename(" + Args({N(int64_t(o)), N(clip), name ? name : "null"}) + ")");
    if (fake::FakeClip* c = Clip(o, clip)) c->name = name ? name : "";
}
// The returned index is what FrameAnimation_sequence_addFrame expects as rectIndex.
int32_t FrameAnimation_addRect(uint64_t o, PL::FrameAnimationRect r) {
    fake::Log("FrameAnimation_addRect(" + Args({N(int64_t(o)), F(r.minX), F(r.minY), F(r.maxX), F(r.maxY)}) + ")");
    fake::FakeAnimation* a = Anim(o);
    if (!a) return -1;
    a->rects.push_back(r);
    return int32_t(a->rects.size()) - 1;
}
// The rect index is stored unchecked; FrameAnimation_get_rect checks it when the frame is read. A
// bad duration adds no frame, though the call is logged.
void FrameAnimation_sequence_addFrame(uint64_t o, int32_t clip, int32_t rectIndex, float seconds) {
    fake::Log("FrameAnimation_sequence_addFrame(" + Args({N(int64_t(o)), N(clip), N(rectIndex), F(seconds)}) + ")");
    if (fake::FakeClip* c = Clip(o, clip); c && fake::Valid(seconds)) c->frames.push_back({rectIndex, seconds});
}
// A new event has no target object, shown by the id with all bits set, and an empty name until
// FrameAnimation_set_event_info fills them in.
void FrameAnimation_sequence_addEvent(uint64_t o, int32_t clip, int32_t kind, float seconds) {
    fake::Log("FrameAnimation_sequence_addEvent(" + Args({N(int64_t(o)), N(clip), N(kind), F(seconds)}) + ")");
    if (fake::FakeClip* c = Clip(o, clip); c && fake::Valid(seconds))
        c->events.push_back(fake::FakeEvent{seconds, uint64_t(-1), "", kind});
}
void FrameAnimation_sequence_setPlayMode(uint64_t o, int32_t clip, int32_t mode) {
    fake::Log("FrameAnimation_sequence_setPlayMode(" + Args({N(int64_t(o)), N(clip), N(mode)}) + ")");
    if (fake::FakeClip* c = Clip(o, clip)) c->playMode = mode;
}
// Keeps the time, so the clip halts where it is; FrameAnimation_reset does the reverse and rewinds
// without touching the playing state.
void FrameAnimation_stop(uint64_t o) {
    fake::Log("FrameAnimation_stop(" + N(int64_t(o)) + ")");
    if (fake::FakeAnimation* a = Anim(o)) a->playing = false;
}
void FrameAnimation_reset(uint64_t o) {
    fake::Log("FrameAnimation_reset(" + N(int64_t(o)) + ")");
    if (fake::FakeAnimation* a = Anim(o)) a->time = 0;
}
void FrameAnimation_set_time(uint64_t o, float seconds) {
    if (!std::isfinite(seconds) || seconds < 0) fake::Log("FrameAnimation_set_time(refused " + F(seconds) + ")");
    fake::FakeAnimation* a = Anim(o);
    if (!a || !std::isfinite(seconds) || seconds < 0) return;
    if (a->time != seconds) fake::Log("FrameAnimation_set_time(" + Args({N(int64_t(o)), F(seconds)}) + ")");
    a->time = seconds;
}
// Later frames move down by one; their rects stay in the animation's list.
void FrameAnimation_sequence_removeFrame(uint64_t o, int32_t clip, int32_t frame) {
    fake::Log("FrameAnimation_sequence_removeFrame(" + Args({N(int64_t(o)), N(clip), N(frame)}) + ")");
    fake::FakeClip* c = Clip(o, clip);
    if (c && frame >= 0 && frame < int32_t(c->frames.size())) c->frames.erase(c->frames.begin() + frame);
}
void FrameAnimation_sequence_removeEvent(uint64_t o, int32_t clip, int32_t index) {
    fake::Log("FrameAnimation_sequence_removeEvent(" + Args({N(int64_t(o)), N(clip), N(index)}) + ")");
    fake::FakeClip* c = Clip(o, clip);
    if (c && index >= 0 && index < int32_t(c->events.size())) c->events.erase(c->events.begin() + index);
}
void FrameAnimation_sequence_copy(uint64_t o, int32_t destination, int32_t source) {
    fake::Log("FrameAnimation_sequence_copy(" + Args({N(int64_t(o)), N(destination), N(source)}) + ")");
    fake::FakeClip* d = Clip(o, destination);
    fake::FakeClip* s = Clip(o, source);
    if (!d || !s) return;
    // Copied first because source and destination may be the same clip, and a vector cannot insert
    // a range of its own elements. The frames are appended: 2 in the destination and 3 in the
    // source give 5. Events and the name are not copied.
    const auto frames = s->frames;
    d->frames.insert(d->frames.end(), frames.begin(), frames.end());
    d->playMode = s->playMode;
}
void FrameAnimation_sequence_destroy(uint64_t o, int32_t clip) {
    fake::Log("FrameAnimation_sequence_destroy(" + Args({N(int64_t(o)), N(clip)}) + ")");
    fake::FakeAnimation* a = Anim(o);
    if (!a || !Clip(o, clip)) return;
    a->clips.erase(a->clips.begin() + clip);
    // Clip indexes above the erased one shift down, and current must follow to keep naming the
    // same clip: with current 3, destroying clip 1 makes it 2. Destroying the current clip leaves
    // none chosen and stops playback.
    if (a->current == clip) {
        a->current = -1;
        a->playing = false;
    } else if (a->current > clip) {
        --a->current;
    }
}
// The entry itself stays in Animations(), now empty, so the object does not fall back to the
// inspector's extras.
void FrameAnimation_clear(uint64_t o) {
    fake::Log("FrameAnimation_clear(" + N(int64_t(o)) + ")");
    if (fake::FakeAnimation* a = Anim(o)) *a = fake::FakeAnimation{};
}
// No undo list: the pane keeps the cuts it makes.
void FrameAnimation_cut_cells(uint64_t, const char*, const std::vector<FrameAnimationCell>&,
                              const std::vector<FrameAnimationCell>&) {}
bool FrameAnimation_get_cells(uint64_t, std::vector<FrameAnimationCell>*) { return false; }
uint64_t FrameAnimation_get_cells_revision() { return 0; }

// Without an image the three outputs keep what the caller put there. The pixels still belong to
// the table and must not be freed.
void Object_get_image(uint64_t o, uint8_t** pixels, int32_t* width, int32_t* height) {
    auto it = fake::Images().find(o);
    if (it == fake::Images().end()) return;
    *pixels = it->second.pixels.data();
    *width = it->second.width;
    *height = it->second.height;
}
// Unlike Object_get_image, this clears its output first, so an object without an image gives a
// null view.
void Object_get_image_view(uint64_t o, ObjectImageView* view) {
    *view = ObjectImageView{nullptr, 0, 0, 0, 0, 0};
    auto it = fake::Images().find(o);
    if (it == fake::Images().end()) return;
    // The object's id stands for its image's.
    *view = ObjectImageView{it->second.pixels.data(), it->second.width, it->second.height, 4, o, it->second.revision};
}
// The single test of presence used by the component ids here and by
// Action_sequence_is_in_open_scene.
bool Object_is_in_open_scene(uint64_t o) { return fake::World().objects.count(o) != 0; }

// All objects share one list of names, so object only shows in the log. The result is the index of
// the first exact match, or -1 for an unknown or null name.
int32_t ActionLibrary_find_sequence(uint64_t object, const char* name) {
    fake::Log("ActionLibrary_find_sequence(" + std::to_string(int64_t(object)) + ", " + (name ? name : "null") + ")");
    const auto& names = fake::Recorded().actionLibraryNames;
    for (size_t i = 0; name && i < names.size(); ++i)
        if (names[i] == name) return int32_t(i);
    return -1;
}
