#pragma once
// The Inspector pane: the first selected object's name, flags and
// transform, then one section per component. Every change goes through the
// editor commands, which record the undo checkpoints.
#include <cstdint>

#include "editor/ui/EditorUI.h"
#include "editor/ui/VariableField.h"
#include "engine/core/Fields.h"
#include "engine/scene/GameObject.h"

namespace PL {

class InspectorPane : public Pane {
public:
    InspectorPane() : Pane(MakePaneCode("INSP"), "Inspector", true) {}
    void BeginPane(StageView&) override;
    void UpdatePane(StageView&) override;

    void DrawObjectHeader(uint64_t object, GameObjectInfo& info);
    // Component editors: 0 nothing, 1 changed, 2 remove, as the field table.
    int32_t DrawImageComponent(const ClassDescriptor* d, FieldValue* v, int32_t index, FieldContext context);
    int32_t DrawTextBox(const ClassDescriptor* d, FieldValue* v, int32_t index, FieldContext context);
    int32_t DrawFrameAnimation(const ClassDescriptor* d, FieldValue* v, int32_t index, FieldContext context);
    int32_t DrawActionLibrary(const ClassDescriptor* d, FieldValue* v, int32_t index, FieldContext context);
    int32_t DrawDialogFlow(const ClassDescriptor* d, FieldValue* v, int32_t index, FieldContext context);
    int32_t DrawNotes(const ClassDescriptor* d, FieldValue* v, int32_t index, FieldContext context);
    int32_t DrawPath(const ClassDescriptor* d, FieldValue* v, int32_t index, FieldContext context);

private:
    bool m_visible = false;
};

} // namespace PL
