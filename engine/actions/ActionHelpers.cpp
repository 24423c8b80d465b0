/*
 * Small helpers with which action classes read and write chunk values, query the running context
 * and log bad input. The context helpers ask the action for its ids at the time of the call, look
 * them up through the pool's root or current scene, and return a neutral value when a step on that
 * path is missing. The number warnings add the context's owner, so they name an object only while
 * a list runs.
 */
#include "engine/actions/ActionHelpers.h"

#include <cstring>

#include "engine/actions/Action.h"
#include "engine/actions/ComponentSequences.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/TimeManager.h"
#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/ReadSource.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/TimedEffect.h"
#include "engine/variables/ValueField.h"

namespace PL {

void ReadValueFieldOr(const Handle<Archive>& archive, uint32_t tag, int32_t chunk, ValueField& field, int32_t pool,
                      double fallback) {
    // A failed read replaces the whole field, including what it held before the call.
    if (!ReadValueFieldChunk(archive, tag, chunk, field, pool)) field = ValueField::Constant(fallback);
}

std::string ReadTextChild(const Handle<Archive>& archive, int32_t chunk, uint32_t tag, const char* fallback) {
    const int32_t child = archive->FindChild(tag, chunk);
    // Only a missing child brings in the fallback; a child holding an empty text yields an empty
    // string. A null fallback is turned into "" because std::string cannot be built from null.
    return child >= 0 ? std::string(archive->GetChunkText(child)) : std::string(fallback ? fallback : "");
}

void WriteAssetNameChild(const Handle<Archive>& archive, int32_t chunk, uint32_t tag, const char* name) {
    // Null and "" are stored alike. The size below counts the NUL, so "none" takes 5 bytes.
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
    // The context's clock may be gone or may never have existed; clock 0 then stands in, and scale
    // 1 if that is missing too.
    if (!clock) clock = root->timeManager->FindClock(0);
    return clock ? clock->scale : 1.0f;
}

Handle<GameObject> ContextOwner(const Action& action) {
    const uint64_t owner = action.GetContextOwnerId();
    // Owner 0 means there is no context, so the scene is not asked. Action::ResolveObject searches
    // for the holder in the editor, but this does not.
    Handle<Scene> scene = owner != 0 ? GetCurrentScene(action.GetPool()) : Handle<Scene>();
    return scene.IsValid() ? scene->FindObjectById(owner) : Handle<GameObject>();
}

void WarnActionNumber(const Action& action, const char* what, double value, const char* outcome) {
    const ClassDescriptor* descriptor = action.GetDescriptor();
    const char* name = descriptor && descriptor->displayName ? descriptor->displayName : "Action";
    WarnUnusableNumber(name, ContextOwner(action).Get(), what, value, outcome);
}

double CheckedSeconds(const Action& action, double seconds, const char* what) {
    if (IsUsableSeconds(seconds)) return seconds;
    // The outcome text is fixed, so this suits only durations for which 0 seconds really ends the
    // effect.
    WarnActionNumber(action, what, seconds, "it ends at once");
    return 0.0;
}

void WarnShortRecord(const Action& action, const char* lost) {
    const ClassDescriptor* descriptor = action.GetDescriptor();
    const char* name = descriptor && descriptor->displayName ? descriptor->displayName : "action";
    PL_LOG("Warning: a %s record in %s is cut short; %s", name, GetReadSource(), lost);
}

const char* OptionName(const char* const* options, int32_t count, int32_t index) {
    return options && index >= 0 && index < count ? options[index] : "???";
}

} // namespace PL
