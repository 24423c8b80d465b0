#include "editor/ui/DataPaneModel.h"

namespace PL {

// ---- Objects tab ----

// ---- Layers tab ----

// ---- Variables ----

// ---- Lists ----

// ---- Text databases ----

} // namespace PL
