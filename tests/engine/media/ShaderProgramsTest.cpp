/*
 * Checks that the engine's shader sources link and keep the uniforms set on them, and that the
 * image program samples the mip level it is given. The first test walks a table of programs and
 * reads their .prog and GLSL files from the source tree; the second looks up embedded sources by
 * name. Both hand the text to MissingUniforms, which links it straight through GL and returns an
 * empty string when every listed name is active. The third draws quads through the GPU layer and
 * compares a pixel read back from each.
 */
#include "TestPaths.h"
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ShaderTestUtil.h"
#include "engine/media/EmbeddedShaders.h"
#include "support/HeadlessGL.h"

using namespace PL;
using namespace PLTest;

namespace {

using ShaderProgramsTest = GpuTest;

// Reads in binary mode so the bytes arrive unchanged. A file that cannot be opened gives an empty
// string rather than an error, so a missing .prog shows up below as a name that was not found.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The uniforms the render system and the effects set for each program.
struct ProgramCase {
    // Also builds the file names: "font" leads to font.prog and fs_font.glsl. Vertex shaders are
    // shared between programs, so theirs is spelled out.
    const char* name;
    const char* vertexFile;
    std::vector<const char*> uniforms;
};

// Must stay above kPrograms: these objects are initialised from top to bottom, and the table
// copies this list while it is being built.
const std::vector<const char*> kSprite = {"u_resolutionScale", "u_originRotation", "u_tintColor", "u_uvOffsetScale",
                                          "s_texColor"};

// Takes the base list by value, so adding to it leaves kSprite as it was for the other rows.
std::vector<const char*> With(std::vector<const char*> base, std::initializer_list<const char*> more) {
    base.insert(base.end(), more);
    return base;
}

const ProgramCase kPrograms[] = {
    {"simple", "vs_sprite.glsl", kSprite},
    {"simple_aa", "vs_sprite.glsl", With(kSprite, {"u_textureSize"})},
    {"font", "vs_sprite.glsl", kSprite},
    {"masked", "vs_sprite.glsl", kSprite},
    {"bloom_downsample", "vs_fullscreen.glsl", {"u_modelViewProj", "s_tex", "u_pixelSize", "u_threshold"}},
    {"bloom_upsample", "vs_fullscreen.glsl", {"u_modelViewProj", "s_tex", "u_pixelSize", "u_intensity"}},
    {"bloom_combine", "vs_fullscreen.glsl", {"u_modelViewProj", "s_albedo", "s_light", "u_pixelSize", "u_intensity"}},
    {"blur_downsample", "vs_fullscreen.glsl", {"u_modelViewProj", "s_tex", "u_pixelSize", "u_amount"}},
    {"blur_upsample", "vs_fullscreen.glsl", {"u_modelViewProj", "s_tex", "u_pixelSize", "u_amount"}},
    {"noise_color", "vs_fullscreen.glsl", {"u_modelViewProj", "u_alpha", "u_time"}},
    {"noise_mono", "vs_fullscreen.glsl", {"u_modelViewProj", "u_alpha", "u_time"}},
    {"color_tint", "vs_fullscreen.glsl", {"u_modelViewProj", "s_tex", "u_hsv", "u_brightnessContrast"}},
    {"color_desaturate", "vs_fullscreen.glsl", {"u_modelViewProj", "s_tex", "u_saturation", "u_threshold"}},
    {"color_sepia", "vs_fullscreen.glsl", {"u_modelViewProj", "s_tex"}},
    {"color_filmic", "vs_fullscreen.glsl", {"u_modelViewProj", "s_tex"}},
    {"color_chromatic_aberration", "vs_fullscreen.glsl", {"u_modelViewProj", "s_tex", "u_offset"}},
    {"color_blit", "vs_fullscreen.glsl", {"u_modelViewProj", "s_tex"}},
    {"vhs_pass1", "vs_fullscreen.glsl", {"u_modelViewProj", "s_tex", "u_pixelSize", "u_time", "u_parameters"}},
    {"vhs_pass2", "vs_fullscreen.glsl", {"u_modelViewProj", "s_tex", "u_pixelSize", "u_time", "u_parameters"}},
    {"pixelate", "vs_fullscreen.glsl", {"u_modelViewProj", "s_tex", "u_granularity", "u_resolution"}},
    {"wave", "vs_fullscreen.glsl", {"u_modelViewProj", "s_tex", "u_wave", "u_resolution"}},
};

// Uses EXPECT throughout, so one broken program does not hide the results of those after it. A
// uniform that is declared but has no effect may be dropped by the GLSL compiler; it then has no
// location and counts as missing.
TEST_F(ShaderProgramsTest, EveryProgramLinksAndUsesItsUniforms) {
    const std::string folder = std::string(PL_SOURCE_DIR) + "/Assets/shaders/Compiled/glsl/";
    for (const ProgramCase& c : kPrograms) {
        const std::string prog = ReadFile(std::string(PL_SOURCE_DIR) + "/Assets/shaders/" + c.name + ".prog");
        const std::string fsFile = std::string("fs_") + c.name + ".glsl";
        // The .prog names the files checked here.
        EXPECT_NE(prog.find(std::string("\"") + c.vertexFile + "\""), std::string::npos) << c.name;
        // The quotes are part of the search, so the whole file name has to match and not just the
        // tail of a longer one.
        EXPECT_NE(prog.find("\"" + fsFile + "\""), std::string::npos) << c.name;
        EXPECT_EQ(MissingUniforms(ReadFile(folder + c.vertexFile), ReadFile(folder + fsFile), c.uniforms), "")
            << c.name;
    }
}


TEST_F(ShaderProgramsTest, EmbeddedUiShadersLinkWithTheirUniforms) {
    for (const char* name : {"ocornut_imgui", "imgui_image"}) {
        const std::string vs = std::string("vs_") + name, fs = std::string("fs_") + name;
        // These two stop the test on null, because the same pointers become std::string arguments
        // below, and building a string from null is undefined.
        ASSERT_NE(FindEmbeddedShader(vs.c_str()), nullptr);
        ASSERT_NE(FindEmbeddedShader(fs.c_str()), nullptr);
        // Links the pair through the GPU layer; MissingUniforms then links the same sources again
        // without it, so a failure shows which path is at fault.
        gpu::ProgramHandle p = CreateEmbeddedProgram(vs.c_str(), fs.c_str());
        EXPECT_TRUE(gpu::isValid(p)) << name;
        std::vector<const char*> uniforms = {"u_viewProj", "s_tex"};
        if (std::strcmp(name, "imgui_image") == 0) uniforms.push_back("u_imageLodEnabled");
        EXPECT_EQ(MissingUniforms(FindEmbeddedShader(vs.c_str()), FindEmbeddedShader(fs.c_str()), uniforms), "");
        gpu::destroy(p);
    }
    // An unknown name gives null, and a program with one unknown stage gives an invalid handle
    // even though its other stage exists.
    EXPECT_EQ(FindEmbeddedShader("vs_nothing"), nullptr);
    EXPECT_FALSE(gpu::isValid(CreateEmbeddedProgram("vs_nothing", "fs_ocornut_imgui")));
}

TEST_F(ShaderProgramsTest, ImageProgramShowsTheChosenMipLevel) {
    gpu::TextureHandle tex = gpu::createTexture2D(64, 64, true, 1, gpu::TextureFormat::RGBA8);
    const uint8_t colours[3][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    // Gives each of the first three levels one flat colour, so the pixel read back tells which
    // level was sampled. The sides are 64, 32 and 16; level 2 is 256 blue texels, or 1024 bytes.
    for (int level = 0; level < 3; ++level) {
        const int side = 64 >> level;
        std::vector<uint8_t> px;
        for (int i = 0; i < side * side; ++i) px.insert(px.end(), colours[level], colours[level] + 4);
        gpu::updateTexture2D(tex, 0, uint8_t(level), 0, 0, uint16_t(side), uint16_t(side),
                             gpu::copy(px.data(), uint32_t(px.size())));
    }
    gpu::ProgramHandle image = CreateEmbeddedProgram("vs_imgui_image", "fs_imgui_image");
    gpu::UniformHandle sTex = gpu::createUniform("s_tex", gpu::UniformType::Sampler);
    gpu::UniformHandle lod = gpu::createUniform("u_imageLodEnabled", gpu::UniformType::Vec4);
    const float level2[4] = {2.0f, 1.0f, 0.0f, 0.0f};
    // At 64 pixels a texel covers one pixel, and automatic selection would take red level 0, so
    // blue proves the uniform decides. At 16 pixels the 4 to 1 reduction leads to level 2 anyway,
    // and the result must stay the same.
    for (float size : {64.0f, 16.0f}) {
        // Has to come before DrawUiQuad, which submits the draw itself and sets only the sampler.
        gpu::setUniform(lod, level2);
        gpu::setViewClear(0, gpu::CLEAR_COLOR, 0x000000ff);
        DrawUiQuad(image, sTex, tex, size, size, 0, 0, 1, 1);
        gpu::frame();
        // Reads the back buffer only after the frame has run; the pixel checked next is the quad's
        // centre, (32, 32) and then (8, 8).
        gl->ReadBack();
        ExpectPixel(uint32_t(size / 2), uint32_t(size / 2), {0, 0, 255, 255}, "level 2");
    }
    gpu::destroy(lod);
    gpu::destroy(sTex);
    gpu::destroy(image);
    gpu::destroy(tex);
}

} // namespace
