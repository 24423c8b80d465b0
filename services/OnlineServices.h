#pragma once

namespace PL {

// Lets the application roots make the online services (network, account,
// statistics and the generation managers) at their place in the set-up.
// Called once at start-up, before the first root is made.
void InstallOnlineServiceFactories();

} // namespace PL
