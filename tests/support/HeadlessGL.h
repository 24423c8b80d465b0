#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/gpu/Gpu.h"

// The GPU layer on its headless EGL backend, with a back buffer of the given
// size, for as long as the object lives. Every render test goes through it.
class HeadlessGL {
public:
    explicit HeadlessGL(uint32_t width = 64, uint32_t height = 64);
    ~HeadlessGL();
    HeadlessGL(const HeadlessGL&) = delete;
    HeadlessGL& operator=(const HeadlessGL&) = delete;

    bool Ok() const { return m_ok; }
    const std::string& Error() const { return m_error; }

    // Reads the back buffer (after frame()); Pixel is top-left based.
    void ReadBack();
    std::array<int, 4> Pixel(uint32_t x, uint32_t y) const;
    uint32_t Width() const { return m_width; }
    uint32_t Height() const { return m_height; }

    // Log lines of the layer since the last call.
    static std::vector<std::string> TakeLog();

private:
    bool m_ok = false;
    std::string m_error;
    std::vector<uint8_t> m_pixels;
    uint32_t m_width = 0, m_height = 0;
};

// Position (2 floats), TexCoord0 (2 floats) and Color0 (4 floats): the
// sprite vertex of the render system.
gpu::VertexLayout PositionUvColorLayout();

// Fixture for render tests: a headless layer, its log captured, and no GL
// error allowed by the end of the test.
class GpuTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Compiles a GLSL 330 program from sources; names show in the log.
    static gpu::ProgramHandle MakeProgram(const char* vs, const char* fs, const char* vsName = "test.vs",
                                          const char* fsName = "test.fs");
    // A program that draws Position (2f) and Color0 (4f) vertices in clip space
    // as they are, and one that samples s_tex at TexCoord0 times Color0.
    static gpu::ProgramHandle ColorProgram();
    static gpu::ProgramHandle TextureProgram();

    // Expects the pixel to match within one step per channel.
    void ExpectPixel(uint32_t x, uint32_t y, std::array<int, 4> rgba, const char* what = "");

    uint32_t m_width = 64, m_height = 64;
    HeadlessGL* gl = nullptr;
};
