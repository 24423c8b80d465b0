#include "engine/scene/Scene.h"

#include <algorithm>

#include "engine/core/AppRoot.h"
#include "engine/core/TimeManager.h"

namespace PL {

Scene::Scene() : updating(0), builtInVariableIds{0, 0, 0, 0, 0}, originMode(0), showMousePosition(0) {}

Scene::~Scene() = default;

void Scene::Init() {
    updating = 0;
    showMousePosition = 0;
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
        pendingAdditions.insert(object);
        return;
    }
    objects.insert(object);
    object->SetScene(object->GetScene(), Handle<Scene>(this));
    if (object->layer < 0) {
        const int32_t layer = static_cast<int32_t>(objects.size());
        if (layer != object->layer) object->layerChanged = GetFrameNumber(GetPool());
        object->layer = layer;
    }
}

void Scene::RemoveObject(const Handle<GameObject>& object) {
    if (!object.IsValid()) return;
    if (updating) {
        pendingRemovals.insert(object);
        return;
    }
    if (object->GetParent().IsValid()) object->SetParent(Handle<GameObject>(), 0);
    object->RemoveChildrenFromScene(Handle<Scene>(this));
    objects.erase(object);
    object->SetScene(Handle<Scene>(this), Handle<Scene>());
}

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

void Scene::AddProcessor(const Handle<ComponentProcessor>& processor) {
    if (!processor.IsValid()) return;
    const int32_t phase = processor->GetPhase();
    processorsByType[processor->GetComponentType()].push_back(processor);
    if (phase >= 1 && phase <= kPhaseCount) phases[phase - 1].push_back(processor);
}

void Scene::SortProcessors() {
    for (ProcessorList& list : phases) {
        std::stable_sort(list.begin(), list.end(),
                         [](const Handle<ComponentProcessor>& a, const Handle<ComponentProcessor>& b) {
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
    const ProcessorList copy = *list;
    for (const Handle<ComponentProcessor>& processor : copy) {
        if (processor.IsValid()) processor->AddEntry(component, object);
    }
}

void Scene::OnComponentRemoved(const Handle<GameComponent>& component, const Handle<GameObject>& object) {
    if (!component.IsValid()) return;
    const ProcessorList* list = GetProcessorsOfType(static_cast<int32_t>(component->GetTypeCode()));
    if (!list) return;
    const ProcessorList copy = *list;
    for (const Handle<ComponentProcessor>& processor : copy) {
        if (processor.IsValid()) processor->RemoveEntry(component, object);
    }
}

void Scene::Update() {
    Handle<AppRoot> root = GetAppRoot(GetPool());
    if (root.IsValid() && root->timeManager.IsValid()) root->timeManager->Update();
    updating = 1;
    for (int32_t phase = 0; phase < kPhaseCount; ++phase) {
        // Read afresh after each call: a processor may not change the lists,
        // but the walk must not run past their end if one did.
        for (size_t i = 0; i < phases[phase].size(); ++i) {
            const Handle<ComponentProcessor> processor = phases[phase][i];
            if (processor.IsValid()) processor->Process();
        }
    }
    updating = 0;
    const GameObjectSet removals = std::move(pendingRemovals);
    pendingRemovals.clear();
    for (const Handle<GameObject>& object : removals) RemoveObject(object);
    const GameObjectSet additions = std::move(pendingAdditions);
    pendingAdditions.clear();
    for (const Handle<GameObject>& object : additions) AddObject(object);
}

} // namespace PL
