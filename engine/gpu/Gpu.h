#pragma once
// A small GPU library over OpenGL 3.3 core, shaped like bgfx's submission API
// and keeping its semantics: every draw is recorded and only runs at frame(),
// views in view order, each view's draws in submission order.
#include <cstddef>
#include <cstdint>

namespace gpu {

using ViewId = uint16_t;
constexpr uint16_t kInvalidHandle = 0xFFFF;

#define GPU_HANDLE(Name)                                         \
    struct Name {                                                \
        uint16_t idx = kInvalidHandle;                           \
        bool operator==(const Name&) const = default;            \
    };                                                           \
    inline bool isValid(Name h) { return h.idx != kInvalidHandle; }
GPU_HANDLE(TextureHandle)
GPU_HANDLE(FrameBufferHandle)
GPU_HANDLE(ShaderHandle)
GPU_HANDLE(ProgramHandle)
GPU_HANDLE(UniformHandle)
GPU_HANDLE(DynamicVertexBufferHandle)
#undef GPU_HANDLE

enum class RendererType { Noop, OpenGL, Metal, Count };

// Reset flags.
constexpr uint32_t RESET_NONE = 0;
constexpr uint32_t RESET_VSYNC = 0x80;
constexpr uint32_t RESET_HIDPI = 0x20000;

struct Init {
    RendererType type = RendererType::OpenGL;
    uint32_t vendorId = 0;
    // An SDL_Window* made with SDL_WINDOW_OPENGL; null selects the headless
    // backend, whose back buffer is an offscreen target.
    void* nativeWindow = nullptr;
    uint32_t width = 1280;
    uint32_t height = 720;
    uint32_t reset = RESET_NONE;
};

struct Caps {
    RendererType rendererType = RendererType::Noop;
    bool originBottomLeft = true;
    bool homogeneousDepth = true;
    uint32_t maxTextureSize = 0;
    // The largest side of a frame buffer: no more than a texture's, and what
    // the driver can render into and set as its viewport.
    uint32_t maxFrameBufferSize = 0;
    uint32_t maxViews = 0;
};

// A block of bytes handed to the library; the call that receives it owns it.
struct Memory {
    uint8_t* data = nullptr;
    uint64_t size = 0;
};
const Memory* alloc(uint64_t size);
const Memory* copy(const void* data, uint64_t size);

bool init(const Init& init);
void shutdown();
void reset(uint32_t width, uint32_t height, uint32_t flags = RESET_NONE);
// Runs the recorded frame; returns its number (1, 2, ...).
uint32_t frame();
const Caps* getCaps();
RendererType getRendererType();

// Log sink for refused calls and driver messages; the engine's log when unset.
using LogFn = void (*)(const char* text);
void setLogCallback(LogFn fn);

// ---- Vertex layouts
enum class Attrib : uint8_t { Position, TexCoord0, Color0, Count };
enum class AttribType : uint8_t { Uint8, Float };

class VertexLayout {
public:
    VertexLayout& begin();
    VertexLayout& add(Attrib attrib, uint8_t num, AttribType type, bool normalized = false);
    void end();
    uint16_t getStride() const { return m_stride; }
    bool has(Attrib a) const { return m_num[int(a)] != 0; }
    uint16_t getOffset(Attrib a) const { return m_offset[int(a)]; }
    uint8_t getNum(Attrib a) const { return m_num[int(a)]; }
    AttribType getType(Attrib a) const { return m_type[int(a)]; }
    bool isNormalized(Attrib a) const { return m_normalized[int(a)]; }

private:
    uint16_t m_stride = 0;
    uint16_t m_offset[int(Attrib::Count)] = {};
    uint8_t m_num[int(Attrib::Count)] = {};
    AttribType m_type[int(Attrib::Count)] = {};
    bool m_normalized[int(Attrib::Count)] = {};
};

// ---- Buffers
constexpr uint16_t BUFFER_NONE = 0;
constexpr uint16_t BUFFER_ALLOW_RESIZE = 0x0800;

DynamicVertexBufferHandle createDynamicVertexBuffer(uint32_t num, const VertexLayout& layout,
                                                    uint16_t flags = BUFFER_NONE);
void update(DynamicVertexBufferHandle handle, uint32_t startVertex, const Memory* mem);
void destroy(DynamicVertexBufferHandle handle);

struct TransientVertexBuffer {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t startVertex = 0;
    uint16_t stride = 0;
    VertexLayout layout;
};
struct TransientIndexBuffer {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t startIndex = 0;
};
// The largest texture side created, whatever the driver allows: images
// larger than this cannot be shown.
constexpr uint32_t kMaxTextureSize = 16384;
constexpr uint32_t kTransientVertexBytes = 6u << 20;
constexpr uint32_t kTransientIndexBytes = 2u << 20;
uint32_t getAvailTransientVertexBuffer(uint32_t num, const VertexLayout& layout);
uint32_t getAvailTransientIndexBuffer(uint32_t num);
// Refused (data null, size 0) when fewer than num are available.
void allocTransientVertexBuffer(TransientVertexBuffer* tvb, uint32_t num, const VertexLayout& layout);
void allocTransientIndexBuffer(TransientIndexBuffer* tib, uint32_t num);

// ---- Textures
enum class TextureFormat : uint8_t { RGBA8, BGRA8, A8, RGB8, RGBA32F, Count };

constexpr uint64_t TEXTURE_NONE = 0;
constexpr uint64_t SAMPLER_U_CLAMP = 0x00000002;
constexpr uint64_t SAMPLER_V_CLAMP = 0x00000008;
constexpr uint64_t TEXTURE_RT = 0x0000001000000000ull;
constexpr uint64_t TEXTURE_BLIT_DST = 0x0000400000000000ull;
constexpr uint64_t TEXTURE_READ_BACK = 0x0000800000000000ull;

struct TextureInfo {
    TextureFormat format = TextureFormat::RGBA8;
    uint64_t storageSize = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t depth = 1;
    uint16_t numLayers = 1;
    uint8_t numMips = 1;
    uint8_t bitsPerPixel = 0;
    bool cubeMap = false;
};
void calcTextureSize(TextureInfo& info, uint16_t width, uint16_t height, uint16_t depth, bool cubeMap,
                     bool hasMips, uint16_t numLayers, TextureFormat format);
// The bytes of one level of width x height pixels in the format.
uint64_t imageBytes(uint32_t width, uint32_t height, TextureFormat format);

// A texture handle names one texture only: once destroyed (or after a
// shutdown) it is refused, with one log line, even when a newer texture took
// its place. Handles are never 0 (the UI's font atlas) nor kInvalidHandle.
TextureHandle createTexture2D(uint16_t width, uint16_t height, bool hasMips, uint16_t numLayers,
                              TextureFormat format, uint64_t flags = TEXTURE_NONE, const Memory* mem = nullptr);
void updateTexture2D(TextureHandle handle, uint16_t layer, uint8_t mip, uint16_t x, uint16_t y, uint16_t width,
                     uint16_t height, const Memory* mem);
void destroy(TextureHandle handle);
// Copies the texture into data after the returned frame number has run.
uint32_t readTexture(TextureHandle handle, void* data, uint8_t mip = 0);
void setName(TextureHandle handle, const char* name);

// ---- Frame buffers
// Refused, with a log line, beyond the caps' maxFrameBufferSize a side.
FrameBufferHandle createFrameBuffer(uint16_t width, uint16_t height, TextureFormat format,
                                    uint64_t textureFlags = SAMPLER_U_CLAMP | SAMPLER_V_CLAMP);
TextureHandle getTexture(FrameBufferHandle handle, uint8_t attachment = 0);
void destroy(FrameBufferHandle handle);

// ---- Shaders, programs, uniforms
ShaderHandle createShader(const Memory* mem);
void setName(ShaderHandle handle, const char* name);
void destroy(ShaderHandle handle);
ProgramHandle createProgram(ShaderHandle vs, ShaderHandle fs, bool destroyShaders = false);
void destroy(ProgramHandle handle);

enum class UniformType : uint8_t { Sampler, Vec4, Mat3, Mat4, Count };
UniformHandle createUniform(const char* name, UniformType type, uint16_t num = 1);
void destroy(UniformHandle handle);
void setUniform(UniformHandle handle, const void* value, uint16_t num = 1);

// ---- Views
constexpr uint16_t CLEAR_NONE = 0;
constexpr uint16_t CLEAR_COLOR = 0x1;
constexpr uint16_t CLEAR_DEPTH = 0x2;
constexpr uint16_t CLEAR_STENCIL = 0x4;
enum class ViewMode : uint8_t { Default, Sequential, DepthAscending, DepthDescending };

void setViewName(ViewId view, const char* name);
// Rectangles are top-left based; parts outside the target are clipped away.
void setViewRect(ViewId view, int32_t x, int32_t y, int32_t width, int32_t height);
// (0, 0, 0, 0) means no scissor.
void setViewScissor(ViewId view, int32_t x = 0, int32_t y = 0, int32_t width = 0, int32_t height = 0);
void setViewClear(ViewId view, uint16_t flags, uint32_t rgba = 0x000000ff, float depth = 1.0f, uint8_t stencil = 0);
void setViewFrameBuffer(ViewId view, FrameBufferHandle handle);
void setViewMode(ViewId view, ViewMode mode);
void setViewTransform(ViewId view, const float* viewMtx, const float* projMtx);
// order lists views in drawing position from `first`; null resets to identity.
void setViewOrder(ViewId first = 0, uint16_t num = 0xFFFF, const ViewId* order = nullptr);
void touch(ViewId view);
// Copies from src into dst (top-left based rectangles) before the view's draws.
void blit(ViewId view, TextureHandle dst, uint16_t dstX, uint16_t dstY, TextureHandle src, uint16_t srcX = 0,
          uint16_t srcY = 0, uint16_t width = 0xFFFF, uint16_t height = 0xFFFF);

// ---- Render state (the 64-bit bgfx word)
constexpr uint64_t STATE_WRITE_R = 0x1;
constexpr uint64_t STATE_WRITE_G = 0x2;
constexpr uint64_t STATE_WRITE_B = 0x4;
constexpr uint64_t STATE_WRITE_A = 0x8;
constexpr uint64_t STATE_WRITE_RGB = 0x7;
constexpr uint64_t STATE_MSAA = 0x0100000000000000ull;
constexpr uint64_t STATE_DEFAULT = STATE_WRITE_RGB | STATE_WRITE_A;
constexpr uint64_t BLEND_ZERO = 0x1, BLEND_ONE = 0x2, BLEND_SRC_COLOR = 0x3, BLEND_INV_SRC_COLOR = 0x4,
                   BLEND_SRC_ALPHA = 0x5, BLEND_INV_SRC_ALPHA = 0x6, BLEND_DST_ALPHA = 0x7,
                   BLEND_INV_DST_ALPHA = 0x8, BLEND_DST_COLOR = 0x9, BLEND_INV_DST_COLOR = 0xA,
                   BLEND_SRC_ALPHA_SAT = 0xB, BLEND_FACTOR = 0xC, BLEND_INV_FACTOR = 0xD;
constexpr uint64_t EQUATION_ADD = 0, EQUATION_SUB = 1, EQUATION_REVSUB = 2, EQUATION_MIN = 3, EQUATION_MAX = 4;
constexpr uint64_t stateBlendFuncSeparate(uint64_t srcRgb, uint64_t dstRgb, uint64_t srcA, uint64_t dstA) {
    return (srcRgb << 12) | (dstRgb << 16) | (srcA << 20) | (dstA << 24);
}
constexpr uint64_t stateBlendFunc(uint64_t src, uint64_t dst) { return stateBlendFuncSeparate(src, dst, src, dst); }
constexpr uint64_t stateBlendEquation(uint64_t eq) { return (eq | (eq << 3)) << 28; }

// ---- Draw calls
constexpr uint8_t DISCARD_NONE = 0;
constexpr uint8_t DISCARD_ALL = 0xFF;

void setState(uint64_t state, uint32_t rgba = 0);
// Returns the scissor's cache index (always 0 here); intersected with the view's.
uint16_t setScissor(int32_t x, int32_t y, int32_t width, int32_t height);
void setVertexBuffer(uint8_t stream, DynamicVertexBufferHandle handle, uint32_t startVertex, uint32_t num);
void setVertexBuffer(uint8_t stream, const TransientVertexBuffer* tvb, uint32_t startVertex, uint32_t num);
void setIndexBuffer(const TransientIndexBuffer* tib, uint32_t firstIndex, uint32_t num);
void setTexture(uint8_t stage, UniformHandle sampler, TextureHandle handle, uint32_t flags = 0xFFFFFFFF);
void submit(ViewId view, ProgramHandle program, uint32_t depth = 0, uint8_t flags = DISCARD_ALL);
void discard(uint8_t flags = DISCARD_ALL);

// ---- Matrices (column-major, as the shaders take them)
void mtxIdentity(float* result);
// Left-handed orthographic projection; homogeneous depth maps near..far to -1..1.
void mtxOrtho(float* result, float left, float right, float bottom, float top, float zNear, float zFar,
              float offset, bool homogeneousDepth);

} // namespace gpu
