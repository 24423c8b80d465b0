#pragma once
#include <cstdint>

#include "engine/actions/Action.h"
#include "engine/actions/ListReference.h"
#include "engine/core/FourCC.h"
#include "engine/variables/ValueField.h"

namespace PL {

// Runs its child sequence a number of times, one run after the other.
class RepeatAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("ATRP");
    static Object* Factory(int32_t pool);

    void Init() override;
    void Start() override;
    void Update() override;
    bool WaitsForCompletion() const override { return true; }
    bool IsDone() const override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    // The count now; NaN counts as 0, so such a repeat runs once and ends.
    double CurrentCount() const;

    Handle<ActionSequence> child;
    ValueField count;
    uint8_t waitFlag;
    int32_t runs; // runs finished since Start

protected:
    Handle<ActionSequence>* ChildList(int32_t n) override { return n == 0 ? &child : nullptr; }
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;
};

// Runs its child sequence once per row of a list, all within Start, with the
// row number (from 1) stored in a variable before each run.
class RepeatForEachAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("ATRL");
    static Object* Factory(int32_t pool);

    void Init() override;
    void Start() override;
    bool WaitsForCompletion() const override { return true; }
    bool IsDone() const override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    Handle<ActionSequence> child;
    ListReference list;
    ValueField rowVariable;
    uint8_t waitFlag;

protected:
    Handle<ActionSequence>* ChildList(int32_t n) override { return n == 0 ? &child : nullptr; }
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;
};

} // namespace PL
