#pragma once
#include <cstdint>

#include "engine/actions/Action.h"
#include "engine/core/FourCC.h"
#include "engine/variables/ValueField.h"

namespace PL {

class ActionSequence;

// The comparison both variable checks use: a and b in single precision,
// Equal within 1e-5; methods 0 Equal, 1 Not Equal, 2 Greater Than, 3 Less
// Than, 4 Greater Than or Equal To, 5 Less Than or Equal To. Any other method
// never holds; with a NaN only Not Equal holds.
bool CompareNumbers(double a, double b, int32_t method);
constexpr int32_t kCompareMethodCount = 6;
// The method's option name; "???" outside the table.
const char* CompareMethodName(int32_t method);

// Runs one of two child sequences by comparing a number with a value once.
class CheckVariableAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("ATCV");
    static constexpr size_t kRecordSize = 48;
    static Object* Factory(int32_t pool);

    void Init() override;
    void Start() override;
    bool WaitsForCompletion() const override { return true; }
    bool IsDone() const override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    Handle<ActionSequence> matchSequence;
    Handle<ActionSequence> noMatchSequence;
    ValueField variable;
    int32_t method;
    ValueField value;
    uint8_t waitFlag;

protected:
    Handle<ActionSequence>* ChildList(int32_t n) override {
        return n == 0 ? &matchSequence : n == 1 ? &noMatchSequence : nullptr;
    }
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;
};

// Holds its sequence until the comparison holds.
class WaitForVariableAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("ATWV");
    static constexpr size_t kRecordSize = 40;
    static Object* Factory(int32_t pool);

    void Init() override;
    // A method outside the table ends the wait at once: it could never hold.
    void Start() override;
    bool WaitsForCompletion() const override { return true; }
    bool IsDone() const override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    ValueField variable;
    ValueField value;
    int32_t method;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;

private:
    bool m_methodOutOfRange = false;
};

} // namespace PL
