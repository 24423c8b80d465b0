#pragma once
#include <cstdint>

#include "engine/actions/Action.h"
#include "engine/variables/ValueField.h"
#include "engine/core/FourCC.h"

namespace PL {

// Holds its sequence for a number of seconds of the running object's clock.
class WaitAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("ATWT");
    static Object* Factory(int32_t pool);

    void Init() override;
    void Start() override;
    bool WaitsForCompletion() const override { return true; }
    bool IsDone() const override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    float startTime;
    ValueField seconds;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;

private:
    double ClockTime() const;
};

// An author's note in an action list; does nothing when run and never
// reaches a game package.
class NotesAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("NTSA");
    static Object* Factory(int32_t pool);

    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    // The note text object itself.
    Handle<StringObject> Describe() override;

    Handle<StringObject> note;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;
};

// Blocks every object's clicks through a capture owner no object has, or
// lifts one such block again.
class BlockClicksAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("ATBC");
    static constexpr uint64_t kBlocker = 0xDEADBEEF;
    static Object* Factory(int32_t pool);

    void Init() override;
    void Start() override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    uint8_t block; // 1 block, 0 allow

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;
};

} // namespace PL
