#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/TimeSource.h"
#include "engine/core/Utf8.h"
#include "engine/gpu/GpuTestHooks.h"
#include "engine/media/FontAsset.h"
#include "engine/media/IconFont.h"
#include "engine/media/UIRenderer.h"
#include "support/TempDir.h"
#include "support/UITest.h"

#include <stb/stb_image_write.h>

using namespace PL;

namespace {

uint64_t g_now = 0;
uint64_t FixedTime() { return g_now; }

// A UI renderer on the headless GPU layer, with the build's UI fonts, on a
// clock the test steps.
class UIRendererTest : public UITest {
protected:
    UIRendererTest() {
        m_width = 320;
        m_height = 200;
    }
    void SetUp() override {
        UITest::SetUp();
        g_now = 1'000'000'000;
        SetTimeSource(&FixedTime);
    }
    void TearDown() override {
        SetTimeSource(nullptr);
        UITest::TearDown();
    }

    void Begin() {
        g_now += 16'000'000;
        UIRenderer::BeginFrame(int32_t(m_width), int32_t(m_height), 0);
    }
    // A borderless window filling the rectangle with one colour.
    static void FilledWindow(const char* name, ImVec2 pos, ImVec2 size, ImVec4 colour) {
        ImGui::SetNextWindowPos(pos);
        ImGui::SetNextWindowSize(size);
        ImGui::PushStyleColor(ImGuiCol_WindowBg, colour);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
        ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    }
    static void EndFilledWindow() {
        ImGui::End();
        ImGui::PopStyleVar(2);
        ImGui::PopStyleColor();
    }
    // Ends the UI frame, runs the GPU frame and reads the back buffer.
    void EndAndShow() {
        UIRenderer::EndFrame();
        gpu::frame();
        gl->ReadBack();
    }
    static std::vector<gpu::test::RecordedDraw> UIDraws() {
        for (const gpu::test::RecordedView& v : gpu::test::recordedFrame())
            if (v.view == 0) return v.draws;
        return {};
    }
    static bool Draws(const std::vector<gpu::test::RecordedDraw>& draws, gpu::TextureHandle texture) {
        for (const auto& d : draws)
            if (!d.textures.empty() && d.textures[0] == texture) return true;
        return false;
    }
    // Pixels in the rectangle that differ from the colour by more than a step.
    int CountOther(int x0, int y0, int x1, int y1, std::array<int, 4> colour) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const auto p = gl->Pixel(uint32_t(x), uint32_t(y));
                for (int c = 0; c < 3; ++c)
                    if (std::abs(p[c] - colour[c]) > 8) {
                        ++n;
                        break;
                    }
            }
        return n;
    }
    // The ink in a rectangle of the back buffer against its plain colour,
    // cropped to where it lies: the same for the same glyph drawn at the
    // same sub-pixel place.
    struct Ink {
        int width = 0, height = 0, count = 0;
        std::vector<int> levels;
    };
    Ink InkIn(int x0, int y0, int x1, int y1, std::array<int, 4> colour) const {
        int left = x1, top = y1, right = x0 - 1, bottom = y0 - 1;
        auto level = [&](int x, int y) {
            const auto p = gl->Pixel(uint32_t(x), uint32_t(y));
            return std::max({std::abs(p[0] - colour[0]), std::abs(p[1] - colour[1]), std::abs(p[2] - colour[2])});
        };
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (level(x, y) > 8) left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
                                     bottom = std::max(bottom, y);
        Ink ink;
        if (right < left) return ink;
        ink.width = right - left + 1;
        ink.height = bottom - top + 1;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) {
                ink.levels.push_back(level(x, y));
                ink.count += ink.levels.back() > 8;
            }
        return ink;
    }
    static ::testing::AssertionResult SameInk(const Ink& a, const Ink& b) {
        if (a.width != b.width || a.height != b.height)
            return ::testing::AssertionFailure() << a.width << "x" << a.height << " against " << b.width << "x" << b.height;
        for (size_t i = 0; i < a.levels.size(); ++i)
            if (std::abs(a.levels[i] - b.levels[i]) > 8) return ::testing::AssertionFailure() << "pixel " << i << " differs";
        return ::testing::AssertionSuccess();
    }
    // A texture with mips whose handle is `index` (handles are handed out in order).
    // A texture in the given slot (a handle's low 12 bits; the high bits
    // are the slot's generation).
    static gpu::TextureHandle TextureAt(uint16_t index, std::vector<gpu::TextureHandle>& made) {
        for (;;) {
            gpu::TextureHandle t = gpu::createTexture2D(8, 8, true, 1, gpu::TextureFormat::RGBA8);
            if (!gpu::isValid(t) || (t.idx & 0xFFF) == index) return t;
            if ((t.idx & 0xFFF) > index) return {};
            made.push_back(t);
        }
    }
};

void ExpectIconsIn(ImFont* font, const char* what) {
    ASSERT_NE(font, nullptr) << what;
    size_t count = 0;
    const IconGlyph* icons = IconGlyphs(&count);
    ASSERT_GT(count, 40u);
    for (size_t i = 0; i < count; ++i)
        EXPECT_NE(font->FindGlyphNoFallback(ImWchar(icons[i].codepoint)), nullptr)
            << what << ": no glyph for U+" << std::hex << icons[i].codepoint << " (" << icons[i].name << ")";
}

// Klee One's kanji, ascending.
std::vector<uint32_t> KleeOneKanji() {
    std::ifstream in(std::string(PL_BUILD_ASSETS_DIR) + "/fonts/KleeOne-Regular.ttf", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> ideographs;
    for (uint32_t c = 0x4E00; c <= 0x9FFF; ++c) ideographs.push_back(c);
    return CodePointsWithGlyphs(bytes.data(), bytes.size(), ideographs);
}

std::string Utf8Of(const std::vector<uint32_t>& points) {
    std::string text;
    for (const uint32_t c : points) AppendUtf8(text, c);
    return text;
}

// ---- Fonts

TEST_F(UIRendererTest, InitMakesEveryKindAtItsSizeWithTheIconsMerged) {
    if (!HasIconFont()) GTEST_SKIP() << "no icon font in the build: scripts/setup could not fetch it";
    ASSERT_TRUE(UIRenderer::Init(2.0f));
    EXPECT_FALSE(UIRenderer::Init(2.0f)) << "a second Init is refused";
    EXPECT_EQ(GetFont(Font::SmallBold), GetFont(Font::Small));
    const struct {
        int32_t kind;
        float size;
    } kSizes[] = {{0, 40.0f}, {1, 40.0f}, {2, 24.0f}, {3, 24.0f}, {4, 52.0f}, {5, 40.0f}};
    for (const auto& c : kSizes) {
        ASSERT_NE(GetFont(c.kind), nullptr) << c.kind;
        EXPECT_FLOAT_EQ(GetFont(c.kind)->FontSize, c.size) << "kind " << c.kind;
    }
    EXPECT_NE(GetFont(Font::Regular), GetFont(Font::Monospace));
    EXPECT_NE(GetFont(Font::Regular), GetFont(Font::Icons));
    for (int32_t kind = 0; kind < Font::Count; ++kind) ExpectIconsIn(GetFont(kind), ("kind " + std::to_string(kind)).c_str());
    EXPECT_NE(GetFont(Font::Regular)->FindGlyphNoFallback('A'), nullptr);
    EXPECT_EQ(GetFont(Font::Icons)->FindGlyphNoFallback('A'), nullptr) << "the icon kind holds icons only";
    EXPECT_TRUE(gpu::isValid(UIRenderer::GetFontTexture()));
    EXPECT_FLOAT_EQ(ImGui::GetIO().FontGlobalScale, 0.5f);
    EXPECT_EQ(ImGui::GetIO().Fonts->TexID, nullptr) << "texture id 0 is the atlas";
}

TEST_F(UIRendererTest, RebuildAddsTheTextsCharactersToTheTextKinds) {
    if (!HasIconFont()) GTEST_SKIP() << "no icon font in the build: scripts/setup could not fetch it";
    ASSERT_TRUE(UIRenderer::Init(1.0f));
    EXPECT_EQ(GetFont(Font::Regular)->FindGlyphNoFallback(0x03A9), nullptr) << "Ω is outside the default glyphs";
    UIRenderer::RebuildFonts("\xCE\xA9\xD0\xB6\xE4\xB8\xAD", 1.0f); // Ωж中
    for (int32_t kind = 0; kind < Font::Icons; ++kind) {
        ImFont* font = GetFont(kind);
        ASSERT_NE(font, nullptr);
        EXPECT_NE(font->FindGlyphNoFallback(0x03A9), nullptr) << "Ω in kind " << kind;
        EXPECT_NE(font->FindGlyphNoFallback(0x0436), nullptr) << "ж in kind " << kind;
        EXPECT_NE(font->FindGlyphNoFallback(0x4E2D), nullptr) << "中, which DejaVu lacks, in kind " << kind;
        ExpectIconsIn(font, "rebuilt text kind");
    }
    EXPECT_NE(GetFont(Font::SmallBold), GetFont(Font::Small)) << "a rebuild makes kind 3 a font of its own";
    EXPECT_FLOAT_EQ(GetFont(Font::SmallBold)->FontSize, GetFont(Font::Small)->FontSize);
    ImFont* icons = GetFont(Font::Icons);
    ExpectIconsIn(icons, "kind 5");
    EXPECT_EQ(icons->FindGlyphNoFallback(0x03A9), nullptr);
    EXPECT_EQ(icons->FindGlyphNoFallback('A'), nullptr);

    // The frame still draws with the rebuilt fonts.
    Begin();
    ImGui::Text("\xCE\xA9\xD0\xB6\xE4\xB8\xAD");
    EndAndShow();
}

// Characters of the texts that the interface's faces lack come from the
// fallback face, at each text kind's em; the atlas keeps a size a GPU takes
// with a long Japanese text.
TEST_F(UIRendererTest, CharactersTheFacesLackComeFromTheFallbackFace) {
    if (!HasTextFallbackFont()) GTEST_SKIP() << "no Klee One in the build: scripts/setup installs fonts-klee";
    ASSERT_TRUE(UIRenderer::Init(1.0f));
    UIRenderer::RebuildFonts("Caf\xC3\xA9 \xCE\xA9", 1.0f); // Café Ω
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    const int latinHeight = atlas->TexHeight;
    const float latinG = GetFont(Font::Regular)->FindGlyphNoFallback('G')->AdvanceX;

    const char* japanese = "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\xE4\xB8\x96\xE7\x95\x8C"; // こんにちは世界
    UIRenderer::RebuildFonts((std::string("Gold: ") + japanese).c_str(), 1.0f);
    atlas = ImGui::GetIO().Fonts;
    const std::vector<uint32_t> points = {0x3053, 0x3093, 0x306B, 0x3061, 0x306F, 0x4E16, 0x754C};
    for (int32_t kind = 0; kind < Font::Icons; ++kind) {
        ImFont* font = GetFont(kind);
        for (const uint32_t c : points) {
            const ImFontGlyph* glyph = font->FindGlyphNoFallback(ImWchar(c));
            ASSERT_NE(glyph, nullptr) << "kind " << kind << ": U+" << std::hex << c;
            EXPECT_TRUE(glyph->Visible);
            // A full em of the kind's own face: DejaVu's pixel height is
            // 1.164 of its em.
            const float em = font->FontSize / 1.164f;
            EXPECT_NEAR(glyph->AdvanceX, em, em * 0.08f) << "kind " << kind;
        }
    }
    EXPECT_EQ(GetFont(Font::Regular)->FindGlyphNoFallback('G')->AdvanceX, latinG)
        << "the faces' own characters stay theirs";
    EXPECT_EQ(GetFont(Font::Icons)->FindGlyphNoFallback(0x4E16), nullptr) << "the icon kind holds icons only";
    EXPECT_LE(atlas->TexHeight, latinHeight * 2) << "seven characters add a few rows";

    Begin();
    FilledWindow("jp", ImVec2(0, 0), ImVec2(320, 200), ImVec4(0, 0, 0, 1));
    ImGui::TextUnformatted(japanese);
    EndFilledWindow();
    EndAndShow();
    EXPECT_GT(CountOther(0, 0, 200, 40, {0, 0, 0, 255}), 100) << "the characters draw";

    // Two thousand kanji: an atlas a GPU takes, at a size that grows with them.
    std::string many;
    for (uint32_t c = 0x4E00; many.size() < 3 * 2000; ++c) AppendUtf8(many, c);
    UIRenderer::RebuildFonts(many.c_str(), 1.0f);
    atlas = ImGui::GetIO().Fonts;
    EXPECT_NE(GetFont(Font::Regular)->FindGlyphNoFallback(0x4E00), nullptr);
    EXPECT_LE(atlas->TexWidth, 4096);
    EXPECT_LE(atlas->TexHeight, 4096);
    EXPECT_LE(int64_t(atlas->TexWidth) * atlas->TexHeight, int64_t(4096) * 2048)
        << atlas->TexWidth << " x " << atlas->TexHeight;
    EXPECT_TRUE(gpu::isValid(UIRenderer::GetFontTexture()));
}

// Without the fallback face the faces' own characters still draw; the
// others stay missing, said once.
TEST_F(UIRendererTest, WithoutTheFallbackFaceTheOtherCharactersStayMissing) {
    TempDir folder;
    for (const char* name : {"DejaVuSans.ttf", "DejaVuSansMono.ttf", "fa-solid-900.ttf"})
        std::filesystem::copy_file(std::string(PL_BUILD_ASSETS_DIR) + "/fonts/" + name, folder / name);
    UIRenderer::SetFontFolder(folder.Path());
    ASSERT_TRUE(UIRenderer::Init(1.0f));
    auto said = [] {
        int n = 0;
        for (const std::string& line : Log()) n += line.find("KleeOne-Regular.ttf") != std::string::npos;
        return n;
    };
    UIRenderer::RebuildFonts("Caf\xC3\xA9 \xCE\xA9", 1.0f);
    EXPECT_EQ(said(), 0) << "not looked for while the faces have every character";
    for (int i = 0; i < 2; ++i) UIRenderer::RebuildFonts("\xCE\xA9\xE4\xB8\x96", 1.0f); // Ω世
    UIRenderer::AddCharacters("\xE7\x95\x8C"); // 界
    EXPECT_NE(GetFont(Font::Regular)->FindGlyphNoFallback(0x03A9), nullptr);
    EXPECT_EQ(GetFont(Font::Regular)->FindGlyphNoFallback(0x4E16), nullptr);
    EXPECT_EQ(GetFont(Font::Regular)->FindGlyph(0x4E16)->Codepoint, 0xFFFDu) << "drawn as the replacement";
    EXPECT_EQ(said(), 1);
    Begin();
    ImGui::Text("\xCE\xA9\xE4\xB8\x96");
    EndAndShow();
}

// A character typed into a field draws in the very frame it is typed, while
// the field is still being edited, from whichever face has it; one no face
// has (Hangul, a kanji Klee One lacks) or past ImGui's 16-bit characters
// draws as the one replacement, and so does a private-use stand-in that an
// edited field holds. Each is read back against the same character drawn as
// plain text, or against the replacement.
TEST_F(UIRendererTest, TypedCharactersDrawInTheFrameTheyAreTyped) {
    if (!HasTextFallbackFont()) GTEST_SKIP() << "no Klee One in the build: scripts/setup installs fonts-klee";
    ASSERT_TRUE(UIRenderer::Init(1.0f));
    ImGui::GetIO().ConfigInputTextCursorBlink = false;
    // A field opened from the keyboard selects its text: nothing but the
    // glyphs may differ from the black behind them.
    for (const ImGuiCol field : {ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive, ImGuiCol_TextSelectedBg})
        ImGui::GetStyle().Colors[field] = ImVec4(0, 0, 0, 1);
    const std::array<int, 4> black{0, 0, 0, 255};
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        uint32_t typed;     // 0: the field holds `held` when it opens
        const char* held;
        bool itself;        // false: drawn as the replacement
    };
    const Case cases[] = {
        {0x6F22, "", true},            // 漢, from Klee One
        {0x03A9, "", true},            // Ω, DejaVu's own, outside the defaults
        {0xD55C, "", false},           // 한: no face has Hangul
        {0x7259, "", false},           // 牙: Klee One lacks it
        {0x1F600, "", false},          // past 16 bits
        {0, "\xEE\xA4\x80", false},    // U+E900, a stand-in in the private-use area
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string id = "##typed" + std::to_string(n++);
        char field[32] = {};
        std::strncpy(field, c.held, sizeof field - 1);
        std::string shown;
        AppendUtf8(shown, c.typed ? c.typed : 0xE900);
        const std::string reference = c.itself ? shown : replacement;
        bool active = false;
        // The field at the top, the reference text and the replacement
        // below it, each at the left of the field's text.
        auto frame = [&](bool focus) {
            Begin();
            FilledWindow("typing", ImVec2(0, 0), ImVec2(320, 200), ImVec4(0, 0, 0, 1));
            if (focus) ImGui::SetKeyboardFocusHere();
            ImGui::InputText(id.c_str(), field, sizeof field);
            active = ImGui::IsItemActive();
            ImGui::SetCursorPos(ImVec2(12, 71));
            ImGui::TextUnformatted(reference.c_str());
            ImGui::SetCursorPos(ImVec2(12, 131));
            ImGui::TextUnformatted(replacement.c_str());
            EndFilledWindow();
            EndAndShow();
        };
        frame(true);
        frame(false);
        ASSERT_TRUE(active) << std::hex << c.typed;
        if (c.typed) {
            ImGui::GetIO().AddInputCharacter(c.typed);
            frame(false);
            ASSERT_TRUE(active) << "still being edited";
        }
        // The field's text starts at (12, 11); the cursor stands after it.
        const int width = int(ImGui::CalcTextSize(shown.c_str()).x) - 1;
        const Ink typed = InkIn(12, 8, 12 + width, 34, black);
        const Ink drawn = InkIn(12, 68, 12 + width, 94, black);
        const Ink unknown = InkIn(12, 128, 12 + width, 154, black);
        EXPECT_GT(typed.count, 20) << std::hex << c.typed << ": never blank";
        EXPECT_TRUE(SameInk(typed, drawn)) << std::hex << c.typed;
        if (c.itself) {
            EXPECT_FALSE(SameInk(typed, unknown)) << std::hex << c.typed << " draws as itself";
        }
    }
}

// Klee One's kanji at backing scale 3 in every text kind take more than the
// largest atlas: the atlas stops there, the most used kind (Regular) draws
// them all, the rest draw those that fit and the replacement for the others,
// never a blank. With the GPU's own limit, and with a smaller one.
TEST_F(UIRendererTest, KleeOnesKanjiAtBackingScale3DrawAsFarAsTheAtlasHoldsThem) {
    if (!HasTextFallbackFont()) GTEST_SKIP() << "no Klee One in the build: scripts/setup installs fonts-klee";
    const std::vector<uint32_t> kanji = KleeOneKanji();
    ASSERT_GT(kanji.size(), 7000u) << "Klee One holds 7,916";
    const std::string text = Utf8Of(kanji);
    const uint32_t gpuSide = gpu::getCaps()->maxTextureSize;
    const std::array<int, 4> black{0, 0, 0, 255};
    for (const uint32_t side : {std::min(gpuSide, 16384u), 8192u}) {
        gpu::test::setMaxTextureSize(side);
        ASSERT_TRUE(UIRenderer::Init(3.0f));
        UIRenderer::RebuildFonts(text.c_str(), 3.0f);
        gpu::test::setMaxTextureSize(gpuSide);
        const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
        EXPECT_LE(atlas->TexWidth, 4096) << side;
        EXPECT_LE(uint32_t(atlas->TexHeight), side);
        ASSERT_TRUE(gpu::isValid(UIRenderer::GetFontTexture()));
        size_t drawn[Font::Icons] = {};
        std::vector<uint32_t> missing; // from the Large kind
        for (int32_t kind = 0; kind < Font::Icons; ++kind) {
            ImFont* font = GetFont(kind);
            for (const uint32_t c : kanji) {
                const ImFontGlyph* glyph = font->FindGlyphNoFallback(ImWchar(c));
                if (!glyph) {
                    EXPECT_EQ(font->FindGlyph(ImWchar(c))->Codepoint, 0xFFFDu);
                    if (kind == Font::Large) missing.push_back(c);
                    continue;
                }
                ++drawn[kind];
                ASSERT_TRUE(glyph->Visible) << "kind " << kind << " U+" << std::hex << c;
                ASSERT_TRUE(glyph->U0 >= 0.0f && glyph->U0 < glyph->U1 && glyph->U1 <= 1.0f && glyph->V0 >= 0.0f &&
                            glyph->V0 < glyph->V1 && glyph->V1 <= 1.0f)
                    << "kind " << kind << " U+" << std::hex << c;
            }
        }
        EXPECT_EQ(drawn[Font::Regular], kanji.size()) << side;
        EXPECT_GT(drawn[Font::Small], 0u) << side;
        if (side == 8192) {
            EXPECT_FALSE(missing.empty()) << "the smaller atlas holds fewer";
            EXPECT_TRUE(LogMentions("as large as it may be"));
        }

        // On the screen (three pixels a point): the first kanji in Regular
        // draw, and one the Large kind lacks draws as the replacement.
        Begin();
        FilledWindow("kanji", ImVec2(0, 0), ImVec2(320.0f / 3, 200.0f / 3), ImVec4(0, 0, 0, 1));
        ImGui::SetCursorPos(ImVec2(4, 4));
        ImGui::TextUnformatted(Utf8Of({kanji[0], kanji[1], kanji[2]}).c_str());
        if (!missing.empty()) {
            ImGui::PushFont(GetFont(Font::Large));
            ImGui::SetCursorPos(ImVec2(4, 24));
            ImGui::TextUnformatted(Utf8Of({missing.back()}).c_str());
            ImGui::SetCursorPos(ImVec2(44, 24));
            ImGui::TextUnformatted("\xEF\xBF\xBD");
            ImGui::PopFont();
        }
        EndFilledWindow();
        EndAndShow();
        EXPECT_GT(InkIn(12, 12, 300, 60, black).count, 300) << side;
        if (!missing.empty()) {
            EXPECT_TRUE(SameInk(InkIn(12, 72, 120, 140, black), InkIn(132, 72, 240, 140, black))) << side;
        }
        UIRenderer::Shutdown();
    }
}

// A character the texts gain is drawn into the room the atlas keeps, with
// no new build: the same atlas and texture. One the texts held already
// costs nothing. A room too small for what comes is built again, larger,
// with everything in it; and then has room again.
TEST_F(UIRendererTest, NewCharactersGoIntoTheAtlasRoomWithoutABuild) {
    if (!HasTextFallbackFont()) GTEST_SKIP() << "no Klee One in the build: scripts/setup installs fonts-klee";
    ASSERT_TRUE(UIRenderer::Init(1.0f));
    UIRenderer::RebuildFonts("Gold", 1.0f);
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    const gpu::TextureHandle texture = UIRenderer::GetFontTexture();
    const std::array<int, 4> black{0, 0, 0, 255};
    auto draw = [&](const char* text) {
        Begin();
        FilledWindow("new", ImVec2(0, 0), ImVec2(320, 200), ImVec4(0, 0, 0, 1));
        ImGui::SetCursorPos(ImVec2(10, 10));
        ImGui::TextUnformatted(text);
        ImGui::SetCursorPos(ImVec2(10, 60));
        ImGui::TextUnformatted("\xEF\xBF\xBD");
        EndFilledWindow();
        EndAndShow();
    };
    UIRenderer::AddCharacters("Gold \xE6\xBC\xA2\xCE\xA9"); // Gold 漢Ω
    UIRenderer::AddCharacters("\xE6\xBC\xA2");
    EXPECT_EQ(ImGui::GetIO().Fonts, atlas);
    EXPECT_EQ(UIRenderer::GetFontTexture(), texture);
    for (int32_t kind = 0; kind < Font::Icons; ++kind)
        for (const uint32_t c : {0x6F22u, 0x03A9u})
            EXPECT_NE(GetFont(kind)->FindGlyphNoFallback(ImWchar(c)), nullptr) << kind << " U+" << std::hex << c;
    draw("\xE6\xBC\xA2");
    const Ink kanji = InkIn(10, 8, 40, 40, black);
    EXPECT_GT(kanji.count, 40);
    EXPECT_FALSE(SameInk(kanji, InkIn(10, 58, 40, 90, black)));

    // Two thousand at once fill the room: one build, which holds them all.
    const std::vector<uint32_t> many = KleeOneKanji();
    ASSERT_GT(many.size(), 2100u);
    UIRenderer::AddCharacters(Utf8Of({many.begin(), many.begin() + 2000}).c_str());
    EXPECT_NE(ImGui::GetIO().Fonts, atlas);
    atlas = ImGui::GetIO().Fonts;
    const gpu::TextureHandle larger = UIRenderer::GetFontTexture();
    for (size_t i = 0; i < 2000; ++i)
        ASSERT_NE(GetFont(Font::Regular)->FindGlyphNoFallback(ImWchar(many[i])), nullptr) << i;
    EXPECT_NE(GetFont(Font::Large)->FindGlyphNoFallback(0x6F22), nullptr) << "what came before stays";
    UIRenderer::AddCharacters(Utf8Of({many[2000], many[2001]}).c_str());
    EXPECT_EQ(ImGui::GetIO().Fonts, atlas);
    EXPECT_EQ(UIRenderer::GetFontTexture(), larger);
    draw(Utf8Of({many[2001]}).c_str());
    EXPECT_GT(InkIn(10, 8, 40, 40, black).count, 40);
    EXPECT_EQ(gpu::test::glErrorCount(), 0u);
}

// Characters given during a frame wait for the next one: the atlas cannot
// change under the frame's draws.
TEST_F(UIRendererTest, CharactersGivenDuringAFrameComeWithTheNext) {
    if (!HasTextFallbackFont()) GTEST_SKIP() << "no Klee One in the build: scripts/setup installs fonts-klee";
    ASSERT_TRUE(UIRenderer::Init(1.0f));
    Begin();
    UIRenderer::AddCharacters("\xE6\xBC\xA2");
    EXPECT_EQ(GetFont(Font::Regular)->FindGlyphNoFallback(0x6F22), nullptr);
    ImGui::TextUnformatted("\xE6\xBC\xA2");
    EndAndShow();
    Begin();
    EXPECT_NE(GetFont(Font::Regular)->FindGlyphNoFallback(0x6F22), nullptr);
    ImGui::TextUnformatted("\xE6\xBC\xA2");
    EndAndShow();
}

// The editor's own messages draw without the "?" of a missing glyph: the
// quit prompt's curly quotes, and the punctuation and Latin letters of the
// other messages and of names.
TEST_F(UIRendererTest, TheEditorsOwnTextsHaveEveryGlyphAtStart) {
    ASSERT_TRUE(UIRenderer::Init(1.0f));
    const char* const texts[] = {
        "Save changes to \xE2\x80\x9CMain.pls\xE2\x80\x9D before closing?", // the quit prompt
        "If you don't save, your changes will be lost.",
        "\xE2\x80\x98" "a\xE2\x80\x99 \xE2\x80\xA6 \xE2\x80\x93 \xE2\x80\x94 \xE2\x80\xB9Undo\xE2\x80\xBA \xE2\x80\xA2",
        "\xC5\x81\xC3\xB3" "d\xC5\xBA \xC5\x91 \xC4\x9B \xC5\x93 a \xE2\x89\xA0 b", // Łódź ő ě œ, a ≠ b
    };
    for (int32_t kind = 0; kind < Font::Icons; ++kind) {
        ImFont* font = GetFont(kind);
        ASSERT_NE(font, nullptr);
        for (const char* text : texts) {
            const char* end = text + std::strlen(text);
            for (const char* at = text; at < end;) {
                const uint32_t c = DecodeNextCodePoint(at, end);
                EXPECT_NE(font->FindGlyphNoFallback(ImWchar(c)), nullptr)
                    << "kind " << kind << ": U+" << std::hex << c << " draws as the fallback in \"" << text << "\"";
            }
        }
    }
    Begin();
    for (const char* text : texts) ImGui::TextUnformatted(text);
    EndAndShow();
}

TEST_F(UIRendererTest, MissingFontFilesFallBackToImGuisOwnFont) {
    UIRenderer::SetFontFolder("/nonexistent/fonts/");
    ASSERT_TRUE(UIRenderer::Init(1.0f));
    EXPECT_TRUE(LogMentions("DejaVuSans.ttf"));
    EXPECT_TRUE(LogMentions("icon font"));
    for (int32_t kind = 0; kind < Font::Count; ++kind) ASSERT_NE(GetFont(kind), nullptr) << kind;
    EXPECT_EQ(GetFont(Font::Regular)->FindGlyphNoFallback(0xF00D), nullptr) << "no icons without the icon font";
    EXPECT_NE(GetFont(Font::Regular)->FindGlyphNoFallback('A'), nullptr);
    // A file that is not a font leaves the kind as it was.
    const float before = GetFont(Font::Monospace)->FontSize;
    const std::string notAFont = std::string(PL_SOURCE_DIR) + "/CMakeLists.txt";
    EXPECT_FALSE(UIRenderer::LoadFontFromFile(Font::Monospace, notAFont.c_str(), 20.0f, 1.0f));
    EXPECT_TRUE(UIRenderer::CreateFontTexture());
    EXPECT_EQ(GetFont(Font::Monospace)->FontSize, before);
    Begin();
    ImGui::Text("still draws \xEF\x80\x8D");
    EndAndShow();
}

TEST_F(UIRendererTest, AnAtlasLargerThanTheGpuAllowsKeepsThePreviousFonts) {
    ASSERT_TRUE(UIRenderer::Init(1.0f));
    ImFont* regular = GetFont(Font::Regular);
    const gpu::TextureHandle texture = UIRenderer::GetFontTexture();
    const uint32_t maxSize = gpu::getCaps()->maxTextureSize;
    gpu::test::setMaxTextureSize(64);
    UIRenderer::RebuildFonts("\xCE\xA9", 1.0f);
    gpu::test::setMaxTextureSize(maxSize);
    EXPECT_TRUE(LogMentions("larger than the GPU allows"));
    EXPECT_EQ(GetFont(Font::Regular), regular);
    EXPECT_EQ(UIRenderer::GetFontTexture(), texture);
    EXPECT_EQ(GetFont(Font::Regular)->FindGlyphNoFallback(0x03A9), nullptr);
    Begin();
    ImGui::Text("Hello");
    EndAndShow();
}

// ---- Frames

TEST_F(UIRendererTest, TwoFramesInOneClockTickBothRun) {
    ASSERT_TRUE(UIRenderer::Init(1.0f));
    const int first = ImGui::GetFrameCount();
    for (int i = 0; i < 2; ++i) {
        UIRenderer::BeginFrame(int32_t(m_width), int32_t(m_height), 0); // the clock does not move
        EXPECT_GT(ImGui::GetIO().DeltaTime, 0.0f);
        ImGui::Text("same tick");
        UIRenderer::EndFrame();
        gpu::frame();
    }
    EXPECT_EQ(ImGui::GetFrameCount(), first + 2);
    EXPECT_EQ(UIRenderer::GetDelta(), 0.0);
    g_now += 500'000'000;
    Begin();
    EXPECT_NEAR(UIRenderer::GetDelta(), 0.516, 1e-9);
    UIRenderer::EndFrame();
}

TEST_F(UIRendererTest, UnpairedFrameCallsAreHarmless) {
    UIRenderer::BeginFrame(64, 64, 0); // before Init: nothing to start
    UIRenderer::EndFrame();
    ASSERT_TRUE(UIRenderer::Init(1.0f));
    UIRenderer::EndFrame(); // no frame begun
    const int first = ImGui::GetFrameCount();
    Begin();
    Begin(); // the first is dropped
    ImGui::Text("once");
    UIRenderer::EndFrame();
    UIRenderer::EndFrame();
    EXPECT_EQ(ImGui::GetFrameCount(), first + 2);
    gpu::frame();
}

TEST_F(UIRendererTest, AWindowDrawsItsColourAndTextOnTheUIView) {
    ASSERT_TRUE(UIRenderer::Init(1.0f));
    Begin();
    FilledWindow("red", ImVec2(20, 20), ImVec2(120, 80), ImVec4(1, 0, 0, 1));
    EndFilledWindow();
    FilledWindow("text", ImVec2(160, 20), ImVec2(150, 160), ImVec4(0.1f, 0.1f, 0.1f, 1));
    ImGui::Text("Plotloom");
    ImGui::PushFont(GetFont(Font::Icons));
    ImGui::SetCursorScreenPos(ImVec2(180, 100));
    ImGui::TextUnformatted("\xEF\x80\x8D"); // U+F00D, the close cross
    ImGui::PopFont();
    EndFilledWindow();
    UIRenderer::EndFrame();

    const auto frame = gpu::test::recordedFrame();
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(frame.front().view, 0);
    EXPECT_TRUE(frame.front().touched);
    ASSERT_FALSE(frame.front().draws.empty());
    const uint64_t kBlend = gpu::STATE_WRITE_RGB | gpu::STATE_WRITE_A | gpu::STATE_MSAA |
                            gpu::stateBlendFunc(gpu::BLEND_SRC_ALPHA, gpu::BLEND_INV_SRC_ALPHA);
    for (const auto& d : frame.front().draws) {
        EXPECT_EQ(d.state, kBlend);
        ASSERT_FALSE(d.textures.empty());
        EXPECT_EQ(d.textures[0], UIRenderer::GetFontTexture());
    }
    gpu::frame();
    gl->ReadBack();

    ExpectPixel(80, 60, {255, 0, 0, 255}, "the red window's centre");
    ExpectPixel(5, 5, {0, 0, 0, 255}, "the UI view clears black");
    const std::array<int, 4> dark{26, 26, 26, 255};
    EXPECT_GT(CountOther(165, 20, 310, 45, dark), 20) << "the text shows";
    // The icon font's glyph at 20 pixels (font global scale 1): solid strokes.
    if (HasIconFont()) {
        EXPECT_GT(CountOther(180, 100, 200, 120, dark), 40) << "the icon shows";
    }

    if (const char* path = std::getenv("PL_UI_SNAPSHOT")) {
        std::vector<uint8_t> rgba(size_t(m_width) * m_height * 4);
        for (uint32_t y = 0; y < m_height; ++y)
            for (uint32_t x = 0; x < m_width; ++x) {
                const auto p = gl->Pixel(x, y);
                for (int c = 0; c < 4; ++c) rgba[(size_t(y) * m_width + x) * 4 + c] = uint8_t(p[c]);
            }
        stbi_write_png(path, int(m_width), int(m_height), 4, rgba.data(), int(m_width * 4));
    }
}

TEST_F(UIRendererTest, ImageIdsPickTheProgramStateAndMipLevel) {
    ASSERT_TRUE(UIRenderer::Init(1.0f));
    std::vector<gpu::TextureHandle> filler;
    const gpu::TextureHandle seven = TextureAt(7, filler);
    ASSERT_TRUE(gpu::isValid(seven));
    const UITextureId t = seven.idx;
    const uint64_t kBlend = gpu::STATE_WRITE_RGB | gpu::STATE_WRITE_A | gpu::STATE_MSAA |
                            gpu::stateBlendFunc(gpu::BLEND_SRC_ALPHA, gpu::BLEND_INV_SRC_ALPHA);
    const uint64_t kOpaque = gpu::STATE_WRITE_RGB | gpu::STATE_WRITE_A | gpu::STATE_MSAA;
    const struct {
        UITextureId id;
        uint64_t state;
        std::vector<float> lod; // empty: the plain program, which has no lod uniform
    } kCases[] = {
        {t | (1u << 16) | (2u << 24), kBlend, {2, 1, 0, 0}},
        {t, kOpaque, {}},
        {t | (1u << 16), kBlend, {}},
        {t | (3u << 24), kOpaque, {3, 1, 0, 0}},
    };
    EXPECT_EQ(MakeUITextureId(seven, true, 2), kCases[0].id);
    gpu::ProgramHandle plain, image;
    for (const auto& c : kCases) {
        Begin();
        ImGui::GetForegroundDrawList()->AddImage(ToImTextureID(c.id), ImVec2(10, 10), ImVec2(50, 50));
        UIRenderer::EndFrame();
        const auto draws = UIDraws();
        const gpu::test::RecordedDraw* found = nullptr;
        for (const auto& d : draws)
            if (!d.textures.empty() && d.textures[0] == seven) found = &d;
        ASSERT_NE(found, nullptr) << std::hex << c.id;
        EXPECT_EQ(found->state, c.state) << std::hex << c.id;
        std::vector<float> lod;
        for (const auto& u : found->uniforms)
            if (u.name == "u_imageLodEnabled") lod = u.values;
        EXPECT_EQ(lod, c.lod) << std::hex << c.id;
        (c.lod.empty() ? plain : image) = found->program;
        gpu::frame();
    }
    EXPECT_NE(plain, image);
    for (gpu::TextureHandle t : filler) gpu::destroy(t);
    gpu::destroy(seven);
}

TEST_F(UIRendererTest, CommandsClippedOutsideTheFrameBufferAreNotDrawn) {
    ASSERT_TRUE(UIRenderer::Init(1.0f));
    const gpu::TextureHandle tex = gpu::createTexture2D(4, 4, false, 1, gpu::TextureFormat::RGBA8);
    const struct {
        ImVec4 clip;
        bool drawn;
    } kCases[] = {
        {{-60, 10, -10, 50}, false}, // wholly left of the frame buffer
        {{-60, 10, 30, 50}, true},   // reaches into it
        {{10, 210, 50, 260}, false}, // below it
        {{330, 10, 400, 50}, false}, // right of it
        {{10, 10, 50, 50}, true},
    };
    for (const auto& c : kCases) {
        Begin();
        ImDrawList* list = ImGui::GetForegroundDrawList();
        list->PushClipRect(ImVec2(c.clip.x, c.clip.y), ImVec2(c.clip.z, c.clip.w), false);
        list->AddImage(ToImTextureID(MakeUITextureId(tex)), ImVec2(c.clip.x, c.clip.y), ImVec2(c.clip.z, c.clip.w));
        list->PopClipRect();
        UIRenderer::EndFrame();
        EXPECT_EQ(Draws(UIDraws(), tex), c.drawn) << c.clip.x << "," << c.clip.y << " " << c.clip.z << "," << c.clip.w;
        gpu::frame();
    }
    gpu::destroy(tex);
}

TEST_F(UIRendererTest, AnInvalidTextureDrawsNothingAndLogsNothing) {
    ASSERT_TRUE(UIRenderer::Init(1.0f));
    HeadlessGL::TakeLog();
    Log().clear();
    for (int i = 0; i < 3; ++i) {
        Begin();
        ImGui::GetForegroundDrawList()->AddImage(ToImTextureID(0xFFFF | kUITextureBlend), ImVec2(0, 0), ImVec2(30, 30));
        UIRenderer::EndFrame();
        for (const auto& d : UIDraws()) EXPECT_EQ(d.textures.at(0), UIRenderer::GetFontTexture());
        gpu::frame();
    }
    EXPECT_TRUE(HeadlessGL::TakeLog().empty());
    EXPECT_TRUE(Log().empty());
}

// A pane closed, or a listing replaced, in the middle of a UI frame releases
// textures that frame has drawn already: they go once its draws are
// submitted, so no draw names a texture that is gone. Outside a frame the
// texture goes at once.
TEST_F(UIRendererTest, ATextureReleasedDuringAFrameThatDrewItGoesAfterTheFrame) {
    ASSERT_TRUE(UIRenderer::Init(1.0f));
    Begin();
    UIRenderer::EndFrame();
    gpu::frame();
    const uint32_t live = gpu::test::liveTextureCount();
    HeadlessGL::TakeLog();
    Log().clear();
    for (int i = 0; i < 3; ++i) {
        const gpu::TextureHandle tex = gpu::createTexture2D(4, 4, false, 1, gpu::TextureFormat::RGBA8);
        Begin();
        FilledWindow("pane", ImVec2(0, 0), ImVec2(100, 100), ImVec4(0, 0, 1, 1));
        ImGui::Image(ToImTextureID(MakeUITextureId(tex, true)), ImVec2(40, 40));
        EndFilledWindow();
        UIRenderer::ReleaseTexture(tex);
        UIRenderer::ReleaseTexture(gpu::TextureHandle()); // nothing to release
        UIRenderer::EndFrame();
        EXPECT_TRUE(Draws(UIDraws(), tex)) << "the frame drew it";
        gpu::frame();
        EXPECT_EQ(gpu::test::liveTextureCount(), live);
    }
    EXPECT_TRUE(HeadlessGL::TakeLog().empty());
    EXPECT_TRUE(Log().empty());

    const gpu::TextureHandle outside = gpu::createTexture2D(4, 4, false, 1, gpu::TextureFormat::RGBA8);
    UIRenderer::ReleaseTexture(outside);
    gpu::frame();
    EXPECT_EQ(gpu::test::liveTextureCount(), live);
    HeadlessGL::TakeLog();
    gpu::destroy(outside);
    EXPECT_EQ(HeadlessGL::TakeLog().size(), 1u) << "already gone";
}

TEST_F(UIRendererTest, WhenTransientSpaceRunsOutTheRestOfTheFrameWaits) {
    ASSERT_TRUE(UIRenderer::Init(1.0f));
    auto build = [&] {
        Begin();
        for (int w = 0; w < 3; ++w) {
            const std::string name = "window " + std::to_string(w);
            FilledWindow(name.c_str(), ImVec2(10.0f + 100 * w, 10), ImVec2(90, 90), ImVec4(0, 0, 1, 1));
            ImGui::Text("%s", name.c_str());
            EndFilledWindow();
        }
        ImGui::Render();
        return ImGui::GetDrawData();
    };
    auto commands = [](const ImDrawList* list) {
        int n = 0;
        for (const ImDrawCmd& c : list->CmdBuffer) n += c.ElemCount > 0 ? 1 : 0;
        return n;
    };
    ImDrawData* data = build();
    ASSERT_GE(data->CmdListsCount, 3);
    int all = 0;
    for (int i = 0; i < data->CmdListsCount; ++i) all += commands(data->CmdLists[i]);

    // Leave room for the first list only.
    gpu::VertexLayout layout;
    layout.begin()
        .add(gpu::Attrib::Position, 2, gpu::AttribType::Float)
        .add(gpu::Attrib::TexCoord0, 2, gpu::AttribType::Float)
        .add(gpu::Attrib::Color0, 4, gpu::AttribType::Uint8, true)
        .end();
    const uint32_t avail = gpu::getAvailTransientVertexBuffer(UINT32_MAX, layout);
    gpu::TransientVertexBuffer filler;
    gpu::allocTransientVertexBuffer(&filler, avail - uint32_t(data->CmdLists[0]->VtxBuffer.Size), layout);
    ASSERT_NE(filler.data, nullptr);
    UIRenderer::Render(data);
    EXPECT_EQ(int(UIDraws().size()), commands(data->CmdLists[0]));
    gpu::frame();

    data = build();
    UIRenderer::Render(data);
    EXPECT_EQ(int(UIDraws().size()), all) << "the next frame draws fully";
    gpu::frame();
    gl->ReadBack();
    ExpectPixel(250, 80, {0, 0, 255, 255}, "the last window");
}

TEST_F(UIRendererTest, RebuildsReplaceTheAtlasTextureWithoutLeaking) {
    ASSERT_TRUE(UIRenderer::Init(1.0f));
    // Small faces keep a hundred rebuilds quick.
    const std::string face = UIRenderer::GetFontFolder() + "DejaVuSans.ttf";
    for (int32_t kind : {0, 1, 2, 3, 4}) ASSERT_TRUE(UIRenderer::LoadFontFromFile(kind, face.c_str(), 7.0f, 1.0f));
    Begin();
    UIRenderer::EndFrame();
    gpu::frame();
    const uint32_t live = gpu::test::liveTextureCount();
    const std::array<int, 4> dark{26, 26, 26, 255};
    for (int i = 0; i < 100; ++i) {
        Begin();
        FilledWindow("text", ImVec2(0, 0), ImVec2(320, 200), ImVec4(0.1f, 0.1f, 0.1f, 1));
        ImGui::Text("Plotloom %d \xCE\xA9", i);
        EndFilledWindow();
        UIRenderer::EndFrame();
        // A rebuild between recording and running a frame: that frame still
        // samples the atlas it was recorded with.
        UIRenderer::RebuildFonts(i % 2 ? "\xCE\xA9" : "", 1.0f);
        gpu::frame();
        if (i == 0 || i == 99) {
            gl->ReadBack();
            ExpectPixel(300, 180, dark, "the window");
            EXPECT_GT(CountOther(0, 0, 160, 30, dark), 20) << "the text shows after rebuild " << i;
        }
    }
    Begin();
    UIRenderer::EndFrame();
    gpu::frame();
    EXPECT_EQ(gpu::test::liveTextureCount(), live);
    UIRenderer::Shutdown();
    gpu::frame();
    EXPECT_EQ(gpu::test::liveTextureCount(), live - 1) << "shutdown frees the atlas texture";
}

} // namespace
