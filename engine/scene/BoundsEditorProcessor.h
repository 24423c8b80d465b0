#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/FourCC.h"
#include "engine/core/Geometry.h"
#include "engine/scene/GameComponent.h"

namespace PL {

class GameObject;

// The stage gizmo that reshapes a selected object's bounds and moves its
// pivot: one grip object per bounds point and one for the pivot. The
// selection drags a grip like any object; each frame the grabbed grip's place
// becomes a change of points, scale, position or pivot by the bounds edit
// mode, and the grips go back onto the object's points.
class BoundsEditorProcessor : public ComponentProcessor {
public:
    static constexpr int32_t kGripLayer = 100000;
    static constexpr float kGripScale = 0.33333334f;
    static constexpr const char* kPointGripName = "__Bounds Point";
    static constexpr const char* kPivotGripName = "__Pivot";
    static constexpr const char* kPivotImage = "__Internal/Pivot.png";

    static Handle<BoundsEditorProcessor> Create(int32_t pool) { return NewObject<BoundsEditorProcessor>(pool); }
    void Shutdown() override;
    void Process() override;
    int32_t GetPhase() const override { return 3; }
    int32_t GetComponentType() const override { return static_cast<int32_t>(FourCC("RBND")); }
    const char* GetName() const override { return "BoundsEditorProcessor"; }
    int32_t GetPriority() const override { return 100; }

    // After corner k of a four-point rectangle moved, its neighbours take
    // its coordinates. Missing points read as 0 and are not written.
    static void KeepRectangle(int32_t k, PointList& points);
    // Corner k placed from its opposite corner so the extent keeps the
    // object's image aspect (1 without an image); false when the aspect is
    // not positive.
    static bool ApplyAspect(int32_t k, const GameObject& object, Vec2& extent, PointList& points);
    // The object's scale becomes extent / local extent between points i and
    // o, keeping the corner opposite k in place. A zero local extent or a
    // result that is not finite changes nothing.
    static void ResizeByScale(int32_t k, GameObject& object, Vec2 extent, int32_t i, int32_t o, float s);

    std::vector<Handle<GameObject>> pointGrips;
    Handle<GameObject> pivotGrip;

private:
    Handle<GameObject> CreateGrip(bool pivot);
    void Drag(GameObject& object, int32_t mode, const Handle<GameObject>& grabbed, bool shift, bool control);
};

} // namespace PL
