#pragma once
#include <cstdint>

#include "engine/actions/Action.h"
#include "engine/actions/ClickCaptureHold.h"
#include "engine/core/FourCC.h"

namespace PL {

// Holds its sequence until the next click, optionally claiming the clicks
// for its own object meanwhile.
class WaitForClickAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("ATWC");
    static Object* Factory(int32_t pool);

    void Init() override;
    void Shutdown() override;
    void Start() override;
    bool WaitsForCompletion() const override { return true; }
    bool IsDone() const override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    // No text.
    Handle<StringObject> Describe() override { return Handle<StringObject>(); }
    bool HoldsCapture() const { return m_capture.IsHeld(); }

    uint8_t blockClicks;
    uint32_t startFrame;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;

private:
    mutable ClickCaptureHold m_capture;
};

// Tests a key or a virtual button once and runs its child when the test
// holds; a press is used by the first check of the frame only.
class CheckKeyAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("ATCK");
    static constexpr int32_t kDefaultKey = 44; // Space
    static constexpr int32_t kLastKey = 60;
    static constexpr size_t kOldRecordSize = 9;
    static Object* Factory(int32_t pool);

    void Init() override;
    void Start() override;
    bool WaitsForCompletion() const override { return true; }
    bool IsDone() const override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    // Offers the root's virtual buttons, in its order, as the button options.
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    // Whether the key or button test holds now (nothing is consumed).
    bool Test() const;

    Handle<ActionSequence> child;
    int32_t key;
    int32_t method; // 0 pressed, 1 triggered, 2 released
    uint8_t waitFlag;
    int32_t source; // 0 keyboard, else virtual button
    uint64_t buttonId;

protected:
    Handle<ActionSequence>* ChildList(int32_t n) override { return n == 0 ? &child : nullptr; }
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;
};

} // namespace PL
