#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/actions/Action.h"
#include "engine/core/FourCC.h"
#include "engine/variables/ValueField.h"

namespace PL {

class Asset;
class GameObjectReference;

// Shows a text key's text in a text box; with wait, holds its sequence until
// the box has revealed all of it.
class SetTextAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("ATST");
    static constexpr size_t kRecordSize = 16;
    static Object* Factory(int32_t pool);

    void Init() override;
    void Start() override;
    bool WaitsForCompletion() const override { return waitFlag != 0; }
    bool IsDone() const override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    // Offers the current text database's keys for the key field.
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    std::string textKey;
    Handle<GameObjectReference> target;
    uint8_t waitFlag;
    // The voice-over sounds the key's text names, kept loaded while the
    // action exists.
    std::vector<Handle<Asset>> voiceOverSounds;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;

private:
    std::string m_shownText; // what the text field was given last
    std::string m_pendingKey;
};

// "Control Dialog": chooses a choice of a dialog flow's current block, jumps
// to a labelled passage, or starts or pauses the flow; instant.
class DialogAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("DIAL");
    enum Operation : int32_t { kSelectChoice = 0, kJumpToLabel = 1, kStart = 2, kPause = 3 };
    static Object* Factory(int32_t pool);

    void Init() override;
    void Start() override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    int32_t operation;
    ValueField choice; // counted from 0
    Handle<StringObject> label;
    Handle<GameObjectReference> target;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;
};

// The inspector's key and text edit of a text action: a text typed for the
// key already shown is written into the current database; a new key is
// taken only when the database has it.
void ApplyTextKeyEdit(int32_t pool, std::string& key, const std::string& newKey, const std::string& newText);

} // namespace PL
