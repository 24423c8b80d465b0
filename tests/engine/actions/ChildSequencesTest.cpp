// Every action class lists exactly the sequences its action-list fields
// show: editors rely on the list to keep a sequence from holding itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/actions/Action.h"
#include "engine/actions/ActionSequence.h"
#include "engine/core/ClassFactory.h"
#include "support/ActionHarness.h"

namespace PL {
namespace {

// Goes through the action menu, so a class added there is checked without touching this test. A
// class whose field list and GetChildSequences disagree fails under its menu name.
TEST(ChildSequencesTest, EveryClassListsTheSequencesOfItsActionListFields) {
    test::PlayHarness harness;
    const ActionMenuList menu = GetActionMenuList();
    int containers = 0;
    for (uint64_t i = 0; i < menu.count; ++i) {
        SCOPED_TRACE(menu.names[i]);
        Handle<ActionSequence> holder = NewObject<ActionSequence>(harness.pool);
        Handle<Action> action = holder->AddAction(menu.codes[i]);
        ASSERT_TRUE(action.IsValid());
        std::vector<int64_t> shown;
        const ClassDescriptor* descriptor = action->GetDescriptor();
        const FieldValue* values = action->GetFields(false);
        // An action may have no descriptor or no values. It then shows no sequences and must list
        // none.
        for (int32_t f = 0; descriptor && values && f < descriptor->Count(); ++f)
            if (descriptor->fields[f].kind == FieldKind::ACTION_OBJECT) shown.push_back(values[f].value.id);

        std::vector<Handle<ActionSequence>> children;
        action->GetChildSequences(children);
        std::vector<int64_t> listed;
        for (const Handle<ActionSequence>& child : children) {
            EXPECT_TRUE(child.IsValid());
            listed.push_back(child.GetId());
        }
        // Order doesn't matter, so both sides are sorted. The number of entries still does: a
        // sequence listed twice fails.
        std::sort(shown.begin(), shown.end());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, shown);
        containers += !listed.empty();
    }
    // Two empty lists are equal, so without this lower bound the test would pass even if no class
    // reported any sequence.
    EXPECT_GE(containers, 6) << "repeat, repeat on list, two checks, check key, show ad";
}

} // namespace
} // namespace PL
