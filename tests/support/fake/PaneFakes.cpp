#include "support/fake/PaneFakes.h"

#include "editor/core/DialogCommands.h"
#include "support/fake/RecordingCommands.h"

namespace fake {

std::map<std::pair<uint64_t, int32_t>, std::vector<DialogBlock>>& Dialogs() {
    static std::map<std::pair<uint64_t, int32_t>, std::vector<DialogBlock>> dialogs;
    return dialogs;
}

namespace {
void Log(const std::string& call) { Recorded().calls.push_back(call); }
std::string Key(uint64_t object, int32_t index) { return std::to_string(object) + ", " + std::to_string(index); }
std::vector<DialogBlock>* Blocks(uint64_t object, int32_t index) {
    auto it = Dialogs().find({object, index});
    return it == Dialogs().end() ? nullptr : &it->second;
}
DialogBlock* Block(uint64_t object, int32_t index, int32_t block) {
    std::vector<DialogBlock>* blocks = Blocks(object, index);
    if (!blocks || block < 0 || block >= int32_t(blocks->size())) return nullptr;
    return &(*blocks)[size_t(block)];
}
template <class T> const T* At(const std::vector<T>& list, int32_t n) {
    return n >= 0 && n < int32_t(list.size()) ? &list[size_t(n)] : nullptr;
}
} // namespace

} // namespace fake

using fake::Block;

PL::Handle<PL::DialogFlowComponent> Dialog_get_component(uint64_t, int32_t) { return {}; }
int32_t Dialog_get_block_count(uint64_t o, int32_t i) {
    const auto* blocks = fake::Blocks(o, i);
    return blocks ? int32_t(blocks->size()) : 0;
}
const char* Dialog_block_get_action_name(uint64_t o, int32_t i, int32_t b) {
    const fake::DialogBlock* block = Block(o, i, b);
    return block && block->hasActionName ? block->actionName.c_str() : nullptr;
}
const char* Dialog_block_get_name(uint64_t o, int32_t i, int32_t b) {
    const fake::DialogBlock* block = Block(o, i, b);
    return block && block->hasName ? block->name.c_str() : nullptr;
}
const char* Dialog_block_get_text(uint64_t o, int32_t i, int32_t b) {
    const fake::DialogBlock* block = Block(o, i, b);
    return block && block->hasText ? block->text.c_str() : nullptr;
}
int32_t Dialog_block_get_choice_count(uint64_t o, int32_t i, int32_t b) {
    const fake::DialogBlock* block = Block(o, i, b);
    return block ? int32_t(block->choices.size()) : 0;
}
const char* Dialog_block_get_choice_text(uint64_t o, int32_t i, int32_t b, int32_t n) {
    const fake::DialogBlock* block = Block(o, i, b);
    const auto* c = block ? fake::At(block->choices, n) : nullptr;
    return c ? c->first.c_str() : nullptr;
}
const char* Dialog_block_get_choice_target(uint64_t o, int32_t i, int32_t b, int32_t n) {
    const fake::DialogBlock* block = Block(o, i, b);
    const auto* c = block ? fake::At(block->choices, n) : nullptr;
    return c ? c->second.c_str() : nullptr;
}
int32_t Dialog_block_get_assignment_count(uint64_t o, int32_t i, int32_t b) {
    const fake::DialogBlock* block = Block(o, i, b);
    return block ? int32_t(block->assignments.size()) : 0;
}
const char* Dialog_block_get_assignment_variable(uint64_t o, int32_t i, int32_t b, int32_t n) {
    const fake::DialogBlock* block = Block(o, i, b);
    const auto* a = block ? fake::At(block->assignments, n) : nullptr;
    return a ? a->first.c_str() : nullptr;
}
const char* Dialog_block_get_assignment_value(uint64_t o, int32_t i, int32_t b, int32_t n) {
    const fake::DialogBlock* block = Block(o, i, b);
    const auto* a = block ? fake::At(block->assignments, n) : nullptr;
    return a ? a->second.c_str() : nullptr;
}
int32_t Dialog_block_get_jump_count(uint64_t o, int32_t i, int32_t b) {
    const fake::DialogBlock* block = Block(o, i, b);
    return block ? int32_t(block->jumps.size()) : 0;
}
const char* Dialog_block_get_jump_target(uint64_t o, int32_t i, int32_t b, int32_t n) {
    const fake::DialogBlock* block = Block(o, i, b);
    const auto* j = block ? fake::At(block->jumps, n) : nullptr;
    return j ? j->target.c_str() : nullptr;
}
const char* Dialog_block_get_jump_variable(uint64_t o, int32_t i, int32_t b, int32_t n) {
    const fake::DialogBlock* block = Block(o, i, b);
    const auto* j = block ? fake::At(block->jumps, n) : nullptr;
    return j && j->hasVariable ? j->variable.c_str() : nullptr;
}
const char* Dialog_block_get_jump_value(uint64_t o, int32_t i, int32_t b, int32_t n) {
    const fake::DialogBlock* block = Block(o, i, b);
    const auto* j = block ? fake::At(block->jumps, n) : nullptr;
    return j && j->hasValue ? j->value.c_str() : nullptr;
}
const char* Dialog_block_get_jump_operator(uint64_t o, int32_t i, int32_t b, int32_t n) {
    const fake::DialogBlock* block = Block(o, i, b);
    const auto* j = block ? fake::At(block->jumps, n) : nullptr;
    return j ? j->op.c_str() : nullptr;
}
int32_t Dialog_find_block(uint64_t o, int32_t i, const char* passage) {
    fake::Log("Dialog_find_block(" + fake::Key(o, i) + ", " + (passage ? passage : "null") + ")");
    const auto* blocks = fake::Blocks(o, i);
    for (size_t b = 0; blocks && passage && b < blocks->size(); ++b)
        if ((*blocks)[b].hasName && (*blocks)[b].name == passage) return int32_t(b);
    return -1;
}
int32_t Dialog_block_add(uint64_t o, int32_t i) {
    fake::Log("Dialog_block_add(" + fake::Key(o, i) + ")");
    auto* blocks = fake::Blocks(o, i);
    if (!blocks) return -1;
    blocks->emplace_back();
    return int32_t(blocks->size()) - 1;
}
void Dialog_block_set_action_name(const char* name, uint64_t o, int32_t i, int32_t b) {
    fake::Log("Dialog_block_set_action_name(" + std::string(name ? name : "null") + ", " + fake::Key(o, i) + ", " +
              std::to_string(b) + ")");
    if (fake::DialogBlock* block = Block(o, i, b)) {
        block->actionName = name ? name : "";
        block->hasActionName = true;
    }
}
void Dialog_block_set_text(const char* text, uint64_t o, int32_t i, int32_t b) {
    fake::Log("Dialog_block_set_text(" + std::string(text ? text : "null") + ", " + fake::Key(o, i) + ", " +
              std::to_string(b) + ")");
    if (fake::DialogBlock* block = Block(o, i, b)) {
        block->text = text ? text : "";
        block->hasText = true;
    }
}
void Dialog_save(uint64_t o, int32_t i) { fake::Log("Dialog_save(" + fake::Key(o, i) + ")"); }
