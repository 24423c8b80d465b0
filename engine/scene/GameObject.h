#pragma once
#include <cstdint>
#include <vector>

#include "engine/variables/ValueField.h"
#include "engine/core/FourCC.h"
#include "engine/core/Geometry.h"
#include "engine/core/Handle.h"
#include "engine/core/StringObject.h"

namespace PL {

class Archive;
struct ClassDescriptor;
struct FieldValue;
class GameComponent;
class GameObjectFinder;
class GameObjectReference;
class ListDatabase;
class Scene;
class VariableDatabase;

// An object's name, flags and transform in one piece, for the panes and the
// editor commands. The texts live as long as the object's strings.
struct GameObjectInfo {
    const char* name;
    const char* layerPath;
    float x;
    float y;
    float scaleX;
    float scaleY;
    float rotation;
    int32_t layer;
    uint8_t inheritRotation;
    uint8_t locked;
    uint64_t variableIds[5];   // x, y, rotation, scale x, scale y
    uint64_t variableOwners[5];
    int32_t componentCount;
};

// The one kind of object a scene holds: a transform of five value fields, a
// place in a hierarchy, a layer, bounds, a name, flags, components and its own
// variables and lists.
class GameObject : public Object {
public:
    static constexpr uint32_t kTypeCode = FourCC("GOBJ");
    static constexpr const char* kDefaultName = "Untitled Game Object";
    static constexpr uint64_t kFlagIgnoreCameraPan = 2;
    static constexpr uint64_t kFlagIgnoreCameraZoom = 4;
    // Child indexes read from files at or above this are appended instead.
    static constexpr int32_t kMaxStoredChildIndex = 65536;

    enum BuiltInVariable : uint64_t {
        kVarXPosition = 1,
        kVarYPosition,
        kVarXScale,
        kVarYScale,
        kVarRotation,
        kVarLocalXPosition,
        kVarLocalYPosition,
        kVarLocalXScale,
        kVarLocalYScale,
    };

    GameObject();
    ~GameObject() override;
    void Init() override;
    uint32_t GetTypeCode() const { return kTypeCode; }

    // Transform. Angles in degrees; world values are computed up the parent
    // chain on every call.
    Vec2 GetLocalPosition() const;
    Vec2 GetLocalScale() const;
    float GetLocalRotation() const;
    Vec2 GetWorldPosition() const;
    float GetWorldRotation() const;
    Vec2 GetWorldScale() const;
    void SetLocalPosition(Vec2 p);
    void SetLocalScale(Vec2 s);
    void SetLocalRotation(float degrees);
    void SetWorldPosition(Vec2 p);
    void SetWorldScale(Vec2 s);
    void SetWorldRotation(float degrees);
    // World position plus the pivot offset (and frame offset), scaled and
    // turned: where drawings and bounds are placed.
    Vec2 GetAnchor() const;
    struct WorldTransform {
        Vec2 position;
        float rotation;
        Vec2 scale;
    };
    // World position, rotation and scale in one walk up the parent chain.
    WorldTransform ComputeWorld() const;
    // The pivot offset plus the frame offset, scaled and turned by the given
    // world transform.
    Vec2 GetWorldPivotOffset(const WorldTransform& world) const;
    // A local offset as it lies in the world: scaled, then turned.
    static Vec2 LocalOffsetToWorld(Vec2 local, const WorldTransform& world);

    // Hierarchy. SetParent keeps the world transform; it refuses (false) a
    // parent that is this object or lies below it.
    bool SetParent(const Handle<GameObject>& newParent, int32_t childIndex);
    void InsertChild(const Handle<GameObject>& child, int32_t index);
    void MoveChild(const Handle<GameObject>& child, int32_t index);
    void RemoveChild(const Handle<GameObject>& child);
    int32_t GetChildIndex(const Handle<GameObject>& child) const;
    bool IsDescendantOf(const Handle<GameObject>& object) const;
    bool IsDescendantOf(const GameObject* object) const;
    int64_t GetParentId() const;
    const Handle<GameObject>& GetParent() const { return parent; }
    const std::vector<Handle<GameObject>>& GetChildren() const { return children; }
    void ClearHierarchy();
    void RemoveChildrenFromScene(const Handle<Scene>& scene);

    // Scene binding.
    void SetScene(const Handle<Scene>& oldScene, const Handle<Scene>& newScene);
    Handle<Scene> GetScene() const;
    int64_t GetSceneObjectId() const { return sceneObjectId; }

    bool IsEnabledInHierarchy() const;
    const Handle<StringObject>& GetName() const { return name; }
    void SetName(const char* text);
    const Handle<StringObject>& GetLayerPath() const { return layerPath; }
    void SetLayerPath(const char* text);
    void SetBoundsPoints(const PointList& points);
    const PointList& GetBoundsPoints() const { return boundsPoints; }
    // The bounds polygon in world space (or that of the given local points).
    PointList GetWorldBounds(const PointList* localPoints = nullptr) const;
    bool ContainsPoint(Vec2 worldPoint) const;
    void SetPivotOffset(Vec2 offset);
    void MovePivotTo(Vec2 worldPoint);
    void GetInfo(GameObjectInfo& info) const;
    void SetInfo(const GameObjectInfo& info);
    // New unique ids for this object and its subtree, recorded in the current
    // reference monitor.
    void RegenerateIds();
    uint64_t GetUniqueId() const { return uniqueId; }
    void SetUniqueId(uint64_t id) { uniqueId = id; }

    // Built-in variables ("This/X Position" and the rest).
    void RegisterBuiltInVariables() const;
    static double GetBuiltInVariable(uint64_t id, const Handle<GameObjectReference>& owner, int32_t pool);
    static void SetBuiltInVariable(uint64_t id, const Handle<GameObjectReference>& owner, int32_t pool,
                                   double value);
    // Made when first asked for: most objects hold only the built-ins,
    // which are then written and read without it.
    const Handle<VariableDatabase>& GetVariables() const;
    // Made when first asked for: few objects ever hold a list.
    const Handle<ListDatabase>& GetLists() const;

    // Components.
    template <class T>
    Handle<T> AddComponent();
    template <class T>
    Handle<T> GetComponent() const {
        return Handle<T>(FindComponent(T::kTypeCode));
    }
    // Appends a component made elsewhere and announces it to the scene.
    void AppendComponent(const Handle<GameComponent>& component);
    Handle<GameComponent> FindComponent(uint32_t typeCode) const;
    Handle<GameComponent> GetComponentAt(int32_t index) const;
    int32_t GetComponentCount() const { return static_cast<int32_t>(components.size()); }
    const std::vector<Handle<GameComponent>>& GetComponents() const { return components; }
    void GetEventComponents(std::vector<Handle<GameComponent>>& out) const;
    void GetClickableComponents(std::vector<Handle<GameComponent>>& out) const;
    // The Action Library components, in component order.
    void GetActionLibraryComponents(std::vector<Handle<GameComponent>>& out) const;
    // Empties the list, then appends every component of the type in order.
    void GetComponentsOfType(uint32_t typeCode, std::vector<Handle<GameComponent>>& out) const;
    void RemoveComponent(int32_t index);
    // Removes the component that is this one (by object id), keeping the
    // others' order, and tells the scene; false when the object holds none.
    bool RemoveComponentByHandle(const Handle<GameComponent>& component);
    const ClassDescriptor* GetComponentDescriptor(int32_t index) const;
    FieldValue* ExportComponentFields(int32_t index, bool freshCopy);
    void ApplyComponentFields(FieldValue* values, int32_t index);
    void NotifyComponentAdded(const Handle<GameComponent>& component, const Handle<Scene>& scene);
    void NotifyComponentRemoved(const Handle<GameComponent>& component, const Handle<Scene>& scene);

    // Files.
    void Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const;
    // Writes the object as a top object (no parent, its world transform)
    // while it stays where it is.
    void WriteAsTop(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const;
    void Read(const Handle<Archive>& archive, int32_t chunk);
    static uint64_t ReadUniqueId(const Handle<Archive>& archive, int32_t chunk);
    // The unique id of the object's parent as stored; 0 at the top level.
    static uint64_t ReadParentId(const Handle<Archive>& archive, int32_t chunk);
    void ResolveParent(GameObjectFinder& finder);

    // Fields, in declaration order (the destructor releases them in reverse).
    ValueField x;
    ValueField y;
    ValueField rotation;
    ValueField scaleX;
    ValueField scaleY;
    int32_t layer;
    PointList boundsPoints;
    Handle<StringObject> name;
    Handle<StringObject> layerPath;
    uint8_t enabled;
    uint8_t saved;
    uint8_t inheritRotation;
    uint8_t locked;
    uint64_t uniqueId;
    uint64_t parentId;
    Vec2 pivotOffset;
    // Where the shown animation frame puts the drawing, from the pivot, in
    // local units: the frame's own pivot lands on the anchor, and the bounds
    // go with the drawing. Set by the frame animation processor; never saved.
    Vec2 frameOffset;
    uint64_t clockId;
    uint64_t flags;
    Handle<GameObject> parent;
    std::vector<Handle<GameObject>> children;
    int32_t childIndex;
    std::vector<Handle<GameComponent>> components;
    int64_t sceneObjectId;
    mutable Handle<VariableDatabase> variables;
    mutable Handle<ListDatabase> lists;
    int32_t positionChanged;
    int32_t rotationChanged;
    int32_t scaleChanged;
    int32_t layerChanged;
    int32_t boundsChanged;

private:
    void WriteChunks(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag,
                     const WorldTransform* top) const;
    int32_t CurrentFrame() const;
    void WriteVariables(const Handle<Archive>& archive, int32_t objectChunk) const;
    void ReadVariables(const Handle<Archive>& archive, int32_t objectChunk);
};

// Low 32 bits of the frame counter of the pool's root; 0 without one.
// The inverse of GameObject::GetWorldBounds: the local bounds points that
// give the world polygon. An axis of zero world scale gives 0 there.
PointList WorldToLocalBounds(const GameObject& object, const PointList& world);
// The object's bounds points become WorldToLocalBounds of the polygon.
void SetWorldBoundsPoints(GameObject& object, const PointList& world);

int32_t GetFrameNumber(int32_t pool);
// Sets the layer; a different layer stamps layerChanged with the frame number,
// so the draw order is rebuilt.
void SetLayerStamped(GameObject& object, int32_t layer);
// The frame a change made now belongs to: the current one while the root's
// scene updates, else the coming one. A change made between two updates then
// stays newer than anything built during the last one.
int32_t GetChangeFrame(int32_t pool);

// Depth-first, pre-order walk over a scene's objects: top-level objects in
// set order, children in child order. Empty places in children lists are
// skipped.
class GameObjectTreeIterator {
public:
    using ObjectSet = std::vector<Handle<GameObject>>;
    explicit GameObjectTreeIterator(ObjectSet objects);
    template <class SetT>
    static GameObjectTreeIterator FromSet(const SetT& set) {
        return GameObjectTreeIterator(ObjectSet(set.begin(), set.end()));
    }
    // The next object, or an empty handle at the end of the walk.
    Handle<GameObject> Next();

private:
    bool NextTopLevel();
    ObjectSet m_objects;
    size_t m_position;
    Handle<GameObject> m_current;
    bool m_started;
};

// Hierarchy archives: flat runs of 'GOBJ' trees in depth-first pre-order.
void WriteObjectTree(const Handle<Archive>& archive, const Handle<GameObject>& object, int32_t parentChunk,
                     uint8_t exportFlag);
Handle<Archive> WriteObjectsToArchive(const std::vector<Handle<GameObject>>& objects, int32_t pool);
Handle<Archive> WriteObjectTreeToArchive(const Handle<GameObject>& object);
// The objects read are linked to their parents and children; a caller that
// does not add them to a scene lets them go with ReleaseObjects.
void ReadObjectsFromArchive(const Handle<Archive>& archive, std::vector<Handle<GameObject>>& out, uint8_t newIds,
                            int32_t pool);
// Unlinks the objects from each other and empties the list. A parent and its
// children hold each other, so objects dropped while still linked are never
// freed: reading and dropping object archives over and over would grow
// without end. (A scene unlinks its own when they leave it or it ends.)
void ReleaseObjects(std::vector<Handle<GameObject>>& objects);

} // namespace PL

#include "engine/scene/GameComponent.h"

namespace PL {

template <class T>
Handle<T> GameObject::AddComponent() {
    Handle<T> component = CreateComponent<T>(GetPool());
    AppendComponent(Handle<GameComponent>(component));
    return component;
}

} // namespace PL
