#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/EventManager.h"
#include "engine/core/Handle.h"
#include "engine/core/StringObject.h"

namespace PL {

struct TranslationRequest {
    Handle<StringObject> language;
    Handle<StringObject> keyFilter; // empty when the whole table is translated
};

// The request body: the chat model asked to translate a tab-separated table.
std::string BuildTranslationBody(const char* language, const char* table);
// The instruction every translation request carries, with real newlines and tabs.
const char* TranslationInstruction();

// Service of the editor root that has text databases translated by the chat
// service and hands each translated table to the command layer.
class TranslationGenerationManager : public EventManager::EventReceiver {
public:
    // Writes one translated block into the database of that language; the
    // editor installs it, so this service needs nothing of the editor.
    using ApplyHook = void (*)(const char* language, const char* block, const char* keyFilter);
    static void SetApplyHook(ApplyHook hook);

    void Init() override;
    void Shutdown() override;
    int64_t GetEventType() const override;
    void OnEvent(const Handle<Event>& event) override;

    // The request id, or -1 with nothing sent (no network manager, or the
    // service's address or key not set).
    int32_t RequestTranslation(const char* language, const char* table, const char* keyFilter);
    const char* GetStatusText() const;
    bool IsHandled(int32_t id) const;
    bool IsPending(int32_t id) const;
    int32_t Resend(int32_t oldId);

private:
    int32_t Send(const Handle<StringObject>& body);
    bool IsSetUp(bool log) const;

    std::vector<int32_t> pending;
    std::map<int32_t, TranslationRequest> requestTargets;
    std::vector<int32_t> handled;
    std::map<int32_t, Handle<StringObject>> requestBodies;
    std::map<int32_t, TranslationRequest> sentTargets; // kept with the bodies, so a resend knows its target
    std::vector<Handle<StringObject>> headers;
    Handle<StringObject> url;
    Handle<StringObject> status;
    bool registered = false;
};

} // namespace PL
