#pragma once

namespace PL {

// Hands core the table of classes stored in files by type code. Runs once,
// during static initialisation, before any application root exists.
bool InstallObjectTypeTable();

} // namespace PL
