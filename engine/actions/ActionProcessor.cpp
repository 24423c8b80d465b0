/*
 * Passes each frame's Process call on to the pool's action monitor, and does nothing without a
 * root or monitor.
 */
#include "engine/actions/ActionProcessor.h"

#include "engine/actions/ActionMonitor.h"
#include "engine/core/AppRoot.h"

namespace PL {

void ActionProcessor::Process() {
    Handle<AppRoot> root = GetAppRoot(GetPool());
    if (!root.IsValid() || !root->actionMonitor.IsValid()) return;
    Handle<ActionMonitor> monitor = root->actionMonitor;
    monitor->Update();
}

} // namespace PL
