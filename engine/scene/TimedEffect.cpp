/*
 * Logs the warning about an unusable number, with an empty name when the object is null or has no
 * name.
 */
#include "engine/scene/TimedEffect.h"

#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"

namespace PL {

void WarnUnusableNumber(const char* who, const GameObject* object, const char* what, double value,
                        const char* outcome) {
    const char* name = object && object->GetName().IsValid() ? object->GetName()->CStr() : "";
    PL_LOG("Warning: %s on \"%s\": the %s is %g; %s", who, name, what, value, outcome);
}

} // namespace PL
