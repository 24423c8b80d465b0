/*
 * Runs one scene: Init builds the processors from a table shared by the whole process, and Update
 * drives them through five phases. Objects live in a set ordered by object id. While the phases
 * run, the updating flag makes AddObject and RemoveObject only note their object in a pending set,
 * and Update replays both sets once the flag is down. Component changes reach processors through a
 * map keyed by type code, while running goes through the phase lists. The processor table has to
 * be installed before Init, which reads it once.
 */
#include "engine/scene/Scene.h"

#include <algorithm>

#include "engine/core/AppRoot.h"
#include "engine/core/Log.h"
#include "engine/core/TimeManager.h"
#include "engine/media/RenderContext.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/Project.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Snapshot.h"
#include "engine/scene/SnippetProcessor.h"
#include "engine/variables/ListDatabase.h"
#include "engine/variables/VariableDatabase.h"

namespace PL {

Scene::Scene() : updating(0), builtInVariableIds{0, 0, 0, 0, 0}, originMode(0), showMousePosition(0) {}

Scene::~Scene() = default;

namespace {
Scene::ProcessObserver g_processObserver = nullptr;
// The rows are kept by pointer, not copied, so they must stay alive for as long as scenes may
// still be initialised.
const Scene::ProcessorRow* g_processorRows = nullptr;
size_t g_processorCount = 0;
} // namespace

void Scene::SetProcessObserver(ProcessObserver observer) { g_processObserver = observer; }

void Scene::SetProcessorTable(const ProcessorRow* rows, size_t count) {
    g_processorRows = rows;
    // A null table forces the count to 0, so the loop in Init never indexes it.
    g_processorCount = rows ? count : 0;
}

void Scene::Init() {
    const int32_t pool = GetPool();
    updating = 0;
    showMousePosition = 0;

    Handle<AppRoot> root = GetAppRoot(pool);
    // Without a root this is false, so the scene gets the player's processors and skips the
    // editor's.
    const bool editor = root.IsValid() && root->mode == AppRoot::kModeEditor;
    if (!g_processorRows) PL_LOG("Scene: no processor table installed; the scene runs no processors");
    for (size_t i = 0; i < g_processorCount; ++i) {
        const ProcessorRow& row = g_processorRows[i];
        if (row.roots == kEditorRoot && !editor) continue;
        if (row.roots == kPlayerRoot && editor) continue;
        Handle<ComponentProcessor> processor = row.create(pool);
        if (!processor.IsValid()) continue;
        // Kept apart from the lists because RefreshSnippetInstances calls it directly, outside the
        // phases.
        if (auto* snippets = dynamic_cast<SnippetProcessor*>(processor.Get()))
            snippetProcessor = Handle<SnippetProcessor>(snippets);
        AddProcessor(processor);
    }
    // Sorting waits until the whole table is added; the sort is stable, so table order decides
    // between equal priorities.
    SortProcessors();

    variables = NewObject<VariableDatabase>(pool);
    variables->SetScope(VariableDatabase::kScopeScene);
    lists = NewObject<ListDatabase>(pool);
    lists->SetScope(ListDatabase::kScopeScene);

    const Handle<Project> project = root.IsValid() ? root->project : Handle<Project>();
    const bool hasSystem = project.IsValid() && project->systemVariables.IsValid();
    // The ids are looked up by name once here, and Update then writes by id each frame. The order
    // of the names must match the order of the values array in Update. Without system variables
    // the ids are 0.
    for (int i = 0; i < 5; ++i)
        builtInVariableIds[i] = hasSystem ? project->systemVariables->GetId(Project::kSystemVariableNames[i]) : 0;
    originMode = project.IsValid() ? project->originLocation : 0;
}

void Scene::Shutdown() {
    for (const GameObjectSet* set : {&objects, &pendingAdditions, &pendingRemovals}) {
        for (const Handle<GameObject>& object : *set) {
            if (object.IsValid()) object->ClearHierarchy();
        }
    }
    updating = 0;
}

void Scene::AddObject(const Handle<GameObject>& object) {
    if (!object.IsValid()) return;
    if (updating) {
        // The pending set holds an object once, however often it is added during one update. It
        // gets its scene and layer only when Update replays the addition.
        pendingAdditions.insert(object);
        return;
    }
    objects.insert(objects.end(), object); // new objects have the highest ids
    object->SetScene(object->GetScene(), Handle<Scene>(this));
    // A negative layer means none was assigned yet. The size is taken after the insert, so with
    // two objects already present the third asks for layer 3.
    if (object->layer < 0) {
        SetLayerStamped(*object, static_cast<int32_t>(objects.size()));
    }
}

void Scene::RemoveObject(const Handle<GameObject>& object) {
    if (!object.IsValid()) return;
    if (updating) {
        pendingRemovals.insert(object);
        return;
    }
    // The parent link is cut before the object leaves, so no parent in the scene goes on listing
    // it as a child.
    if (object->GetParent().IsValid()) object->SetParent(Handle<GameObject>(), 0);
    object->RemoveChildrenFromScene(Handle<Scene>(this));
    objects.erase(object);
    object->SetScene(Handle<Scene>(this), Handle<Scene>());
}

// A linear scan, since the sets are ordered by object id and not by unique id. Pending additions
// are searched too, so an object added during a phase can be found in that same phase. One
// awaiting removal is still found, as it stays in objects until the replay.
Handle<GameObject> Scene::FindObjectById(uint64_t uniqueId) const {
    if (uniqueId == 0) return {};
    for (const GameObjectSet* set : {&objects, &pendingAdditions}) {
        for (const Handle<GameObject>& object : *set) {
            if (object.IsValid() && object->GetUniqueId() == uniqueId) return object;
        }
    }
    return {};
}

Handle<GameObject> Scene::ResolveReference(const Handle<GameObjectReference>& reference) const {
    if (!reference.IsValid()) return {};
    return FindObjectById(reference->GetValue());
}

Handle<GameObject> Scene::ResolveReference(const Handle<GameObjectReference>& reference, int64_t& cache) const {
    if (!reference.IsValid()) return {};
    const uint64_t uniqueId = reference->GetValue();
    auto* found = dynamic_cast<GameObject*>(ObjectTable::Instance().GetObject(cache));
    // The cached id alone proves nothing: the reference may name another object by now, or the
    // object may have moved to another scene. When a check fails, the full scan below decides.
    if (found && uniqueId != 0 && found->GetUniqueId() == uniqueId && found->GetSceneObjectId() == GetId())
        return Handle<GameObject>(found);
    Handle<GameObject> object = FindObjectById(uniqueId);
    // A miss empties the cache, so a stale id is not tried again.
    cache = object.IsValid() ? object.GetId() : kEmptyId;
    return object;
}

void Scene::AddProcessor(const Handle<ComponentProcessor>& processor) {
    if (!processor.IsValid()) return;
    const int32_t phase = processor->GetPhase();
    processorsByType[processor->GetComponentType()].push_back(processor);
    // Phase 1 goes to index 0. A processor with a phase outside the range is still filed by type,
    // so it receives components and is counted, but RunPhase never reaches it.
    if (phase >= 1 && phase <= kPhaseCount) phases[phase - 1].push_back(processor);
}

void Scene::SortProcessors() {
    for (ProcessorList& list : phases) {
        std::stable_sort(list.begin(), list.end(),
                         [](const Handle<ComponentProcessor>& a, const Handle<ComponentProcessor>& b) {
                             // Invalid handles sort last and count as equal to each other, which
                             // keeps the ordering consistent as std::stable_sort requires.
                             if (!a.IsValid() || !b.IsValid()) return a.IsValid() && !b.IsValid();
                             return a->GetPriority() < b->GetPriority();
                         });
    }
}

const Scene::ProcessorList* Scene::GetPhaseProcessors(int32_t phase) const {
    return phase >= 1 && phase <= kPhaseCount ? &phases[phase - 1] : nullptr;
}

const Scene::ProcessorList* Scene::GetProcessorsOfType(int32_t type) const {
    auto it = processorsByType.find(type);
    return it == processorsByType.end() ? nullptr : &it->second;
}

void Scene::OnComponentAdded(const Handle<GameComponent>& component, const Handle<GameObject>& object) {
    if (!component.IsValid()) return;
    const ProcessorList* list = GetProcessorsOfType(static_cast<int32_t>(component->GetTypeCode()));
    if (!list) return;
    // No copy of the list: entries are only stored, nothing runs that could
    // change the scene's processors.
    for (const Handle<ComponentProcessor>& processor : *list) {
        if (processor.IsValid()) processor->AddEntry(component, object);
    }
}

void Scene::OnComponentRemoved(const Handle<GameComponent>& component, const Handle<GameObject>& object) {
    if (!component.IsValid()) return;
    const ProcessorList* list = GetProcessorsOfType(static_cast<int32_t>(component->GetTypeCode()));
    if (!list) return;
    // No copy of the list: entries are only stored, nothing runs that could
    // change the scene's processors.
    for (const Handle<ComponentProcessor>& processor : *list) {
        if (processor.IsValid()) processor->RemoveEntry(component, object);
    }
}

// The phase must be 1 to 5; it is not checked here.
void Scene::RunPhase(int32_t phase) {
    ProcessorList& list = phases[phase - 1];
    // The length is read afresh after every call.
    for (size_t i = 0; i < list.size(); ++i) {
        // Copied rather than referenced: if Process adds a processor to this phase, the vector may
        // reallocate and a reference into it would dangle.
        const Handle<ComponentProcessor> processor = list[i];
        if (!processor.IsValid()) continue;
        if (g_processObserver) g_processObserver(*processor, phase);
        processor->Process();
    }
}

void Scene::Update() {
    Handle<AppRoot> root = GetAppRoot(GetPool());
    // The clock advances first, so the time values written below belong to this frame.
    if (root.IsValid() && root->timeManager.IsValid()) root->timeManager->Update();
    updating = 1;

    // Only a running game sees the built-in system variables move.
    if (root.IsValid() && root->mode == AppRoot::kModePlayer && root->project.IsValid() &&
        root->project->systemVariables.IsValid()) {
        VariableDatabase& system = *root->project->systemVariables;
        const TimeManager* time = root->timeManager.IsValid() ? root->timeManager.Get() : nullptr;
        const Vec2 mouse = root->inputManager.IsValid() ? root->inputManager->GetMousePosition() : Vec2();
        const float values[5] = {time ? time->GetTime() : 0.0f, time ? time->GetFrameDelta() : 0.0f,
                                 time ? time->GetRealTime() : 0.0f, mouse.x, mouse.y};
        for (int i = 0; i < 5; ++i) system.SetValueById(builtInVariableIds[i], static_cast<double>(values[i]));
    }

    RenderContext* render = root.IsValid() && root->renderContext.IsValid() ? root->renderContext.Get() : nullptr;
    // Emptied before phase 1 so that the flush after phase 4 submits only what this update
    // gathered.
    if (render) render->ClearDrawList();
    for (int32_t phase = 1; phase <= 4; ++phase) RunPhase(phase);
    // Drawing is submitted before the sound phase.
    if (render) render->Flush();
    RunPhase(5);
    // Must be cleared before the replay, or RemoveObject and AddObject would only put the objects
    // back into the pending sets.
    updating = 0;

    // Removals before additions.
    const GameObjectSet removals = std::move(pendingRemovals);
    // A moved-from set has no guaranteed content, hence the explicit clear. The loop walks the
    // local set, which calls made during the replay cannot change. An object in both sets ends up
    // in the scene.
    pendingRemovals.clear();
    for (const Handle<GameObject>& object : removals) RemoveObject(object);
    const GameObjectSet additions = std::move(pendingAdditions);
    pendingAdditions.clear();
    for (const Handle<GameObject>& object : additions) AddObject(object);
}

bool Scene::ReparentObject(const Handle<GameObject>& object, const Handle<GameObject>& parent, int32_t childIndex) {
    if (!object.IsValid()) return false;
    // Either case would close a loop in the hierarchy. An empty parent passes the test and makes
    // the object top-level.
    if (parent.IsValid() && (parent == object || parent->IsDescendantOf(object))) return false;
    return object->SetParent(parent, childIndex);
}

Handle<GameObject> Scene::GetObjectAt(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(objects.size())) return {};
    auto it = objects.begin();
    // Set iterators advance one node at a time, so the cost grows with the index; walk GetObjects
    // instead to visit them all.
    std::advance(it, index);
    return *it;
}

void Scene::GetRootObjects(std::vector<Handle<GameObject>>& out) const {
    for (const Handle<GameObject>& object : objects)
        if (object.IsValid() && object->GetParent() == Handle<GameObject>()) out.push_back(object);
}

int32_t Scene::GetProcessorCount() const {
    size_t n = 0;
    // Counted by type because AddProcessor files each processor there exactly once, whatever its
    // phase.
    for (const auto& entry : processorsByType) n += entry.second.size();
    return static_cast<int32_t>(n);
}

void Scene::RefreshSnippetInstances() {
    // Cleared ahead of the early return, so the report of an earlier refresh never lingers.
    rebuiltCopies.clear();
    if (!snippetProcessor.IsValid()) return;
    // Only the editor tells of them: a game follows its snippets silently.
    const Handle<AppRoot> root = HasAppRoot(GetPool()) ? GetAppRoot(GetPool()) : Handle<AppRoot>();
    const bool editor = root.IsValid() && root->mode == AppRoot::kModeEditor;
    snippetProcessor->RefreshAll(Handle<Scene>(this), editor ? &rebuiltCopies : nullptr);
}

void Scene::SetOriginMode(int32_t mode) {
    // Keeps a repeated call from shifting everything twice. Read depends on the comparison: it
    // stores the file's mode first, then asks for the project's.
    if (mode == originMode) return;
    Handle<AppRoot> root = GetAppRoot(GetPool());
    const Handle<Project> project = root.IsValid() ? root->project : Handle<Project>();
    // With a 1920 x 1080 design screen, going to mode 0 adds (960, 540), so a point at the centre
    // origin (0, 0) becomes (960, 540); going to mode 1 subtracts the same. Without a project the
    // offset is zero and only the mode changes.
    const float f = mode == 0 ? 0.5f : -0.5f;
    const Vec2 offset = project.IsValid() ? Vec2(f * static_cast<float>(project->screenWidth),
                                                 f * static_cast<float>(project->screenHeight))
                                          : Vec2();
    for (const Handle<GameObject>& object : objects) {
        // Objects with a parent are skipped because they move with it; shifting them as well would
        // count the offset twice.
        if (!object.IsValid() || object->GetParent().IsValid()) continue;
        object->SetWorldPosition(object->GetWorldPosition() + offset); // children follow
    }
    for (const Handle<Snapshot>& snapshot : snapshots)
        if (snapshot.IsValid()) snapshot->Offset(offset);
    // The camera takes the same offset as the objects, so what it shows stays in place.
    if (root.IsValid() && root->cameraManager.IsValid())
        root->cameraManager->SetPosition(root->cameraManager->GetPosition() + offset);
    originMode = mode;
}

} // namespace PL
