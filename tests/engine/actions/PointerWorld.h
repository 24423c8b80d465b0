#pragma once
// A play root with boxes to point at: the pointer is fed in world units
// through the camera, each step runs one frame and ends the input frame, and
// the probes' starts read back as "frame:probe@object".
#include <map>
#include <string>

#include "engine/sound/SoundManager.h"
#include "engine/scene/CameraManager.h"
#include "engine/actions/ClickableComponent.h"
#include "support/ActionHarness.h"

namespace PL::test {

// Set before the play root is built: these tests mix no sound.
struct NoSoundDevice {
    NoSoundDevice() { SoundManager::SetDeviceMode(SoundManager::DeviceMode::kNone); }
};

class PointerWorld : private NoSoundDevice {
public:
    PointerWorld() : m_base(h.FrameCount()) { ProbeLog().clear(); }

    // A square of side 2 * half centred on the point; the label names it in
    // the log.
    Handle<GameObject> Box(const std::string& label, Vec2 centre, int32_t layer, float half = 50.0f,
                           const char* name = nullptr) {
        Handle<GameObject> object = h.AddObject();
        object->SetName(name ? name : label.c_str());
        object->layer = layer;
        object->SetWorldPosition(centre);
        object->SetBoundsPoints({{-half, -half}, {half, -half}, {half, half}, {-half, half}});
        m_labels[object->GetUniqueId()] = label;
        return object;
    }

    // A Clickable of the type whose sequences each hold one instant probe:
    // "<label>.<what>", and for drags also "<label>.DS" and "<label>.DE".
    Handle<ClickableComponent> Clickable(const Handle<GameObject>& object, int32_t type, const std::string& what) {
        Handle<ClickableComponent> clickable = object->AddComponent<ClickableComponent>();
        clickable->type = type;
        const std::string label = m_labels[object->GetUniqueId()];
        PlayHarness::AddProbe(clickable->actions, (label + "." + what).c_str());
        if (type == ClickableComponent::kDrag) {
            PlayHarness::AddProbe(clickable->dragStart, (label + ".DS").c_str());
            PlayHarness::AddProbe(clickable->dragEnd, (label + ".DE").c_str());
        }
        return clickable;
    }

    void Label(const Handle<GameObject>& object, const std::string& label) { m_labels[object->GetUniqueId()] = label; }

    Vec2 ToScreen(Vec2 world) const { return h.root->cameraManager->WorldToScreen(world); }
    void MoveTo(Vec2 world, Vec2 delta = {1.0f, 0.0f}) {
        m_screen = ToScreen(world);
        h.Input().OnPointerMove(static_cast<int32_t>(m_screen.x), static_cast<int32_t>(m_screen.y), delta.x, delta.y);
    }
    // Where the next press or release lands, with no move reported.
    void PointAt(Vec2 world) { m_screen = ToScreen(world); }
    void Press() { h.Input().OnPointerDown(static_cast<int32_t>(m_screen.x), static_cast<int32_t>(m_screen.y), 0); }
    void Release(bool doubleClick = false) {
        h.Input().OnPointerUp(static_cast<int32_t>(m_screen.x), static_cast<int32_t>(m_screen.y), doubleClick, 0);
    }
    void Step() {
        h.Frame();
        h.Input().EndFrame();
    }
    // Frames since this world was made.
    uint32_t Frame() const { return h.FrameCount() - m_base; }

    // Every probe start since the world was made, in order.
    std::string Log() const { return LogFrom(0); }
    // The same, with frames counted from the given one.
    std::string LogFrom(uint32_t frame) const {
        std::string out;
        for (const ProbeEvent& e : ProbeLog()) {
            if (e.what != 'S') continue;
            if (!out.empty()) out += " ";
            auto it = m_labels.find(e.context.ownerId);
            out += std::to_string(static_cast<int64_t>(e.frame - m_base) - frame) + ":" + e.probe + "@" +
                   (it == m_labels.end() ? std::to_string(e.context.ownerId) : it->second);
        }
        return out;
    }

    template <class T>
    Handle<T> FindProcessor(uint32_t type) const {
        const Scene::ProcessorList* list = h.scene->GetProcessorsOfType(static_cast<int32_t>(type));
        return list && !list->empty() ? Handle<T>((*list)[0]) : Handle<T>();
    }

    PlayHarness h;

private:
    uint32_t m_base;
    Vec2 m_screen;
    std::map<uint64_t, std::string> m_labels;
};

} // namespace PL::test
