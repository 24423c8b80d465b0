// Dialogue scripts: parsed into blocks, walked, written back unedited byte
// for byte, then edited and parsed again with the edits.
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "engine/core/AppRoot.h"
#include "engine/scene/GameObject.h"
#include "engine/text/DialogFlowComponent.h"

using namespace PL;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzQuietLog();
    Handle<AppRoot> root = FuzzEditorRoot();
    Handle<DialogFlowComponent> dialog = NewObject<DialogFlowComponent>(root->GetPool());
    dialog->ParseScriptText(std::string_view(reinterpret_cast<const char*>(data), size));
    const int32_t count = dialog->GetBlockCount();
    // The count is compared as exact text, with no singular form: one block must read "1 blocks".
    if (std::string(dialog->GetStatus()) != std::to_string(count) + " blocks") FuzzFail("status differs from blocks");
    for (const auto& passage : dialog->GetPassages())
        if (passage.second < 0 || passage.second >= count) FuzzFail("a passage outside the blocks");
    for (int32_t i = 0; i < count; ++i) {
        const DialogFlowComponent::DialogBlock* block = dialog->GetBlock(i);
        if (!block || !block->text.IsValid()) FuzzFail("a block without text");
    }
    // Every step stays inside the blocks or ends the flow.
    for (int32_t step = 0; step < 2 * count + 2 && dialog->Advance(Handle<GameObject>()); ++step) {
        // The loop's limit ends the walk even if Advance keeps succeeding: 3 blocks allow at most
        // 8 steps.
        if (dialog->currentBlock < 0 || dialog->currentBlock >= count) FuzzFail("current block outside the blocks");
        dialog->ApplyAssignments(Handle<GameObject>());
        // Option 0 is tried on whatever block is current, and the result is ignored; the next
        // Advance then starts from the state this leaves.
        dialog->ChooseOption(0);
    }
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    // Compared after the walk, so advancing, assigning and choosing must not have altered the
    // script either.
    if (dialog->ComposeScript() != script) FuzzFail("an unedited script is not written back byte for byte");
    // With no blocks there is no block 0 to edit, so the composed text is only parsed once more.
    if (count == 0) {
        dialog->ParseScriptText(dialog->ComposeScript());
        return 0;
    }
    // Edits combined in one block, and a block added: the script written
    // with them reads back with them.
    dialog->SetActionName(0, "act");
    // The line break checks that text spanning two lines comes back as one block's text.
    dialog->SetBlockText(0, "Hi\nthere");
    const int32_t added = dialog->AddBlock("more", "Added", "New");
    (void)added;
    // Composed into a string of its own before the same dialog is parsed again, so the checks
    // below see only what the script carried.
    const std::string written = dialog->ComposeScript();
    dialog->ParseScriptText(written);
    // Each edit is looked for in every block and may be found in a different one, so the checks
    // don't depend on block indices after the second parse.
    bool action = false, text = false, appended = false;
    for (int32_t i = 0; i < dialog->GetBlockCount(); ++i) {
        const DialogFlowComponent::DialogBlock* block = dialog->GetBlock(i);
        action |= block->actionName.IsValid() && block->actionName->Str() == "act";
        text |= block->text->Str() == "Hi\nthere";
        appended |= block->text->Str() == "New";
    }
    if (!action || !text || !appended || dialog->FindBlock("Added") < 0) FuzzFail("an edit is missing from the script");
    return 0;
}
