/*
 * Implements three actions on a target object: switching its enabled flag, replacing the image of
 * its render component, and attaching a component that moves it along a path. The first finishes
 * inside Start and reports the change to event receivers down the hierarchy. The other two can
 * outlast Start, which then leaves a mark, loading or follower, that Update clears once the work
 * has ended or can no longer go on. Targets are held as references and resolved when they are
 * needed. Settings go through archive chunks and through field values whose positions follow the
 * descriptor arrays below.
 */
#include "engine/actions/SetEnabledAction.h"

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/actions/ActionHelpers.h"
#include "engine/actions/ComponentSequences.h"
#include "engine/actions/EventComponent.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/GameObjectReference.h"
#include "engine/core/Log.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/ImageAsset.h"
#include "engine/scene/FollowPathComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace PL {

namespace {

constexpr uint32_t kWaitTag = FourCC("WAIT");

// Describe uses the stored command as an index into these names, so their order is tied to the
// command numbers in saved records.
const char* const kCommands[] = {"Enable", "Disable", "Toggle"};
const FieldDescriptor kEnableFields[] = {
    {FourCC("SETO"), "Target object", FieldKind::OBJECT_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("SEMD"), "Command", FieldKind::STRINGLIST, kCommands, 3, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};
const ClassDescriptor kEnableDescriptor = {SetEnabledAction::kTypeCode, "Enable / Disable Action",
                                           "Enables or disables a game object.", 2, kEnableFields};
const ActionClassInfo kEnableInfo = {1, &kEnableDescriptor};
// Target reference, command, 4 reserved bytes.
constexpr size_t kEnableRecordSize = 16;

constexpr uint32_t kImageTargetTag = FourCC("OBJP");
constexpr uint32_t kImageTag = FourCC("IMGA");
constexpr uint32_t kPreloadTag = FourCC("PREL");
// The row order is the index order used by WriteFields and ReadField of ReplaceImageAction: wait
// 0, target 1, image 2, preload 3.
const FieldDescriptor kImageFields[] = {
    {kWaitTag, nullptr, FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kImageTargetTag, "Target image", FieldKind::OBJECT_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kImageTag, "Replacement image file", FieldKind::ASSET_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f,
     0.0f},
    {kPreloadTag, "Preload", FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};
const ClassDescriptor kImageDescriptor = {ReplaceImageAction::kTypeCode, "Replace Image",
                                          "Replaces an image with another image file.", 4, kImageFields};
const ActionClassInfo kImageInfo = {2, &kImageDescriptor};

constexpr uint32_t kPathTargetTag = FourCC("FPTO");
constexpr uint32_t kPathTag = FourCC("FPTG");
constexpr uint32_t kLoopTag = FourCC("FPLP");
constexpr uint32_t kSpeedTag = FourCC("FPSP");
const char* const kLoopTypes[] = {"Once", "Loop", "Ping Pong"};
// Same rule as above: the positions are the indexes in FollowPathAction's field methods, and
// kPathFields[4] is also handed to the speed's export and import, so speed has to stay the fifth
// row.
const FieldDescriptor kPathFields[] = {
    {kWaitTag, nullptr, FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kPathTargetTag, "Target Object", FieldKind::OBJECT_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kPathTag, "Target Path", FieldKind::OBJECT_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kLoopTag, "Loop Type", FieldKind::STRINGLIST, kLoopTypes, 3, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kSpeedTag, "Speed", FieldKind::FLOAT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};
const ClassDescriptor kPathDescriptor = {FollowPathAction::kTypeCode, "Follow Path",
                                         "Makes a target object follow a specified path.", 5, kPathFields};
const ActionClassInfo kPathInfo = {2, &kPathDescriptor};

// Gives an empty handle when there is no app root, so callers have to test the result before using
// it.
Handle<AssetDatabase> AssetsOf(int32_t pool) {
    Handle<AppRoot> root = GetAppRoot(pool);
    return root.IsValid() ? root->assetDatabase : Handle<AssetDatabase>();
}

Handle<GameObjectReference> NewReference(int32_t pool) {
    return GameObjectReference::Create(GameObjectReference::kNone, pool);
}

// Runs the object's receivers for the state; the list is a copy, so a
// receiver added or removed by a started list changes nothing here.
void DeliverToReceivers(const Handle<GameObject>& object, bool state) {
    std::vector<Handle<GameComponent>> receivers;
    object->GetEventComponents(receivers);
    for (const Handle<GameComponent>& component : receivers) {
        Handle<EventComponent> receiver(component);
        if (receiver.IsValid()) receiver->DeliverEnabledChange(state, object);
    }
}

} // namespace

// Enable / Disable

Object* SetEnabledAction::Factory(int32_t pool) { return CreateByIdiom<SetEnabledAction>(pool); }

void SetEnabledAction::Init() {
    target = NewReference(GetPool());
    command = kEnable;
    Action::Init();
}

void SetEnabledAction::Start() {
    Handle<GameObject> object = ResolveObject(target);
    if (!object.IsValid()) return;
    // Toggle inverts the object's own flag and not its effective state in the hierarchy. A command
    // that is neither disable nor toggle enables.
    const bool state = command == kDisable ? false : command == kToggle ? object->enabled == 0 : true;
    // With the flag already as wanted, no receiver hears anything, so enabling twice delivers one
    // change.
    if (state == (object->enabled != 0)) return;
    // Has to be read before the flag is written. When disabling, only this earlier answer can be
    // true; when enabling, only the later one. With all ancestors enabled, going from 1 to 0 gives
    // true then false and the receivers are told; under a disabled ancestor both are false and
    // they are not.
    const bool wasEnabled = object->IsEnabledInHierarchy();
    object->enabled = state ? 1 : 0;
    // Under a disabled ancestor the flag changes silently.
    if (wasEnabled || object->IsEnabledInHierarchy()) NotifyEnabledChanged(object, state);
}

void SetEnabledAction::NotifyEnabledChanged(const Handle<GameObject>& top, bool state) {
    struct Visit {
        Handle<GameObject> object;
        const GameObject* parent; // null for the top
    };
    // Depth first, the object before its children, children in order; an
    // explicit stack, so a deep hierarchy cannot exhaust the call stack.
    std::vector<Visit> pending;
    pending.push_back({top, nullptr});
    while (!pending.empty()) {
        Visit visit = std::move(pending.back());
        pending.pop_back();
        const Handle<GameObject>& object = visit.object;
        if (!object.IsValid()) continue;
        // The top is exempt from these two tests: its flag is the one that just changed, so on
        // disabling it is already 0 and the walk would stop at once.
        if (visit.parent) {
            if (object->GetParent().Get() != visit.parent) continue; // moved away meanwhile
            // A child whose own flag is off was inactive before and stays so, and skipping it
            // leaves out its whole subtree, since its children are never pushed.
            if (!object->enabled) continue;
        }
        DeliverToReceivers(object, state);
        // Copied after the delivery, so the walk sees the children as the started lists left them,
        // and later changes to the object's child list do not disturb the loop.
        const std::vector<Handle<GameObject>> children = object->GetChildren();
        // Pushed in reverse because the stack hands back the last entry first: for children A and
        // B, B goes in before A, so A and its whole subtree are visited before B. The raw parent
        // pointer is only compared, never dereferenced.
        for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back({*it, object.Get()});
    }
}

void SetEnabledAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    if (!archive.IsValid()) return;
    // Zero-filled, so the reserved bytes are written as 0: the reference takes bytes 0 to 7, the
    // command 8 to 11, and 12 to 15 stay unused.
    uint8_t record[kEnableRecordSize] = {};
    const uint64_t value = target.IsValid() ? target->GetValue() : 0;
    std::memcpy(record, &value, 8);
    std::memcpy(record + 8, &command, 4);
    archive->AddChunk(kTypeCode, parentChunk, record, sizeof record, true);
}

void SetEnabledAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    // A shorter record counts as missing: the defaults stay.
    uint8_t record[kEnableRecordSize];
    // The bytes go into a local buffer first, so a failed read changes neither command nor target.
    if (!archive->ReadChunkFixed(chunk, record, sizeof record)) return;
    uint64_t value = 0;
    std::memcpy(&value, record, 8);
    std::memcpy(&command, record + 8, 4);
    if (!target.IsValid()) target = NewReference(GetPool());
    target->SetValue(value);
}

const ActionClassInfo* SetEnabledAction::GetActionClassInfo() const { return &kEnableInfo; }

Handle<StringObject> SetEnabledAction::Describe() {
    return SetDescription("%s %s", OptionName(kCommands, 3, command), DescribedName(ResolveObject(target)));
}

void SetEnabledAction::WriteFields(FieldValue* values) {
    values[0].value.id = GameObjectReference::GetTargetId(target, GetPool());
    values[1].value.i = command;
}

void SetEnabledAction::ReadField(int32_t index, const FieldValue& value) {
    if (index == 0) GameObjectReference::SetTargetId(target, value.value.id);
    if (index == 1) command = value.value.i;
}

// Replace Image

Object* ReplaceImageAction::Factory(int32_t pool) { return CreateByIdiom<ReplaceImageAction>(pool); }

void ReplaceImageAction::Init() {
    target = NewReference(GetPool());
    image = Handle<ImageAsset>();
    preload = 0;
    wait = 0;
    loading = 0;
    Action::Init();
}

// The caller must have checked that image is valid. A loaded placeholder counts as a failure, and
// each failure logs a warning, so this is called once per attempt and not while still waiting.
bool ReplaceImageAction::ImageUsable() const {
    if (image->IsLoaded() && !image->IsPlaceholder()) return true;
    PL_LOG("Warning: Replace Image: the image \"%s\" cannot be loaded; the image is left as it was", image->GetName());
    return false;
}

void ReplaceImageAction::Start() {
    loading = 0;
    if (!image.IsValid()) return;
    // An image already in memory is applied within Start and loading stays 0.
    if (image->IsLoaded()) {
        if (ImageUsable()) ApplyImage();
        return;
    }
    Handle<AssetDatabase> assets = AssetsOf(GetPool());
    if (!assets.IsValid()) return;
    assets->LoadTyped(image, false);
    // Read at once (a synchronous database): nothing to wait for.
    if (image->IsLoaded() || !image->IsQueued()) {
        if (ImageUsable()) ApplyImage();
        return;
    }
    // From here Update takes over; it does nothing unless this flag is set.
    loading = 1;
}

void ReplaceImageAction::Update() {
    if (!loading) return;
    if (!image.IsValid()) {
        loading = 0;
        return;
    }
    // Being queued and not yet loaded is the one state that keeps the wait going; ImageUsable then
    // tells success from failure.
    if (image->IsQueued() && !image->IsLoaded()) return;
    // Loaded, or given up: a file that is missing or does not decode leaves
    // the queue without loading and never will.
    loading = 0;
    if (ImageUsable()) ApplyImage();
}

// The target is resolved when the image is ready and not when loading began, so an object that
// vanished in between is skipped. An object without a render image component is left alone.
void ReplaceImageAction::ApplyImage() {
    Handle<GameObject> object = ResolveObject(target);
    if (!object.IsValid()) return;
    Handle<RenderImageComponent> component = object->GetComponent<RenderImageComponent>();
    if (component.IsValid()) component->SetImage(image);
}

void ReplaceImageAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    const int32_t chunk = WriteMarkerChunk(archive, kTypeCode, parentChunk);
    if (chunk < 0) return;
    archive->AddChunk(kWaitTag, chunk, &wait, 1, true);
    archive->AddChunk(kPreloadTag, chunk, &preload, 1, true);
    WriteReferenceChunk(archive, kImageTargetTag, chunk, target);
    WriteAssetNameChild(archive, chunk, kImageTag, image.IsValid() ? image->GetName() : nullptr);
}

void ReplaceImageAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    wait = 0;
    preload = 0;
    archive->ReadChunkValue(archive->FindChild(kWaitTag, chunk), &wait);
    // Must be read before the image is looked up, because the flag decides below which database
    // call is made.
    archive->ReadChunkValue(archive->FindChild(kPreloadTag, chunk), &preload);
    ReadReferenceInto(archive, kImageTargetTag, chunk, target, GetPool());
    // The fallback "none" stands for a missing name. That word, an empty name or a missing
    // database all leave the image handle as it was.
    const std::string name = ReadTextChild(archive, chunk, kImageTag, "none");
    Handle<AssetDatabase> assets = AssetsOf(GetPool());
    if (name == "none" || name.empty() || !assets.IsValid()) return;
    // Preload starts loading while the scene loads; otherwise Start loads it.
    Handle<ImageAsset> found = preload ? assets->FindOrCreate<ImageAsset>(name.c_str(), false)
                                       : assets->FindOrAdd<ImageAsset>(name.c_str());
    if (found.IsValid()) image = found;
}

const ActionClassInfo* ReplaceImageAction::GetActionClassInfo() const { return &kImageInfo; }

Handle<StringObject> ReplaceImageAction::Describe() {
    const char* name = image.IsValid() && image->GetName()[0] ? image->GetName() : "???";
    return SetDescription("Replace %s's image with '%s'", DescribedName(ResolveObject(target)), name);
}

void ReplaceImageAction::WriteFields(FieldValue* values) {
    values[0].value.b = wait;
    values[1].value.id = GameObjectReference::GetTargetId(target, GetPool());
    values[2].valueIsText = 1;
    SetFieldText(values[2], image.IsValid() ? image->GetName() : "");
    values[3].value.b = preload;
}

void ReplaceImageAction::ReadField(int32_t index, const FieldValue& value) {
    switch (index) {
    case 0: wait = value.value.b ? 1 : 0; break;
    case 1: GameObjectReference::SetTargetId(target, value.value.id); break;
    case 2: {
        const char* name = FieldText(value);
        Handle<AssetDatabase> assets = AssetsOf(GetPool());
        // An empty name keeps the current image and does not clear it. Unlike Read, this path uses
        // FindOrCreate whatever preload says.
        if (name[0] == '\0' || !assets.IsValid()) break;
        Handle<ImageAsset> found = assets->FindOrCreate<ImageAsset>(name, false);
        if (found.IsValid()) image = found;
        break;
    }
    case 3: preload = value.value.b ? 1 : 0; break;
    default: break;
    }
}

// Follow Path

Object* FollowPathAction::Factory(int32_t pool) { return CreateByIdiom<FollowPathAction>(pool); }

void FollowPathAction::Init() {
    loopType = 0;
    speed = ValueField::Constant(1.0);
    path = NewReference(GetPool());
    wait = 0;
    target = NewReference(GetPool());
    follower = Handle<FollowPathComponent>();
    carrierId = 0;
    Action::Init();
}

void FollowPathAction::Start() {
    Handle<GameObject> object = ResolveObject(target);
    if (!object.IsValid()) return;
    // Evaluated here only as a check; the number itself is not passed on. A NaN or infinite speed
    // ends Start before a component is added, so there is nothing to wait for.
    const double v = speed.Evaluate(GetPool());
    if (!std::isfinite(v)) {
        WarnActionNumber(*this, "speed", v, "the object stays where it is");
        return;
    }
    follower = object->AddComponent<FollowPathComponent>();
    // Update finds the carrier again by this id, so the action need not hold a handle that would
    // keep the object alive.
    carrierId = object->GetUniqueId();
    follower->loopType = loopType;
    // The field itself: a speed bound to a variable keeps following it.
    follower->speed = speed;
    // The component gets a reference object of its own with the same value, so a later change to
    // this action's path does not reach a follower already under way. A missing path is passed as
    // 0.
    follower->SetTargetPath(GameObjectReference::Create(path.IsValid() ? path->GetValue() : 0, GetPool()));
    // Comes last, so the loop type, speed and path are in place before the movement begins.
    follower->Start();
}

void FollowPathAction::Update() {
    if (!follower.IsValid()) return;
    Handle<Scene> scene = GetCurrentScene(GetPool());
    Handle<GameObject> carrier = scene.IsValid() ? scene->FindObjectById(carrierId) : Handle<GameObject>();
    // With the carrier gone from the scene there is nothing to remove the component from, so
    // letting go of the handle is enough to end the wait.
    if (!carrier.IsValid()) {
        follower = Handle<FollowPathComponent>();
        return;
    }
    if (follower->IsRunning()) return;
    // Removed before the handle is cleared, since the handle is what identifies the component.
    // Without this step, finished followers would pile up on the object with each run.
    carrier->RemoveComponentByHandle(Handle<GameComponent>(follower));
    follower = Handle<FollowPathComponent>();
}

// The handle doubles as the running mark, so this is also true before the first Start and after
// one that found no target or no finite speed.
bool FollowPathAction::IsDone() const { return !follower.IsValid(); }

void FollowPathAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    const int32_t chunk = WriteMarkerChunk(archive, kTypeCode, parentChunk);
    if (chunk < 0) return;
    archive->AddChunk(kWaitTag, chunk, &wait, 1, true);
    WriteReferenceChunk(archive, kPathTargetTag, chunk, target);
    archive->AddChunk(kLoopTag, chunk, &loopType, 4, true);
    WriteValueFieldChunk(archive, kSpeedTag, chunk, speed);
    WriteReferenceChunk(archive, kPathTag, chunk, path);
}

void FollowPathAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    // Reset first, so a record lacking these chunks does not keep the values of an earlier read.
    wait = 0;
    loopType = 0;
    archive->ReadChunkValue(archive->FindChild(kWaitTag, chunk), &wait);
    ReadReferenceInto(archive, kPathTargetTag, chunk, target, GetPool());
    archive->ReadChunkValue(archive->FindChild(kLoopTag, chunk), &loopType);
    ReadValueFieldOr(archive, kSpeedTag, chunk, speed, GetPool(), 0.0);
    ReadReferenceInto(archive, kPathTag, chunk, path, GetPool());
}

const ActionClassInfo* FollowPathAction::GetActionClassInfo() const { return &kPathInfo; }

Handle<StringObject> FollowPathAction::Describe() {
    // Copied into a string of its own, so the text does not depend on what the second
    // DescribedName call below does with the first result.
    const std::string mover = DescribedName(ResolveObject(target));
    return SetDescription("Make %s follow the path: %s at %g speed (%s)", mover.c_str(),
                          DescribedName(ResolveObject(path)), speed.Evaluate(GetPool()),
                          OptionName(kLoopTypes, 3, loopType));
}

void FollowPathAction::WriteFields(FieldValue* values) {
    values[0].value.b = wait;
    values[1].value.id = GameObjectReference::GetTargetId(target, GetPool());
    values[2].value.id = GameObjectReference::GetTargetId(path, GetPool());
    values[3].value.i = loopType;
    // The speed may be bound to a variable, so the value field exports itself instead of being
    // written as a plain number; ReadField imports it with the same descriptor row.
    speed.ExportField(values[4], kPathFields[4]);
}

void FollowPathAction::ReadField(int32_t index, const FieldValue& value) {
    switch (index) {
    case 0: wait = value.value.b ? 1 : 0; break;
    case 1: GameObjectReference::SetTargetId(target, value.value.id); break;
    case 2: GameObjectReference::SetTargetId(path, value.value.id); break;
    case 3: loopType = value.value.i; break;
    case 4: speed.ImportField(value, kPathFields[4], GetPool()); break;
    default: break;
    }
}

} // namespace PL
