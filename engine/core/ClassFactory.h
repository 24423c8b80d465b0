#pragma once

namespace PL {

// Number of times the type-registration body has run in this process (0 or 1).
int GetObjectTypeRegistrationRuns();

} // namespace PL
