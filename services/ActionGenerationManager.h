#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/EventManager.h"
#include "engine/core/Handle.h"
#include "engine/core/StringObject.h"

namespace PL {

// The prompt: the fixed explanation with the grammar, then the author's text.
std::string BuildActionPrompt(const char* grammar, const char* text);
// The request body that carries the prompt.
std::string BuildActionBody(const char* prompt);

// Service of the editor root that turns a plain-language description into an
// action list through the chat service, and puts each answer into the open
// scene as a "Generated Actions" object.
class ActionGenerationManager : public EventManager::EventReceiver {
public:
    void Init() override;
    void Shutdown() override;
    int64_t GetEventType() const override;
    void OnEvent(const Handle<Event>& event) override;

    // The request id, or -1 with nothing sent (no network manager, or the
    // service's address or key not set).
    int32_t GenerateActions(const char* text);
    bool IsHandled(int32_t id) const;
    bool IsPending(int32_t id) const;
    int32_t Resend(int32_t oldId);

    const Handle<StringObject>& GetGrammar() const { return grammar; }
    // How many times the grammar was built in this process, for tests.
    static int GetGrammarBuildCount();

private:
    void BuildGrammar();
    bool IsSetUp(bool log) const;
    int32_t Send(const Handle<StringObject>& body);
    // Writes the text to "Generated Actions/<name>" in the project folder.
    void WriteGeneratedFile(const char* name, const std::string& text);
    void PlaceActions(const std::string& content);

    std::vector<int32_t> pending;
    std::vector<int32_t> handled;
    std::map<int32_t, Handle<StringObject>> requestBodies;
    std::vector<Handle<StringObject>> headers;
    Handle<StringObject> url;
    Handle<StringObject> grammar;
    bool registered = false;
};

} // namespace PL
