/*
 * Sends text tables to the chat service for translation and passes the tables found in its replies
 * to an installed hook. Init builds the endpoint and registers for events; each request then lives
 * under its network id, moving from pending to handled when OnEvent sees it complete. Bodies and
 * targets are also kept past the answer, so Resend can repeat a request under a new id. The status
 * text follows the latest step, whichever request it belongs to.
 */
#include "services/TranslationGenerationManager.h"

#include "engine/core/Log.h"
#include "services/ChatReplyText.h"
#include "services/OnlineServiceSettings.h"
#include "services/ServiceRequests.h"

namespace PL {

namespace {

// Shared by every instance and null until SetApplyHook is called; OnEvent then logs each
// translated block instead of applying it.
TranslationGenerationManager::ApplyHook gApply = nullptr;

// The example shows the same fence and header row that BuildTranslationBody writes, so a change to
// one needs the other. The \xC3\xA4 bytes are UTF-8 for the letter ä.
constexpr const char* kInstruction =
    "A text database is a TSV collection with three columns:\nkey\tvalue\tcomment\nTranslate the value column to the "
    "specified language.\n\nExample in English:\n```tsv\nkey\tvalue\tcomment\n\t\tentry with only a "
    "comment\nbuttons/savegame\tSave\t\nbuttons/loadgame\tLoad\t\nintroductionText\tThis is a story about a "
    "bear.\tshown in the start-up screen\n```\nExample translated to Finnish:\n```tsv\nkey\tvalue\tcomment\n\t\tentry "
    "with only a comment\nbuttons/savegame\tTallenna\t\nbuttons/loadgame\tLataa\t\nintroductionText\tT\xC3\xA4m\xC3\xA4 "
    "on tarina karhusta.\tshown in the start-up screen\n```";

constexpr const char* kNotSetUp = "Translation is not set up.";

} // namespace

const char* TranslationInstruction() { return kInstruction; }

// The header row is added here, so table should hold just the data rows; its own header would
// appear twice. A null language or table counts as empty text.
std::string BuildTranslationBody(const char* language, const char* table) {
    const std::string user = std::string("Translate to ") + (language ? language : "") +
                             "\n```tsv\nkey\tvalue\tcomment\n" + (table ? table : "") + "\n```";
    return BuildChatBody(kInstruction, user, 0.95);
}

void TranslationGenerationManager::SetApplyHook(ApplyHook hook) { gApply = hook; }

void TranslationGenerationManager::Init() {
    status = StringObject::Create(GetPool(), "");
    // The address and key are read once: settings installed later do not change url or headers. If
    // either is missing, url stays invalid.
    ChatEndpoint endpoint = MakeChatEndpoint(GetPool(), GetOnlineServiceSettings().openaiTranslationKey);
    url = endpoint.url;
    headers = std::move(endpoint.headers);
    registered = RegisterWithRoot(this);
}

void TranslationGenerationManager::Shutdown() {
    // Does nothing if Init could not register, or on a second call, since the flag is cleared
    // before leaving the root.
    if (!registered) return;
    registered = false;
    UnregisterFromRoot(this);
}

int64_t TranslationGenerationManager::GetEventType() const {
    return EventTypeOf(NetworkRequestCompletedEvent::kType);
}

bool TranslationGenerationManager::IsSetUp(bool log) const {
    const OnlineServiceSettings& settings = GetOnlineServiceSettings();
    // The address is tested first, so with both missing the log names openai.base.
    const char* missing = settings.openaiBase.empty()             ? "openai.base"
                          : settings.openaiTranslationKey.empty() ? "openai.translation_key"
                                                                  : nullptr;
    if (missing && log) PL_LOG("translation not set up: %s", missing);
    return missing == nullptr;
}

int32_t TranslationGenerationManager::Send(const Handle<StringObject>& body) {
    Handle<NetworkManager> network = NetworkOf(GetPool());
    if (!network.IsValid()) return -1;
    const int32_t id = network->SendRequest(url, headers, body);
    if (id < 0) return -1;
    // Recording the id as pending is what lets OnEvent accept the completion; the stored body is
    // what Resend looks up.
    pending.push_back(id);
    requestBodies[id] = body;
    return id;
}

int32_t TranslationGenerationManager::RequestTranslation(const char* language, const char* table,
                                                         const char* keyFilter) {
    // Without a network manager the status text is left alone; a missing setting does change it.
    if (!NetworkOf(GetPool()).IsValid()) return -1;
    // Both tests are needed: IsSetUp reads the current settings, while url shows what Init found.
    if (!IsSetUp(true) || !url.IsValid()) {
        status->Set(kNotSetUp);
        return -1;
    }
    const int32_t id = Send(StringObject::CreateFromString(GetPool(), BuildTranslationBody(language, table)));
    if (id < 0) return -1;
    // Two copies are kept: OnEvent erases the one in requestTargets, while sentTargets still
    // serves Resend. An empty keyFilter stands for the whole table.
    requestTargets[id] = {StringObject::Create(GetPool(), language ? language : ""),
                          StringObject::Create(GetPool(), keyFilter ? keyFilter : "")};
    sentTargets[id] = requestTargets[id];
    status->Set("%Translation request sent.");
    return id;
}

int32_t TranslationGenerationManager::Resend(int32_t oldId) {
    const auto stored = requestBodies.find(oldId);
    // Works for an id that is pending or already handled, as bodies are kept after the answer. On
    // failure the status text is unchanged.
    if (stored == requestBodies.end() || !url.IsValid()) return -1;
    const Handle<StringObject> body = stored->second;
    const int32_t id = Send(body);
    if (id < 0) return -1;
    const auto target = sentTargets.find(oldId);
    if (target != sentTargets.end()) {
        // The new id gets its own target entries, so its reply is applied to the same language and
        // it can be resent in turn.
        requestTargets[id] = target->second;
        sentTargets[id] = target->second;
    }
    status->Set("%Translation request sent.");
    return id;
}

void TranslationGenerationManager::OnEvent(const Handle<Event>& event) {
    const int32_t id = CompletedRequestId(event, GetEventType());
    // Completions of other services' requests arrive here too and are dropped, as is a second
    // event for an id already taken off pending.
    if (id < 0 || !ContainsId(pending, id)) return;
    Handle<NetworkManager> network = NetworkOf(GetPool());
    // Only a delivered reply is read: an error page may hold a table too.
    std::string why = network.IsValid() ? UndeliveredReason(*network, id) : "no network";
    std::vector<std::string> blocks;
    // An empty why also proves network is valid, which the calls below rely on.
    if (why.empty()) {
        const uint8_t* data = network->GetResponseData(id);
        // With null data the view has length 0, so the parser gets an empty reply.
        const std::string_view reply(reinterpret_cast<const char*>(data), data ? network->GetResponseSize(id) : 0);
        std::vector<std::string> contents;
        if (ReadChatContents(reply, contents, why)) {
            for (const std::string& content : contents)
                for (std::string& block : FindTsvBlocks(content))
                    blocks.push_back(std::move(block));
        }
    }
    RemoveId(pending, id);
    // Must follow the reading above, since data points into the request's reply; blocks and why
    // are strings of their own and outlive it.
    if (network.IsValid()) network->FreeRequest(id);

    const auto target = requestTargets.find(id);
    // Copied out so the hook gets text that does not depend on the map entry. The iterator itself
    // stays good if the hook starts another request, as inserting into a std::map does not
    // invalidate it.
    const std::string language = target != requestTargets.end() ? target->second.language->Str() : std::string();
    const std::string filter = target != requestTargets.end() ? target->second.keyFilter->Str() : std::string();
    for (const std::string& block : blocks) {
        // The hook runs once per block, so a reply with two tables is applied in two calls. A null
        // filter means no filter.
        if (gApply)
            gApply(language.c_str(), block.c_str(), filter.empty() ? nullptr : filter.c_str());
        else
            PL_LOG("translation reply for \"%s\" not applied: no editor", language.c_str());
    }
    if (target != requestTargets.end()) requestTargets.erase(target);
    // Failed requests are added too: handled means answered, not translated.
    handled.push_back(id);
    if (!why.empty()) {
        PL_LOG("translation request %d failed: %s", id, why.c_str());
        status->Set(("Translation failed (" + why + ").").c_str());
    } else {
        // A delivered reply without a table counts as a failure; success clears the text.
        status->Set(blocks.empty() ? "Translation failed" : "");
    }
}

const char* TranslationGenerationManager::GetStatusText() const {
    // The handle is invalid until Init has created the string.
    return status.IsValid() ? status->CStr() : "%Loading...";
}

bool TranslationGenerationManager::IsHandled(int32_t id) const { return ContainsId(handled, id); }
bool TranslationGenerationManager::IsPending(int32_t id) const { return ContainsId(pending, id); }

} // namespace PL
