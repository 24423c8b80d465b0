// Edits through the Inspector's and the action editor's commands. Text typed
// into any action's or component's fields: the entry the author typed into
// owns its copy, and reading the object's values back into that entry must
// not leave it owning the object's own storage. The steps that follow an edit
// (undo, redo, clearing the undo list, another scene) free every array; under
// AddressSanitizer a wrong free or a leak fails the run. Numbers typed past a
// field's range are taken at its end.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "StageWorld.h"
#include "editor/core/ActionCommands.h"
#include "editor/core/InspectorCommands.h"
#include "engine/actions/ActionSequence.h"
#include "engine/actions/ClickableComponent.h"
#include "engine/actions/PlaySoundAction.h"
#include "engine/actions/WaitAction.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/Fields.h"
#include "engine/scene/GameComponent.h"
#include "engine/scene/RenderImageComponent.h"

namespace PL::test {
namespace {

bool HoldsText(const FieldDescriptor& field, const FieldValue& entry) {
    switch (field.kind) {
    case FieldKind::LABEL:
    case FieldKind::STRING:
    case FieldKind::ASSET_REFERENCE:
    case FieldKind::AUTOCOMPLETE_STRING:
    case FieldKind::NOTE_TEXT:
        return true;
    case FieldKind::OBJECT_REFERENCE:
        return entry.valueIsText != 0;
    default:
        return false;
    }
}

// As the Inspector stores typed text: the entry takes a copy it owns.
void Type(FieldValue& entry, const char* text) {
    if (!entry.ownsText) {
        entry.ownsText = 1;
        entry.value.text = nullptr;
    }
    SetFieldText(entry, text);
    entry.changed = 1;
}

// Types into every text entry (array elements too); the number typed into.
int32_t TypeIntoTexts(const ClassDescriptor* descriptor, FieldValue* values, const char* text) {
    int32_t typed = 0;
    for (int32_t i = 0; descriptor && values && i < descriptor->Count(); ++i) {
        const FieldDescriptor& field = descriptor->fields[i];
        FieldValue& entry = values[i];
        if (entry.capacity >= 1) {
            if (entry.elementCount < 1) entry.elementCount = 1;
            for (int32_t k = 0; k < entry.elementCount && k < entry.capacity; ++k) {
                if (!HoldsText(field, entry.value.elements[k])) continue;
                Type(entry.value.elements[k], text);
                entry.changed = 1;
                ++typed;
            }
        } else if (HoldsText(field, entry)) {
            Type(entry, text);
            ++typed;
        }
    }
    return typed;
}

// The component classes an object can carry, by their stored type codes.
const char* const kComponentCodes[] = {"FLIP", "DRAG", "NTSC", "TEXT", "FRAN", "TIME", "OUTL", "PTHC", "BUTT",
                                       "RDIM", "ACTL", "SNDC", "CLIK", "CNIM", "TAGS", "FOPA", "DGFL", "REFT",
                                       "EVNT", "CSHK", "FOCS", "HTRG", "ANIM"};

class FieldEditsTest : public StageWorld {
protected:
    void SetUp() override {
        StageWorld::SetUp();
        holder = Square("Holder", Vec2{0, 0});
        sequence = holder->AddComponent<ClickableComponent>()->actions;
        root->undoManager->Clear();
    }
    void TearDown() override {
        sequence.Reset();
        holder.Reset();
        StageWorld::TearDown();
    }
    // Undo and redo every step, clear the list and open another scene: each
    // frees or swaps the arrays the edits went through.
    void LeaveTheScene(int32_t steps) {
        for (int32_t i = 0; i < steps; ++i) Edit_Undo();
        for (int32_t i = 0; i < steps; ++i) Edit_Redo();
        sequence.Reset();
        holder.Reset();
        root->undoManager->Clear();
        NewScene(root);
    }

    Handle<GameObject> holder;
    Handle<ActionSequence> sequence;
};

TEST_F(FieldEditsTest, TypingIntoEveryActionsTextsSurvivesUndoClearingAndAnotherScene) {
    const ActionMenuList menu = GetActionMenuList();
    ASSERT_GT(menu.count, 0u);
    const uint64_t id = uint64_t(sequence.GetId());
    int32_t steps = 0;
    int32_t typedClasses = 0;
    for (uint64_t c = 0; c < menu.count; ++c) {
        SCOPED_TRACE(menu.names[c]);
        ActionFieldSet* view = Action_add(menu.codes[c], id);
        ASSERT_NE(view, nullptr);
        const int32_t last = view->count - 1;
        ASSERT_GE(last, 0);
        // Twice: the second edit lands on entries that already own a copy.
        for (const char* text : {"Typed once", "Typed twice"}) {
            view = Action_get_fields(id);
            ASSERT_NE(view, nullptr);
            const ClassDescriptor* descriptor = view->classes[last] ? view->classes[last]->descriptor : nullptr;
            const int32_t typed = TypeIntoTexts(descriptor, view->fields[last], text);
            if (typed == 0) break;
            Action_set_fields(view, id);
            ++steps;
            if (text[6] == 'o') ++typedClasses;
        }
        ++steps; // the add
    }
    // Set Text, Set Text Database, Change Scene, Play Sound, Wait's note, ...
    EXPECT_GE(typedClasses, 10);
    LeaveTheScene(steps);
    EXPECT_EQ(root->undoManager->GetCheckpointCount(), 0);
}

TEST_F(FieldEditsTest, TypingIntoEveryComponentsTextsSurvivesUndoClearingAndAnotherScene) {
    int32_t steps = 0;
    int32_t typedClasses = 0;
    for (const char* code : kComponentCodes) {
        SCOPED_TRACE(code);
        Handle<GameComponent> component(
            dynamic_cast<GameComponent*>(CreateObject(StringToFourCC(code), scene->GetPool())));
        ASSERT_TRUE(component.IsValid());
        holder->AppendComponent(component);
        const int32_t index = holder->GetComponentCount() - 1;
        const uint64_t objectId = uint64_t(holder.GetId());
        for (const char* text : {"Typed once", "Typed twice"}) {
            FieldValue* values = Component_get_fields(objectId, index);
            const int32_t typed = TypeIntoTexts(Component_get_descriptor(objectId, index), values, text);
            if (typed == 0) break;
            Component_set_fields(objectId, index, values);
            ++steps;
            if (text[6] == 'o') ++typedClasses;
        }
    }
    // Notes, Tag, Text, Sound, Image, Flipbook, Path, Dialog Flow, ...
    EXPECT_GE(typedClasses, 6);
    LeaveTheScene(steps);
    EXPECT_EQ(root->undoManager->GetCheckpointCount(), 0);
}

TEST_F(FieldEditsTest, ANumberPastItsRangeIsTakenAndShownAtTheEnd) {
    // The Inspector: an image's Opacity runs from 0 to 1.
    Handle<RenderImageComponent> image = holder->AddComponent<RenderImageComponent>();
    const uint64_t objectId = uint64_t(holder.GetId());
    const int32_t index = holder->GetComponentCount() - 1;
    const ClassDescriptor* descriptor = Component_get_descriptor(objectId, index);
    const int32_t opacity = FindFieldIndex(descriptor, FourCC("RDOP"));
    ASSERT_GE(opacity, 0);
    for (const auto& [typed, taken] : {std::pair{-7.0f, 0.0f}, std::pair{4.0f, 1.0f}, std::pair{0.5f, 0.5f}}) {
        SCOPED_TRACE(typed);
        FieldValue* values = Component_get_fields(objectId, index);
        values[opacity].value.f = typed;
        values[opacity].changed = 1;
        Component_set_fields(objectId, index, values);
        EXPECT_EQ(image->opacity, taken);
        EXPECT_EQ(Component_get_fields(objectId, index)[opacity].value.f, taken) << "the field shows what was taken";
    }
    Edit_Undo();
    EXPECT_EQ(image->opacity, 1.0f) << "undo gives back the clamped value before";

    // The action editor: Play Sound's Volume runs from 0 to 1.
    const uint64_t id = uint64_t(sequence.GetId());
    ActionFieldSet* view = Action_add(PlaySoundAction::kTypeCode, id);
    ASSERT_NE(view, nullptr);
    const int32_t volume = FindFieldIndex(view->classes[0]->descriptor, FourCC("SNVL"));
    ASSERT_GE(volume, 0);
    view = Action_get_fields(id);
    view->fields[0][volume].value.f = -7.0f;
    view->fields[0][volume].boundVariable = 0;
    view->fields[0][volume].changed = 1;
    Action_set_fields(view, id);
    view = Action_get_fields(id);
    EXPECT_EQ(view->fields[0][volume].value.f, 0.0f);
}

// A number that is not finite never reaches a component or an action: the
// field keeps what it held, in a range or not, while the other edits of the
// same step go through.
TEST_F(FieldEditsTest, ANumberThatIsNotFiniteIsRefusedAndTheFieldKept) {
    const float nan = std::nanf("");
    for (const float typed : {INFINITY, -INFINITY, nan}) {
        SCOPED_TRACE(typed);
        // The Inspector: an image's Opacity (0 to 1) and its tint.
        Handle<RenderImageComponent> image = holder->AddComponent<RenderImageComponent>();
        image->opacity = 0.5f;
        const uint64_t objectId = uint64_t(holder.GetId());
        const int32_t index = holder->GetComponentCount() - 1;
        const ClassDescriptor* descriptor = Component_get_descriptor(objectId, index);
        const int32_t opacity = FindFieldIndex(descriptor, FourCC("RDOP"));
        ASSERT_GE(opacity, 0);
        FieldValue* values = Component_get_fields(objectId, index);
        values[opacity].value.f = typed;
        values[opacity].changed = 1;
        Component_set_fields(objectId, index, values);
        EXPECT_EQ(image->opacity, 0.5f);
        EXPECT_EQ(Component_get_fields(objectId, index)[opacity].value.f, 0.5f);
        holder->RemoveComponentByHandle(image);

        // The action editor: a Wait's seconds (no range) beside Play Sound's
        // Volume (0 to 1), edited in one step.
        const uint64_t id = uint64_t(sequence.GetId());
        ASSERT_NE(Action_add(WaitAction::kTypeCode, id), nullptr);
        ActionFieldSet* view = Action_add(PlaySoundAction::kTypeCode, id);
        ASSERT_NE(view, nullptr);
        const int32_t wait = view->count - 2, play = view->count - 1;
        const int32_t volume = FindFieldIndex(view->classes[play]->descriptor, FourCC("SNVL"));
        ASSERT_GE(volume, 0);
        auto* waitAction = dynamic_cast<WaitAction*>(sequence->GetAction(wait).Get());
        ASSERT_NE(waitAction, nullptr);
        waitAction->seconds = ValueField::Constant(1.5);
        view = Action_get_fields(id);
        const float volumeBefore = view->fields[play][volume].value.f;
        view->fields[wait][0].value.f = typed;
        view->fields[wait][0].changed = 1;
        view->fields[play][volume].value.f = typed;
        view->fields[play][volume].changed = 1;
        Action_set_fields(view, id);
        EXPECT_EQ(waitAction->seconds.constant, 1.5);
        view = Action_get_fields(id);
        EXPECT_EQ(view->fields[wait][0].value.f, 1.5f);
        EXPECT_EQ(view->fields[play][volume].value.f, volumeBefore);
    }
    // The steps recorded on the way undo without harm: each holds arrays of its own.
    for (int32_t i = root->undoManager->GetCheckpointCount(); i > 0; --i) Edit_Undo();
    EXPECT_EQ(sequence->GetActionCount(), 0);
}

} // namespace
} // namespace PL::test
