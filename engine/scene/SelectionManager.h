#pragma once
#include <cstdint>
#include <set>

#include "engine/core/EventManager.h"
#include "engine/core/Handle.h"

namespace PL {

class GameObject;

// The editor's selection, by object id. Only what scene switching needs so
// far; its 'SCET' receiver does nothing yet.
class SelectionManager : public Object {
public:
    class SceneChangedEventReceiver : public EventManager::EventReceiver {
    public:
        int64_t GetEventType() const override;
        void OnEvent(const Handle<Event>& event) override;
    };

    void Init() override;

    void Select(const Handle<GameObject>& object);
    void Clear() { m_selected.clear(); }
    bool IsSelected(const Handle<GameObject>& object) const;
    // Set while a pointer drag moves the selection.
    bool IsDragging() const { return dragging != 0; }
    void EndDrag() { dragging = 0; }

    uint8_t dragging = 0;
    // The object under the pointer when a drag began; the stage editor sets it.
    Handle<GameObject> grabbed;
    const Handle<GameObject>& GetGrabbed() const { return grabbed; }
    // The editor's current stage tool (0: selection), as the stage editor
    // reports it to the engine.
    int32_t stageTool = 0;
    size_t GetCount() const { return m_selected.size(); }

private:
    std::set<int64_t> m_selected;
    Handle<SceneChangedEventReceiver> m_receiver;
};

} // namespace PL
