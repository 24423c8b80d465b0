#pragma once
#include <cstdint>
#include <memory>

#include "engine/actions/Action.h"
#include "engine/actions/ExpressionBinding.h"
#include "engine/variables/ValueField.h"
#include "engine/core/FourCC.h"

namespace PL {

// Evaluates an expression over the game's variables and stores the result
// in the target variable.
class SetVariableAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("ATSV");
    static Object* Factory(int32_t pool);

    void Init() override;
    void Shutdown() override;
    void Start() override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;
    bool SetFields(const FieldValue* values) override;

    // Binds for the owner of the context on top of the monitor's stack (none
    // without one) and compiles; returns the error position, 0 on success.
    int32_t Compile();
    bool IsCompiled() const { return m_compiled != nullptr; }

    ValueField target;
    Handle<StringObject> expression;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;

private:
    std::unique_ptr<Expression> m_compiled;
    ExpressionBindings m_bindings;
    ExpressionBindingStamp m_stamp;
    // The context the expression was compiled in.
    uint64_t m_compiledOwner;
    uint64_t m_compiledClock;
};

} // namespace PL
