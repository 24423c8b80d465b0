/*
 * Turns prompts into pictures through two network clients and keeps the decoded results in groups
 * until one is placed in the scene. The manager starts a client, and NewGroup gives the first
 * request id a group number that callers use from then on. When a request completes, the client's
 * OnEvent passes the reply to AddResult, releases the request, marks it finished and calls
 * OnRequestEnded, in that order. Clients know only request ids, so the manager translates both
 * ways with GroupOfRequest and RequestOfGroup. PlaceResult later writes a result as a PNG,
 * registers a copy as an asset and adds an object showing it.
 */
#include "services/ImageGenerationManager.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "engine/core/AppRoot.h"
#include "engine/core/FreeName.h"
#include "engine/core/Log.h"
#include "engine/core/StorageInterface.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/ImageAsset.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RenderBoundsComponent.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "services/AccountManager.h"
#include "services/ImageReplyText.h"
#include "services/ImageRequestBody.h"
#include "services/NetworkManager.h"
#include "services/OnlineServiceSettings.h"
#include "services/ServiceRequests.h"

namespace PL {

namespace {

GeneratedNameClock gClock = nullptr;

// Seconds are cut to 32 bits, which matches the %u that MakeGeneratedName prints them with.
uint32_t Now() { return gClock ? gClock() : static_cast<uint32_t>(std::time(nullptr)); }

// The authority of an address: no scheme, user part or path.
std::string HostOf(const std::string& address) {
    // An address without a scheme is searched from its start. The end is looked for only after the
    // scheme, because the scheme's own slashes would otherwise end the host at once.
    size_t from = address.find("://");
    from = from == std::string::npos ? 0 : from + 3;
    size_t to = address.find_first_of("/?#", from);
    std::string host = address.substr(from, to == std::string::npos ? std::string::npos : to - from);
    // The last '@' ends the user part. A port stays: "me@host:8080/v1" comes out as "host:8080".
    const size_t at = host.rfind('@');
    return at == std::string::npos ? host : host.substr(at + 1);
}

// Without an address and key nothing may leave the machine.
bool SetUp(const std::string& base, const char* baseName, const std::string& key, const char* keyName) {
    // The log names the missing setting and never prints a value, so a key does not end up in it.
    if (base.empty()) {
        PL_LOG("image service not set up: %s", baseName);
        return false;
    }
    if (key.empty()) {
        PL_LOG("image service not set up: %s", keyName);
        return false;
    }
    return true;
}

} // namespace

// Spaces must become underscores before the filter runs, which would otherwise drop them. Only
// ASCII letters, digits, '_' and '-' survive, so "a b/c.png" becomes "a_bcpng", and a name written
// wholly in another script becomes empty.
void SanitizeName(std::string& name) {
    std::replace(name.begin(), name.end(), ' ', '_');
    name.erase(std::remove_if(name.begin(), name.end(),
                              [](char c) {
                                  const unsigned char u = static_cast<unsigned char>(c);
                                  return !((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                                           (u >= '0' && u <= '9') || u == '_' || u == '-');
                              }),
               name.end());
}

// The name is cut to at most 123 characters after cleaning, so dropped characters do not count
// toward the limit. Dots are dropped too, so an extension has to be appended afterwards, as
// AddResult does.
std::string SanitizeFileName(const std::string& name) {
    std::string out = name;
    SanitizeName(out);
    if (out.size() >= 124) out.resize(123);
    return out;
}

// Joins name, seed and time, then cleans the result: "red fox" with seed 7 at clock 1000 gives
// "red_fox_7_1000". A null name counts as empty. The name is cut to 102 characters first to leave
// room for the numbers, and snprintf keeps the whole within the buffer.
std::string MakeGeneratedName(const char* name, uint32_t seed) {
    std::string base = name ? name : "";
    if (base.size() >= 103) base.resize(102);
    char buffer[123];
    std::snprintf(buffer, sizeof buffer, "%s %ld %u", base.c_str(), static_cast<long>(seed), Now());
    std::string out = buffer;
    SanitizeName(out);
    return out;
}

// Passing null goes back to the system time. With a clock that returns a fixed value, the same
// name and seed give the same generated name.
void SetGeneratedNameClock(GeneratedNameClock clock) { gClock = clock; }

// ---- text-to-image client

void DezgoLoader::Init() {
    // The settings are read into headers and endpoint here, so Start refuses to send if they were
    // filled in only after Init. Headers are a flat list in which each name is followed by its
    // value.
    const OnlineServiceSettings& settings = GetOnlineServiceSettings();
    headers.clear();
    if (!settings.textToImageBase.empty() && !settings.textToImageKey.empty()) {
        headers = {StringObject::Create(GetPool(), "X-RapidAPI-Host"),
                   StringObject::CreateFromString(GetPool(), HostOf(settings.textToImageBase)),
                   StringObject::Create(GetPool(), "X-RapidAPI-Key"),
                   StringObject::CreateFromString(GetPool(), settings.textToImageKey)};
        endpoint = StringObject::CreateFromString(GetPool(), settings.textToImageBase + "/text2image");
    }
    // Registration happens even when the service is not set up. Its result is kept so that Detach
    // unregisters only what was registered.
    registered = RegisterWithRoot(this);
}

void DezgoLoader::Shutdown() { Detach(); }

// May be called repeatedly: the flag is cleared before unregistering, so a second call does
// nothing.
void DezgoLoader::Detach() {
    if (!registered) return;
    registered = false;
    UnregisterFromRoot(this);
}

int64_t DezgoLoader::GetEventType() const { return EventTypeOf(NetworkRequestCompletedEvent::kType); }

// Only an id that was really issued goes on the pending list. OnEvent ignores completions of ids
// not on it, which keeps this client off requests sent by others.
int32_t DezgoLoader::Send(const Handle<StringObject>& body) {
    Handle<NetworkManager> network = NetworkOf(GetPool());
    if (!network.IsValid()) return -1;
    const int32_t id = network->SendRequest(endpoint, headers, body, NetworkTimeout::kGeneration);
    if (id >= 0) pending.push_back(id);
    return id;
}

// Sends one request per picture, since each needs its own seed: count 4 from seed 10 sends seeds
// 10, 11, 12 and 13. The first request's id stands for the whole batch and is returned. A count
// below 1 is treated as 1.
int32_t DezgoLoader::Start(const char* prompt, int32_t count, int32_t width, int32_t height, int32_t upscale,
                           const char* model, const char* negativePrompt, const char* name, uint32_t seed) {
    if (!NetworkOf(GetPool()).IsValid()) return -1;
    const OnlineServiceSettings& settings = GetOnlineServiceSettings();
    if (!SetUp(settings.textToImageBase, "text_to_image.base", settings.textToImageKey, "text_to_image.key") ||
        !endpoint.IsValid())
        return -1;
    const std::string base = BuildTextToImageBaseBody(upscale, width, height, model, prompt, negativePrompt);
    seed = PickTextToImageSeed(seed);
    count = std::max(count, 1);
    int32_t group = -1;
    for (int32_t i = 0; i < count; ++i) {
        Handle<StringObject> body = StringObject::CreateFromString(GetPool(), base + "&seed=" + std::to_string(seed));
        const int32_t id = Send(body);
        // A failed send ends the batch but keeps what was already sent. If the very first one
        // fails, group is still -1 and that is returned.
        if (id < 0) break;
        names[id] = MakeGeneratedName(name, seed);
        if (i == 0) {
            group = id;
            // Only the first body is kept, because Repeat resends just that one.
            firstBody[id] = body;
        } else {
            // Both directions are stored: OnEvent goes from a follower to its first request, and
            // IsComplete goes from the first request to its followers.
            groupOfFollower[id] = group;
            followers[group].push_back(id);
        }
        ++seed; // wraps at 2^32
    }
    return group;
}

void DezgoLoader::OnEvent(const Handle<Event>& event) {
    const int32_t id = CompletedRequestId(event, GetEventType());
    if (id < 0 || !ContainsId(pending, id)) return;
    Handle<NetworkManager> network = NetworkOf(GetPool());
    const auto follower = groupOfFollower.find(id);
    // This is still a request id, that of the batch's first request. The manager turns it into the
    // group number through GroupOfRequest.
    const int32_t group = follower != groupOfFollower.end() ? follower->second : id;
    const auto named = names.find(id);
    // The reply must be read before FreeRequest below gives up the request. Once the manager has
    // shut down and cleared its pointer, the reply is skipped but the request is still released.
    if (manager && network.IsValid()) {
        manager->AddResult(manager->GroupOfRequest(group), network->GetResponseData(id), network->GetResponseSize(id),
                           named != names.end() ? named->second.c_str() : nullptr, network->GetResponseCode(id),
                           network->GetTransferError(id));
    }
    RemoveId(pending, id);
    if (network.IsValid()) network->FreeRequest(id);
    // The id has to be in finished before OnRequestEnded is called, because that asks IsComplete,
    // which reads this list. The other way round, the last reply would find the group still
    // incomplete.
    finished.push_back(id);
    if (manager) manager->OnRequestEnded(manager->GroupOfRequest(group));
}

// A batch is complete when its first request and all followers have ended, whether or not they
// brought pictures. Replies may come in any order.
bool DezgoLoader::IsComplete(int32_t group) const {
    if (!ContainsId(finished, group)) return false;
    const auto list = followers.find(group);
    if (list == followers.end()) return true;
    return std::all_of(list->second.begin(), list->second.end(), [&](int32_t id) { return ContainsId(finished, id); });
}

// Resends the first request's body unchanged, so each copy carries the same seed. The new ids get
// no entry in names, so AddResult names their pictures by group number instead. At least one
// request is sent even when count is below 1.
int32_t DezgoLoader::Repeat(int32_t group, int32_t count) {
    const auto stored = firstBody.find(group);
    if (stored == firstBody.end() || !NetworkOf(GetPool()).IsValid()) return -1;
    const Handle<StringObject> body = stored->second;
    const int32_t fresh = Send(body);
    if (fresh < 0) return -1;
    firstBody[fresh] = body;
    for (int32_t i = 1; i < count; ++i) {
        const int32_t id = Send(body);
        if (id < 0) break;
        groupOfFollower[id] = fresh;
        followers[fresh].push_back(id);
    }
    return fresh;
}

// ---- images API client

void DallELoader::Init() {
    // Works like the other client's Init: without address and key the endpoint is not created
    // here, and Start checks for that before sending.
    const OnlineServiceSettings& settings = GetOnlineServiceSettings();
    headers.clear();
    if (!settings.openaiBase.empty() && !settings.openaiImagesKey.empty()) {
        headers = {StringObject::Create(GetPool(), "Content-Type"),
                   StringObject::Create(GetPool(), "application/json"),
                   StringObject::Create(GetPool(), "Authorization"),
                   StringObject::CreateFromString(GetPool(), "Bearer " + settings.openaiImagesKey)};
        endpoint = StringObject::CreateFromString(GetPool(), settings.openaiBase + "/v1/images/generations");
    }
    registered = RegisterWithRoot(this);
}

void DallELoader::Shutdown() { Detach(); }

void DallELoader::Detach() {
    if (!registered) return;
    registered = false;
    UnregisterFromRoot(this);
}

int64_t DallELoader::GetEventType() const { return EventTypeOf(NetworkRequestCompletedEvent::kType); }

int32_t DallELoader::Send(const Handle<StringObject>& body) {
    Handle<NetworkManager> network = NetworkOf(GetPool());
    if (!network.IsValid()) return -1;
    const int32_t id = network->SendRequest(endpoint, headers, body, NetworkTimeout::kGeneration);
    if (id < 0) return -1;
    pending.push_back(id);
    // Each request's body is kept, so a repeated request can itself be repeated.
    bodies[id] = body;
    return id;
}

int32_t DallELoader::Start(const char* prompt, int32_t count, int32_t side) {
    if (!NetworkOf(GetPool()).IsValid()) return -1;
    const OnlineServiceSettings& settings = GetOnlineServiceSettings();
    if (!SetUp(settings.openaiBase, "openai.base", settings.openaiImagesKey, "openai.images_key") ||
        !endpoint.IsValid())
        return -1;
    // One request asks for all the pictures, so unlike the other client there are no followers,
    // and the request id alone stands for the batch.
    return Send(StringObject::CreateFromString(GetPool(), BuildImagesRequestBody(prompt ? prompt : "", count, side)));
}

void DallELoader::OnEvent(const Handle<Event>& event) {
    const int32_t id = CompletedRequestId(event, GetEventType());
    if (id < 0 || !ContainsId(pending, id)) return;
    Handle<NetworkManager> network = NetworkOf(GetPool());
    // The group is looked up once here and used for the pictures, the message and the closing
    // OnRequestEnded call alike.
    const int32_t group = manager ? manager->GroupOfRequest(id) : id;
    if (manager && network.IsValid()) {
        const uint8_t* data = network->GetResponseData(id);
        const size_t size = network->GetResponseSize(id);
        const long status = network->GetResponseCode(id);
        const int transferError = network->GetTransferError(id);
        // A transfer that broke off is not read; an error status is read only for the service's message.
        const bool delivered = transferError == 0 && status >= 200 && status < 300;
        const ImagesReply reply = transferError == 0
                                      ? ScanImagesReply(reinterpret_cast<const char*>(data), data ? size : 0)
                                      : ImagesReply();
        // Three outcomes: a reported error leaves its message on the group, a failed or empty
        // reply makes one AddResult call without data so the failure is recorded, and otherwise
        // each picture is added in reply order.
        if (reply.isError) {
            if (!reply.message.empty()) manager->SetMessage(group, reply.message);
        } else if (!delivered || reply.pictures.empty()) {
            manager->AddResult(group, nullptr, 0, nullptr, status, transferError); // logged as a failed reply
        } else {
            for (size_t i = 0; i < reply.pictures.size(); ++i)
                manager->AddResult(group, reply.pictures[i].data(), reply.pictures[i].size(), nullptr, status,
                                   transferError);
        }
    }
    RemoveId(pending, id);
    if (network.IsValid()) network->FreeRequest(id);
    finished.push_back(id);
    if (manager) manager->OnRequestEnded(group);
}

bool DallELoader::IsComplete(int32_t id) const { return ContainsId(finished, id); }

// The stored body already says how many pictures to ask for, so no count is taken.
int32_t DallELoader::Repeat(int32_t id) {
    const auto stored = bodies.find(id);
    if (stored == bodies.end()) return -1;
    return Send(stored->second);
}

// ---- manager

namespace {

// N of a name "N - k.png" or "N - k m.png" (a placed copy), folders aside; -1 for any other.
int32_t GroupInName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t at = 0;
    int64_t group = 0;
    // Reading stops once the number passes INT32_MAX, so the 64-bit total cannot overflow however
    // long the digits run.
    while (at < name.size() && name[at] >= '0' && name[at] <= '9' && group <= INT32_MAX)
        group = group * 10 + (name[at++] - '0');
    // INT32_MAX has ten digits, so a longer run, such as one padded with zeros, is refused. "12 -
    // 3.png" goes on with group 12, while "fox_7_1000_1.png" has no leading digits and gives -1.
    if (at == 0 || at > 10 || group > INT32_MAX || name.compare(at, 3, " - ") != 0) return -1;
    at += 3;
    const size_t digits = at;
    // Spaces are accepted among the digits so that a placed copy such as "12 - 3 1.png" also
    // counts for group 12.
    while (at < name.size() && ((name[at] >= '0' && name[at] <= '9') || name[at] == ' '))
        ++at;
    if (at == digits || name.compare(at, std::string::npos, ".png") != 0) return -1;
    return static_cast<int32_t>(group);
}

// The highest group a picture of the project is named for: in the asset
// folder and among the registered assets; -1 when none is.
int32_t HighestGroupInProject(const Handle<AppRoot>& root) {
    int32_t highest = -1;
    if (!root.IsValid() || !root->assetDatabase.IsValid()) return highest;
    std::vector<Handle<Asset>> assets;
    root->assetDatabase->GetAllAssets(assets);
    for (const Handle<Asset>& asset : assets)
        highest = std::max(highest, GroupInName(asset->GetName()));
    const std::string folder = root->assetDatabase->GetBaseFolder();
    std::error_code error;
    // The error_code overloads keep a missing or unreadable folder from throwing. The scan then
    // ends with the highest number found so far.
    if (folder.empty() || !std::filesystem::is_directory(folder, error)) return highest;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        highest = std::max(highest, GroupInName(it->path().filename().string()));
    return highest;
}

} // namespace

void ImageGenerationManager::Init() {
    imagesClient = NewObject<DallELoader>(GetPool());
    // The clients hold a plain pointer back to the manager, which Shutdown must clear.
    if (imagesClient.IsValid()) imagesClient->manager = this;
    textToImageClient = NewObject<DezgoLoader>(GetPool());
    if (textToImageClient.IsValid()) textToImageClient->manager = this;
}

void ImageGenerationManager::Shutdown() {
    // A client may still receive completions after this. With the pointer null it only frees the
    // request and marks it finished.
    if (imagesClient.IsValid()) imagesClient->manager = nullptr;
    if (textToImageClient.IsValid()) textToImageClient->manager = nullptr;
}

// A negative id passes straight through as -1, so callers can wrap a client's Start or Repeat
// without checking it first.
int32_t ImageGenerationManager::NewGroup(int32_t requestId) {
    if (requestId < 0) return -1;
    const Handle<AppRoot> root = HasAppRoot(GetPool()) ? GetAppRoot(GetPool()) : Handle<AppRoot>();
    const int32_t highest = HighestGroupInProject(root);
    // Takes the larger of the running counter and one past the highest number in the project, so
    // new pictures don't share a number with earlier ones. If the counter stands at 3 and the
    // project holds "7 - 1.png", the group is 8 and the counter moves to 9. The INT32_MAX checks
    // avoid signed overflow.
    const int32_t group = std::max(nextGroup, highest < INT32_MAX ? highest + 1 : highest);
    nextGroup = group < INT32_MAX ? group + 1 : group;
    groupOfRequest[requestId] = group;
    requestOfGroup[group] = requestId;
    return group;
}

// An id without a group stands for itself, and RequestOfGroup falls back the same way.
int32_t ImageGenerationManager::GroupOfRequest(int32_t requestId) const {
    const auto it = groupOfRequest.find(requestId);
    return it == groupOfRequest.end() ? requestId : it->second;
}

int32_t ImageGenerationManager::RequestOfGroup(int32_t group) const {
    const auto it = requestOfGroup.find(group);
    return it == requestOfGroup.end() ? group : it->second;
}

int32_t ImageGenerationManager::StartTextToImage(const char* model, const char* prompt, const char* negativePrompt,
                                                 const char* name, int32_t sizeMode, uint32_t seed) {
    if (!textToImageClient.IsValid()) return -1;
    // Mode 1 is portrait, 512 by 768, mode 2 is landscape, 768 by 512, and any other value gives a
    // 512 square.
    const int32_t width = sizeMode == 2 ? 768 : 512;
    const int32_t height = sizeMode == 1 ? 768 : 512;
    return NewGroup(textToImageClient->Start(prompt, 4, width, height, 1, model, negativePrompt, name, seed));
}

int32_t ImageGenerationManager::StartImages(const char* prompt, int32_t count, int32_t side) {
    return imagesClient.IsValid() ? NewGroup(imagesClient->Start(prompt, count, side)) : -1;
}

// A group does not record which client ran it, so both are asked. A client that never finished the
// request answers false.
bool ImageGenerationManager::IsComplete(int32_t group) const {
    if (group < 0) return false;
    const int32_t request = RequestOfGroup(group);
    return (textToImageClient.IsValid() && textToImageClient->IsComplete(request)) ||
           (imagesClient.IsValid() && imagesClient->IsComplete(request));
}

// Completion is ruled out first, so a group is never both complete and pending. An unknown group
// is neither.
bool ImageGenerationManager::IsPending(int32_t group) const {
    if (group < 0 || IsComplete(group)) return false;
    const int32_t request = RequestOfGroup(group);
    return (textToImageClient.IsValid() && textToImageClient->Knows(request)) ||
           (imagesClient.IsValid() && imagesClient->Knows(request));
}

// The pointer is into the stored string, so it must not be held across a SetMessage for the same
// group. GetMessage returns a copy instead. A group without a message gives "" and not null.
const char* ImageGenerationManager::GetMessageText(int32_t group) const {
    const auto it = messages.find(group);
    return it == messages.end() ? "" : it->second.c_str();
}

bool ImageGenerationManager::HasMessage(int32_t group) const { return messages.count(group) != 0; }

std::string ImageGenerationManager::GetMessage(int32_t group) const {
    const auto it = messages.find(group);
    return it == messages.end() ? std::string() : it->second;
}

size_t ImageGenerationManager::GetResultCount(int32_t group) const {
    const auto it = results.find(group);
    return it == results.end() ? 0 : it->second.size();
}

Handle<ImageAsset> ImageGenerationManager::GetResult(int32_t group, int32_t index) const {
    const auto it = results.find(group);
    if (it == results.end() || index < 0 || static_cast<size_t>(index) >= it->second.size())
        return Handle<ImageAsset>();
    return it->second[static_cast<size_t>(index)];
}

// The index matches GetResult's, because AddResult appends to both lists together.
std::string ImageGenerationManager::GetResultName(int32_t group, int32_t index) const {
    const auto it = fileNames.find(group);
    if (it == fileNames.end() || index < 0 || static_cast<size_t>(index) >= it->second.size()) return std::string();
    return it->second[static_cast<size_t>(index)];
}

// Outputs are cleared first, so a bad index or an image without pixels leaves null and zeros. Any
// output pointer may be null. The pixels still belong to the stored image and must not be freed by
// the caller.
void ImageGenerationManager::GetResultPixels(int32_t group, int32_t index, const uint8_t** outPixels,
                                             int32_t* outWidth, int32_t* outHeight) const {
    if (outPixels) *outPixels = nullptr;
    if (outWidth) *outWidth = 0;
    if (outHeight) *outHeight = 0;
    const Handle<ImageAsset> image = GetResult(group, index);
    if (!image.IsValid() || !image->GetPixels()) return;
    if (outPixels) *outPixels = image->GetPixels();
    if (outWidth) *outWidth = image->GetWidth();
    if (outHeight) *outHeight = image->GetHeight();
}

// Only a completed group can be repeated. The repeat gets a new group number, so the old results
// stay available. The images client ignores count.
int32_t ImageGenerationManager::Repeat(int32_t group, int32_t count) {
    const int32_t request = RequestOfGroup(group);
    if (textToImageClient.IsValid() && textToImageClient->IsComplete(request))
        return NewGroup(textToImageClient->Repeat(request, count));
    if (imagesClient.IsValid() && imagesClient->IsComplete(request)) return NewGroup(imagesClient->Repeat(request));
    return -1;
}

void ImageGenerationManager::AddResult(int32_t group, const uint8_t* data, size_t size, const char* name, long status,
                                       int transferError) {
    // The size limit is there because Decode below takes a 32-bit length, and a larger reply would
    // be cut by the cast.
    const bool delivered = transferError == 0 && status >= 200 && status < 300 && data && size > 0 &&
                           size <= UINT32_MAX;
    // An image of the manager's own, in no asset database: a result replaces
    // nothing the project shows, and becomes an asset only when placed.
    Handle<ImageAsset> image;
    if (delivered) {
        image = NewObject<ImageAsset>(GetPool());
        // Decode works on a private copy, so the const reply buffer stays untouched.
        std::vector<uint8_t> bytes(data, data + size);
        image->Decode(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    // Success is judged by whether pixels exist. A body that is no picture therefore counts as a
    // failure even with a good status, and is recorded as "HTTP 200".
    if (!image.IsValid() || !image->GetPixels()) {
        // A transfer error takes precedence over the status. Each failure overwrites the one
        // before, so OnRequestEnded reports the latest.
        if (transferError != 0) {
            Handle<NetworkManager> network = NetworkOf(GetPool());
            lastFailure[group] = network.IsValid() ? network->DescribeTransferError(transferError) : "transfer failed";
        } else {
            lastFailure[group] = "HTTP " + std::to_string(status);
        }
        PL_LOG("Image generation %d: no picture in a reply (status %ld, %zu bytes)", group, status, size);
        return;
    }
    // Numbers count stored pictures, not replies, so failures leave no gaps. The third picture of
    // group 12 is "12 - 3.png", and the second one named "red_fox_7_1000" is
    // "red_fox_7_1000_2.png".
    const int n = static_cast<int>(results[group].size()) + 1;
    const std::string fileName = name ? SanitizeFileName(name) + "_" + std::to_string(n) + ".png"
                                      : std::to_string(group) + " - " + std::to_string(n) + ".png";
    image->SetName(fileName.c_str());
    fileNames[group].push_back(fileName);
    results[group].push_back(image);
    Handle<AppRoot> root = HasAppRoot(GetPool()) ? GetAppRoot(GetPool()) : Handle<AppRoot>();
    // Reached only for a decoded picture, so each one costs a credit and failed replies cost
    // nothing.
    if (root.IsValid() && root->accountManager.IsValid()) root->accountManager->SpendCredits(1);
}

namespace {

// The first free name beside `fileName`: no file in the asset folder and no
// asset registered under it (registering onto it would replace that asset).
std::string FreshPictureName(const Handle<AppRoot>& root, const std::string& fileName) {
    const Handle<StorageInterface>& storage = root->contentStorage;
    const Handle<AssetDatabase>& assets = root->assetDatabase;
    const std::string folder = assets->GetBaseFolder();
    // Result names end in ".png", so four characters come off before FirstFreeName works on the
    // stem.
    const std::string stem = fileName.size() > 4 ? fileName.substr(0, fileName.size() - 4) : fileName;
    return FirstFreeName(stem, ".png", [&](const std::string& candidate) {
        return (storage.IsValid() && storage->Exists((folder + candidate).c_str())) ||
               assets->Find(candidate.c_str()).IsValid();
    });
}

// False covers missing storage, failed encoding and a failed write. PlaceResult then still places
// the picture but marks it as embedded.
bool WritePng(const Handle<AppRoot>& root, const Handle<ImageAsset>& image, const std::string& name) {
    const Handle<StorageInterface>& storage = root->contentStorage;
    if (!storage.IsValid()) return false;
    const std::string path = root->assetDatabase->GetBaseFolder() + name;
    uint8_t* png = nullptr;
    uint64_t size = 0;
    image->EncodePNG(png, size);
    if (!png || size == 0) return false;
    const bool written = storage->WriteFile(path.c_str(), png, size);
    // The encoded buffer is released here whether or not the write succeeded.
    FreeBytes(png);
    if (!written) PL_ERROR("Could not write the generated picture %s; it is kept inside the scene", path.c_str());
    return written;
}

// A copy of the result's pixels, so the placed picture and the result never share one image.
bool CopyPixels(const Handle<ImageAsset>& from, const Handle<ImageAsset>& to) {
    // Each factor is widened before multiplying, so the product is not computed in int. A 768 by
    // 512 picture with 4 channels takes 1,572,864 bytes. The source must have pixels, which
    // PlaceResult has checked.
    const size_t size = static_cast<size_t>(from->GetWidth()) * static_cast<size_t>(from->GetHeight()) *
                        static_cast<size_t>(from->GetChannels());
    uint8_t* pixels = AllocBytes(size);
    if (!pixels) return false;
    std::memcpy(pixels, from->GetPixels(), size);
    // The buffer is handed over to the target image and not released here.
    to->SetPixels(pixels, from->GetWidth(), from->GetHeight(), from->GetChannels());
    return true;
}

} // namespace

// Everything needed is checked before anything is written, so a missing scene or asset database
// leaves no stray file. Returns an empty handle on failure. Placing the same result twice gives
// two assets, since each call picks a fresh name.
Handle<GameObject> ImageGenerationManager::PlaceResult(int32_t group, int32_t index) {
    const Handle<ImageAsset> result = GetResult(group, index);
    const std::string fileName = GetResultName(group, index);
    if (!result.IsValid() || !result->GetPixels() || fileName.empty() || !HasAppRoot(GetPool()))
        return Handle<GameObject>();
    const Handle<AppRoot> root = GetAppRoot(GetPool());
    if (!root->sceneManager.IsValid() || !root->assetDatabase.IsValid()) return Handle<GameObject>();
    const Handle<Scene> scene = root->sceneManager->GetCurrentScene();
    if (!scene.IsValid()) return Handle<GameObject>();

    // The name must be chosen before the file is written and the asset registered, because both
    // would make it count as taken.
    const std::string name = FreshPictureName(root, fileName);
    if (name.empty()) return Handle<GameObject>();
    const bool written = WritePng(root, result, name);
    const Handle<ImageAsset> image = root->assetDatabase->FindOrAdd<ImageAsset>(name.c_str());
    // Pixels come from the result in memory and not from the file just written, so a failed write
    // does not stop the placement.
    if (!image.IsValid() || !CopyPixels(result, image)) return Handle<GameObject>();
    // The object is created in the scene's own pool, and joins the scene only once its components
    // and name are set.
    Handle<GameObject> object = NewObject<GameObject>(scene->GetPool());
    Handle<RenderImageComponent> picture = object->AddComponent<RenderImageComponent>();
    picture->SetImage(image);
    if (!written) picture->embeddedImage = 1;
    object->AddComponent<RenderBoundsComponent>()->kind = RenderBoundsComponent::kKindImage;
    object->SetName("Generated image");
    scene->AddObject(object);
    return object;
}

void ImageGenerationManager::SetMessage(int32_t group, const std::string& message) { messages[group] = message; }

// Runs after each request, but gets past the first check only once the whole group has ended. If
// four requests all fail with status 500, the first three calls return early and the fourth sets
// the message with "HTTP 500". A single picture, or a message from the service itself, suppresses
// this one.
void ImageGenerationManager::OnRequestEnded(int32_t group) {
    if (!IsComplete(group) || GetResultCount(group) != 0 || HasMessage(group)) return;
    const auto failure = lastFailure.find(group);
    if (failure == lastFailure.end()) return;
    SetMessage(group, "No picture came back from the image service (" + failure->second + ").");
}

} // namespace PL
