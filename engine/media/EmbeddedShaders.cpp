/*
 * Finds GLSL text built into the binary by name, compiles a vertex and a fragment shader from it
 * and joins them into a program, or returns an invalid handle.
 */
#include "engine/media/EmbeddedShaders.h"

#include <cstring>

#include "engine/core/Log.h"
#include "engine/media/EmbeddedShaderSources.h"

namespace PL {

const char* FindEmbeddedShader(const char* name) {
    if (!name) return nullptr;
    for (const EmbeddedShaderSource& s : kEmbeddedShaders)
        if (std::strcmp(s.name, name) == 0) return s.source;
    return nullptr;
}

namespace {
gpu::ShaderHandle MakeShader(const char* name) {
    const char* source = FindEmbeddedShader(name);
    if (!source) {
        PL_LOG("No embedded shader \"%s\"", name ? name : "");
        return {};
    }
    // The added 1 takes in the terminating zero, so the copy is still a C string.
    gpu::ShaderHandle shader = gpu::createShader(gpu::copy(source, uint32_t(std::strlen(source) + 1)));
    gpu::setName(shader, name);
    return shader;
}
} // namespace

gpu::ProgramHandle CreateEmbeddedProgram(const char* vertexName, const char* fragmentName) {
    gpu::ShaderHandle vs = MakeShader(vertexName);
    gpu::ShaderHandle fs = MakeShader(fragmentName);
    // Both shaders are made before either is checked, so two unknown names are both logged; a lone
    // valid one is destroyed, or it would leak.
    if (!gpu::isValid(vs) || !gpu::isValid(fs)) {
        if (gpu::isValid(vs)) gpu::destroy(vs);
        if (gpu::isValid(fs)) gpu::destroy(fs);
        return {};
    }
    return gpu::createProgram(vs, fs, true);
}

} // namespace PL
