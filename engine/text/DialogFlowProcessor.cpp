/*
 * Plays running dialogues frame by frame. For each one, Process finds the text box and action
 * library, waits until the box's paging sequence has stopped, then either shows the current
 * block's choices or enters further blocks until one has text or choices. Dialogue and processor
 * meet in the component's fields: showing choices clears running and records choicesBlock, and a
 * later Process pass empties the boxes once pendingBlock or currentBlock shows that the dialogue
 * has moved on. The paging sequences are kept by text box, so dialogues that share a box also
 * share its sequence and wait for each other.
 */
#include "engine/text/DialogFlowProcessor.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/actions/ActionLibraryComponent.h"
#include "engine/actions/ActionMonitor.h"
#include "engine/actions/ComponentSequences.h"
#include "engine/actions/EventComponent.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/text/DialogFlowComponent.h"
#include "engine/text/SetTextDatabaseAction.h"
#include "engine/text/TextComponent.h"

namespace PL {

namespace {

// The pointer belongs to the object's name, so use it while the object and its name are unchanged.
// A null or unnamed object gives an empty string.
const char* ObjectName(const Handle<GameObject>& object) {
    return object.IsValid() && object->name.IsValid() ? object->name->CStr() : "";
}

// Why a reference field gives no object with the component it needs.
std::string Lacking(const Handle<GameObjectReference>& field, const Handle<GameObject>& object,
                    const char* component) {
    // The tests go from the field to the object to its component, so the first broken link is the
    // one reported. An object named Panel without the component gives: "Panel" has no Text Box
    // component.
    if (!field.IsValid() || field->GetValue() == 0) return "is not set";
    if (!object.IsValid()) return "names an object that is not in the scene";
    // Appended, not "\"" + std::string(...): GCC's inliner sees an overlap
    // in the prepend that cannot happen and warns in an optimised build.
    std::string why = "\"";
    why += ObjectName(object);
    why += "\" has no ";
    why += component;
    why += " component";
    return why;
}

} // namespace

Handle<ActionSequence> DialogFlowProcessor::GetTextBoxSequence(const Handle<GameObject>& textBoxObject) {
    if (!textBoxObject.IsValid()) return {};
    const uint64_t key = static_cast<uint64_t>(textBoxObject.GetId());
    auto found = m_sequences.find(key);
    // An entry whose handle is no longer valid counts as missing and is overwritten below.
    if (found != m_sequences.end() && found->second.IsValid()) return found->second;
    const int32_t pool = GetPool();
    Handle<ActionSequence> sequence = NewObject<ActionSequence>(pool);
    Handle<PaginateTextAction> paginate = NewObject<PaginateTextAction>(pool);
    paginate->Setup(textBoxObject, Handle<GameObject>(), true, true);
    sequence->InsertAction(Handle<Action>(paginate), 0);
    m_sequences[key] = sequence;
    return sequence;
}

bool DialogFlowProcessor::ShowChoices(const Handle<Scene>& scene, DialogFlowComponent& dialog) {
    const DialogFlowComponent::DialogBlock* block = dialog.GetCurrentBlock();
    // With a block pending, the current block's choices are no longer on offer; false lets Process
    // go on to Advance.
    if (!block || dialog.pendingBlock >= 0) return false;
    const int32_t n = static_cast<int32_t>(block->choices.size());
    if (n <= 0) return false;
    // From the next frame Process skips this dialogue at its running test, which is what makes it
    // wait.
    dialog.running = 0;
    // Shown again (a restart while waiting): the boxes filled before go
    // empty first, so a box the choices no longer reach keeps nothing.
    HideChoices(dialog);
    // Must follow HideChoices, which resets this to -1. Process compares it with currentBlock to
    // learn when the choices have to go.
    dialog.choicesBlock = dialog.currentBlock;
    const int32_t slots = static_cast<int32_t>(dialog.choiceSlots.size());
    // Choices and slots pair up by index: 5 choices with 3 slots show the first 3, and 2 choices
    // with 3 slots leave the last slot alone.
    const int32_t m = n < slots ? n : slots;
    if (m < 1) return true;
    const int32_t pool = GetPool();
    // Copies: a Trigger receiver's actions may change the dialog.
    const std::vector<DialogFlowComponent::ChoiceSlot> choiceSlots(dialog.choiceSlots.begin(),
                                                                   dialog.choiceSlots.begin() + m);
    // Held fixed because the actions run below may move currentBlock. Should the blocks themselves
    // change, GetChoice answers an out-of-range index with an empty pair and the slot's text is
    // skipped.
    const int32_t current = dialog.currentBlock;
    std::vector<Handle<GameComponent>> receivers;
    for (int32_t i = 0; i < m; ++i) {
        const DialogFlowComponent::Pair choice = dialog.GetChoice(current, i);
        const DialogFlowComponent::ChoiceSlot& slot = choiceSlots[static_cast<size_t>(i)];
        if (slot.text.IsValid() && choice.second.IsValid() && scene.IsValid()) {
            Handle<GameObject> box = scene->ResolveReference(slot.text);
            Handle<TextComponent> text = box.IsValid() ? box->GetComponent<TextComponent>() : Handle<TextComponent>();
            if (text.IsValid()) {
                text->SetText(choice.second->Str());
                // Only boxes really filled are noted. A box used by two slots is listed twice and
                // merely emptied twice.
                dialog.shownChoiceBoxes.push_back(box.GetId());
            }
        }
        if (slot.object.IsValid()) {
            // Asked for again at each slot, since an earlier slot's actions may have changed the
            // current scene.
            Handle<Scene> currentScene = GetCurrentScene(pool);
            Handle<GameObject> object =
                currentScene.IsValid() ? currentScene->ResolveReference(slot.object) : Handle<GameObject>();
            if (!object.IsValid()) continue;
            object->GetEventComponents(receivers);
            for (const Handle<GameComponent>& component : receivers) {
                auto* receiver = dynamic_cast<EventComponent*>(component.Get());
                if (receiver && receiver->eventType == EventComponent::kTrigger)
                    RunSequenceFor(receiver->actions, object, pool);
            }
            receivers.clear();
        }
    }
    return true;
}

void DialogFlowProcessor::HideChoices(DialogFlowComponent& dialog) {
    // The list is taken out and the fields reset before any box is touched, so a second call finds
    // nothing left to empty.
    const std::vector<int64_t> boxes = std::move(dialog.shownChoiceBoxes);
    dialog.shownChoiceBoxes.clear();
    dialog.choicesBlock = -1;
    // By id: a box destroyed since is passed over.
    for (const int64_t id : boxes) {
        auto* box = dynamic_cast<GameObject*>(ObjectTable::Instance().GetObject(id));
        Handle<TextComponent> text = box ? box->GetComponent<TextComponent>() : Handle<TextComponent>();
        if (text.IsValid()) text->SetText("");
    }
}

void DialogFlowProcessor::Process() {
    const int32_t pool = GetPool();
    Handle<AppRoot> root = HasAppRoot(pool) ? GetAppRoot(pool) : Handle<AppRoot>();
    // Without a monitor, blocks are still entered and texts set, but neither action lists nor
    // paging run.
    Handle<ActionMonitor> monitor = root.IsValid() ? root->actionMonitor : Handle<ActionMonitor>();
    const Handle<Scene> scene = GetCurrentScene(pool);
    // By index, the length read afresh: actions run here may add or remove entries.
    for (size_t i = 0; i < GetEntries().size(); ++i) {
        // A copy, since a reference into the list could dangle once actions change it.
        const ComponentEntry entry = GetEntries()[i];
        auto* raw = dynamic_cast<DialogFlowComponent*>(entry.component.Get());
        if (!raw || !entry.owner.IsValid() || !scene.IsValid()) continue;
        const Handle<DialogFlowComponent> dialog(raw);
        const Handle<GameObject>& owner = entry.owner;
        // A choice taken, a jump or the end leaves the block whose choices
        // show: they go, whether the dialogue runs on or not.
        if (dialog->choicesBlock >= 0 &&
            (dialog->pendingBlock >= 0 || dialog->currentBlock != dialog->choicesBlock))
            HideChoices(*dialog);
        // Comes after the hiding above because a dialogue waiting on choices has running cleared
        // and would never reach it.
        if (!owner->IsEnabledInHierarchy() || !dialog->running) continue;

        Handle<GameObject> boxObject = scene->ResolveReference(dialog->textBox);
        Handle<TextComponent> text =
            boxObject.IsValid() ? boxObject->GetComponent<TextComponent>() : Handle<TextComponent>();
        if (!text.IsValid()) {
            if (dialog->TakeWarning(DialogFlowComponent::kWarnNoTextBox))
                PL_LOG("Warning: the dialog flow on \"%s\" does not start: its Target text box %s", ObjectName(owner),
                       Lacking(dialog->textBox, boxObject, "Text Box").c_str());
            // The dialogue stays marked as running, so it is tried again each frame and starts
            // once the box can be found.
            continue;
        }
        Handle<GameObject> libraryObject = scene->ResolveReference(dialog->actionLibrary);
        Handle<ActionLibraryComponent> library = libraryObject.IsValid()
                                                     ? libraryObject->GetComponent<ActionLibraryComponent>()
                                                     : Handle<ActionLibraryComponent>();
        // Only a dialogue whose blocks run action lists needs a library.
        if (!library.IsValid() && dialog->RunsActions()) {
            if (dialog->TakeWarning(DialogFlowComponent::kWarnNoLibrary))
                PL_LOG("Warning: the dialog flow on \"%s\" does not start: its script runs action lists, and "
                       "its Action library %s",
                       ObjectName(owner), Lacking(dialog->actionLibrary, libraryObject, "Action Library").c_str());
            continue;
        }

        Handle<ActionSequence> sequence = GetTextBoxSequence(boxObject);
        // While the box is still paging the last text, the dialogue stays on its block. Only
        // afterwards are that block's choices shown or the next block entered.
        if (!IsStopped(sequence) || !dialog->running) continue;
        if (ShowChoices(scene, *dialog)) continue;

        // A cycle of text-less blocks would never end this loop: enter at
        // most every block once (and one more) per frame.
        const int32_t limit = dialog->GetBlockCount() + 1;
        // With 3 blocks the limit is 4: four entries pass and the fifth round stops. The count
        // starts from 0 again next frame.
        int32_t entered = 0;
        for (;;) {
            if (entered >= limit) {
                if (dialog->TakeWarning(DialogFlowComponent::kWarnCycle))
                    PL_LOG("Warning: dialog flow on \"%s\" passes blocks without text in a cycle", ObjectName(owner));
                break;
            }
            // The steps below work on the block Advance has made current, so a false result must
            // leave the loop before them.
            if (!dialog->Advance(owner)) break;
            ++entered;
            // Assignments come before the action list and the text, so both follow the block's new
            // values.
            dialog->ApplyAssignments(owner);
            const Handle<StringObject> action = dialog->GetCurrentActionName();
            // The library can be null here, as a script that names no action lists is let through
            // without one.
            if (action.IsValid() && action->Length() > 0 && library.IsValid()) {
                Handle<ActionSequence> list = library->FindSequence(action->CStr());
                if (list.IsValid()) {
                    // The list runs on the library's object, not on the dialogue's owner.
                    if (monitor.IsValid()) monitor->Run(list, libraryObject);
                } else if (dialog->TakeMissingActionWarning(action->Str())) {
                    PL_LOG("Warning: the dialog flow on \"%s\" runs \"%s\", which its action library \"%s\" "
                           "does not hold",
                           ObjectName(owner), action->CStr(), ObjectName(libraryObject));
                }
            }
            const Handle<StringObject> blockText = dialog->GetCurrentText();
            if (blockText.IsValid() && blockText->Length() > 0) {
                // The text is set before the sequence starts, so paging begins on the new text.
                // Leaving the loop then holds the dialogue at this block.
                text->SetText(blockText->Str());
                if (monitor.IsValid()) monitor->Run(sequence, boxObject);
                break;
            }
            // Choices without text of their own wait here, under the text
            // still shown, instead of being passed by.
            if (ShowChoices(scene, *dialog)) break;
        }
    }
    // Stopped sequences are dropped and made anew on demand. A running one must stay: a fresh one
    // in its place would count as stopped, and the dialogue would move on while its text was still
    // being paged.
    for (auto it = m_sequences.begin(); it != m_sequences.end();) {
        if (!it->second.IsValid() || IsStopped(it->second))
            it = m_sequences.erase(it);
        else
            ++it;
    }
}

} // namespace PL
