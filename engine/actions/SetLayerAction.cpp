/*
 * Two actions that do their work in a single Start call: one places an object a layer above or
 * below a reference object, the other assigns position, rotation and scale. Init gives each a
 * neutral state, which is then filled by Read from an archive chunk or field by field through
 * ReadField. Start resolves the object references at that moment and does nothing when the target
 * is not found. Write and Read go by chunk tags, while WriteFields and ReadField go by row number
 * in the descriptor tables, so a new member has to be added on both routes.
 */
#include "engine/actions/SetLayerAction.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/GameObjectReference.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace PL {

namespace {

// These tags name the child chunks of a saved action as well as the rows below, so changing one
// makes Read miss that value in existing saves. kTargetTag serves both actions.
constexpr uint32_t kTargetTag = FourCC("TARG");
constexpr uint32_t kReferenceTag = FourCC("LREF");
constexpr uint32_t kChangeTag = FourCC("LYTP");
const char* const kChanges[] = {"Move Target in front of Reference", "Move Target behind Reference"};
// The row order is the index WriteFields and ReadField use. The position in kChanges is the number
// kept in layerChange: 0 in front, 1 behind.
const FieldDescriptor kFields[] = {
    {kTargetTag, "Target object or group", FieldKind::OBJECT_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f,
     0.0f},
    {kReferenceTag, "Reference object or group", FieldKind::OBJECT_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f,
     0.0f, 0.0f},
    {kChangeTag, "Layer change:", FieldKind::STRINGLIST, kChanges, 2, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};
const ClassDescriptor kDescriptor = {SetLayerAction::kTypeCode, "Set Layer",
                                     "Moves an object in front or behind another reference object.", 3, kFields};
const ActionClassInfo kInfo = {1, &kDescriptor};

constexpr uint32_t kSetPositionTag = FourCC("STPS");
constexpr uint32_t kSetRotationTag = FourCC("STRT");
constexpr uint32_t kSetScaleTag = FourCC("STSC");
constexpr uint32_t kLocalTag = FourCC("LOCL");
// Saved values are matched to members by position: Write and Read both list position X, position
// Y, rotation, scale X and scale Y in this order.
constexpr uint32_t kValueTags[] = {FourCC("POSX"), FourCC("POSY"), FourCC("ROTA"), FourCC("SCLX"), FourCC("SCLY")};
const int32_t kShowWhenSet[] = {1};
// WriteFields and ReadField repeat these row numbers as literals, and pass rows 2, 3, 5, 7 and 8
// on to the value fields. Inserting or moving a row means renumbering both methods and the count
// of 10 in the class descriptor.
const FieldDescriptor kTransformFields[] = {
    {kTargetTag, "Target object", FieldKind::OBJECT_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kSetPositionTag, "Set position", FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kValueTags[0], "Position X", FieldKind::FLOAT, nullptr, 0, kSetPositionTag, kShowWhenSet, 1, 0, 0.0f, 0.0f, 0.0f},
    {kValueTags[1], "Position Y", FieldKind::FLOAT, nullptr, 0, kSetPositionTag, kShowWhenSet, 1, 0, 0.0f, 0.0f, 0.0f},
    {kSetRotationTag, "Set rotation", FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kValueTags[2], "Rotation", FieldKind::FLOAT, nullptr, 0, kSetRotationTag, kShowWhenSet, 1, 0, 0.0f, 0.0f, 0.0f},
    {kSetScaleTag, "Set scale", FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kValueTags[3], "Scale X", FieldKind::FLOAT, nullptr, 0, kSetScaleTag, kShowWhenSet, 1, 0, 0.0f, 0.0f, 0.0f},
    {kValueTags[4], "Scale Y", FieldKind::FLOAT, nullptr, 0, kSetScaleTag, kShowWhenSet, 1, 0, 0.0f, 0.0f, 0.0f},
    {kLocalTag, "Change relative to parent object", FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f,
     0.0f},
};
const ClassDescriptor kTransformDescriptor = {SetObjectTransformAction::kTypeCode, "Set Position, Rotation, Scale",
                                              "Optionally moves, rotates, and scales an object.", 10, kTransformFields};
const ActionClassInfo kTransformInfo = {1, &kTransformDescriptor};

// The value divided by the parent's, unless either is 0.
float DivideByParent(float value, float parent) { return value == 0.0f || parent == 0.0f ? value : value / parent; }

const char* NameOf(const Handle<GameObject>& object) {
    if (!object.IsValid()) return "???";
    const Handle<StringObject>& name = object->GetName();
    return name.IsValid() ? name->CStr() : "";
}

// Returns 0 instead of reporting a failure, so callers can pass the result straight to SetValue
// and an unreadable reference replaces the earlier id rather than leaving it in place.
uint64_t ReadReference(const Handle<Archive>& archive, int32_t chunk, uint32_t tag) {
    uint64_t value = 0;
    // Missing or short: none.
    if (!archive->ReadChunkValue(archive->FindChild(tag, chunk), &value)) value = 0;
    return value;
}

} // namespace

Object* SetLayerAction::Factory(int32_t pool) { return CreateByIdiom<SetLayerAction>(pool); }

// Both reference objects are made up front, since ReadField hands them to SetTargetId without
// creating one first.
void SetLayerAction::Init() {
    target = GameObjectReference::Create(GameObjectReference::kNone, GetPool());
    reference = GameObjectReference::Create(GameObjectReference::kNone, GetPool());
    layerChange = 0;
    Action::Init();
}

void SetLayerAction::Start() {
    Handle<GameObject> object = ResolveObject(target);
    Handle<GameObject> other = ResolveObject(reference);
    // Both ends must resolve and must differ, as an object has no place in front of or behind
    // itself.
    if (!object.IsValid() || !other.IsValid() || object == other) return;
    // Read and ReadField store layerChange unchecked, so the range is enforced here: another
    // number moves nothing.
    if (layerChange != 0 && layerChange != 1) return;
    Handle<Scene> scene = GetCurrentScene(GetPool());
    if (!scene.IsValid()) return;
    // With the reference on layer 4, in front asks for 5 and behind for 3. Behind a reference on
    // layer 0 asks for -1, which the clamp below brings back to 0. The layer path passed along is
    // the reference's, not the target's.
    const int32_t wanted = layerChange == 0 ? other->layer + 1 : other->layer - 1;
    scene->SetObjectLayer(object, std::clamp(wanted, 0, scene->GetMaxLayer()), other->GetLayerPath());
}

void SetLayerAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    if (!archive.IsValid()) return;
    const uint8_t zero = 0;
    // The body is a single zero byte; the data sits in the child chunks. A negative index means
    // there is no chunk to hang them under, so writing stops.
    const int32_t chunk = archive->AddChunk(kTypeCode, parentChunk, &zero, 1, true);
    if (chunk < 0) return;
    const uint64_t targetValue = target.IsValid() ? target->GetValue() : 0;
    const uint64_t referenceValue = reference.IsValid() ? reference->GetValue() : 0;
    archive->AddChunk(kTargetTag, chunk, &targetValue, 8, true);
    archive->AddChunk(kReferenceTag, chunk, &referenceValue, 8, true);
    archive->AddChunk(kChangeTag, chunk, &layerChange, 4, true);
}

void SetLayerAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    // An existing reference object is kept and only given a new id; one is created just where none
    // is held.
    if (!target.IsValid()) target = GameObjectReference::Create(GameObjectReference::kNone, GetPool());
    if (!reference.IsValid()) reference = GameObjectReference::Create(GameObjectReference::kNone, GetPool());
    target->SetValue(ReadReference(archive, chunk, kTargetTag));
    reference->SetValue(ReadReference(archive, chunk, kReferenceTag));
    // Reset before reading, so that a save without this chunk means 0, in front.
    layerChange = 0;
    archive->ReadChunkValue(archive->FindChild(kChangeTag, chunk), &layerChange);
}

const ActionClassInfo* SetLayerAction::GetActionClassInfo() const { return &kInfo; }

Handle<StringObject> SetLayerAction::Describe() {
    // The handles are held in locals because NameOf returns pointers into the objects' names,
    // which SetDescription still has to read.
    Handle<GameObject> object = ResolveObject(target);
    Handle<GameObject> other = ResolveObject(reference);
    return SetDescription(layerChange == 0 ? "Move %s in front of %s" : "Move %s behind %s", NameOf(object),
                          NameOf(other));
}

void SetLayerAction::WriteFields(FieldValue* values) {
    // Field values carry the id from GetTargetId, whereas Write stores the reference's raw
    // GetValue.
    values[0].value.id = GameObjectReference::GetTargetId(target, GetPool());
    values[1].value.id = GameObjectReference::GetTargetId(reference, GetPool());
    values[2].value.i = layerChange;
}

void SetLayerAction::ReadField(int32_t index, const FieldValue& value) {
    if (index == 0) GameObjectReference::SetTargetId(target, value.value.id);
    if (index == 1) GameObjectReference::SetTargetId(reference, value.value.id);
    if (index == 2) layerChange = value.value.i;
}

// Set Position, Rotation, Scale

Object* SetObjectTransformAction::Factory(int32_t pool) { return CreateByIdiom<SetObjectTransformAction>(pool); }

// With the three set flags at 0, a fresh action changes nothing on its target until one is turned
// on.
void SetObjectTransformAction::Init() {
    target = GameObjectReference::Create(GameObjectReference::kNone, GetPool());
    setPosition = 0;
    positionX = ValueField();
    positionY = ValueField();
    setRotation = 0;
    rotation = ValueField();
    setScale = 0;
    scaleX = ValueField();
    scaleY = ValueField();
    relativeToParent = 0;
    Action::Init();
}

// Applies position, then rotation, then scale, each only when its flag is set. The values are
// evaluated here, so one bound to a variable gives what the variable holds when the action runs.
void SetObjectTransformAction::Start() {
    Handle<GameObject> object = ResolveObject(target);
    if (!object.IsValid()) return;
    const int32_t pool = GetPool();
    const Handle<GameObject> parent = object->parent;
    if (setPosition) {
        const Vec2 p{static_cast<float>(positionX.Evaluate(pool)), static_cast<float>(positionY.Evaluate(pool))};
        // Position has a setter for each space. Rotation and scale are set through local setters
        // only, so their world values are converted below.
        if (relativeToParent) object->SetLocalPosition(p);
        else object->SetWorldPosition(p);
    }
    if (setRotation) {
        const float r = static_cast<float>(rotation.Evaluate(pool));
        // World rotation 90 under a parent turned by 30 becomes local 60. The difference is not
        // wrapped: 10 under 350 gives -340. Without a parent nothing is subtracted.
        const float parentRotation = parent.IsValid() ? parent->GetWorldRotation() : 0.0f;
        object->SetLocalRotation(relativeToParent ? r : r - parentRotation);
    }
    if (setScale) {
        Vec2 s{static_cast<float>(scaleX.Evaluate(pool)), static_cast<float>(scaleY.Evaluate(pool))};
        if (!relativeToParent) {
            const Vec2 parentScale = parent.IsValid() ? parent->GetWorldScale() : Vec2{1.0f, 1.0f};
            // Each axis is converted on its own: world scale 3 x 2 under a parent scaled 2 x 0
            // becomes local 1.5 x 2, because an axis with a parent scale of 0 cannot be divided
            // and keeps its value.
            s = Vec2{DivideByParent(s.x, parentScale.x), DivideByParent(s.y, parentScale.y)};
        }
        object->SetLocalScale(s);
    }
}

void SetObjectTransformAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    if (!archive.IsValid()) return;
    const uint8_t zero = 0;
    const int32_t chunk = archive->AddChunk(kTypeCode, parentChunk, &zero, 1, true);
    if (chunk < 0) return;
    const uint64_t targetValue = target.IsValid() ? target->GetValue() : 0;
    // Written even when the id is 0: Read takes the presence of this child as the sign of the
    // tagged form, and without it would try the one-byte body as a fixed record.
    archive->AddChunk(kTargetTag, chunk, &targetValue, 8, true);
    archive->AddChunk(kSetPositionTag, chunk, &setPosition, 1, true);
    archive->AddChunk(kSetRotationTag, chunk, &setRotation, 1, true);
    archive->AddChunk(kSetScaleTag, chunk, &setScale, 1, true);
    archive->AddChunk(kLocalTag, chunk, &relativeToParent, 1, true);
    const ValueField* values[] = {&positionX, &positionY, &rotation, &scaleX, &scaleY};
    // All five values are saved whatever their flags say, so a value that is switched off survives
    // saving and loading.
    for (size_t i = 0; i < 5; ++i) {
        uint8_t packed[ValueField::kPackedSize];
        values[i]->Pack(packed);
        archive->AddChunk(kValueTags[i], chunk, packed, sizeof packed, true);
    }
}

void SetObjectTransformAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    if (!target.IsValid()) target = GameObjectReference::Create(GameObjectReference::kNone, GetPool());
    ValueField* values[] = {&positionX, &positionY, &rotation, &scaleX, &scaleY};
    const int32_t targetChunk = archive->FindChild(kTargetTag, chunk);
    // The target child decides between the two layouts: with it the members come from tagged
    // children, without it the chunk's own body is read as a fixed record.
    if (targetChunk >= 0) {
        target->SetValue(ReadReference(archive, chunk, kTargetTag));
        uint8_t* flags[] = {&setPosition, &setRotation, &setScale, &relativeToParent};
        const uint32_t flagTags[] = {kSetPositionTag, kSetRotationTag, kSetScaleTag, kLocalTag};
        // Flags are cleared before the read, so an absent one counts as off. The values further
        // down keep what they had instead.
        for (size_t i = 0; i < 4; ++i) {
            *flags[i] = 0;
            archive->ReadChunkValue(archive->FindChild(flagTags[i], chunk), flags[i]);
        }
        for (size_t i = 0; i < 5; ++i) {
            uint8_t packed[ValueField::kPackedSize];
            // Missing or short: the value is left as it was.
            if (archive->ReadChunkFixed(archive->FindChild(kValueTags[i], chunk), packed, sizeof packed))
                values[i]->Unpack(packed, sizeof packed, GetPool());
        }
        return;
    }
    // The older form: one fixed record; a shorter one counts as missing.
    uint8_t record[kOldRecordSize];
    // Leaving here keeps the flags and values as they were.
    if (!archive->ReadChunkFixed(chunk, record, sizeof record)) return;
    uint64_t targetValue = 0;
    std::memcpy(&targetValue, record, 8);
    target->SetValue(targetValue);
    // The flags take bytes 8 to 10, bytes 11 to 15 are not read, and the packed values start at
    // 16. The fifth begins at 16 + 16 * 4 = 80 and ends at 96, the record size. relativeToParent
    // has no place in the record and keeps its value, 0 after Init.
    setPosition = record[8];
    setRotation = record[9];
    setScale = record[10];
    for (size_t i = 0; i < 5; ++i) values[i]->Unpack(record + 16 + 16 * i, ValueField::kPackedSize, GetPool());
}

const ActionClassInfo* SetObjectTransformAction::GetActionClassInfo() const { return &kTransformInfo; }

Handle<StringObject> SetObjectTransformAction::Describe() {
    const int32_t pool = GetPool();
    // The resolved object is a temporary, so its name is copied into the string within this one
    // statement.
    std::string text = std::string(NameOf(ResolveObject(target))) + " -> ";
    char part[128];
    // Only the parts that are turned on are listed, with their current values: an object named
    // Door with position and rotation set reads "Door -> position: (10, 5) rotation: 90 ".
    if (setPosition) {
        std::snprintf(part, sizeof part, "position: (%g, %g) ", positionX.Evaluate(pool), positionY.Evaluate(pool));
        text += part;
    }
    if (setRotation) {
        std::snprintf(part, sizeof part, "rotation: %g ", rotation.Evaluate(pool));
        text += part;
    }
    if (setScale) {
        std::snprintf(part, sizeof part, "scale: %g x %g ", scaleX.Evaluate(pool), scaleY.Evaluate(pool));
        text += part;
    }
    // The text goes in as an argument, not as the format, because an object's name may contain a
    // percent sign.
    return SetDescription("%s", text.c_str());
}

void SetObjectTransformAction::WriteFields(FieldValue* values) {
    values[0].value.id = GameObjectReference::GetTargetId(target, GetPool());
    values[1].value.b = setPosition;
    // ExportField chooses integer or float form from the descriptor's kind, so the row passed must
    // be the one this entry stands for.
    positionX.ExportField(values[2], kTransformFields[2]);
    positionY.ExportField(values[3], kTransformFields[3]);
    values[4].value.b = setRotation;
    rotation.ExportField(values[5], kTransformFields[5]);
    values[6].value.b = setScale;
    scaleX.ExportField(values[7], kTransformFields[7]);
    scaleY.ExportField(values[8], kTransformFields[8]);
    values[9].value.b = relativeToParent;
}

// Flags are normalized to 0 or 1, and an index outside the table is ignored. The rows given to
// ImportField must match those WriteFields exports with.
void SetObjectTransformAction::ReadField(int32_t index, const FieldValue& value) {
    const int32_t pool = GetPool();
    switch (index) {
    case 0: GameObjectReference::SetTargetId(target, value.value.id); break;
    case 1: setPosition = value.value.b ? 1 : 0; break;
    case 2: positionX.ImportField(value, kTransformFields[2], pool); break;
    case 3: positionY.ImportField(value, kTransformFields[3], pool); break;
    case 4: setRotation = value.value.b ? 1 : 0; break;
    case 5: rotation.ImportField(value, kTransformFields[5], pool); break;
    case 6: setScale = value.value.b ? 1 : 0; break;
    case 7: scaleX.ImportField(value, kTransformFields[7], pool); break;
    case 8: scaleY.ImportField(value, kTransformFields[8], pool); break;
    case 9: relativeToParent = value.value.b ? 1 : 0; break;
    default: break;
    }
}

} // namespace PL
