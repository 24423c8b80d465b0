/*
 * Puts one text box on a real stage, renders a frame and reads the pixels at places worked out
 * from the font's own metrics. SetUp sets the stage size and then lets UseRoot add a centred red
 * box to the root's current scene; UsePlayRoot does the same again on a play root. A test sets the
 * text, calls Draw, and looks up world positions in the image with At. The box, font and scene
 * handles belong to the root in use, so TearDown drops them before the roots go.
 */
#pragma once
// Text boxes drawn through the real render system into the stage and read
// back: two full blocks in DejaVu Sans at size 64.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "TextTestSupport.h"
#include "engine/core/StorageInterface.h"
#include "engine/entry/EngineEntry.h"
#include "engine/scene/SceneAsset.h"
#include "engine/text/TextDatabaseManager.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/text/TextProcessor.h"
#include "support/RenderTestUtil.h"

namespace PLTest {

using namespace PL;

constexpr int32_t kBlockSize = 64;
// Decodes to three code points, block, space, block, so block i sits at index 2 * i, which Block
// counts on.
inline const char* const kBlocks = "\xe2\x96\x88 \xe2\x96\x88";
inline const Pixel kRed{255, 0, 0, 255};

class TextPixelTest : public RenderTest {
protected:
    void SetUp() override {
        m_stageW = 320;
        m_stageH = 200;
        RenderTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so without this
        // check UseRoot would run on a root that may not be there.
        if (HasFatalFailure()) return;
        UseRoot(root);
    }
    void TearDown() override {
        box = {};
        owner = {};
        font = {};
        if (scene.IsValid()) {
            for (const Handle<GameObject>& o : added) scene->RemoveObject(o);
        }
        added.clear();
        scene = {};
        // root points at the harness's root here, so it is let go before the harness is destroyed.
        if (play) {
            root = {};
            play.reset();
        }
        RenderTest::TearDown();
    }
    // Moves to a play root stepped at 1/16 s; the render system stays.
    void UsePlayRoot() {
        play = std::make_unique<test::PlayHarness>(0.0625);
        UseRoot(play->root);
    }
    void UseRoot(const Handle<AppRoot>& r) {
        root = r;
        if (!root->sceneManager->GetCurrentScene().IsValid()) {
            Handle<SceneAsset> asset = NewObject<SceneAsset>(root->GetPool());
            asset->Decode(nullptr, 0);
            root->sceneManager->SetScene(asset);
        }
        scene = root->sceneManager->GetCurrentScene();
        // Centre and At both convert through this camera, so it is reset before the owner is
        // placed by Centre.
        root->cameraManager->ResetPosition();
        root->cameraManager->ResetZoom();
        font = LoadFont(*root->assetDatabase, "DejaVuSans.ttf", DejaVuSansPath());
        owner = NewObject<GameObject>(root->GetPool());
        owner->SetLocalPosition(Centre());
        owner->layer = 1;
        scene->AddObject(owner);
        added.push_back(owner);
        box = owner->AddComponent<TextComponent>();
        box->SetFont(font);
        box->SetSize(kBlockSize);
        box->SetBoxSize(260, 120);
        box->textColor = {1, 0, 0, 1};
        box->typeOut = 0;
    }
    // The two blocks, with the atlas built from their characters.
    void ShowBlocks() {
        font->BuildAtlas(kBlockSize, DecodeUtf8(kBlocks));
        box->SetText(kBlocks);
    }
    Vec2 Centre() const { return root->cameraManager->ScreenToWorld({float(m_stageW) / 2, float(m_stageH) / 2}); }
    StageImage Draw() {
        // The submit callback is null while the scene steps; the engine's own callbacks go in just
        // before the flush whose image is returned.
        RenderContext::SetSubmitCallback(nullptr);
        if (play) {
            play->Frame();
        } else {
            scene->Update();
        }
        Engine_installRenderCallbacks();
        return FrameFlushing();
    }
    Pixel At(const StageImage& img, Vec2 world) const {
        const Vec2 s = root->cameraManager->WorldToScreen(world);
        // Pixel n has its centre at n + 0.5, hence the half taken off, and image rows run down
        // while screen y runs up. On the 320 by 200 stage, screen y 150 becomes 200 - 150 - 0.5 =
        // 49.5 and rounds to row 50. The point must lie on the stage, as a negative result would
        // wrap in the cast.
        return img.At(uint32_t(std::lround(s.x - 0.5f)), uint32_t(std::lround(float(m_stageH) - s.y - 0.5f)));
    }
    // World-space corners of the i-th glyph of the first line, from the
    // page origin and the font's own quads.
    GlyphQuad Block(int index) const {
        const float halfW = box->boxWidth * 0.5f - box->padding;
        const float halfH = box->boxHeight * 0.5f - box->padding;
        const Vec2 origin = GetPageOrigin(*box, 0, halfW, halfH);
        const std::vector<uint32_t> codes = DecodeUtf8(kBlocks);
        float x = origin.x, y = origin.y;
        // The second block lies two advances along, its neighbour's and the space's, so index may
        // be 0 or 1.
        for (size_t k = 0; k < size_t(index) * 2; ++k) x += font->GetKernedAdvance(kBlockSize, codes[k], codes[k + 1]);
        GlyphQuad q;
        font->GetGlyphQuad(kBlockSize, codes[size_t(index) * 2], q, x, y);
        const Vec2 at = owner->GetWorldPosition();
        q.ax += at.x;
        q.bx += at.x;
        q.ay += at.y;
        q.by += at.y;
        return q;
    }
    // Red pixels in the lower half of the cap height under each glyph the
    // box shows, whose spans come from the font's advances alone.
    std::vector<int> InkPerGlyph(const StageImage& img) const {
        std::vector<int> ink;
        const Vec2 origin =
            GetPageOrigin(*box, 0, box->boxWidth * 0.5f, box->boxHeight * 0.5f) + owner->GetWorldPosition();
        const float cap = font->GetCapHeight(kBlockSize);
        float x = origin.x;
        for (size_t i = 0; i < box->codes.size(); ++i) {
            const int32_t c = box->codes[i];
            // Negative codes carry style, not a character: they take no width and get no entry in
            // the result.
            if (c < 0) continue;
            const float advance = font->GetKernedAdvance(kBlockSize, uint32_t(c), TextKerningPartner(box->codes, i));
            int count = 0;
            for (float px = x + 1; px < x + advance - 1; px += 1.0f)
                for (float py = origin.y + 2; py < origin.y + cap * 0.45f; py += 1.0f)
                    if (Near(At(img, {px, py}), kRed, 60)) ++count;
            ink.push_back(count);
            x += advance;
        }
        return ink;
    }
    static Vec2 Mid(const GlyphQuad& q) { return {(q.ax + q.bx) * 0.5f, (q.ay + q.by) * 0.5f}; }

    std::unique_ptr<test::PlayHarness> play;
    Handle<Scene> scene;
    Handle<FontAsset> font;
    Handle<GameObject> owner;
    Handle<TextComponent> box;
    std::vector<Handle<GameObject>> added;
};

} // namespace PLTest
