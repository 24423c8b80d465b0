#include "engine/actions/FrameAnimationProcessor.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "engine/media/ImageAsset.h"
#include "engine/actions/ActionLibraryComponent.h"
#include "engine/actions/ComponentSequences.h"
#include "engine/actions/EventComponent.h"
#include "engine/scene/FrameAnimationComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/ObjectClock.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace PL {

namespace {

// The image's pixel size when it is loaded and not empty.
bool ShownImageSize(const Handle<RenderImageComponent>& image, Vec2* size) {
    if (!image.IsValid() || !image->image.IsValid() || !image->image->IsLoaded()) return false;
    const ImageLevel& level = image->image->GetLevel(0);
    const float w = static_cast<float>(level.width);
    const float h = static_cast<float>(level.height);
    if (!(w * w + h * h > 0.0f)) return false;
    *size = {w, h};
    return true;
}

void ShowFrame(const FrameAnimationComponent& animation, RenderImageComponent& image, Vec2 size) {
    const FrameAnimationRect r = animation.GetFrameRect(animation.currentFrame, size);
    image.SetMappingOffset(r.minX, r.minY);
    image.SetMappingScale(r.maxX - r.minX, std::fabs(r.maxY - r.minY));
    // Sized as what is shown: with no current frame (its clip deleted, or
    // none left) the first clip's first frame or the whole picture, never
    // nothing.
    const FrameAnimationRect* shown = animation.GetShownRect(animation.currentFrame);
    image.SetSize(shown ? Vec2{shown->maxX - shown->minX, shown->maxY - shown->minY} : size);
    image.framePivot = {r.pivotX * size.x, r.pivotY * size.y};
}

// Whether the image's texture mapping is the rectangle's, as ShowFrame
// sets it: a picture read again at another size cuts the frame elsewhere.
bool MapsRect(const RenderImageComponent& image, const FrameAnimationRect& r) {
    const int32_t pool = image.GetPool();
    return image.textureOffsetX.Evaluate(pool) == static_cast<double>(r.minX) &&
           image.textureOffsetY.Evaluate(pool) == static_cast<double>(r.minY) &&
           image.textureScaleX.Evaluate(pool) == static_cast<double>(r.maxX - r.minX) &&
           image.textureScaleY.Evaluate(pool) == static_cast<double>(std::fabs(r.maxY - r.minY));
}

// The cell is drawn centred on the anchor; the frame's pivot has to land
// there instead, so the drawing (and the bounds with it) moves by
// centre - pivot, in local units (image y runs down).
Vec2 FrameOffset(const FrameAnimationComponent& animation, Vec2 size) {
    const FrameAnimationRect r = animation.GetFrameRect(animation.currentFrame, size);
    const Vec2 local{((r.minX + r.maxX) * 0.5f - r.pivotX) * size.x, -((r.minY + r.maxY) * 0.5f - r.pivotY) * size.y};
    return std::isfinite(local.x) && std::isfinite(local.y) ? local : Vec2{0.0f, 0.0f};
}

} // namespace

void FrameAnimationProcessor::ReleaseUnmoved() {
    const auto sameId = [](const Moved& a, const Moved& b) {
        return a.object.GetId() == b.object.GetId() && a.image.GetId() == b.image.GetId();
    };
    // Most passes move the same images in the same order.
    if (!std::equal(m_moved.begin(), m_moved.end(), m_movedNow.begin(), m_movedNow.end(), sameId)) {
        std::unordered_set<int64_t> objects, images;
        objects.reserve(m_movedNow.size());
        images.reserve(m_movedNow.size());
        for (const Moved& moved : m_movedNow) {
            objects.insert(moved.object.GetId());
            images.insert(moved.image.GetId());
        }
        for (const Moved& moved : m_moved) {
            if (moved.object.IsValid() && objects.count(moved.object.GetId()) == 0)
                moved.object->frameOffset = {0.0f, 0.0f};
            if (moved.image.IsValid() && images.count(moved.image.GetId()) == 0)
                moved.image->framePivot = {0.0f, 0.0f};
        }
    }
    m_moved.swap(m_movedNow);
    m_movedNow.clear();
}

void FrameAnimationProcessor::Process() {
    m_movedNow.clear();
    const std::vector<ComponentEntry>& entries = GetEntries();
    ObjectClockDeltas deltas(GetPool());
    for (size_t i = 0; i < entries.size(); ++i) {
        PrefetchEntry(entries, i + kPrefetchDistance);
        // Events may change the list: nothing of the entry is used after
        // one fired.
        const ComponentEntry& entry = entries[i];
        auto* animation = static_cast<FrameAnimationComponent*>(entry.component.Get());
        const Handle<GameObject>& object = entry.owner;
        if (!animation || !object.IsValid()) continue;
        if (!object->IsEnabledInHierarchy()) {
            if (animation->playing && animation->rewindWhenDisabled) animation->Reset();
            continue;
        }
        const float step = deltas.Get(object);
        const float t0 = animation->time;

        const Handle<RenderImageComponent> image = object->GetComponent<RenderImageComponent>();
        Vec2 size;
        if (ShownImageSize(image, &size)) {
            const bool refresh = animation->Advance(step);
            // With no frame to show the picture keeps its own mapping.
            if (refresh || (animation->GetShownRect(animation->currentFrame) &&
                            !MapsRect(*image, animation->GetFrameRect(animation->currentFrame, size))))
                ShowFrame(*animation, *image, size);
            // Every pass: an image reloaded at another size moves it too.
            object->frameOffset = FrameOffset(*animation, size);
            m_movedNow.push_back({object, image});
        }

        const FrameAnimationSequence* sequence = animation->GetCurrentSequence();
        if (!sequence || !animation->playing || sequence->events.empty() || !(sequence->length > 0.0f)) continue;
        const float c = std::fmod(t0, sequence->length);
        const float played = animation->time - t0;
        const auto due = [&](const FrameAnimationEvent& event) { return c < event.time && event.time <= c + played; };
        if (std::none_of(sequence->events.begin(), sequence->events.end(), due)) continue;
        // Copies: a fired action may edit the sequence.
        const std::vector<FrameAnimationEvent> events = sequence->events;
        for (const FrameAnimationEvent& event : events) {
            if (due(event)) Fire(event);
        }
        deltas.Forget(); // an action may have changed a clock
    }
    ReleaseUnmoved();
}

void FrameAnimationProcessor::Fire(const FrameAnimationEvent& event) const {
    const int32_t pool = GetPool();
    const Handle<Scene> scene = GetCurrentScene(pool);
    if (!scene.IsValid() || !event.target.IsValid()) return;
    const Handle<GameObject> target = scene->ResolveReference(event.target);
    if (!target.IsValid()) return;
    // Without an action monitor (the editor) RunSequenceFor starts nothing.
    if (event.kind == FrameAnimationEvent::kTrigger) {
        std::vector<Handle<GameComponent>> receivers;
        target->GetEventComponents(receivers);
        for (const Handle<GameComponent>& component : receivers) {
            auto* receiver = dynamic_cast<EventComponent*>(component.Get());
            if (receiver && receiver->eventType == EventComponent::kTrigger)
                RunSequenceFor(receiver->actions, target, pool);
        }
    } else if (event.kind == FrameAnimationEvent::kActionLibrary) {
        const Handle<ActionLibraryComponent> library = target->GetComponent<ActionLibraryComponent>();
        if (!library.IsValid() || !event.name.IsValid()) return;
        const Handle<ActionSequence> list = library->FindSequence(event.name->CStr());
        if (list.IsValid()) RunSequenceFor(list, target, pool);
    }
}

} // namespace PL
