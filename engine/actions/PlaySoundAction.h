#pragma once
#include <cstdint>

#include "engine/actions/Action.h"
#include "engine/core/FourCC.h"
#include "engine/variables/ValueField.h"

namespace PL {

class SoundAsset;

// Plays a sound as a sound effect (on a free voice or a named channel), as
// music or as a voice line; both of the latter play on the music channel.
class PlaySoundAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("ATPS");
    static Object* Factory(int32_t pool);

    void Init() override;
    // Stops the sound it started, while the voice is still that sound.
    void Shutdown() override;
    void Start() override;
    bool WaitsForCompletion() const override { return wait != 0; }
    bool IsDone() const override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    // True while the voice still plays the sound this action started: a
    // voice is reused once its sound ends.
    bool OwnsVoice() const;

    Handle<SoundAsset> sound;
    int32_t voice;
    uint64_t voiceSerial; // the allocation that started `voice`
    uint8_t wait;
    int32_t playAs; // 0 sound effect, 1 music, 2 voice
    Handle<StringObject> customCategory;
    float crossFade;
    ValueField volume;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;
};

// Fades a playback channel out: the music channel, the voice-over channel or
// a named sound-effect channel.
class StopSoundAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("ATSM");
    static Object* Factory(int32_t pool);

    void Init() override;
    void Start() override;
    bool WaitsForCompletion() const override { return wait != 0; }
    bool IsDone() const override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    uint8_t wait;
    float fade;
    float endTime;
    int32_t stopCategory; // 0 sound effect, 1 music, 2 voice
    Handle<StringObject> customCategory;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;

private:
    double ClockNow() const;
};

// Sets the master volume or one category's volume; a bound volume keeps
// following its variable.
class SetVolumeAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("VOLM");
    static Object* Factory(int32_t pool);

    void Init() override;
    void Start() override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    int32_t type; // 0 master, 1 sound effects, 2 music, 3 voice
    ValueField volume;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;
};

} // namespace PL
