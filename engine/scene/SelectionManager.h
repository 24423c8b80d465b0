#pragma once
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "engine/core/EventManager.h"
#include "engine/core/Geometry.h"
#include "engine/core/Handle.h"

namespace PL {

class GameObject;
class Scene;

// The stage selection of one root: the selected objects in selection order,
// the gizmo a press took, and the state of the drag that moves them (axis
// lock with Shift, edge snapping with Option, grid snapping).
class SelectionManager : public Object {
public:
    class SceneChangedEventReceiver : public EventManager::EventReceiver {
    public:
        int64_t GetEventType() const override;
        void OnEvent(const Handle<Event>& event) override;
    };

    enum Axis : int32_t { kAxisNone = -1, kAxisX = 0, kAxisY = 1 };
    static constexpr float kShiftLockDistance = 4.0f;
    static constexpr float kEdgeSnapDistance = 8.0f;
    static constexpr float kGridSnapDistance = 4.0f;

    void Init() override;
    void Shutdown() override;

    Handle<GameObject> PickObject(Vec2 point) const;
    Handle<GameObject> SelectAt(Vec2 point);
    Handle<GameObject> AddAt(Vec2 point);
    bool IsSelectedAt(Vec2 point) const;
    void Select(const Handle<GameObject>& object);
    void Add(const Handle<GameObject>& object);
    void Clear();
    // Lets go of objects no longer in the current scene (an undone add, a
    // delete, a cut): nothing may show or edit them. True when any went.
    bool DropRemoved();
    // Every saved object of the current scene that is not a gizmo, in id order.
    void SelectAll();
    bool IsSelected(const Handle<GameObject>& object) const;
    Handle<GameObject> GetSelected(int32_t n) const;
    int32_t GetCount() const { return static_cast<int32_t>(selection.size()); }
    const std::vector<Handle<GameObject>>& GetSelection() const { return selection; }
    const Handle<GameObject>& GetGrabbed() const { return grabbed; }
    void ReleaseGrab();
    // Set while a pointer drag moves the selection.
    bool IsDragging() const { return dragging != 0; }
    void EndDrag();
    // The grabbed gizmo alone, else the whole selection. The first object
    // takes the step with constraint and snapping; the others follow by its
    // displacement so a group keeps its shape.
    void MoveSelection(Vec2 delta, Vec2 freePosition);
    void MoveObject(const Handle<GameObject>& object, Vec2 delta, Vec2 freePosition);
    void OnSceneChanged(const Handle<Scene>& scene);
    void ShowSnapGuide(int32_t axis, float coordinate);
    void HideSnapGuides();
    Handle<GameObject> CreateGuideObject();

    struct Extents {
        Vec2 left, right, top, bottom;
    };
    static Extents GetBoundsExtents(const PointList& polygon);
    struct Snap {
        float offset;
        Vec2 guidePoint;
    };
    // Matches edges only: min with min or max, max with max or min.
    static Snap FindSnap(int32_t axis, Vec2 otherMin, Vec2 otherMax, Vec2 movedMin, Vec2 movedMax);

    static bool IsGizmo(const GameObject& object);

    // In selection order. Every change here keeps the id set below in step;
    // code that edits the list directly is caught by the set's size.
    std::vector<Handle<GameObject>> selection;
    // The gizmo ("__" name) the current press took.
    Handle<GameObject> grabbed;
    Handle<GameObject> horizontalGuide;
    Handle<GameObject> verticalGuide;
    uint8_t dragging = 0;
    uint8_t modified = 0;
    int32_t lockAxis = kAxisNone;
    float lockValue = 0.0f;
    Vec2 dragStart;
    Vec2 freePosition;
    // Stand-in for the stage tool where a root has no editor (engine tests);
    // read through GetStageTool.
    int32_t stageTool = 0;

private:
    Handle<Scene> CurrentScene() const;
    bool KeyDown(uint32_t key) const;
    void SyncSelectedIds() const;
    // The ids of the selected objects, so a membership test does not scan
    // the list (a paste of thousands of objects selects each one).
    mutable std::unordered_set<int64_t> m_selectedIds;
    Handle<SceneChangedEventReceiver> m_receiver;
    Handle<EventManager> m_events;
};

} // namespace PL
