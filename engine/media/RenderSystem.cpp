/*
 * Draws the render context's sorted items through the GPU layer into an off-screen stage frame
 * buffer and, when asked, into screenshot buffers. Calls arrive through static callbacks that
 * forward to the single instance. A frame starts with BeginFrame, which sets up target, scissor
 * and view order; vertices and the draw list follow, and EndFrame submits the order and moves
 * screenshots along. Sprites and effects share m_target and m_currentView: an effect moves the
 * current view on, so sprites after it land on top of its result.
 */
#include "engine/media/RenderSystem.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/core/Log.h"
#include "engine/media/FullScreenEffect.h"
#include "engine/media/RenderContext.h"
#include "engine/media/RenderProgram.h"

using namespace PL;

namespace {

constexpr uint32_t kEditorClear = 0x969696ff;
// Captures are cleared with this colour too, even while the stage itself is in editing mode.
constexpr uint32_t kPlayingClear = 0x000000ff;

// Sprites blend by alpha and write alpha; masked and font draws, and the four
// blend modes, leave the stage's alpha alone.
constexpr uint64_t kStateAlphaRgba =
    gpu::STATE_DEFAULT | gpu::stateBlendFunc(gpu::BLEND_SRC_ALPHA, gpu::BLEND_INV_SRC_ALPHA);
// The source factor is one, so the colour must already be multiplied by its alpha: 0.5 at alpha
// 0.5 over a destination of 1.0 gives 0.5 + 0.5 = 1.0.
constexpr uint64_t kStatePremultiplied =
    gpu::STATE_WRITE_RGB | gpu::stateBlendFunc(gpu::BLEND_ONE, gpu::BLEND_INV_SRC_ALPHA);
constexpr uint64_t kStateAlpha =
    gpu::STATE_WRITE_RGB | gpu::stateBlendFunc(gpu::BLEND_SRC_ALPHA, gpu::BLEND_INV_SRC_ALPHA);
constexpr uint64_t kStateAdditive = gpu::STATE_WRITE_RGB | gpu::stateBlendFunc(gpu::BLEND_SRC_ALPHA, gpu::BLEND_ONE);
// The result is source times (1 - destination), so a white sprite over 0.2 leaves 0.8 and a black
// one leaves 0.
constexpr uint64_t kStateInvert = gpu::STATE_WRITE_RGB | gpu::stateBlendFunc(gpu::BLEND_INV_DST_COLOR, gpu::BLEND_ZERO);
constexpr uint64_t kStateMasked = kStatePremultiplied;
constexpr uint64_t kStateFont = kStateAlpha;
// Indexed by DrawItem::blendMode. DrawSprite checks for 0 to 3 first; another value keeps
// kStateAlphaRgba.
constexpr uint64_t kBlendStates[4] = {kStatePremultiplied, kStateAlpha, kStateAdditive, kStateInvert};

// Init stores each program under its position in this list, so the order must agree with kSimple,
// kSimpleAA, kFont and kMasked.
const char* const kProgramFiles[] = {"shaders/simple.prog", "shaders/simple_aa.prog", "shaders/font.prog",
                                     "shaders/masked.prog"};
// The sampler has to stay last: Init creates the entries before kTexColor as Vec4 uniforms and
// kTexColor itself as a sampler.
const char* const kUniformNames[] = {"u_resolutionScale", "u_originRotation", "u_tintColor",
                                     "u_uvOffsetScale",   "u_textureSize",    "s_texColor"};

// Converts without the undefined behaviour of casting an out-of-range float. The negated
// comparison also catches NaN, which becomes 0. The upper limit 2147483520 is the largest float
// below 2^31, since INT32_MAX itself has no exact float.
int32_t ClampToInt(float v) {
    if (!(v > -2147483648.0f)) return v != v ? 0 : INT32_MIN;
    if (v >= 2147483520.0f) return 2147483520;
    return static_cast<int32_t>(v);
}

// Texture format for a channel count; false for counts we cannot show.
bool FormatFor(int32_t channels, gpu::TextureFormat& format) {
    if (channels == 4 || channels == 3) format = gpu::TextureFormat::RGBA8;
    else if (channels == 1) format = gpu::TextureFormat::A8;
    else return false;
    return true;
}

// The bytes the layer takes for w x h pixels of `channels`: three channels
// are widened to opaque RGBA.
const gpu::Memory* PixelMemory(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels) {
    // Widened before multiplying, because the largest accepted image, 65535 x 65535 at four
    // channels, needs more bytes than 32 bits can count.
    const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (channels != 3) return gpu::copy(pixels, count * static_cast<uint64_t>(channels));
    const gpu::Memory* mem = gpu::alloc(count * 4);
    for (uint64_t i = 0; i < count; ++i) {
        mem->data[i * 4 + 0] = pixels[i * 3 + 0];
        mem->data[i * 4 + 1] = pixels[i * 3 + 1];
        mem->data[i * 4 + 2] = pixels[i * 3 + 2];
        mem->data[i * 4 + 3] = 0xFF;
    }
    return mem;
}

// A table of optional functions. The Read helpers below leave their outputs untouched when an
// entry is null, so callers preset the values they want as defaults: size 0, scale 1, offset 0.
RenderEngineState g_engineState;

// The kernel's estimate of what can be had without swapping.
uint64_t MachineFreeMemory() {
    if (FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[128];
        unsigned long long kb = 0;
        bool found = false;
        // Stops at the first line that yields a number. The space in the pattern matches whatever
        // padding the kernel writes, and the value is in units of 1024 bytes.
        while (!found && std::fgets(line, sizeof line, f))
            found = std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1;
        std::fclose(f);
        if (found) return uint64_t(kb) * 1024;
    }
    // Fallback when the file or its line is absent. A result of 0 means unknown, and
    // CaptureRefusal then skips its memory check.
    const long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : 0;
}

RenderSystem_Linux::FreeMemoryReader g_freeMemory = &MachineFreeMemory;

// Decimal units, not powers of two: 33177600 bytes read "33 MB" and 1500000000 read "1.5 GB".
std::string Amount(uint64_t bytes) {
    char text[32];
    if (bytes >= 1000000000ull) std::snprintf(text, sizeof text, "%.1f GB", double(bytes) / 1e9);
    else std::snprintf(text, sizeof text, "%.0f MB", double(bytes) / 1e6);
    return text;
}

void ReadWindowSize(int32_t* width, int32_t* height) {
    if (g_engineState.getWindowSize) g_engineState.getWindowSize(width, height);
}
void ReadViewport(float* scaleX, float* scaleY, float* offsetX, float* offsetY) {
    if (g_engineState.getViewport) g_engineState.getViewport(scaleX, scaleY, offsetX, offsetY);
}
void ReadResolution(int32_t* width, int32_t* height) {
    if (g_engineState.getResolution) g_engineState.getResolution(width, height);
}
void ReadScreenBounds(float* left, float* top, float* right, float* bottom) {
    if (g_engineState.getScreenBounds) g_engineState.getScreenBounds(left, top, right, bottom);
}
void ResetRenderContext() {
    if (g_engineState.resetRenderContext) g_engineState.resetRenderContext();
}

} // namespace

void RenderSystem_Linux::SetEngineState(const RenderEngineState& state) { g_engineState = state; }

// Passing null restores the built-in reader, so g_freeMemory can be called without a check.
void RenderSystem_Linux::SetFreeMemoryReader(FreeMemoryReader reader) {
    g_freeMemory = reader ? reader : &MachineFreeMemory;
}

const RenderEngineState& RenderSystem_Linux::GetEngineState() { return g_engineState; }

RenderSystem_Linux& RenderSystem_Linux::Get() {
    static RenderSystem_Linux instance;
    return instance;
}

RenderSystem_Linux::RenderSystem_Linux() = default;

// After Shutdown these three lists are already empty. This covers an instance destroyed without
// it, and frees the effect objects and pixel blocks but not the GPU handles kept in this class.
RenderSystem_Linux::~RenderSystem_Linux() {
    for (FullScreenEffect* e : m_freeEffects) delete e;
    for (FullScreenEffect* e : m_usedEffects) delete e;
    for (ScreenshotRequest& r : m_screenshots) delete[] r.pixels;
}

void RenderSystem_Linux::InstallCallbacks() {
    RenderContext::SetCreateTextureCallback(&OnCreateTexture);
    RenderContext::SetUpdateTextureCallback(&OnUpdateTexture);
    RenderContext::SetSubmitCallback(&OnSubmit);
    RenderContext::SetUploadVerticesCallback(&OnUploadVertices);
    RenderContext::SetResetCallback(&OnReset);
}

// A second call returns true without looking at its argument, so a new size has to go through
// Resize. The no-op renderer type is taken to mean that nobody has started the GPU library yet;
// m_ownsGpu records that, and Shutdown stops the library only if it was started here.
bool RenderSystem_Linux::Init(const gpu::Init& init) {
    if (m_initialized) return true;
    m_ownsGpu = gpu::getRendererType() == gpu::RendererType::Noop;
    if (m_ownsGpu && !gpu::init(init)) {
        m_ownsGpu = false;
        PL_LOG("RenderSystem: the GPU library did not start");
        return false;
    }
    // Set before the remaining steps because Resize, called at the end, returns at once while this
    // is false.
    m_initialized = true;
    // The flag as it stands now is the baseline: a flag left from an earlier
    // run would reset the context in the first frame and drop the textures
    // made since Init.
    m_antiAliasing = g_engineState.getAntiAliasing && g_engineState.getAntiAliasing();
    // Must mirror RenderVertex field by field: 2 + 2 + 4 floats make its 32 bytes.
    m_vertexLayout.begin()
        .add(gpu::Attrib::Position, 2, gpu::AttribType::Float)
        .add(gpu::Attrib::TexCoord0, 2, gpu::AttribType::Float)
        .add(gpu::Attrib::Color0, 4, gpu::AttribType::Float)
        .end();
    for (int i = 0; i < kProgramCount; ++i) {
        RenderProgram* p = GetRenderProgramManager().Get(kProgramFiles[i]);
        // A copied handle; the program manager's record stays the owner. One that failed to load
        // is stored as invalid, and DrawSprite tests for that.
        m_programs[i] = p ? p->program : gpu::ProgramHandle();
    }
    for (int i = 0; i < kTexColor; ++i) m_uniforms[i] = gpu::createUniform(kUniformNames[i], gpu::UniformType::Vec4);
    m_uniforms[kTexColor] = gpu::createUniform(kUniformNames[kTexColor], gpu::UniformType::Sampler);
    // Starts with room for one vertex and relies on the resize flag to grow when UploadVertices
    // sends more.
    m_vertexBuffer = gpu::createDynamicVertexBuffer(1, m_vertexLayout, gpu::BUFFER_ALLOW_RESIZE);
    m_uploadedVertices = 0;
    m_reservedViews = {0, 1, 2};
    m_untouchedViews = m_reservedViews;
    m_viewOrder.clear();
    // Effects and additional capture views take their ids from this one counter. It moves upward
    // until the next Init, which is why effects are recycled rather than recreated each frame.
    m_nextEffectView = kFirstEffectView;
    m_captureViews = {kCaptureView};
    m_currentView = kStageView;
    m_submitted = false;
    m_frameNumber = 0;
    Resize(init.width, init.height);
    return true;
}

// Replaces the stage frame buffer and points the effects at the new one. A size of zero or above
// 65535 leaves no buffer and a recorded size of 0 x 0, which makes the next BeginFrame find an
// empty scissor and an undrawable stage.
void RenderSystem_Linux::Resize(uint32_t width, uint32_t height) {
    if (!m_initialized) return;
    // Draws recorded since the last frame (the UI's, which show the stage)
    // may still name the old texture: it goes once that frame has run.
    if (gpu::isValid(m_stageFrameBuffer)) m_retiredFrameBuffers.push_back(m_stageFrameBuffer);
    m_stageFrameBuffer = gpu::FrameBufferHandle();
    // A collapsed stage or a minimised window has no frame buffer.
    if (width > 0 && height > 0 && width <= 0xFFFF && height <= 0xFFFF)
        m_stageFrameBuffer = gpu::createFrameBuffer(uint16_t(width), uint16_t(height), gpu::TextureFormat::RGB8,
                                                    gpu::TEXTURE_RT | gpu::SAMPLER_U_CLAMP | gpu::SAMPLER_V_CLAMP);
    if (gpu::isValid(m_stageFrameBuffer)) gpu::setViewName(kStageView, "Stage");
    const bool made = gpu::isValid(m_stageFrameBuffer);
    m_frameBufferSize[0] = made ? width : 0;
    m_frameBufferSize[1] = made ? height : 0;
    m_target.frameBuffer = m_stageFrameBuffer;
    m_target.width = m_frameBufferSize[0];
    m_target.height = m_frameBufferSize[1];
    // Effects in use still have the old buffer as their source. Moving them to the free list first
    // lets the loop below retarget the used and the free ones together.
    RecycleEffects();
    for (FullScreenEffect* e : m_freeEffects)
        e->SetSource(m_stageFrameBuffer, int32_t(m_frameBufferSize[0]), int32_t(m_frameBufferSize[1]));
}

// Gives the design screen in frame buffer pixels. World y points up while the rectangle is
// measured from the top, hence the flip. With scale 1, offsets 640 and 360, left -640, top 360 and
// a buffer 720 high, x is -640 + 640 = 0 and y is 720 - (360 + 360) = 0.
RenderSystem_Linux::Rect RenderSystem_Linux::DesignRect() const {
    int32_t resW = 0, resH = 0;
    ReadResolution(&resW, &resH);
    float sx = 1.0f, sy = 1.0f, ox = 0.0f, oy = 0.0f;
    ReadViewport(&sx, &sy, &ox, &oy);
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    ReadScreenBounds(&left, &top, &right, &bottom);
    const float fbH = static_cast<float>(m_frameBufferSize[1]);
    return {left * sx + ox, fbH - (top * sy + oy), static_cast<float>(resW) * sx, static_cast<float>(resH) * sy};
}

namespace {
// Clips a rectangle to (0, 0, w, h); false when nothing is left.
bool ClipRect(float x, float y, float w, float h, uint32_t maxW, uint32_t maxH, int32_t out[4]) {
    const float x0 = std::max(x, 0.0f);
    const float y0 = std::max(y, 0.0f);
    const float x1 = std::min(x + w, static_cast<float>(maxW));
    const float y1 = std::min(y + h, static_cast<float>(maxH));
    // Written as negated comparisons so that a NaN edge also counts as empty.
    if (!(x1 > x0) || !(y1 > y0)) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return false;
    }
    // The edges are truncated first and the size taken from them, so it agrees with whole pixels:
    // 10.6 to 15.6 becomes x 10, width 5. A sliver from 0.2 to 0.9 has width 0 and is reported as
    // empty by the final test.
    out[0] = ClampToInt(x0);
    out[1] = ClampToInt(y0);
    out[2] = ClampToInt(x1) - out[0];
    out[3] = ClampToInt(y1) - out[1];
    return out[2] > 0 && out[3] > 0;
}
} // namespace

// Prepares the state that the rest of the frame reads. The order matters: the target is built from
// the scissor and window size, views are reset before the first UseView, and ConfigureView needs
// the finished target.
void RenderSystem_Linux::BeginFrame(bool playing) {
    if (!m_initialized) return;
    m_playing = playing;
    float sx = 1.0f, sy = 1.0f, ox = 0.0f, oy = 0.0f;
    ReadViewport(&sx, &sy, &ox, &oy);
    gpu::setViewClear(kStageView, gpu::CLEAR_COLOR, playing ? kPlayingClear : kEditorClear, 1.0f, 0);

    const float fbW = static_cast<float>(m_frameBufferSize[0]);
    const float fbH = static_cast<float>(m_frameBufferSize[1]);
    // Playing limits drawing to the design screen; editing uses the whole frame buffer, so things
    // outside the screen can be seen.
    m_stageScissor = playing ? DesignRect() : Rect{0.0f, 0.0f, fbW, fbH};
    int32_t clipped[4];
    // A scissor clipped to nothing would read as "no scissor"; draw nothing.
    m_scissorEmpty = !ClipRect(m_stageScissor.x, m_stageScissor.y, m_stageScissor.w, m_stageScissor.h,
                               m_frameBufferSize[0], m_frameBufferSize[1], clipped);

    const bool antiAliasing = g_engineState.getAntiAliasing && g_engineState.getAntiAliasing();
    if (antiAliasing != m_antiAliasing) {
        // Stored before the reset, so one change of the setting triggers one reset and not one per
        // frame.
        m_antiAliasing = antiAliasing;
        ResetRenderContext();
    }

    int32_t w = 0, h = 0;
    ReadWindowSize(&w, &h);
    m_windowSize[0] = static_cast<float>(w);
    m_windowSize[1] = static_cast<float>(h);
    // A zero scale is ruled out because DrawStage divides by it.
    m_stageDrawable = gpu::isValid(m_stageFrameBuffer) && w > 0 && h > 0 && sx != 0.0f && sy != 0.0f;
    m_target = {m_stageFrameBuffer, m_frameBufferSize[0], m_frameBufferSize[1], m_stageScissor, m_stageDrawable};
    // Stays false if no list arrives this frame, which tells EndFrame to draw the waiting captures
    // empty.
    m_submitted = false;

    ResetViews();
    RecycleEffects();
    // View 0 goes first in the order because ReadBackScreenshot records its copy there, ahead of
    // the stage and capture views.
    UseView(0);
    ConfigureView(kStageView);
    m_currentView = kStageView;
    UseView(kStageView);
}

void RenderSystem_Linux::DestroyRetiredFrameBuffers() {
    for (gpu::FrameBufferHandle& handle : m_retiredFrameBuffers) gpu::destroy(handle);
    m_retiredFrameBuffers.clear();
}

void RenderSystem_Linux::ResetViews() {
    gpu::setViewOrder();
    m_viewOrder.clear();
    // Starts the frame with the reserved views unplaced. UseView removes those that get used and
    // EndFrame appends the rest, so a reserved view appears once in the submitted order.
    m_untouchedViews = m_reservedViews;
}

void RenderSystem_Linux::RecycleEffects() {
    // Effects return to the pool with their view ids, so a scene that repeats the same effects
    // takes no new views after its first frame.
    m_freeEffects.insert(m_freeEffects.end(), m_usedEffects.begin(), m_usedEffects.end());
    m_usedEffects.clear();
}

void RenderSystem_Linux::UseView(gpu::ViewId view) {
    // Keeps the order of first use: calls for 0, 5, 1, 5 give 0, 5, 1. A reserved view not yet
    // placed skips the search, since erase has just shown that it is not in the list.
    if (m_untouchedViews.erase(view) == 0 &&
        std::find(m_viewOrder.begin(), m_viewOrder.end(), view) != m_viewOrder.end())
        return;
    m_viewOrder.push_back(view);
}

// Goes into both sets, because a view reserved in the middle of a frame must be part of this
// frame's order as well as later ones.
void RenderSystem_Linux::ReserveView(gpu::ViewId view) {
    m_reservedViews.insert(view);
    m_untouchedViews.insert(view);
}

void RenderSystem_Linux::ConfigureView(gpu::ViewId view) {
    // Without a stage the view would fall back to the back buffer.
    if (!gpu::isValid(m_target.frameBuffer)) return;
    // ClipRect's result is not needed here: on failure it fills in zeros, and for the stage
    // BeginFrame has recorded the empty case in m_scissorEmpty, which keeps DrawStage from
    // drawing.
    int32_t scissor[4];
    ClipRect(m_target.scissor.x, m_target.scissor.y, m_target.scissor.w, m_target.scissor.h, m_target.width,
             m_target.height, scissor);
    gpu::setViewScissor(view, scissor[0], scissor[1], scissor[2], scissor[3]);
    gpu::setViewRect(view, 0, 0, int32_t(m_target.width), int32_t(m_target.height));
    gpu::setViewFrameBuffer(view, m_target.frameBuffer);
    // Sequential mode keeps draws in submission order. Items arrive sorted by sortKey, so the
    // layering would be lost if the view were free to reorder them.
    gpu::setViewMode(view, gpu::ViewMode::Sequential);
    // Makes the view run even if no draw follows, which is how a capture of an empty frame still
    // gets its clear.
    if (m_target.drawable) gpu::touch(view);
}

// Closes the frame and advances each screenshot by at most one stage. A request is drawn in one
// frame, its copy is recorded after that frame has been submitted, and its callback runs in a
// later EndFrame once the pixels have arrived.
void RenderSystem_Linux::EndFrame() {
    if (!m_initialized) return;
    // A frame with nothing to draw submitted no list: its captures show the
    // empty design screen.
    if (!m_submitted) DrawCaptures(nullptr, 0);
    for (gpu::ViewId v : m_untouchedViews) m_viewOrder.push_back(v);
    m_untouchedViews.clear();
    gpu::setViewOrder(0, static_cast<uint16_t>(m_viewOrder.size()), m_viewOrder.data());
    // The returned number is what readyFrame is compared with below, so both must come from the
    // GPU layer's own frame count.
    m_frameNumber = gpu::frame();
    DestroyRetiredFrameBuffers();
    // The stage's frames keep their effects' targets; a capture's go with it.
    for (FullScreenEffect* e : m_captureEffects) e->SetSource(gpu::FrameBufferHandle(), 0, 0);
    m_captureEffects.clear();

    // Walks backwards so that erasing an entry does not shift those still to be visited. Requests
    // that become ready together are therefore reported newest first.
    for (size_t i = m_screenshots.size(); i-- > 0;) {
        ScreenshotRequest& r = m_screenshots[i];
        // A negative readyFrame means that no read-back has been requested. With readyFrame 12,
        // the request is passed over until the frame number reaches 12.
        if (r.readyFrame < 0 || static_cast<uint32_t>(r.readyFrame) > m_frameNumber) continue;
        // Drawn opaque; the alpha a frame buffer gives back is not to be relied on.
        if (r.pixels)
            for (uint64_t p = 3; p < r.info.storageSize; p += 4) r.pixels[p] = 255;
        // The pixel block is deleted right after this call, so a callback that wants to keep the
        // picture must copy it.
        if (r.callback) r.callback(r);
        ReleaseScreenshot(r);
        m_screenshots.erase(m_screenshots.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Comes after the delivery loop and after gpu::frame, so the copy is recorded into the next
    // frame, when the capture's drawing has already been submitted.
    for (ScreenshotRequest& r : m_screenshots)
        if (r.drawn && r.readyFrame == -1) ReadBackScreenshot(r);
}

uint64_t RenderSystem_Linux::CaptureBytes(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return 0;
    // Counts four RGBA8 images of the screen's size. For 1920 x 1080 at 4 bytes a pixel that is 4
    // x 8294400 = 33177600 bytes.
    return 4 * gpu::imageBytes(uint32_t(width), uint32_t(height), gpu::TextureFormat::RGBA8);
}

// Returns the reason a capture cannot be made, or an empty string when nothing stands against it.
// It allocates nothing and can be called before Init, in which case the driver's limits are left
// out.
std::string RenderSystem_Linux::CaptureRefusal() const {
    int32_t w = 0, h = 0;
    ReadResolution(&w, &h);
    const std::string screen =
        "The design screen is " + std::to_string(w) + " \u00d7 " + std::to_string(h) + " pixels";
    if (w <= 0 || h <= 0) return screen + ": there is nothing to capture.";
    if (m_initialized) {
        const gpu::Caps* caps = gpu::getCaps();
        // A capture needs both a frame buffer and a plain texture of the full size, so the smaller
        // limit decides.
        const uint32_t most = std::min(caps->maxTextureSize, caps->maxFrameBufferSize);
        if (uint32_t(w) > most || uint32_t(h) > most)
            return screen + ", and the graphics driver draws pictures of at most " + std::to_string(most) +
                   " pixels a side. A smaller width and height in Project Settings can be captured.";
    }
    // A machine that tells nothing of its memory is not held to it.
    const uint64_t need = CaptureBytes(w, h), free = g_freeMemory();
    if (free > 0 && need > free / 2)
        return screen + ": a snapshot of it takes " + Amount(need) +
               " of memory while it is made, and a snapshot may take at most half of the memory free now (" +
               Amount(free) + "), so that the rest stays for your work. A smaller width and height in Project "
                              "Settings, or more free memory, lets it be taken.";
    return {};
}

// Only queues the request and allocates its buffers; drawing and read-back happen in later steps
// of the frame cycle. Before Init it returns false without writing a refusal text; other failures
// are logged and, if asked for, copied into refusal.
bool RenderSystem_Linux::CaptureScreenshot(ScreenshotCallback callback, int64_t userData, std::string* refusal) {
    if (!m_initialized) return false;
    int32_t w = 0, h = 0;
    ReadResolution(&w, &h);
    // Before anything is allocated: a size past the GPU's or the memory's
    // reach is refused whole.
    std::string why = CaptureRefusal();
    if (why.empty()) {
        ScreenshotRequest r;
        r.frameBuffer = gpu::createFrameBuffer(uint16_t(w), uint16_t(h), gpu::TextureFormat::RGB8,
                                               gpu::TEXTURE_RT | gpu::SAMPLER_U_CLAMP | gpu::SAMPLER_V_CLAMP);
        r.texture = gpu::createTexture2D(uint16_t(w), uint16_t(h), false, 1, gpu::TextureFormat::RGBA8,
                                         gpu::TEXTURE_READ_BACK | gpu::TEXTURE_BLIT_DST);
        gpu::calcTextureSize(r.info, uint16_t(w), uint16_t(h), 1, false, false, 1, gpu::TextureFormat::RGBA8);
        // The non-throwing new yields null when memory runs out, so one test of r.pixels below
        // covers a failed frame buffer, texture or allocation. ReleaseScreenshot then frees
        // whichever parts were made.
        if (gpu::isValid(r.frameBuffer) && gpu::isValid(r.texture))
            r.pixels = new (std::nothrow) uint8_t[r.info.storageSize]();
        if (r.pixels) {
            r.callback = callback;
            r.userData = userData;
            // From here the list entry owns the handles and the pixel block. The local copy goes
            // out of scope without releasing them.
            m_screenshots.push_back(r);
            return true;
        }
        ReleaseScreenshot(r);
        why = "The design screen is " + std::to_string(w) + " \u00d7 " + std::to_string(h) +
              " pixels, and the graphics driver or the memory could not hold a snapshot of it.";
    }
    PL_LOG("RenderSystem: no screenshot: %s", why.c_str());
    if (refusal) *refusal = why;
    return false;
}

// Draws the list once into every request not yet drawn. It runs after DrawStage, or from EndFrame
// with no items, and borrows the target, view and camera members that DrawSprite and RunEffect
// read, so these are saved first and restored at the end.
void RenderSystem_Linux::DrawCaptures(const DrawItem* items, int32_t count) {
    m_submitted = true;
    bool waiting = false;
    for (const ScreenshotRequest& r : m_screenshots) waiting |= !r.drawn;
    if (!waiting) return;
    // The design screen in world units: where the game's camera at rest
    // shows it. A screen of no extent is taken at the resolution's size.
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    ReadScreenBounds(&left, &top, &right, &bottom);
    const Target stage = m_target;
    const gpu::ViewId stageView = m_currentView;
    const float zoom = m_cameraZoom, offsetX = m_cameraOffset[0], offsetY = m_cameraOffset[1];
    // Captures ignore the current camera zoom and offset, so the picture does not depend on how
    // the author has moved the view.
    m_cameraZoom = 1.0f;
    m_cameraOffset[0] = m_cameraOffset[1] = 0.0f;
    size_t drawnNow = 0;
    for (ScreenshotRequest& r : m_screenshots) {
        if (r.drawn) continue;
        const gpu::ViewId view = CaptureView(drawnNow);
        // Out of view ids: the requests left over keep drawn == false and are tried again in the
        // next frame.
        if (view == kNoView) break;
        ++drawnNow;
        r.drawn = true;
        const float w = static_cast<float>(r.info.width), h = static_cast<float>(r.info.height);
        // With left -640, right 640, top 360 and bottom -360 the extent is 1280 x 720. The offsets
        // passed to DrawSprite are then 640 and 360, which puts world (0, 0) in the middle of the
        // picture.
        const float extentX = right - left > 0.0f ? right - left : w;
        const float extentY = top - bottom > 0.0f ? top - bottom : h;
        m_target = {r.frameBuffer, r.info.width, r.info.height, Rect{0.0f, 0.0f, w, h}, true};
        gpu::setViewClear(view, gpu::CLEAR_COLOR, kPlayingClear, 1.0f, 0);
        ConfigureView(view);
        // Set anew for each request, because an effect in the previous capture may have moved the
        // current view on.
        m_currentView = view;
        UseView(view);
        // Effects acquired beyond this index belong to this capture. They are collected below so
        // that EndFrame can detach them from a frame buffer that is about to be released.
        const size_t effectsBefore = m_usedEffects.size();
        for (int32_t i = 0; items && i < count; ++i) {
            const DrawItem& item = items[i];
            if (item.overlay) continue;
            if (item.firstVertex >= 0) DrawSprite(item, extentX, extentY, -left, -bottom);
            else RunEffect(item);
        }
        m_captureEffects.insert(m_captureEffects.end(), m_usedEffects.begin() + std::ptrdiff_t(effectsBefore),
                                m_usedEffects.end());
    }
    m_target = stage;
    m_currentView = stageView;
    m_cameraZoom = zoom;
    m_cameraOffset[0] = offsetX;
    m_cameraOffset[1] = offsetY;
}

// Returns the view for the k-th capture drawn in one pass. Views made here are kept for later
// frames; kNoView means the limit is reached. With a limit of 256, id 255 is the last one handed
// out.
gpu::ViewId RenderSystem_Linux::CaptureView(size_t k) {
    if (k < m_captureViews.size()) return m_captureViews[k];
    if (uint32_t(m_nextEffectView) + 1 > gpu::getCaps()->maxViews) return kNoView;
    const gpu::ViewId view = m_nextEffectView++;
    ReserveView(view);
    m_captureViews.push_back(view);
    return view;
}

void RenderSystem_Linux::ReadBackScreenshot(ScreenshotRequest& r) {
    // Into the next frame's first view, before anything draws into the
    // capture's frame buffer again.
    gpu::blit(0, r.texture, 0, 0, gpu::getTexture(r.frameBuffer), 0, 0, r.info.width, r.info.height);
    // The pixels are filled in later, by the frame whose number is returned, so r.pixels must stay
    // allocated until EndFrame has seen that frame.
    r.readyFrame = static_cast<int32_t>(gpu::readTexture(r.texture, r.pixels));
}

void RenderSystem_Linux::ReleaseScreenshot(ScreenshotRequest& r) {
    if (gpu::isValid(r.texture)) gpu::destroy(r.texture);
    if (gpu::isValid(r.frameBuffer)) gpu::destroy(r.frameBuffer);
    // Handles and pointer are cleared after release, so a second call on the same request does
    // nothing.
    r.texture = gpu::TextureHandle();
    r.frameBuffer = gpu::FrameBufferHandle();
    delete[] r.pixels;
    r.pixels = nullptr;
}

// Releases everything while the GPU library is still running and stops it last. The instance can
// be initialised again afterwards.
void RenderSystem_Linux::Shutdown() {
    if (!m_initialized) return;
    for (ScreenshotRequest& r : m_screenshots) ReleaseScreenshot(r);
    m_screenshots.clear();
    // This list only borrows pointers that m_usedEffects owns, so it is cleared without deleting.
    m_captureEffects.clear();
    m_submitted = false;
    ReleaseTextures();
    GetRenderProgramManager().ReleaseAll();
    if (gpu::isValid(m_vertexBuffer)) gpu::destroy(m_vertexBuffer);
    m_vertexBuffer = gpu::DynamicVertexBufferHandle();
    for (gpu::UniformHandle& u : m_uniforms) {
        if (gpu::isValid(u)) gpu::destroy(u);
        u = gpu::UniformHandle();
    }
    // The handles belonged to the program manager's records, released above; these copies just
    // have to be forgotten.
    for (gpu::ProgramHandle& p : m_programs) p = gpu::ProgramHandle();
    if (gpu::isValid(m_stageFrameBuffer)) gpu::destroy(m_stageFrameBuffer);
    m_stageFrameBuffer = gpu::FrameBufferHandle();
    DestroyRetiredFrameBuffers();
    m_frameBufferSize[0] = m_frameBufferSize[1] = 0;
    // Gathers the used effects into the free list, so the loop below reaches every effect once.
    RecycleEffects();
    for (FullScreenEffect* e : m_freeEffects) {
        e->Shutdown();
        delete e;
    }
    m_freeEffects.clear();
    m_reservedViews.clear();
    m_untouchedViews.clear();
    m_viewOrder.clear();
    m_initialized = false;
    if (m_ownsGpu) gpu::shutdown();
    m_ownsGpu = false;
}

// ---- Textures

Texture* RenderSystem_Linux::FindTexture(int32_t id) const {
    // Null covers an id out of range as well as one whose texture was dropped by a reset.
    if (id < 0 || static_cast<size_t>(id) >= m_textures.size()) return nullptr;
    return m_textures[static_cast<size_t>(id)];
}

void RenderSystem_Linux::ReleaseTextures() {
    GetTextureManager().ReleaseAll();
    // The pointers refer to records of the texture manager, so both must be emptied together. The
    // id counter keeps running, so an id issued before a reset finds nothing instead of a newer
    // texture.
    m_textures.clear();
}

int32_t RenderSystem_Linux::OnCreateTexture(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels,
                                            bool hasMips) {
    return Get().CreateTexture(pixels, width, height, channels, hasMips);
}

// Returns the new texture's id, or -1 on failure. Only level 0 is uploaded here; with hasMips set,
// the smaller levels have to arrive through UpdateTexture.
int32_t RenderSystem_Linux::CreateTexture(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels,
                                          bool hasMips) {
    if (!m_initialized) return -1;
    gpu::TextureFormat format;
    if (!FormatFor(channels, format)) {
        PL_LOG("RenderSystem: no texture for an image of %d channels", channels);
        return -1;
    }
    if (!pixels || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return -1;
    gpu::TextureHandle handle = gpu::createTexture2D(uint16_t(width), uint16_t(height), hasMips, 1, format);
    if (!gpu::isValid(handle)) return -1;
    gpu::updateTexture2D(handle, 0, 0, 0, 0, uint16_t(width), uint16_t(height),
                         PixelMemory(pixels, width, height, channels));
    const int32_t id = m_nextTextureId++;
    char name[32];
    std::snprintf(name, sizeof(name), "Texture_%d", id);
    Texture* t = GetTextureManager().Create(name);
    t->handle = handle;
    t->format = int32_t(format);
    t->width = width;
    t->height = height;
    t->hasMips = hasMips;
    // The id is also the index. If the first texture after a reset gets id 7, the table grows to 8
    // entries and 0 to 6 stay null.
    if (m_textures.size() <= static_cast<size_t>(id)) m_textures.resize(static_cast<size_t>(id) + 1, nullptr);
    m_textures[static_cast<size_t>(id)] = t;
    return id;
}

void RenderSystem_Linux::OnUpdateTexture(int32_t id, int32_t level, const uint8_t* pixels, int32_t width,
                                         int32_t height, int32_t channels, bool hasMips) {
    Get().UpdateTexture(id, level, pixels, width, height, channels, hasMips);
}

void RenderSystem_Linux::UpdateTexture(int32_t id, int32_t level, const uint8_t* pixels, int32_t width,
                                       int32_t height, int32_t channels, bool hasMips) {
    Texture* t = FindTexture(id);
    // Level 15 is the last one possible, since a side of 65535 pixels halves down to 1 in 15
    // steps.
    if (!t || !pixels || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF || level < 0 || level > 15)
        return;
    gpu::TextureFormat format;
    if (!FormatFor(channels, format)) {
        PL_LOG("RenderSystem: texture %d: no update from %d channels", id, channels);
        return;
    }
    // A reload at another size or channel count, or a changed mip choice,
    // needs a new texture; the record and its id stay.
    const bool resized = level == 0 && (width != t->width || height != t->height);
    // Size is compared at level 0 alone, because smaller levels come with their own dimensions:
    // level 1 of a 256 x 256 texture arrives as 128 x 128 and must not cause a rebuild.
    if (int32_t(format) != t->format || resized || hasMips != t->hasMips || !gpu::isValid(t->handle)) {
        if (level != 0) return; // a new texture starts from its level 0
        if (gpu::isValid(t->handle)) gpu::destroy(t->handle);
        t->handle = gpu::createTexture2D(uint16_t(width), uint16_t(height), hasMips, 1, format);
        t->format = int32_t(format);
        t->width = width;
        t->height = height;
        t->hasMips = hasMips;
        if (!gpu::isValid(t->handle)) return;
    }
    gpu::updateTexture2D(t->handle, 0, uint8_t(level), 0, 0, uint16_t(width), uint16_t(height),
                         PixelMemory(pixels, width, height, channels));
}

void RenderSystem_Linux::OnReset(RenderContext*) {
    RenderSystem_Linux& rs = Get();
    rs.ReleaseTextures();
    // The context's vertex array is emptied too; a list submitted again
    // before the next upload must not reach the old vertices.
    rs.m_uploadedVertices = 0;
    rs.m_cameraZoom = 1.0f;
}

void RenderSystem_Linux::OnCameraZoom(float zoom) { Get().m_cameraZoom = zoom; }

void RenderSystem_Linux::OnCameraOffset(float x, float y) {
    Get().m_cameraOffset[0] = x;
    Get().m_cameraOffset[1] = y;
}

void RenderSystem_Linux::OnUploadVertices(const RenderVertex* vertices, int32_t bytes) {
    Get().UploadVertices(vertices, bytes);
}

void RenderSystem_Linux::UploadVertices(const RenderVertex* vertices, int32_t bytes) {
    if (!m_initialized || !gpu::isValid(m_vertexBuffer)) return;
    // A trailing partial vertex is dropped: 100 bytes hold 3 vertices of 32. A count of 0 leaves
    // the buffer's contents alone, but DrawSprite's range check then rejects every sprite.
    const uint32_t count = bytes > 0 && vertices ? static_cast<uint32_t>(bytes) / sizeof(RenderVertex) : 0;
    m_uploadedVertices = count;
    if (count > 0) gpu::update(m_vertexBuffer, 0, gpu::copy(vertices, count * uint32_t(sizeof(RenderVertex))));
}

// ---- Draw list

void RenderSystem_Linux::OnSubmit(const DrawItem* items, int32_t count, const RenderVertex*, int32_t) {
    // The vertex arguments are ignored because the geometry arrives separately through
    // OnUploadVertices.
    Get().SubmitDrawList(items, count);
}

void RenderSystem_Linux::SubmitDrawList(const DrawItem* items, int32_t count) {
    if (!m_initialized) return;
    DrawStage(items, count);
    DrawCaptures(items, count);
}

void RenderSystem_Linux::DrawStage(const DrawItem* items, int32_t count) {
    // The checks sit here and not in SubmitDrawList, so a hidden or collapsed stage does not keep
    // captures from being drawn.
    if (count < 1 || !items || !m_stageDrawable || m_scissorEmpty) return;
    int32_t w = 0, h = 0;
    ReadWindowSize(&w, &h);
    float sx = 1.0f, sy = 1.0f, ox = 0.0f, oy = 0.0f;
    ReadViewport(&sx, &sy, &ox, &oy);
    if (w <= 0 || h <= 0 || sx == 0.0f || sy == 0.0f) return;
    // Turns the viewport offset from pixels into world units, to match the resolution computed
    // below. A window 1280 wide at scale 2 covers 640 units, and an offset of 640 pixels becomes
    // 320.
    if (ox != 0.0f) ox /= sx;
    if (oy != 0.0f) oy /= sy;
    const float resX = static_cast<float>(w) / sx;
    const float resY = static_cast<float>(h) / sy;
    for (int32_t i = 0; i < count; ++i) {
        const DrawItem& item = items[i];
        if (item.firstVertex >= 0) DrawSprite(item, resX, resY, ox, oy);
        else RunEffect(item);
    }
}

// Draws one range of the shared vertex buffer into the current view. resX and resY are the visible
// extent in world units, and the offsets move the world origin within it; DrawStage and
// DrawCaptures differ mainly in these values.
void RenderSystem_Linux::DrawSprite(const DrawItem& item, float resX, float resY, float offsetX, float offsetY) {
    if (!gpu::isValid(m_programs[kSimple])) return;
    // Items of a list submitted again after a reset point past the vertices.
    const uint32_t first = static_cast<uint32_t>(item.firstVertex);
    const uint32_t count = static_cast<uint32_t>(item.vertexCount);
    // Subtracting after the first comparison cannot wrap, whereas first + count could. With 100
    // vertices uploaded, first 96 and count 6, 6 > 4 rejects the item.
    if (item.vertexCount < 1 || first > m_uploadedVertices || count > m_uploadedVertices - first) return;
    const Texture* tex = FindTexture(item.textureId);
    if (!tex || !gpu::isValid(tex->handle)) return;

    gpu::ProgramHandle program;
    uint64_t state = kStateAlphaRgba;
    // The mask flag wins over the texture format, and both win over blendMode, which is looked at
    // only for unmasked colour textures.
    if (item.masked) {
        state = kStateMasked;
        program = m_programs[kMasked];
    } else if (tex->format == int32_t(gpu::TextureFormat::A8)) {
        state = kStateFont;
        program = m_programs[kFont];
    } else {
        if (item.blendMode >= 0 && item.blendMode <= 3) state = kBlendStates[item.blendMode];
        if (m_antiAliasing) {
            // Size in pixels followed by the size of one texel: a 64 x 32 texture gives 64, 32,
            // 0.015625 and 0.03125.
            const float size[4] = {float(tex->width), float(tex->height), 1.0f / float(tex->width),
                                   1.0f / float(tex->height)};
            gpu::setUniform(m_uniforms[kTextureSize], size);
            program = m_programs[kSimpleAA];
        } else {
            program = m_programs[kSimple];
        }
    }
    if (!gpu::isValid(program)) return;

    const float z = item.ignoreCameraZoom ? 1.0f : m_cameraZoom;
    const float cx = item.ignoreCameraOffset ? 0.0f : m_cameraOffset[0];
    const float cy = item.ignoreCameraOffset ? 0.0f : m_cameraOffset[1];
    const float resolutionScale[4] = {resX, resY, item.scale[0] * z, item.scale[1] * z};
    // The camera offset is added before zooming and the viewport offset after it. Position 100
    // with camera offset -20, zoom 2 and viewport offset 320 gives (100 - 20) x 2 + 320 = 480.
    const float originRotation[4] = {(item.position[0] + cx) * z + offsetX, (item.position[1] + cy) * z + offsetY,
                                     item.rotation, 1.0f};
    gpu::setVertexBuffer(0, m_vertexBuffer, first, count);
    gpu::setTexture(0, m_uniforms[kTexColor], tex->handle);
    gpu::setUniform(m_uniforms[kResolutionScale], resolutionScale);
    gpu::setUniform(m_uniforms[kOriginRotation], originRotation);
    gpu::setUniform(m_uniforms[kTintColor], item.tint);
    gpu::setUniform(m_uniforms[kUvOffsetScale], item.uvOffsetScale);
    gpu::setState(state);
    // Discarding the bindings after the draw keeps one item's state from leaking into the next, so
    // everything above has to be set again per sprite.
    gpu::submit(m_currentView, program, 0, gpu::DISCARD_ALL);
}

FullScreenEffect* RenderSystem_Linux::AcquireEffect(int32_t type) {
    // One already reading the frame buffer drawn into keeps its targets.
    FullScreenEffect* found = nullptr;
    size_t at = 0;
    for (size_t i = 0; i < m_freeEffects.size(); ++i) {
        FullScreenEffect* e = m_freeEffects[i];
        // The first free effect of the right type is remembered as a fallback. After that only one
        // that already reads the current frame buffer can replace it, and finding such a one ends
        // the search.
        if (!e->IsType(type) || (found && e->GetSource() != m_target.frameBuffer)) continue;
        found = e;
        at = i;
        if (e->GetSource() == m_target.frameBuffer) break;
    }
    if (found) {
        // Moving it to the used list reserves it for the rest of the frame, so two blur items in
        // one frame get two separate effects.
        m_freeEffects.erase(m_freeEffects.begin() + static_cast<std::ptrdiff_t>(at));
        m_usedEffects.push_back(found);
        found->SetSource(m_target.frameBuffer, int32_t(m_target.width), int32_t(m_target.height));
        return found;
    }
    const uint16_t views = FullScreenEffect::ViewCountFor(type);
    if (views == 0) return nullptr;
    // Checked before creation, as the effect occupies a run of consecutive view ids starting at
    // m_nextEffectView. If it gets 3 to 5, the counter continues at 6.
    if (uint32_t(m_nextEffectView) + views > gpu::getCaps()->maxViews) {
        PL_LOG("RenderSystem: no views left for effect %d; the item is skipped", type);
        return nullptr;
    }
    FullScreenEffect* e = FullScreenEffect::Create(type);
    e->Init(m_nextEffectView);
    e->SetSource(m_target.frameBuffer, int32_t(m_target.width), int32_t(m_target.height));
    m_nextEffectView = static_cast<gpu::ViewId>(e->GetLastView() + 1);
    m_usedEffects.push_back(e);
    return e;
}

void RenderSystem_Linux::RunEffect(const DrawItem& item) {
    // kEffectDistortion is the lowest known type, so values below it are unknown and skipped.
    if (item.firstVertex < kEffectDistortion) return;
    FullScreenEffect* e = AcquireEffect(item.firstVertex);
    if (!e) return;
    EffectWords words;
    // Effect items reuse the sprite fields to carry parameters: the four uvOffsetScale floats and
    // both scale values.
    std::copy(item.uvOffsetScale, item.uvOffsetScale + 4, words.word);
    words.scaleX = item.scale[0];
    words.scaleY = item.scale[1];
    e->SetParameters(item.firstVertex, words);
    e->Render();
    // The effect's last view is set up on the current target and becomes the view for the items
    // that follow, so they are drawn over the processed picture.
    const gpu::ViewId last = e->GetLastView();
    ConfigureView(last);
    m_currentView = last;
    UseView(last);
}
