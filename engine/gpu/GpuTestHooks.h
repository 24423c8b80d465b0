#pragma once
// Inspection hooks for tests: what the current frame has recorded, the GL
// errors seen so far and the pixels of the back buffer.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/gpu/Gpu.h"

namespace gpu::test {

struct RecordedUniform {
    std::string name;
    std::vector<float> values;
};

struct RecordedDraw {
    ProgramHandle program;
    uint64_t state = 0;
    std::vector<TextureHandle> textures; // per stage, invalid where none is bound
    std::vector<RecordedUniform> uniforms;
    uint32_t numVertices = 0;
    uint32_t numIndices = 0;
};

struct RecordedView {
    ViewId view = 0;
    bool touched = false;
    std::vector<RecordedDraw> draws;
};

// Views with a touch or a draw in the frame being recorded, in id order.
std::vector<RecordedView> recordedFrame();

// Textures that hold GPU memory: live ones and those destroyed but not yet
// released by a frame.
uint32_t liveTextureCount();

// Lowers (or restores) the largest texture size the layer reports and
// accepts, to reach the too-large paths without huge textures; frame buffers
// take no more than it either.
void setMaxTextureSize(uint32_t size);

// GL errors reported since init (debug output and glGetError checks).
uint32_t glErrorCount();

// GL draw calls made since init; a batch of draws counts once.
uint32_t glDrawCallCount();
// Turns the batching of sprite draws off (or on again), to compare pixels.
void setDrawBatching(bool on);

// The back buffer as RGBA rows from top to bottom. Headless: the offscreen
// target now; window: the copy taken before the last swap when capture is on.
bool readBackBuffer(std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height);
void setCaptureBackBuffer(bool capture);

} // namespace gpu::test
