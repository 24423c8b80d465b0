#pragma once
// The GPU side of the shell: renders the stage into its frame buffer, draws
// the draw lists the runtime submits, runs the full-screen effects they ask
// for, reads the stage back for screenshots and closes the frame.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/gpu/Gpu.h"

namespace PL {

struct DrawItem;
struct RenderVertex;
class RenderContext;
class FullScreenEffect;
class Texture;

struct ScreenshotRequest;
// Receives the read-back pixels: RGBA, alpha 255, bottom row first. It may
// take the buffer (made with new[]) by leaving the request's pointer null.
using ScreenshotCallback = void (*)(ScreenshotRequest& request);

struct ScreenshotRequest {
    int32_t readyFrame = -1;
    uint8_t* pixels = nullptr;
    // The picture handed over: the whole design screen at the project's
    // resolution, width x height x 4 bytes.
    gpu::TextureInfo info;
    // The design screen as the game shows it is drawn here, then copied
    // into the read-back texture.
    gpu::FrameBufferHandle frameBuffer;
    bool drawn = false;
    gpu::TextureHandle texture;
    ScreenshotCallback callback = nullptr;
    // The caller's own value, handed back with the pixels.
    int64_t userData = 0;
};

// Readers of the engine state a frame is drawn with (window, viewport, design
// screen, project anti-aliasing, time). They read the current root, which lives
// above the render system; the engine's entry installs them. Unset readers
// leave the caller's presets.
struct RenderEngineState {
    void (*getWindowSize)(int32_t* width, int32_t* height) = nullptr;
    void (*getViewport)(float* scaleX, float* scaleY, float* offsetX, float* offsetY) = nullptr;
    void (*getResolution)(int32_t* width, int32_t* height) = nullptr;
    void (*getScreenBounds)(float* left, float* top, float* right, float* bottom) = nullptr;
    bool (*getAntiAliasing)() = nullptr;
    float (*getTime)() = nullptr;
    void (*resetRenderContext)() = nullptr;
};

class RenderSystem_Linux {
public:
    static constexpr gpu::ViewId kStageView = 1;
    // Where a capture's sprites go before its first effect.
    static constexpr gpu::ViewId kCaptureView = 2;
    static constexpr gpu::ViewId kFirstEffectView = 3;

    // The one render system of the process.
    static RenderSystem_Linux& Get();

    RenderSystem_Linux();
    ~RenderSystem_Linux();

    // Initialises the GPU library with the record unless it already runs
    // (then the caller keeps it). False when the library could not start.
    bool Init(const gpu::Init& init);
    void BeginFrame(bool playing);
    void EndFrame();
    void Resize(uint32_t width, uint32_t height);
    void Shutdown();
    void SubmitDrawList(const DrawItem* items, int32_t count);
    // The design screen as the game shows it: the next draw list drawn at
    // the project's resolution, zoom 1 and no camera offset, without what
    // only the author sees, whatever the stage's size; handed to the
    // callback a few frames later. False, with why in `refusal`, when
    // nothing was asked for; nothing is allocated for a refused capture.
    bool CaptureScreenshot(ScreenshotCallback callback, int64_t userData = 0, std::string* refusal = nullptr);
    // Why a capture of the design screen at its present size cannot be made,
    // in words for the author: more pixels a side than the GPU takes, or more
    // memory than half of what is free now (the rest stays for the author's
    // work). Empty when it can.
    std::string CaptureRefusal() const;
    // What a capture of width x height holds at once while it is made: the
    // frame buffer it is drawn into, the texture it is copied into, the
    // driver's copy as it is read back, and the pixels handed over.
    static uint64_t CaptureBytes(int32_t width, int32_t height);
    // The memory free now, in bytes; null restores the machine's own figure
    // (MemAvailable), which tests replace to reach the refusal cheaply.
    using FreeMemoryReader = uint64_t (*)();
    static void SetFreeMemoryReader(FreeMemoryReader reader);

    // View services of the full-screen effects.
    void ReserveView(gpu::ViewId view);
    void UseView(gpu::ViewId view);
    void ConfigureView(gpu::ViewId view);
    FullScreenEffect* AcquireEffect(int32_t type);

    // Callback bodies the shell installs.
    static int32_t OnCreateTexture(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels,
                                   bool hasMips);
    static void OnUpdateTexture(int32_t id, int32_t level, const uint8_t* pixels, int32_t width, int32_t height,
                                int32_t channels, bool hasMips);
    static void OnSubmit(const DrawItem* items, int32_t count, const RenderVertex* vertices,
                         int32_t vertexBytes);
    static void OnUploadVertices(const RenderVertex* vertices, int32_t bytes);
    static void OnReset(RenderContext* context);
    static void OnCameraZoom(float zoom);
    static void OnCameraOffset(float x, float y);
    // Installs the bodies above as the draw list's callbacks, as the shell
    // does at start-up. The camera manager's are installed by the engine's
    // entry (the camera lives above the render system).
    static void InstallCallbacks();
    static void SetEngineState(const RenderEngineState& state);
    static const RenderEngineState& GetEngineState();

    bool IsInitialized() const { return m_initialized; }
    gpu::FrameBufferHandle GetStageFrameBuffer() const { return m_stageFrameBuffer; }
    gpu::ViewId GetCurrentView() const { return m_currentView; }
    const std::vector<gpu::ViewId>& GetViewOrder() const { return m_viewOrder; }
    const std::vector<FullScreenEffect*>& GetUsedEffects() const { return m_usedEffects; }
    const std::vector<FullScreenEffect*>& GetFreeEffects() const { return m_freeEffects; }
    float GetCameraZoom() const { return m_cameraZoom; }
    void GetCameraOffset(float& x, float& y) const {
        x = m_cameraOffset[0];
        y = m_cameraOffset[1];
    }
    uint32_t GetFrameNumber() const { return m_frameNumber; }
    size_t GetPendingScreenshots() const { return m_screenshots.size(); }
    // The record behind a texture id; null when the id has none.
    Texture* FindTexture(int32_t id) const;

private:
    struct Rect {
        float x, y, w, h;
    };

    void ResetViews();
    void DestroyRetiredFrameBuffers();
    void RecycleEffects();
    // What the frame draws into: the stage, or a capture's frame buffer.
    struct Target {
        gpu::FrameBufferHandle frameBuffer;
        uint32_t width = 0, height = 0;
        Rect scissor{0.0f, 0.0f, 0.0f, 0.0f};
        bool drawable = false;
    };

    void DrawStage(const DrawItem* items, int32_t count);
    // Draws the list into each capture still waiting for its picture.
    void DrawCaptures(const DrawItem* items, int32_t count);
    // The view the frame's k-th capture is drawn through; kNoView when none
    // is left (that capture waits for the next frame).
    gpu::ViewId CaptureView(size_t k);
    static constexpr gpu::ViewId kNoView = 0xFFFF;
    void ReadBackScreenshot(ScreenshotRequest& request);
    static void ReleaseScreenshot(ScreenshotRequest& request);
    void ReleaseTextures();
    void DrawSprite(const DrawItem& item, float resX, float resY, float offsetX, float offsetY);
    void RunEffect(const DrawItem& item);
    int32_t CreateTexture(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels, bool hasMips);
    void UpdateTexture(int32_t id, int32_t level, const uint8_t* pixels, int32_t width, int32_t height,
                       int32_t channels, bool hasMips);
    void UploadVertices(const RenderVertex* vertices, int32_t bytes);
    // The design screen in stage pixels, as floats, before clipping.
    Rect DesignRect() const;

    enum Program { kSimple, kSimpleAA, kFont, kMasked, kProgramCount };
    enum Uniform { kResolutionScale, kOriginRotation, kTintColor, kUvOffsetScale, kTextureSize, kTexColor, kUniformCount };

    bool m_initialized = false;
    bool m_ownsGpu = false;
    gpu::ViewId m_currentView = kStageView;
    std::vector<gpu::ViewId> m_viewOrder;
    std::set<gpu::ViewId> m_reservedViews;
    std::set<gpu::ViewId> m_untouchedViews;
    Rect m_stageScissor{0.0f, 0.0f, 0.0f, 0.0f};
    // The stage, but for the moments a capture is drawn.
    Target m_target;
    float m_windowSize[2] = {0.0f, 0.0f};
    float m_cameraZoom = 0.0f;
    float m_cameraOffset[2] = {0.0f, 0.0f};
    gpu::VertexLayout m_vertexLayout;
    gpu::DynamicVertexBufferHandle m_vertexBuffer;
    uint32_t m_uploadedVertices = 0;
    gpu::ProgramHandle m_programs[kProgramCount];
    gpu::UniformHandle m_uniforms[kUniformCount];
    gpu::FrameBufferHandle m_stageFrameBuffer;
    std::vector<gpu::FrameBufferHandle> m_retiredFrameBuffers; // replaced stages, kept to the next frame
    uint32_t m_frameBufferSize[2] = {0, 0};
    std::vector<ScreenshotRequest> m_screenshots;
    // Whether this frame's draw list has come (a frame with nothing to draw
    // submits none, and its captures are drawn at its end).
    bool m_submitted = false;
    // Effects drawn into a capture: their targets go once the frame has run.
    std::vector<FullScreenEffect*> m_captureEffects;
    std::vector<FullScreenEffect*> m_freeEffects;
    std::vector<FullScreenEffect*> m_usedEffects;
    gpu::ViewId m_nextEffectView = kFirstEffectView;
    // A view holds one frame buffer for the whole frame: each capture drawn
    // in a frame needs one of its own.
    std::vector<gpu::ViewId> m_captureViews;
    bool m_antiAliasing = false;
    // This frame draws into the stage: it has a frame buffer, the window a
    // size and the viewport a scale.
    bool m_stageDrawable = false;
    bool m_playing = false;
    bool m_scissorEmpty = false;
    uint32_t m_frameNumber = 0;
    // Texture records by id. Ids come from our own counter, never from GPU
    // handle indices, which the layer hands out again.
    std::vector<Texture*> m_textures;
    int32_t m_nextTextureId = 1;
};

} // namespace PL
