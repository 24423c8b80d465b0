/*
 * Brings the GPU layer up for a test, collects its log text and compares pixels of the back buffer
 * with expected colours. The fixture creates the layer before each test and destroys it
 * afterwards. A test draws, ends the frame and calls ReadBack, and pixel checks then look at that
 * copy, so later drawing stays unseen until the next ReadBack. Log lines gather in one list shared
 * by the whole process.
 */
#include "support/HeadlessGL.h"

#include <cstdlib>
#include <cstring>

#include "engine/gpu/GpuTestHooks.h"

namespace {
// Global because the callback is a plain function that receives only the text, with no object to
// store it in.
std::vector<std::string> g_log;
void Capture(const char* text) { g_log.emplace_back(text); }

const char* kColorVs = R"(#version 330 core
in vec2 a_position;
in vec4 a_color0;
out vec4 v_color;
void main() { v_color = a_color0; gl_Position = vec4(a_position, 0.0, 1.0); }
)";
const char* kColorFs = R"(#version 330 core
in vec4 v_color;
out vec4 o_color;
void main() { o_color = v_color; }
)";
const char* kTextureVs = R"(#version 330 core
in vec2 a_position;
in vec2 a_texcoord0;
in vec4 a_color0;
out vec2 v_uv;
out vec4 v_color;
void main() { v_uv = a_texcoord0; v_color = a_color0; gl_Position = vec4(a_position, 0.0, 1.0); }
)";
const char* kTextureFs = R"(#version 330 core
uniform sampler2D s_tex;
in vec2 v_uv;
in vec4 v_color;
out vec4 o_color;
void main() { o_color = texture(s_tex, v_uv) * v_color; }
)";
} // namespace

HeadlessGL::HeadlessGL(uint32_t width, uint32_t height) {
    // Mesa's software rasteriser: the same pixels on every machine.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    // Set before init so that the reason for a failed start is caught and can become m_error.
    gpu::setLogCallback(&Capture);
    gpu::Init init;
    init.width = width;
    init.height = height;
    m_ok = gpu::init(init);
    if (!m_ok) m_error = g_log.empty() ? "gpu::init failed" : g_log.back();
}

// The callback goes last, so lines logged during shutdown are still collected.
HeadlessGL::~HeadlessGL() {
    gpu::shutdown();
    gpu::setLogCallback(nullptr);
}

void HeadlessGL::ReadBack() { gpu::test::readBackBuffer(m_pixels, m_width, m_height); }

std::array<int, 4> HeadlessGL::Pixel(uint32_t x, uint32_t y) const {
    // Both sizes are 0 until the first ReadBack, so until then every coordinate ends here.
    if (x >= m_width || y >= m_height) return {-1, -1, -1, -1};
    // Rows are packed without padding, four bytes a pixel: at width 64, pixel (3, 2) starts at
    // byte (2 * 64 + 3) * 4 = 524.
    const uint8_t* p = m_pixels.data() + (size_t(y) * m_width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

std::vector<std::string> HeadlessGL::TakeLog() {
    std::vector<std::string> out;
    out.swap(g_log);
    return out;
}

void GpuTest::SetUp() {
    gl = new HeadlessGL(m_width, m_height);
    ASSERT_TRUE(gl->Ok()) << gl->Error();
}

// The error count is read while the layer still runs. The log is emptied after the delete, so
// shutdown lines don't reach the next test.
void GpuTest::TearDown() {
    EXPECT_EQ(gpu::test::glErrorCount(), 0u) << "GL errors during the test";
    delete gl;
    gl = nullptr;
    HeadlessGL::TakeLog();
}

gpu::ProgramHandle GpuTest::MakeProgram(const char* vs, const char* fs, const char* vsName, const char* fsName) {
    gpu::ShaderHandle v = gpu::createShader(gpu::copy(vs, uint32_t(std::strlen(vs) + 1)));
    gpu::ShaderHandle f = gpu::createShader(gpu::copy(fs, uint32_t(std::strlen(fs) + 1)));
    gpu::setName(v, vsName);
    gpu::setName(f, fsName);
    return gpu::createProgram(v, f, true);
}

gpu::VertexLayout PositionUvColorLayout() {
    gpu::VertexLayout l;
    l.begin()
        .add(gpu::Attrib::Position, 2, gpu::AttribType::Float)
        .add(gpu::Attrib::TexCoord0, 2, gpu::AttribType::Float)
        .add(gpu::Attrib::Color0, 4, gpu::AttribType::Float)
        .end();
    return l;
}

gpu::ProgramHandle GpuTest::ColorProgram() { return MakeProgram(kColorVs, kColorFs); }
gpu::ProgramHandle GpuTest::TextureProgram() { return MakeProgram(kTextureVs, kTextureFs); }

void GpuTest::ExpectPixel(uint32_t x, uint32_t y, std::array<int, 4> rgba, const char* what) {
    const std::array<int, 4> got = gl->Pixel(x, y);
    // An expected 128 accepts 127 to 129; a mismatch doesn't stop the loop, so each wrong channel
    // is reported.
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(got[c], rgba[c], 1) << what << " at (" << x << ", " << y << ") channel " << c << ": got ("
                                        << got[0] << ", " << got[1] << ", " << got[2] << ", " << got[3] << ")";
}
