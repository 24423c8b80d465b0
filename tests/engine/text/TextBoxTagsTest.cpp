// The tags of a text box's text as the README's table tells an author of
// them, each shown in a typing box of a play root that Paginate Text steps
// through as a dialogue's box is: the text shown page by page, the colour,
// size, lean and bold copies of the glyphs drawn, when each glyph comes, a
// variable's value, and whether a page turns by itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "TextTestSupport.h"
#include "engine/media/RenderContext.h"
#include "engine/sound/SoundManager.h"
#include "engine/text/SetTextDatabaseAction.h"
#include "engine/variables/VariableDatabase.h"
#include "support/SoundTestUtil.h"
#include "support/TempDir.h"

namespace PLTest {
namespace {

using namespace PL;

constexpr int32_t kSize = 20;
constexpr int kVertices = 6; // a glyph's quad

int32_t FakeTexture(const uint8_t*, int32_t, int32_t, int32_t, bool) {
    static int32_t next = 1;
    return next++;
}

class TextBoxTagsTest : public TextPlayTest {
protected:
    void SetUp() override {
        TextPlayTest::SetUp();
        RenderContext::SetCreateTextureCallback(&FakeTexture);
        db->SetBaseFolder(folder.Base().c_str());
        WriteBytes(folder.File("line.wav"), MakeWav16(48000, 1, 0.5, Tone(440, 48000, 0.5f)));
        scene->variables->SetValue("gold", 7.0);
    }
    void TearDown() override {
        sequences.clear();
        RenderContext::SetCreateTextureCallback(nullptr);
        TextPlayTest::TearDown();
    }
    // The text in a typing box without a delay of its own, stepped by Paginate
    // Text, one frame on.
    void Show(const std::string& text) {
        box = Box(mono, kSize, 600, 200);
        box->typeOut = 1;
        box->keystrokeDelay = ValueField::Constant(0.0);
        std::vector<uint32_t> chars = DecodeUtf8(text + "0123456789.e+ ");
        mono->BuildAtlas(kSize, chars);
        box->SetText(text);
        boxObject = objects.back();
        sequences.push_back(play->NewSequence());
        test::Add<PaginateTextAction>(sequences.back())->Setup(boxObject, Handle<GameObject>(), true, false);
        play->Monitor().Run(sequences.back(), boxObject);
        Frame();
    }
    // The visible text of each page.
    std::vector<std::string> Pages() const {
        std::vector<std::string> pages;
        for (size_t page = 0; page < box->pageStarts.size(); ++page) {
            std::string text;
            for (int32_t i = box->GetPageStart(static_cast<int32_t>(page));
                 i < box->GetPageStart(static_cast<int32_t>(page) + 1); ++i) {
                const int32_t c = box->codes[static_cast<size_t>(i)];
                if (c >= 0 && c != kTextPageBreak && c != kTextClearCode) AppendUtf8(text, static_cast<uint32_t>(c));
            }
            pages.push_back(text);
        }
        return pages;
    }
    // The current page's glyph vertices, bold copies included.
    std::vector<RenderVertex> Mesh() const {
        const int32_t first = root->renderContext->GetMeshStart(box->GetId());
        const int32_t count = root->renderContext->GetMeshCount(box->GetId());
        if (first < 0) return {};
        const std::vector<RenderVertex>& all = root->renderContext->GetVertices();
        return std::vector<RenderVertex>(all.begin() + first, all.begin() + first + count);
    }
    // The glyph's colour (the n-th quad of a page without bold glyphs).
    static Color ColorOf(const std::vector<RenderVertex>& mesh, size_t glyph) {
        if (mesh.size() < (glyph + 1) * kVertices) return {-1, -1, -1, -1};
        const RenderVertex& v = mesh[glyph * kVertices];
        return {v.r, v.g, v.b, v.a};
    }
    static float Height(const std::vector<RenderVertex>& mesh, size_t glyph) {
        return mesh[glyph * kVertices + 1].y - mesh[glyph * kVertices].y;
    }
    static float Lean(const std::vector<RenderVertex>& mesh, size_t glyph) {
        return mesh[glyph * kVertices + 1].x - mesh[glyph * kVertices].x;
    }
    // The frame (counted from now) in which each glyph of the page came.
    std::vector<int> RevealFrames() {
        std::vector<int> frames;
        for (int frame = 1; frame <= 200 && !box->IsPageRevealed(); ++frame) {
            Frame();
            while (static_cast<int>(frames.size()) < box->revealedGlyphs) frames.push_back(frame);
        }
        return frames;
    }
    // The page shown after the frames, with nothing pressed.
    int32_t PageAfter(int frames) {
        Frames(frames);
        return box->currentPage;
    }

    TempDir folder;
    Handle<TextComponent> box;
    Handle<GameObject> boxObject;
    std::vector<Handle<ActionSequence>> sequences; // the monitor holds none of its own
};

MATCHER_P(IsColor, color, "") {
    return std::abs(arg.r - color.r) < 1e-3f && std::abs(arg.g - color.g) < 1e-3f &&
           std::abs(arg.b - color.b) < 1e-3f && std::abs(arg.a - color.a) < 1e-3f;
}

} // namespace

// One row a line of the README's table, or of the lines under it, with the
// text as it writes it.
TEST_F(TextBoxTagsTest, EachTagOfTheReadmeDoesWhatItsRowSays) {
    const Color red{1, 0, 0, 1}, green{0, 1, 0, 1}, white{1, 1, 1, 1};
    using Check = std::function<void()>;
    const Check nothing = [] {};
    auto colors = [this](std::vector<Color> expected) {
        return [this, expected] {
            const std::vector<RenderVertex> mesh = Mesh();
            for (size_t glyph = 0; glyph < expected.size(); ++glyph)
                EXPECT_THAT(ColorOf(mesh, glyph), IsColor(expected[glyph])) << "glyph " << glyph;
        };
    };
    // The first of two glyphs in the bold style, the second not.
    const Check firstBold = [this] {
        const std::vector<RenderVertex> mesh = Mesh();
        EXPECT_EQ(mesh.size(), static_cast<size_t>(4 * kVertices + 2 * kVertices));
    };
    auto turns = [this](bool byItself) {
        return [this, byItself] {
            EXPECT_EQ(PageAfter(60), byItself ? 1 : 0) << "with nothing pressed";
            if (!byItself) {
                PressKey(PaginateTextAction::kReturnKey);
                EXPECT_EQ(box->currentPage, 1);
            }
        };
    };
    const struct {
        const char* text;
        std::vector<std::string> pages;
        Check check;
    } rows[] = {
        // var, written as %g, following the value.
        {"Gold: <var=gold>", {"Gold: 7"},
         [this] {
             for (const auto& [value, shown] :
                  {std::pair<double, const char*>{2.5, "Gold: 2.5"}, {1000000.0, "Gold: 1e+06"}}) {
                 scene->variables->SetValue("gold", value);
                 Frame();
                 EXPECT_EQ(Pages(), std::vector<std::string>{shown});
             }
         }},
        {"<var=nobody>", {"0"}, nothing},
        {"<var='gold' format='0.00'>", {"7.00"}, nothing},
        {"<var='gold' format='000'>", {"  7"}, nothing},
        {"<var=gold format=0.00>", {"0"}, nothing}, // one word: the variable "goldformat=0.00"
        // color, size, delay, wait, i, b.
        {"<color=red>Hi</color>Yo", {"HiYo"}, colors({red, red, white, white})},
        {"<color=green>Hi", {"Hi"}, colors({green, green})},
        {"<color=#00FF0080>Hi", {"Hi"}, colors({{0, 1, 0, 128 / 255.0f}})},
        {"<color=blue>Hi", {"Hi"}, colors({white, white})},
        {"<COLOR = Red>Hi", {"Hi"}, colors({red})},
        {"<size=2>H</size>H", {"HH"},
         [this] {
             const std::vector<RenderVertex> mesh = Mesh();
             EXPECT_NEAR(Height(mesh, 0), 2 * Height(mesh, 1), 1e-3);
         }},
        {"a<delay=0.5>bc</delay>de", {"abcde"},
         [this] {
             // 1/16 s a frame: b and c each half a second (to a frame)
             // after the one before, d and e at once.
             const std::vector<int> frames = RevealFrames();
             ASSERT_EQ(frames.size(), 5u);
             EXPECT_NEAR(frames[1] - frames[0], 8, 1);
             EXPECT_NEAR(frames[2] - frames[1], 8, 1);
             EXPECT_LE(frames[4] - frames[2], 2);
         }},
        {"a<wait=1>b", {"ab"},
         [this] {
             const std::vector<int> frames = RevealFrames();
             ASSERT_EQ(frames.size(), 2u);
             EXPECT_NEAR(frames[1] - frames[0], 16, 1);
         }},
        {"<i>H</i>H", {"HH"},
         [this] {
             const std::vector<RenderVertex> mesh = Mesh();
             EXPECT_GT(Lean(mesh, 0), 1.0f);
             EXPECT_FLOAT_EQ(Lean(mesh, 1), 0.0f);
         }},
        {"<b>H</b>H", {"HH"}, firstBold},
        // p, p with vo, c and clear.
        {"One<p>Two", {"One", "Two"}, turns(false)},
        {"<p>One", {"One"}, nothing},
        {"One<p 'vo=line.wav'>Two", {"One", "Two"},
         [&, this] {
             turns(false)();
             Frame();
             SoundManager& sounds = *root->soundManager;
             ASSERT_GE(sounds.GetChannelCount(), 2);
             EXPECT_GE(sounds.GetChannelVoice(1), 0) << "line.wav plays as the page starts";
         }},
        {"One<c>Two", {"One", "Two"}, turns(true)},
        {"One<clear>Two", {"One", "Two"}, turns(true)},
        // The closing forms: the last open of its kind ends; </> ends a colour.
        {"<color=red>a<color=green>b</color>c</color>d", {"abcd"}, colors({red, green, red, white})},
        {"<color=red>a</>b", {"ab"}, colors({red, white})},
        {"<b>H</bold>H", {"HH"}, firstBold},
        {"<i>H</italic>H", {"HH"},
         [this] {
             const std::vector<RenderVertex> mesh = Mesh();
             EXPECT_FLOAT_EQ(Lean(mesh, 1), 0.0f);
         }},
        {"<size=2>H</s>H", {"HH"},
         [this] {
             const std::vector<RenderVertex> mesh = Mesh();
             EXPECT_NEAR(Height(mesh, 0), 2 * Height(mesh, 1), 1e-3);
         }},
        // A word in brackets read by its first letters.
        {"<Bob>H</b>H", {"HH"}, firstBold},
        {"See you in <Paris>soon", {"See you in ", "soon"}, turns(false)},
        {"<colour=red>Hi", {"", "Hi"}, nothing},
        {"<color>Hi", {"", "Hi"}, nothing},
        {"<Sam> and a < b", {"<Sam> and a < b"}, nothing},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        scene->variables->SetValue("gold", 7.0);
        Show(row.text);
        EXPECT_EQ(Pages(), row.pages);
        row.check();
    }
}

} // namespace PLTest
