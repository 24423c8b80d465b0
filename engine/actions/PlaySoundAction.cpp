/*
 * Implements three actions: one starts a sound, one fades a playback channel out, and one sets a
 * volume. Their Start methods reach the pool's SoundManager through SoundOf and make no sound call
 * when there is none. The playing action keeps a voice index together with that voice's serial,
 * and its IsDone and Shutdown go through OwnsVoice so that a reused voice is left alone. Settings
 * travel two ways: Write and Read use archive chunks, while WriteFields and ReadField use slots
 * whose numbers are positions in the static descriptor tables.
 */
#include "engine/actions/PlaySoundAction.h"

#include <string>

#include "engine/actions/ActionHelpers.h"
#include "engine/actions/ComponentSequences.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/SoundAsset.h"
#include "engine/sound/SoundManager.h"

namespace PL {

namespace {

constexpr uint32_t kWaitTag = FourCC("WAIT");
constexpr uint32_t kModeTag = FourCC("SNDM");
// The position in this list is the value held in playAs and stopCategory and stored in the
// archive, and the Start methods compare it by number. Reordering the names would change what
// existing data means.
const char* const kCategories[] = {"Sound Effect", "Music", "Voice"};
// Holds 0, the position of "Sound Effect" in kCategories. The fields that name kModeTag together
// with this list are the ones Start uses just for sound effects.
const int32_t kShowForEffects[] = {0};

// Slot numbers in PlaySoundAction::WriteFields and ReadField are positions in this array, from 0
// for the wait flag to 5 for the volume. Inserting or moving an entry means changing both methods
// and the count of 6 in kPlayDescriptor.
const FieldDescriptor kPlayFields[] = {
    {kWaitTag, nullptr, FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("SNDA"), "Sound to play", FieldKind::ASSET_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kModeTag, "Play as", FieldKind::STRINGLIST, kCategories, 3, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("SNCC"), "Custom category name", FieldKind::STRING, nullptr, 0, kModeTag, kShowForEffects, 1, 0, 0.0f,
     0.0f, 0.0f},
    {FourCC("SNCF"), "Cross fade duration", FieldKind::FLOAT, nullptr, 0, kModeTag, kShowForEffects, 1, 0, 0.0f, 0.0f,
     0.0f},
    {FourCC("SNVL"), "Volume", FieldKind::FLOAT, nullptr, 0, kModeTag, kShowForEffects, 1, 0, 0.0f, 1.0f, 0.01f},
};
const ClassDescriptor kPlayDescriptor = {PlaySoundAction::kTypeCode, "Play Sound / Music",
                                         "Plays a sound effect or music track.", 6, kPlayFields};
const ActionClassInfo kPlayInfo = {2, &kPlayDescriptor};

// Positions 0 to 3 are the slots of StopSoundAction's field methods. These tags are separate from
// the stored ones: the category is kModeTag here, yet Write stores it under TYPE and the custom
// name under CHAN.
const FieldDescriptor kStopFields[] = {
    {kWaitTag, nullptr, FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kModeTag, "Stop category", FieldKind::STRINGLIST, kCategories, 3, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("SNCC"), "Custom category name", FieldKind::STRING, nullptr, 0, kModeTag, kShowForEffects, 1, 0, 0.0f,
     0.0f, 0.0f},
    {FourCC("FADE"), "Fade out time", FieldKind::FLOAT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};
const ClassDescriptor kStopDescriptor = {StopSoundAction::kTypeCode, "Stop Sound / Music",
                                         "Stops background music or sound effects with an optional fade out.", 4,
                                         kStopFields};
const ActionClassInfo kStopInfo = {2, &kStopDescriptor};

// Master comes first, so this list is shifted by one against kCategories: Music is 2 here and 1
// there. SetVolumeAction::Start takes the one off again.
const char* const kVolumeTypes[] = {"Master Volume", "Sound Effects", "Music", "Voice"};
const FieldDescriptor kVolumeFields[] = {
    {FourCC("SVAT"), "Type", FieldKind::STRINGLIST, kVolumeTypes, 4, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("SVAV"), "Volume", FieldKind::FLOAT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};
const ClassDescriptor kVolumeDescriptor = {SetVolumeAction::kTypeCode, "Set Volume Action",
                                           "Sets the volume of sound effects, music, voice, or everything.", 2,
                                           kVolumeFields};
const ActionClassInfo kVolumeInfo = {1, &kVolumeDescriptor};

// Play Sound's stored children.
constexpr uint32_t kModeChunk = FourCC("SMPL");
constexpr uint32_t kCrossFadeChunk = FourCC("SNCF");
constexpr uint32_t kVolumeChunk = FourCC("SNVV");
// Write stores the volume as a ValueField under SNVV. SNVL holds a bare float and is looked for in
// Read, where it wins if both are present.
constexpr uint32_t kOlderVolumeChunk = FourCC("SNVL");
constexpr uint32_t kOlderMusicChunk = FourCC("MUSC");
constexpr uint32_t kSoundChunk = FourCC("SDAI");
constexpr uint32_t kCategoryChunk = FourCC("SDCI");

// Gives null when the pool has no app root or the root has no sound manager. The raw pointer holds
// no reference, so use it within the current call and do not store it.
SoundManager* SoundOf(int32_t pool) {
    if (!HasAppRoot(pool)) return nullptr;
    Handle<AppRoot> root = GetAppRoot(pool);
    return root.IsValid() && root->soundManager.IsValid() ? root->soundManager.Get() : nullptr;
}

Handle<AssetDatabase> AssetsOf(int32_t pool) {
    Handle<AppRoot> root = GetAppRoot(pool);
    return root.IsValid() ? root->assetDatabase : Handle<AssetDatabase>();
}

// Changes an existing string object in place, so other holders of the same object see the new text
// too. An invalid handle gets a new object first.
void SetText(Handle<StringObject>& text, int32_t pool, const std::string& value) {
    if (!text.IsValid()) text = StringObject::Create(pool, "");
    text->SetString(value);
}

// A missing object counts as empty, and the order of the tests keeps CStr from being called
// through an invalid handle.
bool IsEmpty(const Handle<StringObject>& text) { return !text.IsValid() || text->CStr()[0] == '\0'; }

} // namespace

// Play Sound

Object* PlaySoundAction::Factory(int32_t pool) { return CreateByIdiom<PlaySoundAction>(pool); }

// Voice -1 and serial 0 mean that nothing has been started, which makes OwnsVoice false and IsDone
// true.
void PlaySoundAction::Init() {
    sound = Handle<SoundAsset>();
    voice = -1;
    voiceSerial = 0;
    wait = 0;
    playAs = 0;
    customCategory = StringObject::Create(GetPool(), "");
    crossFade = 0.0f;
    volume = ValueField::Constant(1.0);
    Action::Init();
}

// Compares the voice's present serial with the one saved in Start. If this action started serial
// 42 on voice 3 and voice 3 now carries 57, the voice has gone to another sound and the answer is
// false. A true result also shows that SoundOf found a manager, which Shutdown and IsDone rely on
// when they dereference it without a test.
bool PlaySoundAction::OwnsVoice() const {
    SoundManager* sounds = voice >= 0 ? SoundOf(GetPool()) : nullptr;
    return sounds && voiceSerial != 0 && sounds->GetVoiceSerial(voice) == voiceSerial;
}

void PlaySoundAction::Shutdown() {
    if (sound.IsValid() && OwnsVoice()) SoundOf(GetPool())->StopVoice(voice);
    // Clearing the index is enough to end ownership, since OwnsVoice rejects a negative voice
    // whatever the serial says.
    voice = -1;
    Action::Shutdown();
}

void PlaySoundAction::Start() {
    // Forget the previous run first, so that an early return below leaves an action that owns no
    // voice and counts as done.
    voice = -1;
    voiceSerial = 0;
    SoundManager* sounds = SoundOf(GetPool());
    if (!sound.IsValid() || !sounds) return;
    // A channel whose new sound finds no free voice hands back its old one,
    // which this action did not start.
    const uint64_t before = sounds->GetLastSerial();
    // Serials are taken to grow with each allocation, so one above `before` marks a voice
    // allocated by the calls below. With `before` at 41, a returned voice with serial 42 is new,
    // while one with serial 37 was there already.
    int32_t started = -1;
    // Music and voice lines pass channel 0 and a fixed fade of 0.5. The volume, crossFade and
    // customCategory members are not used on this path.
    if (playAs == 1 || playAs == 2) {
        started = sounds->PlayOnChannel(sound, playAs, 0, 0.5f);
    } else if (IsEmpty(customCategory)) {
        // Without a category name no channel is involved, so there is no earlier sound to
        // cross-fade from and crossFade is ignored.
        started = sounds->AllocateVoice(sound, kSoundEffect);
        if (started >= 0) sounds->SetVoiceVolume(started, volume);
    } else {
        const int32_t channel = sounds->GetChannel(customCategory->CStr());
        // Sampled before PlayOnChannel, because that call may give the channel another voice and
        // the earlier state would be lost.
        const bool wasPlaying = sounds->IsVoicePlaying(sounds->GetChannelVoice(channel));
        const float fade = static_cast<float>(CheckedSeconds(*this, crossFade, "cross fade duration"));
        started = sounds->PlayOnChannel(sound, kSoundEffect, channel, fade);
        if (started >= 0 && sounds->GetVoiceSerial(started) > before) {
            // A cross-faded voice starts at full volume: it has to fade to
            // its own volume over the cross-fade, not only be told where.
            if (wasPlaying && fade > 0.0f) sounds->FadeVoice(started, volume, fade);
            else sounds->SetVoiceVolume(started, volume);
        }
    }
    // The test covers the three paths above: ownership is recorded just for a voice allocated
    // during this call. Otherwise voice stays -1, so IsDone returns true and Shutdown stops
    // nothing.
    if (started < 0 || sounds->GetVoiceSerial(started) <= before) return;
    voice = started;
    voiceSerial = sounds->GetVoiceSerial(started);
}

bool PlaySoundAction::IsDone() const {
    // Losing the voice counts as finished: once the serial has changed, this action's sound is
    // over even if the voice is busy with another one.
    if (!wait || voice < 0 || !OwnsVoice()) return true;
    return !SoundOf(GetPool())->IsVoicePlaying(voice);
}

void PlaySoundAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    const int32_t chunk = WriteMarkerChunk(archive, kTypeCode, parentChunk);
    if (chunk < 0) return;
    // The sizes must match the members whose addresses are passed: 1 byte for the wait flag, 4 for
    // playAs and crossFade.
    archive->AddChunk(kWaitTag, chunk, &wait, 1, true);
    archive->AddChunk(kModeChunk, chunk, &playAs, 4, true);
    archive->AddChunk(kCrossFadeChunk, chunk, &crossFade, 4, true);
    WriteValueFieldChunk(archive, kVolumeChunk, chunk, volume);
    WriteAssetNameChild(archive, chunk, kSoundChunk, sound.IsValid() ? sound->GetName() : nullptr);
    // An empty name is left out. Read supplies an empty text for a missing child, so the result is
    // the same after a round trip.
    if (!IsEmpty(customCategory)) WriteStringChunk(archive, kCategoryChunk, customCategory, chunk);
}

void PlaySoundAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    const int32_t pool = GetPool();
    const int32_t mode = archive->FindChild(kModeChunk, chunk);
    // The SMPL child tells the two layouts apart. Write adds it whatever the mode is, so its
    // output takes the second branch.
    if (mode < 0) {
        // The older layout: the wait flag is the chunk's own byte.
        archive->ReadChunkValue(chunk, &wait);
        playAs = 0;
        volume = ValueField::Constant(1.0);
    } else {
        wait = 0;
        archive->ReadChunkValue(archive->FindChild(kWaitTag, chunk), &wait);
        // A mode chunk that yields no value sends the reader to the MUSC byte, where 1 becomes
        // playAs 1, music, and 0 stays a sound effect. The byte gets its own variable because
        // playAs is four bytes wide.
        if (!archive->ReadChunkValue(mode, &playAs)) {
            uint8_t music = 0;
            archive->ReadChunkValue(archive->FindChild(kOlderMusicChunk, chunk), &music);
            playAs = music;
        }
        crossFade = 0.0f;
        archive->ReadChunkValue(archive->FindChild(kCrossFadeChunk, chunk), &crossFade);
        ReadValueFieldOr(archive, kVolumeChunk, chunk, volume, pool, 1.0);
        const int32_t older = archive->FindChild(kOlderVolumeChunk, chunk);
        // A bare float here replaces whatever SNVV gave: a stored 0.5 becomes Constant(0.5). If it
        // cannot be read, the volume is 1.0.
        if (older >= 0) {
            float value = 1.0f;
            if (!archive->ReadChunkValue(older, &value)) value = 1.0f;
            volume = ValueField::Constant(value);
        }
    }
    const std::string name = ReadTextChild(archive, chunk, kSoundChunk, "none");
    Handle<AssetDatabase> assets = AssetsOf(pool);
    // Both "none" and an empty name mean that no sound was stored. The sound member is then left
    // as it is, not cleared.
    if (name != "none" && !name.empty() && assets.IsValid()) sound = assets->FindOrCreate<SoundAsset>(name.c_str(), false);
    SetText(customCategory, pool, ReadTextChild(archive, chunk, kCategoryChunk, ""));
}

const ActionClassInfo* PlaySoundAction::GetActionClassInfo() const { return &kPlayInfo; }

Handle<StringObject> PlaySoundAction::Describe() {
    const char* name = sound.IsValid() && sound->GetName()[0] ? sound->GetName() : "???";
    return SetDescription("Play %s as %s", name, OptionName(kCategories, 3, playAs));
}

// Slots follow kPlayFields. Text slots set valueIsText besides the text itself, and the volume is
// exported with the same descriptor that ReadField passes to ImportField.
void PlaySoundAction::WriteFields(FieldValue* values) {
    values[0].value.b = wait;
    values[1].valueIsText = 1;
    SetFieldText(values[1], sound.IsValid() ? sound->GetName() : "");
    values[2].value.i = playAs;
    values[3].valueIsText = 1;
    SetFieldText(values[3], customCategory.IsValid() ? customCategory->CStr() : "");
    values[4].value.f = crossFade;
    volume.ExportField(values[5], kPlayFields[5]);
}

void PlaySoundAction::ReadField(int32_t index, const FieldValue& value) {
    const int32_t pool = GetPool();
    switch (index) {
    case 0: wait = value.value.b ? 1 : 0; break;
    case 1: {
        const char* name = FieldText(value);
        Handle<AssetDatabase> assets = AssetsOf(pool);
        if (name[0] == '\0' || !assets.IsValid()) break;
        // The result goes into its own handle first, so a failed lookup keeps the present sound.
        Handle<SoundAsset> found = assets->FindOrCreate<SoundAsset>(name, true);
        if (found.IsValid()) sound = found;
        break;
    }
    case 2: playAs = value.value.i; break;
    case 3: SetText(customCategory, pool, FieldText(value)); break;
    case 4: crossFade = value.value.f; break;
    case 5: volume.ImportField(value, kPlayFields[5], pool); break;
    default: break;
    }
}

// Stop Sound

Object* StopSoundAction::Factory(int32_t pool) { return CreateByIdiom<StopSoundAction>(pool); }

// A new action waits and fades music out over half a second. Read starts from wait 0 instead, so
// stored data without a WAIT child does not wait.
void StopSoundAction::Init() {
    wait = 1;
    fade = 0.5f;
    endTime = 0.0f;
    stopCategory = 1;
    customCategory = StringObject::Create(GetPool(), "");
    Action::Init();
}

double StopSoundAction::ClockNow() const { return ContextClockTime(*this); }

void StopSoundAction::Start() {
    const float checked = static_cast<float>(CheckedSeconds(*this, fade, "fade out time"));
    const float seconds = ContextClockScale(*this) * checked;
    if (SoundManager* sounds = SoundOf(GetPool())) {
        // The name resolves through the same GetChannel call as in PlaySoundAction::Start, so the
        // same name in both actions leads to the same channel.
        if (stopCategory == 0) sounds->StopChannel(sounds->GetChannel(customCategory->CStr()), seconds);
        else sounds->StopChannel(stopCategory == 1 ? 0 : 1, seconds);
    }
    // Set even without a sound manager, so a waiting action can still end. With the clock at 10
    // and a checked fade of 0.5, endTime is 10.5; the sum uses the unscaled duration.
    endTime = static_cast<float>(static_cast<double>(checked) + ClockNow());
}

// The comparison is strict: with the clock exactly at endTime the action is still running.
bool StopSoundAction::IsDone() const { return ClockNow() > static_cast<double>(endTime); }

void StopSoundAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    const int32_t chunk = WriteMarkerChunk(archive, kTypeCode, parentChunk);
    if (chunk < 0) return;
    archive->AddChunk(kWaitTag, chunk, &wait, 1, true);
    archive->AddChunk(FourCC("FADE"), chunk, &fade, 4, true);
    archive->AddChunk(FourCC("TYPE"), chunk, &stopCategory, 4, true);
    if (!IsEmpty(customCategory)) WriteStringChunk(archive, FourCC("CHAN"), customCategory, chunk);
}

void StopSoundAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    // Defaults go in before the lookups, so values from Init or an earlier Read do not survive
    // where a child is missing.
    wait = 0;
    fade = 0.5f;
    stopCategory = 1;
    archive->ReadChunkValue(archive->FindChild(kWaitTag, chunk), &wait);
    archive->ReadChunkValue(archive->FindChild(FourCC("FADE"), chunk), &fade);
    archive->ReadChunkValue(archive->FindChild(FourCC("TYPE"), chunk), &stopCategory);
    SetText(customCategory, GetPool(), ReadTextChild(archive, chunk, FourCC("CHAN"), ""));
}

const ActionClassInfo* StopSoundAction::GetActionClassInfo() const { return &kStopInfo; }

Handle<StringObject> StopSoundAction::Describe() {
    if (!IsEmpty(customCategory)) return SetDescription("Stop sound effects in category %s", customCategory->CStr());
    return SetDescription("Stop %s", OptionName(kCategories, 3, stopCategory));
}

void StopSoundAction::WriteFields(FieldValue* values) {
    values[0].value.b = wait;
    values[1].value.i = stopCategory;
    values[2].valueIsText = 1;
    SetFieldText(values[2], customCategory.IsValid() ? customCategory->CStr() : "");
    values[3].value.f = fade;
}

void StopSoundAction::ReadField(int32_t index, const FieldValue& value) {
    switch (index) {
    case 0: wait = value.value.b ? 1 : 0; break;
    case 1: stopCategory = value.value.i; break;
    case 2: SetText(customCategory, GetPool(), FieldText(value)); break;
    case 3: fade = value.value.f; break;
    default: break;
    }
}

// Set Volume

Object* SetVolumeAction::Factory(int32_t pool) { return CreateByIdiom<SetVolumeAction>(pool); }

void SetVolumeAction::Init() {
    type = 0;
    volume = ValueField::Constant(1.0);
    Action::Init();
}

void SetVolumeAction::Start() {
    SoundManager* sounds = SoundOf(GetPool());
    if (!sounds) return;
    if (type == 0) sounds->SetMasterVolume(volume);
    else if (type >= 1 && type <= 3) sounds->SetCategoryVolume(type - 1, volume);
}

void SetVolumeAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    const int32_t chunk = WriteMarkerChunk(archive, kTypeCode, parentChunk);
    if (chunk < 0) return;
    archive->AddChunk(FourCC("SVAT"), chunk, &type, 4, true);
    WriteValueFieldChunk(archive, FourCC("SVAV"), chunk, volume);
}

void SetVolumeAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    type = 0;
    archive->ReadChunkValue(archive->FindChild(FourCC("SVAT"), chunk), &type);
    ReadValueFieldOr(archive, FourCC("SVAV"), chunk, volume, GetPool(), 0.0);
}

const ActionClassInfo* SetVolumeAction::GetActionClassInfo() const { return &kVolumeInfo; }

// The volume is evaluated during this call, so the text for a bound volume shows the number it
// yields at that time.
Handle<StringObject> SetVolumeAction::Describe() {
    return SetDescription("Set %s volume to %g", OptionName(kVolumeTypes, 4, type), volume.Evaluate(GetPool()));
}

void SetVolumeAction::WriteFields(FieldValue* values) {
    values[0].value.i = type;
    volume.ExportField(values[1], kVolumeFields[1]);
}

void SetVolumeAction::ReadField(int32_t index, const FieldValue& value) {
    if (index == 0) type = value.value.i;
    if (index == 1) volume.ImportField(value, kVolumeFields[1], GetPool());
}

} // namespace PL
