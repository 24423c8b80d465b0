#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/EventManager.h"
#include "engine/core/Handle.h"
#include "engine/core/StringObject.h"

namespace PL {

class SoundAsset;

struct SpeechRequestInfo {
    Handle<StringObject> databaseName;
    Handle<StringObject> key;
    int32_t pieceIndex = 0; // the page of the entry's text that was spoken
};

// The speech request body for one text.
std::string BuildSpeechBody(const char* text);

// Service of the editor root for text-to-speech: lists the voices when the
// root starts, sends speech requests and hands each sound to the command
// layer, which stores it and tags the text with it.
class AudioGenerationManager : public EventManager::EventReceiver {
public:
    // Saves a delivered sound for the request and tags its text; the editor
    // installs it. Returns the saved asset, empty when nothing was saved.
    using SaveHook = Handle<SoundAsset> (*)(int32_t requestId, const uint8_t* bytes, size_t count);
    static void SetSaveHook(SaveHook hook);

    void Init() override;
    void Shutdown() override;
    int64_t GetEventType() const override;
    void OnEvent(const Handle<Event>& event) override;

    void LoadVoices();
    // The request id, or -1 with nothing sent (no network manager, the
    // service not set up, or a voice name the list lacks).
    int32_t RequestSpeech(const char* text, const char* voiceName);

    void RememberSpeechRequest(int32_t requestId, const char* databaseName, const char* key, int32_t pieceIndex);
    const SpeechRequestInfo* FindSpeechRequest(int32_t requestId) const;
    void EraseSpeechRequest(int32_t requestId);

    // Null for a negative index or one past the end.
    const char* GetVoiceName(int32_t index) const;
    int32_t GetVoiceCount() const { return static_cast<int32_t>(voiceNames.size()); }
    Handle<StringObject> FindVoiceId(const char* voiceName);
    bool IsSpeechHandled(int32_t requestId) const;
    bool IsSpeechPending(int32_t requestId) const;
    const char* GetStatusText() const;
    Handle<SoundAsset> GetGeneratedSound(int32_t requestId) const;

private:
    bool IsSetUp(bool log) const;
    void OnSpeechReply(int32_t id);
    void OnVoiceList(int32_t id);

    std::map<int32_t, SpeechRequestInfo> speechRequests;
    std::vector<int32_t> pendingSpeech;
    std::vector<int32_t> pendingVoices;
    std::vector<int32_t> handledSpeech;
    std::vector<Handle<StringObject>> speechHeaders;
    std::vector<Handle<StringObject>> voiceListHeaders;
    std::string speechUrlBase; // the voice id follows
    Handle<StringObject> voiceListUrl;
    std::map<Handle<StringObject>, Handle<StringObject>, StringObjectLess> voiceIds;
    std::vector<Handle<StringObject>> voiceNames;
    std::map<int32_t, Handle<SoundAsset>> generatedSounds;
    Handle<StringObject> lookupName;
    Handle<StringObject> status;
    std::string batchFailure; // the last failure among replies of the current batch
    bool registered = false;
};

} // namespace PL
