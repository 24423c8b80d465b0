#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/GameObjectReference.h"
#include "engine/core/Geometry.h"
#include "engine/core/Handle.h"
#include "engine/core/StringObject.h"
#include "engine/scene/GameComponent.h"
#include "engine/scene/GameObject.h"

namespace PL {

class Archive;
class ImageAsset;
class ListDatabase;
class Snapshot;
class SnippetProcessor;
class VariableDatabase;

// Orders game-object handles by object id, compared unsigned: creation order
// within a pool.
struct GameObjectIdLess {
    bool operator()(const Handle<GameObject>& a, const Handle<GameObject>& b) const {
        return static_cast<uint64_t>(a.GetId()) < static_cast<uint64_t>(b.GetId());
    }
};
using GameObjectSet = std::set<Handle<GameObject>, GameObjectIdLess>;

// A folder of the layers list, empty ones included.
struct LayerFolder {
    Handle<StringObject> path;
    int32_t layer;
};

// One row of the editor's object or layer list. The texts point into the
// objects' own strings; rows stay valid until the next rebuild.
struct SceneObjectRow {
    const char* name;
    const char* layerPath;
    uint64_t objectId; // all bits set in a folder row
    int32_t layer;
    uint8_t enabled;
    uint64_t parentId; // 0 without a parent; all bits set in a folder row
    int32_t iconKind;
    uint8_t locked;
};

// A copy of a snippet that a refresh rebuilt although it held other content
// than its snippet (written before, or by another program): named as it was.
struct RebuiltCopy {
    std::string name;
    std::string snippet;
};

// The runtime world of one scene: its game objects, the processors that run
// their components in five phases, its snapshots, variables, lists and the
// editor's layer folders.
class Scene : public Object {
public:
    static constexpr int32_t kPhaseCount = 5;
    // The most pixels a snapshot's thumbnail may have and be read back from
    // a scene file (4 MB decoded): a few kilobytes of picture could declare
    // far more.
    static constexpr int64_t kMaxThumbnailPixels = int64_t{1} << 20;
    using ProcessorList = std::vector<Handle<ComponentProcessor>>;

    Scene();
    ~Scene() override;
    void Init() override;
    // Breaks every object's parent and child links so the objects can go.
    void Shutdown() override;

    // Deferred while the scene updates, until after phase 5.
    void AddObject(const Handle<GameObject>& object);
    // Removes the object and, recursively, its children.
    void RemoveObject(const Handle<GameObject>& object);
    // Refuses (false) a parent that is the object itself or lies below it.
    bool ReparentObject(const Handle<GameObject>& object, const Handle<GameObject>& parent, int32_t childIndex);
    // Set order; empty for a negative index or one not below the count.
    Handle<GameObject> GetObjectAt(int32_t index) const;
    // Appends, in set order, every object without a parent.
    void GetRootObjects(std::vector<Handle<GameObject>>& out) const;
    int32_t GetObjectCount() const { return static_cast<int32_t>(objects.size()); }

    // The scene object with that unique id (objects, then pending
    // additions); empty for 0 or an unknown id.
    Handle<GameObject> FindObjectById(uint64_t uniqueId) const;
    // The scene object whose unique id the reference stores.
    Handle<GameObject> ResolveReference(const Handle<GameObjectReference>& reference) const;
    // The same, first trying the object found last time (its object id in
    // cache): it still holds while it keeps that unique id and stays in this
    // scene. The cache is updated with what is found.
    Handle<GameObject> ResolveReference(const Handle<GameObjectReference>& reference, int64_t& cache) const;

    // Files the processor under its component type and, for phases 1 to 5,
    // in its phase; any other phase never runs.
    void AddProcessor(const Handle<ComponentProcessor>& processor);
    // Ascending priority; equal priorities keep their order of addition.
    void SortProcessors();
    // Null outside phases 1 to 5.
    const ProcessorList* GetPhaseProcessors(int32_t phase) const;
    const ProcessorList* GetProcessorsOfType(int32_t type) const;
    void OnComponentAdded(const Handle<GameComponent>& component, const Handle<GameObject>& object);
    void OnComponentRemoved(const Handle<GameComponent>& component, const Handle<GameObject>& object);
    int32_t GetProcessorCount() const;
    // Rebuilds every snippet instance of the scene from its snippet's content.
    // In the editor, the copies whose content differed are kept in
    // rebuiltCopies, for the author to be told.
    void RefreshSnippetInstances();

    // The processors Init makes, in order. Their classes come from every
    // folder above the scene, so the engine's entry installs the table.
    enum ProcessorRoots : uint8_t { kEveryRoot, kEditorRoot, kPlayerRoot };
    struct ProcessorRow {
        Handle<ComponentProcessor> (*create)(int32_t pool);
        ProcessorRoots roots;
    };
    static void SetProcessorTable(const ProcessorRow* rows, size_t count);
    // A row's creator for a processor class.
    template <class T>
    static Handle<ComponentProcessor> CreateProcessor(int32_t pool) {
        return Handle<ComponentProcessor>(NewObject<T>(pool));
    }

    // Told of every Process call with its phase (profiling, tests).
    using ProcessObserver = void (*)(const ComponentProcessor& processor, int32_t phase);
    static void SetProcessObserver(ProcessObserver observer);

    // Runs the phases, then applies the deferred removals and additions.
    void Update();
    bool IsUpdating() const { return updating != 0; }

    const GameObjectSet& GetObjects() const { return objects; }
    const GameObjectSet& GetPendingAdditions() const { return pendingAdditions; }
    const GameObjectSet& GetPendingRemovals() const { return pendingRemovals; }
    const Handle<VariableDatabase>& GetVariables() const { return variables; }
    const Handle<ListDatabase>& GetLists() const { return lists; }

    // 0: stored positions take the design screen's bottom-left corner as
    // origin; 1: its centre. Converting moves every top-level object, every
    // snapshot and the camera by half the design size.
    void SetOriginMode(int32_t mode);
    int32_t GetOriginMode() const { return originMode; }

    static const char* GetTimeVariableName() { return "time"; }
    static const char* GetDeltaTimeVariableName() { return "deltaTime"; }

    GameObjectSet objects;
    GameObjectSet pendingAdditions;
    GameObjectSet pendingRemovals;
    uint8_t updating;
    std::map<int32_t, ProcessorList> processorsByType;
    ProcessorList phases[kPhaseCount];
    std::vector<Handle<Snapshot>> snapshots;
    Handle<VariableDatabase> variables;
    Handle<ListDatabase> lists;
    uint64_t builtInVariableIds[5]; // "time", "deltaTime", "realTime", "mouseX", "mouseY"
    int32_t originMode;             // 0 "Bottom Left", 1 "Center"
    Handle<SnippetProcessor> snippetProcessor;
    // The copies the last refresh of all its snippet instances rebuilt from
    // other content (editor only); the editor empties it once it wrote the
    // scene, and counts the scene unsaved until then.
    std::vector<RebuiltCopy> rebuiltCopies;
    std::vector<SceneObjectRow> rowsBuffer;
    std::map<uint64_t, Handle<ImageAsset>> snapshotThumbnails;
    std::vector<LayerFolder> layerFolders;
    uint8_t showMousePosition;
    // The monitor of the references made while this scene was read or was
    // current; the scene manager pushes it whenever the scene becomes current.
    Handle<ReferenceMonitor> referenceMonitor;
    // The JPEG bytes each thumbnail was read from, written back unchanged
    // while the thumbnail is the same image: encoding again would drift.
    // The size is the record's, kept with them: a thumbnail not decoded is
    // an empty image, whose own size would not describe the bytes.
    struct ThumbnailFile {
        Handle<ImageAsset> image;
        std::vector<uint8_t> jpeg;
        int32_t width = 0, height = 0;
    };
    std::map<uint64_t, ThumbnailFile> thumbnailFiles;

public:
    // Layers, picking and object rows. The draw key of an object is its layer,
    // plus 10000 for internal objects (names starting with "__").
    static int32_t GetDrawKey(const GameObject& object);
    // The highest layer of the objects and pending additions, at least 0.
    int32_t GetMaxLayer() const;
    // Every object enabled with its ancestors whose world bounds hold the
    // point, topmost first.
    void GetObjectsAtPoint(Vec2 worldPoint, std::vector<Handle<GameObject>>& out) const;
    // Objects and folders get the numbers 0 to count-1 in draw-key order.
    void RenumberLayers();
    // An object's draw key and layer, taken while it is at hand.
    struct LayerKey {
        GameObject* object;
        int32_t key;
        int32_t layer;
    };
    static LayerKey MakeLayerKey(GameObject& object);
    // The same for a scene whose objects are exactly these, in set order:
    // objects already at their number are not touched.
    void RenumberLayers(const std::vector<LayerKey>& objectsInOrder);
    // Moves the group to a position of the layer order; saved objects are
    // numbered consecutively afterwards.
    void MoveObjectsToLayer(const std::vector<Handle<GameObject>>& group, int32_t position);
    // Gives the object that layer, shifting the objects and folders between
    // its old and new layer by one.
    void SetObjectLayer(const Handle<GameObject>& object, int32_t layer, const Handle<StringObject>& path);
    void AddFolder(const char* path, int32_t layer);
    // Null / -1 for a bad index.
    const char* GetFolderPath(int32_t index) const;
    int32_t GetFolderLayer(int32_t index) const;
    int32_t GetFolderCount() const { return static_cast<int32_t>(layerFolders.size()); }
    void ClearFolders() { layerFolders.clear(); }
    // Rebuild the rows buffer; the pointer is written only for a count above 0.
    void BuildObjectRows(const SceneObjectRow** outRows, int32_t* outCount);
    void BuildLayerRows(const SceneObjectRow** outRows, int32_t* outCount);

    // Snapshots, in the order shown to the author, and their thumbnails.
    uint64_t AddSnapshot();
    void ApplySnapshot(int32_t index);
    Handle<Snapshot> GetSnapshot(int32_t index) const;
    uint64_t GetSnapshotId(int32_t index) const;
    int32_t GetSnapshotCount() const { return static_cast<int32_t>(snapshots.size()); }
    int32_t FindSnapshot(uint64_t snapshotId) const;
    // Index out of range: nothing, logged. A snapshot whose id is already
    // listed is not inserted again.
    void InsertSnapshot(const Handle<Snapshot>& snapshot, int32_t index);
    void RemoveSnapshot(int32_t index);
    void SetSnapshotName(int32_t index, const char* name);
    Handle<ImageAsset> GetSnapshotThumbnail(uint64_t snapshotId) const;
    void SetSnapshotThumbnail(const Handle<ImageAsset>& image, uint64_t snapshotId);
    bool RemoveSnapshotThumbnail(uint64_t snapshotId);
    // Re-keys every snapshot's records from old to new unique ids.
    void RemapSnapshotRecords(const std::map<uint64_t, uint64_t>& idMap);

    // Scene files. Write leaves out the editor-only parts when exporting;
    // Read fills a freshly initialised scene.
    Handle<Archive> Write(bool exportFlag) const;
    void Read(const Handle<Archive>& archive);
    // True only while Read runs.
    static bool IsReading();

private:
    void RunPhase(int32_t phase);
};

} // namespace PL
