#include "engine/scene/UndoManager.h"

namespace PL {

namespace {
DocumentChangedHook g_documentChanged = nullptr;
} // namespace

void UndoManager::Push(const Handle<Object>& checkpoint) {
    m_checkpoints.resize(m_current);
    m_checkpoints.push_back(checkpoint);
    m_current = m_checkpoints.size();
}

void UndoManager::Clear() {
    m_checkpoints.clear();
    m_current = 0;
}

void SetDocumentChangedHook(DocumentChangedHook hook) { g_documentChanged = hook; }

void NotifyDocumentChanged() {
    if (g_documentChanged) g_documentChanged();
}

} // namespace PL
