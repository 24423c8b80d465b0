/*
 * Runs a component that tracks one voice of the root's sound manager, and the per-frame pass that
 * drives it. Play records the voice index together with its allocation serial; IsPlaying, Stop,
 * Pause and Resume act on the index only while the manager still reports that serial. The
 * processor updates the manager first, so its playing test sees the state after that update and
 * starts an ended sound again. Field edits and archive reads hand a found sound to SetSound, which
 * stops the old voice and leaves the restart to the next pass.
 */
#include "engine/scene/SoundComponent.h"

#include <cstring>
#include <string>

#include "engine/core/AppRoot.h"
#include "engine/media/AssetDatabase.h"
#include "engine/sound/SoundManager.h"
#include "engine/media/SoundAsset.h"
#include "engine/scene/ComponentChunks.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/ObjectClock.h"
#include "engine/scene/SoundProcessor.h"

namespace PL {

namespace {

constexpr uint32_t kSoundName = FourCC("SNDI");
constexpr uint32_t kVolume = FourCC("VOLM");
constexpr uint32_t kCategory = FourCC("SMPL");
constexpr uint32_t kOldMusicFlag = FourCC("MUSC");
// Music and voice lines share channel 0 and cross-fade over this time.
constexpr float kChannelFade = 0.5f;

const char* const kPlayAs[] = {"Sound Effect", "Music", "Voice"};

// The order fixes the indices used by WriteFields and ReadField: 0 sound, 1 volume, 2 category.
// The index of the chosen "Play as" option is stored as the category unchanged.
const FieldDescriptor kFields[] = {
    MakeField(FourCC("SNDP"), "Sound File", FieldKind::ASSET_REFERENCE),
    MakeField(kVolume, "Volume", FieldKind::FLOAT),
    WithOptions(MakeField(FourCC("SNDM"), "Play as", FieldKind::STRINGLIST), kPlayAs, 3),
};
const ClassDescriptor kDescriptor = {SoundComponent::kTypeCode, "Looping Sound", nullptr, 3, kFields};

Handle<AssetDatabase> DatabaseOf(int32_t pool) {
    Handle<AppRoot> root = GetAppRoot(pool);
    return root.IsValid() ? root->assetDatabase : Handle<AssetDatabase>();
}

} // namespace

void SoundComponent::Init() {
    GameComponent::Init();
    voice = -1;
    voiceSerial = 0;
    category = 0;
    volume = ValueField::Constant(1.0);
}

void SoundComponent::Shutdown() {
    // At tear-down the pool may have no root any more, so this is checked before Stop goes looking
    // for the manager.
    if (HasAppRoot(GetPool())) Stop();
    GameComponent::Shutdown();
}

const ClassDescriptor* SoundComponent::GetClassDescriptor() { return &kDescriptor; }

SoundManager* SoundComponent::Manager() const {
    Handle<AppRoot> root = GetAppRoot(GetPool());
    return root.IsValid() && root->soundManager.IsValid() ? root->soundManager.Get() : nullptr;
}

bool SoundComponent::IsPlaying() const {
    if (voice < 0) return false;
    SoundManager* sm = Manager();
    // The index alone is not enough, because the manager reuses voices. If this component started
    // voice 3 with serial 41 and voice 3 now reports serial 57, the result is false and the other
    // sound is left alone.
    return sm && sm->GetVoiceSerial(voice) == voiceSerial && sm->IsVoicePlaying(voice);
}

void SoundComponent::Stop() {
    // Past this test Manager() is known to be non-null, since IsPlaying needs it. An early return
    // may leave an old index in voice, which IsPlaying keeps rejecting.
    if (!IsPlaying()) return;
    Manager()->StopVoice(voice);
    voice = -1;
}

void SoundComponent::SetSound(const Handle<SoundAsset>& newSound) {
    Stop();
    sound = newSound;
}

void SoundComponent::Play() {
    Stop();
    SoundManager* sm = Manager();
    if (!sound.IsValid() || !sm) return;
    // Must be read before PlayOnChannel. With a last serial of 41, a returned voice with serial 42
    // was allocated by this call, while one at 41 or below was already there.
    const uint64_t before = sm->GetLastSerial();
    int32_t v = -1;
    if (category == kSoundMusic || category == kSoundVoice) {
        v = sm->PlayOnChannel(sound, category, 0, kChannelFade);
        // With no voice free the channel keeps its old voice, which belongs
        // to someone else: not ours.
        if (v >= 0 && sm->GetVoiceSerial(v) <= before) v = -1;
    } else {
        v = sm->AllocateVoice(sound, category);
    }
    voice = v;
    voiceSerial = v >= 0 ? sm->GetVoiceSerial(v) : 0;
    if (v >= 0) sm->SetVoiceVolume(v, volume);
}

void SoundComponent::Pause() {
    if (IsPlaying()) Manager()->PauseVoice(voice);
}

void SoundComponent::Resume() {
    if (IsPlaying()) Manager()->ResumeVoice(voice);
}

void SoundComponent::WriteFields(FieldValue* values) {
    SetFieldText(values[0], sound.IsValid() ? sound->GetName() : nullptr);
    volume.ExportField(values[1], kFields[1]);
    values[2].value.i = category;
}

void SoundComponent::ReadField(int32_t index, const FieldValue& value) {
    switch (index) {
    case 0: {
        // An empty name is looked up too.
        if (!value.value.text) return;
        Handle<AssetDatabase> db = DatabaseOf(GetPool());
        Handle<SoundAsset> found = db.IsValid() ? db->FindOrCreate<SoundAsset>(value.value.text, true)
                                                : Handle<SoundAsset>();
        // A failed lookup keeps the current sound and its voice.
        if (found.IsValid()) SetSound(found);
        break;
    }
    case 1: volume.ImportField(value, kFields[1], GetPool()); break;
    // Only Play reads the category, so a voice already running keeps the old one until the next
    // start.
    case 2: category = value.value.i; break;
    default: break;
    }
}

int32_t SoundComponent::Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t) const {
    const int32_t group = WriteGroupChunk(archive, kTypeCode, parentChunk);
    if (group < 0) return group;
    WriteValueChunk(archive, kVolume, volume, group);
    WriteInt32Chunk(archive, kCategory, category, group);
    // Read takes the name "none" as no sound. The length below includes the terminating NUL.
    const char* name = sound.IsValid() ? sound->GetName() : "none";
    archive->AddChunk(kSoundName, group, name, std::strlen(name) + 1, true);
    return group;
}

void SoundComponent::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid()) return;
    if (archive->FindChild(kVolume, chunk) >= 0) {
        ReadValueChunk(archive, chunk, kVolume, volume, GetPool());
        // The older flag only supplies the default: a flag of 1 without a category chunk gives
        // category 1, while a category chunk overrides it.
        const int32_t music = ReadByteChunk(archive, chunk, kOldMusicFlag, 0) == 1 ? 1 : 0;
        category = ReadInt32Chunk(archive, chunk, kCategory, music);
    } else {
        category = 0;
    }
    const int32_t nameChunk = archive->FindChild(kSoundName, chunk);
    if (nameChunk < 0) return;
    // Bounded by the chunk: a name without its NUL ends with the chunk.
    const std::string name(archive->GetChunkText(nameChunk));
    if (name == "none") return;
    Handle<AssetDatabase> db = DatabaseOf(GetPool());
    if (!db.IsValid()) return;
    Handle<SoundAsset> found = db->FindOrCreate<SoundAsset>(name.c_str(), false);
    if (found.IsValid()) SetSound(found);
}

void SoundProcessor::Process() {
    Handle<AppRoot> root = GetAppRoot(GetPool());
    if (!root.IsValid() || !root->soundManager.IsValid()) return;
    root->soundManager->Update();
    for (const ComponentEntry& e : GetEntries()) {
        if (!e.component.IsValid() || !e.owner.IsValid()) continue;
        SoundComponent* c = static_cast<SoundComponent*>(e.component.Get());
        const bool enabled = e.owner->IsEnabledInHierarchy();
        const bool playing = c->IsPlaying();
        if (enabled && !playing) {
            c->Play();
        } else if (!enabled && playing) {
            c->Stop();
        } else if (enabled && playing) {
            // Only a scale of exactly 0 pauses; 0.25 still resumes. The call is repeated on each
            // pass for a playing voice, and a voice started in this pass meets the test on the
            // next one.
            if (GetObjectClockScale(e.owner) != 0.0f) {
                c->Resume();
            } else {
                c->Pause();
            }
        }
    }
}

} // namespace PL
