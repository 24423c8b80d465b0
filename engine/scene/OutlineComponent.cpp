/*
 * Stores an outline's target object, colour and width, and moves them between three forms:
 * members, inspector field values and archive chunks. Init sets the defaults and creates the
 * reference that the other methods read and fill. WriteFields and ReadField serve the inspector by
 * field index, while Write and Read use one child chunk per value, found by its code.
 */
#include "engine/scene/OutlineComponent.h"

#include "engine/core/Archive.h"

namespace PL {

namespace {

// These codes tag both the inspector fields and the saved child chunks, so changing one makes Read
// miss that value in existing files.
constexpr uint32_t kImageObjectCode = FourCC("OIMG");
constexpr uint32_t kColorCode = FourCC("OCOL");
constexpr uint32_t kWidthCode = FourCC("OWDT");
// Indexes into kFields and the FieldValue array: keep this order the same as the table's.
enum : int32_t { kImageObjectField = 0, kColorField, kWidthField };

const FieldDescriptor kFields[] = {
    {kImageObjectCode, "Image object", FieldKind::OBJECT_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kColorCode, "Outline color", FieldKind::COLOR, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kWidthCode, "Outline width", FieldKind::FLOAT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};

// The 3 is the number of entries in kFields and must change with it.
const ClassDescriptor kDescriptor = {OutlineComponent::kTypeCode, "Outline", nullptr, 3, kFields};

} // namespace

const ClassDescriptor* OutlineComponent::GetClassDescriptor() { return &kDescriptor; }

void OutlineComponent::Init() {
    GameComponent::Init();
    // Created before any load, because Read only sets the target on an existing reference.
    imageObject = GameObjectReference::Create(GameObjectReference::kNone, GetPool());
    width = 0.0f;
    color = Color{1.0f, 1.0f, 1.0f, 1.0f};
    // The inspector offers only real scene objects for this field.
    if (m_fields) m_fields[kImageObjectField].objectReferenceMode = 2;
}

void OutlineComponent::WriteFields(FieldValue* values) {
    values[kImageObjectField].value.id = GameObjectReference::GetTargetId(imageObject, GetPool());
    values[kColorField].value.color[0] = color.r;
    values[kColorField].value.color[1] = color.g;
    values[kColorField].value.color[2] = color.b;
    values[kColorField].value.color[3] = color.a;
    values[kWidthField].value.f = width;
}

void OutlineComponent::ReadField(int32_t index, const FieldValue& value) {
    switch (index) {
    case kImageObjectField: GameObjectReference::SetTargetId(imageObject, value.value.id); break;
    case kColorField:
        color = Color{value.value.color[0], value.value.color[1], value.value.color[2], value.value.color[3]};
        break;
    case kWidthField: width = value.value.f; break;
    default: break;
    }
}

int32_t OutlineComponent::Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t) const {
    if (!archive.IsValid()) return -1;
    const uint8_t zero = 0;
    const int32_t chunk = archive->AddChunk(kTypeCode, parentChunk, &zero, 1, true);
    // The target is saved as its 64-bit id; without a reference, kNone is written so the child
    // chunk is still there.
    const uint64_t target = imageObject.IsValid() ? imageObject->GetValue() : GameObjectReference::kNone;
    archive->AddChunk(kImageObjectCode, chunk, &target, sizeof(target), true);
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    archive->AddChunk(kColorCode, chunk, rgba, sizeof(rgba), true);
    archive->AddChunk(kWidthCode, chunk, &width, sizeof(width), true);
    return chunk;
}

void OutlineComponent::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid()) return;
    uint64_t target = GameObjectReference::kNone;
    archive->ReadChunkValue(archive->FindChild(kImageObjectCode, chunk), &target);
    if (imageObject.IsValid()) imageObject->SetValue(target);
    // Preset because a missing or short chunk leaves these values in place. They differ from
    // Init's: a new component is white with width 0, one loaded without these chunks is black with
    // width 1.
    float rgba[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    archive->ReadChunkFixed(archive->FindChild(kColorCode, chunk), rgba, sizeof(rgba));
    color = Color{rgba[0], rgba[1], rgba[2], rgba[3]};
    width = 1.0f;
    archive->ReadChunkValue(archive->FindChild(kWidthCode, chunk), &width);
}

} // namespace PL
