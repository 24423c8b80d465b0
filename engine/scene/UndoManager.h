#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/core/HostHooks.h"
#include "engine/core/StringObject.h"

namespace PL {

// The editor's linear undo list. Commands record each change in a checkpoint
// and push it; Undo and Redo walk the list. Every push that changes the
// project gets a serial that is never handed out again in this manager, so a
// serial identifies one state of the project for the unsaved-changes test.
class UndoManager : public Object {
public:
    // One undoable change. Holds strong handles to what it acts on, so an
    // object deleted through it stays alive while it is in the list.
    class Checkpoint : public Object {
    public:
        virtual void Undo() = 0;
        virtual void Redo() = 0;
        // Null without a label; valid while the checkpoint is in the list.
        const char* GetLabel() const { return label.IsValid() ? label->CStr() : nullptr; }
        int32_t GetSerial() const { return serial; }
        // False for a step of the editor's own state, which no file holds: it
        // takes the serial of the state before it, so a saved project stays
        // saved.
        virtual bool ChangesProject() const { return true; }

        Handle<StringObject> label;
        int32_t serial = 0; // stamped by Push
    };

    // Several checkpoints undone and redone as one step, under the label
    // of the first.
    class CheckpointGroup : public Checkpoint {
    public:
        void Undo() override;
        void Redo() override;
        std::vector<Handle<Checkpoint>> steps;
    };

    void Init() override;

    // While a merge is open (a text field has the keyboard), a push with the
    // label of the first checkpoint pushed in it joins that one: the whole
    // run is one undo step. A push with another label starts a new step,
    // which later pushes may join in turn. Undo, Redo and Clear close the
    // step being joined.
    void BeginMerge();
    void EndMerge();
    bool IsMerging() const { return m_merging; }

    // Appends after the current checkpoint, dropping the redo tail, stamps
    // the next serial (the current one for a step that changes no file) and
    // raises the undo-changed hook. An invalid handle does nothing.
    void Push(const Handle<Checkpoint>& checkpoint);
    // Both act only while the root has a current scene asset, and raise the
    // document-changed hook once when they act.
    void Undo();
    void Redo();
    // Empties the list. The serial counter keeps counting; unsaved changes
    // in the list are carried into the project's dirty flag.
    void Clear();

    const char* GetUndoName() const;
    const char* GetRedoName() const;
    // Serial of the checkpoint Undo would revert; 0 when there is none.
    int32_t GetCurrentSerial() const;

    int32_t GetCheckpointCount() const { return static_cast<int32_t>(m_checkpoints.size()); }
    int32_t GetCurrentIndex() const { return m_current; }
    Handle<Checkpoint> GetCheckpoint(int32_t index) const;

    // The serial at the last save (0 at creation and after Clear).
    int32_t GetSavedSerial() const { return m_savedSerial; }
    void SetSavedSerial(int32_t serial) { m_savedSerial = serial; }

private:
    std::vector<Handle<Checkpoint>> m_checkpoints;
    int32_t m_current = -1;
    int32_t m_serialCounter = 0;
    int32_t m_savedSerial = 0;
    bool m_merging = false;
    // The checkpoint later pushes of the merge join; empty when none.
    Handle<Checkpoint> m_mergeTarget;
};

// Makes a checkpoint of class T in the pool with its label text.
template <class T>
Handle<T> CreateCheckpoint(int32_t pool, const char* label) {
    Handle<T> checkpoint = NewObject<T>(pool);
    checkpoint->label = StringObject::Create(pool, label ? label : "");
    return checkpoint;
}

// Raised by every Push with the pushed checkpoint's label; null removes it.
using UndoChangedCallback = void (*)(const char* label);
void SetUndoChangedCallback(UndoChangedCallback callback);

} // namespace PL
