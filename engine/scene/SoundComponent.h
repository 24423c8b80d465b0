#pragma once
#include <cstdint>

#include "engine/variables/ValueField.h"
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

class SoundAsset;
class SoundManager;

// "Looping Sound": plays its sound for as long as its object is enabled,
// restarting it whenever it ends and pausing it while the object's clock
// stands still.
class SoundComponent : public ComponentOf<SoundComponent> {
public:
    static constexpr uint32_t kTypeCode = FourCC("SNDC");

    void Init() override;
    void Shutdown() override;
    static const ClassDescriptor* GetClassDescriptor();
    int32_t Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;

    // True only while the voice it started still plays its sound: a voice
    // that has since been given to another sound is not its own.
    bool IsPlaying() const;
    void Stop();
    void SetSound(const Handle<SoundAsset>& newSound);
    void Play();
    void Pause();
    void Resume();

    Handle<SoundAsset> sound;
    int32_t voice;
    ValueField volume;
    int32_t category;
    // Allocation number of the voice when this component started it.
    uint64_t voiceSerial;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;

private:
    SoundManager* Manager() const;
};

} // namespace PL
