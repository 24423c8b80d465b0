// Text boxes drawn through the real render system and read back.
#include <gtest/gtest.h>

#include "TextPixelSupport.h"
#include "engine/text/TextDatabaseAccess.h"
#include "engine/variables/VariableDatabase.h"

using namespace PL;
using namespace PLTest;

TEST_F(TextPixelTest, BlocksAreRedWithTheStageBetweenThem) {
    const Pixel clear = At(Draw(), Centre());
    ShowBlocks();
    StageImage img = Draw();
    const GlyphQuad a = Block(0), b = Block(1);
    ASSERT_GT(a.bx - a.ax, 20.0f);
    EXPECT_TRUE(Near(At(img, Mid(a)), kRed, 3));
    EXPECT_TRUE(Near(At(img, Mid(b)), kRed, 3));
    EXPECT_TRUE(Near(At(img, {(a.bx + b.ax) * 0.5f, Mid(a).y}), clear, 3));
}

TEST_F(TextPixelTest, JustificationAndAlignmentMoveTheBlocks) {
    const Pixel clear = At(Draw(), Centre());
    ShowBlocks();
    for (int32_t justification = 0; justification < 3; ++justification) {
        for (int32_t alignment = 0; alignment < 3; ++alignment) {
            box->justification = justification;
            box->alignment = alignment;
            box->StampTextChanged();
            StageImage img = Draw();
            const GlyphQuad a = Block(0), b = Block(1);
            EXPECT_TRUE(Near(At(img, Mid(a)), kRed, 3)) << justification << alignment;
            EXPECT_TRUE(Near(At(img, Mid(b)), kRed, 3)) << justification << alignment;
            EXPECT_TRUE(Near(At(img, {a.ax - 4, Mid(a).y}), clear, 3)) << justification << alignment;
            EXPECT_TRUE(Near(At(img, {Mid(a).x, a.by + 4}), clear, 3)) << justification << alignment;
        }
    }
}

TEST_F(TextPixelTest, TheTypewriterShowsTheSecondBlockInTheFourthFrame) {
    UsePlayRoot();
    box->typeOut = 1;
    box->keystrokeDelay = ValueField::Constant(0.125);
    const Pixel clear = At(Draw(), Centre());
    ShowBlocks();
    for (int frame = 1; frame <= 4; ++frame) {
        StageImage img = Draw();
        const GlyphQuad a = Block(0), b = Block(1);
        EXPECT_TRUE(Near(At(img, Mid(a)), kRed, 3)) << frame;
        EXPECT_TRUE(Near(At(img, Mid(b)), frame < 4 ? clear : kRed, 3)) << frame;
    }
}

TEST_F(TextPixelTest, ShadowAndOutlineSurroundTheBlocks) {
    const Pixel clear = At(Draw(), Centre());
    ShowBlocks();
    box->dropShadow = 1;
    box->shadowOffset = 12;
    box->shadowAngle = 135;
    box->shadowColor = {0, 0, 1, 1};
    box->StampTextChanged();
    StageImage img = Draw();
    GlyphQuad a = Block(0);
    EXPECT_TRUE(Near(At(img, {a.bx + 4, Mid(a).y}), {0, 0, 255, 255}, 3));
    EXPECT_TRUE(Near(At(img, {a.bx + 12, Mid(a).y}), clear, 3));

    box->dropShadow = 0;
    box->outline = 1;
    box->outlineThickness = 8;
    box->outlineColor = {0, 1, 0, 1};
    box->StampTextChanged();
    img = Draw();
    a = Block(0);
    const Vec2 m = Mid(a);
    for (Vec2 p : {Vec2(a.ax - 4, m.y), Vec2(a.bx + 4, m.y), Vec2(m.x, a.ay - 4), Vec2(m.x, a.by + 4)})
        EXPECT_TRUE(Near(At(img, p), {0, 255, 0, 255}, 3)) << p.x << ", " << p.y;
    EXPECT_TRUE(Near(At(img, m), kRed, 3));
}

TEST_F(TextPixelTest, FadeInAndOpacityScaleTheColour) {
    UsePlayRoot();
    const Pixel clear = At(Draw(), Centre());
    box->fadeIn = 1;
    box->fadeSpeed = ValueField::Constant(1.0);
    ShowBlocks();
    StageImage img;
    for (int frame = 0; frame < 8; ++frame) img = Draw();
    const GlyphQuad a = Block(0);
    auto mix = [&clear](float t) {
        Pixel p;
        for (size_t c = 0; c < 3; ++c) p[c] = int(std::lround(clear[c] + (kRed[c] - clear[c]) * t));
        p[3] = 255;
        return p;
    };
    EXPECT_TRUE(Near(At(img, Mid(a)), mix(0.5f), 3));

    box->fadeIn = 0;
    box->StampTextChanged();
    Draw();
    SetObjectOpacity(owner, 0.5f);
    img = Draw();
    EXPECT_TRUE(Near(At(img, Mid(a)), mix(0.5f), 3));
}


// The digits a var tag writes need not appear in any text of the database
// the glyph atlas is built from; they are drawn all the same, and follow the
// variable without any other edit.
TEST_F(TextPixelTest, AVarTagsValueIsDrawnAndFollowsTheVariable) {
    UsePlayRoot();
    TempDir project;
    WriteText(project.File("Text Database.txt"), "score=A<var='n'>B\n");
    root->assetDatabase->SetBaseFolder(project.Base().c_str());
    root->textDatabaseManager->Reset();
    scene->variables->SetValue("n", 7.0);
    box->SetTextKey("score");
    const Pixel clear = At(Draw(), Centre());

    struct Step {
        double value;
        const char* shown;
    };
    for (const Step& step : {Step{7.0, "A7B"}, Step{1.0, "A1B"}, Step{23.0, "A23B"}}) {
        scene->variables->SetValue("n", step.value);
        const StageImage img = Draw();
        ASSERT_EQ(StreamText(box->codes), step.shown);
        const std::vector<int> ink = InkPerGlyph(img);
        for (size_t i = 0; i < ink.size(); ++i) EXPECT_GT(ink[i], 20) << step.shown << " glyph " << i;
    }
    EXPECT_FALSE(Near(clear, kRed, 60));
}

// The font is shared between roots, so its atlas may have been built for
// another root's text: a dialogue line that then shows characters the atlas
// lacks gets them, though the current database listed them all along.
TEST_F(TextPixelTest, ALineShownOverAnAtlasBuiltForOtherTextDrawsEveryLetter) {
    UsePlayRoot();
    TempDir project;
    WriteText(project.File("Text Database.txt"), "line=Hold\n");
    root->assetDatabase->SetBaseFolder(project.Base().c_str());
    root->textDatabaseManager->Reset();
    font->BuildAtlas(kBlockSize, DecodeUtf8(" Hi"));
    Draw();
    ASSERT_FALSE(AddUsedTextCharacters(root->GetPool(), {'H', 'o', 'l', 'd'})); // listed already
    box->SetText("Hold");
    const StageImage img = Draw();
    ASSERT_EQ(StreamText(box->codes), "Hold");
    const std::vector<int> ink = InkPerGlyph(img);
    for (size_t i = 0; i < ink.size(); ++i) EXPECT_GT(ink[i], 20) << "glyph " << i;
}

// A database read again after another program's change holds the new
// texts' characters alone: a box showing one of its keys is drawn with the
// new text, and a box given a text of its own keeps it; both with every letter.
TEST_F(TextPixelTest, ADatabaseReadAgainIsDrawnWithEveryLetter) {
    TempDir project;
    root->assetDatabase->SetBaseFolder(project.Base().c_str());
    for (const bool keyed : {true, false}) {
        SCOPED_TRACE(keyed ? "its key's text" : "a text of its own");
        WriteText(project.File("Text Database.txt"), "line=Hold\n");
        root->assetDatabase->Reload("Text Database.txt");
        root->textDatabaseManager->Reset();
        root->eventManager->ProcessEvents();
        if (keyed) box->SetTextKey("line");
        else box->SetText("Hold");
        Draw();
        WriteText(project.File("Text Database.txt"), "line=Zoo\n");
        root->assetDatabase->Reload("Text Database.txt");
        root->eventManager->ProcessEvents();
        const StageImage img = Draw();
        ASSERT_EQ(StreamText(box->codes), keyed ? "Zoo" : "Hold");
        const std::vector<int> ink = InkPerGlyph(img);
        for (size_t i = 0; i < ink.size(); ++i) EXPECT_GT(ink[i], 20) << "glyph " << i;
    }
}
