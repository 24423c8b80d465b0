#pragma once
// A render system on the headless GPU layer over the editor root, with
// helpers that place quads, make textures and read the stage back.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/entry/EngineEntry.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Device.h"
#include "engine/gpu/Gpu.h"
#include "engine/gpu/GpuTestHooks.h"
#include "engine/media/FullScreenEffect.h"
#include "engine/media/RenderContext.h"
#include "engine/media/RenderSystem.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/Project.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "support/HeadlessGL.h"

namespace PLTest {

using Pixel = std::array<int, 4>;

// The stage read back, rows from the top.
struct StageImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba; // bottom row first, as GL reads it

    Pixel At(uint32_t x, uint32_t yFromTop) const {
        const size_t row = height - 1 - yFromTop;
        const uint8_t* p = rgba.data() + (row * width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    int Channel(uint32_t x, uint32_t yFromTop, int c) const { return At(x, yFromTop)[size_t(c)]; }
};

inline ::testing::AssertionResult Near(const Pixel& got, const Pixel& want, int tolerance = 2, bool alpha = false) {
    for (int c = 0; c < (alpha ? 4 : 3); ++c)
        if (std::abs(got[size_t(c)] - want[size_t(c)]) > tolerance)
            return ::testing::AssertionFailure() << "got (" << got[0] << ", " << got[1] << ", " << got[2] << ", "
                                                 << got[3] << ") want (" << want[0] << ", " << want[1] << ", "
                                                 << want[2] << ", " << want[3] << ")";
    return ::testing::AssertionSuccess();
}

class RenderTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        if (HasFatalFailure()) return;
        root = PL::GetEditorAppRoot(true);
        SetDesign(m_stageW, m_stageH, PL::ScreenSettings::kBottomLeft);
        gpu::Init init;
        init.width = m_stageW;
        init.height = m_stageH;
        Engine_installRenderCallbacks();
        ASSERT_TRUE(rs().Init(init));
        root->device->SetWindowSize(PL::Vec2(float(m_stageW), float(m_stageH)));
        PL::RenderSystem_Linux::OnCameraZoom(1.0f);
        PL::RenderSystem_Linux::OnCameraOffset(0.0f, 0.0f);
    }
    void TearDown() override {
        rs().Shutdown();
        root = PL::Handle<PL::AppRoot>();
        PL::UnregisterAppRoot(0);
        GpuTest::TearDown();
    }

    static PL::RenderSystem_Linux& rs() { return PL::RenderSystem_Linux::Get(); }

    void SetDesign(int32_t w, int32_t h, int32_t origin, int32_t resize = PL::ScreenSettings::kPreserveAspect) {
        root->project->screenWidth = w;
        root->project->screenHeight = h;
        root->project->originLocation = origin;
        root->project->resizeBehaviour = resize;
    }
    void SetStage(uint32_t w, uint32_t h) {
        root->device->SetWindowSize(PL::Vec2(float(w), float(h)));
        rs().Resize(w, h);
    }

    // A w x h quad centred on the item's origin; returns its first vertex.
    int32_t Quad(float w, float h, float u0 = 0.0f, float v0 = 0.0f, float u1 = 1.0f, float v1 = 1.0f) {
        const int32_t first = int32_t(m_vertices.size());
        const float hw = w * 0.5f, hh = h * 0.5f;
        // Texture v runs down the image: v0 at the top edge.
        const PL::RenderVertex a{-hw, -hh, u0, v1, 1, 1, 1, 1}, b{-hw, hh, u0, v0, 1, 1, 1, 1},
            c{hw, hh, u1, v0, 1, 1, 1, 1}, d{hw, -hh, u1, v1, 1, 1, 1, 1};
        for (const PL::RenderVertex& v : {a, b, c, a, c, d}) m_vertices.push_back(v);
        PL::RenderSystem_Linux::OnUploadVertices(m_vertices.data(), int32_t(m_vertices.size() * sizeof(PL::RenderVertex)));
        return first;
    }

    // Rows top to bottom.
    static int32_t Texture(int32_t w, int32_t h, int32_t channels, const std::vector<uint8_t>& pixels,
                           bool hasMips = false) {
        return PL::RenderSystem_Linux::OnCreateTexture(pixels.data(), w, h, channels, hasMips);
    }
    static int32_t SolidTexture(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255, int32_t side = 4) {
        std::vector<uint8_t> px;
        for (int i = 0; i < side * side; ++i) px.insert(px.end(), {r, g, b, a});
        return Texture(side, side, 4, px);
    }

    static PL::DrawItem Sprite(int32_t first, int32_t texture, float x, float y, std::array<float, 4> tint = {1, 1, 1, 1},
                               int32_t blendMode = 1, int32_t sortKey = 0) {
        PL::DrawItem item{};
        item.firstVertex = first;
        item.vertexCount = 6;
        item.textureId = texture;
        item.position[0] = x;
        item.position[1] = y;
        item.scale[0] = 1.0f;
        item.scale[1] = 1.0f;
        item.sortKey = sortKey;
        for (int i = 0; i < 4; ++i) item.tint[i] = tint[size_t(i)];
        item.uvOffsetScale[2] = 1.0f;
        item.uvOffsetScale[3] = 1.0f;
        item.blendMode = blendMode;
        return item;
    }
    static PL::DrawItem Effect(int32_t type, std::array<float, 4> words, float scaleX = 1.0f, float scaleY = 1.0f) {
        PL::DrawItem item{};
        item.firstVertex = type;
        item.vertexCount = 1;
        item.scale[0] = scaleX;
        item.scale[1] = scaleY;
        for (int i = 0; i < 4; ++i) item.uvOffsetScale[i] = words[size_t(i)];
        item.tint[3] = 1.0f;
        item.blendMode = 1;
        return item;
    }

    // One whole frame; the stage as it stands at the frame's end.
    StageImage Frame(const std::vector<PL::DrawItem>& items, bool playing = false,
                     std::vector<gpu::test::RecordedView>* recorded = nullptr) {
        rs().BeginFrame(playing);
        if (!items.empty()) rs().SubmitDrawList(items.data(), int32_t(items.size()));
        if (m_flushContext) root->renderContext->Flush();
        StageImage img;
        // The stage is RGB8 and reads back as three bytes a pixel.
        std::vector<uint8_t> rgb;
        gpu::FrameBufferHandle fb = rs().GetStageFrameBuffer();
        if (gpu::isValid(fb)) {
            rgb.assign(size_t(m_stageW) * m_stageH * 3, 0);
            gpu::readTexture(gpu::getTexture(fb), rgb.data());
        }
        if (recorded) *recorded = gpu::test::recordedFrame();
        rs().EndFrame();
        if (!rgb.empty()) {
            img.width = m_stageW;
            img.height = m_stageH;
            img.rgba.reserve(size_t(m_stageW) * m_stageH * 4);
            for (size_t i = 0; i < rgb.size(); i += 3) img.rgba.insert(img.rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
        }
        return img;
    }

    // A frame whose list comes from the root's draw list, flushed as the
    // scene update flushes it.
    StageImage FrameThroughContext(const std::vector<PL::DrawItem>& items) {
        PL::RenderContext& ctx = *root->renderContext;
        ctx.ClearDrawList();
        for (const PL::DrawItem& item : items) ctx.AddDrawItem(item);
        return FrameFlushing();
    }
    // A frame that flushes the draw list as it stands (a paused editor).
    StageImage FrameFlushing() {
        m_flushContext = true;
        StageImage img = Frame({});
        m_flushContext = false;
        return img;
    }

    // An empty scene made the root's current one, the camera at its start.
    PL::Handle<PL::Scene> OpenEmptyScene() {
        PL::Handle<PL::SceneAsset> asset = PL::NewObject<PL::SceneAsset>(0);
        asset->Decode(nullptr, 0);
        root->sceneManager->SetScene(asset);
        root->cameraManager->ResetPosition();
        root->cameraManager->ResetZoom();
        return root->sceneManager->GetCurrentScene();
    }
    // One update of the scene, whose draw list the render system then draws.
    StageImage DrawScene(PL::Scene& scene) {
        PL::RenderContext::SetSubmitCallback(nullptr);
        scene.Update();
        Engine_installRenderCallbacks();
        return FrameFlushing();
    }

    // A full-stage picture as a sprite: rows top to bottom, RGBA.
    PL::DrawItem Picture(const std::vector<uint8_t>& rgba) {
        const int32_t tex = Texture(int32_t(m_stageW), int32_t(m_stageH), 4, rgba);
        const int32_t q = Quad(float(m_stageW), float(m_stageH));
        return Sprite(q, tex, float(m_stageW) * 0.5f, float(m_stageH) * 0.5f);
    }

    bool m_flushContext = false;
    uint32_t m_stageW = 64, m_stageH = 64;
    PL::Handle<PL::AppRoot> root;
    std::vector<PL::RenderVertex> m_vertices;
};

} // namespace PLTest
