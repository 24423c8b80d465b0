/*
 * Mixes playing sounds into one stereo float stream, on the audio device's callback or on a thread
 * that keeps time silently. The main thread allocates voices, sets volumes and fades; the mixing
 * side reads their atomics and advances their decoders. The flag `finished` hands a voice over:
 * AllocateVoice clears it last, StopVoice or a mix pass that runs out of data sets it, and Update
 * then releases the voice under the mix lock. Channels are slots holding the index of one voice,
 * or -1. Init has to run before voices are used, and Shutdown before destruction.
 */
#include "engine/sound/SoundManager.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "engine/core/AppRoot.h"
#include "engine/core/Log.h"
#include "engine/core/TimeManager.h"
#include "engine/media/SoundAsset.h"

namespace PL {

namespace {

// Init reads the mode, so a change reaches managers initialised afterwards and leaves an open
// device as it is.
std::atomic<SoundManager::DeviceMode> g_deviceMode{SoundManager::DeviceMode::kDevice};

// Frames the silent clock advances per tick.
constexpr int32_t kClockFrames = 1024;

float Clamp01(double value) {
    if (!(value > 0.0)) return 0.0f; // NaN too
    return value < 1.0 ? static_cast<float>(value) : 1.0f;
}


// Fits EncodeMp3 to the signature of the asset's hook; null bytes are what tells the asset that
// encoding failed.
bool EncodeHook(AppRoot&, SoundAsset& asset, uint8_t*& outBytes, uint64_t& outSize) {
    SoundManager::EncodeMp3(Handle<SoundAsset>(&asset), outBytes, outSize);
    return outBytes != nullptr;
}

} // namespace

void SoundManager::SetDeviceMode(DeviceMode mode) { g_deviceMode = mode; }
SoundManager::DeviceMode SoundManager::GetDeviceMode() { return g_deviceMode; }

// Gains start at zero and Init raises them to 1.0; the array of atomics has no initialiser in the
// class.
SoundManager::SoundManager() {
    for (auto& v : m_categoryVolumes) v.store(0.0f);
    m_masterVolume.store(0.0f);
}

SoundManager::SoundManager(WithoutDevice) : SoundManager() { m_neverOpenDevice = true; }

// Destroying a std::thread that is still joinable ends the program, so Shutdown has to have joined
// the silent clock by now.
SoundManager::~SoundManager() = default;

void SoundManager::Init() {
    for (SoundVoice& v : m_voices) {
        v.finished.store(1);
        v.paused.store(0);
        v.volume.store(1.0f);
        // Update evaluates this field for free voices too, so the volume of a voice not yet
        // allocated drops to 0 at the first Update; AllocateVoice puts the field at 1.0.
        v.volumeField = ValueField::Constant(0.0);
        v.fadeTarget = ValueField::Constant(1.0);
        v.fadeRate = 0.0f;
        v.category.store(0);
    }
    // Two unnamed channels, 0 and 1, exist from the start; the first name given to GetChannel gets
    // index 2.
    m_channels.assign(2, -1);
    for (int c = 0; c < 3; ++c) {
        m_categoryVolumes[c].store(1.0f);
        m_categoryVolumeFields[c] = ValueField::Constant(1.0);
    }
    m_masterVolume.store(1.0f);
    m_masterVolumeField = ValueField::Constant(1.0);
    m_lookupKey = StringObject::Create(GetPool(), "");
    // Room for 2048 stereo frames, 4096 floats, made here because the mix pass must not allocate.
    m_scratch.assign(static_cast<size_t>(kMixFrames) * kChannels, 0.0f);
    SoundAsset::SetEncodeMp3Hook(&EncodeHook);
    // Last, because the callback or the clock may call Mix as soon as it starts and uses what is
    // set up above.
    if (g_deviceMode == DeviceMode::kDevice && !m_neverOpenDevice) OpenDevice();
}

void SoundManager::Shutdown() {
    // This just marks the voices; the loop below closes their decoders, since no further Update
    // has to come.
    StopAll();
    // The callback no longer runs after this, so the voices can go.
    CloseDevice();
    for (SoundVoice& v : m_voices) {
        v.decoder.Close();
        v.sound.Reset();
        v.allocated = false;
    }
}

void SoundManager::OpenDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        m_audioInitialised = true;
        SDL_AudioSpec want;
        SDL_AudioSpec have;
        std::memset(&want, 0, sizeof(want));
        std::memset(&have, 0, sizeof(have));
        want.freq = kRate;
        want.format = AUDIO_F32SYS;
        want.channels = kChannels;
        want.samples = 1024;
        want.callback = &SoundManager::DeviceCallback;
        want.userdata = this;
        // With 0 for the allowed changes SDL converts to the device's own format, so the callback
        // can count on float stereo at kRate.
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        // SDL opens a device paused; this call starts the callback.
        if (m_device != 0) SDL_PauseAudioDevice(m_device, 0);
    }
    if (m_device != 0) return;
    // Without a device the voices still run out in real time, so whatever
    // waits for a sound to end does not wait for ever.
    m_clockStop = false;
    m_clockThread = std::thread([this] { SilentClockLoop(); });
}

// Each step checks its own state, so calling this with nothing open does nothing.
void SoundManager::CloseDevice() {
    if (m_device != 0) SDL_CloseAudioDevice(m_device);
    m_device = 0;
    if (m_clockThread.joinable()) {
        {
            // The flag changes under the lock the clock holds while testing it, so the wake-up
            // cannot slip in between its test and its wait. The lock is let go before the join,
            // because the clock needs it to leave the wait.
            std::lock_guard<std::mutex> lock(m_clockLock);
            m_clockStop = true;
        }
        m_clockWake.notify_all();
        m_clockThread.join();
    }
    // Also undoes a start of the audio subsystem after which no device could be opened.
    if (m_audioInitialised) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_audioInitialised = false;
}

// Stands in for the device: one tick mixes 1024 frames into a buffer nobody hears. At 48 kHz a
// tick lasts 1000000000 * 1024 / 48000 = 21333333 ns.
void SoundManager::SilentClockLoop() {
    std::vector<float> buffer(static_cast<size_t>(kClockFrames) * kChannels);
    const auto period = std::chrono::nanoseconds(1000000000LL * kClockFrames / kRate);
    auto next = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(m_clockLock);
    while (!m_clockStop) {
        // Added to the last due time and not to the present, so a late tick is followed by a
        // sooner one and delays do not add up.
        next += period;
        // True means stop was asked for; false means the tick is due.
        if (m_clockWake.wait_until(lock, next, [this] { return m_clockStop; })) break;
        // The due time has moved on already, so there is no burst of ticks to catch up after a
        // resume.
        if (m_suspended.load(std::memory_order_acquire)) continue;
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        Mix(buffer.data(), kClockFrames);
    }
}

void SoundManager::DeviceCallback(void* user, uint8_t* stream, int len) {
    // SDL hands the buffer over as it was: silence it, then mix.
    std::memset(stream, 0, static_cast<size_t>(len));
    // The length comes in bytes: 8192 bytes at 8 per stereo frame are 1024 frames.
    static_cast<SoundManager*>(user)->Mix(reinterpret_cast<float*>(stream),
                                          len / static_cast<int>(sizeof(float) * kChannels));
}

// The flag halts the silent clock and the pause halts the device. Neither calls Mix then, so the
// voices keep their positions.
void SoundManager::SuspendDevice() {
    m_suspended.store(true, std::memory_order_release);
    if (m_device != 0) SDL_PauseAudioDevice(m_device, 1);
}

void SoundManager::ResumeDevice() {
    m_suspended.store(false, std::memory_order_release);
    if (m_device != 0) SDL_PauseAudioDevice(m_device, 0);
}

float SoundManager::Evaluate(const ValueField& field) const { return static_cast<float>(field.Evaluate(GetPool())); }

int32_t SoundManager::FindFreeVoice() const {
    for (int32_t i = 0; i < kVoiceCount; ++i) {
        if (IsVoiceFree(i)) return i;
    }
    return -1;
}

// Finished alone is not enough: the voice still holds its decoder until Update releases it, so a
// voice stopped in this frame can be taken again after the next Update.
bool SoundManager::IsVoiceFree(int32_t voice) const {
    return ValidVoice(voice) && m_voices[voice].finished.load(std::memory_order_acquire) != 0 &&
           !m_voices[voice].allocated;
}

// Returns the voice's index, or -1 when the sound is empty or unplayable, or when the 32 voices
// are taken. The voice is filled in while `finished` is still 1, so a mix pass running meanwhile
// skips it.
int32_t SoundManager::AllocateVoice(const Handle<SoundAsset>& sound, int32_t category) {
    // A Looping Sound asks again every frame: the version of the file that
    // cannot be played is told once.
    if (!sound.IsValid() || sound->IsUnplayable()) return -1;
    const int32_t index = FindFreeVoice();
    if (index < 0) return -1;
    SoundVoice& v = m_voices[index];
    // The voice takes its own share of the bytes: a reload of the asset
    // cannot free them while it plays.
    if (!v.decoder.Open(sound->GetSharedBytes(), sound->GetSize())) {
        PL_LOG("Sound \"%s\" cannot be played: %s", sound->GetName(), v.decoder.GetError());
        sound->SetUnplayable();
        return -1;
    }
    v.volume.store(1.0f, std::memory_order_relaxed);
    v.volumeField = ValueField::Constant(1.0);
    v.fadeTarget = ValueField::Constant(1.0);
    v.fadeRate = 0.0f;
    // Mix uses the category as an index without a check, so it is brought into range here: 7
    // becomes 2.
    v.category.store(std::clamp(category, 0, 2), std::memory_order_relaxed);
    v.sound = sound;
    v.allocated = true;
    // Counted up before use, so the first allocation gets 1 and 0 stays free for "never
    // allocated". Releasing the voice keeps the number.
    v.serial = ++m_nextSerial;
    // Stored ahead of `finished`, whose release store pairs with the acquire load in Mix: a pass
    // that sees the voice as playing also sees its decoder, volume and category.
    v.paused.store(0, std::memory_order_release);
    // Last: hands the voice to the audio thread.
    v.finished.store(0, std::memory_order_release);
    return index;
}

uint64_t SoundManager::GetVoiceSerial(int32_t voice) const { return ValidVoice(voice) ? m_voices[voice].serial : 0; }

Handle<SoundAsset> SoundManager::GetVoiceSound(int32_t voice) const {
    return ValidVoice(voice) ? m_voices[voice].sound : Handle<SoundAsset>();
}

bool SoundManager::IsVoicePlaying(int32_t voice) const {
    return ValidVoice(voice) && m_voices[voice].finished.load(std::memory_order_acquire) == 0;
}

bool SoundManager::IsVoicePaused(int32_t voice) const {
    return ValidVoice(voice) && m_voices[voice].paused.load(std::memory_order_acquire) != 0;
}

// Marks the voice as done and empties its channel at once; the decoder and the sound stay until
// Update releases them. A pass already mixing the voice may still finish its buffer.
void SoundManager::StopVoice(int32_t voice) {
    if (!ValidVoice(voice)) return;
    m_voices[voice].finished.store(1, std::memory_order_release);
    m_voices[voice].paused.store(0, std::memory_order_release);
    // PlayOnChannel puts a newly allocated voice into one slot, so a voice sits in at most one
    // channel and the first match is enough.
    auto it = std::find(m_channels.begin(), m_channels.end(), voice);
    if (it != m_channels.end()) *it = -1;
}

void SoundManager::StopAll() {
    for (int32_t i = 0; i < kVoiceCount; ++i) StopVoice(i);
}

// Mix skips a paused voice, so its decoder stays where it is, but Update goes on stepping its
// fade.
void SoundManager::PauseVoice(int32_t voice) {
    if (ValidVoice(voice)) m_voices[voice].paused.store(1, std::memory_order_release);
}

void SoundManager::ResumeVoice(int32_t voice) {
    if (ValidVoice(voice)) m_voices[voice].paused.store(0, std::memory_order_release);
}

// The present value reaches the mixer at once; the kept field is evaluated again in Update, so a
// value that changes later is followed.
void SoundManager::SetMasterVolume(const ValueField& field) {
    m_masterVolume.store(Clamp01(Evaluate(field)), std::memory_order_relaxed);
    m_masterVolumeField = field;
}

void SoundManager::SetCategoryVolume(int32_t category, const ValueField& field) {
    if (category < 0 || category > 2) return;
    m_categoryVolumes[category].store(Clamp01(Evaluate(field)), std::memory_order_relaxed);
    m_categoryVolumeFields[category] = field;
}

// The fade target takes the field as well, so a running fade finds itself at its target at the
// next Update and ends.
void SoundManager::SetVoiceVolume(int32_t voice, const ValueField& field) {
    if (!ValidVoice(voice)) return;
    SoundVoice& v = m_voices[voice];
    v.volume.store(Clamp01(Evaluate(field)), std::memory_order_relaxed);
    v.volumeField = field;
    v.fadeTarget = field;
}

// Changes where a fade is heading but not its rate. PlayOnChannel also reads this target as the
// level for the sound that replaces this one.
void SoundManager::SetVoiceFadeTarget(int32_t voice, const ValueField& field) {
    if (ValidVoice(voice)) m_voices[voice].fadeTarget = field;
}

// Turns the distance and the time into a rate that Update applies: from 0.2 to 1.0 in 4 seconds is
// 0.2 per second. Negative or NaN seconds are ignored.
void SoundManager::FadeVoice(int32_t voice, const ValueField& target, float seconds) {
    if (!ValidVoice(voice) || !(seconds >= 0.0f)) return;
    SoundVoice& v = m_voices[voice];
    const float t = Clamp01(Evaluate(target));
    // Jumps straight to the target, which also keeps the division below away from zero.
    if (seconds == 0.0f) {
        v.volume.store(t, std::memory_order_relaxed);
        v.volumeField = target;
        v.fadeTarget = target;
        v.fadeRate = 0.0f;
        return;
    }
    const float c = Evaluate(v.volumeField);
    if (std::fabs(c - t) > 0.0f) {
        v.fadeTarget = target;
        v.fadeRate = std::fabs(c - t) / seconds;
    }
}

// Both voices must be playing and differ. Nothing here stops `from`: once faded out it runs on
// silently until its data ends.
void SoundManager::CrossFade(int32_t from, int32_t to, const ValueField& target, float seconds) {
    if (from == to || !IsVoicePlaying(from) || !IsVoicePlaying(to)) return;
    FadeVoice(from, ValueField::Constant(0.0), seconds);
    FadeVoice(to, target, seconds);
}

float SoundManager::GetCategoryVolume(int32_t category) const {
    return category >= 0 && category <= 2 ? m_categoryVolumes[category].load(std::memory_order_relaxed) : 0.0f;
}

float SoundManager::GetVoiceVolume(int32_t voice) const {
    return ValidVoice(voice) ? m_voices[voice].volume.load(std::memory_order_relaxed) : 0.0f;
}

float SoundManager::GetVoiceFadeRate(int32_t voice) const { return ValidVoice(voice) ? m_voices[voice].fadeRate : 0.0f; }

// A reference has to refer to something, so an index out of range yields the field of voice 0.
const ValueField& SoundManager::GetVoiceVolumeField(int32_t voice) const {
    return m_voices[ValidVoice(voice) ? voice : 0].volumeField;
}

// Finds the channel of this name or adds an empty one; a null name counts as "". The shared key
// string saves making a new one for a lookup.
int32_t SoundManager::GetChannel(const char* name) {
    m_lookupKey->Set(name ? name : "");
    auto it = m_channelNames.find(m_lookupKey);
    if (it != m_channelNames.end()) return it->second;
    m_channels.push_back(-1);
    const int32_t index = static_cast<int32_t>(m_channels.size()) - 1;
    // The map gets a string of its own: the lookup key is overwritten by the next call, which
    // would change a stored key and break the map's order.
    m_channelNames.emplace(StringObject::Create(GetPool(), name ? name : ""), index);
    return index;
}

int32_t SoundManager::GetChannelVoice(int32_t channel) const {
    return channel >= 0 && channel < GetChannelCount() ? m_channels[static_cast<size_t>(channel)] : -1;
}

// Returns the voice the channel holds afterwards. If no voice can be allocated, an occupied
// channel keeps its old voice and returns that one, while an empty channel returns -1.
int32_t SoundManager::PlayOnChannel(const Handle<SoundAsset>& sound, int32_t category, int32_t channel,
                                    float seconds) {
    if (channel < 0 || channel >= GetChannelCount()) return -1;
    int32_t& slot = m_channels[static_cast<size_t>(channel)];
    const int32_t old = slot;
    if (old < 0) {
        const int32_t voice = AllocateVoice(sound, category);
        slot = voice;
        // A new voice already stands at 1.0: it plays at full volume at once.
        if (voice >= 0) FadeVoice(voice, ValueField::Constant(1.0), seconds);
    } else {
        const int32_t voice = AllocateVoice(sound, category);
        if (voice >= 0) {
            // The new sound takes the level the old one was heading for, not its momentary volume.
            // It has to be a copy: CrossFade first sets the old voice's fadeTarget to 0, and a
            // reference would then hand 0 to the new voice.
            const ValueField target = m_voices[old].fadeTarget;
            CrossFade(old, voice, target, seconds);
            m_channels[static_cast<size_t>(channel)] = voice;
        }
    }
    return m_channels[static_cast<size_t>(channel)];
}

void SoundManager::StopChannel(int32_t channel, float seconds) {
    const int32_t voice = GetChannelVoice(channel);
    if (voice < 0) return;
    // The voice plays on silently until its data ends.
    FadeVoice(voice, ValueField::Constant(0.0), seconds);
    // The channel is free at once, so another sound can start on it while this one fades out.
    m_channels[static_cast<size_t>(channel)] = -1;
}

void SoundManager::ReleaseVoice(int32_t voice) {
    SoundVoice& v = m_voices[voice];
    // Declared outside the locked block so that the voice's hold on the asset is dropped after the
    // lock, and a mix pass does not wait while an asset is freed.
    Handle<SoundAsset> sound;
    {
        // Waits for a pass that may still be mixing this voice.
        std::lock_guard<std::mutex> lock(m_mixLock);
        // StopVoice has already emptied the channel; this is for a voice whose data ran out.
        auto it = std::find(m_channels.begin(), m_channels.end(), voice);
        if (it != m_channels.end()) *it = -1;
        v.decoder.Close();
        v.allocated = false;
        sound = std::move(v.sound);
    }
    v.sound = Handle<SoundAsset>();
}

void SoundManager::Update() {
    // Stays 0 without a time manager: volumes are still refreshed but fades stand still.
    float delta = 0.0f;
    Handle<AppRoot> root = GetAppRoot(GetPool());
    if (root.IsValid() && root->timeManager.IsValid()) delta = root->timeManager->GetFrameDelta();
    for (int32_t i = 0; i < kVoiceCount; ++i) {
        SoundVoice& v = m_voices[i];
        v.volume.store(Clamp01(Evaluate(v.volumeField)), std::memory_order_relaxed);
        const bool finished = v.finished.load(std::memory_order_acquire) != 0;
        // From here on the voice counts as free and the next AllocateVoice may take it.
        if (finished && v.allocated) {
            ReleaseVoice(i);
        } else if (!finished && v.fadeRate > 0.0f) {
            const float t = Clamp01(Evaluate(v.fadeTarget));
            float value = v.volume.load(std::memory_order_relaxed);
            // At a rate of 0.2 and a frame of 0.5 s the step is 0.1. From 0.95 towards 1.0 that
            // gives 1.05, which is cut back to 1.0, and the fade ends.
            const float step = v.fadeRate * delta;
            if (value > t) {
                value -= step;
                if (value < t) value = t;
            } else if (value < t) {
                value += step;
                if (value > t) value = t;
            }
            if (std::fabs(value - t) < 1e-5f) {
                value = t;
                v.fadeRate = 0.0f;
            }
            v.volume.store(value, std::memory_order_relaxed);
            // The next Update starts from this field again, so without writing the level back the
            // fade would take its first step over and over.
            v.volumeField.SetValue(GetPool(), value);
        }
    }
    for (int c = 0; c < 3; ++c)
        m_categoryVolumes[c].store(Clamp01(Evaluate(m_categoryVolumeFields[c])), std::memory_order_relaxed);
    m_masterVolume.store(Clamp01(Evaluate(m_masterVolumeField)), std::memory_order_relaxed);
}

// Decodes in steps of at most 2048 frames, so 5000 frames take 2048, 2048 and 904. Returns the
// frames added; fewer than asked means the sound has ended.
int64_t SoundManager::MixVoice(SoundVoice& voice, float* out, int32_t frames, float gain) {
    int64_t mixed = 0;
    while (mixed < frames) {
        const int64_t want = std::min<int64_t>(frames - mixed, kMixFrames);
        const int64_t got = voice.decoder.Read(m_scratch.data(), want);
        if (got <= 0) break;
        float* dst = out + mixed * kChannels;
        const float* src = m_scratch.data();
        // Clamped after each voice is added, so 0.8 + 0.5 leaves 1.0 in the buffer for the next
        // voice to add to.
        for (int64_t s = 0; s < got * kChannels; ++s) dst[s] = std::clamp(dst[s] + src[s] * gain, -1.0f, 1.0f);
        mixed += got;
        if (got < want) break;
    }
    return mixed;
}

// Runs on the audio or clock thread, or on the caller's when there is neither. The lock keeps
// ReleaseVoice from closing a decoder that is being read here.
void SoundManager::Mix(float* out, int32_t frames) {
    if (!out || frames <= 0) return;
    std::lock_guard<std::mutex> lock(m_mixLock);
    const float master = m_masterVolume.load(std::memory_order_relaxed);
    for (SoundVoice& v : m_voices) {
        if (v.finished.load(std::memory_order_acquire) != 0) continue;
        if (v.paused.load(std::memory_order_acquire) != 0) continue;
        const int32_t category = v.category.load(std::memory_order_relaxed);
        // The three gains multiply: a voice at 0.5 in a category at 0.8 under a master of 1.0 is
        // mixed at 0.4.
        const float gain = v.volume.load(std::memory_order_relaxed) *
                           m_categoryVolumes[category].load(std::memory_order_relaxed) * master;
        // A sound that ends exactly with this buffer is marked in the next pass, when it yields no
        // frames.
        if (MixVoice(v, out, frames, gain) < frames) v.finished.store(1, std::memory_order_release);
    }
}

void SoundManager::EncodeMp3(const Handle<SoundAsset>& sound, uint8_t*& outBytes, uint64_t& outSize) {
    // Cleared first, so the early returns below leave null and 0.
    outBytes = nullptr;
    outSize = 0;
    if (!sound.IsValid()) return;
    std::vector<int16_t> pcm;
    std::string error;
    if (!DecodeToInt16(sound->GetSharedBytes(), sound->GetSize(), pcm, &error)) {
        PL_LOG("Sound \"%s\" cannot be exported: %s", sound->GetName(), error.c_str());
        return;
    }
    // The samples are interleaved, so 96000 of them are 48000 frames.
    const Mp3Result mp3 = EncodeMp3Stereo48k(pcm.data(), static_cast<int64_t>(pcm.size() / kChannels));
    outBytes = mp3.bytes;
    outSize = mp3.size;
}

} // namespace PL
