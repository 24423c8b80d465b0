#pragma once
#include <cstddef>
#include <vector>

#include "engine/core/Handle.h"

namespace PL {

// The editor's undo list. Only what scene switching needs so far: the
// checkpoints are kept and can be dropped as a whole.
class UndoManager : public Object {
public:
    // Appends after the current checkpoint, dropping the redo tail.
    void Push(const Handle<Object>& checkpoint);
    void Clear();
    size_t GetCheckpointCount() const { return m_checkpoints.size(); }

private:
    std::vector<Handle<Object>> m_checkpoints;
    size_t m_current = 0;
};

// Tells the host that the project changed, so the window shows unsaved
// changes. The host installs the hook; without one nothing happens.
using DocumentChangedHook = void (*)();
void SetDocumentChangedHook(DocumentChangedHook hook);
void NotifyDocumentChanged();

} // namespace PL
