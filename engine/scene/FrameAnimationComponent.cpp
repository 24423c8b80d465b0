/*
 * Plays sequences of rectangles cut from an image. A sequence lists rectangle indexes with a
 * duration each, and FrameAtTime maps a played time to a place in that list. Advance adds the step
 * to the time and returns whether the shown frame needs a refresh; changes made between steps ask
 * for one through refreshPending. GetFrameRect then turns the frame into a rectangle in fractions
 * of the image. Write and Read store rectangles, sequences and events, and Read ends by playing a
 * sequence or resting on the first.
 */
#include "engine/scene/FrameAnimationComponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/scene/ComponentChunks.h"

namespace PL {

namespace {

constexpr uint32_t kRectCountTag = FourCC("RECT");
constexpr uint32_t kPlayTag = FourCC("PLAY");
constexpr uint32_t kRewindTag = FourCC("RWND");
constexpr uint32_t kRectsTag = FourCC("FRRI");
constexpr uint32_t kSequenceTag = FourCC("FRSQ");
constexpr uint32_t kNameTag = FourCC("FRSN");
constexpr uint32_t kFramesTag = FourCC("FRSI");
constexpr uint32_t kDurationsTag = FourCC("FRST");
constexpr uint32_t kEventsTag = FourCC("FREN");
constexpr uint32_t kEventTag = FourCC("FRAN");
constexpr uint32_t kEventKindTag = FourCC("TYPE");
constexpr uint32_t kEventTargetTag = FourCC("IDNT");
constexpr uint32_t kEventTimeTag = FourCC("TIME");
constexpr uint32_t kEventNameTag = FourCC("NAME");
// An event with this id gets no target reference; Read also uses it when the stored id is missing.
constexpr uint64_t kNoTarget = ~uint64_t{0};

const ClassDescriptor kDescriptor = {FrameAnimationComponent::kTypeCode, "Frame Animation", nullptr, 0, nullptr};
// Returned by GetFrameRect when there is no rectangle to show.
constexpr FrameAnimationRect kDefaultRect = {0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f};

// Negative or non-finite durations count as 0.
float Duration(const FrameAnimationSequence& s, int32_t frame) {
    const float d = s.durations[static_cast<size_t>(frame)];
    return std::isfinite(d) && d > 0.0f ? d : 0.0f;
}

// Divides only where both sides are non-zero.
float Normalise(float value, float by) { return value != 0.0f && by != 0.0f ? value / by : value; }

// Up to `count` 32-bit values of a child, bounded by its size.
template <class T>
std::vector<T> ReadArray(const Handle<Archive>& archive, int32_t child, size_t count) {
    // Whole elements only: 10 bytes of 4-byte values give 2, and the rest is ignored.
    const size_t present = static_cast<size_t>(archive->GetChunkSize(child)) / sizeof(T);
    std::vector<T> out(std::min(count, present));
    if (!out.empty()) std::memcpy(out.data(), archive->GetChunkData(child), out.size() * sizeof(T));
    return out;
}

// Returns the fallback when the child is missing or its read fails, whatever the failed read left
// in the value.
template <class T>
T ReadChild(const Handle<Archive>& archive, int32_t parent, uint32_t tag, T fallback) {
    T value = fallback;
    return archive->ReadChunkValue(archive->FindChild(tag, parent), &value) ? value : fallback;
}

} // namespace

const ClassDescriptor* FrameAnimationComponent::GetClassDescriptor() { return &kDescriptor; }

void FrameAnimationComponent::Init() {
    rects.clear();
    sequences.clear();
    currentSequence = -1;
    currentFrame = 0;
    time = 0.0f;
    nextChange = 0.0f;
    playing = 0;
    playOnStart = -1;
    refreshPending = 0;
    rewindWhenDisabled = 0;
    GameComponent::Init();
}

int32_t FrameAnimationComponent::AddRect(const FrameAnimationRect& rect) {
    rects.push_back(rect);
    return GetRectCount() - 1;
}

int32_t FrameAnimationComponent::CreateSequence(const char* name) {
    FrameAnimationSequence s;
    s.name = StringObject::Create(GetPool(), name ? name : "");
    s.playMode = kOnce;
    s.reserved = 0;
    s.length = 0.0f;
    sequences.push_back(std::move(s));
    return GetSequenceCount() - 1;
}

// Later sequences move down by one, so indexes above the removed one must be looked up again.
void FrameAnimationComponent::DestroySequence(int32_t index) {
    if (ValidSequence(index)) sequences.erase(sequences.begin() + index);
}

// With duplicate names the first sequence wins.
int32_t FrameAnimationComponent::FindSequence(const char* name) const {
    if (!name) return -1;
    for (int32_t i = 0; i < GetSequenceCount(); ++i) {
        const Handle<StringObject>& n = sequences[static_cast<size_t>(i)].name;
        if (n.IsValid() && n->Equals(name)) return i;
    }
    return -1;
}

void FrameAnimationComponent::SetPlayMode(int32_t sequence, int32_t mode) {
    if (ValidSequence(sequence)) sequences[static_cast<size_t>(sequence)].playMode = mode;
}

// Adds to both arrays at once, so a frame and its duration share an index. Returns the new total
// length: 0.5 plus a duration of 0.25 gives 0.75. For an invalid sequence nothing is stored and
// the duration comes back.
float FrameAnimationComponent::AddFrame(int32_t sequence, int32_t rect, float duration) {
    if (!ValidSequence(sequence)) return duration;
    FrameAnimationSequence& s = sequences[static_cast<size_t>(sequence)];
    s.frames.push_back(rect);
    s.durations.push_back(duration);
    s.length += duration;
    return s.length;
}

void FrameAnimationComponent::AddEvent(int32_t sequence, int32_t kind, uint64_t targetId, const char* name,
                                       float eventTime) {
    if (!ValidSequence(sequence)) return;
    FrameAnimationEvent e;
    e.kind = kind;
    e.targetId = targetId;
    // The reference is made only for a real target; the raw id is kept beside it because Write
    // stores that.
    if (targetId != kNoTarget) e.target = GameObjectReference::Create(targetId, GetPool());
    e.name = StringObject::Create(GetPool(), name ? name : "");
    e.time = eventTime;
    sequences[static_cast<size_t>(sequence)].events.push_back(std::move(e));
}

void FrameAnimationComponent::Clear() {
    playing = 0;
    currentSequence = -1;
    currentFrame = 0;
    sequences.clear();
    rects.clear();
}

// The pointer leads into the sequences vector, so it must not be held across adding or removing a
// sequence.
const FrameAnimationSequence* FrameAnimationComponent::GetCurrentSequence() const {
    return ValidSequence(currentSequence) ? &sequences[static_cast<size_t>(currentSequence)] : nullptr;
}

void FrameAnimationComponent::PlaySequence(int32_t sequence) {
    if (!ValidSequence(sequence)) return;
    currentSequence = sequence;
    currentFrame = 0;
    playing = 1;
    time = 0.0f;
    // With the next change at 0, the first positive step in Advance already passes it.
    nextChange = 0.0f;
}

// Goes back to frame 0 without changing whether the sequence plays. Unlike PlaySequence it sets
// the next change to the first frame's duration, so that frame is held for its time.
void FrameAnimationComponent::Reset() {
    currentFrame = 0;
    refreshPending = 1;
    const FrameAnimationSequence* s = GetCurrentSequence();
    if (s && !s->frames.empty()) {
        time = 0.0f;
        nextChange = Duration(*s, 0);
    }
}

// The frame is not checked here. One outside the sequence is caught when shown: GetShownSequence
// falls back to the first sequence.
void FrameAnimationComponent::SetFrame(int32_t frame) {
    if (currentSequence < 0) currentSequence = 0;
    currentFrame = frame;
    refreshPending = 1;
    time = 0.0f;
    nextChange = 0.0f;
}

void FrameAnimationComponent::SetTime(float value) {
    time = value;
    // Without a current sequence only the time is kept.
    if (rects.empty() || !GetCurrentSequence()) return;
    refreshPending = 1;
    currentFrame = FrameAtTime(currentSequence, time);
}

// Walks the frames, adding durations until the sum exceeds t. With durations 1, 2, 1 in ping pong
// order the frames are 0, 1, 2, 1: at t = 5 the sums 1, 3 and 4 are passed, the walk turns back,
// and 6 exceeds 5 on frame 1. Times of 0 or less, NaN and invalid sequences give frame 0.
int32_t FrameAnimationComponent::FrameAtTime(int32_t sequence, float t) const {
    if (!(t > 0.0f) || !ValidSequence(sequence)) return 0;
    const FrameAnimationSequence& s = sequences[static_cast<size_t>(sequence)];
    const int32_t count = static_cast<int32_t>(std::min(s.frames.size(), s.durations.size()));
    if (count == 0) return 0;
    double pass = 0.0;
    for (int32_t i = 0; i < count; ++i) pass += Duration(s, i);
    // A pass of no length would never end the walk.
    if (!(pass > 0.0)) return 0;
    const bool loops = s.playMode == kLoop || s.playMode == kPingPong;
    if (loops && count == 1) return 0; // nowhere to turn
    if (loops) {
        // One period: the walk then costs at most one pass, whatever the
        // time played.
        double period = pass;
        // The first and last frames are shown once per there-and-back trip, not twice: durations
        // 1, 2, 1 give 2 * 4 - 1 - 1 = 6.
        if (s.playMode == kPingPong) period = 2.0 * pass - Duration(s, 0) - Duration(s, count - 1);
        if (period > 0.0 && static_cast<double>(t) > period)
            t = static_cast<float>(std::fmod(static_cast<double>(t), period));
        // A whole number of periods leaves 0, which is the start: t = 8 with a period of 4 gives
        // frame 0.
        if (!(t > 0.0f)) return 0;
    }
    int32_t f = 0;
    int32_t d = 1;
    float sum = 0.0f;
    // Bounded: at most a period (or one pass for the other modes) plus one
    // step for the rounding of the modulo.
    for (int32_t guard = 4 * count + 4; guard > 0; --guard) {
        sum += Duration(s, f);
        // Strictly greater, so a time exactly on a border belongs to the next frame: durations 1,
        // 2, 1 and t = 1 give frame 1.
        if (sum > t) return f;
        const int32_t n = f + d;
        if (n >= 0 && n < count) {
            f = n;
        } else if (s.playMode == kLoop) {
            f = 0;
        } else if (s.playMode == kPingPong) {
            // Turns around without repeating the end frame: from frame 2 of 3 the next is 1, and
            // the direction becomes -1.
            f -= d;
            d = -d;
        } else {
            return f; // "Once", "Clamp", and modes the editor does not offer hold the frame
        }
        // Returns a frame reached exactly at t even if its duration is 0: durations 1, 0, 1 and t
        // = 1 give frame 1, which another round would step over.
        if (!(t > sum)) return f;
    }
    return f;
}

bool FrameAnimationComponent::Advance(float step) {
    bool refresh = refreshPending != 0;
    const FrameAnimationSequence* s = GetCurrentSequence();
    if (playing && s) {
        time += step;
        if (time > nextChange) {
            const int32_t count = static_cast<int32_t>(std::min(s->frames.size(), s->durations.size()));
            // This also catches a "Once" sequence without frames. The last frame stays current
            // when the run ends.
            if (currentFrame + 1 >= count && s->playMode == kOnce) {
                playing = 0;
                time = 0.0f;
            } else if (count == 0) {
                // Without frames there is no duration to read below, so play must stop before
                // that.
                playing = 0;
            } else {
                currentFrame = FrameAtTime(currentSequence, time);
                nextChange = time + Duration(*s, currentFrame);
                refresh = true;
            }
        }
    }
    // A pending refresh is reported once, even when nothing plays.
    refreshPending = 0;
    return refresh;
}

const FrameAnimationRect* FrameAnimationComponent::RectOf(const FrameAnimationSequence& s, int32_t frame) const {
    // The empty test must come before the clamp, whose upper bound would otherwise be -1, below
    // its lower bound.
    if (rects.empty() || frame < 0 || frame >= static_cast<int32_t>(s.frames.size())) return nullptr;
    // A rectangle index out of range takes the nearest one: with 5 rectangles, 7 becomes 4 and -2
    // becomes 0.
    const int32_t index = std::clamp(s.frames[static_cast<size_t>(frame)], 0, GetRectCount() - 1);
    return &rects[static_cast<size_t>(index)];
}

bool FrameAnimationComponent::ShowsCurrent(int32_t frame) const {
    const FrameAnimationSequence* current = GetCurrentSequence();
    return current && frame >= 0 && frame < static_cast<int32_t>(current->frames.size());
}

// Falls back to sequence 0 when the current sequence does not have this frame, and to -1 when
// sequence 0 has no frames either.
int32_t FrameAnimationComponent::GetShownSequence(int32_t frame) const {
    if (ShowsCurrent(frame)) return currentSequence;
    return !sequences.empty() && !sequences[0].frames.empty() ? 0 : -1;
}

const FrameAnimationRect* FrameAnimationComponent::GetShownRect(int32_t frame) const {
    const int32_t shown = GetShownSequence(frame);
    if (shown < 0) return nullptr;
    // In the fallback case the requested frame does not apply, so frame 0 of the first sequence is
    // taken.
    return RectOf(sequences[static_cast<size_t>(shown)], ShowsCurrent(frame) ? frame : 0);
}

// Scales pixel values to fractions of the image: a minX of 64 in an image 256 wide becomes 0.25.
// With an image size of 0 the stored value is returned unscaled.
FrameAnimationRect FrameAnimationComponent::GetFrameRect(int32_t frame, Vec2 imageSize) const {
    const FrameAnimationRect* rect = GetShownRect(frame);
    if (!rect) return kDefaultRect;
    FrameAnimationRect r = *rect;
    r.pivotX = Normalise(r.pivotX, imageSize.x);
    r.minX = Normalise(r.minX, imageSize.x);
    r.maxX = Normalise(r.maxX, imageSize.x);
    r.pivotY = Normalise(r.pivotY, imageSize.y);
    r.minY = Normalise(r.minY, imageSize.y);
    r.maxY = Normalise(r.maxY, imageSize.y);
    return r;
}

// The size is in the rectangle's stored units, not scaled by an image size, and is zero for an
// invalid sequence or frame.
Vec2 FrameAnimationComponent::GetFrameSize(int32_t sequence, int32_t frame) const {
    if (!ValidSequence(sequence)) return {};
    const FrameAnimationRect* rect = RectOf(sequences[static_cast<size_t>(sequence)], frame);
    return rect ? Vec2{rect->maxX - rect->minX, rect->maxY - rect->minY} : Vec2{};
}

int32_t FrameAnimationComponent::Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t) const {
    const int32_t chunk = WriteGroupChunk(archive, kTypeCode, parentChunk);
    if (chunk < 0) return -1;
    const uint64_t rectCount = rects.size();
    archive->AddChunk(kRectCountTag, chunk, &rectCount, sizeof(rectCount), true);
    // Sequences without frames are not written: the play-on-start index is
    // renumbered over those that are, -1 when its own is dropped.
    int32_t start = playOnStart;
    if (start >= 0) {
        int32_t dropped = 0;
        for (int32_t i = 0; i < GetSequenceCount() && i <= start; ++i) // start may be INT32_MAX from a file
            dropped += sequences[static_cast<size_t>(i)].frames.empty() ? 1 : 0;
        const bool ownDropped = ValidSequence(start) && sequences[static_cast<size_t>(start)].frames.empty();
        // With start 3 and sequences 0 and 2 empty, two are dropped and 1 is written.
        start = ownDropped ? -1 : start - dropped;
    }
    WriteInt32Chunk(archive, kPlayTag, start, chunk);
    WriteByteChunk(archive, kRewindTag, rewindWhenDisabled, chunk);
    // The rectangles go out as raw memory and Read takes them back the same way, so the struct's
    // layout is part of the file format.
    if (!rects.empty()) archive->AddChunk(kRectsTag, chunk, rects.data(), rects.size() * sizeof(FrameAnimationRect), true);
    for (const FrameAnimationSequence& s : sequences) {
        if (s.frames.empty()) continue;
        const int32_t count = static_cast<int32_t>(std::min(s.frames.size(), s.durations.size()));
        // Read takes these by position: frame count, play mode, reserved.
        const int32_t header[3] = {count, s.playMode, s.reserved};
        const int32_t seq = archive->AddChunk(kSequenceTag, chunk, header, sizeof(header), true);
        const std::string name = s.name.IsValid() ? s.name->Str() : std::string();
        // The length includes the terminating zero.
        archive->AddChunk(kNameTag, seq, name.c_str(), name.size() + 1, true);
        archive->AddChunk(kFramesTag, seq, s.frames.data(), static_cast<uint64_t>(count) * 4, true);
        archive->AddChunk(kDurationsTag, seq, s.durations.data(), static_cast<uint64_t>(count) * 4, true);
        const int32_t events = static_cast<int32_t>(s.events.size());
        // The event chunks are children of this one; Read walks the children and does not use the
        // stored number.
        const int32_t list = archive->AddChunk(kEventsTag, seq, &events, sizeof(events), true);
        for (const FrameAnimationEvent& e : s.events) {
            const int32_t event = WriteGroupChunk(archive, kEventTag, list);
            WriteInt32Chunk(archive, kEventKindTag, e.kind, event);
            archive->AddChunk(kEventTargetTag, event, &e.targetId, sizeof(e.targetId), true);
            archive->AddChunk(kEventTimeTag, event, &e.time, sizeof(e.time), true);
            const std::string eventName = e.name.IsValid() ? e.name->Str() : std::string();
            archive->AddChunk(kEventNameTag, event, eventName.c_str(), eventName.size() + 1, true);
        }
    }
    return chunk;
}

void FrameAnimationComponent::Read(const Handle<Archive>& archive, int32_t chunk) {
    // Comes before the checks, so a failed read leaves no old rectangles or sequences behind.
    Clear();
    if (!archive.IsValid() || chunk < 0) return;
    int32_t rectCount = 0;
    // The presence of this child tells the newer form from the packed one.
    if (archive->FindChild(kRectCountTag, chunk) >= 0) {
        rectCount = ReadChild<int32_t>(archive, chunk, kRectCountTag, 0);
        playOnStart = ReadChild<int32_t>(archive, chunk, kPlayTag, -1);
        rewindWhenDisabled = ReadChild<uint8_t>(archive, chunk, kRewindTag, 0);
    } else {
        // The older packed form: {i32 rectangle count, i32 play-on-start}.
        const uint64_t size = archive->GetChunkSize(chunk);
        if (size == 0) return;
        const uint8_t* data = archive->GetChunkData(chunk);
        if (size >= 4) std::memcpy(&rectCount, data, 4);
        playOnStart = -1;
        if (size >= 8) std::memcpy(&playOnStart, data + 4, 4);
        rewindWhenDisabled = 0;
    }
    // Without rectangles no sequence is read either, and the component stays empty.
    if (rectCount <= 0) return;

    const int32_t rectsChunk = archive->FindChild(kRectsTag, chunk);
    for (const FrameAnimationRect& r :
         ReadArray<FrameAnimationRect>(archive, rectsChunk, static_cast<size_t>(rectCount)))
        AddRect(r);

    for (int32_t child = archive->GetChild(chunk, 0); child >= 0; child = archive->GetNextSibling(child)) {
        if (archive->GetChunkTag(child) != kSequenceTag || archive->GetChunkSize(child) == 0) continue;
        int32_t header[3] = {0, 0, 0};
        // Copies whole 4-byte values only, so a short header leaves the rest at 0: with 10 bytes,
        // count and play mode are set.
        std::memcpy(header, archive->GetChunkData(child),
                    std::min<size_t>(sizeof(header), static_cast<size_t>(archive->GetChunkSize(child)) / 4 * 4));
        const std::string name(archive->GetChunkText(archive->FindChild(kNameTag, child)));
        const int32_t s = CreateSequence(name.c_str());
        sequences[static_cast<size_t>(s)].playMode = header[1];
        sequences[static_cast<size_t>(s)].reserved = header[2];
        const size_t frameCount = header[0] > 0 ? static_cast<size_t>(header[0]) : 0;
        const std::vector<int32_t> frames = ReadArray<int32_t>(archive, archive->FindChild(kFramesTag, child), frameCount);
        const std::vector<float> durations =
            ReadArray<float>(archive, archive->FindChild(kDurationsTag, child), frameCount);
        // The shorter array decides how many frames there are. AddFrame also rebuilds the sequence
        // length, which is not stored.
        for (size_t i = 0; i < std::min(frames.size(), durations.size()); ++i) AddFrame(s, frames[i], durations[i]);
        const int32_t list = archive->FindChild(kEventsTag, child);
        if (list < 0) continue;
        for (int32_t e = archive->GetChild(list, 0); e >= 0; e = archive->GetNextSibling(e)) {
            const std::string eventName(archive->GetChunkText(archive->FindChild(kEventNameTag, e)));
            AddEvent(s, ReadChild<int32_t>(archive, e, kEventKindTag, 0),
                     ReadChild<uint64_t>(archive, e, kEventTargetTag, kNoTarget), eventName.c_str(),
                     ReadChild<float>(archive, e, kEventTimeTag, 0.0f));
        }
    }

    const Handle<AppRoot> root = GetAppRoot(GetPool());
    if (playOnStart != -1 && root.IsValid() && root->mode == AppRoot::kModePlayer) {
        // Does nothing for an index without a sequence, so the current one then stays at -1 from
        // Clear.
        PlaySequence(playOnStart);
    } else if (!sequences.empty()) {
        // Rests on the first frame without playing; the pending refresh makes the next Advance
        // report it.
        currentSequence = 0;
        currentFrame = 0;
        refreshPending = 1;
        time = 0.0f;
        nextChange = 0.0f;
    }
}

} // namespace PL
