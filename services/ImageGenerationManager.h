#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/EventManager.h"
#include "engine/core/Handle.h"
#include "engine/core/Object.h"
#include "engine/core/StringObject.h"

namespace PL {

class GameObject;
class ImageAsset;
class ImageGenerationManager;

// Every space becomes '_', then all but ASCII letters, digits, '_' and '-' go.
void SanitizeName(std::string& name);
// SanitizeName, then cut to 123 characters.
std::string SanitizeFileName(const std::string& name);
// "<name> <seed> <time>" sanitised; the name is cut to 102 characters first.
std::string MakeGeneratedName(const char* name, uint32_t seed);
// Seconds since 1970 for MakeGeneratedName; null restores the clock.
using GeneratedNameClock = uint32_t (*)();
void SetGeneratedNameClock(GeneratedNameClock clock);

// Text-to-image: one form POST per picture, grouped under the first request's id.
class DezgoLoader : public EventManager::EventReceiver {
public:
    void Init() override;
    void Shutdown() override;
    int64_t GetEventType() const override;
    void OnEvent(const Handle<Event>& event) override;

    // The group id, or -1 with nothing sent (no network manager, or the
    // service's address or key not set).
    int32_t Start(const char* prompt, int32_t count, int32_t width, int32_t height, int32_t upscale, const char* model,
                  const char* negativePrompt, const char* name, uint32_t seed);
    bool IsComplete(int32_t group) const;
    bool Knows(int32_t group) const { return firstBody.count(group) != 0; }
    int32_t Repeat(int32_t group, int32_t count);

    ImageGenerationManager* manager = nullptr;

private:
    int32_t Send(const Handle<StringObject>& body);
    void Detach();

    std::vector<int32_t> pending;
    std::vector<int32_t> finished;
    std::vector<Handle<StringObject>> headers;
    Handle<StringObject> endpoint;
    std::map<int32_t, int32_t> groupOfFollower;
    std::map<int32_t, std::vector<int32_t>> followers;
    std::map<int32_t, Handle<StringObject>> firstBody;
    std::map<int32_t, std::string> names;
    bool registered = false;
};

// Images API: one JSON POST for n square pictures, all in the one reply.
class DallELoader : public EventManager::EventReceiver {
public:
    void Init() override;
    void Shutdown() override;
    int64_t GetEventType() const override;
    void OnEvent(const Handle<Event>& event) override;

    int32_t Start(const char* prompt, int32_t count, int32_t side);
    bool IsComplete(int32_t id) const;
    bool Knows(int32_t id) const { return bodies.count(id) != 0; }
    int32_t Repeat(int32_t id);

    ImageGenerationManager* manager = nullptr;

private:
    int32_t Send(const Handle<StringObject>& body);
    void Detach();

    std::vector<int32_t> pending;
    std::vector<int32_t> finished;
    std::map<int32_t, Handle<StringObject>> bodies;
    std::vector<Handle<StringObject>> headers;
    Handle<StringObject> endpoint;
    bool registered = false;
};

// The editor root's image generation: starts groups on the two services,
// keeps the pictures that arrive (images of its own, in no asset database
// until placed) and answers for each group. Group ids are the manager's
// own: they continue past the highest "<group> - <n>" picture in the project,
// so a nameless result never proposes the name of a picture already there.
class ImageGenerationManager : public Object {
public:
    void Init() override;
    void Shutdown() override;

    int32_t StartTextToImage(const char* model, const char* prompt, const char* negativePrompt, const char* name,
                             int32_t sizeMode, uint32_t seed);
    int32_t StartImages(const char* prompt, int32_t count, int32_t side);
    bool IsComplete(int32_t group) const;
    // Started here and not complete yet; an id never started is not pending.
    bool IsPending(int32_t group) const;
    bool HasMessage(int32_t group) const;
    std::string GetMessage(int32_t group) const;
    // The stored message itself, "" when none; valid until the group's next message.
    const char* GetMessageText(int32_t group) const;
    void GetResultPixels(int32_t group, int32_t index, const uint8_t** outPixels, int32_t* outWidth,
                         int32_t* outHeight) const;
    int32_t Repeat(int32_t group, int32_t count);
    size_t GetResultCount(int32_t group) const;
    Handle<ImageAsset> GetResult(int32_t group, int32_t index) const;
    // Writes the picture as a PNG under the asset folder (never over an
    // existing file or onto a registered asset's name: "<name> 2.png" and on),
    // registers a new image asset for that file and adds "Generated image"
    // showing it to the current scene at the origin. Each placement is a file
    // of its own. When the file cannot be written the picture is kept inside
    // the scene file. Selection and undo are the caller's. Empty when nothing
    // was placed.
    Handle<GameObject> PlaceResult(int32_t group, int32_t index);
    std::string GetResultName(int32_t group, int32_t index) const;

    // One reply of a group. Only a transfer that succeeded with a 2xx status
    // and bytes that decode becomes a result and costs a credit.
    void AddResult(int32_t group, const uint8_t* data, size_t size, const char* name, long status, int transferError);
    void SetMessage(int32_t group, const std::string& message);
    // Called by a client after each reply: a complete group that got no
    // picture and no message gets one saying why.
    void OnRequestEnded(int32_t group);

    Handle<DallELoader> GetImagesClient() const { return imagesClient; }
    Handle<DezgoLoader> GetTextToImageClient() const { return textToImageClient; }
    // The group a client's request id answers for; the id itself when the
    // manager did not start it.
    int32_t GroupOfRequest(int32_t requestId) const;

private:
    int32_t NewGroup(int32_t requestId);
    int32_t RequestOfGroup(int32_t group) const;

    int32_t nextGroup = 0;
    std::map<int32_t, int32_t> groupOfRequest;
    std::map<int32_t, int32_t> requestOfGroup;
    Handle<DallELoader> imagesClient;
    Handle<DezgoLoader> textToImageClient;
    std::map<int32_t, std::vector<Handle<ImageAsset>>> results;
    std::map<int32_t, std::vector<std::string>> fileNames;
    std::map<int32_t, std::string> messages;
    std::map<int32_t, std::string> lastFailure; // "HTTP 500" or the transport's words
};

} // namespace PL
