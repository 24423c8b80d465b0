#pragma once
// Linked copies of snippets. A scene that becomes current rebuilds each copy
// from its snippet, keeping only the copy's place, so an edit of anything
// else in a copy would be gone the next time the scene opens. Such an edit
// breaks the copy's link instead, in the edit's own undo step, and the
// author is told once, naming the copy and its snippet.
#include <cstdint>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/scene/UndoManager.h"

namespace PL {

class AppRoot;
class GameObject;

// What an edit changed of an object, as a rebuild of a copy holding it sees
// it. The rebuild keeps the position, rotation and scale of a copy's top
// object, its place under its parent, the layer of every object the snippet
// holds, and the references into the copy; anything else comes from the
// snippet again.
enum class CopyEdit : uint8_t {
    kContent,   // name, components, fields, lists, flags, pivot, bounds, ...
    kPlacement, // position, rotation or scale
    kLayer,     // the layer number
    kArrived,   // made, pasted or moved here with its tree: content of the copies around it
};

struct EditedObject {
    Handle<GameObject> object;
    CopyEdit what = CopyEdit::kContent;
};

// The edits the step records in the root's scene, read from the kinds of
// step the editor pushes (groups included). Objects outside every copy are
// left out.
void CollectCopyEdits(const Handle<AppRoot>& root, const UndoManager::Checkpoint& step,
                      std::vector<EditedObject>& out);

// Breaks the link of every copy of the editor's scene that a rebuild would
// take one of the edits from: every link to the copy's snippet in the copy's
// tree goes (an object of the copy left linked would be rebuilt as a whole
// copy of its own). So does the link of an object that arrived on its own
// from inside a copy (a pasted or moved-out part), which would grow into the
// whole snippet. Returns the step that puts the links back, empty when none
// went; when `tell`, the author is told once, naming each copy and its
// snippet (after the text field being edited lets go of the keyboard).
// `undone`: the caller pushes the step with the edit's, so Edit > Undo
// takes back both; else the notice says the break stays.
Handle<UndoManager::Checkpoint> BreakCopiesDropping(const Handle<AppRoot>& root,
                                                    const std::vector<EditedObject>& edits, bool tell,
                                                    bool undone = true);

// Shows the notice of copies broken while a text field was being edited.
void TellBrokenCopies();

// Held by a command that records its step before it applies the edit: the
// notice waits for the end of the command, and names the copy as it is then.
class CopyNoticeHold {
public:
    CopyNoticeHold();
    ~CopyNoticeHold();
    CopyNoticeHold(const CopyNoticeHold&) = delete;
    CopyNoticeHold& operator=(const CopyNoticeHold&) = delete;
};

// Tells the author of what the last open rebuilt though the file read held
// other content for it: the current scene's copies, rebuilt from their
// snippets, and its linked lists, which took their files' rows
// (ListDatabase::TakeChangedSources); with the first scene opened after the
// project, the project's lists that did so as it opened. Unsaved until a
// save writes them.
void TellRebuiltAtOpen(const Handle<AppRoot>& root);

// Whether the current scene holds such copies or lists not yet saved.
bool HasUnsavedRebuiltAtOpen(const Handle<AppRoot>& root);

} // namespace PL
