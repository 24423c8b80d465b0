/*
 * Turns text into sound files through a text-to-speech service. Init prepares headers and
 * addresses from the settings, registers for completion events and asks for the voice list;
 * RequestSpeech then looks up a voice's id by name and posts the text. OnEvent matches a completed
 * request id against the two pending lists and hands it to OnSpeechReply, which checks the sound
 * and gives it to the save hook, or to OnVoiceList, which refills the voice tables. Both free the
 * request and set the status text.
 */
#include "services/AudioGenerationManager.h"

#include <cstring>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/core/Log.h"
#include "engine/media/SoundAsset.h"
#include "engine/media/SoundDecoder.h"
#include "services/ChatReplyText.h"
#include "services/OnlineServiceSettings.h"
#include "services/ServiceRequests.h"

namespace PL {

namespace {

// Shared by all managers of the process. While it is null, good replies are logged and counted as
// handled, but no sound is kept.
AudioGenerationManager::SaveHook gSave = nullptr;

constexpr const char* kNotSetUp = "Text-to-speech is not set up.";
constexpr const char* kSent = "%Audio generation request sent.";

bool IsSuccess(long status) { return status >= 200 && status < 300; }

} // namespace

// The writer escapes quotes, backslashes and control characters, so the text cannot break out of
// its string: say "hi" becomes "text":"say \"hi\"". Null is sent as an empty text.
std::string BuildSpeechBody(const char* text) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("model_id");
    writer.String("eleven_multilingual_v2");
    writer.Key("text");
    writer.String(text ? text : "");
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

void AudioGenerationManager::SetSaveHook(SaveHook hook) { gSave = hook; }

// The settings are read into headers and addresses here, so a later change to them has no effect
// until Init runs again. When something is missing, speechUrlBase or voiceListUrl is left unset,
// and that is what RequestSpeech and LoadVoices test.
void AudioGenerationManager::Init() {
    const int32_t pool = GetPool();
    status = StringObject::Create(pool, "");
    lookupName = StringObject::Create(pool, "");
    speechHeaders.clear();
    voiceListHeaders.clear();
    if (IsSetUp(true)) {
        const OnlineServiceSettings& settings = GetOnlineServiceSettings();
        speechHeaders = {StringObject::Create(pool, "Content-Type"), StringObject::Create(pool, "application/json"),
                         StringObject::Create(pool, "xi-api-key"), StringObject::CreateFromString(pool, settings.ttsKey),
                         StringObject::Create(pool, "accept"), StringObject::Create(pool, "audio/mpeg")};
        voiceListHeaders = {StringObject::Create(pool, "xi-api-key"), StringObject::CreateFromString(pool, settings.ttsKey),
                            StringObject::Create(pool, "accept"), StringObject::Create(pool, "application/json")};
        speechUrlBase = settings.ttsBase + "/v1/text-to-speech/";
        voiceListUrl = StringObject::CreateFromString(pool, settings.ttsBase + "/v1/voices");
    } else {
        status->Set(kNotSetUp);
    }
    // Registration comes before the voice request, so that its completion event finds this
    // receiver.
    registered = RegisterWithRoot(this);
    LoadVoices();
}

void AudioGenerationManager::Shutdown() {
    if (!registered) return;
    registered = false;
    UnregisterFromRoot(this);
}

int64_t AudioGenerationManager::GetEventType() const { return EventTypeOf(NetworkRequestCompletedEvent::kType); }

// Names only the first missing setting, the base before the key, and logs the setting's name,
// never its value.
bool AudioGenerationManager::IsSetUp(bool log) const {
    const OnlineServiceSettings& settings = GetOnlineServiceSettings();
    const char* missing = settings.ttsBase.empty() ? "tts.base" : settings.ttsKey.empty() ? "tts.key" : nullptr;
    if (missing && log) PL_LOG("text-to-speech not set up: %s", missing);
    return missing == nullptr;
}

void AudioGenerationManager::LoadVoices() {
    Handle<NetworkManager> network = NetworkOf(GetPool());
    if (!network.IsValid() || !voiceListUrl.IsValid()) return;
    const int32_t id = network->SendRequest(voiceListUrl, voiceListHeaders, Handle<StringObject>());
    // A negative id means that nothing was sent, so the status keeps its earlier text, such as the
    // not-set-up message.
    if (id < 0) return;
    pendingVoices.push_back(id);
    status->Set("%Loading TTS voices...");
}

// Gives the request id, or -1 when nothing was sent. The caller needs the id to attach its own
// data with RememberSpeechRequest and to ask for the result later.
int32_t AudioGenerationManager::RequestSpeech(const char* text, const char* voiceName) {
    Handle<NetworkManager> network = NetworkOf(GetPool());
    if (!network.IsValid()) return -1;
    if (speechUrlBase.empty()) {
        IsSetUp(true);
        status->Set(kNotSetUp);
        return -1;
    }
    const Handle<StringObject> voice = FindVoiceId(voiceName);
    if (!voice.IsValid()) {
        status->Set("Select a voice first.");
        return -1;
    }
    // The voice id came from a network reply, so it is encoded before it becomes part of the
    // address.
    Handle<StringObject> address = StringObject::CreateFromString(GetPool(), speechUrlBase + FormEncodeText(voice->Str()));
    Handle<StringObject> body = StringObject::CreateFromString(GetPool(), BuildSpeechBody(text));
    const int32_t id = network->SendRequest(address, speechHeaders, body, NetworkTimeout::kGeneration);
    if (id < 0) return -1;
    // Requests that overlap form a batch with one shared outcome. The old failure is forgotten
    // only when none is pending, so a request added to a running batch does not hide an earlier
    // failure.
    if (pendingSpeech.empty()) batchFailure.clear();
    pendingSpeech.push_back(id);
    status->Set(kSent);
    return id;
}

// Null texts are stored as empty ones, and a second call with the same id replaces the first
// entry.
void AudioGenerationManager::RememberSpeechRequest(int32_t requestId, const char* databaseName, const char* key,
                                                   int32_t pieceIndex) {
    speechRequests[requestId] = {StringObject::Create(GetPool(), databaseName ? databaseName : ""),
                                 StringObject::Create(GetPool(), key ? key : ""), pieceIndex};
}

// The pointer leads into the table: it must not be used after EraseSpeechRequest for that id,
// which a failed reply also triggers.
const SpeechRequestInfo* AudioGenerationManager::FindSpeechRequest(int32_t requestId) const {
    const auto found = speechRequests.find(requestId);
    return found == speechRequests.end() ? nullptr : &found->second;
}

void AudioGenerationManager::EraseSpeechRequest(int32_t requestId) { speechRequests.erase(requestId); }

// An id found in neither list belongs to another user of the network manager and is left for that
// one to free.
void AudioGenerationManager::OnEvent(const Handle<Event>& event) {
    const int32_t id = CompletedRequestId(event, GetEventType());
    if (id < 0) return;
    if (ContainsId(pendingSpeech, id))
        OnSpeechReply(id);
    else if (ContainsId(pendingVoices, id))
        OnVoiceList(id);
}

// Checks in order the transfer, the HTTP status and whether the bytes decode; the first that fails
// gives the message. A reply with status 200 and a text body therefore still counts as failed.
void AudioGenerationManager::OnSpeechReply(int32_t id) {
    Handle<NetworkManager> network = NetworkOf(GetPool());
    std::string failure;
    if (network.IsValid()) {
        const int transferError = network->GetTransferError(id);
        const long code = network->GetResponseCode(id);
        const uint8_t* data = network->GetResponseData(id);
        const size_t size = network->GetResponseSize(id);
        if (transferError != 0) {
            failure = "Audio generation failed (" + network->DescribeTransferError(transferError) + ").";
        } else if (!IsSuccess(code)) {
            failure = "Audio generation failed (HTTP " + std::to_string(code) + ").";
        } else {
            // Only bytes the sound decoder takes are a sound; an error page is not.
            std::vector<int16_t> samples;
            std::string why;
            bool decodes = false;
            // The decoder takes a 32-bit size, so a larger reply is refused instead of having its
            // size cut by the cast.
            if (data && size > 0 && size <= UINT32_MAX) {
                // The decoder wants shared ownership of its input, while data belongs to the
                // request, so it works on a copy.
                std::shared_ptr<uint8_t[]> copy(new uint8_t[size]);
                std::memcpy(copy.get(), data, size);
                decodes = DecodeToInt16(SharedBytes(copy), static_cast<uint32_t>(size), samples, &why);
            }
            if (!decodes) {
                failure = "Audio generation failed (HTTP " + std::to_string(code) + ").";
                PL_LOG("speech reply %d is not a sound%s%s", id, why.empty() ? "" : ": ", why.c_str());
            } else if (gSave) {
                // The hook gets the bytes as received; the decoded samples served only as a test.
                // An invalid handle from it leaves no entry in generatedSounds.
                Handle<SoundAsset> saved = gSave(id, data, size);
                if (saved.IsValid()) generatedSounds[id] = saved;
            } else {
                PL_LOG("speech reply %d not saved: no editor", id);
            }
        }
        // Must follow the last use of data, which points into the request.
        network->FreeRequest(id);
    }
    // Only a failure drops the remembered database name and key; after a success they stay for
    // whoever places the sound. With several failures in a batch the latest message is the one
    // kept.
    if (!failure.empty()) {
        EraseSpeechRequest(id);
        batchFailure = failure;
    }
    // Removed before the status is chosen, so an empty list means that this was the batch's last
    // reply. If the second of three fails, the status still says sent after it and shows the
    // failure once the third is in.
    RemoveId(pendingSpeech, id);
    handledSpeech.push_back(id);
    if (!pendingSpeech.empty())
        status->Set(kSent);
    else
        status->Set(batchFailure.empty() ? "Audio generation completed." : batchFailure.c_str());
}

void AudioGenerationManager::OnVoiceList(int32_t id) {
    Handle<NetworkManager> network = NetworkOf(GetPool());
    // Cleared before the reply is judged, so a failed reload leaves no voices rather than the old
    // ones.
    voiceNames.clear();
    voiceIds.clear();
    // Only a delivered list is read: a cut one would offer half the voices.
    std::string why = network.IsValid() ? UndeliveredReason(*network, id) : "no network";
    if (why.empty()) {
        const uint8_t* data = network->GetResponseData(id);
        for (const auto& [voiceId, name] :
             ReadVoiceList(reinterpret_cast<const char*>(data), data ? network->GetResponseSize(id) : 0)) {
            Handle<StringObject> nameText = StringObject::CreateFromString(GetPool(), name);
            voiceNames.push_back(nameText);
            // The same string object is the list entry and the map key, so the name shown at an
            // index is the one that finds its id.
            voiceIds[nameText] = StringObject::CreateFromString(GetPool(), voiceId);
        }
        if (voiceNames.empty()) why = "no voices in the reply";
    }
    // Names and ids were copied into strings above, so the reply's bytes are no longer needed
    // here.
    if (network.IsValid()) network->FreeRequest(id);
    RemoveId(pendingVoices, id);
    if (why.empty()) {
        status->Set("");
    } else {
        PL_LOG("voice list request %d failed: %s", id, why.c_str());
        status->Set(("Voices could not be loaded (" + why + ").").c_str());
    }
}

// Null for an index out of range. The text belongs to the voice list, which the next OnVoiceList
// clears.
const char* AudioGenerationManager::GetVoiceName(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(voiceNames.size())) return nullptr;
    return voiceNames[static_cast<size_t>(index)]->CStr();
}

// Reuses one string object as the search key instead of making one per call. It is a fresh object,
// not a stored key, so the map has to match by text.
Handle<StringObject> AudioGenerationManager::FindVoiceId(const char* voiceName) {
    if (!voiceName || !lookupName.IsValid()) return Handle<StringObject>();
    lookupName->Set(voiceName);
    const auto found = voiceIds.find(lookupName);
    return found == voiceIds.end() ? Handle<StringObject>() : found->second;
}

bool AudioGenerationManager::IsSpeechHandled(int32_t requestId) const { return ContainsId(handledSpeech, requestId); }
bool AudioGenerationManager::IsSpeechPending(int32_t requestId) const { return ContainsId(pendingSpeech, requestId); }

const char* AudioGenerationManager::GetStatusText() const {
    return status.IsValid() ? status->CStr() : "%Loading...";
}

// An empty handle covers several cases: still pending, failed, not saved, or an unknown id.
// IsSpeechPending and IsSpeechHandled tell a running request from a finished one.
Handle<SoundAsset> AudioGenerationManager::GetGeneratedSound(int32_t requestId) const {
    const auto found = generatedSounds.find(requestId);
    return found == generatedSounds.end() ? Handle<SoundAsset>() : found->second;
}

} // namespace PL
