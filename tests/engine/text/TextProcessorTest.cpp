// The text processor's pass, checked on the draw items and vertices it hands
// to the platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "TextTestSupport.h"
#include "engine/core/GameObjectReference.h"
#include "engine/core/TimeManager.h"
#include "engine/media/RenderContext.h"
#include "engine/sound/SoundManager.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/ObjectClock.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/text/TextProcessor.h"
#include "engine/variables/VariableDatabase.h"
#include "support/SoundTestUtil.h"

using namespace PL;
using namespace PLTest;

namespace {

// The last submit's contents, kept as globals because the callback is a plain function that cannot
// reach the fixture.
std::vector<DrawItem> g_items;
std::vector<RenderVertex> g_vertices;

void CaptureSubmit(const DrawItem* items, int32_t count, const RenderVertex* vertices, int32_t vertexBytes) {
    // Copied, not pointed to, so that tests can look at them after the frame; assign also drops
    // the previous frame's items.
    g_items.assign(items, items + count);
    g_vertices.assign(vertices, vertices + static_cast<size_t>(vertexBytes) / sizeof(RenderVertex));
}

// Hands out 1, 2, 3 and so on without looking at the pixels. The counter lives as long as the
// process, so two textures never share an id and an id tells which image an item draws.
int32_t FakeTexture(const uint8_t*, int32_t, int32_t, int32_t, bool) {
    static int32_t next = 1;
    return next++;
}

constexpr int32_t kSize = 20;

// Runs the text pass with the platform's submit and texture callbacks replaced, so the tests see
// exact vertices and items instead of pixels. Frames run on a play root, where text types out,
// unless a test calls UseEditorRoot first. ItemOf tells what is drawn in the last frame, MeshOf
// what was built for the box, and the two differ while a page is still typing.
class TextProcessorTest : public TextPlayTest {
protected:
    void SetUp() override {
        TextPlayTest::SetUp();
        RenderContext::SetSubmitCallback(&CaptureSubmit);
        RenderContext::SetCreateTextureCallback(&FakeTexture);
        // The captures outlive a test, so they are emptied here lest an item from the test before
        // be found.
        g_items.clear();
        g_vertices.clear();
    }
    void TearDown() override {
        RenderContext::SetSubmitCallback(nullptr);
        RenderContext::SetCreateTextureCallback(nullptr);
        TextPlayTest::TearDown();
    }
    // A text box whose atlas holds the text's characters.
    Handle<TextComponent> Ready(const std::string& text, float width = 400, float height = 200,
                                const Handle<FontAsset>& font = {}) {
        const Handle<FontAsset>& f = font.IsValid() ? font : mono;
        Handle<TextComponent> box = Box(f, kSize, width, height);
        // The raw text is decoded, tags and all, so characters added after a tag reach the atlas
        // too. Tests with variables use this to get digits in.
        std::vector<uint32_t> chars = DecodeUtf8(text);
        // With an empty text the list still holds one character.
        chars.push_back('M');
        f->BuildAtlas(kSize, chars);
        box->SetText(text);
        return box;
    }
    // The captured item drawing this box's range, or null.
    const DrawItem* ItemOf(const TextComponent& box) const {
        // A box without a mesh has start -1, which the check on first below keeps from matching.
        // The pointer returned is into g_items and holds until the next submit.
        const int32_t first = root->renderContext->GetMeshStart(box.GetId());
        for (const DrawItem& item : g_items)
            if (item.firstVertex == first && first >= 0) return &item;
        return nullptr;
    }
    std::vector<RenderVertex> MeshOf(const TextComponent& box) const {
        // Reads the render context's own buffer, so the result is the whole built page, including
        // glyphs the typewriter has not reached yet.
        const int32_t first = root->renderContext->GetMeshStart(box.GetId());
        const int32_t count = root->renderContext->GetMeshCount(box.GetId());
        if (first < 0) return {};
        const std::vector<RenderVertex>& all = root->renderContext->GetVertices();
        return std::vector<RenderVertex>(all.begin() + first, all.begin() + first + count);
    }
    TextProcessor& Processor() const {
        // The cast rests on the name compared here; when no processor in the phase has it, the
        // throw fails the test instead of handing back a wrong reference.
        for (const Handle<ComponentProcessor>& p : *scene->GetPhaseProcessors(4))
            if (std::string(p->GetName()) == "TextProcessor") return static_cast<TextProcessor&>(*p.Get());
        throw std::runtime_error("no text processor");
    }
    Handle<SoundAsset> Sound() {
        Handle<SoundAsset> a = NewObject<SoundAsset>(pool);
        const std::vector<uint8_t> bytes = MakeWav16(48000, 1, 0.5, Tone(440, 48000, 0.5f));
        // The vector ends with this function, so the asset is given a buffer of its own from
        // AllocBytes.
        uint8_t* copy = AllocBytes(bytes.size());
        std::memcpy(copy, bytes.data(), bytes.size());
        a->Decode(copy, static_cast<uint32_t>(bytes.size()));
        return a;
    }
};

} // namespace

TEST_F(TextProcessorTest, TheFirstPassBuildsEveryMesh) {
    std::vector<Handle<TextComponent>> boxes = {Ready("one"), Ready("two"), Ready("three")};
    Frame();
    for (const Handle<TextComponent>& box : boxes) {
        EXPECT_GE(root->renderContext->GetMeshStart(box->GetId()), 0);
        EXPECT_FALSE(box->IsTextChanged());
    }
    // Three boxes share one font at one size, so the pass lists a single atlas for them.
    EXPECT_EQ(Processor().builtAtlases.size(), 1u);
    // Nothing changed: the next pass builds nothing.
    const int32_t stamp = boxes[0]->processedFrame;
    Frame();
    EXPECT_EQ(boxes[0]->processedFrame, stamp);
    EXPECT_TRUE(Processor().builtAtlases.empty());
}

TEST_F(TextProcessorTest, EveryGlyphHasItsQuads) {
    // The editor draws a page whole, so the item's count can be compared with the full mesh from
    // the first frame.
    UseEditorRoot();
    struct Case {
        std::string text;
        bool shadow;
        bool outline;
        int32_t glyphs;
        int32_t bold;
    };
    const Case cases[] = {
        {"abc", false, false, 3, 0}, {"a b", true, false, 2, 0},      {"ab\ncd", false, true, 4, 0},
        {"a<b>bc", true, true, 3, 2}, {"<b>a</b> b", false, false, 2, 1},
    };
    for (const Case& k : cases) {
        Handle<TextComponent> box = Ready(k.text);
        box->dropShadow = k.shadow ? 1 : 0;
        box->outline = k.outline ? 1 : 0;
        Frame();
        // A glyph has one quad, one more for a shadow and four for an outline, at six vertices a
        // quad; bold adds four quads, 24 vertices, whatever the other effects. For "a<b>bc" with
        // both effects that is 3 * 6 * 6 + 2 * 24 = 156. Spaces and line breaks have no quads, so
        // "a b" counts two glyphs.
        const int32_t q = 1 + (k.shadow ? 1 : 0) + (k.outline ? 4 : 0);
        EXPECT_EQ(root->renderContext->GetMeshCount(box->GetId()), k.glyphs * q * 6 + k.bold * 24) << k.text;
        const DrawItem* item = ItemOf(*box);
        ASSERT_NE(item, nullptr) << k.text;
        EXPECT_EQ(item->vertexCount, k.glyphs * q * 6 + k.bold * 24) << k.text;
    }
}

TEST_F(TextProcessorTest, RevealedGlyphsDrawTheirShadowAndOutline) {
    Handle<TextComponent> box = Ready("abcd");
    box->dropShadow = 1;
    box->outline = 1;
    // Even without a delay the typewriter reveals one glyph a frame, so frame k draws k glyphs of
    // 6 quads, or k * 36 vertices.
    box->keystrokeDelay = ValueField::Constant(0.0);
    for (int k = 1; k <= 4; ++k) {
        Frame();
        const DrawItem* item = ItemOf(*box);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->vertexCount, k * 36);
    }
    // Bold glyphs carry four more quads each.
    Handle<TextComponent> bold = Ready("<b>ab");
    bold->keystrokeDelay = ValueField::Constant(0.0);
    Frame();
    // One glyph is out after one frame: its own quad and the four bold copies. Both letters would
    // make 60.
    EXPECT_EQ(ItemOf(*bold)->vertexCount, 6 + 24);
}

// Checks the nine placements twice: GetPageOrigin against formulas written out here, then the
// built vertices against the font's quad at that origin.
TEST_F(TextProcessorTest, TheFirstGlyphStartsAtThePageOrigin) {
    UseEditorRoot();
    for (int32_t justification = 0; justification < 3; ++justification) {
        for (int32_t alignment = 0; alignment < 3; ++alignment) {
            Handle<TextComponent> box = Ready("ab\nc", 300, 200);
            box->padding = 10;
            box->justification = justification;
            box->alignment = alignment;
            box->StampTextChanged();
            Frame();
            // Half the 300 by 200 box less the padding of 10, so the text area reaches from -140
            // to 140 across and from -90 to 90 up.
            const float halfW = 150 - 10, halfH = 100 - 10;
            const TextLine first = box->pageLines[0][0];
            const float pageHeight = static_cast<float>(box->pageHeights[0]);
            const float x0[] = {-halfW, -0.5f * first.width, halfW - first.width};
            // y grows upwards and the origin is the first line's baseline, one line height below
            // the top of the page. In the last case the page's top is at pageHeight - halfH, which
            // puts its bottom edge at -halfH.
            const float y0[] = {halfH - first.height, pageHeight * 0.5f - first.height,
                                pageHeight - halfH - first.height};
            const Vec2 origin = GetPageOrigin(*box, 0, halfW, halfH);
            EXPECT_FLOAT_EQ(origin.x, x0[justification]);
            EXPECT_FLOAT_EQ(origin.y, y0[alignment]);
            GlyphQuad g;
            float penX = origin.x, penY = origin.y;
            ASSERT_TRUE(mono->GetGlyphQuad(kSize, 'a', g, penX, penY));
            const std::vector<RenderVertex> mesh = MeshOf(*box);
            ASSERT_FALSE(mesh.empty());
            EXPECT_FLOAT_EQ(mesh[0].x, g.ax) << justification << " " << alignment;
            EXPECT_FLOAT_EQ(mesh[0].y, g.ay) << justification << " " << alignment;
            // The second line starts at its own place, one line lower.
            const float w1 = box->pageLines[0][1].width;
            // Justification works on each line's own width, so a shorter second line starts
            // elsewhere than the first unless the text is left justified.
            const float x1[] = {-halfW, -0.5f * w1, halfW - w1};
            penX = x1[justification];
            penY = origin.y - box->pageLineOffsets[0][1];
            ASSERT_TRUE(mono->GetGlyphQuad(kSize, 'c', g, penX, penY));
            // The letters a and b take six vertices each and the line break none, so c begins at
            // vertex 12.
            EXPECT_FLOAT_EQ(mesh[12].x, g.ax);
            EXPECT_FLOAT_EQ(mesh[12].y, g.ay);
        }
    }
}

// Checks the two styles at twice the base size, which shows that the lean and the bold offset grow
// with the style's size.
TEST_F(TextProcessorTest, ItalicLeansAndBoldCopiesAreOffset) {
    UseEditorRoot();
    Handle<TextComponent> italic = Ready("<size=2><i>M");
    Handle<TextComponent> bold = Ready("<size=2><b>M");
    Frame();
    const std::vector<RenderVertex> leaning = MeshOf(*italic);
    ASSERT_EQ(leaning.size(), 6u);
    // BL, TL, TR: the top edge moves right by 0.1 x size x style size.
    EXPECT_NEAR(leaning[1].x - leaning[0].x, 0.1f * kSize * 2, 1e-4);
    // Vertex 5 is the bottom right corner, so this is the same lean on the right side: 0.1 * 20 *
    // 2 = 4.
    EXPECT_NEAR(leaning[2].x - leaning[5].x, 0.1f * kSize * 2, 1e-4);
    const std::vector<RenderVertex> heavy = MeshOf(*bold);
    ASSERT_EQ(heavy.size(), 30u);
    const float d = 0.014f * kSize * 2;
    // The four copies come first and the glyph itself last, at vertex 24, so it is drawn over
    // them.
    const RenderVertex& glyph = heavy[24];
    // The copies go left, down, right and up, each by 0.014 * 20 * 2 = 0.56.
    const float dx[] = {-d, 0, d, 0};
    const float dy[] = {0, -d, 0, d};
    for (int copy = 0; copy < 4; ++copy) {
        EXPECT_NEAR(heavy[static_cast<size_t>(copy * 6)].x, glyph.x + dx[copy], 1e-4) << copy;
        EXPECT_NEAR(heavy[static_cast<size_t>(copy * 6)].y, glyph.y + dy[copy], 1e-4) << copy;
    }
}

TEST_F(TextProcessorTest, TheEditorDrawsTheWholePageAtOnce) {
    UseEditorRoot();
    Handle<TextComponent> box = Ready("abc");
    // Fade-in, key sound and cursor are all set up here, and the checks below show that the editor
    // runs none of them: alpha is 1 at once, no sound starts and the cursor keeps its state.
    box->fadeIn = 1;
    box->keySound = Sound();
    Handle<GameObject> cursor = AddObject();
    cursor->enabled = 0;
    box->cursorObject->SetValue(cursor->GetUniqueId());
    // An editor root may have no sound manager, so the sound check is made only where there is
    // one.
    const uint64_t serial = root->soundManager.IsValid() ? root->soundManager->GetLastSerial() : 0;
    Frame();
    const DrawItem* item = ItemOf(*box);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->vertexCount, 18);
    for (const RenderVertex& v : MeshOf(*box)) EXPECT_EQ(v.a, 1.0f);
    EXPECT_EQ(box->revealedGlyphs, 0);
    EXPECT_EQ(cursor->enabled, 0);
    if (root->soundManager.IsValid()) {
        EXPECT_EQ(root->soundManager->GetLastSerial(), serial);
    }
    EXPECT_EQ(item->ignoreCameraZoom, 0);
}

TEST_F(TextProcessorTest, ADisabledOwnerDrawsNothingAndHidesItsCursor) {
    Handle<TextComponent> box = Ready("abc");
    // The box's owner is the newest object until AddObject makes the cursor, so it is fetched
    // first.
    Handle<GameObject> owner = objects.back();
    Handle<GameObject> cursor = AddObject();
    box->cursorObject->SetValue(cursor->GetUniqueId());
    Frame();
    const int32_t first = root->renderContext->GetMeshStart(box->GetId());
    ASSERT_GE(first, 0);
    EXPECT_NE(ItemOf(*box), nullptr);
    owner->enabled = 0;
    Frame();
    EXPECT_EQ(ItemOf(*box), nullptr);
    // Disabling drops the draw item but leaves the mesh in its place in the vertex buffer.
    EXPECT_EQ(root->renderContext->GetMeshStart(box->GetId()), first);
    EXPECT_EQ(cursor->enabled, 0);

    // Another box showing the same cursor keeps it.
    cursor->enabled = 1;
    Handle<TextComponent> other = Ready("xyz");
    // The first box still names this cursor while its owner is disabled. Its hiding must not win
    // over a box that is shown.
    other->cursorObject->SetValue(cursor->GetUniqueId());
    other->cursorBlinkDelay = 0;
    Frame();
    EXPECT_EQ(cursor->enabled, 1);
}

// Typed characters are applied one by one: 0x7f deletes the last character, a carriage return
// becomes a line break, and other control characters, tabs and anything outside ASCII are dropped.
// So "x" with "ab", 0x7f and a return goes through "xab" and "xa" to "xa" and a line break.
// Deleting takes a whole character even when it is two or three bytes long, and does nothing on an
// empty text.
TEST_F(TextProcessorTest, TypedTextIsAppended) {
    struct Case {
        std::string start;
        std::string typed;
        std::string result;
    };
    const Case cases[] = {
        {"x", "ab\x7f\r", "xa\n"},
        {"caf\xc3\xa9", "\x7f", "caf"},
        {"\xe2\x96\x88", "\x7f", ""},
        {"", "\x7f\x7f", ""},
        {"a", "\x01\t\xc3\xa9~", "a~"},
    };
    for (const Case& k : cases) {
        Handle<TextComponent> box = Ready(k.start);
        box->allowTextInput = 1;
        root->inputManager->AppendText(k.typed.c_str());
        Frame();
        // Ends the frame's input, so that what was typed here does not reach the next case.
        root->inputManager->EndFrame();
        EXPECT_EQ(box->text, k.result) << k.start << " + " << k.typed;
        EXPECT_TRUE(box->textKey.empty());
        // The box stays in the scene for the later cases, so it must stop taking input.
        box->allowTextInput = 0;
    }
}

TEST_F(TextProcessorTest, EachRevealedGlyphPlaysTheKeySound) {
    Handle<TextComponent> box = Ready("a b");
    box->keySound = Sound();
    box->keySoundLevel = ValueField::Constant(0.5);
    box->keystrokeDelay = ValueField::Constant(0.0);
    SoundManager& sounds = *root->soundManager;
    const uint64_t before = sounds.GetLastSerial();
    Frames(4);
    // Two sounds for "a b", as the space is passed without one; the frames left over after the
    // last glyph add none.
    EXPECT_EQ(sounds.GetLastSerial(), before + 2);
    int32_t voice = -1;
    // Looks for the voice by the last serial handed out, as a test cannot know which voice the
    // manager picked.
    for (int32_t v = 0; v < SoundManager::kVoiceCount; ++v)
        if (sounds.GetVoiceSerial(v) == sounds.GetLastSerial()) voice = v;
    ASSERT_GE(voice, 0);
    EXPECT_DOUBLE_EQ(sounds.GetVoiceVolumeField(voice).Evaluate(pool), 0.5);
}

TEST_F(TextProcessorTest, APageNamingAVoiceOverPlaysItOnChannelOne) {
    TempDir folder;
    // The tag names its file without a folder, so the database's base folder has to be the one the
    // file is written to.
    db->SetBaseFolder(folder.Base().c_str());
    WriteBytes(folder.File("line.wav"), MakeWav16(48000, 1, 0.5, Tone(440, 48000, 0.5f)));
    Handle<TextComponent> box = Ready("<p 'vo=line.wav'>Hello");
    SoundManager& sounds = *root->soundManager;
    Frame();
    // Channel 1 exists only with two channels or more, so the count is asserted before the channel
    // is asked for.
    ASSERT_GE(sounds.GetChannelCount(), 2);
    EXPECT_GE(sounds.GetChannelVoice(1), 0);
}

// A font read again while a page types out (another program replaced its
// file; the game's root hears nothing of it) is laid out anew and drawn from
// an atlas of its new glyphs in the next pass. The page types on from where
// it was, and its voice-over, started already, does not start again.
TEST_F(TextProcessorTest, AFontReadAgainMidPageTypesOnInItsNewGlyphs) {
    TempDir folder;
    db->SetBaseFolder(folder.Base().c_str());
    WriteBytes(folder.File("line.wav"), MakeWav16(48000, 1, 0.5, Tone(440, 48000, 0.5f)));
    const std::string text = "<p 'vo=line.wav'>Hello there";
    // Made with Box rather than Ready, so no atlas is built beforehand and the pass has to make it
    // from the box's own characters.
    Handle<TextComponent> box = Box(sans, kSize, 400, 200);
    box->keystrokeDelay = ValueField::Constant(0.0);
    box->SetText(text);
    SoundManager& sounds = *root->soundManager;
    Frames(3);
    // No key sound is set, so the voice-over is what this box has played. An unchanged serial
    // later means that it was not started again.
    const uint64_t voices = sounds.GetLastSerial();
    const int32_t revealed = box->revealedGlyphs;
    // The reload has to fall in the middle of the page, or the checks for typing on would prove
    // nothing.
    ASSERT_GT(revealed, 0);
    ASSERT_FALSE(box->IsPageRevealed());

    const std::vector<uint8_t> bytes = ReadBytes(DejaVuSansMonoPath());
    uint8_t* copy = AllocBytes(bytes.size());
    std::memcpy(copy, bytes.data(), bytes.size());
    // The same asset takes in another font's bytes, so the box keeps its handle while the metrics
    // and glyphs under it change. The atlas of the old glyphs goes with them.
    sans->Decode(copy, static_cast<uint32_t>(bytes.size()));
    ASSERT_FALSE(sans->HasAtlas(kSize));
    Frame();
    EXPECT_TRUE(sans->HasAtlas(kSize));
    EXPECT_EQ(box->revealedGlyphs, revealed + 1) << "typing on";
    EXPECT_EQ(sounds.GetLastSerial(), voices) << "the voice-over is not started again";

    // Where a box laid out in that font from the start puts its glyphs.
    Handle<TextComponent> fresh = Ready(text, 400, 200, mono);
    Frame();
    // The fresh box has typed one glyph at most, but MeshOf returns whole pages, so the two can be
    // compared vertex by vertex.
    const std::vector<RenderVertex> drawn = MeshOf(*box), expected = MeshOf(*fresh);
    ASSERT_EQ(drawn.size(), expected.size());
    for (size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_FLOAT_EQ(drawn[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(drawn[i].y, expected[i].y) << i;
    }
}

TEST_F(TextProcessorTest, TheCursorFollowsTheLastGlyphAndBlinks) {
    Handle<TextComponent> box = Ready("ab\ncd");
    Handle<GameObject> owner = objects.back();
    owner->SetLocalPosition({100, 50});
    Handle<GameObject> cursor = AddObject();
    box->cursorObject->SetValue(cursor->GetUniqueId());
    box->keystrokeDelay = ValueField::Constant(0.0);
    box->cursorBlinkDelay = 0.25f;
    const float halfW = 200, halfH = 100;
    for (int glyph = 0; glyph < 4; ++glyph) {
        Frame();
        const std::vector<RenderVertex> mesh = MeshOf(*box);
        const size_t end = static_cast<size_t>(glyph + 1) * 6;
        // A quad's second triangle ends in its bottom right corner, so the two vertices before
        // that are opposite corners and their mean is the glyph's centre. The cursor stands one
        // cap width to the right of it; 100 is the owner's x.
        const float x = (mesh[end - 3].x + mesh[end - 2].x) * 0.5f + 100 + mono->GetCapWidth(kSize);
        // Two letters stand on each line, so glyphs 2 and 3 are measured from the second line's
        // offset.
        const size_t line = glyph < 2 ? 0 : 1;
        // The cursor's height is the line's baseline plus half a cap height; 50 is the owner's y.
        const float y = 50 + GetPageOrigin(*box, 0, halfW, halfH).y - box->pageLineOffsets[0][line] +
                        mono->GetCapHeight(kSize) * 0.5f;
        EXPECT_NEAR(cursor->GetWorldPosition().x, x, 1e-3) << glyph;
        EXPECT_NEAR(cursor->GetWorldPosition().y, y, 1e-3) << glyph;
        EXPECT_EQ(cursor->enabled, 1);
    }
    // Revealed: on exactly in the odd quarter seconds of the owner's clock.
    for (int frame = 0; frame < 8; ++frame) {
        Frame();
        // From 0.25 to 0.5 s the quotient floors to 1 and the cursor is on, from 0.5 to 0.75 s it
        // floors to 2 and it is off. The phase hangs on the clock, not on the moment typing ended.
        const bool odd = static_cast<int64_t>(std::floor(GetObjectClockTime(owner) / 0.25)) % 2 != 0;
        EXPECT_EQ(cursor->enabled, odd ? 1 : 0) << frame;
    }
}

TEST_F(TextProcessorTest, TheCursorStaysOnWhileAShortPauseRuns) {
    Handle<TextComponent> box = Ready("ab");
    Handle<GameObject> cursor = AddObject();
    box->cursorObject->SetValue(cursor->GetUniqueId());
    // At this delay a blinking cursor would change with each 1/16 s step, so one that is still on
    // after the frames below shows that half a second between keys does not count as waiting.
    box->cursorBlinkDelay = 0.0625f;
    box->keystrokeDelay = ValueField::Constant(0.5);
    Frames(3);
    EXPECT_EQ(cursor->enabled, 1);
    // A pause of a second or more blinks while it waits.
    Handle<TextComponent> slow = Ready("a<wait=1>bc");
    slow->cursorObject->SetValue(cursor->GetUniqueId());
    slow->cursorBlinkDelay = 0.0625f;
    // The first box lets go of the cursor, so what is recorded below is the waiting box's doing.
    box->cursorObject->SetValue(0);
    std::vector<int> seen;
    for (int frame = 0; frame < 4; ++frame) {
        Frame();
        seen.push_back(cursor->enabled);
    }
    EXPECT_NE(std::count(seen.begin(), seen.end(), 0), 0);
}

TEST_F(TextProcessorTest, FadeInRaisesAlphaOnlyWithAPositiveSpeed) {
    for (double speed : {0.0, -1.0, 0.5}) {
        Handle<TextComponent> box = Ready("ab");
        box->typeOut = 0;
        box->fadeIn = 1;
        box->fadeSpeed = ValueField::Constant(speed);
        box->StampTextChanged();
        Frames(4);
        const std::vector<RenderVertex> mesh = MeshOf(*box);
        ASSERT_FALSE(mesh.empty());
        // The speed is the time in seconds to full alpha: four frames of 1/16 s at 0.5 give 0.25 /
        // 0.5 = 0.5. At zero or below there is no division and the text stays at alpha 0.
        const float want = speed > 0 ? std::min(1.0f, 4 * 0.0625f / static_cast<float>(speed)) : 0.0f;
        for (const RenderVertex& v : mesh) EXPECT_NEAR(v.a, want, 1e-5) << speed;
    }
}

TEST_F(TextProcessorTest, TheItemTakesTheObjectsPlaceAndFlags) {
    // Place, scale, rotation, layer and tint reach the item on both roots, but the flags to ignore
    // the camera's zoom and pan take effect in play and read 0 in the editor.
    for (bool editorRoot : {false, true}) {
        // Switching roots comes before Ready, so that the box and its owner are made in the scene
        // that is then drawn.
        if (editorRoot) UseEditorRoot();
        Handle<TextComponent> box = Ready("abc");
        Handle<GameObject> owner = objects.back();
        owner->SetLocalPosition({30, 40});
        owner->SetLocalScale({2, 3});
        owner->SetLocalRotation(90);
        owner->layer = 7;
        owner->flags = GameObject::kFlagIgnoreCameraZoom | GameObject::kFlagIgnoreCameraPan;
        box->tint = {0.5f, 0.25f, 1.0f, 0.75f};
        Frame();
        const DrawItem* item = ItemOf(*box);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->position[0], 30);
        EXPECT_EQ(item->position[1], 40);
        EXPECT_EQ(item->scale[1], 3);
        EXPECT_FLOAT_EQ(item->rotation, 90);
        EXPECT_EQ(item->sortKey, 7);
        EXPECT_EQ(item->blendMode, 1);
        EXPECT_EQ(item->tint[1], 0.25f);
        EXPECT_EQ(item->tint[3], 0.75f);
        EXPECT_EQ(item->uvOffsetScale[2], 1.0f);
        EXPECT_EQ(item->ignoreCameraZoom, editorRoot ? 0 : 1);
        EXPECT_EQ(item->ignoreCameraOffset, editorRoot ? 0 : 1);
        EXPECT_EQ(item->textureId, root->renderContext->GetTexture(mono->GetAtlasImage(kSize)));
    }
}

TEST_F(TextProcessorTest, BoundsAndBoxFollowEachOther) {
    Handle<TextComponent> box = Ready("abc", 200, 100);
    Handle<GameObject> owner = objects.back();
    Frame();
    ASSERT_EQ(owner->boundsPoints.size(), 4u);
    // Point 2 is the top right corner, so a 200 by 100 box around the owner's origin gives (100,
    // 50).
    EXPECT_EQ(owner->boundsPoints[2], Vec2(100, 50));
    // The bounds are edited: the box follows.
    owner->SetBoundsPoints({{-150, -60}, {-150, 60}, {150, 60}, {150, -60}});
    Frames(2);
    EXPECT_EQ(box->boxWidth, 300);
    EXPECT_EQ(box->boxHeight, 120);
    EXPECT_EQ(owner->boundsPoints[2], Vec2(150, 60));
    // The box is changed: the bounds follow.
    box->SetBoxSize(80, 40);
    Frames(2);
    EXPECT_EQ(owner->boundsPoints[0], Vec2(-40, -20));
    EXPECT_EQ(box->boxWidth, 80);
}

TEST_F(TextProcessorTest, TintAndOpacityChangeOnlyTheItem) {
    Handle<TextComponent> box = Ready("abc");
    Handle<GameObject> owner = objects.back();
    Handle<RenderImageComponent> image = owner->AddComponent<RenderImageComponent>();
    Frame();
    // The frame the mesh was last built in. It must not move below, as tint and opacity are
    // applied to the draw item and need no new layout.
    const int32_t built = box->processedFrame;
    SetObjectTint(owner, {1.0f, 0.0f, 0.0f, 1.0f});
    SetObjectOpacity(owner, 0.5f);
    Frame();
    const DrawItem* item = ItemOf(*box);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->tint[1], 0.0f);
    // The tint's alpha of 1 times the opacity of 0.5.
    EXPECT_EQ(item->tint[3], 0.5f);
    EXPECT_EQ(box->textColor.g, 1.0f);
    EXPECT_EQ(box->processedFrame, built);
    EXPECT_EQ(image->tint.g, 0.0f);
    EXPECT_EQ(image->opacity, 0.5f);
}

TEST_F(TextProcessorTest, TheDrawCountStaysInItsRangeWhenTheTextShrinks) {
    // Six digits, all bold, so the reveal counts reach 6 and 6 before the text is cut to one
    // glyph.
    scene->variables->SetValue("gold", 999999);
    Handle<TextComponent> box = Ready("<b><var=gold></b>");
    box->typeOut = 0;
    Frames(2);
    EXPECT_EQ(box->revealedGlyphs, 6);
    EXPECT_EQ(box->revealedBoldGlyphs, 6);
    scene->variables->SetValue("gold", 5);
    box->typeOut = 1;
    Frame();
    const int32_t count = root->renderContext->GetMeshCount(box->GetId());
    // One bold glyph: 6 + 24. Reveal counts left from the longer text would ask for 6 * 6 + 6 * 24
    // = 180 vertices and read past this mesh into others.
    EXPECT_EQ(count, 30);
    const DrawItem* item = ItemOf(*box);
    ASSERT_NE(item, nullptr);
    EXPECT_LE(item->vertexCount, count);
}

TEST_F(TextProcessorTest, APageWithoutLinesDrawsNothing) {
    Handle<TextComponent> padded = Box(mono, kSize, 100, 100);
    // Padding of 60 on a half width of 50 leaves less than no room, so the page gets no lines.
    padded->padding = 60;
    padded->SetText("<p 'vo=line.wav'>abc");
    Handle<TextComponent> paged = Ready("ab<p>cd");
    // The text has two pages, so page 7 is beyond its end and is treated like a page without
    // lines.
    paged->SetPage(7);
    Frames(2);
    EXPECT_EQ(root->renderContext->GetMeshStart(padded->GetId()), -1);
    EXPECT_EQ(root->renderContext->GetMeshStart(paged->GetId()), -1);
    EXPECT_EQ(ItemOf(*padded), nullptr);
    EXPECT_EQ(ItemOf(*paged), nullptr);
    // The padded box's page names a voice-over, but a page that shows nothing does not start it.
    EXPECT_EQ(root->soundManager->GetChannelVoice(1), -1);
}

TEST_F(TextProcessorTest, WithoutAnAtlasQuadsAreEmptyAndTheErrorImageDraws) {
    UseEditorRoot();
    // The box's own characters go into the atlas, so only a size no atlas
    // can hold leaves it without one.
    constexpr int32_t kTooLarge = 8193;
    Handle<TextComponent> box = Box(sans, kTooLarge, 300, 100, "abc");
    Frame();
    ASSERT_FALSE(sans->HasAtlas(kTooLarge));
    const std::vector<RenderVertex> mesh = MeshOf(*box);
    // The three glyphs still get their six vertices each, with texture coordinates of 0, so the
    // counts that typing and drawing rely on hold without an atlas.
    ASSERT_EQ(mesh.size(), 18u);
    for (const RenderVertex& v : mesh) {
        EXPECT_EQ(v.u, 0.0f);
        EXPECT_EQ(v.v, 0.0f);
    }
    const DrawItem* item = ItemOf(*box);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->textureId, root->renderContext->GetTexture(root->renderContext->errorImage));
}

TEST_F(TextProcessorTest, ARemovedBoxGivesItsVerticesBack) {
    Handle<TextComponent> box = Ready("abc");
    Frame();
    // Taken now, because the box cannot be asked once it is gone.
    const int64_t id = box->GetId();
    const int32_t first = root->renderContext->GetMeshStart(id);
    ASSERT_GE(first, 0);
    scene->RemoveObject(objects.back());
    // The fixture's list and the local handle would keep the box alive, so both are let go. No
    // frame runs before the check: the vertices come back with the box's end, not in a later pass.
    objects.clear();
    box = {};
    EXPECT_EQ(root->renderContext->GetMeshStart(id), -1);
}

// A tag names its variable: removed, the value reads 0; made again under
// that name (an undone delete), the box shows its value in the next pass.
TEST_F(TextProcessorTest, ATagFindsItsVariableAgainOnceItIsMadeAgain) {
    UseEditorRoot();
    // The digits go in once to get them into the atlas; the next line sets the text that is
    // tested.
    Handle<TextComponent> box = Ready("Gold: <var='coins'>0123456789");
    box->SetText("Gold: <var='coins'>");
    auto shown = [&] {
        Frame();
        return StreamText(box->codes);
    };
    EXPECT_EQ(shown(), "Gold: 0");
    scene->variables->Create(0x501, "coins", 5.0);
    EXPECT_EQ(shown(), "Gold: 5");
    scene->variables->Remove(0x501);
    EXPECT_EQ(shown(), "Gold: 0");
    scene->variables->Create(0x501, "coins", 5.0);
    EXPECT_EQ(shown(), "Gold: 5");
    scene->variables->SetValueById(0x501, 12.0);
    EXPECT_EQ(shown(), "Gold: 12");
}

// A var tag's value changing its text's length while and after the text types
// out: what shows is always the glyphs before the reveal position, and a page
// typed to its end stays whole.
class TypedOutVariableTest : public TextProcessorTest {
protected:
    // Vertices the item draws, 0 without one.
    int32_t Drawn(const TextComponent& box) const {
        const DrawItem* item = ItemOf(box);
        return item ? item->vertexCount : 0;
    }
    // The page's visible characters before the reveal position.
    std::string ShownText(const TextComponent& box) const {
        std::vector<int32_t> shown;
        // The reveal position counts codes, style codes among them, so it can be larger than the
        // number of glyphs shown. Negative codes are skipped here for that reason.
        for (int32_t i = box.GetPageStart(box.currentPage); i < box.revealPosition; ++i)
            if (box.codes[static_cast<size_t>(i)] >= 0) shown.push_back(box.codes[static_cast<size_t>(i)]);
        return StreamText(shown);
    }
    // Plain glyphs, each drawn as one quad: the drawn range is theirs.
    int32_t DrawnGlyphs(const TextComponent& box) const { return Drawn(box) / 6; }
    void SetCoins(double value) { scene->variables->SetValue("coins", value); }
    void FrameUntil(const std::function<bool()>& done) {
        // The limit of 200 frames lets a condition that never comes true end in a failed check
        // instead of a hang.
        for (int i = 0; i < 200 && !done(); ++i) Frame();
    }
};

TEST_F(TypedOutVariableTest, APageTypedToItsEndStaysWholeAsTheValueGrowsAndShrinks) {
    // The closing tag leaves a style code after the last glyph, which the
    // typewriter steps over as it ends the page.
    const char* texts[] = {"Gold: <var='coins'> end</color>", "<color=red>Gold: <var='coins'></color>",
                           "Gold: <var='coins'> end"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        SetCoins(5);
        // Ready is given all ten digits for the atlas, so any value set below can be drawn.
        Handle<TextComponent> box = Ready(std::string(text) + "0123456789");
        box->SetText(text);
        FrameUntil([&] { return box->IsPageRevealed(); });
        Frame();
        const std::string before = ShownText(*box);
        // The values go to more digits, fewer, many more, a bare 0 and two again, so the end of
        // the page moves both ways.
        for (double coins : {17.0, 5.0, 123456.0, 0.0, 99.0}) {
            SetCoins(coins);
            Frame();
            // Whole in the very frame the value changed, and later.
            const std::string value = std::to_string(static_cast<int64_t>(coins));
            std::string expected = before;
            // The expected text is made from the one shown at 5 each time, not from the last step,
            // so the 5 is there to be found: "Gold: 5 end" turns into "Gold: 17 end".
            expected.replace(expected.find('5'), 1, value);
            EXPECT_EQ(ShownText(*box), expected) << coins;
            EXPECT_TRUE(box->IsPageRevealed()) << coins;
            // The drawn range equals the built mesh, so no glyph of the page is held back to be
            // typed again.
            EXPECT_EQ(Drawn(*box), root->renderContext->GetMeshCount(box->GetId())) << coins;
            Frames(20);
            EXPECT_EQ(Drawn(*box), root->renderContext->GetMeshCount(box->GetId())) << coins;
        }
        // Removes this text's box, so the next one starts alone in the scene.
        scene->RemoveObject(objects.back());
        objects.pop_back();
    }
}

TEST_F(TypedOutVariableTest, ATextStillTypingGoesOnToItsNewEnd) {
    SetCoins(5);
    Handle<TextComponent> box = Ready("Gold: <var='coins'> end<b>!</b>0123456789");
    box->SetText("Gold: <var='coins'> end<b>!</b>");
    // A change after the reveal position leaves the typed part as it is; one
    // before it moves it by the change's length: the value shows whole, as
    // typed before it changed. The next glyph may come in the same frame.
    const struct {
        const char* typed;
        double coins;
        std::vector<std::string> shown;
    } changes[] = {
        {"Gol", 17, {"Gol", "Gold"}},
        {"Gold: 17 e", 100000, {"Gold: 100000 e", "Gold: 100000 en"}},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.typed);
        // Stops in the frame where the typed part is exactly this text, so the change falls at a
        // known place, before the value or after it.
        FrameUntil([&] { return ShownText(*box) == change.typed; });
        ASSERT_EQ(ShownText(*box), change.typed);
        SetCoins(change.coins);
        Frame();
        EXPECT_NE(std::find(change.shown.begin(), change.shown.end(), ShownText(*box)), change.shown.end())
            << ShownText(*box);
        // Holds while no bold glyph is out, since the count is the drawn vertices divided by six.
        EXPECT_EQ(DrawnGlyphs(*box), box->revealedGlyphs);
    }
    SetCoins(3);
    Frame();
    // From 100000 to 3 the text loses five characters before the reveal position; the typed part
    // must shrink with it and keep its e.
    EXPECT_TRUE(ShownText(*box).rfind("Gold: 3 e", 0) == 0) << ShownText(*box);
    EXPECT_FALSE(box->IsPageRevealed());
    // Typing goes on to the new end; the bold glyph at the end draws its copies.
    FrameUntil([&] { return box->IsPageRevealed(); });
    Frame();
    EXPECT_EQ(ShownText(*box), "Gold: 3 end!");
    // The visible letters of "Gold: 3 end!" without its two spaces, which count for the reveal
    // position but not as glyphs.
    EXPECT_EQ(box->revealedGlyphs, 10);
    EXPECT_EQ(box->revealedBoldGlyphs, 1);
    EXPECT_EQ(Drawn(*box), root->renderContext->GetMeshCount(box->GetId()));
    // Ten quads and the four copies of the bold exclamation mark: 60 + 24 = 84.
    EXPECT_EQ(Drawn(*box), 10 * 6 + 24);
    const int32_t built = box->processedFrame;
    Frames(3);
    EXPECT_EQ(box->processedFrame, built) << "a value that stays lays nothing out again";
}
