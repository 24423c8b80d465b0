#pragma once
// The UI's two programs, built into the binary so the editor draws its
// interface without shader files: ocornut_imgui (texture times vertex colour)
// and imgui_image (one mip level, u_imageLodEnabled.x, times vertex colour).
#include "engine/gpu/Gpu.h"

namespace PL {

// The GLSL source of an embedded shader ("vs_ocornut_imgui", ...); null when
// there is none of that name.
const char* FindEmbeddedShader(const char* name);

// Compiles and links the two named shaders; invalid on failure (logged by
// the layer, or here for unknown names).
gpu::ProgramHandle CreateEmbeddedProgram(const char* vertexName, const char* fragmentName);

} // namespace PL
