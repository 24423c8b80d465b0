/*
 * Turns a button's state into scene changes by enabling one referenced object and disabling the
 * others. The numbers 0, 1 and 2 index the tags, the first field rows, the references and the
 * remembered ids alike, so all of them must keep the same order. The enabled flags of the scene
 * objects serve as the button's memory: ShowHover learns from the down object that a press came
 * before. Init has to run first, since it creates the references and the sequence that the other
 * methods work on.
 */
#include "engine/actions/ButtonComponent.h"

#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/actions/ComponentSequences.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace PL {

namespace {

constexpr uint32_t kStateTags[3] = {FourCC("IDLE"), FourCC("HOVR"), FourCC("DOWN")};
constexpr uint32_t kActionTag = FourCC("ACTN");
enum { kIdle = 0, kHover = 1, kDown = 2 };

// WriteFields and ReadField address these rows by position: 0 to 2 are the state references, 3 is
// the action.
const FieldDescriptor kFields[] = {
    {kStateTags[0], "Idle Object", FieldKind::OBJECT_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kStateTags[1], "Hover Object", FieldKind::OBJECT_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kStateTags[2], "Down Object", FieldKind::OBJECT_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("CLAT"), "Action", FieldKind::ACTION_OBJECT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};

const ClassDescriptor kDescriptor = {ButtonComponent::kTypeCode, "Button", nullptr,
                                     static_cast<int64_t>(sizeof(kFields) / sizeof(kFields[0])), kFields};

} // namespace

const ClassDescriptor* ButtonComponent::GetClassDescriptor() { return &kDescriptor; }

ButtonComponent* ButtonComponent::Factory(int32_t pool) {
    return static_cast<ButtonComponent*>(CreateByIdiom<ButtonComponent>(pool));
}

void ButtonComponent::Init() {
    const int32_t pool = GetPool();
    idleObject = GameObjectReference::Create(GameObjectReference::kNone, pool);
    hoverObject = GameObjectReference::Create(GameObjectReference::kNone, pool);
    downObject = GameObjectReference::Create(GameObjectReference::kNone, pool);
    action = CreateComponentSequence(pool);
    GameComponent::Init();
    if (m_fields) {
        for (int i = 0; i < 3; ++i) m_fields[i].objectReferenceMode = 2;
    }
    // Copies the ids of the new references and sequence into the field values, so it must follow
    // their creation. A null m_fields is let through.
    WriteFields(m_fields);
}

Handle<GameObjectReference> ButtonComponent::StateReference(int which) const {
    switch (which) {
    case kIdle: return idleObject;
    case kHover: return hoverObject;
    default: return downObject;
    }
}

void ButtonComponent::WriteFields(FieldValue* values) {
    if (!values) return;
    for (int i = 0; i < 3; ++i) values[i].value.id = GameObjectReference::GetTargetId(StateReference(i), GetPool());
    values[3].value.id = action.GetId();
}

// Only the three references can be retargeted here; index 3, the action, is left alone.
void ButtonComponent::ReadField(int32_t index, const FieldValue& value) {
    if (index >= 0 && index < 3) GameObjectReference::SetTargetId(StateReference(index), value.value.id);
}

// The marker chunk is the parent of the references and the sequence. If it cannot be added,
// nothing more is written and the result is -1.
int32_t ButtonComponent::Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const {
    const int32_t chunk = WriteMarkerChunk(archive, kTypeCode, parentChunk);
    if (chunk < 0) return -1;
    for (int i = 0; i < 3; ++i) WriteReferenceChunk(archive, kStateTags[i], chunk, StateReference(i));
    WriteWrappedSequence(archive, kActionTag, chunk, action, exportFlag != 0);
    return chunk;
}

void ButtonComponent::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    for (int i = 0; i < 3; ++i) {
        uint64_t value = 0;
        // A missing chunk resets the reference to 0, so reading into a used component does not
        // keep the old target.
        if (!ReadReferenceChunk(archive, kStateTags[i], chunk, &value)) value = 0;
        const Handle<GameObjectReference> reference = StateReference(i);
        if (reference.IsValid()) reference->SetValue(value);
    }
    // Without 'ACTN' the action is an empty sequence.
    if (!ReadSequenceFromChild(archive, archive->FindChild(kActionTag, chunk), 0, action) && action.IsValid())
        action->Read(archive, -1);
}

// Gives an empty handle without a reference or a current scene; the callers skip such a state.
Handle<GameObject> ButtonComponent::ResolveState(int which) const {
    const Handle<GameObjectReference> reference = StateReference(which);
    const Handle<Scene> scene = GetCurrentScene(GetPool());
    if (!reference.IsValid() || !scene.IsValid()) return {};
    return scene->ResolveReference(reference, m_found[which]);
}

// The loop makes no test of the enabled flag, so the objects of all three states are asked, not
// just the one showing.
bool ButtonComponent::ContainsPoint(Vec2 worldPoint) const {
    for (int i = 0; i < 3; ++i) {
        const Handle<GameObject> object = ResolveState(i);
        if (object.IsValid() && object->ContainsPoint(worldPoint)) return true;
    }
    return false;
}

void ButtonComponent::Show(int which) const {
    for (int i = 0; i < 3; ++i) {
        const Handle<GameObject> object = ResolveState(i);
        // Show(1), for example, leaves the idle, hover and down flags at 0, 1, 0.
        if (object.IsValid()) object->enabled = i == which ? 1 : 0;
    }
}

void ButtonComponent::ShowIdle() const { Show(kIdle); }

void ButtonComponent::ShowDown() const { Show(kDown); }

void ButtonComponent::ShowHover(const Handle<GameObject>& owner) const {
    const Handle<GameObject> down = ResolveState(kDown);
    // This test must come before Show, which disables the down object. That also limits the action
    // to one run per press, as the next call finds the object disabled.
    if (down.IsValid() && down->IsEnabledInHierarchy()) RunSequenceFor(action, owner, GetPool());
    Show(kHover);
}

} // namespace PL
