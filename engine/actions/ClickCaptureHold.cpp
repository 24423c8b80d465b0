/*
 * Adds one key to the root's click captures and remembers both pool and key, so Release takes the
 * same key out again.
 */
#include "engine/actions/ClickCaptureHold.h"

#include "engine/core/AppRoot.h"
#include "engine/scene/InputManager.h"

namespace PL {

void ClickCaptureHold::Acquire(int32_t pool, uint64_t key) {
    if (m_held) return;
    Handle<AppRoot> root = GetAppRoot(pool);
    if (!root.IsValid() || !root->inputManager.IsValid()) return;
    root->inputManager->AddClickCapture(key);
    m_pool = pool;
    m_key = key;
    m_held = true;
}

void ClickCaptureHold::Release() {
    if (!m_held) return;
    // Cleared before the lookup, so the hold ends even when the root is gone.
    m_held = false;
    Handle<AppRoot> root = GetAppRoot(m_pool);
    if (root.IsValid() && root->inputManager.IsValid()) root->inputManager->RemoveClickCapture(m_key);
}

} // namespace PL
