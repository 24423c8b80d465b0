#include "editor/core/ComponentCheckpoints.h"

#include <algorithm>

namespace PL {

Handle<UndoChangeFields> CreateUndoChangeFields(const Handle<StringObject>& label, int32_t pool) {
    Handle<UndoChangeFields> checkpoint = NewObject<UndoChangeFields>(pool);
    checkpoint->label = label.IsValid() ? label : StringObject::Create(pool, "");
    return checkpoint;
}

Handle<UndoChangeGameComponent> CreateUndoChangeGameComponent(const char* label, int32_t pool) {
    return CreateCheckpoint<UndoChangeGameComponent>(pool, label);
}

Handle<UndoChangeGameComponent> CreateUndoChangeGameComponent(const Handle<StringObject>& label, int32_t pool) {
    Handle<UndoChangeGameComponent> checkpoint = NewObject<UndoChangeGameComponent>(pool);
    checkpoint->label = label.IsValid() ? label : StringObject::Create(pool, "");
    return checkpoint;
}

UndoChangeFields::~UndoChangeFields() { Shutdown(); }

void UndoChangeFields::Init() {
    before = nullptr;
    after = nullptr;
}

const ClassDescriptor* UndoChangeFields::Descriptor() {
    if (!descriptor && target.IsValid()) descriptor = target->GetDescriptor();
    return descriptor;
}

void UndoChangeFields::Shutdown() {
    // Without a class the arrays' element storage cannot be walked; the
    // pusher always leaves one or the other.
    const ClassDescriptor* d = Descriptor();
    if (before) FreeFieldValues(before, d);
    if (after) FreeFieldValues(after, d);
    before = nullptr;
    after = nullptr;
}

void UndoChangeFields::Apply(const FieldValue* values) {
    if (!target.IsValid() || !values || !Descriptor()) return;
    // Every entry counts as changed: a component may skip the arrays whose
    // flags are clear (the action library does), and a restore is whole.
    FieldValue* copy = CloneFieldValues(values, descriptor);
    if (!copy) return;
    for (int32_t i = 0; i < descriptor->Count(); ++i) copy[i].changed = 1;
    target->SetFields(copy);
    FreeFieldValues(copy, descriptor);
}

void UndoChangeFields::Undo() { Apply(before); }
void UndoChangeFields::Redo() { Apply(after); }

void UndoChangeGameComponent::AddComponent(const Handle<GameObject>& object, int32_t index) {
    if (!object.IsValid()) return;
    entries.push_back({object, index, object->GetComponentAt(index)});
}

void UndoChangeGameComponent::Insert(const Entry& entry) {
    if (!entry.object.IsValid() || !entry.component.IsValid()) return;
    std::vector<Handle<GameComponent>>& list = entry.object->components;
    if (std::find(list.begin(), list.end(), entry.component) != list.end()) return;
    // A list shortened behind the undo list's back takes it at its end.
    const int32_t at = std::clamp(entry.index, 0, int32_t(list.size()));
    list.insert(list.begin() + at, entry.component);
    entry.object->NotifyComponentAdded(entry.component, entry.object->GetScene());
}

void UndoChangeGameComponent::Remove(const Entry& entry) {
    if (!entry.object.IsValid() || !entry.component.IsValid()) return;
    const std::vector<Handle<GameComponent>>& list = entry.object->components;
    int32_t at = entry.index;
    if (at < 0 || at >= int32_t(list.size()) || list[size_t(at)] != entry.component) {
        auto it = std::find(list.begin(), list.end(), entry.component);
        if (it == list.end()) return;
        at = int32_t(it - list.begin());
    }
    entry.object->RemoveComponent(at);
}

void UndoChangeGameComponent::Undo() {
    for (const Entry& entry : entries) {
        if (kind == kDeleted) Insert(entry);
        else Remove(entry);
    }
}

void UndoChangeGameComponent::Redo() {
    for (const Entry& entry : entries) {
        if (kind == kDeleted) Remove(entry);
        else Insert(entry);
    }
}

} // namespace PL
