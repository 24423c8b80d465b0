/*
 * Turns a plain text into action objects in the open scene by way of a chat request.
 * GenerateActions wraps the text in a prompt together with a JSON listing of the menu's actions
 * and sends it; the completion event later brings the request id to OnEvent, which reads the
 * answer and hands each non-empty content to PlaceActions. The pending list joins the two halves:
 * Send adds an id, OnEvent removes it. Init has to run first, since it makes the url and headers
 * that Send uses.
 */
#include "services/ActionGenerationManager.h"

#include <filesystem>

#include "engine/actions/ActionSequence.h"
#include "engine/actions/EventComponent.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/HostHooks.h"
#include "engine/core/Log.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/TextAsset.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "services/ActionListJson.h"
#include "services/ChatReplyText.h"
#include "services/OnlineServiceSettings.h"
#include "services/ServiceRequests.h"

namespace PL {

namespace {

// Counts for the whole process, across manager instances; BuildGrammar alone raises it.
int gGrammarBuilds = 0;

constexpr const char* kExplanation =
    "Let's consider a simple scripting language that is stored as JSON objects. This language is built out of lists "
    "of commands. Each command has an ID called actionID and a collection of fields.  Each field has a fieldID and a "
    "value. There are many different commands (called 'actions') defined by the scripting language grammar.  Fields "
    "with the ACTION_OBJECT type have a Value that contains an array of commands. The grammar for this language is: ";
// The names the model is told to omit are ones ActionFromJson never looks up, so an answer without
// them loses nothing when it is read back.
constexpr const char* kInstruction =
    "This grammar always begins with a JSON array called Actions which holds the commands. Using this grammar, "
    "translate the following text into escaped JSON, making sure to omit newlines, tabs, \"Action\", \"Description\", "
    "and \"Type\" fields: ";
constexpr const char* kSystem =
    "You are an assisant that translates natural language instructions to JSON objects using a special grammar.";
constexpr const char* kFolder = "Generated Actions";

} // namespace

// A null grammar or text leaves its place in the prompt empty.
std::string BuildActionPrompt(const char* grammar, const char* text) {
    return std::string(kExplanation) + "\n" + (grammar ? grammar : "") + "\n\n" + kInstruction + "\n" +
           (text ? text : "");
}

std::string BuildActionBody(const char* prompt) { return BuildChatBody(kSystem, prompt ? prompt : ""); }

int ActionGenerationManager::GetGrammarBuildCount() { return gGrammarBuilds; }

void ActionGenerationManager::Init() {
    // The address and headers are made once here and reused for each send, whereas IsSetUp asks
    // for the settings at every call.
    ChatEndpoint endpoint = MakeChatEndpoint(GetPool(), GetOnlineServiceSettings().openaiActionsKey);
    url = endpoint.url;
    headers = std::move(endpoint.headers);
    registered = RegisterWithRoot(this);
}

void ActionGenerationManager::Shutdown() {
    // Only a registration that succeeded is undone, and a second call does nothing.
    if (!registered) return;
    registered = false;
    UnregisterFromRoot(this);
}

int64_t ActionGenerationManager::GetEventType() const { return EventTypeOf(NetworkRequestCompletedEvent::kType); }

bool ActionGenerationManager::IsSetUp(bool log) const {
    const OnlineServiceSettings& settings = GetOnlineServiceSettings();
    // The address is tested first, so with both settings missing the log names only "openai.base".
    const char* missing = settings.openaiBase.empty()         ? "openai.base"
                          : settings.openaiActionsKey.empty() ? "openai.actions_key"
                                                              : nullptr;
    if (missing && log) PL_LOG("action generation not set up: %s", missing);
    return missing == nullptr;
}

// Fills a temporary sequence with the codes of the action menu and writes it with
// ActionListToJson, so the model sees the IDs, the fields and the permitted option texts in the
// very form its answer is read in.
void ActionGenerationManager::BuildGrammar() {
    ++gGrammarBuilds;
    Handle<ActionSequence> sequence = NewObject<ActionSequence>(GetPool());
    const ActionMenuList menu = GetActionMenuList();
    for (uint64_t i = 0; i < menu.count; ++i)
        sequence->AddAction(menu.codes[i]);
    grammar = ActionListToJson(sequence, GetPool());
    // GenerateActions calls CStr() on the grammar untested, so a failed build has to leave a
    // valid, empty text.
    if (!grammar.IsValid()) grammar = StringObject::Create(GetPool(), "");
}

int32_t ActionGenerationManager::Send(const Handle<StringObject>& body) {
    Handle<NetworkManager> network = NetworkOf(GetPool());
    if (!network.IsValid()) return -1;
    const int32_t id = network->SendRequest(url, headers, body, NetworkTimeout::kGeneration);
    if (id < 0) return -1;
    pending.push_back(id);
    // OnEvent leaves this entry in place, so Resend also works for a request that has already been
    // handled.
    requestBodies[id] = body;
    return id;
}

int32_t ActionGenerationManager::GenerateActions(const char* text) {
    // The checks come before the grammar and the prompt file, so a call that cannot send builds
    // nothing and writes nothing.
    if (!NetworkOf(GetPool()).IsValid()) return -1;
    if (!IsSetUp(true) || !url.IsValid()) return -1;
    if (!grammar.IsValid()) BuildGrammar();
    const std::string prompt = BuildActionPrompt(grammar->CStr(), text);
    // A failed write is only logged; the request goes out regardless.
    WriteGeneratedFile("prompt.txt", prompt);
    return Send(StringObject::CreateFromString(GetPool(), BuildActionBody(prompt.c_str())));
}

// The body goes out again unchanged under a new id with an entry of its own, so either id can be
// resent later. The prompt is not rebuilt and prompt.txt is not rewritten.
int32_t ActionGenerationManager::Resend(int32_t oldId) {
    const auto stored = requestBodies.find(oldId);
    if (stored == requestBodies.end() || !url.IsValid()) return -1;
    const Handle<StringObject> body = stored->second;
    return Send(body);
}

// In a folder of their own, so an author's "prompt.txt" is never overwritten.
void ActionGenerationManager::WriteGeneratedFile(const char* name, const std::string& text) {
    if (!HasAppRoot(GetPool())) return;
    Handle<AssetDatabase> assets = GetAppRoot(GetPool())->assetDatabase;
    if (!assets.IsValid() || assets->GetBaseFolder().empty()) {
        PL_LOG("generated actions: no project folder for \"%s\"", name);
        return;
    }
    std::error_code error;
    // The error_code overload reports a failure without throwing; a write that then fails is
    // logged at Save below.
    std::filesystem::create_directories(std::filesystem::path(assets->GetBaseFolder()) / kFolder, error);
    const std::string key = std::string(kFolder) + "/" + name;
    Handle<TextAsset> asset = assets->FindOrCreateTextAsset(key.c_str());
    if (!asset.IsValid()) return;
    asset->SetText(StringObject::CreateFromString(GetPool(), text));
    if (!assets->Save(Handle<Asset>(asset))) PL_LOG("generated actions: could not write \"%s\"", key.c_str());
}

void ActionGenerationManager::PlaceActions(const std::string& content) {
    Handle<Scene> scene = GetCurrentScene(GetPool());
    if (!scene.IsValid()) {
        PL_LOG("generated actions not placed: no open scene");
        return;
    }
    // The text, the object and its actions are made in the scene's pool, not in the manager's.
    Handle<StringObject> json = StringObject::CreateFromString(scene->GetPool(), content);
    // Read once aside, so an answer that is no action list leaves no object behind.
    if (!ActionListFromJson(json, Handle<ActionSequence>(), scene->GetPool()).IsValid()) {
        PL_LOG("generated actions not placed: the answer is not an action list");
        return;
    }
    Handle<GameObject> object = NewObject<GameObject>(scene->GetPool());
    object->SetName("Generated Actions");
    Handle<EventComponent> receiver = object->AddComponent<EventComponent>();
    // This second reading fills the component's own list; the same text has just passed the trial
    // above, so the result is not tested.
    ActionListFromJson(json, receiver->actions, scene->GetPool());
    scene->AddObject(object);
    NotifyDocumentChanged();
}

void ActionGenerationManager::OnEvent(const Handle<Event>& event) {
    const int32_t id = CompletedRequestId(event, GetEventType());
    // Only ids that Send recorded go on; the completion of a request sent elsewhere, or of one
    // handled before, is ignored.
    if (id < 0 || !ContainsId(pending, id)) return;
    Handle<NetworkManager> network = NetworkOf(GetPool());
    // Only a delivered reply is read: an error page places nothing.
    std::string why = network.IsValid() ? UndeliveredReason(*network, id) : "no network";
    std::string reply;
    std::vector<std::string> contents;
    if (why.empty()) {
        const uint8_t* data = network->GetResponseData(id);
        // The bytes are copied because FreeRequest below ends the request before the reply is
        // written to its file.
        if (data) reply.assign(reinterpret_cast<const char*>(data), network->GetResponseSize(id));
        ReadChatContents(reply, contents, why);
    }
    // The id leaves the list before anything is placed, so a repeated event for it is dropped at
    // the top and cannot place the actions twice.
    RemoveId(pending, id);
    if (network.IsValid()) network->FreeRequest(id);

    bool wroteReply = false;
    for (const std::string& content : contents) {
        if (content.empty()) continue;
        if (!wroteReply) {
            // The file gets the whole reply, not the single content, and is written once however
            // many contents follow.
            WriteGeneratedFile("output.json", reply);
            wroteReply = true;
        }
        // Each content becomes an object of its own: an answer with two usable contents adds two.
        PlaceActions(content);
    }
    if (!why.empty())
        PL_LOG("generated actions: request %d failed: %s", id, why.c_str());
    else if (!wroteReply)
        PL_LOG("generated actions: answer %d holds no content", id);
    // Failed requests are recorded too, so IsHandled tells that the wait is over, not that actions
    // were placed.
    handled.push_back(id);
}

bool ActionGenerationManager::IsHandled(int32_t id) const { return ContainsId(handled, id); }
bool ActionGenerationManager::IsPending(int32_t id) const { return ContainsId(pending, id); }

} // namespace PL
