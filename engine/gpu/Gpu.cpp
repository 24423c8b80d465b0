/*
 * Implements a small deferred rendering layer on OpenGL 3.3: callers set up bindings, submit
 * records them as draws in numbered views, and frame() plays the views back in order. Recorded
 * work names its resources by slot in fixed tables, while uniform values are copied at submit.
 * Resources that recorded work can name are marked dead on destroy, but keep their slot until the
 * frame has run, so a draw cannot meet a newcomer in the same slot. Neighbouring draws that differ
 * only in per-draw vec4 uniforms may be merged through a second, rewritten program.
 */
#include "engine/gpu/Gpu.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <epoxy/gl.h>

#include "engine/core/Log.h"
#include "engine/gpu/GpuBackend.h"
#include "engine/gpu/GpuTestHooks.h"
#include "engine/gpu/UniformBatch.h"

namespace gpu {

namespace {

// Sizes of the fixed tables in a Context: view ids run from 0 to 255, slots from 0 to 4095. The
// slot count is tied to the 12 slot bits of a texture handle, so it cannot grow without changing
// the handle's layout.
constexpr uint32_t kMaxViews = 256;
constexpr uint32_t kMaxHandles = 4096;
constexpr uint32_t kMaxStages = 8;

// A texture handle is its slot (low 12 bits) and the slot's generation (high
// 4 bits, 0..14 so that no handle is kInvalidHandle). A pane that keeps a
// handle past its destroy, or past a shutdown, is refused instead of showing
// the newer texture that took the slot. The generations outlive a context:
// a handle from before gpu::shutdown is stale in the next one too.
constexpr uint16_t kSlotBits = 12;
constexpr uint16_t kSlotMask = (1u << kSlotBits) - 1;
constexpr uint8_t kGenerations = 15;
static_assert(kMaxHandles == 1u << kSlotBits, "a slot fills the low bits of a texture handle");
std::array<uint8_t, kMaxHandles> g_textureGeneration{};

// Slot 5 in generation 3 becomes 3 << 12 | 5 = 0x3005. The generation read is the slot's current
// one, so the result is the handle of whatever texture holds the slot now.
uint16_t TextureValue(uint16_t slot) { return uint16_t(g_textureGeneration[slot] << kSlotBits | slot); }

LogFn g_log = nullptr;

// The attribute makes the compiler check each call's arguments against its format string; 1 and 2
// are the positions of the format and of the first value.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = PL::FormatWhole(format, args);
    va_end(args);
    // Without a sink of its own the layer writes to the engine's log, so
    // the host's log sink hears it.
    if (g_log)
        g_log(text.c_str());
    else
        PL_LOG("%s", text.c_str());
}

// A rectangle in pixels from the top left, until ToGl or ClipAndScissor flips it for GL. A zero or
// negative side makes it empty.
struct Rect {
    int32_t x = 0, y = 0, w = 0, h = 0;
    bool Empty() const { return w <= 0 || h <= 0; }
};

// The overlap of two rectangles. Two that do not meet give size 0, not a negative one: x spans
// 0..10 and 20..30 yield x0 = 20, x1 = 10 and w = max(0, -10) = 0.
Rect Intersect(const Rect& a, const Rect& b) {
    const int32_t x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int32_t x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// Hands out 16-bit indices; a released index returns to the pool only when
// the frame that may still use it has run (see Context::FinishFrame).
class HandleAlloc {
public:
    // Indices below `first` are not handed out. Textures start at 1, which leaves them 4095 usable
    // slots.
    explicit HandleAlloc(uint16_t first = 0) : m_first(first), m_next(first) {}
    // The most recently freed index is reused before a fresh one is taken, so a slot can come back
    // soon after its release. With nothing free and 4096 reached the result is kInvalidHandle,
    // which the caller must test before indexing a table.
    uint16_t Alloc() {
        if (!m_free.empty()) {
            uint16_t idx = m_free.back();
            m_free.pop_back();
            return idx;
        }
        if (m_next >= kMaxHandles) return kInvalidHandle;
        return m_next++;
    }
    void Free(uint16_t idx) { m_free.push_back(idx); }
    void Reset() {
        m_free.clear();
        m_next = m_first;
    }

private:
    uint16_t m_first;
    uint16_t m_next;
    std::vector<uint16_t> m_free;
};

struct FormatInfo {
    GLenum internal, format, type;
    uint8_t bpp; // bits per pixel
};

// Gives GL's storage format, the layout of uploaded pixels and the pixel size. An unlisted value
// is treated as RGBA8, so size arithmetic gets a non-zero pixel size; createTexture2D refuses
// values from Count upwards before it asks here.
FormatInfo Describe(TextureFormat f) {
    switch (f) {
    case TextureFormat::RGBA8:
    case TextureFormat::BGRA8: // takes R-first bytes like RGBA8
        return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 32};
    // The one channel is stored as red, and ApplySampling swizzles it so that shaders read it as
    // alpha.
    case TextureFormat::A8: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 8};
    case TextureFormat::RGB8: return {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 24};
    case TextureFormat::RGBA32F: return {GL_RGBA32F, GL_RGBA, GL_FLOAT, 128};
    default: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 32};
    }
}

// `alive` and `gl` part ways on destroy: the slot is dead to callers at once, while the GL object
// stays until Release runs at the end of the frame.
struct Texture {
    bool alive = false;
    GLuint gl = 0;
    uint16_t width = 0, height = 0;
    uint8_t numMips = 1;
    // With three levels of which the first two have pixels the value is binary 011. ApplySampling
    // counts from level 0 and stops at the first gap.
    uint32_t uploaded = 0; // bit per mip level
    TextureFormat format = TextureFormat::RGBA8;
    uint64_t flags = 0;
};

struct FrameBuffer {
    bool alive = false;
    GLuint fbo = 0;
    // The slot of the colour texture, not its handle: createFrameBuffer strips the generation
    // bits.
    uint16_t texture = kInvalidHandle;
};

struct Shader {
    bool alive = false;
    std::string source;
    std::string name;
};

// A named value that reaches each program declaring that name. It is kept on the CPU and has no GL
// object; `refs` counts the createUniform calls that share it.
struct Uniform {
    bool alive = false;
    std::string name;
    UniformType type = UniformType::Vec4;
    uint16_t num = 1;
    int refs = 0;
    std::vector<float> value;
    // False until the first setUniform. Submit leaves such a uniform out, and the program keeps
    // the value GL holds for it.
    bool set = false;
    uint32_t serial = 0; // tells a handle's later uniforms apart
};

// The float count of one array element, used to size, copy and compare values. A Mat3 is 9 tightly
// packed floats, with no padding of its columns to four.
uint32_t FloatsPer(UniformType t) {
    switch (t) {
    case UniformType::Mat3: return 9;
    case UniformType::Mat4: return 16;
    case UniformType::Sampler: return 1;
    default: return 4;
    }
}

// These index both kPredefinedNames and the `predefined` locations of a program, so the enum and
// the names must keep the same order.
enum Predefined { kViewRect, kViewTexel, kView, kProj, kViewProj, kModel, kModelViewProj, kPredefinedCount };
const char* const kPredefinedNames[kPredefinedCount] = {"u_viewRect", "u_viewTexel",  "u_view",         "u_proj",
                                                        "u_viewProj", "u_model", "u_modelViewProj"};

// One active uniform of a linked program, the predefined ones excluded. Submit matches it by name
// to a Uniform and keeps the result in `handle` and `serial`, so the name is looked up again only
// when that result no longer holds.
struct ProgramUniform {
    std::string name;
    GLint location = -1;
    GLint size = 1;
    bool sampler = false;
    uint16_t handle = kInvalidHandle; // resolved by name at submit
    uint32_t serial = 0;              // of the uniform the handle named then
};

// The words last sent to each uniform location of one program. GL keeps
// uniform values per program, so a draw sends only what differs; a driver
// may redo its shader constants for every value sent, even an equal one.
class SentUniforms {
public:
    // True when the words differ from those last sent (and records them).
    bool Changed(GLint location, const void* words, uint32_t count) {
        // GL gives -1 for a name the program does not use; there is nothing to send then.
        if (location < 0) return false;
        const size_t at = size_t(location);
        if (at >= m_slots.size()) m_slots.resize(at + 1, Slot{});
        Slot& slot = m_slots[at];
        const size_t bytes = size_t(count) * sizeof(uint32_t);
        // Raw bytes are compared, so 0.0 and -0.0 count as different and are sent. A fresh slot
        // has count 0 and so does not match a first value.
        if (slot.count == count && std::memcmp(m_words.data() + slot.offset, words, bytes) == 0) return false;
        // A batch's arrays change length from run to run: a slot keeps the
        // room of its longest, so the words never grow past that.
        if (count > slot.room) {
            // The slot has outgrown its room and gets a new range at the end. A location sent 32
            // words and then 80 moves to a range of 80; going back to 32 later overwrites the
            // start of that range.
            slot.offset = uint32_t(m_words.size());
            slot.room = count;
            m_words.resize(m_words.size() + count);
        }
        slot.count = count;
        std::memcpy(m_words.data() + slot.offset, words, bytes);
        return true;
    }

private:
    struct Slot {
        uint32_t offset = 0;
        uint32_t count = 0; // 0: nothing sent yet
        uint32_t room = 0;
    };
    std::vector<Slot> m_slots; // by location
    std::vector<uint32_t> m_words;
};

// The batch form of a program (see UniformBatch.h), linked beside it.
struct BatchVariant {
    GLuint gl = 0;
    GLint predefined[kPredefinedCount];
    // The length of the arrays in the rewritten shader, and so the largest number of draws in one
    // batch.
    uint32_t arraySize = 0;
    // By index of the program's uniforms: the location in this program, and
    // whether the uniform is an array of one entry per draw here.
    std::vector<GLint> locations;
    std::vector<uint8_t> perDraw;
    // How many entries of `perDraw` are set. BatchLength compares it with the number of such
    // uniforms a draw provides.
    size_t perDrawCount = 0;
    SentUniforms sent;
};

struct Program {
    bool alive = false;
    GLuint gl = 0;
    GLint predefined[kPredefinedCount];
    std::vector<ProgramUniform> uniforms;
    // Separate from the record in the batch variant, because GL holds uniform values for each
    // program object on its own.
    SentUniforms sent;
    std::unique_ptr<BatchVariant> batch; // null when the program cannot batch
};

struct DynamicVB {
    bool alive = false;
    GLuint gl = 0;
    uint32_t num = 0;
    uint16_t flags = 0;
    VertexLayout layout;
    std::vector<uint8_t> shadow; // what the buffer holds, for batches to copy from
};

// One uniform value recorded by submit. Its floats lie in the view's `values`, so a later
// setUniform does not reach draws already recorded.
struct UniformValue {
    uint16_t handle;
    uint16_t slot; // index in the program's uniforms
    GLint location;
    UniformType type;
    uint16_t num;
    uint32_t offset; // into Draw::values
};

// Serves first as the set of bindings being made (Context::draw) and then, copied by submit, as a
// record in a view. Programs, textures and dynamic buffers are slots, which Drawable checks again
// at playback because they may have been destroyed in between.
struct Draw {
    uint16_t program = kInvalidHandle;
    uint64_t state = STATE_DEFAULT;
    bool transient = false;
    uint16_t vb = kInvalidHandle;
    uint32_t startVertex = 0, numVertices = 0;
    VertexLayout layout;
    bool indexed = false;
    uint32_t firstIndex = 0, numIndices = 0;
    // Both arrays depend on ResetDraw filling them with kInvalidHandle: a 0 here would be a slot
    // number, not "nothing bound".
    std::array<uint16_t, kMaxStages> textures;
    std::array<uint16_t, kMaxStages> samplers;
    Rect scissor;
    // Ranges of the view's uniform values and sampler stages.
    uint32_t uniformBegin = 0, uniformCount = 0;
    uint32_t samplerBegin = 0, samplerCount = 0;
};

// A copy between two textures, by slot, with positions from the top left that RunBlit flips. The
// numbers are signed so that its overlap arithmetic can go below zero.
struct Blit {
    uint16_t dst, src;
    int32_t dstX, dstY, srcX, srcY, w, h;
};

// The settings (rectangle, clear, frame buffer, transforms) last from frame to frame. The work
// lists further down are emptied by FinishFrame, which keeps their memory for the next frame.
struct View {
    std::string name;
    Rect rect;
    bool hasRect = false;
    Rect scissor;
    uint16_t clearFlags = CLEAR_NONE;
    // Red is the top byte and alpha the lowest: 0x000000ff is opaque black.
    uint32_t clearRgba = 0x000000ff;
    float clearDepth = 1.0f;
    uint8_t clearStencil = 0;
    uint16_t frameBuffer = kInvalidHandle;
    ViewMode mode = ViewMode::Default;
    float view[16];
    float proj[16];
    // This frame's work.
    bool touched = false;
    std::vector<Draw> draws;
    std::vector<Blit> blits;
    // The draws' uniforms, kept here so that recording a draw allocates nothing.
    std::vector<UniformValue> uniforms;
    std::vector<float> values;
    std::vector<std::pair<GLint, GLint>> samplerStages;
};

// The span points into a vector that submit appends to, so it is good only as long as no further
// draw is recorded in the view.
std::span<const UniformValue> UniformsOf(const View& v, const Draw& d) {
    return {v.uniforms.data() + d.uniformBegin, d.uniformCount};
}

std::span<const std::pair<GLint, GLint>> SamplersOf(const View& v, const Draw& d) {
    return {v.samplerStages.data() + d.samplerBegin, d.samplerCount};
}

// `data` belongs to the caller and is written during frame(), so until then it must stay valid and
// have room for the whole mip level.
struct ReadBack {
    uint16_t texture;
    void* data;
    uint8_t mip;
};

// A slot that waits for the end of the frame before Release deletes what it holds and gives the
// index back.
struct Pending {
    enum Kind { kTexture, kFrameBuffer, kProgram, kUniform, kDynamicVB } kind;
    uint16_t idx;
};

// The product is built in `t` first, so `r` may be the same array as `a` or `b`. The element at a
// given row and column lies at column * 4 + row.
void MulMtx(float* r, const float* a, const float* b) { // r = a * b, column-major
    float t[16];
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[c * 4 + k];
            t[c * 4 + row] = s;
        }
    std::memcpy(r, t, sizeof(t));
}

void GLAPIENTRY DebugCallback(GLenum source, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* message,
                              const void*);

// All state that goes with one GL context: slot tables, recorded views, transient memory and the
// draw being set up. It is held in g_ctx, and the functions that need it do nothing or return an
// empty result while that is null.
struct Context {
    std::unique_ptr<detail::Backend> backend;
    Caps caps;
    // What the driver itself allows a frame buffer's side; the caps may say less.
    uint32_t driverFrameBufferSize = 0;
    uint32_t width = 0, height = 0, resetFlags = 0;
    uint32_t frameCount = 0;
    uint32_t glErrors = 0;
    bool captureBackBuffer = false;
    std::vector<uint8_t> captured;
    uint32_t capturedW = 0, capturedH = 0;

    GLuint vao = 0;
    GLuint backFbo = 0, backColor = 0; // headless back buffer
    GLuint blitFbo[2] = {0, 0};
    GLuint transientVbo = 0, transientIbo = 0;
    // Callers write into these through the pointers from the transient alloc functions; Frame
    // uploads the first tvbUsed and tibUsed bytes.
    std::vector<uint8_t> transientVertices, transientIndices;
    GLuint batchVbo = 0;
    std::vector<uint8_t> batchBytes;
    std::vector<float> batchValues;
    bool batching = true;
    int32_t batchVectors = 0; // vertex uniform vectors free for the per-draw arrays
    uint32_t drawCalls = 0;
    uint32_t uniformSerial = 0;
    uint32_t tvbUsed = 0, tibUsed = 0;

    std::vector<Texture> textures = std::vector<Texture>(kMaxHandles);
    std::vector<FrameBuffer> frameBuffers = std::vector<FrameBuffer>(kMaxHandles);
    std::vector<Shader> shaders = std::vector<Shader>(kMaxHandles);
    std::vector<Program> programs = std::vector<Program>(kMaxHandles);
    std::vector<Uniform> uniforms = std::vector<Uniform>(kMaxHandles);
    std::unordered_map<std::string, uint16_t> uniformByName; // live uniforms
    std::vector<DynamicVB> dynamicVbs = std::vector<DynamicVB>(kMaxHandles);
    HandleAlloc textureIds{1}; // id 0 stands for the UI's font atlas
    HandleAlloc frameBufferIds, shaderIds, programIds, uniformIds, dynamicVbIds;

    std::vector<View> views = std::vector<View>(kMaxViews);
    std::array<ViewId, kMaxViews> viewOrder;
    std::vector<ReadBack> reads;
    std::vector<Pending> pending;

    Draw draw; // bindings of the draw being recorded

    bool Init(const Init& init);
    void Shutdown();
    void ResetBackBuffer();
    void CheckGl(const char* where);
    uint32_t Frame();
    void RunView(ViewId id);
    void RunBlit(const Blit& b);
    // What the draws of one view have set so far: a sprite after a sprite of
    // the same program, texture, state and buffer sets only its own uniforms.
    struct BoundState {
        // 0 is not a program in GL, so the first draw of a view binds its own.
        GLuint program = 0;
        bool stateSet = false;
        uint64_t state = 0;
        bool scissorSet = false;
        Rect scissor;
        std::array<GLuint, kMaxStages> textures{};
        GLuint buffer = 0;
        bool layoutSet = false;
        VertexLayout layout;
    };
    void RunDraw(const View& v, const Draw& d, const Rect& rect, uint32_t targetH, const Rect& viewClip,
                 BoundState& bound);
    bool Drawable(const Draw& d) const;
    bool ClipAndScissor(const Draw& d, uint32_t targetH, const Rect& viewClip, BoundState& bound);
    void BindProgram(GLuint gl, const GLint* predefined, const View& v, const Rect& r, BoundState& bound);
    void BindTexturesAndState(const Draw& d, BoundState& bound);
    size_t BatchLength(const View& v, size_t first) const;
    void RunBatch(const View& v, size_t first, size_t count, const Rect& rect, uint32_t targetH,
                  const Rect& viewClip, BoundState& bound);
    void FinishFrame();
    void Release(const Pending& p);
    void TargetSize(const View& v, uint32_t& w, uint32_t& h) const;
    void ApplySampling(Texture& t);
    void ResetDraw() {
        draw = Draw();
        draw.textures.fill(kInvalidHandle);
        draw.samplers.fill(kInvalidHandle);
    }
};

std::unique_ptr<Context> g_ctx;

// The slot of a live texture's handle; kInvalidHandle (with one log line)
// for an invalid, destroyed or stale one.
uint16_t LiveSlot(TextureHandle h, const char* call) {
    if (!g_ctx) return kInvalidHandle;
    const uint16_t slot = h.idx & kSlotMask;
    // The last test catches stale handles: once slot 5 has been reused, TextureValue(5) gives
    // 0x4005 while the old handle still says 0x3005. The tests before it catch the invalid value
    // and a texture that was destroyed but whose slot has not been reused.
    if (!isValid(h) || !g_ctx->textures[slot].alive || TextureValue(slot) != h.idx) {
        Log("gpu: %s: invalid texture handle %u", call, unsigned(h.idx));
        return kInvalidHandle;
    }
    return slot;
}

Texture* LiveTexture(TextureHandle h, const char* call) {
    const uint16_t slot = LiveSlot(h, call);
    return slot == kInvalidHandle ? nullptr : &g_ctx->textures[slot];
}

// The shared check of the view functions. It covers a missing context too, so a caller that gets
// true may use g_ctx directly.
bool ViewOk(ViewId view, const char* call) {
    if (!g_ctx) return false;
    if (view >= kMaxViews) {
        Log("gpu: %s: view %u is past the limit of %u views", call, unsigned(view), kMaxViews);
        return false;
    }
    return true;
}

void GLAPIENTRY DebugCallback(GLenum source, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* message,
                              const void*) {
    // Compile and link failures come back as results with their info logs.
    if (source == GL_DEBUG_SOURCE_SHADER_COMPILER) return;
    // Errors are counted as well as logged, and test::glErrorCount reports the count. Other
    // messages are logged only when their severity is high.
    if (type == GL_DEBUG_TYPE_ERROR) {
        if (g_ctx) ++g_ctx->glErrors;
        Log("gpu: GL error: %s", message);
    } else if (severity == GL_DEBUG_SEVERITY_HIGH) {
        Log("gpu: GL: %s", message);
    }
}

void Context::CheckGl(const char* where) {
    // glGetError returns one recorded error per call, so the loop runs until none is left. `where`
    // names the step just finished, though the error may stem from an earlier call since the last
    // check.
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
        ++glErrors;
        Log("gpu: GL error 0x%x in %s", unsigned(e), where);
    }
}

bool Context::Init(const gpu::Init& init) {
    std::string error;
    // Without a native window the frame is drawn into a texture of the layer's own, made in
    // ResetBackBuffer.
    backend = init.nativeWindow ? detail::CreateWindowBackend(init.nativeWindow, error)
                                : detail::CreateHeadlessBackend(error);
    if (!backend) {
        Log("gpu: init failed: %s", error.c_str());
        return false;
    }
    // epoxy gives the version as major * 10 + minor, so 33 stands for 3.3.
    if (epoxy_gl_version() < 33) {
        Log("gpu: init failed: OpenGL 3.3 is not available");
        return false;
    }
    if (epoxy_has_gl_extension("GL_KHR_debug") || epoxy_gl_version() >= 43) {
        // Synchronous output runs the callback inside the GL call that caused the message, on the
        // same thread, which is what lets it update g_ctx without a lock.
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        glDebugMessageCallback(DebugCallback, nullptr);
    }
    GLint maxTex = 0, maxRenderbuffer = 0, viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    caps.rendererType = RendererType::OpenGL;
    caps.originBottomLeft = true;
    caps.homogeneousDepth = true;
    caps.maxTextureSize = std::min(uint32_t(std::max(maxTex, 0)), kMaxTextureSize);
    // A target larger than the viewport can be would be drawn only in part.
    driverFrameBufferSize = uint32_t(std::max(0, std::min({maxRenderbuffer, viewport[0], viewport[1]})));
    caps.maxFrameBufferSize = std::min(caps.maxTextureSize, driverFrameBufferSize);
    caps.maxViews = kMaxViews;

    // A core profile draws only with a vertex array object bound. This one is bound here and stays
    // so for the life of the context.
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenFramebuffers(2, blitFbo);
    // These get their full size at once, because the pointers handed out lead into them; a later
    // resize could leave such pointers dangling.
    transientVertices.resize(kTransientVertexBytes);
    transientIndices.resize(kTransientIndexBytes);
    glGenBuffers(1, &transientVbo);
    glBindBuffer(GL_ARRAY_BUFFER, transientVbo);
    glBufferData(GL_ARRAY_BUFFER, kTransientVertexBytes, nullptr, GL_STREAM_DRAW);
    glGenBuffers(1, &transientIbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, transientIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, kTransientIndexBytes, nullptr, GL_STREAM_DRAW);
    glGenBuffers(1, &batchVbo);
    {
        // What is left beside the view's matrices and a program's own uniforms.
        GLint components = 0;
        glGetIntegerv(GL_MAX_VERTEX_UNIFORM_COMPONENTS, &components);
        // 4096 components give 4096 / 4 - 48 = 976 vectors. The smallest count GL allows, 1024,
        // gives 256 - 48 = 208. LinkBatchVariant divides them among the uniforms that become
        // arrays.
        batchVectors = components / 4 - 48;
    }
    // Pixel rows are packed without padding, as imageBytes assumes. GL's default alignment of 4
    // would expect 16 bytes for a 5-pixel RGB8 row that has only 15.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);

    // Views begin in id order with identity matrices, until setViewOrder or setViewTransform
    // changes that.
    for (uint32_t i = 0; i < kMaxViews; ++i) {
        viewOrder[i] = ViewId(i);
        mtxIdentity(views[i].view);
        mtxIdentity(views[i].proj);
    }
    ResetDraw();
    width = init.width;
    height = init.height;
    resetFlags = init.reset;
    backend->SetVsync((resetFlags & RESET_VSYNC) != 0);
    ResetBackBuffer();
    CheckGl("init");
    return true;
}

void Context::ResetBackBuffer() {
    uint32_t dw = 0, dh = 0;
    // With the high-DPI flag the backend's drawable size replaces the requested one, so width and
    // height may differ from what the caller passed.
    if ((resetFlags & RESET_HIDPI) && backend->DrawableSize(dw, dh)) {
        width = dw;
        height = dh;
    }
    // A window brings its own back buffer. The rest builds a texture that takes its place, and
    // runs again on each reset to give that texture the new size.
    if (backend->HasWindow()) return;
    if (!backFbo) glGenFramebuffers(1, &backFbo);
    if (!backColor) glGenTextures(1, &backColor);
    glBindTexture(GL_TEXTURE_2D, backColor);
    // A side of 0 is raised to 1, so that the texture has storage and the frame buffer something
    // to attach.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(std::max(1u, width)), GLsizei(std::max(1u, height)), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, backFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, backColor, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Deletes whatever still has a GL name, including destroyed objects that wait for release, since
// `alive` is not asked. The backend goes last because the delete calls need its context.
void Context::Shutdown() {
    for (uint32_t i = 0; i < kMaxHandles; ++i) {
        if (textures[i].gl) glDeleteTextures(1, &textures[i].gl);
        if (frameBuffers[i].fbo) glDeleteFramebuffers(1, &frameBuffers[i].fbo);
        if (programs[i].gl) glDeleteProgram(programs[i].gl);
        if (programs[i].batch) glDeleteProgram(programs[i].batch->gl);
        if (dynamicVbs[i].gl) glDeleteBuffers(1, &dynamicVbs[i].gl);
    }
    if (backColor) glDeleteTextures(1, &backColor);
    if (backFbo) glDeleteFramebuffers(1, &backFbo);
    glDeleteFramebuffers(2, blitFbo);
    glDeleteBuffers(1, &transientVbo);
    glDeleteBuffers(1, &transientIbo);
    glDeleteBuffers(1, &batchVbo);
    glDeleteVertexArrays(1, &vao);
    if (epoxy_has_gl_extension("GL_KHR_debug") || epoxy_gl_version() >= 43)
        glDebugMessageCallback(nullptr, nullptr);
    backend.reset();
}

// The size of what the view draws into: the texture of its frame buffer, or else the back buffer.
// Flipping rectangles from top-left to bottom-left coordinates depends on this height.
void Context::TargetSize(const View& v, uint32_t& w, uint32_t& h) const {
    if (v.frameBuffer != kInvalidHandle && frameBuffers[v.frameBuffer].alive) {
        const Texture& t = textures[frameBuffers[v.frameBuffer].texture];
        w = t.width;
        h = t.height;
    } else {
        w = width;
        h = height;
    }
}

// Sets the sampling of the texture bound to GL_TEXTURE_2D, so the caller must have bound `t`
// before. It has to run again when a level receives its first pixels, as the usable mip range may
// have grown.
void Context::ApplySampling(Texture& t) {
    // Render targets clamp whatever their flags say, so filtering at one edge does not mix in
    // pixels from the opposite one.
    const bool rt = (t.flags & TEXTURE_RT) != 0;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S,
                    (rt || (t.flags & SAMPLER_U_CLAMP)) ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T,
                    (rt || (t.flags & SAMPLER_V_CLAMP)) ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, t.numMips > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Sample only the levels uploaded so far: an incomplete chain would read black.
    int levels = 0;
    while (levels < t.numMips && (t.uploaded & (1u << levels))) ++levels;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // With levels 0 and 1 filled out of 4 the loop stops at 2 and the highest level used is 1.
    // With none filled it is 0, not -1.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, std::max(0, levels - 1));
    if (t.format == TextureFormat::A8) {
        // Shaders read (0, 0, 0, red), so the stored channel arrives in alpha.
        const GLint swizzle[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
}

// Clips a top-left based rectangle to the target and turns it into GL's
// bottom-left coordinates.
Rect ToGl(const Rect& r, uint32_t targetW, uint32_t targetH) {
    Rect c = Intersect(r, Rect{0, 0, int32_t(targetW), int32_t(targetH)});
    // A rectangle 20 high at y = 10 in a target 100 high starts at 100 - 10 - 20 = 70, counted
    // from the bottom.
    c.y = int32_t(targetH) - c.y - c.h;
    return c;
}

uint32_t Context::Frame() {
    // Transient data of this frame goes up in one copy, into fresh storage
    // of the size used: orphaning the whole reserve each frame had the
    // driver allocate and clear megabytes per frame.
    if (tvbUsed) {
        glBindBuffer(GL_ARRAY_BUFFER, transientVbo);
        glBufferData(GL_ARRAY_BUFFER, tvbUsed, transientVertices.data(), GL_STREAM_DRAW);
    }
    if (tibUsed) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, transientIbo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, tibUsed, transientIndices.data(), GL_STREAM_DRAW);
    }
    // Views in drawing position; a view listed twice runs at its first place,
    // views never listed run after the listed ones in id order.
    std::array<bool, kMaxViews> done{};
    for (uint32_t pos = 0; pos < kMaxViews; ++pos) {
        ViewId id = viewOrder[pos];
        if (id >= kMaxViews || done[id]) continue;
        done[id] = true;
        RunView(id);
    }
    for (uint32_t id = 0; id < kMaxViews; ++id)
        if (!done[id]) RunView(ViewId(id));

    for (const ReadBack& r : reads) {
        const Texture& t = textures[r.texture];
        // A texture destroyed after readTexture was called is passed over, and the caller's buffer
        // stays as it was.
        if (!t.alive) continue;
        const FormatInfo fi = Describe(t.format);
        glBindTexture(GL_TEXTURE_2D, t.gl);
        // The whole level is written in the texture's own format: level 0 of a 64x64 RGBA8 texture
        // fills 16384 bytes.
        glGetTexImage(GL_TEXTURE_2D, r.mip, fi.format, fi.type, r.data);
    }
    reads.clear();

    if (backend->HasWindow()) {
        if (captureBackBuffer) {
            capturedW = width;
            capturedH = height;
            captured.assign(size_t(width) * height * 4, 0);
            // The picture is read before the swap, since the content of the back buffer is
            // undefined afterwards.
            glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            glReadBuffer(GL_BACK);
            glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE, captured.data());
        }
        backend->Swap();
    }
    CheckGl("frame");
    // This comes after the views and the read-backs, because both look their resources up by slot.
    FinishFrame();
    // The same number that readTexture returned for the requests carried out in this frame.
    return ++frameCount;
}

void Context::FinishFrame() {
    for (View& v : views) {
        v.touched = false;
        v.draws.clear();
        v.blits.clear();
        v.uniforms.clear();
        v.values.clear();
        v.samplerStages.clear();
    }
    // Transient memory starts again from the beginning, so allocations of the next frame overwrite
    // what pointers from this one lead to.
    tvbUsed = 0;
    tibUsed = 0;
    // Slots become free only here, after the recorded work that named them has been cleared.
    for (const Pending& p : pending) Release(p);
    pending.clear();
}

// Deletes the GL object, puts the entry back to its defaults and then returns the index. A GL name
// left in the entry would be deleted a second time by Shutdown.
void Context::Release(const Pending& p) {
    switch (p.kind) {
    case Pending::kTexture: {
        Texture& t = textures[p.idx];
        if (t.gl) glDeleteTextures(1, &t.gl);
        t = Texture();
        textureIds.Free(p.idx);
        break;
    }
    case Pending::kFrameBuffer: {
        FrameBuffer& f = frameBuffers[p.idx];
        if (f.fbo) glDeleteFramebuffers(1, &f.fbo);
        f = FrameBuffer();
        frameBufferIds.Free(p.idx);
        break;
    }
    case Pending::kProgram: {
        Program& pr = programs[p.idx];
        if (pr.gl) glDeleteProgram(pr.gl);
        if (pr.batch) glDeleteProgram(pr.batch->gl);
        pr = Program();
        programIds.Free(p.idx);
        break;
    }
    case Pending::kUniform:
        uniforms[p.idx] = Uniform();
        uniformIds.Free(p.idx);
        break;
    case Pending::kDynamicVB: {
        DynamicVB& b = dynamicVbs[p.idx];
        if (b.gl) glDeleteBuffers(1, &b.gl);
        b = DynamicVB();
        dynamicVbIds.Free(p.idx);
        break;
    }
    }
}

void Context::RunBlit(const Blit& b) {
    const Texture& dst = textures[b.dst];
    const Texture& src = textures[b.src];
    if (!dst.alive || !src.alive) return;
    // Only the overlap of both textures is copied.
    const int32_t w = std::min({b.w, int32_t(src.width) - b.srcX, int32_t(dst.width) - b.dstX});
    // Copying 100 rows to dstY 200 of a texture 256 high leaves 56. A start past the edge gives a
    // negative height, which the next line turns away.
    const int32_t h = std::min({b.h, int32_t(src.height) - b.srcY, int32_t(dst.height) - b.dstY});
    if (w <= 0 || h <= 0) return;
    // GL counts rows from the bottom: in a source 256 high, a part 20 high at srcY 10 starts at
    // 256 - 10 - 20 = 226. Both sides are flipped alike, so the picture keeps its orientation.
    const int32_t sy = int32_t(src.height) - b.srcY - h;
    const int32_t dy = int32_t(dst.height) - b.dstY - h;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, blitFbo[0]);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, src.gl, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, blitFbo[1]);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, dst.gl, 0);
    // A blit is cut by the scissor test, so the test has to be off here.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBlitFramebuffer(b.srcX, sy, b.srcX + w, sy + h, b.dstX, dy, b.dstX + w, dy + h, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    // Let go of both: an attachment keeps a texture's storage after the
    // texture is deleted (a capture's pictures stayed until the next blit).
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

void Context::RunView(ViewId id) {
    View& v = views[id];
    // Blits come before the view's clear and draws, so the draws can sample what was copied. They
    // run even when the view has nothing to draw.
    for (const Blit& b : v.blits) RunBlit(b);
    // A view without draws is not even cleared unless touch() was called on it.
    if (!v.touched && v.draws.empty()) return;

    uint32_t tw = 0, th = 0;
    // A view whose frame buffer was destroyed draws nowhere, not into the back buffer.
    if (v.frameBuffer != kInvalidHandle && !frameBuffers[v.frameBuffer].alive) return;
    TargetSize(v, tw, th);
    // 0 is the window's own buffer; a headless context uses the one backed by a texture.
    GLuint fbo = backend->HasWindow() ? 0 : backFbo;
    if (v.frameBuffer != kInvalidHandle) fbo = frameBuffers[v.frameBuffer].fbo;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    if (fbo == 0) glDrawBuffer(GL_BACK);

    const Rect rect = v.hasRect ? v.rect : Rect{0, 0, int32_t(tw), int32_t(th)};
    // The viewport takes the full rectangle even where it sticks out of the target, so the scale
    // of the picture does not change. Clearing and scissoring use the clipped rectangle instead.
    glViewport(rect.x, int32_t(th) - rect.y - rect.h, rect.w, rect.h);
    const Rect rectClip = Intersect(rect, Rect{0, 0, int32_t(tw), int32_t(th)});
    glEnable(GL_SCISSOR_TEST);
    if (v.clearFlags != CLEAR_NONE && !rectClip.Empty()) {
        const Rect g = ToGl(rectClip, tw, th);
        // glClear obeys the scissor, which keeps the clear inside the view's rectangle.
        glScissor(g.x, g.y, g.w, g.h);
        GLbitfield mask = 0;
        if (v.clearFlags & CLEAR_COLOR) {
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            const uint32_t c = v.clearRgba;
            // 0xff8000ff gives red 1, green 128 / 255, blue 0 and alpha 1.
            glClearColor(float((c >> 24) & 0xff) / 255.0f, float((c >> 16) & 0xff) / 255.0f,
                         float((c >> 8) & 0xff) / 255.0f, float(c & 0xff) / 255.0f);
            mask |= GL_COLOR_BUFFER_BIT;
        }
        if (v.clearFlags & CLEAR_DEPTH) {
            glClearDepth(v.clearDepth);
            mask |= GL_DEPTH_BUFFER_BIT;
        }
        if (v.clearFlags & CLEAR_STENCIL) {
            glClearStencil(v.clearStencil);
            mask |= GL_STENCIL_BUFFER_BIT;
        }
        glClear(mask);
    }
    Rect viewClip = rectClip;
    if (!v.scissor.Empty()) viewClip = Intersect(viewClip, v.scissor);
    // Starts empty for each view. Blits change GL state in between, and the same program needs the
    // new view's rectangle and matrices.
    BoundState bound;
    // BatchLength returns at least 1, so the loop moves on. A batch is a run of neighbours drawn
    // in their place, which keeps the order of submission.
    for (size_t i = 0; i < v.draws.size();) {
        const size_t n = BatchLength(v, i);
        if (n >= 2) RunBatch(v, i, n, rect, th, viewClip, bound);
        else RunDraw(v, v.draws[i], rect, th, viewClip, bound);
        i += n;
    }
    glDisable(GL_SCISSOR_TEST);
}

// Translates one 4-bit factor code; a code outside the list gives GL_ONE.
GLenum BlendFactor(uint64_t code) {
    switch (code) {
    case BLEND_ZERO: return GL_ZERO;
    case BLEND_ONE: return GL_ONE;
    case BLEND_SRC_COLOR: return GL_SRC_COLOR;
    case BLEND_INV_SRC_COLOR: return GL_ONE_MINUS_SRC_COLOR;
    case BLEND_SRC_ALPHA: return GL_SRC_ALPHA;
    case BLEND_INV_SRC_ALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case BLEND_DST_ALPHA: return GL_DST_ALPHA;
    case BLEND_INV_DST_ALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case BLEND_DST_COLOR: return GL_DST_COLOR;
    case BLEND_INV_DST_COLOR: return GL_ONE_MINUS_DST_COLOR;
    case BLEND_SRC_ALPHA_SAT: return GL_SRC_ALPHA_SATURATE;
    case BLEND_FACTOR: return GL_CONSTANT_COLOR;
    case BLEND_INV_FACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
    }
}

// Translates one 3-bit equation code; a code outside the list means addition.
GLenum BlendEquation(uint64_t code) {
    switch (code) {
    case EQUATION_SUB: return GL_FUNC_SUBTRACT;
    case EQUATION_REVSUB: return GL_FUNC_REVERSE_SUBTRACT;
    case EQUATION_MIN: return GL_MIN;
    case EQUATION_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

void ApplyState(uint64_t state) {
    glColorMask((state & STATE_WRITE_R) != 0, (state & STATE_WRITE_G) != 0, (state & STATE_WRITE_B) != 0,
                (state & STATE_WRITE_A) != 0);
    // Bits 12 to 27 hold four 4-bit factors, from the low end: source colour, destination colour,
    // source alpha, destination alpha. A field of 0x4321 gives them the codes 1, 2, 3 and 4. A
    // field of 0 turns blending off.
    const uint64_t func = (state >> 12) & 0xFFFF;
    if (func == 0) {
        glDisable(GL_BLEND);
        return;
    }
    glEnable(GL_BLEND);
    glBlendFuncSeparate(BlendFactor(func & 0xF), BlendFactor((func >> 4) & 0xF), BlendFactor((func >> 8) & 0xF),
                        BlendFactor((func >> 12) & 0xF));
    // Bits 28 to 33 hold the equations, three bits for colour and then three for alpha.
    const uint64_t eq = (state >> 28) & 0x3F;
    glBlendEquationSeparate(BlendEquation(eq & 0x7), BlendEquation((eq >> 3) & 0x7));
}

// Compares what PointAttributes passes to GL, so equal layouts can share attribute pointers.
// BatchLength needs it as well, because one attribute set-up has to serve the whole batch.
bool SameLayout(const VertexLayout& a, const VertexLayout& b) {
    if (a.getStride() != b.getStride()) return false;
    for (int i = 0; i < int(Attrib::Count); ++i) {
        const Attrib at = Attrib(i);
        if (a.getNum(at) != b.getNum(at) || a.getOffset(at) != b.getOffset(at) || a.getType(at) != b.getType(at) ||
            a.isNormalized(at) != b.isNormalized(at))
            return false;
    }
    return true;
}

// Looks again at what submit has already checked, since resources can be destroyed between submit
// and frame(). A draw that fails here is dropped without a log line.
bool Context::Drawable(const Draw& d) const {
    const Program& p = programs[d.program];
    if (!p.alive || !p.gl) return false;
    for (uint32_t s = 0; s < kMaxStages; ++s)
        if (d.textures[s] != kInvalidHandle && !textures[d.textures[s]].alive) return false; // destroyed since submit
    if (!d.transient) {
        const DynamicVB& b = dynamicVbs[d.vb];
        if (!b.alive || d.startVertex + d.numVertices > b.num) return false;
    }
    return true;
}

// Narrows the view's clip by the draw's scissor, flips it for GL and sends it only if it differs
// from the last one. False means that no pixel could be reached, and the caller drops the draw.
bool Context::ClipAndScissor(const Draw& d, uint32_t targetH, const Rect& viewClip, BoundState& bound) {
    Rect clip = viewClip;
    // An empty scissor stands for none, so it must not take part in the intersection.
    if (!d.scissor.Empty()) clip = Intersect(clip, d.scissor);
    if (clip.Empty()) return false;
    clip.y = int32_t(targetH) - clip.y - clip.h;
    if (!bound.scissorSet || clip.x != bound.scissor.x || clip.y != bound.scissor.y || clip.w != bound.scissor.w ||
        clip.h != bound.scissor.h) {
        glScissor(clip.x, clip.y, clip.w, clip.h);
        bound.scissorSet = true;
        bound.scissor = clip;
    }
    return true;
}

void Context::BindProgram(GLuint gl, const GLint* predefined, const View& v, const Rect& r, BoundState& bound) {
    // The view's uniforms depend only on the view and the program.
    if (bound.program == gl) return;
    glUseProgram(gl);
    bound.program = gl;
    // GL ignores a location of -1, so one test serves both uniforms, and the matrices below need
    // none.
    if (predefined[kViewRect] >= 0 || predefined[kViewTexel] >= 0) {
        glUniform4f(predefined[kViewRect], float(r.x), float(r.y), float(r.w), float(r.h));
        // The size of one pixel: a view of 200x100 gives 0.005 and 0.01. A side of 0 gives 0
        // instead of a division by zero.
        glUniform4f(predefined[kViewTexel], r.w ? 1.0f / float(r.w) : 0.0f, r.h ? 1.0f / float(r.h) : 0.0f, 0, 0);
    }
    float viewProj[16];
    MulMtx(viewProj, v.proj, v.view);
    float identity[16];
    mtxIdentity(identity);
    glUniformMatrix4fv(predefined[kView], 1, GL_FALSE, v.view);
    glUniformMatrix4fv(predefined[kProj], 1, GL_FALSE, v.proj);
    glUniformMatrix4fv(predefined[kViewProj], 1, GL_FALSE, viewProj);
    // A draw records no model matrix, so the model is the identity and u_modelViewProj equals
    // u_viewProj.
    glUniformMatrix4fv(predefined[kModel], 1, GL_FALSE, identity);
    glUniformMatrix4fv(predefined[kModelViewProj], 1, GL_FALSE, viewProj);
}

// Sends to the program in use, so BindProgram must have run. Samplers fall to the default and send
// nothing; their stage numbers go out through glUniform1i.
void SendUniform(UniformType type, GLint location, uint16_t num, const float* f) {
    switch (type) {
    case UniformType::Vec4: glUniform4fv(location, num, f); break;
    case UniformType::Mat3: glUniformMatrix3fv(location, num, GL_FALSE, f); break;
    case UniformType::Mat4: glUniformMatrix4fv(location, num, GL_FALSE, f); break;
    default: break;
    }
}

void Context::BindTexturesAndState(const Draw& d, BoundState& bound) {
    bool activeMoved = false;
    for (uint32_t s = 0; s < kMaxStages; ++s) {
        // A stage the draw does not use keeps whatever texture is bound there.
        if (d.textures[s] == kInvalidHandle) continue;
        const GLuint gl = textures[d.textures[s]].gl;
        if (bound.textures[s] == gl) continue;
        glActiveTexture(GL_TEXTURE0 + s);
        glBindTexture(GL_TEXTURE_2D, gl);
        bound.textures[s] = gl;
        activeMoved = activeMoved || s != 0;
    }
    // Leaves unit 0 active, so that texture binds elsewhere in the layer land there.
    if (activeMoved) glActiveTexture(GL_TEXTURE0);
    if (!bound.stateSet || bound.state != d.state) {
        ApplyState(d.state);
        bound.stateSet = true;
        bound.state = d.state;
    }
}

// Describes the vertices of the buffer bound to GL_ARRAY_BUFFER. The caller binds it first,
// because GL remembers the buffer for each attribute at the moment of this call.
void PointAttributes(const VertexLayout& l, uintptr_t base) {
    for (int a = 0; a < int(Attrib::Count); ++a) {
        const Attrib attrib = Attrib(a);
        if (!l.has(attrib)) {
            glDisableVertexAttribArray(GLuint(a));
            // An attribute that the layout lacks reads as 1 in all four components, so a missing
            // colour comes out as opaque white.
            glVertexAttrib4f(GLuint(a), 1.0f, 1.0f, 1.0f, 1.0f);
            continue;
        }
        glEnableVertexAttribArray(GLuint(a));
        glVertexAttribPointer(GLuint(a), l.getNum(attrib),
                              l.getType(attrib) == AttribType::Float ? GL_FLOAT : GL_UNSIGNED_BYTE,
                              l.isNormalized(attrib) ? GL_TRUE : GL_FALSE, l.getStride(),
                              reinterpret_cast<const void*>(base + l.getOffset(attrib)));
    }
}

// Plays back one draw. Each step compares with `bound` or with the program's record of sent
// values, so only differences reach GL. The program is bound before any uniform is sent, since
// glUniform calls act on the program in use.
void Context::RunDraw(const View& v, const Draw& d, const Rect& r, uint32_t targetH, const Rect& viewClip,
                      BoundState& bound) {
    if (!Drawable(d)) return;
    Program& p = programs[d.program];
    const GLuint buffer = d.transient ? transientVbo : dynamicVbs[d.vb].gl;
    if (!ClipAndScissor(d, targetH, viewClip, bound)) return;
    BindProgram(p.gl, p.predefined, v, r, bound);
    for (const UniformValue& u : UniformsOf(v, d)) {
        const float* f = v.values.data() + u.offset;
        if (p.sent.Changed(u.location, f, uint32_t(u.num) * FloatsPer(u.type))) SendUniform(u.type, u.location, u.num, f);
    }
    for (const auto& [location, stage] : SamplersOf(v, d))
        if (p.sent.Changed(location, &stage, 1)) glUniform1i(location, stage);
    BindTexturesAndState(d, bound);

    const VertexLayout& l = d.layout;
    // The buffer is compared along with the layout, because attribute pointers stay tied to the
    // buffer they were set with.
    const bool sameInput = bound.layoutSet && bound.buffer == buffer && SameLayout(bound.layout, l);
    if (!sameInput) {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        PointAttributes(l, 0);
    }
    bound.buffer = buffer;
    bound.layout = l;
    bound.layoutSet = true;
    ++drawCalls;
    if (d.indexed) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, transientIbo);
        // Indices are 16 bits wide and count from the draw's first vertex, as GL adds startVertex
        // to each. A firstIndex of 30 becomes byte offset 60.
        glDrawElementsBaseVertex(GL_TRIANGLES, GLsizei(d.numIndices), GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(uintptr_t(d.firstIndex) * 2), GLint(d.startVertex));
    } else {
        glDrawArrays(GL_TRIANGLES, GLint(d.startVertex), GLsizei(d.numVertices));
    }
}

// How many draws from `first` on can go as one batch (1: none).
size_t Context::BatchLength(const View& v, size_t first) const {
    const Draw& a = v.draws[first];
    // Batches are made from unindexed draws of dynamic buffers, because RunBatch copies the
    // vertices out of the buffer's shadow.
    if (!batching || a.transient || a.indexed || !Drawable(a)) return 1;
    const Program& p = programs[a.program];
    const BatchVariant* bv = p.batch.get();
    if (!bv) return 1;
    // Every per-draw uniform must have a value in the draw, so that no entry
    // of the arrays is left to chance.
    size_t perDrawSet = 0;
    const std::span<const UniformValue> ua = UniformsOf(v, a);
    const std::span<const std::pair<GLint, GLint>> sa = SamplersOf(v, a);
    for (const UniformValue& u : ua)
        if (bv->perDraw[u.slot]) {
            // The arrays of the batch program hold one vec4 for each draw, so a value of any other
            // shape rules batching out.
            if (u.type != UniformType::Vec4 || u.num != 1) return 1;
            ++perDrawSet;
        }
    if (perDrawSet != bv->perDrawCount) return 1;

    // After draws of 40000 and 20000 vertices, one of 6000 would make 66000, more than 65536, and
    // so begins the next batch.
    constexpr uint32_t kMaxBatchVertices = 1u << 16;
    uint32_t vertices = a.numVertices;
    size_t n = 1;
    // `n` counts the draws accepted so far, with `first` as number one, and stops at the array
    // length of the batch program.
    for (size_t i = first + 1; i < v.draws.size() && n < bv->arraySize; ++i, ++n) {
        const Draw& b = v.draws[i];
        if (b.program != a.program || b.state != a.state || b.transient || b.indexed || b.vb != a.vb ||
            b.textures != a.textures || b.samplers != a.samplers || b.scissor.x != a.scissor.x ||
            b.scissor.y != a.scissor.y || b.scissor.w != a.scissor.w || b.scissor.h != a.scissor.h ||
            !SameLayout(b.layout, a.layout) || b.uniformCount != a.uniformCount || !Drawable(b))
            break;
        const std::span<const std::pair<GLint, GLint>> sb = SamplersOf(v, b);
        if (!std::equal(sa.begin(), sa.end(), sb.begin(), sb.end())) break;
        const std::span<const UniformValue> ub = UniformsOf(v, b);
        if (vertices + b.numVertices > kMaxBatchVertices) break;
        bool same = true;
        // Both draws recorded their uniforms in the program's order and in equal number, as
        // checked above, so entry k is the same uniform in both unless one draw left something
        // out. The handle test catches that.
        for (size_t k = 0; k < ua.size() && same; ++k) {
            const UniformValue& x = ua[k];
            const UniformValue& y = ub[k];
            if (x.handle != y.handle || x.num != y.num || x.type != y.type) {
                same = false;
            } else if (!bv->perDraw[x.slot]) {
                const size_t bytes = size_t(x.num) * FloatsPer(x.type) * sizeof(float);
                // A uniform that is not per draw has one value for the whole batch, so the two
                // must be equal bit for bit.
                same = std::memcmp(v.values.data() + x.offset, v.values.data() + y.offset, bytes) == 0;
            }
        }
        if (!same) break;
        vertices += b.numVertices;
    }
    return n;
}

// Draws `count` neighbours, found alike by BatchLength, with one GL call. The first draw speaks
// for the others where they agree: scissor, textures, state and shared uniforms. Values that
// differ go into arrays with one entry per draw, and each vertex carries the number of its draw.
void Context::RunBatch(const View& v, size_t first, size_t count, const Rect& r, uint32_t targetH,
                       const Rect& viewClip, BoundState& bound) {
    const Draw& a = v.draws[first];
    Program& p = programs[a.program];
    BatchVariant& bv = *p.batch;
    if (!ClipAndScissor(a, targetH, viewClip, bound)) return;
    BindProgram(bv.gl, bv.predefined, v, r, bound);
    for (const UniformValue& u : UniformsOf(v, a)) {
        // The recorded location belongs to the single-draw program. The variant has locations of
        // its own, listed by the same slot.
        const GLint location = bv.locations[u.slot];
        if (!bv.perDraw[u.slot]) {
            const float* f = v.values.data() + u.offset;
            if (bv.sent.Changed(location, f, uint32_t(u.num) * FloatsPer(u.type)))
                SendUniform(u.type, location, u.num, f);
            continue;
        }
        // One vec4 per draw, in draw order.
        batchValues.resize(count * 4);
        for (size_t i = 0; i < count; ++i) {
            const Draw& d = v.draws[first + i];
            for (const UniformValue& du : UniformsOf(v, d))
                if (du.slot == u.slot) std::memcpy(&batchValues[i * 4], v.values.data() + du.offset, 4 * sizeof(float));
        }
        if (bv.sent.Changed(location, batchValues.data(), uint32_t(count * 4)))
            glUniform4fv(location, GLsizei(count), batchValues.data());
    }
    for (const auto& [location, stage] : SamplersOf(v, a)) {
        // A sampler record has only its location in the single-draw program, so the uniform is
        // found by that, and its index gives the variant's location. Without a match `at` stays
        // -1, and Changed answers false.
        GLint at = -1;
        for (size_t k = 0; k < p.uniforms.size(); ++k)
            if (p.uniforms[k].location == location) at = bv.locations[k];
        if (bv.sent.Changed(at, &stage, 1)) glUniform1i(at, stage);
    }
    BindTexturesAndState(a, bound);

    // The draws' vertices one after another, then each vertex's draw number.
    const DynamicVB& vb = dynamicVbs[a.vb];
    const uint32_t stride = a.layout.getStride();
    uint32_t vertices = 0;
    for (size_t i = 0; i < count; ++i) vertices += v.draws[first + i].numVertices;
    // Three quads of 6 vertices with a stride of 20 make 18 vertices: 360 bytes of vertex data,
    // then 18 floats from offset 360, 432 bytes in all.
    const size_t numbersAt = size_t(vertices) * stride;
    batchBytes.resize(numbersAt + size_t(vertices) * sizeof(float));
    uint8_t* out = batchBytes.data();
    float* numbers = reinterpret_cast<float*>(batchBytes.data() + numbersAt);
    for (size_t i = 0; i < count; ++i) {
        const Draw& d = v.draws[first + i];
        const size_t bytes = size_t(d.numVertices) * stride;
        // Taken from the copy on the CPU; reading the GL buffer back could make the program wait
        // for the GPU.
        std::memcpy(out, vb.shadow.data() + size_t(d.startVertex) * stride, bytes);
        out += bytes;
        // Each vertex of the i-th draw carries the number i.
        std::fill(numbers, numbers + d.numVertices, float(i));
        numbers += d.numVertices;
    }
    glBindBuffer(GL_ARRAY_BUFFER, batchVbo);
    // New storage for each batch lets the driver go on without waiting for an earlier batch that
    // is still being drawn from this buffer.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(batchBytes.size()), batchBytes.data(), GL_STREAM_DRAW);
    PointAttributes(a.layout, 0);
    // The first location after the layout's own attributes, the one LinkStages gives to the batch
    // attribute.
    const GLuint numberAttrib = GLuint(Attrib::Count);
    glEnableVertexAttribArray(numberAttrib);
    glVertexAttribPointer(numberAttrib, 1, GL_FLOAT, GL_FALSE, sizeof(float),
                          reinterpret_cast<const void*>(uintptr_t(numbersAt)));
    ++drawCalls;
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices));
    // PointAttributes does not touch this attribute, so it would otherwise stay enabled for the
    // single draws that follow.
    glDisableVertexAttribArray(numberAttrib);
    bound.buffer = batchVbo;
    bound.layoutSet = false; // the next single draw points its attributes again
}

// Returns 0 and puts the driver's message in `log` if the source does not compile; the shader
// object is then already deleted. On success the caller owns the object until LinkStages takes it
// over.
GLuint CompileStage(GLenum stage, const Shader& s, std::string& log) {
    GLuint sh = glCreateShader(stage);
    const char* src = s.source.c_str();
    glShaderSource(sh, 1, &src, nullptr);
    glCompileShader(sh);
    GLint ok = GL_FALSE;
    glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(sh, GL_INFO_LOG_LENGTH, &len);
        // At least one byte, so there is room for the terminator GL writes; c_str() then ends the
        // text there.
        std::string info(size_t(std::max(len, 1)), '\0');
        glGetShaderInfoLog(sh, GLsizei(info.size()), nullptr, info.data());
        log = info.c_str();
        glDeleteShader(sh);
        return 0;
    }
    return sh;
}

} // namespace

// ---- Memory

const Memory* alloc(uint64_t size) {
    // The block passes to the function that receives it: update, createTexture2D, updateTexture2D
    // and createShader free it even when they refuse the call, so it must be used once only.
    auto* m = new Memory;
    m->data = new uint8_t[size ? size_t(size) : 1];
    m->size = size;
    return m;
}

const Memory* copy(const void* data, uint64_t size) {
    const Memory* m = alloc(size);
    // With null data the block still has the size asked for, but its bytes are not set.
    if (size && data) std::memcpy(m->data, data, size_t(size));
    return m;
}

namespace {
// Frees the block on each way out of the function that declares it. A null block is allowed.
struct MemoryRelease {
    const Memory* m;
    ~MemoryRelease() {
        if (m) {
            delete[] m->data;
            delete m;
        }
    }
};
} // namespace

// ---- Init and frames

void setLogCallback(LogFn fn) { g_log = fn; }

bool init(const Init& desc) {
    if (g_ctx) {
        Log("gpu: init: already initialised");
        return false;
    }
    // Another renderer type is only logged; start-up carries on with OpenGL.
    if (desc.type != RendererType::OpenGL && desc.type != RendererType::Count && desc.type != RendererType::Noop) {
        Log("gpu: init: only the OpenGL renderer is available");
    }
    auto ctx = std::make_unique<Context>();
    Context* raw = ctx.get();
    // Put in place before Init runs, because the debug callback can fire during it and counts
    // errors through g_ctx. If Init fails, the lines below take it out again.
    g_ctx = std::move(ctx);
    if (!raw->Init(desc)) {
        raw->backend.reset();
        g_ctx.reset();
        return false;
    }
    return true;
}

// Drops recorded work that has not been played back. Does nothing when there is no context, so a
// call after a failed init is harmless.
void shutdown() {
    if (!g_ctx) return;
    g_ctx->Shutdown();
    g_ctx.reset();
}

// Takes effect at once. Views that have neither a rectangle nor a frame buffer cover the new size
// from the next frame on.
void reset(uint32_t width, uint32_t height, uint32_t flags) {
    if (!g_ctx) return;
    g_ctx->width = width;
    g_ctx->height = height;
    g_ctx->resetFlags = flags;
    g_ctx->backend->SetVsync((flags & RESET_VSYNC) != 0);
    g_ctx->ResetBackBuffer();
}

// Returns the number of the frame just finished, counting from 1; 0 means that there is no
// context.
uint32_t frame() { return g_ctx ? g_ctx->Frame() : 0; }

// The result is never null: without a context it points at default caps.
const Caps* getCaps() {
    static Caps none;
    return g_ctx ? &g_ctx->caps : &none;
}

RendererType getRendererType() { return g_ctx ? RendererType::OpenGL : RendererType::Noop; }

// ---- Vertex layouts

VertexLayout& VertexLayout::begin() {
    *this = VertexLayout();
    return *this;
}

// Offsets follow the order of the calls, without padding. Three floats of position get offset 0
// and make the stride 12; four bytes of colour after them get offset 12 and make it 16.
VertexLayout& VertexLayout::add(Attrib attrib, uint8_t num, AttribType type, bool normalized) {
    const int a = int(attrib);
    m_num[a] = num;
    m_type[a] = type;
    m_normalized[a] = normalized;
    m_offset[a] = m_stride;
    m_stride = uint16_t(m_stride + num * (type == AttribType::Float ? 4 : 1));
    return *this;
}

void VertexLayout::end() {}

// ---- Buffers

DynamicVertexBufferHandle createDynamicVertexBuffer(uint32_t num, const VertexLayout& layout, uint16_t flags) {
    if (!g_ctx) return {};
    // Refused here because update divides by the stride.
    if (layout.getStride() == 0) {
        Log("gpu: createDynamicVertexBuffer: empty layout");
        return {};
    }
    const uint16_t idx = g_ctx->dynamicVbIds.Alloc();
    if (idx == kInvalidHandle) {
        Log("gpu: createDynamicVertexBuffer: out of handles");
        return {};
    }
    DynamicVB& b = g_ctx->dynamicVbs[idx];
    b = DynamicVB();
    b.alive = true;
    // At least one vertex, so neither the GL storage nor the shadow is empty.
    b.num = std::max(num, 1u);
    b.flags = flags;
    b.layout = layout;
    glGenBuffers(1, &b.gl);
    glBindBuffer(GL_ARRAY_BUFFER, b.gl);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(b.num) * layout.getStride(), nullptr, GL_DYNAMIC_DRAW);
    // The shadow has the size of the GL storage, and update keeps it so; RunBatch reads it by
    // startVertex without a check of its own.
    b.shadow.assign(size_t(b.num) * layout.getStride(), 0);
    return {idx};
}

// Writes at once and is not recorded, so draws submitted earlier in the same frame also show the
// new vertices when frame() plays them back.
void update(DynamicVertexBufferHandle handle, uint32_t startVertex, const Memory* mem) {
    MemoryRelease release{mem};
    if (!g_ctx) return;
    if (!isValid(handle) || handle.idx >= kMaxHandles || !g_ctx->dynamicVbs[handle.idx].alive) {
        Log("gpu: update: invalid dynamic vertex buffer %u", unsigned(handle.idx));
        return;
    }
    if (!mem || mem->size == 0) return;
    DynamicVB& b = g_ctx->dynamicVbs[handle.idx];
    const uint32_t stride = b.layout.getStride();
    // Rounded up to whole vertices: 50 bytes with a stride of 20, starting at vertex 10, need 10 +
    // 3 = 13.
    const uint64_t needed = uint64_t(startVertex) + (mem->size + stride - 1) / stride;
    glBindBuffer(GL_ARRAY_BUFFER, b.gl);
    if (needed > b.num) {
        if (!(b.flags & BUFFER_ALLOW_RESIZE)) {
            Log("gpu: update: %u vertices do not fit a buffer of %u", unsigned(needed), b.num);
            return;
        }
        // Grow, keeping what lies before the update.
        GLuint grown = 0;
        glGenBuffers(1, &grown);
        glBindBuffer(GL_COPY_WRITE_BUFFER, grown);
        glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(needed * stride), nullptr, GL_DYNAMIC_DRAW);
        // The update reaches to the new end, so nothing behind it needs keeping. If it starts past
        // the old end, the old content is kept in full.
        const uint32_t keep = std::min(b.num, startVertex);
        if (keep) {
            glBindBuffer(GL_COPY_READ_BUFFER, b.gl);
            glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, GLsizeiptr(keep) * stride);
        }
        glDeleteBuffers(1, &b.gl);
        // Draws name the slot, not the GL buffer, so those already recorded go on with the new
        // one.
        b.gl = grown;
        b.num = uint32_t(needed);
        glBindBuffer(GL_ARRAY_BUFFER, b.gl);
        b.shadow.resize(size_t(b.num) * stride, 0);
    }
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(startVertex) * stride, mem->size, mem->data);
    std::memcpy(b.shadow.data() + size_t(startVertex) * stride, mem->data, mem->size);
}

void destroy(DynamicVertexBufferHandle handle) {
    if (!g_ctx) return;
    if (!isValid(handle) || handle.idx >= kMaxHandles || !g_ctx->dynamicVbs[handle.idx].alive) {
        Log("gpu: destroy: invalid dynamic vertex buffer %u", unsigned(handle.idx));
        return;
    }
    // Draws already recorded from this buffer are dropped at playback, because Drawable asks for
    // `alive`.
    g_ctx->dynamicVbs[handle.idx].alive = false;
    g_ctx->pending.push_back({Pending::kDynamicVB, handle.idx});
}

namespace {
uint32_t AlignedTransientStart(uint32_t stride) {
    // Rounded up to a multiple of the stride, so the allocation starts at a whole vertex number.
    // With 100 bytes used and a stride of 24 that is (100 + 23) / 24 * 24 = 120, which is vertex
    // 5.
    return (g_ctx->tvbUsed + stride - 1) / stride * stride;
}
} // namespace

uint32_t getAvailTransientVertexBuffer(uint32_t num, const VertexLayout& layout) {
    if (!g_ctx || layout.getStride() == 0) return 0;
    const uint32_t start = AlignedTransientStart(layout.getStride());
    // Rounding can push the start past the end of the memory. The test comes first so that the
    // unsigned subtraction cannot wrap to a huge number.
    const uint32_t avail = start >= kTransientVertexBytes ? 0 : (kTransientVertexBytes - start) / layout.getStride();
    return std::min(num, avail);
}

uint32_t getAvailTransientIndexBuffer(uint32_t num) {
    if (!g_ctx) return 0;
    // Two bytes per index, which matches the GL_UNSIGNED_SHORT that RunDraw passes.
    return std::min(num, (kTransientIndexBytes - g_ctx->tibUsed) / 2);
}

// Hands out room in this frame's vertex memory, to be filled before frame() uploads it. A request
// that does not fit as a whole is refused, not shortened, and `tvb` is left in its default state.
void allocTransientVertexBuffer(TransientVertexBuffer* tvb, uint32_t num, const VertexLayout& layout) {
    if (!tvb) return;
    *tvb = TransientVertexBuffer();
    if (!g_ctx) return;
    if (num == 0 || getAvailTransientVertexBuffer(num, layout) < num) {
        Log("gpu: allocTransientVertexBuffer: %u vertices do not fit this frame", num);
        return;
    }
    const uint32_t stride = layout.getStride();
    const uint32_t start = AlignedTransientStart(stride);
    tvb->data = g_ctx->transientVertices.data() + start;
    tvb->size = num * stride;
    tvb->startVertex = start / stride;
    tvb->stride = uint16_t(stride);
    tvb->layout = layout;
    g_ctx->tvbUsed = start + num * stride;
}

// Works like the vertex version, but needs no rounding: each request takes a multiple of two
// bytes, so the next start is again a whole index.
void allocTransientIndexBuffer(TransientIndexBuffer* tib, uint32_t num) {
    if (!tib) return;
    *tib = TransientIndexBuffer();
    if (!g_ctx) return;
    if (num == 0 || getAvailTransientIndexBuffer(num) < num) {
        Log("gpu: allocTransientIndexBuffer: %u indices do not fit this frame", num);
        return;
    }
    tib->data = g_ctx->transientIndices.data() + g_ctx->tibUsed;
    tib->size = num * 2;
    tib->startIndex = g_ctx->tibUsed / 2;
    g_ctx->tibUsed += num * 2;
}

// ---- Textures

namespace {
// Counts the levels down to 1x1 by the longer side: 256x64 goes through 128, 64, 32, 16, 8, 4, 2
// and 1, which makes 9 with the first.
uint8_t MipCount(uint16_t w, uint16_t h) {
    uint8_t n = 1;
    uint32_t m = std::max(w, h);
    while (m > 1) {
        m /= 2;
        ++n;
    }
    return n;
}
} // namespace

void calcTextureSize(TextureInfo& info, uint16_t width, uint16_t height, uint16_t depth, bool cubeMap, bool hasMips,
                     uint16_t numLayers, TextureFormat format) {
    const FormatInfo fi = Describe(format);
    info = TextureInfo();
    info.format = format;
    info.width = width;
    info.height = height;
    info.depth = std::max<uint16_t>(depth, 1);
    info.numLayers = std::max<uint16_t>(numLayers, 1);
    info.cubeMap = cubeMap;
    info.bitsPerPixel = fi.bpp;
    info.numMips = hasMips ? MipCount(width, height) : 1;
    // Each level halves both sides but not below 1: 4x2 in RGBA8 with mips takes 32 + 8 + 4 = 44
    // bytes.
    uint32_t w = width, h = height;
    uint64_t size = 0;
    for (uint8_t level = 0; level < info.numMips; ++level) {
        size += imageBytes(w, h, format);
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    info.storageSize = size * info.numLayers * (cubeMap ? 6 : 1);
}

// Multiplied in 64 bits, as large pictures leave the 32-bit range: 16384x16384 in RGBA32F is 4
// GiB.
uint64_t imageBytes(uint32_t width, uint32_t height, TextureFormat format) {
    return uint64_t(width) * height * Describe(format).bpp / 8;
}

// Gives storage to each level of the mip chain and fills as many as `mem` has bytes for, largest
// first. The pixels are uploaded during the call, so `mem` is not needed afterwards.
TextureHandle createTexture2D(uint16_t width, uint16_t height, bool hasMips, uint16_t numLayers, TextureFormat format,
                              uint64_t flags, const Memory* mem) {
    MemoryRelease release{mem};
    if (!g_ctx) return {};
    if (width == 0 || height == 0 || width > g_ctx->caps.maxTextureSize || height > g_ctx->caps.maxTextureSize) {
        Log("gpu: createTexture2D: size %ux%u is refused (maximum %u)", unsigned(width), unsigned(height),
            g_ctx->caps.maxTextureSize);
        return {};
    }
    if (numLayers > 1) Log("gpu: createTexture2D: only one layer is supported; using one");
    if (format >= TextureFormat::Count) {
        Log("gpu: createTexture2D: unknown format");
        return {};
    }
    const uint16_t idx = g_ctx->textureIds.Alloc();
    if (idx == kInvalidHandle) {
        Log("gpu: createTexture2D: out of handles");
        return {};
    }
    // Moved on before the handle is built, which makes handles to the slot's former texture stale.
    // After 14 comes 0, so an old handle would match again only after 15 reuses of the slot.
    g_textureGeneration[idx] = uint8_t((g_textureGeneration[idx] + 1) % kGenerations);
    Texture& t = g_ctx->textures[idx];
    t = Texture();
    t.alive = true;
    t.width = width;
    t.height = height;
    t.numMips = hasMips ? MipCount(width, height) : 1;
    t.format = format;
    t.flags = flags;
    const FormatInfo fi = Describe(format);
    glGenTextures(1, &t.gl);
    glBindTexture(GL_TEXTURE_2D, t.gl);
    uint32_t w = width, h = height;
    const uint8_t* src = mem ? mem->data : nullptr;
    uint64_t left = mem ? mem->size : 0;
    for (uint8_t level = 0; level < t.numMips; ++level) {
        const uint64_t bytes = imageBytes(w, h, format);
        // A level is filled only if all its bytes are there. For 4x4 in RGBA8 with mips and 64
        // bytes, level 0 takes them all; levels 1 and 2 get storage without content, and
        // `uploaded` stays 1.
        const bool fill = src && left >= bytes;
        glTexImage2D(GL_TEXTURE_2D, level, GLint(fi.internal), GLsizei(w), GLsizei(h), 0, fi.format, fi.type,
                     fill ? src : nullptr);
        if (fill) {
            t.uploaded |= 1u << level;
            src += bytes;
            left -= bytes;
        } else {
            // Once one level comes up short the smaller ones stay unfilled too, even if the
            // remaining bytes would do for them.
            src = nullptr;
        }
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    if (flags & TEXTURE_RT) t.uploaded |= 1; // a target's level 0 is what it renders
    g_ctx->ApplySampling(t);
    g_ctx->CheckGl("createTexture2D");
    return {TextureValue(idx)};
}

// Writes during the call, so draws recorded earlier in the frame show the new pixels as well.
// `mem` holds the rows of the rectangle one after another without gaps.
void updateTexture2D(TextureHandle handle, uint16_t /*layer*/, uint8_t mip, uint16_t x, uint16_t y, uint16_t width,
                     uint16_t height, const Memory* mem) {
    MemoryRelease release{mem};
    Texture* t = LiveTexture(handle, "updateTexture2D");
    if (!t) return;
    const FormatInfo fi = Describe(t->format);
    const uint32_t mw = std::max(1u, uint32_t(t->width) >> mip), mh = std::max(1u, uint32_t(t->height) >> mip);
    // The limits are those of the mip level: level 2 of a 256x64 texture is 64x16. The sums are
    // made in 32 bits, where two 16-bit numbers cannot wrap.
    if (mip >= t->numMips || width == 0 || height == 0 || uint32_t(x) + width > mw || uint32_t(y) + height > mh) {
        Log("gpu: updateTexture2D: %ux%u at (%u, %u) of mip %u lies outside the %ux%u texture", unsigned(width),
            unsigned(height), unsigned(x), unsigned(y), unsigned(mip), unsigned(t->width), unsigned(t->height));
        return;
    }
    if (!mem || mem->size < imageBytes(width, height, t->format)) {
        Log("gpu: updateTexture2D: too few bytes for %ux%u", unsigned(width), unsigned(height));
        return;
    }
    glBindTexture(GL_TEXTURE_2D, t->gl);
    glTexSubImage2D(GL_TEXTURE_2D, mip, x, y, width, height, fi.format, fi.type, mem->data);
    // The first pixels of this level can complete the chain down to it, so the sampled range is
    // worked out again.
    if (!(t->uploaded & (1u << mip))) {
        t->uploaded |= 1u << mip;
        g_ctx->ApplySampling(*t);
    }
}

// Draws already recorded with the texture are skipped at playback. A caller that still wants them
// in this frame has to call this after frame().
void destroy(TextureHandle handle) {
    const uint16_t slot = LiveSlot(handle, "destroy");
    if (slot == kInvalidHandle) return;
    g_ctx->textures[slot].alive = false;
    g_ctx->pending.push_back({Pending::kTexture, slot});
}

// Only queues the request; frame() fills `data` after the views have run. The result is the number
// of the frame that does so, for example 6 when 5 frames have run, or 0 when the request is
// refused.
uint32_t readTexture(TextureHandle handle, void* data, uint8_t mip) {
    const uint16_t slot = LiveSlot(handle, "readTexture");
    if (slot == kInvalidHandle || !data) return 0;
    const Texture* t = &g_ctx->textures[slot];
    if (mip >= t->numMips) {
        Log("gpu: readTexture: mip %u does not exist", unsigned(mip));
        return 0;
    }
    g_ctx->reads.push_back({slot, data, mip});
    return g_ctx->frameCount + 1;
}

void setName(TextureHandle, const char*) {}

// ---- Frame buffers

FrameBufferHandle createFrameBuffer(uint16_t width, uint16_t height, TextureFormat format, uint64_t textureFlags) {
    if (!g_ctx) return {};
    const uint32_t most = g_ctx->caps.maxFrameBufferSize;
    if (width > most || height > most) {
        Log("gpu: createFrameBuffer: size %ux%u is refused (maximum %u)", unsigned(width), unsigned(height), most);
        return {};
    }
    // The colour texture belongs to the frame buffer. A width or height of 0 is refused by
    // createTexture2D, which leaves `tex` invalid.
    TextureHandle tex = createTexture2D(width, height, false, 1, format, textureFlags | TEXTURE_RT);
    if (!isValid(tex)) return {};
    const uint16_t idx = g_ctx->frameBufferIds.Alloc();
    if (idx == kInvalidHandle) {
        Log("gpu: createFrameBuffer: out of handles");
        // The texture has no frame buffer to own it now, so it has to be given back here.
        destroy(tex);
        return {};
    }
    FrameBuffer& f = g_ctx->frameBuffers[idx];
    f = FrameBuffer();
    f.alive = true;
    f.texture = tex.idx & kSlotMask;
    glGenFramebuffers(1, &f.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, f.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g_ctx->textures[f.texture].gl, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // A driver may not accept the format as a render target. The slot then takes the usual way
    // through `pending`, where Release deletes the GL object and frees the index.
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Log("gpu: createFrameBuffer: incomplete frame buffer (0x%x)", unsigned(status));
        f.alive = false;
        g_ctx->pending.push_back({Pending::kFrameBuffer, idx});
        destroy(tex);
        return {};
    }
    return {idx};
}

// 0 is the only attachment there is. The frame buffer stores just the texture's slot, so the
// handle is put together again with the slot's current generation.
TextureHandle getTexture(FrameBufferHandle handle, uint8_t attachment) {
    if (!g_ctx || !isValid(handle) || handle.idx >= kMaxHandles || !g_ctx->frameBuffers[handle.idx].alive ||
        attachment != 0) {
        if (g_ctx) Log("gpu: getTexture: invalid frame buffer %u", unsigned(handle.idx));
        return {};
    }
    return {TextureValue(g_ctx->frameBuffers[handle.idx].texture)};
}

// Takes the colour texture along. The GL objects of both last until the frame has run.
void destroy(FrameBufferHandle handle) {
    if (!g_ctx) return;
    if (!isValid(handle) || handle.idx >= kMaxHandles || !g_ctx->frameBuffers[handle.idx].alive) {
        Log("gpu: destroy: invalid frame buffer %u", unsigned(handle.idx));
        return;
    }
    FrameBuffer& f = g_ctx->frameBuffers[handle.idx];
    f.alive = false;
    if (g_ctx->textures[f.texture].alive) destroy(TextureHandle{TextureValue(f.texture)});
    g_ctx->pending.push_back({Pending::kFrameBuffer, handle.idx});
}

// ---- Shaders and programs

ShaderHandle createShader(const Memory* mem) {
    MemoryRelease release{mem};
    if (!g_ctx) return {};
    if (!mem || mem->size == 0) {
        Log("gpu: createShader: no source");
        return {};
    }
    const uint16_t idx = g_ctx->shaderIds.Alloc();
    if (idx == kInvalidHandle) {
        Log("gpu: createShader: out of handles");
        return {};
    }
    // Only the text is kept; it is compiled in createProgram, so broken source still gives a valid
    // shader handle and the error shows up there.
    Shader& s = g_ctx->shaders[idx];
    s = Shader();
    s.alive = true;
    // The source ends at its first NUL; a binary file fails to compile.
    const char* text = reinterpret_cast<const char*>(mem->data);
    s.source.assign(text, strnlen(text, mem->size));
    s.name = "shader " + std::to_string(idx);
    return {idx};
}

void setName(ShaderHandle handle, const char* name) {
    if (!g_ctx || !isValid(handle) || handle.idx >= kMaxHandles || !g_ctx->shaders[handle.idx].alive) return;
    g_ctx->shaders[handle.idx].name = name ? name : "";
}

void destroy(ShaderHandle handle) {
    if (!g_ctx) return;
    if (!isValid(handle) || handle.idx >= kMaxHandles || !g_ctx->shaders[handle.idx].alive) {
        Log("gpu: destroy: invalid shader %u", unsigned(handle.idx));
        return;
    }
    // Shaders are only source text until a program is linked; nothing draws with them.
    g_ctx->shaders[handle.idx] = Shader();
    g_ctx->shaderIds.Free(handle.idx);
}

namespace {

// Links the two stages with the layer's attribute locations (the batch
// attribute too, where a stage declares it) and deletes the stages; 0 with
// the info log on failure.
GLuint LinkStages(GLuint vsh, GLuint fsh, std::string& log) {
    GLuint prog = glCreateProgram();
    glAttachShader(prog, vsh);
    glAttachShader(prog, fsh);
    // Attribute locations have to be bound before linking to count. Having them the same in each
    // program lets PointAttributes work without knowing which one is in use.
    glBindAttribLocation(prog, GLuint(Attrib::Position), "a_position");
    glBindAttribLocation(prog, GLuint(Attrib::TexCoord0), "a_texcoord0");
    glBindAttribLocation(prog, GLuint(Attrib::Color0), "a_color0");
    glBindAttribLocation(prog, GLuint(Attrib::Count), detail::kBatchAttribName);
    glLinkProgram(prog);
    // Both stage objects go whether or not the link worked, so the caller must not use them again.
    glDetachShader(prog, vsh);
    glDetachShader(prog, fsh);
    glDeleteShader(vsh);
    glDeleteShader(fsh);
    GLint ok = GL_FALSE;
    glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (ok) return prog;
    GLint len = 0;
    glGetProgramiv(prog, GL_INFO_LOG_LENGTH, &len);
    std::string info(size_t(std::max(len, 1)), '\0');
    glGetProgramInfoLog(prog, GLsizei(info.size()), nullptr, info.data());
    log = info.c_str();
    glDeleteProgram(prog);
    return 0;
}

// The batch form of a linked program, or null when it has none. A failure
// here only costs speed: the program draws one draw at a time.
std::unique_ptr<BatchVariant> LinkBatchVariant(const Shader& v, const Shader& f, const Program& p) {
    detail::BatchedShader rewritten;
    const std::vector<std::string> keep(std::begin(kPredefinedNames), std::end(kPredefinedNames));
    // The first pass, with an array length of 2, finds out which uniforms become arrays. Their
    // number decides how long the arrays can be, and the sources are then rewritten with that
    // length.
    if (!detail::RewriteForBatches(v.source, f.source, keep, 2, rewritten)) return nullptr;
    // Up to 64 draws a batch, as many as the arrays leave room for.
    const int32_t draws = std::min<int32_t>(64, g_ctx->batchVectors / int32_t(rewritten.batched.size()));
    // 208 vectors shared by 30 uniforms would leave 6 draws, so such a program goes without a
    // batch form.
    if (draws < 8) return nullptr;
    if (!detail::RewriteForBatches(v.source, f.source, keep, uint32_t(draws), rewritten)) return nullptr;
    Shader batchedVs;
    batchedVs.source = rewritten.vertexSource;
    std::string log;
    GLuint vsh = CompileStage(GL_VERTEX_SHADER, batchedVs, log);
    GLuint fsh = vsh ? CompileStage(GL_FRAGMENT_SHADER, f, log) : 0;
    if (!vsh || !fsh) {
        // CompileStage has already deleted a stage that failed, so only a vertex stage that
        // compiled can be left over.
        if (vsh) glDeleteShader(vsh);
        Log("gpu: createProgram: no batch form of \"%s\": %s", v.name.c_str(), log.c_str());
        return nullptr;
    }
    const GLuint prog = LinkStages(vsh, fsh, log);
    if (!prog) {
        Log("gpu: createProgram: the batch form of \"%s\" does not link: %s", v.name.c_str(), log.c_str());
        return nullptr;
    }
    auto bv = std::make_unique<BatchVariant>();
    bv->gl = prog;
    bv->arraySize = uint32_t(draws);
    for (int i = 0; i < kPredefinedCount; ++i) bv->predefined[i] = glGetUniformLocation(prog, kPredefinedNames[i]);
    // The lists are filled in the order of p.uniforms, because UniformValue::slot indexes them
    // all.
    for (const ProgramUniform& u : p.uniforms) {
        const bool perDraw =
            std::find(rewritten.batched.begin(), rewritten.batched.end(), u.name) != rewritten.batched.end();
        bv->perDraw.push_back(perDraw ? 1 : 0);
        bv->perDrawCount += perDraw ? 1 : 0;
        // An array made by the rewriter carries the prefix pl_batch_, so the batched form of
        // u_color is found as pl_batch_u_color.
        bv->locations.push_back(glGetUniformLocation(prog, (perDraw ? "pl_batch_" + u.name : u.name).c_str()));
    }
    return bv;
}

} // namespace

// Compiles and links during the call and logs which step failed. With destroyShaders the shaders
// are given up on failure as well as on success.
ProgramHandle createProgram(ShaderHandle vs, ShaderHandle fs, bool destroyShaders) {
    if (!g_ctx) return {};
    auto live = [](ShaderHandle h) {
        return isValid(h) && h.idx < kMaxHandles && g_ctx->shaders[h.idx].alive;
    };
    // Liveness is noted on entry, and a handle passed for both stages is destroyed once. The
    // destructor runs only on return, so `v` and `f` below stay good until LinkBatchVariant is
    // done with them.
    struct Cleanup {
        ShaderHandle vs, fs;
        bool on;
        bool vsLive, fsLive;
        ~Cleanup() {
            if (!on) return;
            if (vsLive) destroy(vs);
            if (fsLive && !(fs == vs)) destroy(fs);
        }
    } cleanup{vs, fs, destroyShaders, live(vs), live(fs)};
    if (!live(vs) || !live(fs)) {
        Log("gpu: createProgram: invalid shader handle (vertex %u, fragment %u)", unsigned(vs.idx), unsigned(fs.idx));
        return {};
    }
    const Shader& v = g_ctx->shaders[vs.idx];
    const Shader& f = g_ctx->shaders[fs.idx];
    std::string log;
    GLuint vsh = CompileStage(GL_VERTEX_SHADER, v, log);
    if (!vsh) {
        Log("gpu: createProgram: vertex shader \"%s\" does not compile: %s", v.name.c_str(), log.c_str());
        return {};
    }
    GLuint fsh = CompileStage(GL_FRAGMENT_SHADER, f, log);
    if (!fsh) {
        glDeleteShader(vsh);
        Log("gpu: createProgram: fragment shader \"%s\" does not compile: %s", f.name.c_str(), log.c_str());
        return {};
    }
    const GLuint prog = LinkStages(vsh, fsh, log);
    if (!prog) {
        Log("gpu: createProgram: \"%s\" and \"%s\" do not link: %s", v.name.c_str(), f.name.c_str(), log.c_str());
        return {};
    }
    const uint16_t idx = g_ctx->programIds.Alloc();
    if (idx == kInvalidHandle) {
        Log("gpu: createProgram: out of handles");
        glDeleteProgram(prog);
        return {};
    }
    Program& p = g_ctx->programs[idx];
    p = Program();
    p.alive = true;
    p.gl = prog;
    for (int i = 0; i < kPredefinedCount; ++i) p.predefined[i] = glGetUniformLocation(prog, kPredefinedNames[i]);
    GLint count = 0;
    glGetProgramiv(prog, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[256];
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(prog, GLuint(i), sizeof(name), nullptr, &size, &type, name);
        std::string n = name;
        // GL lists an array by its first element: u_lights[0] is cut to u_lights, the name that
        // createUniform is given.
        if (n.size() > 3 && n.compare(n.size() - 3, 3, "[0]") == 0) n.resize(n.size() - 3);
        bool predefined = false;
        for (const char* pn : kPredefinedNames) predefined = predefined || n == pn;
        // BindProgram sets these from the view. Listing them would let a uniform of the same name
        // overwrite the view's values.
        if (predefined) continue;
        ProgramUniform u;
        u.name = n;
        u.location = glGetUniformLocation(prog, n.c_str());
        u.size = size;
        u.sampler = type == GL_SAMPLER_2D;
        p.uniforms.push_back(u);
    }
    // Needs p.uniforms to be complete, since the variant's lists run parallel to it.
    p.batch = LinkBatchVariant(v, f, p);
    g_ctx->CheckGl("createProgram");
    return {idx};
}

void destroy(ProgramHandle handle) {
    if (!g_ctx) return;
    if (!isValid(handle) || handle.idx >= kMaxHandles || !g_ctx->programs[handle.idx].alive) {
        Log("gpu: destroy: invalid program %u", unsigned(handle.idx));
        return;
    }
    g_ctx->programs[handle.idx].alive = false;
    g_ctx->pending.push_back({Pending::kProgram, handle.idx});
}

// ---- Uniforms

UniformHandle createUniform(const char* name, UniformType type, uint16_t num) {
    if (!g_ctx || !name || !*name) return {};
    // A name has one slot: asking again shares the uniform and its value. The array length stays
    // that of the first call, and another type is refused.
    if (auto it = g_ctx->uniformByName.find(name); it != g_ctx->uniformByName.end()) {
        Uniform& u = g_ctx->uniforms[it->second];
        if (u.type != type) {
            Log("gpu: createUniform: \"%s\" already exists with another type", name);
            return {};
        }
        ++u.refs;
        return {it->second};
    }
    const uint16_t idx = g_ctx->uniformIds.Alloc();
    if (idx == kInvalidHandle) {
        Log("gpu: createUniform: out of handles");
        return {};
    }
    Uniform& u = g_ctx->uniforms[idx];
    u = Uniform();
    u.alive = true;
    u.name = name;
    u.type = type;
    u.num = std::max<uint16_t>(num, 1);
    u.refs = 1;
    u.value.assign(size_t(u.num) * FloatsPer(type), 0.0f);
    // Counts up with each new uniform, so a program's cached handle can tell that its slot now
    // holds a different one.
    u.serial = ++g_ctx->uniformSerial;
    g_ctx->uniformByName[u.name] = idx;
    return {idx};
}

void destroy(UniformHandle handle) {
    if (!g_ctx) return;
    if (!isValid(handle) || handle.idx >= kMaxHandles || !g_ctx->uniforms[handle.idx].alive) {
        Log("gpu: destroy: invalid uniform %u", unsigned(handle.idx));
        return;
    }
    Uniform& u = g_ctx->uniforms[handle.idx];
    // Each successful createUniform needs its own destroy; the uniform lives until the last of
    // them.
    if (--u.refs > 0) return;
    u.alive = false;
    // The name is free at once, so a new uniform of that name takes another slot while this one
    // waits for the end of the frame.
    g_ctx->uniformByName.erase(u.name);
    g_ctx->pending.push_back({Pending::kUniform, handle.idx});
}

// Stores the value on the CPU; GL gets it when a draw that recorded it is played back. The value
// holds for later submits and later frames until it is set again.
void setUniform(UniformHandle handle, const void* value, uint16_t num) {
    if (!g_ctx) return;
    if (!isValid(handle) || handle.idx >= kMaxHandles || !g_ctx->uniforms[handle.idx].alive || !value) {
        Log("gpu: setUniform: invalid uniform %u", unsigned(handle.idx));
        return;
    }
    Uniform& u = g_ctx->uniforms[handle.idx];
    if (u.type == UniformType::Sampler) return;
    // 0xFFFF asks for all elements. A count above the uniform's own is cut: 8 for a vec4 array of
    // 4 copies 16 floats. A smaller count leaves the remaining elements as they were.
    const uint32_t floats = std::min<uint32_t>(num == 0xFFFF ? u.num : num, u.num) * FloatsPer(u.type);
    std::memcpy(u.value.data(), value, floats * sizeof(float));
    u.set = true;
}

// ---- Views

void setViewName(ViewId view, const char* name) {
    if (ViewOk(view, "setViewName")) g_ctx->views[view].name = name ? name : "";
}

void setViewRect(ViewId view, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!ViewOk(view, "setViewRect")) return;
    // A negative size becomes 0. A view with such a rectangle clears and draws nothing, whereas
    // one that never got a rectangle covers its whole target.
    g_ctx->views[view].rect = {x, y, std::max(0, width), std::max(0, height)};
    g_ctx->views[view].hasRect = true;
}

void setViewScissor(ViewId view, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!ViewOk(view, "setViewScissor")) return;
    // (0, 0, 0, 0) means no scissor.
    g_ctx->views[view].scissor = {x, y, std::max(0, width), std::max(0, height)};
}

void setViewClear(ViewId view, uint16_t flags, uint32_t rgba, float depth, uint8_t stencil) {
    if (!ViewOk(view, "setViewClear")) return;
    View& v = g_ctx->views[view];
    v.clearFlags = flags;
    v.clearRgba = rgba;
    v.clearDepth = depth;
    v.clearStencil = stencil;
}

void setViewFrameBuffer(ViewId view, FrameBufferHandle handle) {
    if (!ViewOk(view, "setViewFrameBuffer")) return;
    if (isValid(handle) && (handle.idx >= kMaxHandles || !g_ctx->frameBuffers[handle.idx].alive)) {
        Log("gpu: setViewFrameBuffer: invalid frame buffer %u", unsigned(handle.idx));
        return;
    }
    // An invalid handle passes the test above and is stored, which sends the view to the back
    // buffer again.
    g_ctx->views[view].frameBuffer = handle.idx;
}

void setViewMode(ViewId view, ViewMode mode) {
    if (ViewOk(view, "setViewMode")) g_ctx->views[view].mode = mode;
}

void setViewTransform(ViewId view, const float* viewMtx, const float* projMtx) {
    if (!ViewOk(view, "setViewTransform")) return;
    View& v = g_ctx->views[view];
    // The matrices are copied, so the caller's arrays need not outlive the call. Null stands for
    // the identity.
    if (viewMtx) std::memcpy(v.view, viewMtx, sizeof(v.view));
    else mtxIdentity(v.view);
    if (projMtx) std::memcpy(v.proj, projMtx, sizeof(v.proj));
    else mtxIdentity(v.proj);
}

void setViewOrder(ViewId first, uint16_t num, const ViewId* order) {
    if (!g_ctx || first >= kMaxViews) return;
    const uint32_t n = std::min<uint32_t>(num, kMaxViews - first);
    // Null puts these positions back in id order, and an id out of range is replaced by the
    // position's own. With first = 10 and order {12, 11}, position 10 runs view 12 and position 11
    // runs view 11.
    for (uint32_t i = 0; i < n; ++i)
        g_ctx->viewOrder[first + i] = order ? (order[i] < kMaxViews ? order[i] : ViewId(first + i)) : ViewId(first + i);
}

void touch(ViewId view) {
    if (ViewOk(view, "touch")) g_ctx->views[view].touched = true;
}

void blit(ViewId view, TextureHandle dst, uint16_t dstX, uint16_t dstY, TextureHandle src, uint16_t srcX,
          uint16_t srcY, uint16_t width, uint16_t height) {
    if (!ViewOk(view, "blit")) return;
    const uint16_t dstSlot = LiveSlot(dst, "blit");
    // The source is looked up only when the destination is good, so a bad call is logged once.
    const uint16_t srcSlot = dstSlot == kInvalidHandle ? kInvalidHandle : LiveSlot(src, "blit");
    if (srcSlot == kInvalidHandle) return;
    // Only slots are recorded, so RunBlit checks once more that both textures are alive.
    g_ctx->views[view].blits.push_back({dstSlot, srcSlot, dstX, dstY, srcX, srcY, width, height});
}

// ---- Draw calls

void setState(uint64_t state, uint32_t) {
    if (g_ctx) g_ctx->draw.state = state;
}

uint16_t setScissor(int32_t x, int32_t y, int32_t width, int32_t height) {
    // In pixels of the target, from the top left. An empty rectangle such as 50x0 counts as no
    // scissor; it does not clip everything away.
    if (g_ctx) g_ctx->draw.scissor = {x, y, std::max(0, width), std::max(0, height)};
    return 0;
}

void setVertexBuffer(uint8_t, DynamicVertexBufferHandle handle, uint32_t startVertex, uint32_t num) {
    if (!g_ctx) return;
    if (!isValid(handle) || handle.idx >= kMaxHandles || !g_ctx->dynamicVbs[handle.idx].alive) {
        Log("gpu: setVertexBuffer: invalid dynamic vertex buffer %u", unsigned(handle.idx));
        return;
    }
    Draw& d = g_ctx->draw;
    d.transient = false;
    d.vb = handle.idx;
    d.startVertex = startVertex;
    // 0xFFFFFFFF means up to the end: with 100 vertices and a start of 30 that is 70. A start past
    // the end gives 0, which submit refuses, where a plain subtraction would wrap.
    d.numVertices = num == 0xFFFFFFFF ? g_ctx->dynamicVbs[handle.idx].num - std::min(startVertex, g_ctx->dynamicVbs[handle.idx].num) : num;
    d.layout = g_ctx->dynamicVbs[handle.idx].layout;
}

void setVertexBuffer(uint8_t, const TransientVertexBuffer* tvb, uint32_t startVertex, uint32_t num) {
    if (!g_ctx) return;
    if (!tvb || !tvb->data || tvb->stride == 0) {
        Log("gpu: setVertexBuffer: empty transient vertex buffer");
        return;
    }
    Draw& d = g_ctx->draw;
    const uint32_t count = tvb->size / tvb->stride;
    d.transient = true;
    d.vb = kInvalidHandle;
    // The caller counts from the start of its own allocation; the record needs the position in the
    // whole frame's vertex memory.
    d.startVertex = tvb->startVertex + startVertex;
    d.numVertices = num == 0xFFFFFFFF ? count - std::min(startVertex, count) : num;
    d.layout = tvb->layout;
    if (uint64_t(startVertex) + d.numVertices > count) {
        Log("gpu: setVertexBuffer: range %u+%u is past the end of %u vertices", startVertex, d.numVertices, count);
        // With a count of 0 submit refuses the draw, which would otherwise read vertices of
        // another allocation.
        d.numVertices = 0;
    }
}

void setIndexBuffer(const TransientIndexBuffer* tib, uint32_t firstIndex, uint32_t num) {
    if (!g_ctx) return;
    if (!tib || !tib->data) {
        Log("gpu: setIndexBuffer: empty transient index buffer");
        return;
    }
    const uint32_t count = tib->size / 2;
    // Added in 64 bits, so a huge count cannot wrap to a small sum. 0xFFFFFFFF has no special
    // meaning here and is refused as too long.
    if (uint64_t(firstIndex) + num > count) {
        Log("gpu: setIndexBuffer: range %u+%u is past the end of %u indices", firstIndex, num, count);
        return;
    }
    Draw& d = g_ctx->draw;
    d.indexed = true;
    d.firstIndex = tib->startIndex + firstIndex;
    d.numIndices = num;
}

void setTexture(uint8_t stage, UniformHandle sampler, TextureHandle handle, uint32_t) {
    if (!g_ctx) return;
    if (stage >= kMaxStages) {
        Log("gpu: setTexture: stage %u is past the limit", unsigned(stage));
        return;
    }
    const uint16_t slot = LiveSlot(handle, "setTexture");
    if (slot == kInvalidHandle) return;
    g_ctx->draw.textures[stage] = slot;
    // This is how submit learns which sampler of the program reads the stage, so the shader itself
    // needs no fixed stage numbers.
    g_ctx->draw.samplers[stage] = sampler.idx;
}

void discard(uint8_t) {
    if (g_ctx) g_ctx->ResetDraw();
}

// Turns the current bindings into a recorded draw of the view. Nothing goes to GL yet, and later
// changes to bindings or uniform values do not alter the record.
void submit(ViewId view, ProgramHandle program, uint32_t, uint8_t flags) {
    if (!g_ctx) return;
    Context& c = *g_ctx;
    // Runs on each way out below, so a refused submit clears the bindings too. With DISCARD_NONE
    // they stay, and the next submit needs to set only what changes.
    struct Discard {
        uint8_t flags;
        ~Discard() {
            if (flags != DISCARD_NONE) g_ctx->ResetDraw();
        }
    } discardAfter{flags};
    if (!ViewOk(view, "submit")) return;
    if (!isValid(program) || program.idx >= kMaxHandles || !c.programs[program.idx].alive) {
        Log("gpu: submit: invalid program %u", unsigned(program.idx));
        return;
    }
    Draw& d = c.draw;
    if (!d.transient && d.vb == kInvalidHandle) {
        Log("gpu: submit: no vertex buffer");
        return;
    }
    if (d.numVertices == 0 || (d.indexed && d.numIndices == 0)) {
        Log("gpu: submit: no vertices");
        return;
    }
    if (!d.transient && uint64_t(d.startVertex) + d.numVertices > c.dynamicVbs[d.vb].num) {
        Log("gpu: submit: range %u+%u is past the end of %u vertices", d.startVertex, d.numVertices,
            c.dynamicVbs[d.vb].num);
        return;
    }
    // A copy is completed and stored, so with DISCARD_NONE the bindings that stay behind hold
    // nothing of this view.
    Draw rec = d;
    rec.program = program.idx;
    Program& p = c.programs[program.idx];
    View& target = c.views[view];
    rec.uniformBegin = uint32_t(target.uniforms.size());
    rec.samplerBegin = uint32_t(target.samplerStages.size());
    for (size_t slot = 0; slot < p.uniforms.size(); ++slot) {
        // The cached handle holds while its uniform is alive with the same serial. If u_tint is
        // destroyed and its slot later goes to u_blur, the slot is alive again but the serial
        // differs, and the name is looked up anew.
        ProgramUniform& pu = p.uniforms[slot];
        // Resolve the program's uniforms by name; handles may come after the program.
        if (pu.handle == kInvalidHandle || !c.uniforms[pu.handle].alive || c.uniforms[pu.handle].serial != pu.serial) {
            auto it = c.uniformByName.find(pu.name);
            pu.handle = it == c.uniformByName.end() ? kInvalidHandle : it->second;
            pu.serial = pu.handle == kInvalidHandle ? 0 : c.uniforms[pu.handle].serial;
        }
        // No uniform of this name exists at present; the draw goes ahead with the value GL holds.
        if (pu.handle == kInvalidHandle) continue;
        const Uniform& u = c.uniforms[pu.handle];
        if (pu.sampler) {
            // The lowest stage set with this sampler is taken. If there is none, nothing is
            // recorded and the location keeps its last stage number.
            for (uint32_t s = 0; s < kMaxStages; ++s)
                if (rec.samplers[s] == pu.handle && rec.textures[s] != kInvalidHandle) {
                    target.samplerStages.push_back({pu.location, GLint(s)});
                    break;
                }
            continue;
        }
        if (!u.set || u.type == UniformType::Sampler) continue;
        // The shorter of the shader's array and the uniform's: an array of 2 in the shader, fed
        // from a uniform of 4, takes 2.
        const uint16_t num = uint16_t(std::min<GLint>(pu.size, u.num));
        target.uniforms.push_back({pu.handle, uint16_t(slot), pu.location, u.type, num, uint32_t(target.values.size())});
        // Copied now, so the same uniform can have another value in each draw of the frame.
        target.values.insert(target.values.end(), u.value.begin(), u.value.begin() + num * FloatsPer(u.type));
    }
    rec.uniformCount = uint32_t(target.uniforms.size()) - rec.uniformBegin;
    rec.samplerCount = uint32_t(target.samplerStages.size()) - rec.samplerBegin;
    target.draws.push_back(rec);
}

// ---- Matrices

void mtxIdentity(float* r) {
    std::memset(r, 0, sizeof(float) * 16);
    r[0] = r[5] = r[10] = r[15] = 1.0f;
}

void mtxOrtho(float* r, float left, float right, float bottom, float top, float zNear, float zFar, float offset,
              bool homogeneousDepth) {
    // Maps left..right and bottom..top to -1..1. For 0..800 the scale is 2 / 800 = 0.0025 and the
    // shift 800 / -800 = -1, so x = 800 gives 2 - 1 = 1. Swapping bottom and top flips the
    // picture. Opposite sides must differ, since their distance is a divisor.
    const float aa = 2.0f / (right - left);
    const float bb = 2.0f / (top - bottom);
    const float cc = (homogeneousDepth ? 2.0f : 1.0f) / (zFar - zNear);
    const float dd = (left + right) / (left - right);
    const float ee = (top + bottom) / (bottom - top);
    // Depths 0..100 become -1..1 with homogeneousDepth (scale 0.02, shift -1) and 0..1 without it
    // (scale 0.01, shift 0).
    const float ff = homogeneousDepth ? (zNear + zFar) / (zNear - zFar) : zNear / (zNear - zFar);
    std::memset(r, 0, sizeof(float) * 16);
    r[0] = aa;
    r[5] = bb;
    r[10] = cc;
    r[12] = dd + offset;
    r[13] = ee;
    r[14] = ff;
    r[15] = 1.0f;
}

// ---- Test hooks

namespace test {

// Copies the frame as recorded so far, so it has to be called after the submits and before
// frame(), which empties the lists. Views come in id order, not drawing order, and one that has
// only blits is left out.
std::vector<RecordedView> recordedFrame() {
    std::vector<RecordedView> out;
    if (!g_ctx) return out;
    for (uint32_t i = 0; i < kMaxViews; ++i) {
        const View& v = g_ctx->views[i];
        if (!v.touched && v.draws.empty()) continue;
        RecordedView rv;
        rv.view = ViewId(i);
        rv.touched = v.touched;
        for (const Draw& d : v.draws) {
            RecordedDraw rd;
            rd.program = {d.program};
            rd.state = d.state;
            rd.numVertices = d.numVertices;
            rd.numIndices = d.indexed ? d.numIndices : 0;
            for (uint16_t t : d.textures) rd.textures.push_back({t == kInvalidHandle ? t : TextureValue(t)});
            for (const UniformValue& u : UniformsOf(v, d)) {
                const float* f = v.values.data() + u.offset;
                rd.uniforms.push_back(
                    {g_ctx->uniforms[u.handle].name, std::vector<float>(f, f + u.num * FloatsPer(u.type))});
            }
            rv.draws.push_back(std::move(rd));
        }
        out.push_back(std::move(rv));
    }
    return out;
}

uint32_t glErrorCount() { return g_ctx ? g_ctx->glErrors : 0; }

// Counts the draws sent to GL since init. A batch counts as one, so the difference from the number
// of submits shows how many were merged or dropped.
uint32_t glDrawCallCount() { return g_ctx ? g_ctx->drawCalls : 0; }

void setDrawBatching(bool on) {
    if (g_ctx) g_ctx->batching = on;
}

uint32_t liveTextureCount() {
    if (!g_ctx) return 0;
    // Textures that were destroyed but wait for the end of the frame still count. The headless
    // back buffer is not in the table and does not.
    uint32_t count = 0;
    for (uint32_t i = 0; i < kMaxHandles; ++i)
        if (g_ctx->textures[i].gl) ++count;
    return count;
}

void setMaxTextureSize(uint32_t size) {
    if (!g_ctx) return;
    // The size is taken as given, while the limit for frame buffers still keeps to what the driver
    // allows.
    g_ctx->caps.maxTextureSize = size;
    g_ctx->caps.maxFrameBufferSize = std::min(size, g_ctx->driverFrameBufferSize);
}

void setCaptureBackBuffer(bool capture) {
    if (g_ctx) g_ctx->captureBackBuffer = capture;
}

bool readBackBuffer(std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height) {
    if (!g_ctx) return false;
    std::vector<uint8_t> raw;
    if (g_ctx->backend->HasWindow()) {
        // With a window this is the picture kept by the last frame() that ran with capturing on.
        // If there has been none, there is nothing to give.
        if (g_ctx->captured.empty()) return false;
        raw = g_ctx->captured;
        width = g_ctx->capturedW;
        height = g_ctx->capturedH;
    } else {
        width = g_ctx->width;
        height = g_ctx->height;
        raw.assign(size_t(width) * height * 4, 0);
        // Without a window the back buffer's texture keeps its content after frame(), so it is
        // read directly and no capture has to be switched on.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, g_ctx->backFbo);
        glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    }
    // GL keeps the bottom row first.
    rgba.resize(raw.size());
    const size_t row = size_t(width) * 4;
    // In a picture of 3 rows, row 0 of the result is raw row 2, so the result starts with the top
    // row.
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(rgba.data() + y * row, raw.data() + (height - 1 - y) * row, row);
    return true;
}

} // namespace test

} // namespace gpu
