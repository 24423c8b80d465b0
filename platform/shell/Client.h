#pragma once
#include <cstdint>

namespace PL {

// What main hands the client; nothing but the editor's defaults here.
struct StartConfig {
    void* reserved = nullptr;
    const char* assetFolder = "Assets";
    int32_t width = 800;
    int32_t height = 600;
    int32_t windowX = 0;
    int32_t windowY = 0;
    uint8_t flag0 = 0;
    float scale = 1.0f;
    uint8_t flag1 = 0;
};

// The application's client: started by main, run until the application
// terminates, shut down by the application delegate.
class Client {
public:
    virtual ~Client() = default;
    // False when the client cannot start (no display, no GL context).
    virtual bool Init(const StartConfig* config, const float* scale) = 0;
    virtual void Shutdown() {}
    virtual void Run() {}
    virtual int32_t Query() { return 0; }
    // printf-style; each line is cut at 1023 bytes and handed to Log.
    void LogInfo(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void LogWarning(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void LogError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void LogDebug(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// The process's client, through which other code logs.
extern Client* g_client;

} // namespace PL
