#include "engine/actions/ActionHelpers.h"

#include <cstring>

#include "engine/actions/Action.h"
#include "engine/actions/ComponentSequences.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/TimeManager.h"
#include "engine/variables/ValueField.h"

namespace PL {

void ReadValueFieldOr(const Handle<Archive>& archive, uint32_t tag, int32_t chunk, ValueField& field, int32_t pool,
                      double fallback) {
    if (!ReadValueFieldChunk(archive, tag, chunk, field, pool)) field = ValueField::Constant(fallback);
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

const char* OptionName(const char* const* options, int32_t count, int32_t index) {
    return options && index >= 0 && index < count ? options[index] : "???";
}

} // namespace PL
