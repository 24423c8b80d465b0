/*
 * Builds the shader programs listed by name through the program manager on a real GPU context, and
 * checks that the editor's UI can show the stage the right way up. The first test needs an empty
 * GPU log as well as valid handles, so a program that builds with complaints fails too. The second
 * draws the stage's texture into the back buffer and reads that buffer back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/RenderTestUtil.h"
#include "ShaderTestUtil.h"
#include "engine/media/EmbeddedShaders.h"
#include "engine/media/RenderProgram.h"

using namespace PL;
using namespace PLTest;

namespace {

using RenderProgramsTest = GpuTest;

// A program added to the engine is covered by the first test once its name, without folder or
// extension, stands here.
const char* const kProgramNames[] = {
    "simple",           "simple_aa",        "font",           "masked",          "bloom_downsample",
    "bloom_upsample",   "bloom_combine",    "blur_downsample", "blur_upsample",  "noise_color",
    "noise_mono",       "color_tint",       "color_desaturate", "color_sepia",   "color_filmic",
    "color_chromatic_aberration", "color_blit", "vhs_pass1",   "vhs_pass2",       "pixelate",
    "wave"};

TEST_F(RenderProgramsTest, EveryProgramLoadsThroughTheProgramManager) {
    for (const char* name : kProgramNames) {
        const std::string prog = std::string("shaders/") + name + ".prog";
        RenderProgram* p = GetRenderProgramManager().Get(prog.c_str());
        ASSERT_NE(p, nullptr) << prog;
        EXPECT_TRUE(gpu::isValid(p->program)) << prog;
    }
    EXPECT_TRUE(HeadlessGL::TakeLog().empty());
    // The manager is global, so the programs are given back before the GPU context of this test
    // goes away.
    GetRenderProgramManager().ReleaseAll();
}

TEST_F(RenderTest, TheEditorShowsThePreviousStageUpright) {
    std::vector<uint8_t> px;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) px.insert(px.end(), {uint8_t(y < 32 ? 255 : 0), 0, uint8_t(y < 32 ? 0 : 255), 255});
    Frame({Picture(px)});
    gpu::ProgramHandle ui = CreateEmbeddedProgram("vs_ocornut_imgui", "fs_ocornut_imgui");
    gpu::UniformHandle sTex = gpu::createUniform("s_tex", gpu::UniformType::Sampler);
    gpu::touch(0);
    DrawUiQuad(ui, sTex, gpu::getTexture(rs().GetStageFrameBuffer()), 64, 64, 0, 1, 1, 0);
    // The new frame fills the whole stage with green while the UI quad, queued before it, samples
    // the same stage. The stage ends up green, but the back buffer has to show the red and blue of
    // the frame before, which proves that the quad is drawn first.
    const int32_t green = SolidTexture(0, 255, 0);
    m_vertices.clear();
    const int32_t q = Quad(64, 64);
    StageImage stage = Frame({Sprite(q, green, 32, 32)});
    EXPECT_TRUE(Near(stage.At(32, 32), {0, 255, 0, 255}));
    gl->ReadBack();
    // Row 8 lies in the red upper half and row 56 in the blue lower half; a picture shown upside
    // down would swap the two.
    ExpectPixel(32, 8, {255, 0, 0, 255}, "top of the shown stage");
    ExpectPixel(32, 56, {0, 0, 255, 255}, "bottom of the shown stage");
    gpu::destroy(sTex);
    gpu::destroy(ui);
}

} // namespace
