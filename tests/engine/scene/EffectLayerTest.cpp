/*
 * Checks the draw items that render effect components submit, and how those components are stored
 * and edited. An effect layer has no mesh: its item carries the negated effect number as
 * firstVertex and its settings in the four uvOffsetScale words, with some effects also using the
 * scale. The tests place a component on an object in a stepped world, run a frame and read the
 * submitted items back. The others cover the shared noise clock, the chunk form in an archive and
 * the colour field.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/TimeManager.h"
#include "engine/core/TimeSource.h"
#include "engine/media/RenderContext.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RenderEffectComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "SteppedWorld.h"

namespace PL {
namespace {

constexpr auto Const = &ValueField::Constant;

class EffectLayerTest : public ::testing::Test, protected SteppedWorld {
protected:
    void SetUp() override { Start(false); }
    void TearDown() override { Stop(); }
    // Puts an effect on a new object in the scene. The position and the uneven scale are distinct
    // values, so a mixed-up axis or a scale replaced by an effect shows in the item. The object is
    // kept in objects so that a test can switch it off later.
    Handle<RenderEffectComponent> Layer(int32_t effect, int32_t layer) {
        Handle<GameObject> o = NewObject<GameObject>(0);
        o->layer = layer;
        o->SetLocalPosition({10.0f, 20.0f});
        o->SetLocalScale({2.0f, 3.0f});
        scene->AddObject(o);
        Handle<RenderEffectComponent> c = o->AddComponent<RenderEffectComponent>();
        c->effect = effect;
        objects.push_back(o);
        return c;
    }
    // Steps the world by dt and keeps only items with a negative firstVertex, which sets effects
    // apart from items that draw real vertices.
    std::vector<DrawItem> Frame(double dt = 0.1) {
        Step(dt);
        std::vector<DrawItem> effects;
        for (const DrawItem& i : SubmittedItems())
            if (i.firstVertex < 0) effects.push_back(i);
        return effects;
    }
    std::vector<Handle<GameObject>> objects;
};

} // namespace

TEST_F(EffectLayerTest, EachEffectGivesItsWords) {
    struct Case {
        int32_t effect;
        void (*set)(RenderEffectComponent& c);
        float words[4];
        float scale[2]; // the object's world scale unless the effect uses it
    };
    // Words an effect does not use read 0, 0, 1, 1, as effects 6 and 7 show. Effect 8 takes its
    // offsets as percentages and sends them twice, the second time negated: 10 and -20 become 0.1,
    // -0.2, -0.1 and 0.2.
    const Case cases[] = {
        {1, [](RenderEffectComponent& c) { c.intensity = Const(2.5), c.threshold = Const(0.25); }, {2.5f, 0.25f, 1, 1}, {2, 3}},
        {2, [](RenderEffectComponent& c) { c.amount = Const(7.0); }, {7, 0, 1, 1}, {2, 3}},
        {3,
         [](RenderEffectComponent& c) {
             // The fourth word is the noise clock. The long delay keeps it at its start value of 0
             // for this frame.
             c.alphaAmount = Const(0.75), c.blackAndWhite = 1, c.blending = 4, c.delay = Const(100.0);
         },
         {0.75f, 1, 4, 0}, {2, 3}},
        {4,
         [](RenderEffectComponent& c) {
             // Five settings do not fit beside the fixed fourth word, so brightness and contrast
             // travel in the scale in place of the object's own.
             c.hue = Const(0.1), c.saturation = Const(-0.2), c.value = Const(0.3), c.brightness = Const(0.4),
             c.contrast = Const(1.5);
         },
         {0.1f, -0.2f, 0.3f, 1}, {0.4f, 1.5f}},
        {5,
         [](RenderEffectComponent& c) {
             c.desaturateSaturation = Const(0.6), c.applyThreshold = 1, c.desaturateThreshold = Const(0.7);
         },
         {0.6f, 1, 0.7f, 1}, {2, 3}},
        {6, [](RenderEffectComponent&) {}, {0, 0, 1, 1}, {2, 3}},
        {7, [](RenderEffectComponent&) {}, {0, 0, 1, 1}, {2, 3}},
        {8, [](RenderEffectComponent& c) { c.horizontalOffset = Const(10.0), c.verticalOffset = Const(-20.0); },
         {0.1f, -0.2f, -0.1f, 0.2f}, {2, 3}},
        {9,
         [](RenderEffectComponent& c) {
             // The vignette switch takes the fourth word, and the distortion and scan line
             // switches replace the scale, hence 1 and 0.
             c.noiseBoost = Const(3.0), c.trackingError = Const(4.0), c.vignetteFlicker = Const(0.5), c.vignette = 1,
             c.screenDistortion = 1, c.scanLines = 0;
         },
         {3, 4, 0.5f, 1}, {1, 0}},
        {10, [](RenderEffectComponent& c) { c.granularity = Const(8.0); }, {8, 0, 1, 1}, {2, 3}},
        {11,
         [](RenderEffectComponent& c) {
             c.waveStrength = Const(0.02), c.waveFrequency = Const(32.0), c.waveSpeed = Const(0.25);
         },
         {0.02f, 32, 0.25f, 1}, {2, 3}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.effect);
        // The object's layer becomes the item's sort key; adding 40 keeps it from matching the
        // effect number by chance.
        Handle<RenderEffectComponent> c = Layer(k.effect, 40 + k.effect);
        k.set(*c);
        std::vector<DrawItem> items = Frame();
        ASSERT_EQ(items.size(), 1u);
        const DrawItem& i = items[0];
        EXPECT_EQ(i.firstVertex, -k.effect);
        EXPECT_EQ(i.vertexCount, 1);
        EXPECT_EQ(i.textureId, 0);
        EXPECT_EQ(i.sortKey, 40 + k.effect);
        for (int w = 0; w < 4; ++w) EXPECT_NEAR(i.uvOffsetScale[w], k.words[w], 1e-6) << "word " << w + 1;
        EXPECT_NEAR(i.scale[0], k.scale[0], 1e-6);
        EXPECT_NEAR(i.scale[1], k.scale[1], 1e-6);
        EXPECT_EQ(i.position[0], 10.0f);
        EXPECT_EQ(i.position[1], 20.0f);
        EXPECT_EQ(i.tint[3], 1.0f);
        EXPECT_EQ(i.blendMode, 1);
        EXPECT_EQ(i.masked + i.ignoreCameraZoom + i.ignoreCameraOffset, 0);
        // Switched off so that the next case again finds a single item; once all are off, the
        // frame must hold none.
        objects.back()->enabled = 0;
    }
    EXPECT_TRUE(Frame().empty());
    // Effect 0 submits nothing even though its object is enabled.
    Layer(0, 3);
    EXPECT_TRUE(Frame().empty());
}

TEST_F(EffectLayerTest, NoiseClockStepsAtMostOncePerDelayAndIsShared) {
    Handle<RenderEffectComponent> a = Layer(3, 1);
    Handle<RenderEffectComponent> b = Layer(3, 2);
    a->delay = Const(0.5);
    b->delay = Const(0.5);
    // Distinct clock values seen. Two seconds with a delay of 0.5 allow four changes, so at most
    // five values. If each of the two layers advanced the clock for itself, there could be more.
    std::set<float> seen;
    for (int i = 0; i < 20; ++i) { // two seconds of game time
        std::vector<DrawItem> items = Frame(0.1);
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0].uvOffsetScale[3], items[1].uvOffsetScale[3]);
        seen.insert(items[0].uvOffsetScale[3]);
    }
    EXPECT_GE(seen.size(), 3u);
    EXPECT_LE(seen.size(), 5u); // the start value and at most two changes a second
    // Paused: game time stands, so does the clock.
    const float held = Frame(0.0)[0].uvOffsetScale[3];
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Frame(0.0)[0].uvOffsetScale[3], held);
}

TEST_F(EffectLayerTest, ChunkFormAndOddFiles) {
    Handle<RenderEffectComponent> c = Layer(4, 5);
    c->brightness = Const(0.3);
    c->contrast = Const(2.0);
    c->blending = 3;
    c->scanLines = 0;
    Handle<Archive> a = NewObject<Archive>(0);
    const int32_t group = c->Write(a, -1, 0);
    ASSERT_EQ(a->GetChunkSize(group), 1u);
    ASSERT_EQ(a->GetChildCount(group), 28);
    double stored = 0;
    // The number starts at byte 8 of a value chunk and is copied out, as chunk data need not be
    // aligned for a double. Brightness is stored under 'RNCC' and contrast under 'RNCB', and
    // reading has to use the same pairing.
    std::memcpy(&stored, a->GetChunkData(a->FindChild(FourCC("RNCC"), group)) + 8, 8);
    EXPECT_EQ(stored, 0.3);
    std::memcpy(&stored, a->GetChunkData(a->FindChild(FourCC("RNCB"), group)) + 8, 8);
    EXPECT_EQ(stored, 2.0);
    Handle<RenderEffectComponent> back(static_cast<RenderEffectComponent*>(CreateObject(FourCC("REFT"), 0)));
    back->Read(a, group);
    EXPECT_EQ(back->effect, 4);
    EXPECT_EQ(back->brightness.Evaluate(0), 0.3);
    EXPECT_EQ(back->contrast.Evaluate(0), 2.0);
    EXPECT_EQ(back->blending, 3);
    EXPECT_EQ(back->scanLines, 0);

    // No 'RNBT': Alpha. An unknown effect: None. A 48-byte value chunk: its
    // first 16 bytes; a shorter one: missing.
    Handle<Archive> odd = NewObject<Archive>(0);
    const int32_t top = odd->AddChunk(FourCC("REFT"), -1, "\0", 1, true);
    const int32_t unknown = 12;
    odd->AddChunk(FourCC("REFT"), top, &unknown, 4, true);
    // Holds 7.0 at byte 8 and filler from byte 16 on, so reading past the first 16 bytes would
    // disturb the result.
    uint8_t wide[48] = {};
    const double seven = 7.0;
    std::memcpy(wide + 8, &seven, 8);
    std::memset(wide + 16, 0xAB, 32);
    odd->AddChunk(FourCC("RINT"), top, wide, 48, true);
    odd->AddChunk(FourCC("RBLR"), top, wide, 12, true);
    // The component still holds the values of the first read. Contrast was 2.0 and blending 3, so
    // this also shows that Read puts fields without a chunk back to their defaults and does not
    // leave them alone.
    back->Read(odd, top);
    EXPECT_EQ(back->effect, 0);
    EXPECT_EQ(back->blending, 1);
    EXPECT_EQ(back->intensity.Evaluate(0), 7.0);
    EXPECT_EQ(back->amount.Evaluate(0), 0.0);
    EXPECT_EQ(back->contrast.Evaluate(0), 0.0);
}

TEST_F(EffectLayerTest, ColorFieldSetsHueSaturationValueWhenChanged) {
    Handle<RenderEffectComponent> c = Layer(4, 1);
    // The array belongs to the caller and is freed below with the descriptor that describes it.
    // Entry 8 is the colour, whose first three channels stand for hue, saturation and value.
    FieldValue* v = c->GetFields(true);
    EXPECT_EQ(v[8].value.color[0], 0.0f);
    v[8].value.color[0] = 0.5f;
    v[8].value.color[1] = 0.25f;
    v[8].value.color[2] = -0.5f;
    // Marks the entry as edited, so that SetFields applies it.
    v[8].changed = 1;
    ASSERT_TRUE(c->SetFields(v));
    FreeFieldValues(v, c->GetDescriptor());
    // The chosen numbers are exact in both float and double, so they can be compared without a
    // tolerance. The negative value must come through unclamped.
    EXPECT_EQ(c->hue.Evaluate(0), 0.5);
    EXPECT_EQ(c->saturation.Evaluate(0), 0.25);
    EXPECT_EQ(c->value.Evaluate(0), -0.5);
}

} // namespace PL
