#include "engine/core/ClassFactory.h"

#include "engine/core/AppRoot.h"

namespace PL {

namespace {
int g_registrationRuns = 0;
} // namespace

void RegisterObjectTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    ++g_registrationRuns;
}

int GetObjectTypeRegistrationRuns() { return g_registrationRuns; }

} // namespace PL
