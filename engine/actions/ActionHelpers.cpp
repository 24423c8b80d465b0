#include "engine/actions/ActionHelpers.h"

#include <cstring>

#include "engine/actions/Action.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/TimeManager.h"
#include "engine/scene/GameObject.h"
#include "engine/variables/ValueField.h"

namespace PL {

int32_t AddActionChunk(const Handle<Archive>& archive, uint32_t code, int32_t parentChunk) {
    const uint8_t zero = 0;
    return archive.IsValid() ? archive->AddChunk(code, parentChunk, &zero, 1, true) : -1;
}

uint64_t ReadReferenceChild(const Handle<Archive>& archive, int32_t chunk, uint32_t tag) {
    uint64_t value = 0;
    if (!archive->ReadChunkValue(archive->FindChild(tag, chunk), &value)) value = 0;
    return value;
}

void WriteReferenceChild(const Handle<Archive>& archive, int32_t chunk, uint32_t tag, uint64_t value) {
    archive->AddChunk(tag, chunk, &value, sizeof value, true);
}

void WriteValueFieldChild(const Handle<Archive>& archive, int32_t chunk, uint32_t tag, const ValueField& field) {
    uint8_t packed[ValueField::kPackedSize];
    field.Pack(packed);
    archive->AddChunk(tag, chunk, packed, sizeof packed, true);
}

void ReadValueFieldChild(const Handle<Archive>& archive, int32_t chunk, uint32_t tag, ValueField& field,
                         int32_t pool, double fallback) {
    uint8_t packed[ValueField::kPackedSize];
    if (archive->ReadChunkFixed(archive->FindChild(tag, chunk), packed, sizeof packed))
        field.Unpack(packed, sizeof packed, pool);
    else
        field = ValueField::Constant(fallback);
}

std::string ReadTextChild(const Handle<Archive>& archive, int32_t chunk, uint32_t tag, const char* fallback) {
    const int32_t child = archive->FindChild(tag, chunk);
    return child >= 0 ? std::string(archive->GetChunkText(child)) : std::string(fallback ? fallback : "");
}

void WriteAssetNameChild(const Handle<Archive>& archive, int32_t chunk, uint32_t tag, const char* name) {
    const char* text = name && name[0] ? name : "none";
    archive->AddChunk(tag, chunk, text, std::strlen(text) + 1, true);
}

double ContextClockTime(const Action& action) {
    Handle<AppRoot> root = GetAppRoot(action.GetPool());
    if (!root.IsValid() || !root->timeManager.IsValid()) return 0.0;
    return root->timeManager->GetClockTime(action.GetContextClockId()).time;
}

float ContextClockScale(const Action& action) {
    Handle<AppRoot> root = GetAppRoot(action.GetPool());
    if (!root.IsValid() || !root->timeManager.IsValid()) return 1.0f;
    const TimeManager::Clock* clock = root->timeManager->FindClock(action.GetContextClockId());
    if (!clock) clock = root->timeManager->FindClock(0);
    return clock ? clock->scale : 1.0f;
}

const char* DescribedName(const Handle<GameObject>& object) {
    if (!object.IsValid()) return "???";
    const Handle<StringObject>& name = object->GetName();
    return name.IsValid() ? name->CStr() : "";
}

const char* OptionName(const char* const* options, int32_t count, int32_t index) {
    return options && index >= 0 && index < count ? options[index] : "???";
}

} // namespace PL
