#include "editor/core/ComponentCheckpoints.h"

#include <algorithm>
#include <cstring>

#include "engine/scene/FrameAnimationComponent.h"
#include "engine/scene/RenderImageComponent.h"

namespace PL {

namespace {

// A copy with an owner reference of its own: the image's field may later
// retarget the one it holds.
ValueField Detached(const ValueField& field, int32_t pool) {
    ValueField copy;
    copy.Set(field.variableId, field.GetOwnerId(), pool, field.constant);
    return copy;
}

bool SameValue(const ValueField& a, const ValueField& b) {
    return a.variableId == b.variableId && a.constant == b.constant && a.GetOwnerId() == b.GetOwnerId();
}

void Restore(ValueField& field, const ValueField& kept, int32_t pool) {
    if (!SameValue(field, kept)) field = Detached(kept, pool);
}

} // namespace

ObjectLook CaptureObjectLook(const Handle<GameObject>& object) {
    ObjectLook look;
    if (!object.IsValid()) return look;
    Handle<RenderImageComponent> image = object->GetComponent<RenderImageComponent>();
    if (!image.IsValid()) return look;
    const int32_t pool = image->GetPool();
    look.image = image;
    look.offsetX = Detached(image->textureOffsetX, pool);
    look.offsetY = Detached(image->textureOffsetY, pool);
    look.scaleX = Detached(image->textureScaleX, pool);
    look.scaleY = Detached(image->textureScaleY, pool);
    look.cell = Detached(image->currentCell, pool);
    look.size = image->size;
    look.framePivot = image->framePivot;
    look.sizeFollowsImage = image->sizeFollowsImage;
    look.customMapping = image->customMapping;
    look.bounds = object->GetBoundsPoints();
    return look;
}

void RestoreObjectLook(const ObjectLook& look, const Handle<GameObject>& object) {
    if (!look.image.IsValid() || !object.IsValid()) return;
    Handle<RenderImageComponent> image = object->GetComponent<RenderImageComponent>();
    if (image != look.image) return;
    const int32_t pool = image->GetPool();
    Restore(image->textureOffsetX, look.offsetX, pool);
    Restore(image->textureOffsetY, look.offsetY, pool);
    Restore(image->textureScaleX, look.scaleX, pool);
    Restore(image->textureScaleY, look.scaleY, pool);
    Restore(image->currentCell, look.cell, pool);
    // Set as it was, not through SetSize: a size change would fit the
    // bounds to the size on the next update, and they come back as they were.
    image->size = look.size;
    image->framePivot = look.framePivot;
    image->sizeFollowsImage = look.sizeFollowsImage;
    image->customMapping = look.customMapping;
    object->SetBoundsPoints(look.bounds);
    // Only a frame of its own is shown again: without one the look put back
    // is what the object showed, which a refresh would turn into the whole
    // picture (a cell it showed of its own lost).
    Handle<FrameAnimationComponent> animation = object->GetComponent<FrameAnimationComponent>();
    if (animation.IsValid() && animation->GetShownRect(animation->currentFrame)) animation->refreshPending = 1;
}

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
    // But a text the step left as it was: a text box's lives in its text
    // database, which may hold another by now, not put there by this step.
    if (before && after)
        for (int32_t i = 0; i < descriptor->Count(); ++i)
            if (descriptor->fields[i].kind == FieldKind::STRING && before[i].capacity < 1 && after[i].capacity < 1 &&
                std::strcmp(FieldText(before[i]), FieldText(after[i])) == 0)
                copy[i].changed = 0;
    target->SetFields(copy);
    FreeFieldValues(copy, descriptor);
}

void UndoChangeFields::Undo() { Apply(before); }
void UndoChangeFields::Redo() { Apply(after); }

void UndoChangeGameComponent::AddComponent(const Handle<GameObject>& object, int32_t index) {
    if (!object.IsValid()) return;
    Entry entry{object, index, object->GetComponentAt(index), {}, {}};
    (kind == kDeleted ? entry.with : entry.without) = CaptureObjectLook(object);
    entries.push_back(std::move(entry));
}

void UndoChangeGameComponent::Insert(Entry& entry) {
    if (!entry.object.IsValid() || !entry.component.IsValid()) return;
    std::vector<Handle<GameComponent>>& list = entry.object->components;
    if (std::find(list.begin(), list.end(), entry.component) != list.end()) return;
    entry.without = CaptureObjectLook(entry.object);
    // A list shortened behind the undo list's back takes it at its end.
    const int32_t at = std::clamp(entry.index, 0, int32_t(list.size()));
    list.insert(list.begin() + at, entry.component);
    entry.object->NotifyComponentAdded(entry.component, entry.object->GetScene());
    RestoreObjectLook(entry.with, entry.object);
}

void UndoChangeGameComponent::Remove(Entry& entry) {
    if (!entry.object.IsValid() || !entry.component.IsValid()) return;
    const std::vector<Handle<GameComponent>>& list = entry.object->components;
    int32_t at = entry.index;
    if (at < 0 || at >= int32_t(list.size()) || list[size_t(at)] != entry.component) {
        auto it = std::find(list.begin(), list.end(), entry.component);
        if (it == list.end()) return;
        at = int32_t(it - list.begin());
    }
    entry.with = CaptureObjectLook(entry.object);
    entry.object->RemoveComponent(at);
    RestoreObjectLook(entry.without, entry.object);
}

void UndoChangeGameComponent::Undo() {
    for (Entry& entry : entries) {
        if (kind == kDeleted) Insert(entry);
        else Remove(entry);
    }
}

void UndoChangeGameComponent::Redo() {
    for (Entry& entry : entries) {
        if (kind == kDeleted) Remove(entry);
        else Insert(entry);
    }
}

void UndoChangeFrameAnimationSettings::Undo() {
    if (!animation.IsValid()) return;
    animation->playOnStart = playOnStartBefore;
    animation->rewindWhenDisabled = rewindBefore;
}

void UndoChangeFrameAnimationSettings::Redo() {
    if (!animation.IsValid()) return;
    animation->playOnStart = playOnStartAfter;
    animation->rewindWhenDisabled = rewindAfter;
}

} // namespace PL
