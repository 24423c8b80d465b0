#pragma once
#include <cstdint>
#include <string>

#include "engine/gpu/Gpu.h"
#include "engine/media/ResourceManager.h"

namespace PL {

struct ShaderRef {
    std::string fileName; // as written in the .prog file
    gpu::ShaderHandle handle;
};

// A shader program described by a ".prog" XML file: a "Program" element with
// "VertexShader" and "FragmentShader" children naming GLSL files (attribute
// "File") relative to the manager's shader folder.
class RenderProgram : public Resource {
public:
    explicit RenderProgram(std::string name) : Resource(std::move(name)) {}
    ~RenderProgram() override;
    void Load() override;
    bool IsValid() const { return gpu::isValid(program); }

    ShaderRef vertexShader;
    ShaderRef fragmentShader;
    gpu::ProgramHandle program;

private:
    void LoadShader(ShaderRef& ref, const char* fileName);
};

// A GPU texture the render system registers as "Texture_%d".
class Texture : public Resource {
public:
    explicit Texture(std::string name) : Resource(std::move(name)) {}
    ~Texture() override;

    gpu::TextureHandle handle;
    int32_t format = int32_t(gpu::TextureFormat::RGBA8);
    int32_t width = 0;
    int32_t height = 0;
    bool hasMips = false;
};

template <>
class TypedResourceManager<RenderProgram> : public TypedResourceManagerBase<RenderProgram> {
public:
    // Folder prefix of the GLSL files; the shell sets "shaders/Compiled/glsl/".
    const char* shaderFolder = "shaders/Compiled/glsl/";
};

// The two process-wide caches.
TypedResourceManager<RenderProgram>& GetRenderProgramManager();
TypedResourceManager<Texture>& GetTextureManager();

} // namespace PL
