// The text box's chunk, its edits, receivers and creation.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "TextTestSupport.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/EventManager.h"
#include "engine/core/FourCC.h"
#include "engine/core/GameObjectReference.h"
#include "engine/media/SoundAsset.h"
#include "engine/scene/AnimationComponent.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/text/TextComponent.h"

using namespace PL;
using namespace PLTest;

namespace {

// Writes text boxes into archive chunks and reads them back, then checks what edits, events,
// creation, field values and tint do to a live box. For the chunk tests, Unusual builds a box with
// telling values, Write turns it into a chunk of the shared archive, and ReadBack loads that chunk
// into an otherwise empty box. A table of child tags, sizes and default checks drives both the
// layout test and the damage test, so its row order must match the order in which the children are
// written. A chunk index means something only in the archive that made it, so a test that swaps
// the archive must do so before it adds the chunk. The remaining tests use boxes placed on scene
// objects and let the event manager or a frame carry changes to them.
class TextComponentTest : public TextPlayTest {
protected:
    // A fatal assertion in the base SetUp leaves only that function, so the failure is asked for
    // here before the pool is used.
    void SetUp() override {
        TextPlayTest::SetUp();
        if (HasFatalFailure()) return;
        archive = NewObject<Archive>(pool);
    }
    // The archive was made in the pool that the base fixture provides, so its handle is let go
    // before the base tears down.
    void TearDown() override {
        archive = {};
        TextPlayTest::TearDown();
    }
    // A box whose every saved value differs from what a missing child gives.
    Handle<TextComponent> Unusual() {
        // The lengths of the names matter as well as the values: the font's name, "click.wav" and
        // "intro" give the sizes 19, 10 and 6 in the Children table, each with its closing NUL.
        // Another name here needs another size there.
        Handle<TextComponent> box = Box(mono, 50, 300, 200);
        box->justification = 2;
        box->alignment = 1;
        box->padding = 3;
        box->typeOut = 1;
        box->keystrokeDelay = ValueField::Constant(0.25);
        box->textColor = {0.5f, 0.5f, 0.5f, 0.5f};
        box->fadeIn = 1;
        box->fadeSpeed = ValueField::Constant(0.75);
        box->dropShadow = 1;
        box->shadowColor = {0.25f, 0.25f, 0.25f, 1};
        box->shadowAngle = 45;
        box->shadowOffset = 7;
        box->outline = 1;
        box->outlineColor = {0.75f, 0.75f, 0.75f, 1};
        box->outlineThickness = 3;
        box->cursorObject->SetValue(1234);
        box->cursorBlinkDelay = 0.8f;
        box->keySoundLevel = ValueField::Constant(0.5);
        box->allowTextInput = 1;
        box->keySound = db->FindOrAdd<SoundAsset>("click.wav");
        box->SetTextKey("intro");
        return box;
    }
    // The box starts without a font and with size 0, so a font or size found afterwards came from
    // the read. The chunk is looked up in the fixture's current archive, not in whichever one the
    // caller wrote to.
    Handle<TextComponent> ReadBack(int32_t chunk) {
        Handle<TextComponent> box = Box(Handle<FontAsset>(), 0, 0, 0);
        box->Read(archive, chunk);
        return box;
    }

    Handle<Archive> archive;
};

// One row for each child of a written chunk: its four-letter tag, its data size in bytes for the
// box that Unusual makes, and a check of the box read back.
struct Child {
    const char* tag;
    uint64_t size;
    // Whether the read box holds what a missing or short child gives.
    std::function<bool(const TextComponent&)> isDefault;
};

// Alpha must be 1, so a colour left as four zeros does not pass for the black default.
bool IsBlack(const Color& c) { return c.r == 0 && c.g == 0 && c.b == 0 && c.a == 1; }

// The rows stand in written order and are used by index: the layout test compares child i with row
// i, and the damage test knows SIZE as row 0 and OUTT as row 21. A row put in before either of
// them shifts those numbers.
const std::vector<Child>& Children() {
    static const std::vector<Child> children = {
        {"SIZE", 4, [](const TextComponent& b) { return b.size == 36; }},
        {"TBOX", 8, [](const TextComponent& b) { return b.boxWidth == 0 && b.boxHeight == 0; }},
        {"JUST", 4, [](const TextComponent& b) { return b.justification == 0; }},
        {"ALGN", 4, [](const TextComponent& b) { return b.alignment == 0; }},
        {"PAGE", 4, [](const TextComponent& b) { return b.currentPage == 0; }},
        {"PADD", 4, [](const TextComponent& b) { return b.padding == 0; }},
        {"ANIM", 1, [](const TextComponent& b) { return b.typeOut == 0; }},
        {"CHAR", 4, [](const TextComponent& b) { return b.revealPosition == 0; }},
        {"STYL", 4, [](const TextComponent& b) { return b.currentStyleCode == 0; }},
        {"CONT", 4, [](const TextComponent& b) { return b.revealedGlyphs == 0; }},
        {"BOLD", 4, [](const TextComponent& b) { return b.revealedBoldGlyphs == 0; }},
        {"SPED", 16, [](const TextComponent& b) { return !b.keystrokeDelay.IsBound() && b.keystrokeDelay.constant == 0; }},
        {"COLR", 16, [](const TextComponent& b) { return IsBlack(b.textColor); }},
        {"FADE", 1, [](const TextComponent& b) { return b.fadeIn == 0; }},
        {"FSPD", 16, [](const TextComponent& b) { return b.fadeSpeed.constant == 0; }},
        {"SHDW", 1, [](const TextComponent& b) { return b.dropShadow == 0; }},
        {"SCLR", 16, [](const TextComponent& b) { return IsBlack(b.shadowColor); }},
        {"SANG", 4, [](const TextComponent& b) { return b.shadowAngle == 135; }},
        {"DIST", 4, [](const TextComponent& b) { return b.shadowOffset == 2; }},
        {"OUTL", 1, [](const TextComponent& b) { return b.outline == 0; }},
        {"OUTC", 16, [](const TextComponent& b) { return IsBlack(b.outlineColor); }},
        {"OUTT", 4, [](const TextComponent& b) { return b.outlineThickness == 1; }},
        {"TCCO", 8, [](const TextComponent& b) { return b.cursorObject->GetValue() == 0; }},
        {"TCCD", 4, [](const TextComponent& b) { return b.cursorBlinkDelay == 0.4f; }},
        {"KSND", 16, [](const TextComponent& b) { return !b.keySoundLevel.IsBound() && b.keySoundLevel.constant == 1.0; }},
        {"TXED", 1, [](const TextComponent& b) { return b.allowTextInput == 0; }},
        // The names end at the chunk's end when their NUL is cut off.
        {"TXFP", 19, [](const TextComponent& b) { return !b.font.IsValid(); }},
        {"TXST", 6, [](const TextComponent& b) { return b.textKey.empty(); }},
        {"TXKS", 10, [](const TextComponent& b) { return !b.keySound.IsValid(); }},
    };
    return children;
}

// True for the names TXFP, TXST and TXKS. The third letter keeps out TXED, which also starts with
// TX but is a one-byte flag.
bool IsString(const char* tag) { return tag[0] == 'T' && tag[1] == 'X' && tag[2] != 'E'; }

} // namespace

// Checks the written form first and the values after it, so a wrong tag, order or size shows up
// even where Write and Read agree with each other.
TEST_F(TextComponentTest, TheChunkHoldsItsChildrenInOrderAndSize) {
    Handle<TextComponent> box = Unusual();
    const int32_t chunk = box->Write(archive, -1, 0);
    ASSERT_GE(chunk, 0);
    EXPECT_EQ(archive->GetChunkTag(chunk), FourCC("TEXT"));
    // The chunk's own data is a single byte; the values are all in the children.
    EXPECT_EQ(archive->GetChunkSize(chunk), 1u);
    ASSERT_EQ(archive->GetChildCount(chunk), 29);
    for (int32_t i = 0; i < 29; ++i) {
        const Child& child = Children()[static_cast<size_t>(i)];
        EXPECT_EQ(archive->GetChildTag(chunk, i), StringToFourCC(child.tag)) << child.tag;
        EXPECT_EQ(archive->GetChunkSize(archive->GetChild(chunk, i)), child.size) << child.tag;
    }
    EXPECT_EQ(archive->GetChunkText(archive->FindChild(FourCC("TXST"), chunk)), "intro");

    Handle<TextComponent> back = ReadBack(chunk);
    EXPECT_EQ(back->size, 50);
    EXPECT_EQ(back->boxWidth, 300);
    EXPECT_EQ(back->justification, 2);
    // Comparing ids shows that the saved name led back to the same asset, not to a second one of
    // that name.
    EXPECT_EQ(back->font.GetId(), mono.GetId());
    EXPECT_EQ(back->keySound.GetId(), box->keySound.GetId());
    EXPECT_EQ(back->cursorObject->GetValue(), 1234u);
    EXPECT_DOUBLE_EQ(back->keystrokeDelay.constant, 0.25);
    EXPECT_EQ(back->textKey, "intro");
}

// Copies a good chunk once for each kind of damage, leaving out one child or cutting its last
// byte, and checks that this child alone falls back to its default.
TEST_F(TextComponentTest, MissingOrShortChildrenReadAsTheirDefaults) {
    Handle<TextComponent> box = Unusual();
    // The good chunk lives in an archive of its own, because the fixture's archive is replaced in
    // each round and ReadBack reads from that one.
    Handle<Archive> source = NewObject<Archive>(pool);
    const int32_t written = box->Write(source, -1, 0);
    for (size_t skip = 0; skip < Children().size(); ++skip) {
        const Child& child = Children()[skip];
        for (bool missing : {true, false}) {
            const std::string what = std::string(child.tag) + (missing ? " missing" : " short");
            // SIZE decides the form: without it the chunk is an older record.
            if (missing && skip == 0) continue;
            archive = NewObject<Archive>(pool);
            const uint8_t zero = 0;
            // The copy gets the same one-byte data that Write gives the chunk, so the damaged
            // child is the only difference that matters.
            const int32_t chunk = archive->AddChunk(FourCC("TEXT"), -1, &zero, 1, true);
            for (int32_t i = 0; i < source->GetChildCount(written); ++i) {
                const int32_t c = source->GetChild(written, i);
                uint64_t n = source->GetChunkSize(c);
                if (static_cast<size_t>(i) == skip) {
                    if (missing) continue;
                    // One byte less is enough to make a fixed-size child unusable: SIZE goes from
                    // 4 bytes to 3, and a flag such as ANIM from 1 to 0.
                    n -= 1;
                }
                archive->AddChunk(source->GetChunkTag(c), chunk, source->GetChunkData(c), n, true);
            }
            Handle<TextComponent> back = ReadBack(chunk);
            // A name survives the cut, since only its NUL is lost: TXST goes from 6 bytes to 5 and
            // still reads "intro". A short name therefore must not give the default, while a
            // missing one must.
            if (IsString(child.tag) && !missing) {
                EXPECT_FALSE(child.isDefault(*back)) << what;
            } else {
                EXPECT_TRUE(child.isDefault(*back)) << what;
            }
            // Everything else came through.
            if (skip != 0) {
                EXPECT_EQ(back->size, 50) << what;
            }
            // Row 21 is OUTT, the thickness itself, which is at its default of 1 in that round
            // instead of the saved 3.
            if (skip != 21) {
                EXPECT_EQ(back->outlineThickness, 3) << what;
            }
        }
    }
}

// The older form has no children, just 88 bytes with each value at a fixed offset. The last value,
// the fade speed, starts at 72 and takes 16 bytes, which ends the record at 88. Bytes between the
// values, such as 17 to 19 after the flag at 16, stay zero.
TEST_F(TextComponentTest, AnOlderRecordReadsAsItsFixedLayout) {
    std::vector<uint8_t> record(88, 0);
    auto put = [&record](size_t at, const void* v, size_t n) { std::memcpy(record.data() + at, v, n); };
    const int32_t size = 40, page = 2, reveal = 5, glyphs = 3, style = -1;
    // The box size is stored as two floats, which together fill bytes 4 to 11.
    const float box[2] = {120, 60};
    const float color[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    put(0, &size, 4);
    put(4, box, 8);
    put(12, &page, 4);
    record[16] = 1;
    put(20, &reveal, 4);
    put(24, &glyphs, 4);
    put(28, &style, 4);
    ValueField::Constant(0.25).Pack(record.data() + 32);
    put(48, color, 16);
    record[64] = 1;
    ValueField::Constant(0.5).Pack(record.data() + 72);
    const int32_t chunk = archive->AddChunk(FourCC("TEXT"), -1, record.data(), record.size(), true);
    Handle<TextComponent> fresh = Box(Handle<FontAsset>(), 0, 0, 0);
    // The older record has no place for these settings. They are given other values first, so that
    // the defaults checked below can only come from Read resetting them, not from a box that
    // already held them.
    fresh->dropShadow = 1;
    fresh->outline = 1;
    fresh->outlineThickness = 9;
    fresh->justification = 2;
    fresh->revealedBoldGlyphs = 4;
    fresh->keySoundLevel = ValueField::Constant(0.2);
    fresh->Read(archive, chunk);
    EXPECT_EQ(fresh->size, 40);
    EXPECT_EQ(fresh->boxWidth, 120);
    EXPECT_EQ(fresh->boxHeight, 60);
    EXPECT_EQ(fresh->currentPage, 2);
    EXPECT_EQ(fresh->typeOut, 1);
    EXPECT_EQ(fresh->revealPosition, 5);
    EXPECT_EQ(fresh->revealedGlyphs, 3);
    EXPECT_EQ(fresh->currentStyleCode, -1);
    EXPECT_DOUBLE_EQ(fresh->keystrokeDelay.constant, 0.25);
    EXPECT_FLOAT_EQ(fresh->textColor.b, 0.3f);
    EXPECT_EQ(fresh->fadeIn, 1);
    EXPECT_DOUBLE_EQ(fresh->fadeSpeed.constant, 0.5);
    EXPECT_EQ(fresh->dropShadow, 0);
    EXPECT_EQ(fresh->outline, 0);
    EXPECT_EQ(fresh->outlineThickness, 1);
    EXPECT_EQ(fresh->justification, 0);
    EXPECT_EQ(fresh->revealedBoldGlyphs, 0);
    EXPECT_DOUBLE_EQ(fresh->keySoundLevel.constant, 1.0);
    EXPECT_TRUE(IsBlack(fresh->shadowColor));
    EXPECT_EQ(fresh->shadowAngle, 135);
}

// 87 bytes is the longest record that is still too short. Each byte is 0x7F, so a value taken from
// the record would stand out against the ones the box was created with, such as the typing delay
// of 0.1. The read must also leave a message in the log.
TEST_F(TextComponentTest, ShortRecordsReadNothing) {
    for (size_t n : {20u, 87u}) {
        test::LogCapture log;
        std::vector<uint8_t> record(n, 0x7F);
        const int32_t chunk = archive->AddChunk(FourCC("TEXT"), -1, record.data(), record.size(), true);
        Handle<TextComponent> box = ReadBack(chunk);
        EXPECT_EQ(box->size, 0) << n;
        EXPECT_EQ(box->typeOut, 1) << n;
        EXPECT_DOUBLE_EQ(box->keystrokeDelay.constant, 0.1) << n;
        EXPECT_TRUE(log.Contains("shorter than 88")) << n;
    }
}

// An empty font or key sound is saved as the word "none". Reading must take that as no asset, and
// the last check makes sure it did not add an asset of that name to the database.
TEST_F(TextComponentTest, NoneLeavesTheHandlesEmpty) {
    Handle<TextComponent> box = Box(Handle<FontAsset>(), 20, 100, 100);
    const int32_t chunk = box->Write(archive, -1, 0);
    EXPECT_EQ(archive->GetChunkText(archive->FindChild(FourCC("TXFP"), chunk)), "none");
    EXPECT_EQ(archive->GetChunkText(archive->FindChild(FourCC("TXKS"), chunk)), "none");
    Handle<TextComponent> back = ReadBack(chunk);
    EXPECT_FALSE(back->font.IsValid());
    EXPECT_FALSE(back->keySound.IsValid());
    EXPECT_FALSE(db->Find("none").IsValid());
}

TEST_F(TextComponentTest, ALiteralTextIsNotSaved) {
    Handle<TextComponent> box = Box(mono, 20, 200, 100, "literal");
    // The page is revealed before the write, so the position 0 at the end shows the restart and
    // not a reveal that never began.
    box->RevealPage();
    const int32_t chunk = box->Write(archive, -1, 0);
    Handle<TextComponent> back = ReadBack(chunk);
    EXPECT_EQ(back->text, "");
    EXPECT_TRUE(back->codes.empty());
    // Reading sets the key last, which starts the page and reveal over.
    EXPECT_EQ(back->revealPosition, 0);
}

TEST_F(TextComponentTest, SmallBoxChangesNeitherLayOutNorStamp) {
    Handle<TextComponent> box = Box(mono, 20, 100, 50, "abc");
    // Marks the text as already handled, so that IsTextChanged is false until something stamps a
    // new change. Without this the check after the small resize could not tell the two cases
    // apart.
    box->processedFrame = box->textChangedFrame;
    const int32_t boxFrame = box->boxSizeChangedFrame;
    EXPECT_FALSE(box->SetBoxSize(100.2f, 50.1f));
    EXPECT_EQ(box->boxWidth, 100);
    EXPECT_EQ(box->boxHeight, 50);
    EXPECT_FALSE(box->IsTextChanged());
    EXPECT_EQ(box->boxSizeChangedFrame, boxFrame);
    // Half a unit counts as a change, while the differences of 0.2 and 0.1 above were ignored and
    // left the stored size at 100 by 50.
    EXPECT_TRUE(box->SetBoxSize(100.5f, 50.5f));
    EXPECT_TRUE(box->IsTextChanged());
}

// A sound named twice is listed twice, as the same asset, and a page tag without a voice adds
// nothing: four tags here give three entries. The list passed in is replaced, not added to, which
// the plain text at the end shows by leaving it empty.
TEST_F(TextComponentTest, VoiceOverSoundsAreListedInTextOrder) {
    std::vector<Handle<Asset>> sounds;
    CollectVoiceOverSounds("<p 'vo=Hello'>a<p 'vo=Bye'>b<p 'vo=Hello'>c<p>d", sounds, pool);
    ASSERT_EQ(sounds.size(), 3u);
    EXPECT_STREQ(sounds[0]->GetName(), "Hello");
    EXPECT_STREQ(sounds[1]->GetName(), "Bye");
    EXPECT_EQ(sounds[2].GetId(), sounds[0].GetId());
    CollectVoiceOverSounds("plain", sounds, pool);
    EXPECT_TRUE(sounds.empty());
}

// The receivers are held here by their own handles, so they stay alive when the box goes. The
// scene's object, the fixture's list and the local handle are all let go first, as any of them
// left over could keep the box alive. An event that arrives afterwards must find no box, which the
// component id 0 stands for.
TEST_F(TextComponentTest, AReceiverThatOutlivesItsBoxDoesNothing) {
    Handle<TextComponent> box = Box(mono, 20, 100, 100, "abc");
    Handle<TextComponent::TextKeyChangedEventReceiver> keys = box->textKeyReceiver;
    Handle<TextComponent::FontChangedEventReceiver> fonts = box->fontReceiver;
    scene->RemoveObject(objects.back());
    objects.clear();
    box = {};
    keys->OnEvent(Handle<Event>());
    fonts->OnEvent(Handle<Event>());
    EXPECT_EQ(keys->componentId, 0);
    EXPECT_EQ(fonts->componentId, 0);
    EXPECT_FALSE(fonts->watchedFont.IsValid());
}

TEST_F(TextComponentTest, AReloadedFontLaysTheTextOutAgain) {
    Handle<TextComponent> box = Box(mono, 20, 100, 100, "abc");
    // The codes are emptied by hand, so finding "abc" in them again proves a new layout. The
    // change is only posted at first; the layout is looked for after ProcessEvents has delivered
    // it.
    box->codes.clear();
    db->PostAssetChanged(Handle<Asset>(mono));
    root->eventManager->ProcessEvents();
    EXPECT_EQ(StreamText(box->codes), "abc");
    // Another font's change is not heard.
    box->codes.clear();
    db->PostAssetChanged(Handle<Asset>(sans));
    root->eventManager->ProcessEvents();
    EXPECT_TRUE(box->codes.empty());
}

// These are the values of a box that has just been made, and they are not the ones Read gives for
// missing children. A new box has size 0, typing on, a delay of 0.1 and a white text colour,
// whereas a chunk without those children gives typing off, a delay of 0 and black. Changing one
// set does not change the other.
TEST_F(TextComponentTest, CreatedBoxesHaveTheirInitValues) {
    Handle<TextComponent> box(static_cast<TextComponent*>(CreateObject(FourCC("TEXT"), pool)));
    ASSERT_TRUE(box.IsValid());
    EXPECT_EQ(box->size, 0);
    EXPECT_EQ(box->boxWidth, 0);
    EXPECT_EQ(box->typeOut, 1);
    EXPECT_EQ(box->processedFrame, -1);
    EXPECT_EQ(box->boxSizeChangedFrame, -1);
    EXPECT_DOUBLE_EQ(box->keystrokeDelay.constant, 0.1);
    EXPECT_DOUBLE_EQ(box->fadeSpeed.constant, 0.1);
    EXPECT_DOUBLE_EQ(box->keySoundLevel.constant, 1.0);
    EXPECT_TRUE(IsBlack(box->shadowColor));
    EXPECT_EQ(box->shadowOffset, 2);
    EXPECT_EQ(box->shadowAngle, 135);
    EXPECT_TRUE(IsBlack(box->outlineColor));
    EXPECT_EQ(box->outlineThickness, 1);
    EXPECT_FLOAT_EQ(box->cursorBlinkDelay, 0.4f);
    ASSERT_TRUE(box->cursorObject.IsValid());
    EXPECT_EQ(box->cursorObject->GetValue(), 0u);
    EXPECT_TRUE(box->textKeyReceiver.IsValid());
    EXPECT_TRUE(box->fontReceiver.IsValid());
    EXPECT_EQ(box->tint.a, 1);
    EXPECT_EQ(box->textColor.r, 1);
    EXPECT_STREQ(box->GetDescriptor()->displayName, "Text Box");
    EXPECT_EQ(box->GetDescriptor()->Count(), 26);
}

// The values are addressed by their place in the descriptor, so moving a field there breaks the
// indexes used here: 0 is the font, 1 the size, 2 the width, 20 the outline colour and 21 its
// thickness.
TEST_F(TextComponentTest, FieldsCarryTheValuesBothWays) {
    Handle<TextComponent> box = Box(mono, 20, 100, 100, "abc");
    FieldValue* values = box->GetFields(true);
    ASSERT_NE(values, nullptr);
    EXPECT_STREQ(FieldText(values[0]), "DejaVuSansMono.ttf");
    EXPECT_EQ(values[1].value.i, 20);
    EXPECT_EQ(values[10].objectReferenceMode, 2);
    values[1].value.i = 30;
    // The width loses its fraction and is not rounded: 250.7 becomes 250.
    values[2].value.f = 250.7f;
    values[20].value.color[0] = 0.5f;
    values[21].value.f = 4.0f;
    EXPECT_TRUE(box->SetFields(values));
    EXPECT_EQ(box->size, 30);
    EXPECT_EQ(box->boxWidth, 250);
    EXPECT_EQ(box->outlineColor.r, 0.5f);
    EXPECT_EQ(box->outlineThickness, 4.0f);
    // The array belongs to the caller, and the descriptor is needed to free it.
    FreeFieldValues(values, box->GetDescriptor());
}

// Opacity replaces the tint's alpha and does not multiply it: 0.75 followed by 0.5 gives 0.5, not
// 0.375. The green of the tint stays as it was set, and so does the box's own text colour.
TEST_F(TextComponentTest, TintAndOpacitySetOnlyTheDrawTimeTint) {
    Handle<TextComponent> box = Box(mono, 20, 100, 100, "abc");
    Handle<GameObject> owner = objects.back();
    SetObjectTint(owner, {0.5f, 0.25f, 1.0f, 0.75f});
    SetObjectOpacity(owner, 0.5f);
    EXPECT_FLOAT_EQ(box->tint.g, 0.25f);
    EXPECT_FLOAT_EQ(box->tint.a, 0.5f);
    EXPECT_FLOAT_EQ(box->textColor.g, 1.0f);
}

// An Animation's Tint Color and Opacity reach the text box's draw-time tint
// as they reach an image on the same object; the box's own colour stays.
TEST_F(TextComponentTest, AnimatedTintAndOpacityReachTheBox) {
    // The expected results for one animated property. The tint row is the middle of red and blue,
    // (0.5, 0, 0.5), and leaves the image's opacity at 1. The opacity row keeps the tint white and
    // brings only the alpha to 0.25.
    struct Row {
        int32_t target;
        Color box;
        float imageOpacity;
    } rows[] = {
        {AnimationComponent::kTintColor, {0.5f, 0.0f, 0.5f, 1.0f}, 1.0f},
        {AnimationComponent::kOpacity, {1.0f, 1.0f, 1.0f, 0.25f}, 0.25f},
    };
    for (const Row& row : rows) {
        // Each row gets a new box on a new object, so the tint left by the first row cannot reach
        // the second.
        Handle<TextComponent> box = Box(mono, 20, 100, 100, "abc");
        Handle<GameObject> owner = objects.back();
        box->textColor = {0.2f, 0.3f, 0.4f, 1.0f};
        Handle<RenderImageComponent> image = owner->AddComponent<RenderImageComponent>();
        Handle<AnimationComponent> animation = owner->AddComponent<AnimationComponent>();
        animation->target = row.target;
        animation->curve = AnimationComponent::kLinear;
        animation->startColor = {1, 0, 0, 1};
        animation->endColor = {0, 0, 1, 1};
        // Start and end are equal, so the opacity is 0.25 at whatever point the animation has
        // reached.
        animation->startValue = ValueField::Constant(0.25);
        animation->endValue = ValueField::Constant(0.25);
        animation->duration = ValueField::Constant(1.0);
        animation->Play();
        // A frame adds 1/16 s: 0.4375 + 0.0625 = 0.5, half of the one-second duration. On the
        // linear curve that is exactly halfway between the two colours.
        animation->elapsed = 0.4375f; // 0.5 s after the frame
        Frame();
        const std::string what = "target " + std::to_string(row.target);
        EXPECT_NEAR(box->tint.r, row.box.r, 1e-4f) << what;
        EXPECT_NEAR(box->tint.g, row.box.g, 1e-4f) << what;
        EXPECT_NEAR(box->tint.b, row.box.b, 1e-4f) << what;
        EXPECT_NEAR(box->tint.a, row.box.a, 1e-4f) << what;
        if (row.target == AnimationComponent::kTintColor) {
            EXPECT_NEAR(image->tint.r, 0.5f, 1e-4f);
            EXPECT_NEAR(image->tint.b, 0.5f, 1e-4f);
        }
        // The image keeps its opacity in a field of its own, whereas the box takes it as the alpha
        // of its tint, so the two are checked in different places.
        EXPECT_FLOAT_EQ(image->opacity, row.imageOpacity) << what;
        EXPECT_FLOAT_EQ(box->textColor.r, 0.2f) << what;
        EXPECT_FLOAT_EQ(box->textColor.a, 1.0f) << what;
    }
}
