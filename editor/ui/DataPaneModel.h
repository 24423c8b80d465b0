#pragma once
// The data panes' rules that need no drawing: trees built from the scene's
// rows, the orders the panes write back, and their name rules.
#include <cstdint>
#include <string>
#include <vector>

namespace PL {

// ---- Objects tab ----

// ---- Layers tab ----

// ---- Variables ----

// ---- Lists ----

// ---- Text databases ----

} // namespace PL
