/*
 * Turns XML program descriptions into GPU programs and holds the process-wide caches of programs
 * and textures. Load reads the file that the resource's own name points to, passes both shader
 * files it names to LoadShader, and builds the program from whatever handles result. A failure is
 * logged and leaves an invalid handle, so users have to test the handle before drawing with it.
 */
#include "engine/media/RenderProgram.h"

#include <memory>
#include <vector>

#include <tinyxml.h>

#include "engine/core/FileSystem_Base.h"
#include "engine/core/Log.h"

namespace PL {

namespace {
// The whole file followed by one 0 byte; false when it cannot be opened.
bool ReadWholeFile(const std::string& name, std::vector<uint8_t>& bytes) {
    std::unique_ptr<File> file(FileSystem_Base::Get().OpenFile(name.c_str()));
    if (!file) return false;
    const uint64_t size = file->Size();
    // Zero-filled one byte past the promised size, so a short read still ends in a 0: if 7 of 10
    // bytes arrive, the vector shrinks to 8 and index 7 is 0.
    bytes.assign(size_t(size) + 1, 0);
    const uint64_t read = file->Read(bytes.data(), size);
    bytes.resize(size_t(read) + 1);
    return true;
}
} // namespace

RenderProgram::~RenderProgram() {
    if (gpu::isValid(program)) gpu::destroy(program);
}

void RenderProgram::LoadShader(ShaderRef& ref, const char* fileName) {
    ref.fileName = fileName;
    std::vector<uint8_t> bytes;
    const std::string path = std::string(GetRenderProgramManager().shaderFolder) + fileName;
    if (!ReadWholeFile(path, bytes)) {
        PL_LOG("Shader file \"%s\" of \"%s\" cannot be opened", path.c_str(), m_name.c_str());
        return;
    }
    // The size passed here counts the terminating 0 that ReadWholeFile appended.
    ref.handle = gpu::createShader(gpu::copy(bytes.data(), uint32_t(bytes.size())));
    gpu::setName(ref.handle, fileName);
}

void RenderProgram::Load() {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(m_name, bytes)) {
        PL_LOG("Render program \"%s\" cannot be opened", m_name.c_str());
        return;
    }
    TiXmlDocument doc;
    // Parse takes no length and stops at the terminating 0, so the extra byte from ReadWholeFile
    // is required here.
    doc.Parse(reinterpret_cast<const char*>(bytes.data()), nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* root = doc.FirstChildElement("Program");
    const TiXmlElement* vs = root ? root->FirstChildElement("VertexShader") : nullptr;
    const TiXmlElement* fs = root ? root->FirstChildElement("FragmentShader") : nullptr;
    if (!root || !vs || !fs) {
        PL_LOG("Render program \"%s\" lacks its Program, VertexShader or FragmentShader element", m_name.c_str());
    } else {
        if (const char* file = vs->Attribute("File")) LoadShader(vertexShader, file);
        if (const char* file = fs->Attribute("File")) LoadShader(fragmentShader, file);
    }
    // Missing shaders leave invalid handles and the program invalid; it stays
    // cached that way and is not tried again.
    program = gpu::createProgram(vertexShader.handle, fragmentShader.handle, true);
}

Texture::~Texture() {
    if (gpu::isValid(handle)) gpu::destroy(handle);
}

// Built on the first call, so the cache does not depend on the initialisation order of other
// translation units.
TypedResourceManager<RenderProgram>& GetRenderProgramManager() {
    static TypedResourceManager<RenderProgram> manager;
    return manager;
}

TypedResourceManager<Texture>& GetTextureManager() {
    static TypedResourceManager<Texture> manager;
    return manager;
}

} // namespace PL
