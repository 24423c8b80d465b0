#pragma once
#include <cstdint>

#include "engine/actions/Action.h"
#include "engine/core/FourCC.h"

namespace PL {

class ActionSequence;

// Ends the game through the shell's quit hook. Never done: the sequence that
// reaches it stops there for good.
class QuitAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("QUIT");
    static Object* Factory(int32_t pool);

    void Start() override;
    bool WaitsForCompletion() const override { return true; }
    bool IsDone() const override { return false; }
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;
};

// Hands its address, unchanged, to the shell's open-URL hook.
class OpenURLAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("ATOU");
    static Object* Factory(int32_t pool);

    void Init() override;
    void Start() override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    Handle<StringObject> url;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;
};

// Switches the game window between full screen (0) and windowed (1).
class AdjustWindowAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("ATAW");
    static Object* Factory(int32_t pool);

    void Init() override;
    void Start() override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    int32_t windowMode;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;
};

// Shows or hides the mouse cursor.
class SetMouseVisibilityAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("ATHM");
    static Object* Factory(int32_t pool);

    void Init() override;
    void Start() override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    uint8_t visible;

protected:
    // The field holds the inverse: 0 "Show Mouse", 1 "Hide Mouse".
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;
};

// Asks the platform for a video ad, then runs the reward sequence when it was
// fully viewed, the other one otherwise.
class ShowAdAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("ATSA");
    static Object* Factory(int32_t pool);

    void Init() override;
    void Start() override;
    void Update() override;
    bool WaitsForCompletion() const override { return wait || pending; }
    bool IsDone() const override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    // The platform's answer; the user data names the action by object id, so
    // an answer for a destroyed action is dropped.
    static void OnAdFinished(int32_t result, void* userData);
    void SetAdResult(int32_t result);

    Handle<ActionSequence> reward;
    Handle<ActionSequence> otherwise;
    Handle<StringObject> placement;
    uint8_t wait;
    uint8_t pending;
    uint8_t arrived;
    uint8_t result;

protected:
    Handle<ActionSequence>* ChildList(int32_t n) override {
        return n == 0 ? &reward : n == 1 ? &otherwise : nullptr;
    }
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;
};

} // namespace PL
