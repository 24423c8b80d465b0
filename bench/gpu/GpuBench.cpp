/*
 * Times recording and running whole frames of many tiny triangles on a headless 256 by 256
 * context. Setup makes one program, one offset uniform and one vertex buffer holding every
 * triangle; each frame then clears view 0 and, per draw, sets the offset and vertex range before
 * submitting. The context must come up before any resource is made, and resources go before it
 * shuts down.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/gpu/Gpu.h"

namespace {

const char* kVs = "#version 330 core\nin vec2 a_position;\nuniform vec4 u_offset;\n"
                  "void main(){gl_Position=vec4(a_position+u_offset.xy,0,1);}\n";
const char* kFs = "#version 330 core\nout vec4 o;\nvoid main(){o=vec4(1);}\n";

// Recording and running a frame of small sprite draws, as the stage does:
// one dynamic buffer, a range and a uniform per draw.
void BM_SubmitAndFrame(benchmark::State& state) {
    // Set before init, since Mesa reads it when the GL context is made; it selects software
    // rendering.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    gpu::Init init;
    init.width = 256;
    init.height = 256;
    if (!gpu::init(init)) {
        state.SkipWithError("no headless GL");
        return;
    }
    // The + 1 takes in the closing null.
    gpu::ShaderHandle vs = gpu::createShader(gpu::copy(kVs, uint32_t(std::strlen(kVs) + 1)));
    gpu::ShaderHandle fs = gpu::createShader(gpu::copy(kFs, uint32_t(std::strlen(kFs) + 1)));
    gpu::ProgramHandle prog = gpu::createProgram(vs, fs, true);
    gpu::UniformHandle offset = gpu::createUniform("u_offset", gpu::UniformType::Vec4);
    gpu::VertexLayout layout;
    layout.begin().add(gpu::Attrib::Position, 2, gpu::AttribType::Float).end();
    const int draws = int(state.range(0));
    std::vector<float> verts;
    // Three vertices of two floats per draw, so draw i starts at vertex i * 3.
    for (int i = 0; i < draws; ++i) verts.insert(verts.end(), {0, 0, 0.01f, 0, 0, 0.01f});
    gpu::DynamicVertexBufferHandle vb = gpu::createDynamicVertexBuffer(1, layout, gpu::BUFFER_ALLOW_RESIZE);
    gpu::update(vb, 0, gpu::copy(verts.data(), uint32_t(verts.size() * sizeof(float))));
    for (auto _ : state) {
        gpu::setViewClear(0, gpu::CLEAR_COLOR, 0x000000ff);
        gpu::touch(0);
        for (int i = 0; i < draws; ++i) {
            // A grid 100 wide in steps of 0.02: i = 250 gives x = 0, y = -0.96.
            const float o[4] = {float(i % 100) / 50.0f - 1, float(i / 100) / 50.0f - 1, 0, 0};
            gpu::setUniform(offset, o);
            gpu::setVertexBuffer(0, vb, uint32_t(i * 3), 3);
            gpu::submit(0, prog);
        }
        gpu::frame();
    }
    state.SetItemsProcessed(state.iterations() * draws);
    gpu::destroy(vb);
    gpu::destroy(offset);
    gpu::destroy(prog);
    gpu::shutdown();
}
BENCHMARK(BM_SubmitAndFrame)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
