#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/variables/ValueField.h"
#include "engine/core/Handle.h"
#include "engine/core/StringObject.h"
#include "engine/media/SoundDecoder.h"

namespace PL {

class SoundAsset;

// Index into the three category volumes ("Play as").
enum SoundCategory : int32_t { kSoundEffect = 0, kSoundMusic = 1, kSoundVoice = 2 };

// One voice of the mixer. The audio thread reads the flags, volume and
// category and advances the decoder; everything else is the main thread's.
struct SoundVoice {
    Handle<SoundAsset> sound;
    SoundDecoder decoder;
    std::atomic<uint8_t> finished{1};
    std::atomic<uint8_t> paused{0};
    ValueField volumeField;
    std::atomic<float> volume{1.0f};
    ValueField fadeTarget;
    float fadeRate = 0.0f;
    std::atomic<int32_t> category{0};
    // Main thread only: the voice holds a decoder that Update has to release.
    bool allocated = false;
    // Number of the allocation that holds the voice (0: never allocated).
    uint64_t serial = 0;
};

// The program's mixer: 32 voices of float stereo at 48 kHz, mixed in the audio
// device's callback; starting, stopping, volumes, fades and channels run on
// the main thread, stepped once per frame by Update.
class SoundManager : public Object {
public:
    static constexpr int32_t kVoiceCount = 32;
    static constexpr int32_t kRate = SoundDecoder::kRate;
    static constexpr int32_t kChannels = SoundDecoder::kChannels;
    // Frames a voice decodes per step of a mix pass.
    static constexpr int32_t kMixFrames = 2048;

    // How managers created from now on reach the sound output.
    enum class DeviceMode {
        kDevice,  // the default audio device; without one, a silent clock
        kNone,    // no device and no clock: the caller mixes with Mix
    };
    static void SetDeviceMode(DeviceMode mode);
    static DeviceMode GetDeviceMode();

    // A manager that never opens a device, whatever the process-wide mode
    // says: one that only encodes, such as a package export's.
    struct WithoutDevice {};

    SoundManager();
    explicit SoundManager(WithoutDevice);
    ~SoundManager() override;
    void Init() override;
    void Shutdown() override;

    // True when the audio device plays the mix; false when a silent clock
    // advances the voices, or nothing does (DeviceMode::kNone).
    bool HasDevice() const { return m_device != 0; }
    bool HasSilentClock() const { return m_clockThread.joinable(); }
    void SuspendDevice();
    void ResumeDevice();
    bool IsSuspended() const { return m_suspended.load(std::memory_order_acquire); }

    int32_t AllocateVoice(const Handle<SoundAsset>& sound, int32_t category);
    // The allocation number of the voice's current sound; a holder that kept
    // another number no longer owns the voice.
    uint64_t GetVoiceSerial(int32_t voice) const;
    // The sound the voice plays; empty for a free voice.
    Handle<SoundAsset> GetVoiceSound(int32_t voice) const;
    // Number of the latest allocation; a voice whose number is higher was
    // allocated after this was read.
    uint64_t GetLastSerial() const { return m_nextSerial; }
    bool IsVoicePlaying(int32_t voice) const;
    bool IsVoicePaused(int32_t voice) const;
    // Finished and released by Update.
    bool IsVoiceFree(int32_t voice) const;
    void StopVoice(int32_t voice);
    void StopAll();
    void PauseVoice(int32_t voice);
    void ResumeVoice(int32_t voice);

    void SetMasterVolume(const ValueField& field);
    void SetCategoryVolume(int32_t category, const ValueField& field);
    void SetVoiceVolume(int32_t voice, const ValueField& field);
    void SetVoiceFadeTarget(int32_t voice, const ValueField& field);
    void FadeVoice(int32_t voice, const ValueField& target, float seconds);
    void CrossFade(int32_t from, int32_t to, const ValueField& target, float seconds);
    float GetMasterVolume() const { return m_masterVolume.load(std::memory_order_relaxed); }
    float GetCategoryVolume(int32_t category) const;
    float GetVoiceVolume(int32_t voice) const;
    float GetVoiceFadeRate(int32_t voice) const;
    const ValueField& GetVoiceVolumeField(int32_t voice) const;

    int32_t GetChannel(const char* name);
    int32_t PlayOnChannel(const Handle<SoundAsset>& sound, int32_t category, int32_t channel, float seconds);
    void StopChannel(int32_t channel, float seconds);
    int32_t GetChannelVoice(int32_t channel) const;
    int32_t GetChannelCount() const { return static_cast<int32_t>(m_channels.size()); }

    // Main thread, once per frame: volumes, fades, release of finished voices.
    void Update();

    // Adds `frames` stereo frames of every playing voice into out (which the
    // caller has silenced). The device callback calls it; so do tests and
    // offline renders when the manager has no device. Allocates nothing.
    void Mix(float* out, int32_t frames);

    // The sound re-encoded as MP3 (16-bit stereo, 48 kHz, 128 kbit/s) in a new
    // byte array for the caller; null and 0 when no decoder takes the bytes.
    static void EncodeMp3(const Handle<SoundAsset>& sound, uint8_t*& outBytes, uint64_t& outSize);

private:
    struct TextLess {
        bool operator()(const Handle<StringObject>& a, const Handle<StringObject>& b) const {
            return a->Str() < b->Str();
        }
    };

    int32_t FindFreeVoice() const;
    bool ValidVoice(int32_t voice) const { return voice >= 0 && voice < kVoiceCount; }
    float Evaluate(const ValueField& field) const;
    void ReleaseVoice(int32_t voice);
    int64_t MixVoice(SoundVoice& voice, float* out, int32_t frames, float gain);
    void OpenDevice();
    void CloseDevice();
    void SilentClockLoop();
    static void DeviceCallback(void* user, uint8_t* stream, int len);

    std::array<SoundVoice, kVoiceCount> m_voices;
    uint32_t m_device = 0;
    bool m_neverOpenDevice = false;
    bool m_audioInitialised = false;
    std::vector<int32_t> m_channels;
    std::map<Handle<StringObject>, int32_t, TextLess> m_channelNames;
    std::atomic<float> m_categoryVolumes[3];
    std::atomic<float> m_masterVolume{1.0f};
    Handle<StringObject> m_lookupKey;
    ValueField m_masterVolumeField;
    ValueField m_categoryVolumeFields[3];
    uint64_t m_nextSerial = 0;

    // Held by each mix pass, and by the main thread while it releases a
    // voice, so no voice is released under a running pass.
    std::mutex m_mixLock;
    std::vector<float> m_scratch; // one voice's decoded step

    // Advances the voices in real time when no device plays them.
    std::thread m_clockThread;
    std::mutex m_clockLock;
    std::condition_variable m_clockWake;
    bool m_clockStop = false;
    std::atomic<bool> m_suspended{false};
};

} // namespace PL
