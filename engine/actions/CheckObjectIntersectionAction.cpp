/*
 * Tests the world bounds of one object against a second object, or against the other objects
 * carrying a matching tag, and then runs one of two child sequences. Start makes that choice once
 * and hands the branch to RunChild; IsDone then waits until neither child is running. Non-empty
 * tag text selects the tag search, anything else the second object. Settings travel two ways, as
 * archive chunks through Write and Read, and as field values through WriteFields, ReadField and
 * SetFields, so a new setting needs both. Init has to run first, because it creates the references
 * and sequences the other methods work on.
 */
#include "engine/actions/CheckObjectIntersectionAction.h"

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/actions/ActionHelpers.h"
#include "engine/actions/ActionSequence.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/GameObjectReference.h"
#include "engine/core/Geometry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/TagComponent.h"

namespace PL {

namespace {

// The position is the value of the compare field: 0 uses the second object, 1 the tag. WriteFields
// and SetFields use these numbers directly.
const char* const kCompareNames[] = {"A Specific Object", "Any Object with a Tag"};
// Ties the "Second object" field to choice 0 of the compare field, as the next list ties "Tag" to
// choice 1.
const int32_t kShowSecond[] = {0};
const int32_t kShowTag[] = {1};
constexpr uint32_t kCompareTag = FourCC("COTY");

// Indexes into kFields and into the FieldValue arrays, so the order here must follow the table
// entry by entry.
enum FieldIndex { kWaitField = 0, kFirstField, kCompareField, kSecondField, kTagField, kYesField, kNoField };

const FieldDescriptor kFields[] = {
    {FourCC("WAIT"), nullptr, FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("COI1"), "First object", FieldKind::OBJECT_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kCompareTag, "Compare To", FieldKind::STRINGLIST, kCompareNames, 2, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("COI2"), "Second object", FieldKind::OBJECT_REFERENCE, nullptr, 0, kCompareTag, kShowSecond, 1, 0, 0.0f,
     0.0f, 0.0f},
    {FourCC("COTG"), "Tag", FieldKind::STRING, nullptr, 0, kCompareTag, kShowTag, 1, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("COAT"), "Action if overlapping", FieldKind::ACTION_OBJECT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f,
     0.0f},
    {FourCC("COAF"), "Action if not overlapping:", FieldKind::ACTION_OBJECT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f,
     0.0f},
};
const ClassDescriptor kDescriptor = {CheckObjectIntersectionAction::kTypeCode, "Check If Objects Overlap",
                                     "Checks if the bounding regions of two objects overlap.", 7, kFields};
const ActionClassInfo kInfo = {0, &kDescriptor};

// Chunk codes of the archive form. They are separate from the field codes above (the first object
// is 'OBJ1' here but 'COI1' there), and changing one makes Read miss that value in existing files.
constexpr uint32_t kWaitTag = FourCC("WAIT");
constexpr uint32_t kFirstTag = FourCC("OBJ1");
constexpr uint32_t kSecondTag = FourCC("OBJ2");
constexpr uint32_t kTextTag = FourCC("CTAG");
constexpr uint32_t kActionsTag = FourCC("ACTN");

// A missing reference gives 0, so Write can still store a full eight-byte value.
uint64_t ValueOf(const Handle<GameObjectReference>& reference) { return reference.IsValid() ? reference->GetValue() : 0; }

void SetValueOf(const Handle<GameObjectReference>& reference, uint64_t value) {
    if (reference.IsValid()) reference->SetValue(value);
}

} // namespace

Object* CheckObjectIntersectionAction::Factory(int32_t pool) {
    return CreateByIdiom<CheckObjectIntersectionAction>(pool);
}

void CheckObjectIntersectionAction::Init() {
    const int32_t pool = GetPool();
    first = GameObjectReference::Create(GameObjectReference::kNone, pool);
    second = GameObjectReference::Create(GameObjectReference::kNone, pool);
    overlapping = NewChildSequence();
    notOverlapping = NewChildSequence();
    // Null handles rather than empty strings: the action starts out comparing the second object.
    tag = Handle<StringObject>();
    normalizedTag = Handle<StringObject>();
    waitFlag = 0;
    Action::Init();
    if (m_fields) {
        m_fields[kYesField].value.id = overlapping.GetId();
        m_fields[kNoField].value.id = notOverlapping.GetId();
    }
}

// A missing or disabled object counts as not overlapping, so Start then runs the notOverlapping
// sequence.
bool CheckObjectIntersectionAction::Overlap(const Handle<GameObject>& a, const Handle<GameObject>& b) {
    if (!a.IsValid() || !b.IsValid() || !a->IsEnabledInHierarchy() || !b->IsEnabledInHierarchy()) return false;
    return PolygonsOverlap(a->GetWorldBounds(), b->GetWorldBounds());
}

// Gathers the tagged objects first, then stops at the first one that both matches the tag and
// overlaps.
bool CheckObjectIntersectionAction::OverlapsTagged(const Handle<GameObject>& a) const {
    Handle<Scene> scene = GetCurrentScene(GetPool());
    if (!scene.IsValid()) return false;
    std::vector<Handle<GameObject>> candidates;
    // The first tag processor already lists the tagged owners, which spares a walk over the scene.
    // Without a usable one, the scene's objects are searched instead.
    if (const Scene::ProcessorList* processors = scene->GetProcessorsOfType(static_cast<int32_t>(TagComponent::kTypeCode));
        processors && !processors->empty() && (*processors)[0].IsValid()) {
        // An object with three tag components has three entries here but must become one
        // candidate.
        std::unordered_set<int64_t> seen;
        for (const ComponentEntry& entry : (*processors)[0]->GetEntries())
            if (entry.owner.IsValid() && seen.insert(entry.owner.GetId()).second) candidates.push_back(entry.owner);
    } else {
        for (const Handle<GameObject>& object : scene->GetObjects())
            if (object.IsValid() && object->FindComponent(TagComponent::kTypeCode).IsValid()) candidates.push_back(object);
    }
    std::vector<Handle<GameComponent>> tags;
    for (const Handle<GameObject>& candidate : candidates) {
        // An object is never tested against its own polygon: the answer would
        // depend only on where its outline starts.
        if (a.IsValid() && candidate.GetId() == a.GetId()) continue;
        // The vector is reused between candidates, so tags of the previous one must not carry
        // over.
        tags.clear();
        candidate->GetComponentsOfType(TagComponent::kTypeCode, tags);
        for (const Handle<GameComponent>& component : tags) {
            Handle<TagComponent> tagComponent(component);
            if (!tagComponent.IsValid() || !tagComponent->MatchesTag(normalizedTag)) continue;
            if (Overlap(a, candidate)) return true;
            // Another matching tag on this candidate would only repeat the same polygon test, so
            // go on to the next object.
            break;
        }
    }
    return false;
}

// Decided once: objects that move apart later do not switch the branch. An existing but empty tag
// falls through to the second object.
void CheckObjectIntersectionAction::Start() {
    Handle<GameObject> a = ResolveObject(first);
    bool hit;
    if (tag.IsValid() && tag->Length() > 0) hit = OverlapsTagged(a);
    else hit = Overlap(a, ResolveObject(second));
    RunChild(hit ? overlapping : notOverlapping);
}

// Start does not record which branch it ran, so both are asked.
bool CheckObjectIntersectionAction::IsDone() const {
    return IsChildStopped(overlapping) && IsChildStopped(notOverlapping);
}

// Keeps two copies: the text as given for display and saving, and a normalized one for MatchesTag.
// Null counts as empty text. SetFields relies on the tag string existing after this call.
void CheckObjectIntersectionAction::SetTag(const char* text) {
    const int32_t pool = GetPool();
    if (!tag.IsValid()) tag = StringObject::Create(pool, "");
    if (!normalizedTag.IsValid()) normalizedTag = StringObject::Create(pool, "");
    tag->Set(text ? text : "");
    normalizedTag->Set(text ? text : "");
    NormalizeTagName(normalizedTag);
}

// Drops the strings instead of emptying them, since their existence alone marks tag mode in Write
// and WriteFields.
void CheckObjectIntersectionAction::ClearTag() {
    tag = Handle<StringObject>();
    normalizedTag = Handle<StringObject>();
}

void CheckObjectIntersectionAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    if (!archive.IsValid()) return;
    const uint8_t zero = 0;
    const int32_t chunk = archive->AddChunk(kTypeCode, parentChunk, &zero, 1, true);
    if (chunk < 0) return;
    archive->AddChunk(kWaitTag, chunk, &waitFlag, 1, true);
    const uint64_t a = ValueOf(first), b = ValueOf(second);
    archive->AddChunk(kFirstTag, chunk, &a, 8, true);
    archive->AddChunk(kSecondTag, chunk, &b, 8, true);
    // Written even when empty, so that tag mode survives a save; no chunk at all means the second
    // object is compared.
    if (tag.IsValid()) WriteStringChunk(archive, kTextTag, tag, chunk);
    const int32_t actions = archive->AddChunk(kActionsTag, chunk, &zero, 1, true);
    if (actions < 0) return;
    // Read tells the two sequences apart by position alone, so overlapping has to be written
    // first.
    if (overlapping.IsValid()) overlapping->Write(archive, actions, exportFlag);
    if (notOverlapping.IsValid()) notOverlapping->Write(archive, actions, exportFlag);
}

// Accepts two layouts, told apart by the presence of an 'OBJ1' child.
void CheckObjectIntersectionAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    // The chunk whose children 0 and 1 are the sequences: the 'ACTN' child in the newer layout,
    // the action's own chunk in the older one, -1 when there are none to read.
    int32_t sequences = chunk;
    if (archive->FindChild(kFirstTag, chunk) >= 0) {
        waitFlag = 0;
        archive->ReadChunkValue(archive->FindChild(kWaitTag, chunk), &waitFlag);
        uint64_t a = 0, b = 0;
        if (!archive->ReadChunkValue(archive->FindChild(kFirstTag, chunk), &a)) a = 0;
        if (!archive->ReadChunkValue(archive->FindChild(kSecondTag, chunk), &b)) b = 0;
        SetValueOf(first, a);
        SetValueOf(second, b);
        const int32_t text = archive->FindChild(kTextTag, chunk);
        if (text >= 0) {
            // Stored as entered; only the compared copy is normalized.
            const std::string value(archive->GetChunkText(text));
            SetTag(value.c_str());
        }
        sequences = archive->FindChild(kActionsTag, chunk);
    } else {
        // The older record: {first, second, wait} and the two sequences
        // directly under the chunk. A short one keeps the targets.
        uint8_t record[kOldRecordSize];
        // The 17 bytes are two eight-byte values at 0 and 8 and the flag at 16. They are copied
        // out with memcpy because a byte buffer need not be aligned for uint64_t.
        if (archive->ReadChunkFixed(chunk, record, sizeof record)) {
            uint64_t a, b;
            std::memcpy(&a, record, 8);
            std::memcpy(&b, record + 8, 8);
            SetValueOf(first, a);
            SetValueOf(second, b);
            waitFlag = record[16];
            // The older record has no tag, so text left from before is emptied to make Start use
            // the second object.
            if (tag.IsValid()) SetTag("");
        } else {
            if (archive->GetChildCount(chunk) > 0) WarnShortRecord(*this, "its action lists are left out");
            sequences = -1;
        }
    }
    // A missing 'ACTN' leaves two empty sequences.
    ReadChild(archive, sequences >= 0 ? archive->GetChild(sequences, 0) : -1, overlapping);
    ReadChild(archive, sequences >= 0 ? archive->GetChild(sequences, 1) : -1, notOverlapping);
}

const ActionClassInfo* CheckObjectIntersectionAction::GetActionClassInfo() const { return &kInfo; }

Handle<StringObject> CheckObjectIntersectionAction::Describe() {
    auto nameOf = [this](const Handle<GameObjectReference>& reference) {
        Handle<GameObject> object = ResolveObject(reference);
        return object.IsValid() && object->GetName().IsValid() ? std::string(object->GetName()->CStr()) : std::string("???");
    };
    const std::string a = nameOf(first);
    if (tag.IsValid() && tag->Length() > 0)
        return SetDescription("If %s overlaps with any object with the tag '%s'...", a.c_str(), tag->CStr());
    // The temporary string from nameOf lives until the end of this full expression, long enough
    // for the call to use its characters.
    return SetDescription("If %s overlaps with %s...", a.c_str(), nameOf(second).c_str());
}

// The wait entry is 1 whatever waitFlag holds, in line with WaitsForCompletion.
void CheckObjectIntersectionAction::WriteFields(FieldValue* values) {
    const int32_t pool = GetPool();
    values[kWaitField].value.b = 1;
    values[kFirstField].value.id = GameObjectReference::GetTargetId(first, pool);
    // Goes by existence, not length, so an empty tag still shows as tag mode.
    values[kCompareField].value.i = tag.IsValid() ? 1 : 0;
    values[kSecondField].value.id = GameObjectReference::GetTargetId(second, pool);
    values[kTagField].valueIsText = 1;
    SetFieldText(values[kTagField], tag.IsValid() ? tag->CStr() : "");
    values[kYesField].value.id = overlapping.GetId();
    values[kNoField].value.id = notOverlapping.GetId();
}

// The tag depends on two fields together, while ReadField sees one at a time, so it is handled
// here after the base call. A compare value other than 0 or 1 leaves the tag unchanged.
bool CheckObjectIntersectionAction::SetFields(const FieldValue* values) {
    if (!Action::SetFields(values)) return false;
    const int32_t compare = values[kCompareField].value.i;
    if (compare == 0) {
        ClearTag();
    } else if (compare == 1) {
        SetTag(FieldText(values[kTagField]));
        tag->Trim();
    }
    return true;
}

// Takes only the two object references; the compare and tag fields belong to SetFields, and other
// indexes are ignored.
void CheckObjectIntersectionAction::ReadField(int32_t index, const FieldValue& value) {
    if (index == kFirstField) GameObjectReference::SetTargetId(first, value.value.id);
    else if (index == kSecondField) GameObjectReference::SetTargetId(second, value.value.id);
}

} // namespace PL
