/*
 * Runs an expression and stores its result through a ValueField, keeping the compiled form between
 * runs. Compile binds variables for the owner in the current action context and records the
 * context's ids and a stamp of the bindings; Start compares both and compiles again when either no
 * longer fits. Read drops the compiled form and SetFields rebuilds it, so a changed text is not
 * run with an old tree.
 */
#include "engine/actions/SetVariableAction.h"

#include "engine/actions/ActionMonitor.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace PL {

namespace {

const FieldDescriptor kFields[] = {
    {FourCC("SVTV"), "Target Variable", FieldKind::FLOAT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("SVEP"), "Expression", FieldKind::STRING, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};
const ClassDescriptor kDescriptor = {SetVariableAction::kTypeCode, "Set Variable Action",
                                     "Evaluates a mathematical expression and stores the result in a variable.", 2,
                                     kFields};
const ActionClassInfo kInfo = {1, &kDescriptor};

// In a save the expression sits under this tag, not under the SVEP tag of its field row; the
// target has no child chunk, as it fills the action's own body.
constexpr uint32_t kExpressionTag = FourCC("SVEI");

} // namespace

Object* SetVariableAction::Factory(int32_t pool) { return CreateByIdiom<SetVariableAction>(pool); }

void SetVariableAction::Init() {
    target = ValueField();
    expression = StringObject::Create(GetPool(), "");
    m_compiledOwner = 0;
    m_compiledClock = 0;
    Action::Init();
}

void SetVariableAction::Shutdown() {
    // The tree goes before the bindings it was compiled with.
    m_compiled.reset();
    m_bindings.clear();
    Action::Shutdown();
}

int32_t SetVariableAction::Compile() {
    // Zero ids stand for no context, and Start derives the same zeros without one, so a tree
    // compiled outside a context is reused there.
    m_compiledOwner = 0;
    m_compiledClock = 0;
    Handle<GameObject> owner;
    if (const ActionContext* context = GetContext()) {
        m_compiledOwner = context->ownerId;
        m_compiledClock = context->clockId;
        if (context->ownerId != 0) {
            Handle<Scene> scene = GetCurrentScene(GetPool());
            // When the id finds no object the handle stays empty, and the binding is made without
            // an owner.
            if (scene.IsValid()) owner = scene->FindObjectById(context->ownerId);
        }
    }
    // Binding comes first, because compiling takes the bindings; it also fills the stamp that
    // Start checks.
    BindExpressionVariables(m_bindings, owner, GetPool(), &m_stamp);
    return CompileExpression(expression, &m_compiled, m_bindings);
}

void SetVariableAction::Start() {
    const ActionContext* context = GetContext();
    const uint64_t owner = context ? context->ownerId : 0;
    const uint64_t clock = context ? context->clockId : 0;
    // The compiled tree points into variable records and clocks: compile
    // again when it was made for another context or what it points at moved.
    if (!m_compiled || owner != m_compiledOwner || clock != m_compiledClock ||
        !IsExpressionBindingCurrent(m_stamp, GetPool())) {
        Compile();
    }
    // With no compiled tree the target keeps its value, and the next Start tries to compile again.
    if (m_compiled) target.SetValue(GetPool(), m_compiled->Evaluate());
}

void SetVariableAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    if (!archive.IsValid()) return;
    uint8_t packed[ValueField::kPackedSize];
    target.Pack(packed);
    const int32_t chunk = archive->AddChunk(kTypeCode, parentChunk, packed, sizeof packed, true);
    // An empty expression gets no child chunk; Read then leaves the text it already has, which is
    // empty after Init.
    if (chunk >= 0 && expression.IsValid() && expression->Length() > 0)
        WriteStringChunk(archive, kExpressionTag, expression, chunk);
}

void SetVariableAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid()) return;
    uint8_t packed[ValueField::kPackedSize];
    // A missing or short body ends the read before the target, text or compiled tree is touched.
    if (!archive->ReadChunkFixed(chunk, packed, sizeof packed)) return;
    target.Unpack(packed, sizeof packed, GetPool());
    const int32_t text = archive->FindChild(kExpressionTag, chunk);
    if (text >= 0) {
        if (!expression.IsValid()) expression = StringObject::Create(GetPool(), "");
        expression->SetString(std::string(archive->GetChunkText(text)));
    }
    // Start cannot see a text change from the context ids or the stamp, so the old tree has to go
    // here.
    m_compiled.reset();
}

const ActionClassInfo* SetVariableAction::GetActionClassInfo() const { return &kInfo; }

Handle<StringObject> SetVariableAction::Describe() {
    const char* name = target.GetVariableName(GetPool());
    // There is no name when the target is a constant or its variable's database is not found; the
    // description is then empty.
    if (!name) return SetDescription("%s", "");
    return SetDescription("'%s' = %s", name, expression.IsValid() ? expression->CStr() : "");
}

bool SetVariableAction::SetFields(const FieldValue* values) {
    if (!Action::SetFields(values)) return false;
    // ReadField changes the text but not the compiled tree, so the tree is rebuilt here. The error
    // position is not passed on: an expression that fails to compile still returns true.
    Compile();
    return true;
}

void SetVariableAction::WriteFields(FieldValue* values) {
    target.ExportField(values[0], kFields[0]);
    values[0].constantOnly = 2; // variable only
    values[1].valueIsText = 1;
    SetFieldText(values[1], expression.IsValid() ? expression->CStr() : "");
}

void SetVariableAction::ReadField(int32_t index, const FieldValue& value) {
    if (index == 0) {
        target.ImportField(value, kFields[0], GetPool());
    } else if (index == 1) {
        if (!expression.IsValid()) expression = StringObject::Create(GetPool(), "");
        expression->Set(FieldText(value));
    }
}

} // namespace PL
