#pragma once
// Straight GL checks of shader sources, and a UI-style quad drawn through
// the GPU layer in view 0, for the shader tests.
#include <epoxy/gl.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/gpu/Gpu.h"

namespace PLTest {

inline GLuint CompileStage(GLenum type, const std::string& source) {
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

// Links the two sources straight through GL and lists which of the names
// are active uniforms; empty with a message when it does not link.
inline std::string MissingUniforms(const std::string& vs, const std::string& fs, const std::vector<const char*>& names) {
    GLuint program = glCreateProgram();
    GLuint v = CompileStage(GL_VERTEX_SHADER, vs);
    GLuint f = CompileStage(GL_FRAGMENT_SHADER, fs);
    glAttachShader(program, v);
    glAttachShader(program, f);
    glBindAttribLocation(program, 0, "a_position");
    glBindAttribLocation(program, 1, "a_texcoord0");
    glBindAttribLocation(program, 2, "a_color0");
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    std::string missing = ok ? "" : "does not link; ";
    for (const char* n : names)
        if (ok && glGetUniformLocation(program, n) < 0) missing += std::string(n) + " ";
    glDeleteShader(v);
    glDeleteShader(f);
    glDeleteProgram(program);
    return missing;
}

// ImGui's vertex: position, uv, four normalised bytes of colour.
struct UiVertex {
    float x, y, u, v;
    uint32_t abgr;
};

inline const gpu::VertexLayout& UiLayout() {
    static gpu::VertexLayout layout = [] {
        gpu::VertexLayout l;
        l.begin()
            .add(gpu::Attrib::Position, 2, gpu::AttribType::Float)
            .add(gpu::Attrib::TexCoord0, 2, gpu::AttribType::Float)
            .add(gpu::Attrib::Color0, 4, gpu::AttribType::Uint8, true)
            .end();
        return l;
    }();
    return layout;
}

// A quad over the whole w x h back buffer in view 0, UI style: y down,
// uvs (u0, v0) at the top left and (u1, v1) at the bottom right.
inline void DrawUiQuad(gpu::ProgramHandle program, gpu::UniformHandle sampler, gpu::TextureHandle texture, float w,
                float h, float u0, float v0, float u1, float v1) {
    float view[16], proj[16];
    gpu::mtxIdentity(view);
    gpu::mtxOrtho(proj, 0.0f, w, h, 0.0f, 0.0f, 1000.0f, 0.0f, gpu::getCaps()->homogeneousDepth);
    gpu::setViewTransform(0, view, proj);
    gpu::setViewRect(0, 0, 0, int32_t(w), int32_t(h));
    gpu::TransientVertexBuffer tvb;
    gpu::allocTransientVertexBuffer(&tvb, 6, UiLayout());
    ASSERT_NE(tvb.data, nullptr);
    const UiVertex a{0, 0, u0, v0, 0xffffffff}, b{w, 0, u1, v0, 0xffffffff}, c{w, h, u1, v1, 0xffffffff},
        d{0, h, u0, v1, 0xffffffff};
    const UiVertex quad[6] = {a, b, c, a, c, d};
    std::memcpy(tvb.data, quad, sizeof(quad));
    gpu::setVertexBuffer(0, &tvb, 0, 6);
    gpu::setTexture(0, sampler, texture);
    gpu::setState(0x10000000000000Full);
    gpu::submit(0, program);
}

} // namespace PLTest
