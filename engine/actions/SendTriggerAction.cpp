/*
 * Starts action lists that belong to another object and, if asked to wait, follows them until they
 * end. Start resolves the target, gathers lists from its event receivers or its action libraries
 * depending on triggerType, and passes them to StartList, which runs them through the app root's
 * action monitor. Lists still running after that are remembered by id in started; Update drops the
 * entries that have ended or lost their target, and an empty vector means the action is done.
 * Settings travel through tagged archive chunks and, separately, through field values addressed by
 * their position in kFields.
 */
#include "engine/actions/SendTriggerAction.h"

#include <string>

#include "engine/actions/ActionLibraryComponent.h"
#include "engine/actions/ActionMonitor.h"
#include "engine/actions/ActionSequence.h"
#include "engine/actions/EventComponent.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/GameObjectReference.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace PL {

namespace {

constexpr uint32_t kWaitTag = FourCC("WAIT");
constexpr uint32_t kTypeTag = FourCC("STAN");
constexpr uint32_t kTargetTag = FourCC("TARG");
constexpr uint32_t kNameTag = FourCC("TGNM");
constexpr uint32_t kContextTag = FourCC("CNTX");

const char* const kTriggerTypes[] = {"Send Trigger", "Send Named Trigger"};
// The option of the trigger type field that the name field is tied to: index 1 in kTriggerTypes,
// "Send Named Trigger".
const int32_t kShowName[] = {1};
// WriteFields and ReadField address these rows by position, so moving or inserting a row needs the
// same change in both, and the count of 5 in kDescriptor must match.
const FieldDescriptor kFields[] = {
    {kWaitTag, nullptr, FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kTypeTag, "Trigger type", FieldKind::STRINGLIST, kTriggerTypes, 2, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("SETO"), "Target object", FieldKind::OBJECT_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kNameTag, "Trigger name", FieldKind::STRING, nullptr, 0, kTypeTag, kShowName, 1, 0, 0.0f, 0.0f, 0.0f},
    {kContextTag, "Send context to target", FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};
const ClassDescriptor kDescriptor = {SendTriggerAction::kTypeCode, "Send Trigger",
                                     "Sends a trigger message to a target object.", 5, kFields};
const ActionClassInfo kInfo = {2, &kDescriptor};

// An index of zero or above marks a list in progress; a negative index or an empty handle counts
// as not running.
bool IsRunning(const Handle<ActionSequence>& list) { return list.IsValid() && list->GetIndex() >= 0; }

} // namespace

Object* SendTriggerAction::Factory(int32_t pool) { return CreateByIdiom<SendTriggerAction>(pool); }

void SendTriggerAction::Init() {
    target = GameObjectReference::Create(GameObjectReference::kNone, GetPool());
    waitFlag = 0;
    started.clear();
    sendContext = 0;
    triggerType = 0;
    triggerName = StringObject::Create(GetPool(), "");
    Action::Init();
}

void SendTriggerAction::StartList(const Handle<ActionSequence>& list, const Handle<GameObject>& object) {
    // Lists already running are neither restarted nor waited for.
    if (!list.IsValid() || IsRunning(list)) return;
    Handle<AppRoot> root = GetAppRoot(GetPool());
    if (!root.IsValid() || !root->actionMonitor.IsValid()) return;
    if (sendContext) root->actionMonitor->RunWithObject(list, object);
    else root->actionMonitor->Run(list, object);
    // Tested after the run call, so a list that already ended inside it is not recorded and adds
    // no wait.
    if (waitFlag && IsRunning(list)) started.push_back({object->GetUniqueId(), list.GetId()});
}

void SendTriggerAction::Start() {
    // Emptied before the target is looked up, so a target that resolves to nothing leaves the
    // action done instead of waiting on entries from an earlier run.
    started.clear();
    Handle<GameObject> object = ResolveObject(target);
    if (!object.IsValid()) return;
    std::vector<Handle<GameComponent>> components;
    // A type other than 0 or 1 matches neither branch and starts nothing.
    if (triggerType == 0) {
        object->GetEventComponents(components);
        for (const Handle<GameComponent>& component : components) {
            Handle<EventComponent> receiver(component);
            if (receiver.IsValid() && receiver->eventType == EventComponent::kTrigger)
                StartList(receiver->actions, object);
        }
    } else if (triggerType == 1) {
        object->GetActionLibraryComponents(components);
        const std::string name = triggerName.IsValid() ? triggerName->CStr() : "";
        for (const Handle<GameComponent>& component : components) {
            Handle<ActionLibraryComponent> library(component);
            // Each library is asked for one list, so a target with three libraries can start up to
            // three; an empty handle is dropped by StartList.
            if (library.IsValid()) StartList(library->FindSequence(name.c_str()), object);
        }
    }
}

void SendTriggerAction::Update() {
    Handle<Scene> scene = GetCurrentScene(GetPool());
    std::vector<StartedList> kept;
    kept.reserve(started.size());
    for (const StartedList& entry : started) {
        // A target missing from the current scene ends the wait for its lists, even if one of them
        // is still running; without a scene, every entry goes.
        if (!scene.IsValid() || !scene->FindObjectById(entry.targetId).IsValid()) continue;
        ActionSequence* list = dynamic_cast<ActionSequence*>(ObjectTable::Instance().GetObject(entry.sequenceId));
        if (list && list->GetIndex() >= 0) kept.push_back(entry);
    }
    started.swap(kept);
}

void SendTriggerAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    if (!archive.IsValid()) return;
    const uint8_t zero = 0;
    const int32_t chunk = archive->AddChunk(kTypeCode, parentChunk, &zero, 1, true);
    if (chunk < 0) return;
    // Written even without a target, as 0, because Read takes the presence of the target chunk as
    // the sign of this layout.
    const uint64_t value = target.IsValid() ? target->GetValue() : 0;
    archive->AddChunk(kTargetTag, chunk, &value, sizeof value, true);
    archive->AddChunk(kWaitTag, chunk, &waitFlag, 1, true);
    archive->AddChunk(kContextTag, chunk, &sendContext, 1, true);
    archive->AddChunk(kTypeTag, chunk, &triggerType, 4, true);
    if (triggerName.IsValid() && triggerName->CStr()[0] != '\0') WriteStringChunk(archive, kNameTag, triggerName, chunk);
}

void SendTriggerAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    if (!target.IsValid()) target = GameObjectReference::Create(GameObjectReference::kNone, GetPool());
    if (!triggerName.IsValid()) triggerName = StringObject::Create(GetPool(), "");
    uint64_t value = 0;
    const int32_t targetChunk = archive->FindChild(kTargetTag, chunk);
    if (targetChunk >= 0) {
        // A short reference counts as none.
        if (!archive->ReadChunkValue(targetChunk, &value)) value = 0;
        target->SetValue(value);
        // Zeroed first, so a read that stores nothing leaves the default and not a value from
        // before.
        waitFlag = 0;
        sendContext = 0;
        triggerType = 0;
        archive->ReadChunkValue(archive->FindChild(kWaitTag, chunk), &waitFlag);
        archive->ReadChunkValue(archive->FindChild(kContextTag, chunk), &sendContext);
        archive->ReadChunkValue(archive->FindChild(kTypeTag, chunk), &triggerType);
        const int32_t name = archive->FindChild(kNameTag, chunk);
        if (name >= 0) triggerName->SetString(std::string(archive->GetChunkText(name)));
        return;
    }
    // The older form: the target's reference in the chunk's own data; a
    // record shorter than 8 bytes leaves the target as it was.
    if (archive->ReadChunkValue(chunk, &value)) target->SetValue(value);
    // The older form carries nothing but the target, so the other settings return to their
    // defaults.
    waitFlag = 0;
    sendContext = 0;
    triggerType = 0;
    triggerName->SetString("");
}

const ActionClassInfo* SendTriggerAction::GetActionClassInfo() const { return &kInfo; }

Handle<StringObject> SendTriggerAction::Describe() {
    Handle<GameObject> object = ResolveObject(target);
    const Handle<StringObject> name = object.IsValid() ? object->GetName() : Handle<StringObject>();
    const char* objectName = name.IsValid() ? name->CStr() : "???";
    if (triggerType != 0)
        return SetDescription("Trigger %s with '%s'", objectName, triggerName.IsValid() ? triggerName->CStr() : "");
    return SetDescription("Trigger %s", objectName);
}

void SendTriggerAction::WriteFields(FieldValue* values) {
    values[0].value.b = waitFlag;
    values[1].value.i = triggerType;
    values[2].value.id = GameObjectReference::GetTargetId(target, GetPool());
    values[3].valueIsText = 1;
    SetFieldText(values[3], triggerName.IsValid() ? triggerName->CStr() : "");
    values[4].value.b = sendContext;
}

void SendTriggerAction::ReadField(int32_t index, const FieldValue& value) {
    switch (index) {
    case 0: waitFlag = value.value.b ? 1 : 0; break;
    case 1: triggerType = value.value.i; break;
    case 2: GameObjectReference::SetTargetId(target, value.value.id); break;
    case 3:
        if (!triggerName.IsValid()) triggerName = StringObject::Create(GetPool(), "");
        triggerName->Set(value.value.text ? value.value.text : "");
        break;
    case 4: sendContext = value.value.b ? 1 : 0; break;
    default: break;
    }
}

} // namespace PL
