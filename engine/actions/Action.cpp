/*
 * Gives scripting actions their common services: a cached summary text, access to the running
 * context, the meaning of object fields, and the link between action-list fields and the sequences
 * an action holds. The context getters look up the action monitor's top context afresh on each
 * call, so their answers hold only for that moment. ResolveObject relies on OwnerIn, which takes
 * the context's owner while a list runs and searches the scene's objects in the editor. GetFields
 * and SetFields pair action-list fields with ChildList by counting, so a container must name its
 * lists in descriptor order.
 */
#include "engine/actions/Action.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "engine/actions/ActionMonitor.h"
#include "engine/actions/ActionSequence.h"
#include "engine/actions/ComponentSequences.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/GameObjectReference.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace PL {

namespace {

const ActionContext* TopContext(int32_t pool) {
    Handle<AppRoot> root = GetAppRoot(pool);
    if (!root.IsValid() || !root->actionMonitor.IsValid()) return nullptr;
    return root->actionMonitor->GetTopContext();
}

} // namespace

void ActionOptionList::Assign(const std::vector<std::string_view>& names) {
    // The same names keep their copies: descriptors are asked for often.
    bool same = names.size() == m_names.size();
    // Testing same before the index keeps m_names[i] in range: lists of different length never
    // enter the loop.
    for (size_t i = 0; same && i < names.size(); ++i) same = names[i] == m_names[i];
    if (same) return;
    m_pointers.clear();
    m_names.assign(names.begin(), names.end());
    // The pointers are gathered only once m_names is complete, because a vector that grows moves
    // its strings and would leave earlier c_str() results dangling.
    for (const std::string& name : m_names) m_pointers.push_back(name.c_str());
}

// The field receives bare pointers, so ApplyTo must run again after an Assign of other names. An
// empty list gives null options with a count of 0.
void ActionOptionList::ApplyTo(FieldDescriptor& field) const {
    field.options = Names();
    field.optionCount = Count();
}

void Action::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    if (!archive.IsValid()) return;
    const uint8_t zero = 0;
    archive->AddChunk(GetTypeCode(), parentChunk, &zero, 1, true);
}

void Action::Read(const Handle<Archive>& archive, int32_t chunk) {
    (void)archive;
    (void)chunk;
}

Handle<StringObject> Action::Describe() { return SetDescription("%s", ""); }

Handle<StringObject> Action::SetDescription(const char* format, ...) {
    if (!m_description.IsValid()) m_description = StringObject::Create(GetPool(), "");
    // The extra byte is for the NUL: vsnprintf counts it in the size it is given, so 16384 bytes
    // hold at most 16383 characters.
    std::vector<char> buffer(kMaxDescriptionLength + 1);
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    // Set comes after the formatting is finished, so an argument may point into the old summary.
    // Handles returned by earlier calls share this object and show the new text too.
    m_description->Set(buffer.data());
    return m_description;
}

const ActionContext* Action::GetContext() const { return TopContext(GetPool()); }

uint64_t Action::GetContextOwnerId() const {
    const ActionContext* context = TopContext(GetPool());
    return context ? context->ownerId : 0;
}

uint64_t Action::GetContextCurrentObjectId() const {
    const ActionContext* context = TopContext(GetPool());
    return context ? context->currentObjectId : 0;
}

uint64_t Action::GetContextClockId() const {
    const ActionContext* context = TopContext(GetPool());
    return context ? context->clockId : 0;
}

Handle<GameObject> Action::OwnerIn(const Scene& scene) const {
    // A context wins even in the editor; the search below runs only when there is none.
    if (GetContext()) return scene.FindObjectById(GetContextOwnerId());
    // In the editor nothing runs, and (this object) is the object whose
    // lists hold the action: its fields (a Control Animation's clips) and
    // summary follow it there.
    Handle<AppRoot> root = GetAppRoot(GetPool());
    if (!root.IsValid() || root->mode != AppRoot::kModeEditor) return {};
    const auto holds = [this](const GameObject& object) {
        return AnyObjectList(object, [this](const ActionSequence& list) {
            // Actions are compared by address, so an equal copy in another object's list does not
            // count as held.
            for (int32_t i = 0; i < list.GetActionCount(); ++i)
                if (list.GetAction(i).Get() == this) return true;
            return false;
        });
    };
    auto* last = dynamic_cast<GameObject*>(ObjectTable::Instance().GetObject(m_holderCache));
    // The cached id is only a hint. The object must still exist, be in this scene and hold the
    // action, or the full search runs; an action moved to another object is therefore found again.
    if (last && last->GetSceneObjectId() == scene.GetId() && holds(*last)) return Handle<GameObject>(last);
    for (const Handle<GameObject>& object : scene.GetObjects()) {
        if (!object.IsValid() || !holds(*object)) continue;
        m_holderCache = object.GetId();
        return object;
    }
    // A failed search is not remembered: an action that no object holds costs a full scan on every
    // call.
    m_holderCache = kEmptyId;
    return {};
}

Handle<GameObject> Action::ResolveObject(const Handle<GameObjectReference>& reference) const {
    if (!reference.IsValid()) return {};
    Handle<Scene> scene = GetCurrentScene(GetPool());
    if (!scene.IsValid()) return {};
    switch (reference->GetValue()) {
    case GameObjectReference::kNone: return {};
    case GameObjectReference::kThis: return OwnerIn(*scene);
    // Unlike this object and the parent, the current object has no editor substitute: without a
    // context the id looked up is 0.
    case GameObjectReference::kCurrent: return scene->FindObjectById(GetContextCurrentObjectId());
    case GameObjectReference::kParent: {
        Handle<GameObject> owner = OwnerIn(*scene);
        if (!owner.IsValid() || !owner->GetParent().IsValid()) return {};
        return owner->GetParent();
    }
    default: return scene->ResolveReference(reference);
    }
}

void Action::GetChildSequences(std::vector<Handle<ActionSequence>>& out) const {
    auto* self = const_cast<Action*>(this); // ChildList only names members
    // The first null ends the walk, so ChildList must have no gaps. The lists are appended to out
    // without clearing it, and empty handles are passed on as well.
    for (int32_t n = 0; Handle<ActionSequence>* list = self->ChildList(n); ++n)
        out.push_back(*list);
}

FieldValue* Action::GetFields(bool copy) {
    FieldValue* values = DescribableObject::GetFields(false);
    const ClassDescriptor* descriptor = GetDescriptor();
    const int32_t count = descriptor && values ? descriptor->Count() : 0;
    // Here i counts all fields and n only the action lists. With fields number, list, text, list,
    // index 1 takes ChildList(0) and index 3 takes ChildList(1).
    for (int32_t i = 0, n = 0; i < count; ++i) {
        if (descriptor->fields[i].kind != FieldKind::ACTION_OBJECT) continue;
        if (Handle<ActionSequence>* list = ChildList(n++)) values[i].value.id = list->GetId();
    }
    // The clone is made last so that it carries the list ids just filled in.
    return copy ? CloneFieldValues(values, descriptor) : values;
}

bool Action::SetFields(const FieldValue* values) {
    if (!DescribableObject::SetFields(values)) return false;
    const ClassDescriptor* descriptor = GetDescriptor();
    const int32_t count = descriptor ? descriptor->Count() : 0;
    for (int32_t i = 0, n = 0; i < count; ++i) {
        if (descriptor->fields[i].kind != FieldKind::ACTION_OBJECT) continue;
        // n advances even when there is no list to set, which keeps the pairing the same as in
        // GetFields.
        Handle<ActionSequence>* list = ChildList(n++);
        if (!list) continue;
        auto* named = dynamic_cast<ActionSequence*>(ObjectTable::Instance().GetObject(values[i].value.id));
        // A refused id does not fail the call: the held list stays and the result is still true.
        if (named && named != list->Get() && named->GetPool() == GetPool()) *list = Handle<ActionSequence>(named);
    }
    return true;
}

Handle<ActionSequence> Action::NewChildSequence() const { return NewObject<ActionSequence>(GetPool()); }

void Action::RunChild(const Handle<ActionSequence>& sequence) const {
    if (!sequence.IsValid()) return;
    Handle<AppRoot> root = GetAppRoot(GetPool());
    if (root.IsValid() && root->actionMonitor.IsValid()) root->actionMonitor->RunInCurrentContext(sequence);
}

bool Action::IsChildStopped(const Handle<ActionSequence>& sequence) {
    // A missing child counts as stopped, so a container that waits on it is not held up forever.
    return !sequence.IsValid() || sequence->GetIndex() == -1;
}

void Action::ReadChild(const Handle<Archive>& archive, int32_t chunk, const Handle<ActionSequence>& sequence) {
    if (!sequence.IsValid()) return;
    // The chunk index is passed on as it is; a missing chunk's -1 is left for ActionSequence::Read
    // to handle.
    sequence->Read(archive, chunk);
}

} // namespace PL
