// The dialog-flow pane's commands. The reporting ones send their usage event
// before the component is looked up.
#include "editor/core/DialogCommands.h"

#include <cstring>

#include "editor/core/CommandFrame.h"
#include "editor/core/Commands.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/TextAsset.h"
#include "engine/scene/GameObject.h"
#include "engine/text/DialogFlowComponent.h"

using namespace PL;

namespace {

using Block = DialogFlowComponent::DialogBlock;

// The pointer leads into the component's own block, not a copy, so use it before any edit that may
// parse the script again. It is null when the component is missing or GetBlock finds no such
// block.
const Block* BlockOf(uint64_t objectId, int32_t index, int32_t block) {
    Handle<DialogFlowComponent> dialog = Dialog_get_component(objectId, index);
    return dialog.IsValid() ? dialog->GetBlock(block) : nullptr;
}

// Null means there is no string object; an empty string means there is one without text.
const char* Text(const Handle<StringObject>& s) { return s.IsValid() ? s->CStr() : nullptr; }

bool InEditorRoot(const Handle<DialogFlowComponent>& dialog) {
    // The root is asked for only once the pool is known to have one.
    return HasAppRoot(dialog->GetPool()) && IsEditorRoot(GetAppRoot(dialog->GetPool()));
}

// An edit of the editor's dialogue goes into its script at once: what Play
// runs, and what the scene's save writes. A running game's copy keeps the
// edit in its blocks only, and the project is not unsaved for it.
void StoreEdit(const Handle<DialogFlowComponent>& dialog) {
    if (!InEditorRoot(dialog)) return;
    dialog->StoreEdits();
    MarkEditorProjectDirty();
}

// The records the component returns are copies whose strings it still holds.
DialogFlowComponent::Pair ChoiceOf(uint64_t objectId, int32_t index, int32_t block, int32_t n) {
    // A missing component gives a default record, whose unset strings Text turns into null, so the
    // getters built on this need no test of their own.
    Handle<DialogFlowComponent> dialog = Dialog_get_component(objectId, index);
    return dialog.IsValid() ? dialog->GetChoice(block, n) : DialogFlowComponent::Pair();
}
DialogFlowComponent::Pair AssignmentOf(uint64_t objectId, int32_t index, int32_t block, int32_t n) {
    Handle<DialogFlowComponent> dialog = Dialog_get_component(objectId, index);
    return dialog.IsValid() ? dialog->GetAssignment(block, n) : DialogFlowComponent::Pair();
}
DialogFlowComponent::Jump JumpOf(uint64_t objectId, int32_t index, int32_t block, int32_t n) {
    Handle<DialogFlowComponent> dialog = Dialog_get_component(objectId, index);
    return dialog.IsValid() ? dialog->GetJump(block, n) : DialogFlowComponent::Jump();
}

} // namespace

Handle<DialogFlowComponent> Dialog_get_component(uint64_t objectId, int32_t index) {
    Handle<GameObject> object = ResolveSceneObject(objectId);
    // The index counts all components of the object, not just its dialog flows: with three
    // components, 0 to 2 pass this test, and the type code then decides.
    if (!object.IsValid() || index < 0 || index >= object->GetComponentCount()) return {};
    Handle<GameComponent> component = object->GetComponentAt(index);
    // This test is what makes the static_cast below valid; without it another kind of component
    // would be read as a dialog flow.
    if (!component.IsValid() || component->GetTypeCode() != DialogFlowComponent::kTypeCode) return {};
    return Handle<DialogFlowComponent>(static_cast<DialogFlowComponent*>(component.Get()));
}

uint64_t Dialog_get_component_id(uint64_t objectId, int32_t index) {
    const Handle<DialogFlowComponent> dialog = Dialog_get_component(objectId, index);
    // All bits set is what -1 becomes in an unsigned 64-bit value.
    return dialog.IsValid() ? uint64_t(dialog.GetId()) : ~uint64_t{0};
}

int32_t Dialog_get_block_count(uint64_t objectId, int32_t index) {
    Handle<DialogFlowComponent> dialog = Dialog_get_component(objectId, index);
    return dialog.IsValid() ? dialog->GetBlockCount() : 0;
}

const char* Dialog_block_get_action_name(uint64_t objectId, int32_t index, int32_t block) {
    const Block* b = BlockOf(objectId, index, block);
    return b ? Text(b->actionName) : nullptr;
}

const char* Dialog_block_get_name(uint64_t objectId, int32_t index, int32_t block) {
    const Block* b = BlockOf(objectId, index, block);
    return b ? Text(b->passageName) : nullptr;
}

const char* Dialog_block_get_text(uint64_t objectId, int32_t index, int32_t block) {
    const Block* b = BlockOf(objectId, index, block);
    return b ? Text(b->text) : nullptr;
}

int32_t Dialog_block_get_choice_count(uint64_t objectId, int32_t index, int32_t block) {
    const Block* b = BlockOf(objectId, index, block);
    return b ? int32_t(b->choices.size()) : 0;
}

const char* Dialog_block_get_choice_text(uint64_t objectId, int32_t index, int32_t block, int32_t choice) {
    // In a choice the target comes first and the text second, so the displayed text is the second
    // member.
    return Text(ChoiceOf(objectId, index, block, choice).second);
}

const char* Dialog_block_get_choice_target(uint64_t objectId, int32_t index, int32_t block, int32_t choice) {
    return Text(ChoiceOf(objectId, index, block, choice).first);
}

int32_t Dialog_block_get_assignment_count(uint64_t objectId, int32_t index, int32_t block) {
    const Block* b = BlockOf(objectId, index, block);
    return b ? int32_t(b->assignments.size()) : 0;
}

const char* Dialog_block_get_assignment_variable(uint64_t objectId, int32_t index, int32_t block, int32_t n) {
    // In an assignment the variable comes first and its value second.
    return Text(AssignmentOf(objectId, index, block, n).first);
}

const char* Dialog_block_get_assignment_value(uint64_t objectId, int32_t index, int32_t block, int32_t n) {
    return Text(AssignmentOf(objectId, index, block, n).second);
}

int32_t Dialog_block_get_jump_count(uint64_t objectId, int32_t index, int32_t block) {
    const Block* b = BlockOf(objectId, index, block);
    return b ? int32_t(b->jumps.size()) : 0;
}

const char* Dialog_block_get_jump_target(uint64_t objectId, int32_t index, int32_t block, int32_t jump) {
    return Text(JumpOf(objectId, index, block, jump).target);
}

const char* Dialog_block_get_jump_variable(uint64_t objectId, int32_t index, int32_t block, int32_t jump) {
    return Text(JumpOf(objectId, index, block, jump).variable);
}

const char* Dialog_block_get_jump_value(uint64_t objectId, int32_t index, int32_t block, int32_t jump) {
    return Text(JumpOf(objectId, index, block, jump).value);
}

const char* Dialog_block_get_jump_operator(uint64_t objectId, int32_t index, int32_t block, int32_t jump) {
    // Indexed by the jump's op code, so the order is fixed: 0 is "=", 4 is ">=". The second entry
    // is the UTF-8 form of the not-equal sign.
    static const char* const kTexts[] = {"=", "\xE2\x89\xA0", ">", "<", ">=", "<="};
    Handle<DialogFlowComponent> dialog = Dialog_get_component(objectId, index);
    const Block* b = dialog.IsValid() ? dialog->GetBlock(block) : nullptr;
    // The range is tested here because the jumps are indexed directly below, while the other jump
    // getters go through GetJump.
    if (!b || jump < 0 || jump >= int32_t(b->jumps.size())) return nullptr;
    const int32_t op = b->jumps[size_t(jump)].op;
    return op >= 0 && op < 6 ? kTexts[op] : nullptr;
}

int32_t Dialog_find_block(uint64_t objectId, int32_t index, const char* passage) {
    Handle<DialogFlowComponent> dialog = Dialog_get_component(objectId, index);
    // Membership is tested first, so a name that is no passage gives -1 whatever FindBlock would
    // answer for it. Null is turned away before it is used as a key.
    if (!dialog.IsValid() || !passage || !dialog->GetPassages().count(passage)) return -1;
    return dialog->FindBlock(passage);
}

int32_t Dialog_block_add(uint64_t objectId, int32_t index) {
    ReportEditorCommand("Dialog_block_add");
    Handle<DialogFlowComponent> dialog = Dialog_get_component(objectId, index);
    if (!dialog.IsValid()) return -1;
    dialog->AddBlock("", "", "");
    // Stored, the script is parsed again and the blocks counted anew (a
    // text-only script gains its first block only now). The added block is
    // written after the script's last line, so it is the last block either way.
    StoreEdit(dialog);
    // Counted after the store, not before: if the component then holds 4 blocks, the new one is 3.
    // In a running game StoreEdit does nothing, and the count is simply that of the blocks in
    // memory.
    return dialog->GetBlockCount() - 1;
}

void Dialog_block_set_action_name(const char* name, uint64_t objectId, int32_t index, int32_t block) {
    ReportEditorCommand("Dialog_block_set_action_name");
    Handle<DialogFlowComponent> dialog = Dialog_get_component(objectId, index);
    // GetBlock serves as the range check. Leaving here also skips StoreEdit, so a refused edit
    // does not mark the project unsaved.
    if (!name || !dialog.IsValid() || !dialog->GetBlock(block)) return;
    dialog->SetActionName(block, name);
    StoreEdit(dialog);
}

void Dialog_block_set_text(const char* text, uint64_t objectId, int32_t index, int32_t block) {
    ReportEditorCommand("Dialog_block_set_text");
    Handle<DialogFlowComponent> dialog = Dialog_get_component(objectId, index);
    if (!text || !dialog.IsValid() || !dialog->GetBlock(block)) return;
    dialog->SetBlockText(block, text);
    // Storing may parse the script again, so string and block pointers fetched before this call
    // must be fetched anew.
    StoreEdit(dialog);
}

void Dialog_save(uint64_t objectId, int32_t index) {
    ReportEditorCommand("Dialog_save");
    Handle<DialogFlowComponent> dialog = Dialog_get_component(objectId, index);
    // A running game's copy never reaches the file from here.
    if (!dialog.IsValid() || !InEditorRoot(dialog)) return;
    Handle<AssetDatabase> assets = TakeService(GetEditorAppRoot(false), &AppRoot::assetDatabase);
    const Handle<TextAsset>& script = dialog->GetScript();
    if (script.IsValid() && assets.IsValid() && assets->ChangedOnDisk(script->GetName())) {
        // The edits go into the script asset in memory and the return skips Save, so the other
        // program's version of the file is not overwritten.
        dialog->StoreEdits();
        return;
    }
    // Also reached when there is no script or no asset database, since the disk check above needs
    // both.
    dialog->Save();
}

void Dialog_revert_edited_scripts() {
    Handle<AppRoot> root = GetEditorAppRoot(false);
    // Works on the edited scripts as a whole through a static call, so it takes no object or
    // index. Unlike the edit commands it sends no usage event.
    DialogFlowComponent::RevertEditedScripts(TakeService(root, &AppRoot::assetDatabase));
}
