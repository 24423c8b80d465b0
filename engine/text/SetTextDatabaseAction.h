#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/actions/Action.h"
#include "engine/core/FourCC.h"
#include "engine/core/GameObjectReference.h"

namespace PL {

class Asset;
class GameObject;

// Switches the current text database, replacing the chain (0) or pushing the
// database on top of it (1); instant.
class SetTextDatabaseAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("ATDB");
    static Object* Factory(int32_t pool);

    void Init() override;
    void Start() override;
    bool WaitsForCompletion() const override { return true; }
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    // Offers the databases of the root's manager.
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    std::string databaseName;
    int32_t setType;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;
};

// Runs a text box page by page: each click on the box, Space or Return
// reveals the rest of the page, turns to the next one, and after the last
// page ends the action. A click-to-continue object is shown while a page
// waits; with block clicks nothing else in the scene gets clicks meanwhile.
class PaginateTextAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("ATPG");
    static constexpr uint32_t kSpaceKey = 44;
    static constexpr uint32_t kReturnKey = 41;
    static constexpr size_t kOldRecordSize = 25;

    static Object* Factory(int32_t pool);

    void Init() override;
    void Shutdown() override;
    void Start() override;
    void Update() override;
    bool WaitsForCompletion() const override { return waitFlag != 0; }
    bool IsDone() const override { return doneFlag != 0; }
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    // Offers the current text database's keys.
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    // Points the references at the objects (none for an empty handle) and
    // sets the flags; the set-text flag and key stay.
    void Setup(const Handle<GameObject>& textBoxObject, const Handle<GameObject>& clickToContinueObject, bool wait,
               bool blockClicks);

    // The click capture held, 0 when none.
    uint64_t GetCaptureKey() const { return m_captured ? m_captureKey : 0; }

    std::string textKey;
    Handle<GameObjectReference> textBox;
    uint8_t waitFlag;
    uint8_t doneFlag;
    Handle<GameObjectReference> clickToContinue;
    uint8_t blockClicks;
    int32_t startFrame;
    uint8_t setText;
    // The voice-over sounds the key's text names, kept loaded while the
    // action exists.
    std::vector<Handle<Asset>> voiceOverSounds;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;

private:
    void ReleaseCapture();
    void ShowClickToContinue(bool show) const;

    uint64_t m_captureKey = 0;
    bool m_captured = false;
    std::string m_shownText;
    std::string m_pendingKey;
};

} // namespace PL
