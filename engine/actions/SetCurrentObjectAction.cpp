/*
 * Hands the object that the target reference resolves to over to the action monitor as its current
 * object. The work is complete when Start returns, so there is no Update and nothing to wait for.
 * The reference is the only setting: it is saved as a child chunk holding an 8-byte value and
 * exchanged with field values at index 0.
 */
#include "engine/actions/SetCurrentObjectAction.h"

#include "engine/actions/ActionMonitor.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/GameObjectReference.h"
#include "engine/scene/GameObject.h"

namespace PL {

namespace {

const FieldDescriptor kFields[] = {
    {FourCC("SETO"), "Target object", FieldKind::OBJECT_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};
const ClassDescriptor kDescriptor = {SetCurrentObjectAction::kTypeCode, "Set Current Object Action",
                                     "Sets the current object.", 1, kFields};
const ActionClassInfo kInfo = {1, &kDescriptor};

constexpr uint32_t kTargetTag = FourCC("TARG");

} // namespace

Object* SetCurrentObjectAction::Factory(int32_t pool) { return CreateByIdiom<SetCurrentObjectAction>(pool); }

void SetCurrentObjectAction::Init() {
    target = GameObjectReference::Create(GameObjectReference::kNone, GetPool());
    Action::Init();
}

void SetCurrentObjectAction::Start() {
    Handle<AppRoot> root = GetAppRoot(GetPool());
    // The resolved handle is passed on unchecked, since an empty one is how the current object
    // gets cleared.
    if (root.IsValid() && root->actionMonitor.IsValid()) root->actionMonitor->SetCurrentObject(ResolveObject(target));
}

void SetCurrentObjectAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    if (!archive.IsValid()) return;
    const uint8_t zero = 0;
    const int32_t chunk = archive->AddChunk(kTypeCode, parentChunk, &zero, 1, true);
    // With no reference, 0 is stored, the same value that Read falls back to.
    const uint64_t value = target.IsValid() ? target->GetValue() : 0;
    if (chunk >= 0) archive->AddChunk(kTargetTag, chunk, &value, sizeof value, true);
}

void SetCurrentObjectAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    uint64_t value = 0;
    // Missing, empty or short: no target.
    if (!archive->ReadChunkValue(archive->FindChild(kTargetTag, chunk), &value)) value = 0;
    // An existing reference object is kept and only given the new value; one is created just when
    // the handle is empty.
    if (!target.IsValid()) target = GameObjectReference::Create(value, GetPool());
    else target->SetValue(value);
}

const ActionClassInfo* SetCurrentObjectAction::GetActionClassInfo() const { return &kInfo; }

Handle<StringObject> SetCurrentObjectAction::Describe() {
    Handle<GameObject> object = ResolveObject(target);
    // An unresolved target is described as clearing because that is what Start would do with it at
    // this moment.
    if (!object.IsValid()) return SetDescription("%s", "Clear current object.");
    const Handle<StringObject>& name = object->GetName();
    return SetDescription("Set current object to %s", name.IsValid() ? name->CStr() : "");
}

void SetCurrentObjectAction::WriteFields(FieldValue* values) {
    values[0].value.id = GameObjectReference::GetTargetId(target, GetPool());
}

void SetCurrentObjectAction::ReadField(int32_t index, const FieldValue& value) {
    if (index == 0) GameObjectReference::SetTargetId(target, value.value.id);
}

} // namespace PL
