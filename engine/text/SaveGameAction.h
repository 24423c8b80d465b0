#pragma once
#include <cstdint>

#include "engine/actions/Action.h"
#include "engine/core/FourCC.h"
#include "engine/variables/ValueField.h"

namespace PL {

// Saves the game into a numbered slot, restores it, reads the slot's meta
// data, or deletes the slot, through the root's save-game manager.
class SaveGameAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("SAVE");
    static Object* Factory(int32_t pool);
    enum Operation : int32_t { kSave = 0, kRestore = 1, kLoadMetaData = 2, kDelete = 3 };

    void Init() override;
    void Start() override;
    void Update() override;
    bool WaitsForCompletion() const override { return wait != 0; }
    bool IsDone() const override { return done != 0; }
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    // The slot field as a slot number (truncated toward zero; NaN and
    // values out of the 32-bit range give -2147483648).
    int32_t SlotNumber() const;

    ValueField slot;
    uint8_t wait;
    uint8_t done;
    int32_t operation;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;
};

// Has the achievement manager report every achievement's progress to the
// platform.
class SyncAchievementsAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("SACH");
    static Object* Factory(int32_t pool);

    void Start() override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    // It has no description: an empty handle.
    Handle<StringObject> Describe() override;
};

// Sets the time scale of one of the project's clocks in the running time
// manager; the project's stored scale is left alone.
class SetClockAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("CLOK");
    static Object* Factory(int32_t pool);

    void Init() override;
    void Start() override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    // Refreshes the clock names from the project of this action's root.
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    uint64_t clock; // the project clock's id; 0 none
    ValueField timeScale;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;
};

} // namespace PL
