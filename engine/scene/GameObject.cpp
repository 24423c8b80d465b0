/*
 * Gives a scene object its place in a tree, its world transform, its components and its own
 * variables. Transform values are stored relative to the parent and evaluated on demand; world
 * values come from walking up the parents, and the world setters invert that walk to find the
 * local value to store. Setters stamp the frame of a change, so users of the object can tell what
 * moved. Components are announced to the scene as they come and go, while the variable and list
 * databases are made on first use. The built-in "This/..." variables read and write the transform
 * through static callbacks, and an iterator at the end walks a set of objects parents first.
 */
#include "engine/scene/GameObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/GameObjectReference.h"
#include "engine/core/Log.h"
#include "engine/core/TimeManager.h"
#include "engine/scene/GameObjectFinder.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/variables/ListDatabase.h"
#include "engine/variables/VariableDatabase.h"

namespace PL {

namespace {

// Angles are kept in degrees throughout; they become radians just for the sine and cosine in Turn.
constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;

// Turns v by r degrees: x' = x cos r + y sin r, y' = y cos r - x sin r.
Vec2 Turn(Vec2 v, float degrees) {
    // Unrotated objects skip the trigonometry. With the signs used below, 90 degrees takes (1, 0)
    // to (0, -1).
    if (degrees == 0.0f) return v;
    const double r = static_cast<double>(degrees) * kDegreesToRadians;
    const double c = std::cos(r);
    const double s = std::sin(r);
    return {static_cast<float>(v.x * c + v.y * s), static_cast<float>(v.y * c - v.x * s)};
}

// Divides each axis by the divisor's axis where that is not 0, so no
// infinity or NaN is ever stored.
Vec2 DivideAxes(Vec2 v, Vec2 divisor) {
    // An axis with a zero divisor comes back undivided: (6, 4) by (2, 0) gives (3, 4).
    return {divisor.x != 0.0f ? v.x / divisor.x : v.x, divisor.y != 0.0f ? v.y / divisor.y : v.y};
}

// Fields evaluate to double, possibly through a variable, which is why the pool is needed; the
// transform math takes floats.
float Eval(const ValueField& field, int32_t pool) { return static_cast<float>(field.Evaluate(pool)); }

// A transform value that is not finite would draw the object nowhere and be
// saved so: such an axis keeps the object's own value.
Vec2 KeepFinite(Vec2 wanted, Vec2 own) {
    // Each axis is judged alone: (NaN, 5) wanted over an own value of (1, 2) gives (1, 5).
    return {std::isfinite(wanted.x) ? wanted.x : own.x, std::isfinite(wanted.y) ? wanted.y : own.y};
}

// Guards the built-in variable callbacks against a transform field bound to
// its own object's transform variable, which would otherwise recurse without
// end.
int g_builtInDepth = 0;
// At this many nested calls the getter answers 0 and the setter does nothing, which ends the
// recursion.
constexpr int kMaxBuiltInDepth = 16;

using BuiltIn = VariableDatabase::DeferredVariable;
// Every row shares the same two callbacks, which tell the variables apart by id.
#define PL_BUILT_IN(id, name) {GameObject::id, name, &GameObject::GetBuiltInVariable, &GameObject::SetBuiltInVariable}
// One table serves registration, saving and the comparison made on loading. A new row also needs a
// case in both callbacks' switches, or it reads as 0 and ignores writes.
const BuiltIn kBuiltIns[] = {
    PL_BUILT_IN(kVarXPosition, "This/X Position"),
    PL_BUILT_IN(kVarYPosition, "This/Y Position"),
    PL_BUILT_IN(kVarXScale, "This/X Scale"),
    PL_BUILT_IN(kVarYScale, "This/Y Scale"),
    PL_BUILT_IN(kVarRotation, "This/Rotation"),
    PL_BUILT_IN(kVarLocalXPosition, "This/Local X Position"),
    PL_BUILT_IN(kVarLocalYPosition, "This/Local Y Position"),
    PL_BUILT_IN(kVarLocalXScale, "This/Local X Scale"),
    PL_BUILT_IN(kVarLocalYScale, "This/Local Y Scale"),
};
#undef PL_BUILT_IN
constexpr int32_t kBuiltInCount = static_cast<int32_t>(sizeof kBuiltIns / sizeof kBuiltIns[0]);

// The object of the pool's current scene that the owner reference names.
Handle<GameObject> ResolveBuiltInOwner(const Handle<GameObjectReference>& owner, int32_t pool) {
    // A reference value of 0 names no object, so the scene is not searched.
    if (!owner.IsValid() || owner->GetValue() == 0) return Handle<GameObject>();
    Handle<Scene> scene = GetCurrentScene(pool);
    if (!scene.IsValid()) return Handle<GameObject>();
    return scene->ResolveReference(owner);
}

} // namespace

// Answers 0 while there is no application root or time manager, so objects can be built and
// changed before either exists.
int32_t GetFrameNumber(int32_t pool) {
    Handle<AppRoot> root = GetAppRoot(pool);
    if (!root.IsValid() || !root->timeManager.IsValid()) return 0;
    return static_cast<int32_t>(root->timeManager->GetFrameCount());
}

// The comparison needs the old layer, so the stamp comes before the assignment. It takes the plain
// frame number, without the step to the next frame that GetChangeFrame may add.
void SetLayerStamped(GameObject& object, int32_t layer) {
    if (object.layer != layer) object.layerChanged = GetFrameNumber(object.GetPool());
    object.layer = layer;
}

// A change made while the current scene is not updating is stamped with the coming frame: at frame
// 41 it gets 42, but 41 during the update or when there is no scene.
int32_t GetChangeFrame(int32_t pool) {
    const int32_t frame = GetFrameNumber(pool);
    Handle<Scene> scene = GetCurrentScene(pool);
    return scene.IsValid() && !scene->IsUpdating() ? frame + 1 : frame;
}

// Plain zeros only; Init sets the values a usable object starts with.
GameObject::GameObject()
    : layer(0), enabled(0), saved(0), inheritRotation(0), locked(0), uniqueId(0), parentId(0), clockId(0),
      flags(0), childIndex(0), sceneObjectId(0), positionChanged(0), rotationChanged(0), scaleChanged(0),
      layerChanged(0), boundsChanged(0) {}

GameObject::~GameObject() = default;

// Starts the object at world scale 1 by storing the inverse of the parent's scale: under a parent
// scaled by 4 the local scale is 0.25. A zero parent axis has no inverse and gets 1. Any parent
// must be set beforehand for this to count.
void GameObject::Init() {
    const int32_t pool = GetPool();
    const Vec2 parentScale = parent.IsValid() ? parent->GetWorldScale() : Vec2(1.0f, 1.0f);
    // The two zeros are the variable id and the owner id, in the order SetInfo also passes them.
    scaleX.Set(0, 0, pool, parentScale.x != 0.0f ? 1.0 / parentScale.x : 1.0);
    scaleY.Set(0, 0, pool, parentScale.y != 0.0f ? 1.0 / parentScale.y : 1.0);
    layer = -1;
    // The same mark SetScene leaves on an object that is taken out of its scene.
    sceneObjectId = -1;
    name = StringObject::Create(pool, kDefaultName);
    layerPath = StringObject::Create(pool, "");
    enabled = 1;
    saved = 1;
    uniqueId = NewUniqueId();
    inheritRotation = 1;
    locked = 0;
    pivotOffset = Vec2();
    frameOffset = Vec2();
    clockId = 0;
    flags = 0;
    childIndex = -1;
}

// Creates the database on the first call, even on a const object. Merely asking therefore changes
// how WriteVariables and ReadVariables treat the object, as both look at whether a database
// exists.
const Handle<VariableDatabase>& GameObject::GetVariables() const {
    if (!variables.IsValid()) {
        const int32_t pool = GetPool();
        variables = NewObject<VariableDatabase>(pool);
        variables->SetScope(VariableDatabase::kScopeObject);
        variables->SetOwner(GameObjectReference::Create(uniqueId, pool));
        // Has to follow the assignment above, since registration does nothing without a database.
        RegisterBuiltInVariables();
    }
    return variables;
}

// Made on first use like the variables, but with a scope alone: no owner and no built-in entries.
const Handle<ListDatabase>& GameObject::GetLists() const {
    if (!lists.IsValid()) {
        lists = NewObject<ListDatabase>(GetPool());
        lists->SetScope(ListDatabase::kScopeObject);
    }
    return lists;
}

int32_t GameObject::CurrentFrame() const { return GetChangeFrame(GetPool()); }

// ---------------------------------------------------------------- transform

Vec2 GameObject::GetLocalPosition() const { return {Eval(x, GetPool()), Eval(y, GetPool())}; }

Vec2 GameObject::GetLocalScale() const { return {Eval(scaleX, GetPool()), Eval(scaleY, GetPool())}; }

float GameObject::GetLocalRotation() const { return Eval(rotation, GetPool()); }

// Scales multiply axis by axis up the chain and ignore rotation: local (2, 2) under a parent at
// (3, 1) gives (6, 2).
Vec2 GameObject::GetWorldScale() const {
    const Vec2 local = GetLocalScale();
    return parent.IsValid() ? Mul(local, parent->GetWorldScale()) : local;
}

// The sum climbs until it meets an object that does not inherit. A local 30 under a parent at 45
// gives 75, or 30 with the flag clear.
float GameObject::GetWorldRotation() const {
    const float local = GetLocalRotation();
    return parent.IsValid() && inheritRotation ? local + parent->GetWorldRotation() : local;
}

// Composes the local transform with the parent's world one. For example, local (10, 0) under a
// parent at (100, 50) with scale 2 and rotation 90 is scaled to (20, 0), turned to (0, -20) and
// lands at (100, 30).
GameObject::WorldTransform GameObject::ComputeWorld() const {
    const WorldTransform local{GetLocalPosition(), GetLocalRotation(), GetLocalScale()};
    if (!parent.IsValid()) return local;
    // One walk up the chain gives all three, so the cost grows linearly with
    // the depth; nothing is kept between calls.
    const WorldTransform p = parent->ComputeWorld();
    WorldTransform world;
    // A child's position always turns with its parent, whatever its own
    // inherit-rotation flag says.
    world.position = p.position + Turn(Mul(local.position, p.scale), p.rotation);
    world.rotation = inheritRotation ? local.rotation + p.rotation : local.rotation;
    world.scale = Mul(local.scale, p.scale);
    return world;
}

// Walks the whole parent chain on every call, so code needing several world values does better
// with one ComputeWorld.
Vec2 GameObject::GetWorldPosition() const { return ComputeWorld().position; }

// The anchor is the world position shifted by the pivot and frame offsets; bounds are placed
// there, not at the position itself.
Vec2 GameObject::GetAnchor() const {
    const WorldTransform world = ComputeWorld();
    return world.position + GetWorldPivotOffset(world);
}

// Takes the transform from the caller, who usually has it already, to spare a second walk up the
// parents.
Vec2 GameObject::GetWorldPivotOffset(const WorldTransform& world) const {
    return LocalOffsetToWorld(pivotOffset + frameOffset, world);
}

// Scaling must come before the turn: the scale acts along the object's own axes, so with unequal
// axes the reverse order gives another result.
Vec2 GameObject::LocalOffsetToWorld(Vec2 local, const WorldTransform& world) {
    return Turn(Mul(local, world.scale), world.rotation);
}

// The old position is read first, both to replace axes that are not finite and to measure the
// move.
void GameObject::SetLocalPosition(Vec2 p) {
    const Vec2 old = GetLocalPosition();
    p = KeepFinite(p, old);
    const float dx = old.x - p.x;
    const float dy = old.y - p.y;
    // Compares squared length, so the threshold is a move of 0.0001: a step of 0.001 is stamped,
    // one of 0.00005 is not. The value below is stored either way.
    if (dx * dx + dy * dy > 1e-8f) positionChanged = CurrentFrame();
    x.SetValue(GetPool(), p.x);
    y.SetValue(GetPool(), p.y);
}

// Same scheme as SetLocalPosition, with the change measured over both axes together.
void GameObject::SetLocalScale(Vec2 s) {
    const Vec2 old = GetLocalScale();
    s = KeepFinite(s, old);
    const float dx = old.x - s.x;
    const float dy = old.y - s.y;
    if (dx * dx + dy * dy > 1e-8f) scaleChanged = CurrentFrame();
    scaleX.SetValue(GetPool(), s.x);
    scaleY.SetValue(GetPool(), s.y);
}

// With a single value there is no other axis to save, so a non-finite angle is dropped whole.
void GameObject::SetLocalRotation(float degrees) {
    if (!std::isfinite(degrees)) return;
    // The threshold applies to the degrees themselves, not to a square, and so is far finer than
    // the one for position and scale.
    if (std::fabs(GetLocalRotation() - degrees) > 1e-8f) rotationChanged = CurrentFrame();
    rotation.SetValue(GetPool(), degrees);
}

// Stores the local position that ComputeWorld turns back into p; without a parent the two are the
// same.
void GameObject::SetWorldPosition(Vec2 p) {
    if (!parent.IsValid()) {
        SetLocalPosition(p);
        return;
    }
    // The exact inverse of GetWorldPosition: undo translation, rotation, scale.
    const Vec2 d = Turn(p - parent->GetWorldPosition(), -parent->GetWorldRotation());
    // World (100, 30) under a parent at (100, 50), rotation 90, scale 2: the difference (0, -20)
    // turns back to (20, 0) and divides to (10, 0). On an axis where the parent's scale is 0 no
    // local value could reach the target, and the undivided one is stored.
    SetLocalPosition(DivideAxes(d, parent->GetWorldScale()));
}

void GameObject::SetWorldScale(Vec2 s) {
    if (!parent.IsValid()) {
        SetLocalScale(s);
        return;
    }
    const Vec2 p = parent->GetWorldScale();
    // A wanted 6 under a parent scale of 3 stores 2. A zero parent axis stores the wanted value as
    // it is, which keeps infinities out.
    SetLocalScale({s.x != 0.0f && p.x != 0.0f ? s.x / p.x : s.x, s.y != 0.0f && p.y != 0.0f ? s.y / p.y : s.y});
}

void GameObject::SetWorldRotation(float degrees) {
    // The parent's rotation counts only for an object that inherits it.
    const float base = parent.IsValid() && inheritRotation ? parent->GetWorldRotation() : 0.0f;
    // World 90 under a parent at 30 stores 60 when inheriting and 90 when not. The result is not
    // wrapped into a range.
    SetLocalRotation(degrees - base);
}

// ---------------------------------------------------------------- hierarchy

bool GameObject::SetParent(const Handle<GameObject>& newParent, int32_t index) {
    // Holds the object while it changes lists, since the old parent's list may carry its last
    // handle.
    Handle<GameObject> self(this);
    if (newParent.IsValid()) {
        // A loop in the tree would make ComputeWorld and the other recursive getters call
        // themselves without end. The object itself is tested separately because IsDescendantOf
        // starts at the parent.
        if (newParent.Get() == this || newParent->IsDescendantOf(this)) {
            PL_LOG("SetParent refused: \"%s\" would become its own ancestor", name.IsValid() ? name->CStr() : "");
            return false;
        }
        // Under the same parent just the order changes, so the transform and parentId are left
        // alone.
        if (parent.IsValid() && parent.GetId() == newParent.GetId()) {
            parent->MoveChild(self, index);
            return true;
        }
    }
    // The world values must be taken before the link changes; afterwards they would be worked out
    // against the new parent.
    const Vec2 worldPosition = GetWorldPosition();
    const float worldRotation = GetWorldRotation();
    const Vec2 worldScale = GetWorldScale();
    if (parent.IsValid()) parent->RemoveChild(self);
    parent = newParent.IsValid() ? newParent : Handle<GameObject>();
    if (parent.IsValid()) {
        // parentId mirrors the parent's unique id, not its handle id, and is 0 for an object at
        // the top.
        parentId = parent->uniqueId;
        parent->InsertChild(self, index);
    } else {
        parentId = 0;
    }
    // Puts the object back where it was in the world by solving new local values. Each of these
    // setters depends on the parent and not on the other two, so they do not disturb one another.
    SetWorldPosition(worldPosition);
    SetWorldRotation(worldRotation);
    SetWorldScale(worldScale);
    return true;
}

// Matches by object id. Empty slots in the list are passed over but still count towards the index.
int32_t GameObject::GetChildIndex(const Handle<GameObject>& child) const {
    if (!child.IsValid()) return -1;
    for (size_t i = 0; i < children.size(); ++i) {
        if (children[i].IsValid() && children[i].GetId() == child.GetId()) return static_cast<int32_t>(i);
    }
    return -1;
}

void GameObject::InsertChild(const Handle<GameObject>& child, int32_t index) {
    // A child already in the list keeps its place, so inserting twice leaves no duplicate.
    if (!child.IsValid() || GetChildIndex(child) >= 0) return;
    const int32_t count = static_cast<int32_t>(children.size());
    if (index >= 0 && index < count) {
        // An empty slot at the index is filled; an occupied one is pushed back with all that
        // follow. B at index 1 turns both [A, empty, C] and [A, C] into [A, B, C].
        Handle<GameObject>& place = children[static_cast<size_t>(index)];
        if (place.IsValid()) {
            children.insert(children.begin() + index, child);
        } else {
            place = child;
        }
        return;
    }
    // A negative index, or one at or past the end, appends.
    children.push_back(child);
}

// The index refers to the list as it is before the move. In [A, B, C, D], moving D to 1 gives [A,
// D, B, C], while moving A to 2 puts it before C: [B, A, C, D].
void GameObject::MoveChild(const Handle<GameObject>& child, int32_t index) {
    int32_t old = GetChildIndex(child);
    if (old < 0) return;
    // A copy and not a reference, which the insertion below could leave dangling.
    const Handle<GameObject> copy = children[static_cast<size_t>(old)];
    const int32_t count = static_cast<int32_t>(children.size());
    if (index < 0 || index >= count) {
        children.push_back(copy);
    } else {
        children.insert(children.begin() + index, copy);
        // Inserting at or before the old place shifts the old entry up by one, and that is the
        // entry to erase.
        if (index <= old) ++old;
    }
    children.erase(children.begin() + old);
}

// Edits this list alone; the child's own parent handle and parentId are for the caller to change,
// as SetParent does.
void GameObject::RemoveChild(const Handle<GameObject>& child) {
    const int32_t index = GetChildIndex(child);
    if (index >= 0) children.erase(children.begin() + index);
}

// Begins at the parent, so an object does not count as its own descendant.
bool GameObject::IsDescendantOf(const GameObject* object) const {
    if (!object) return false;
    // Bounded so that a damaged hierarchy cannot hang the walk.
    int steps = 0;
    for (const GameObject* p = parent.IsValid() ? parent.Get() : nullptr; p && steps < 1000000; ++steps) {
        if (p == object) return true;
        p = p->parent.IsValid() ? p->parent.Get() : nullptr;
    }
    return false;
}

bool GameObject::IsDescendantOf(const Handle<GameObject>& object) const {
    return object.IsValid() && IsDescendantOf(object.Get());
}

// Returns the parent's handle id, which differs from the unique id held in parentId; 0 without a
// parent.
int64_t GameObject::GetParentId() const { return parent.IsValid() ? parent.GetId() : 0; }

// Cuts the links on this side only: the former parent still lists this object, the children still
// point to it, and parentId keeps its value.
void GameObject::ClearHierarchy() {
    parent = Handle<GameObject>();
    children.clear();
}

void GameObject::RemoveChildrenFromScene(const Handle<Scene>& scene) {
    // Walks a copy because SetParent erases each child from the real list during the loop.
    const std::vector<Handle<GameObject>> copy = children;
    for (const Handle<GameObject>& child : copy) {
        if (!child.IsValid()) continue;
        // Detached first, so each child is a top-level object, with its world transform kept, by
        // the time the scene drops it.
        child->SetParent(Handle<GameObject>(), -1);
        if (scene.IsValid()) scene->RemoveObject(child);
    }
}

// ---------------------------------------------------------------- scene

void GameObject::SetScene(const Handle<Scene>& oldScene, const Handle<Scene>& newScene) {
    // Components leave the old scene before they join the new one. Either scene may be empty,
    // which covers plain adding and plain removal.
    if (oldScene.IsValid()) {
        for (const Handle<GameComponent>& component : components) NotifyComponentRemoved(component, oldScene);
    }
    if (!newScene.IsValid()) {
        sceneObjectId = -1;
        return;
    }
    // Just the scene's id is stored, so the object does not keep its scene alive; GetScene
    // compares this id with the current scene's.
    sceneObjectId = newScene.GetId();
    for (const Handle<GameComponent>& component : components) NotifyComponentAdded(component, newScene);
}

Handle<Scene> GameObject::GetScene() const {
    // Finds the object's scene only while it is the pool's current one. Otherwise the result is
    // empty, and components added or removed meanwhile are not announced.
    Handle<Scene> scene = GetCurrentScene(GetPool());
    return scene.IsValid() && scene.GetId() == sceneObjectId ? scene : Handle<Scene>();
}

// One disabled ancestor is enough to disable the object. The walk has the same step limit as
// IsDescendantOf.
bool GameObject::IsEnabledInHierarchy() const {
    int steps = 0;
    for (const GameObject* o = this; o && steps < 1000000; ++steps) {
        if (!o->enabled) return false;
        o = o->parent.IsValid() ? o->parent.Get() : nullptr;
    }
    return true;
}

// Null leaves the name unchanged, which lets SetInfo pass on a name that GetInfo reported as
// missing.
void GameObject::SetName(const char* text) {
    if (!text) return;
    if (name.IsValid()) {
        name->Set(text);
    } else {
        name = StringObject::Create(GetPool(), text);
    }
}

void GameObject::SetLayerPath(const char* text) {
    if (!text) return;
    if (layerPath.IsValid()) {
        layerPath->Set(text);
    } else {
        layerPath = StringObject::Create(GetPool(), text);
    }
}

void GameObject::SetBoundsPoints(const PointList& points) {
    // Stamped on every call, even when the points are the same.
    boundsChanged = CurrentFrame();
    // A caller may edit boundsPoints in place and pass it back just for the stamp, so copying onto
    // itself is skipped.
    if (&points != &boundsPoints) boundsPoints = points;
}

PointList GameObject::GetWorldBounds(const PointList* localPoints) const {
    // Null means the object's own bounds; a list passed in is placed by the same transform without
    // being stored.
    const PointList& source = localPoints ? *localPoints : boundsPoints;
    const WorldTransform world = ComputeWorld();
    // Turned about the points' own centroid, then placed at the anchor.
    const PointList turned = RotatePointsAboutCentroid(ScalePoints(source, world.scale), world.rotation);
    return OffsetPoints(turned, world.position + GetWorldPivotOffset(world));
}

PointList WorldToLocalBounds(const GameObject& object, const PointList& world) {
    const GameObject::WorldTransform t = object.ComputeWorld();
    // Back through GetWorldBounds in reverse: the offset, the turn about the
    // centroid (a turn keeps the centroid), then the scale.
    const PointList turned = RotatePointsAboutCentroid(OffsetPoints(world, -(t.position + object.GetWorldPivotOffset(t))),
                                                       -t.rotation);
    // An axis with zero scale has flattened its points, so their local values cannot be recovered
    // and become 0.
    PointList local;
    local.reserve(turned.size());
    for (const Vec2& p : turned)
        local.push_back({t.scale.x != 0.0f ? p.x / t.scale.x : 0.0f, t.scale.y != 0.0f ? p.y / t.scale.y : 0.0f});
    return local;
}

// Stored in local form, the polygon follows later moves, turns and scaling of the object.
void SetWorldBoundsPoints(GameObject& object, const PointList& world) {
    object.SetBoundsPoints(WorldToLocalBounds(object, world));
}

bool GameObject::ContainsPoint(Vec2 worldPoint) const {
    // Fewer than three points enclose no area.
    if (boundsPoints.size() < 3) return false;
    // Picking asks this of every object each frame. The corners are turned
    // about their mean, which is no farther from the anchor than the
    // farthest scaled corner, so every corner lies within three times that
    // of the anchor: a point well beyond is outside without building the
    // world polygon. Anything not finite takes the full test.
    const WorldTransform world = ComputeWorld();
    // Largest squared distance of a scaled corner from the anchor, so one square root is enough
    // after the loop.
    double reach = 0.0;
    for (const Vec2& q : boundsPoints) {
        const double x = static_cast<double>(q.x) * world.scale.x;
        const double y = static_cast<double>(q.y) * world.scale.y;
        const double d = x * x + y * y;
        if (!(d <= reach)) reach = d;
    }
    const Vec2 anchor = world.position + GetWorldPivotOffset(world);
    const double dx = static_cast<double>(worldPoint.x) - anchor.x;
    const double dy = static_cast<double>(worldPoint.y) - anchor.y;
    // The slack covers float rounding, which grows with the anchor's coordinates. A farthest
    // corner at (3, 4) with the anchor at (0, 0) gives 15.015 + 0.001 = 15.016: a point 20 away is
    // rejected here, one 10 away takes the polygon test.
    const double limit =
        3.0 * std::sqrt(reach) * 1.001 + 1e-3 * (1.0 + std::fabs(anchor.x) + std::fabs(anchor.y));
    if (std::isfinite(limit) && dx * dx + dy * dy > limit * limit) return false;
    return PointInPolygon(GetWorldBounds(), worldPoint);
}

// Moves the anchor while the position stays, and shifts the direct children by the same world
// distance; deeper ones follow their parents. With scale 2 and no rotation, going from (0, 0) to
// (5, 0) moves them by (10, 0).
void GameObject::SetPivotOffset(Vec2 offset) {
    const Vec2 s = GetWorldScale();
    const float r = GetWorldRotation();
    // frameOffset would appear in both terms and cancel, so it is left out.
    const Vec2 delta = Turn(Mul(s, offset), r) - Turn(Mul(s, pivotOffset), r);
    pivotOffset = offset;
    for (const Handle<GameObject>& child : children) {
        if (child.IsValid()) child->SetWorldPosition(child->GetWorldPosition() + delta);
    }
}

// Makes q the object's world position without moving its image or its children.
void GameObject::MovePivotTo(Vec2 q) {
    const Vec2 s = GetWorldScale();
    const float r = GetWorldRotation();
    const Vec2 anchor = GetWorldPosition() + Turn(Mul(s, pivotOffset), r);
    // The anchor stays put: q + turn(s * pivot', r) = anchor. An axis of zero
    // scale keeps its old pivot component.
    const Vec2 local = Turn(anchor - q, -r);
    // With scale 2, no rotation, position (10, 0) and pivot (5, 0), the anchor is (20, 0). Moving
    // to q = (14, 0) leaves (6, 0), hence a pivot of (3, 0), and 14 + 2 * 3 is 20 again.
    pivotOffset = {s.x != 0.0f ? local.x / s.x : pivotOffset.x, s.y != 0.0f ? local.y / s.y : pivotOffset.y};
    // World positions are noted before the object moves, because the children would be carried
    // along. Position is enough, as the move changes neither rotation nor scale.
    std::vector<std::pair<Handle<GameObject>, Vec2>> kept;
    for (const Handle<GameObject>& child : children) {
        if (child.IsValid()) kept.emplace_back(child, child->GetWorldPosition());
    }
    SetWorldPosition(q);
    for (const auto& [child, position] : kept) child->SetWorldPosition(position);
}

void GameObject::GetInfo(GameObjectInfo& info) const {
    const int32_t pool = GetPool();
    // The texts are borrowed from the object's strings, not copied, so they must not be used after
    // those strings change or go away.
    info.name = name.IsValid() ? name->CStr() : nullptr;
    info.layerPath = layerPath.IsValid() ? layerPath->CStr() : nullptr;
    info.x = Eval(x, pool);
    info.y = Eval(y, pool);
    info.scaleX = Eval(scaleX, pool);
    info.scaleY = Eval(scaleY, pool);
    info.rotation = Eval(rotation, pool);
    info.layer = layer;
    info.inheritRotation = inheritRotation;
    info.locked = locked;
    // This order fixes the meaning of the id arrays (index 2 is the rotation) and must match the
    // one in SetInfo.
    const ValueField* fields[5] = {&x, &y, &rotation, &scaleX, &scaleY};
    for (int i = 0; i < 5; ++i) {
        info.variableIds[i] = fields[i]->variableId;
        info.variableOwners[i] = fields[i]->GetOwnerId();
    }
    info.componentCount = static_cast<int32_t>(components.size());
}

// Applies names, transform, bindings and flags; the layer and the component count in the info are
// not applied here.
void GameObject::SetInfo(const GameObjectInfo& info) {
    const int32_t pool = GetPool();
    SetName(info.name);
    SetLayerPath(info.layerPath);
    ValueField* fields[5] = {&x, &y, &rotation, &scaleX, &scaleY};
    const float values[5] = {info.x, info.y, info.rotation, info.scaleX, info.scaleY};
    for (int i = 0; i < 5; ++i) {
        // A value that is not finite is replaced by what the field gives now, read before Set
        // changes its binding.
        const double value = std::isfinite(values[i]) ? values[i] : fields[i]->Evaluate(pool);
        fields[i]->Set(info.variableIds[i], info.variableOwners[i], pool, value);
    }
    // All three stamps are set without comparing, unlike in the single setters.
    const int32_t frame = CurrentFrame();
    positionChanged = frame;
    rotationChanged = frame;
    scaleChanged = frame;
    inheritRotation = info.inheritRotation;
    locked = info.locked;
}

void GameObject::RegenerateIds() {
    // The recursion reaches a child after its parent has its new id, so this picks up the new one.
    // At the top of the call it simply refreshes the value.
    if (parent.IsValid()) parentId = parent->uniqueId;
    const uint64_t old = uniqueId;
    uniqueId = NewUniqueId();
    Handle<ReferenceMonitor> monitor = GetCurrentReferenceMonitor(GetPool());
    // Gives the monitor the old and new id as a pair, for references that still hold the old one.
    if (monitor.IsValid()) monitor->AddIdMapping(old, uniqueId);
    for (const Handle<GameObject>& child : children) {
        if (child.IsValid()) child->RegenerateIds();
    }
}

// ---------------------------------------------------------------- built-in variables

void GameObject::RegisterBuiltInVariables() const {
    // Does not create a database, so an object whose variables were never used stays without one.
    if (!variables.IsValid()) return;
    variables->SetDeferredVariables(kBuiltIns, kBuiltInCount);
}

void GameObject::WriteVariables(const Handle<Archive>& archive, int32_t objectChunk) const {
    // An object without a database writes the built-in rows straight from the table, so saving
    // does not have to create one.
    if (variables.IsValid()) variables->Write(archive, objectChunk);
    else VariableDatabase::WriteTable(archive, objectChunk, kBuiltIns, kBuiltInCount);
}

void GameObject::ReadVariables(const Handle<Archive>& archive, int32_t objectChunk) {
    // uniqueId must already have been read, as the owner reference below is set from it.
    if (!archive.IsValid()) return;
    // Rows that are just the built-in table carry nothing new, so no database is made for them. An
    // existing database is always read into.
    if (!variables.IsValid() && VariableDatabase::StoredRowsAreTable(*archive, objectChunk, kBuiltIns, kBuiltInCount))
        return;
    const Handle<VariableDatabase>& database = GetVariables();
    database->Read(archive, objectChunk, false);
    // The owner reference names the id read; a reference made before the
    // read is already in the monitor that a new one would join.
    if (database->GetOwner().IsValid()) database->GetOwner()->SetValue(uniqueId);
    else database->SetOwner(GameObjectReference::Create(uniqueId, GetPool()));
    RegisterBuiltInVariables();
}

// Answers 0 for an unknown id, for an owner not found in the current scene and at the depth limit.
double GameObject::GetBuiltInVariable(uint64_t id, const Handle<GameObjectReference>& owner, int32_t pool) {
    if (g_builtInDepth >= kMaxBuiltInDepth) return 0.0;
    Handle<GameObject> object = ResolveBuiltInOwner(owner, pool);
    if (!object.IsValid()) return 0.0;
    // The getters below evaluate fields that may be bound to variables and so come back here.
    // Every path must reach the decrement, which is why the cases break and do not return.
    ++g_builtInDepth;
    float value = 0.0f;
    switch (id) {
    case kVarXPosition: value = object->GetWorldPosition().x; break;
    case kVarYPosition: value = object->GetWorldPosition().y; break;
    case kVarXScale: value = object->GetWorldScale().x; break;
    case kVarYScale: value = object->GetWorldScale().y; break;
    case kVarRotation: value = object->GetWorldRotation(); break;
    case kVarLocalXPosition: value = object->GetLocalPosition().x; break;
    case kVarLocalYPosition: value = object->GetLocalPosition().y; break;
    case kVarLocalXScale: value = object->GetLocalScale().x; break;
    case kVarLocalYScale: value = object->GetLocalScale().y; break;
    default: break;
    }
    --g_builtInDepth;
    return value;
}

void GameObject::SetBuiltInVariable(uint64_t id, const Handle<GameObjectReference>& owner, int32_t pool,
                                    double value) {
    if (g_builtInDepth >= kMaxBuiltInDepth) return;
    Handle<GameObject> object = ResolveBuiltInOwner(owner, pool);
    if (!object.IsValid()) return;
    ++g_builtInDepth;
    // Narrowed to the transform's float; values that are not finite are turned away by the
    // setters.
    const float v = static_cast<float>(value);
    Vec2 pair;
    switch (id) {
    case kVarXPosition:
    case kVarYPosition:
        // The setters take both axes, so the pair is read, one axis replaced and the pair written
        // back. Under a turned parent, changing world X alone can alter both local coordinates.
        pair = object->GetWorldPosition();
        (id == kVarXPosition ? pair.x : pair.y) = v;
        object->SetWorldPosition(pair);
        break;
    case kVarXScale:
    case kVarYScale:
        pair = object->GetWorldScale();
        (id == kVarXScale ? pair.x : pair.y) = v;
        object->SetWorldScale(pair);
        break;
    case kVarRotation: object->SetWorldRotation(v); break;
    case kVarLocalXPosition:
    case kVarLocalYPosition:
        pair = object->GetLocalPosition();
        (id == kVarLocalXPosition ? pair.x : pair.y) = v;
        object->SetLocalPosition(pair);
        break;
    case kVarLocalXScale:
    case kVarLocalYScale:
        pair = object->GetLocalScale();
        (id == kVarLocalXScale ? pair.x : pair.y) = v;
        object->SetLocalScale(pair);
        break;
    default: break;
    }
    --g_builtInDepth;
}

// ---------------------------------------------------------------- components

void GameObject::AppendComponent(const Handle<GameComponent>& component) {
    if (!component.IsValid()) return;
    // There is no check for duplicates. The component is in the list before the scene hears of it.
    components.push_back(component);
    NotifyComponentAdded(component, GetScene());
}

// With several components of one type, the first in list order wins.
Handle<GameComponent> GameObject::FindComponent(uint32_t typeCode) const {
    for (const Handle<GameComponent>& component : components) {
        if (component.IsValid() && component->GetTypeCode() == typeCode) return component;
    }
    return Handle<GameComponent>();
}

Handle<GameComponent> GameObject::GetComponentAt(int32_t index) const {
    if (index < 0 || index >= GetComponentCount()) return Handle<GameComponent>();
    return components[static_cast<size_t>(index)];
}

void GameObject::GetComponentsOfType(uint32_t typeCode, std::vector<Handle<GameComponent>>& out) const {
    // Earlier contents are dropped, so one vector can be reused across calls.
    out.clear();
    for (const Handle<GameComponent>& component : components) {
        if (component.IsValid() && component->GetTypeCode() == typeCode) out.push_back(component);
    }
}

void GameObject::GetEventComponents(std::vector<Handle<GameComponent>>& out) const {
    GetComponentsOfType(FourCC("EVNT"), out);
}

void GameObject::GetActionLibraryComponents(std::vector<Handle<GameComponent>>& out) const {
    GetComponentsOfType(FourCC("ACTL"), out);
}

void GameObject::GetClickableComponents(std::vector<Handle<GameComponent>>& out) const {
    GetComponentsOfType(FourCC("CLIK"), out);
}

void GameObject::RemoveComponent(int32_t index) {
    if (index < 0 || index >= GetComponentCount()) return;
    // A copy of the handle keeps the component alive past the erase, so the scene can still be
    // told which one went.
    const Handle<GameComponent> removed = components[static_cast<size_t>(index)];
    components.erase(components.begin() + index);
    NotifyComponentRemoved(removed, GetScene());
}

bool GameObject::RemoveComponentByHandle(const Handle<GameComponent>& component) {
    if (!component.IsValid()) return false;
    for (size_t i = 0; i < components.size(); ++i) {
        if (components[i].GetId() != component.GetId()) continue;
        // Returns right after the erase, which shifts the later indexes; a second entry for the
        // same component would remain.
        RemoveComponent(static_cast<int32_t>(i));
        return true;
    }
    return false;
}

const ClassDescriptor* GameObject::GetComponentDescriptor(int32_t index) const {
    Handle<GameComponent> component = GetComponentAt(index);
    return component.IsValid() ? component->GetDescriptor() : nullptr;
}

FieldValue* GameObject::ExportComponentFields(int32_t index, bool freshCopy) {
    Handle<GameComponent> component = GetComponentAt(index);
    return component.IsValid() ? component->GetFields(freshCopy) : nullptr;
}

void GameObject::ApplyComponentFields(FieldValue* values, int32_t index) {
    Handle<GameComponent> component = GetComponentAt(index);
    if (!component.IsValid()) return;
    component->SetFields(values);
    const ClassDescriptor* descriptor = component->GetDescriptor();
    // The flags are cleared whatever SetFields answered, so the same values do not count as
    // changed on the next call.
    if (descriptor && values) ClearChangedFlags(values, descriptor->Count());
}

// Does nothing without a scene, so callers can pass the result of GetScene unchecked.
void GameObject::NotifyComponentAdded(const Handle<GameComponent>& component, const Handle<Scene>& scene) {
    if (scene.IsValid()) scene->OnComponentAdded(component, Handle<GameObject>(this));
}

void GameObject::NotifyComponentRemoved(const Handle<GameComponent>& component, const Handle<Scene>& scene) {
    if (scene.IsValid()) scene->OnComponentRemoved(component, Handle<GameObject>(this));
}

// ---------------------------------------------------------------- iterator

GameObjectTreeIterator::GameObjectTreeIterator(ObjectSet objects)
    : m_objects(std::move(objects)), m_position(0), m_started(false) {}

bool GameObjectTreeIterator::NextTopLevel() {
    // Objects with a parent are reached through their parents.
    while (m_position < m_objects.size()) {
        const Handle<GameObject>& candidate = m_objects[m_position];
        // m_position stays on the object found, so the caller must step past it before asking
        // again.
        if (candidate.IsValid() && !candidate->GetParent().IsValid()) {
            m_current = candidate;
            return true;
        }
        ++m_position;
    }
    m_current = Handle<GameObject>();
    return false;
}

// Visits each parent before its children: with A holding B and C, B holding E, and D beside A, the
// order is A, B, E, C, D. Children are visited whether or not they are in the set. After the last
// one, further calls keep returning an empty handle.
Handle<GameObject> GameObjectTreeIterator::Next() {
    if (!m_started) {
        m_started = true;
        m_position = 0;
        NextTopLevel();
        return m_current;
    }
    if (!m_current.IsValid()) return m_current;
    // Down to the first child that is there.
    for (const Handle<GameObject>& child : m_current->GetChildren()) {
        if (child.IsValid()) {
            m_current = child;
            return m_current;
        }
    }
    // Up until a next sibling turns up.
    Handle<GameObject> node = m_current;
    // No stack is kept: the place among the siblings is looked up again at each level.
    while (node->GetParent().IsValid()) {
        const Handle<GameObject> up = node->GetParent();
        const std::vector<Handle<GameObject>>& siblings = up->GetChildren();
        const int32_t at = up->GetChildIndex(node);
        // A node missing from its parent's list counts as having no later siblings, so the walk
        // climbs on.
        for (size_t i = at < 0 ? siblings.size() : static_cast<size_t>(at) + 1; i < siblings.size(); ++i) {
            if (siblings[i].IsValid()) {
                m_current = siblings[i];
                return m_current;
            }
        }
        node = up;
    }
    // The subtree of this top-level object is finished, so the search resumes at the next entry of
    // the set.
    ++m_position;
    NextTopLevel();
    return m_current;
}

} // namespace PL
