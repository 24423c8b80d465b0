#include "editor/core/ComponentCheckpoints.h"

#include <algorithm>

namespace PL {

UndoChangeFields::~UndoChangeFields() {
    FreeFieldValues(before, descriptor);
    FreeFieldValues(after, descriptor);
}

void UndoChangeFields::Apply(const FieldValue* values) {
    if (!component.IsValid() || !values || !descriptor) return;
    // Every entry counts as changed: a component may skip the arrays whose
    // flags are clear (the action library does), and a restore is whole.
    FieldValue* copy = CloneFieldValues(values, descriptor);
    if (!copy) return;
    for (int32_t i = 0; i < descriptor->Count(); ++i) copy[i].changed = 1;
    component->SetFields(copy);
    FreeFieldValues(copy, descriptor);
}

void UndoChangeFields::Undo() { Apply(before); }
void UndoChangeFields::Redo() { Apply(after); }

void UndoChangeGameComponent::Insert() {
    if (!object.IsValid() || !component.IsValid()) return;
    std::vector<Handle<GameComponent>>& list = object->components;
    if (std::find(list.begin(), list.end(), component) != list.end()) return;
    const int32_t at = std::clamp(index, 0, int32_t(list.size()));
    list.insert(list.begin() + at, component);
    object->NotifyComponentAdded(component, object->GetScene());
}

void UndoChangeGameComponent::Remove() {
    if (!object.IsValid() || !component.IsValid()) return;
    const std::vector<Handle<GameComponent>>& list = object->components;
    auto it = std::find(list.begin(), list.end(), component);
    if (it != list.end()) object->RemoveComponent(int32_t(it - list.begin()));
}

void UndoChangeGameComponent::Undo() {
    if (kind == 1) Insert();
    else Remove();
}

void UndoChangeGameComponent::Redo() {
    if (kind == 1) Remove();
    else Insert();
}

} // namespace PL
