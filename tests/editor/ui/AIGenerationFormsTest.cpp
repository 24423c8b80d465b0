// The five generation forms, without drawing: options in, the exact request
// out (prompt, negative prompt, model, size mode, base name, seed).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "editor/ui/AIGenerationForms.h"
#include "editor/ui/EditorUI.h"
#include "support/fake/RecordingCommands.h"

using namespace PL;

namespace {

struct Choice {
    const char* option;
    int32_t index;             // the choice, or -1 for "Custom"
    const char* custom = "";
};

// One set of form inputs and the request expected from it. The tables fill it by position, so a
// new field belongs at the end, with a default; put in the middle, it would move the later values
// to the wrong members.
struct Row {
    const char* what;
    std::vector<Choice> choices;
    const char* details;
    int32_t style;
    std::string prompt;
    std::string negative;
    std::string model;
    int32_t sizeMode;
    std::string name;
    // Outfit form only.
    const char* outfit = "";
    const char* pose = "";
};

const std::string kPainters = kFantasyPainters;
const std::string kAnimeNegativeVehicle = "background, oversaturated, worst quality, low quality, normal quality, "
                                          "lowres, signature, watermark, username, artist name, error";
const std::string kSceneAnimeSuffix = ", (pokemon style), (cinematic 2d), cartoon, tv animation, masterpiece, beautiful";
const std::string kSceneAnimeNegative = "person, human, people, man, figure, worst quality, low quality, normal "
                                        "quality, lowres, signature, watermark, username, artist name, error";
const std::string kSceneFantasy = ", Anti-Aliasing, FXAA, De-Noise, Post-Production, SFX, insanely detailed and "
                                  "intricate, hypermaximalist, hyper realistic, super detailed, serene, 16k "
                                  "resolution, strong bright colors, Unreal Engine, anime, 8k resolution concept art, "
                                  "high quality, masterpiece";
const std::string kSceneFantasyNegative = "low quality, blurry, grainy, teen, child, loli, logo signature, watermark";

class AIGenerationFormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        // The two anime settings get different names, so a request shows which one its form read:
        // the scenes take animeModel, the characters classicAnimeModel.
        fake::Recorded().animeModel = "anime_model_x";
        fake::Recorded().classicAnimeModel = "classic_anime_x";
        fake::Recorded().nextRequestId = 12;
    }

    // Builds the form as its first frame does, applies the row and generates.
    void Check(AIGenerationModule& form, const Row& row) {
        SCOPED_TRACE(row.what);
        form.Reset();
        for (const Choice& c : row.choices) {
            GenerationOption* option = form.FindOption(c.option);
            // An option name the form does not have ends Check here, before anything is generated;
            // the calling test goes on with its next row.
            ASSERT_NE(option, nullptr) << c.option;
            // Enabling and choosing are separate steps: an option left off adds nothing to the
            // prompt, as the rows without choices show.
            option->SetEnabled(true);
            if (c.index >= 0) option->SetSelected(c.index);
            else option->SetCustom(c.custom);
        }
        // The copy stops one byte short of the buffer, so the last byte, the terminator's place in
        // a full field, is not written.
        std::strncpy(form.PromptInput(), row.details, AIGenerationModule::kInputSize - 1);
        // The cast gives null for the other four forms, which have no outfit or pose field.
        if (auto* outfit = dynamic_cast<AICharacterOutfit*>(&form)) {
            std::strncpy(outfit->OutfitInput(), row.outfit, AIGenerationModule::kInputSize - 1);
            std::strncpy(outfit->PoseInput(), row.pose, AIGenerationModule::kInputSize - 1);
        }
        form.SetArtStyle(row.style);
        // A fixed seed lets the request be compared exactly. Once Generate has sent it, the form's
        // last seed equals it, which is what the final check means by used.
        form.SetSeed(777);
        EXPECT_EQ(form.Generate(), 12);
        const fake::Dezgo& sent = fake::Recorded().lastDezgo;
        EXPECT_EQ(sent.prompt, row.prompt);
        EXPECT_EQ(sent.negativePrompt, row.negative);
        EXPECT_EQ(sent.model, row.model);
        EXPECT_EQ(sent.sizeKind, row.sizeMode);
        EXPECT_EQ(sent.name, row.name);
        EXPECT_EQ(sent.seed, 777u);
        EXPECT_EQ(form.GetLastSeed(), 777u) << "the seed counts as used";
    }

    EditorUI ui; // the art-style pictures are asked of it (none here)
};

// Style 0 is anime, 1 fantasy and 2 toon 3D, and the style decides the prefix, suffix, negative
// prompt and model. Style 5 is out of range: the typed text goes out alone, with an empty negative
// prompt and the model stablediffusion_2_1_512px. With nothing enabled, the anime prefix and
// suffix meet and both bring a comma, so the prompt holds ", , masterpiece".
TEST_F(AIGenerationFormsTest, Vehicle) {
    const std::string anime = "(anime), (animation), ";
    const std::string animeSuffix = ", masterpiece, beautiful, white background, empty background";
    // The third row lists Color first, yet the prompt reads Car, Modern, Civilian, Red, the order
    // of the form's own table. Details follow the options in the prompt but stay out of the file
    // name, so shiny is missing there.
    const std::vector<Row> rows = {
        {"nothing enabled: prefix, then suffix", {}, "", 0, anime + animeSuffix, kAnimeNegativeVehicle,
         "epic_diffusion_1_1", 2, ""},
        {"details only, no leading comma", {}, "parked in the rain", 1,
         "(digital painting), parked in the rain, by " + kPainters +
             ", white background, empty background, masterpiece, beautiful",
         "background, (woman:5), (girl:5), blood, splash, BadDream, (UnrealisticDream:1.2), (person), (man)",
         "dreamshaper", 2, ""},
        {"four options in table order, details after",
         {{"Color", 3}, {"Vehicle Type", 0}, {"Use Type", 0}, {"Design", 0}}, "shiny", 0,
         anime + "Car, Modern, Civilian, Red, shiny" + animeSuffix, kAnimeNegativeVehicle, "epic_diffusion_1_1", 2,
         "Car, Modern, Civilian, Red"},
        {"toon 3D", {{"Vehicle Type", 4}}, "", 2,
         "3D cinematic style, 3d cartoon style, pixar, Boat, smooth 3d render, style of a classic 3d cartoon, soft "
         "rounded shapes, toy-like proportions, soft lighting, white background, empty background, masterpiece, "
         "beautiful",
         "(background), (eyes:5), (face:5), (oversaturated), low resolution, lowres", "epic_diffusion_1_1", 2,
         "Boat"},
        {"custom text exactly, and a style out of range adds nothing", {{"Vehicle Type", -1, "old brick wall"}}, "",
         5, "old brick wall", "", "stablediffusion_2_1_512px", 2, "old brick wall"},
    };
    // A new form for each row, so an option enabled by one row is not still on in the next.
    for (const Row& row : rows) {
        AIVehicle form;
        Check(form, row);
        EXPECT_EQ(form.GetSizeMode(), 2);
    }
}

// The words interior shot of go into the prompt but not into the file name, which is Office,
// Candlelit in the first row. The models differ from the vehicle form's: toon 3D takes
// stablediffusion_2_1_512px here and epic_diffusion_1_1 there.
TEST_F(AIGenerationFormsTest, InteriorScene) {
    const std::vector<Row> rows = {
        {"anime takes the service's anime model", {{"Structure", 1}, {"Lighting", 5}}, "", 0,
         "(anime style), interior shot of Office, Candlelit" + kSceneAnimeSuffix, kSceneAnimeNegative,
         "anime_model_x", 2, "Office, Candlelit"},
        {"fantasy names six painters", {{"Mood", 1}}, "", 1,
         "Interior shot of Creepy, by " + std::string(kInteriorPainters) + kSceneFantasy, kSceneFantasyNegative,
         "dreamshaper", 2, "Creepy"},
        {"toon 3D", {{"State", 3}}, "", 2,
         "cinematic 3d animation style, interior shot of Under Construction, in the style of Randolph Caldecott, a "
         "colorful claymation, artstation hq, highly detailed, games, virtual environment, computer-generated, 3D "
         "modeling",
         "person, human, people, man, figure, 2D illustration, oil painting, 2D animation, traditional art",
         "stablediffusion_2_1_512px", 2, "Under Construction"},
    };
    for (const Row& row : rows) {
        AISceneInterior form;
        Check(form, row);
    }
    // No anime model set: the model for a style the service does not know.
    fake::Recorded().animeModel.clear();
    AISceneInterior form;
    // With nothing enabled, the prefix runs straight into the suffix's comma: "interior shot of ,
    // (pokemon style)". The texts stay those of anime, and the model alone changes.
    Check(form, {"anime without the setting", {}, "", 0, "(anime style), interior shot of " + kSceneAnimeSuffix,
                 kSceneAnimeNegative, "stablediffusion_2_1_512px", 2, ""});
}

// Close to the interior form but not the same: the fantasy prompt starts with a small letter here
// and goes from the options to the suffix with no painters between. The details, a lighthouse,
// again stay out of the file name.
TEST_F(AIGenerationFormsTest, ExteriorScene) {
    const std::vector<Row> rows = {
        {"anime", {{"Environment", 2}, {"Weather", 4}}, "a lighthouse", 0,
         "(anime style), exterior shot of Forest, Foggy, a lighthouse" + kSceneAnimeSuffix, kSceneAnimeNegative,
         "anime_model_x", 2, "Forest, Foggy"},
        {"fantasy has no painters", {{"Season", 3}}, "", 1, "exterior shot of Winter" + kSceneFantasy,
         kSceneFantasyNegative, "dreamshaper", 2, "Winter"},
    };
    for (const Row& row : rows) {
        AISceneExterior form;
        Check(form, row);
    }
}

// Age, gender, species and occupation make one phrase joined by blanks; eyes, hair, skin, eyewear
// and details follow in that order, set off by commas. The word person is added in the rows that
// leave gender out, so Age 3 gives Old person, while Gender 1 alone gives Male. The phrase is part
// of the file name, so a form with nothing enabled still names its files person.
TEST_F(AIGenerationFormsTest, CharacterFace) {
    const std::string animeSuffix = "anime style, blank background, medium shot, headshot, portrait";
    const std::string animeNegative = "(worst quality, low quality:1.4), easynegative";
    // In the fantasy row, the suffix begins with a comma of its own and follows a joined text that
    // ends with one, hence ", , portrait". In the last row there is no suffix, and person stands
    // without a trailing comma.
    const std::vector<Row> rows = {
        {"nothing enabled gives person", {}, "", 0, "person, " + animeSuffix, animeNegative, "classic_anime_x", 0,
         "person"},
        {"gender alone is the value alone", {{"Gender", 1}}, "", 2, "Male, in the style of pixar, portrait", "",
         "epic_diffusion_1_1", 0, "Male"},
        {"age alone is followed by person", {{"Age", 3}}, "", 0, "Old person, " + animeSuffix, animeNegative,
         "classic_anime_x", 0, "Old person"},
        {"eyes before hair; the fantasy suffix keeps its own comma",
         {{"Age", 3}, {"Hair Color", 3}, {"Eye Color", 2}}, "", 1,
         "Old person, Blue eyes, Red hair, , portrait, by " + kPainters,
         "blood, bloody, splash, BadDream, (UnrealisticDream:1.2)", "dreamshaper", 0, "Old person, Blue eyes, Red hair"},
        {"every part",
         {{"Age", 0}, {"Gender", 0}, {"Species", 1}, {"Occupation", 2}, {"Skin Tone", 1}, {"Hair Length", 2},
          {"Hair Color", 2}, {"Eye Size", 0}, {"Eye Color", 3}, {"Eyewear", 0}},
         "smiling", 0,
         "Adult Female Elf Artist, Wide Green eyes, Long Blonde hair, Tan skin, wearing Glasses, smiling, " +
             animeSuffix,
         animeNegative, "classic_anime_x", 0,
         "Adult Female Elf Artist, Wide Green eyes, Long Blonde hair, Tan skin, wearing Glasses"},
        {"a style out of range", {}, "", 5, "person", "", "stablediffusion_2_1_512px", 0, "person"},
    };
    for (const Row& row : rows) {
        AICharacterFace form;
        Check(form, row);
        EXPECT_EQ(form.GetSizeMode(), 0);
    }
}

// The file name is the outfit text by itself: formal suit in the second row, and empty in the
// third, which has options and a pose but no outfit. In the prompt the outfit and then the pose
// come after the options and before the style's suffix, and an empty text drops out together with
// its comma.
TEST_F(AIGenerationFormsTest, CharacterOutfit) {
    const std::vector<Row> rows = {
        {"empty descriptions leave no trailing separators", {}, "", 0,
         "person, anime style, blank background, full body, long shot, feet, head",
         "(worst quality, low quality:1.4), large breasts, easynegative", "classic_anime_x", 1, ""},
        {"the fantasy suffix's feed is kept; the outfit names the files", {{"Age", 2}, {"Skin Tone", 2}}, "", 1,
         "Teenager person, Olive skin, formal suit, standing, full body, long shot, feed, head, by " + kPainters,
         "blood, bloody, splash, BadDream, (UnrealisticDream:1.2), sexy, NSFW", "dreamshaper", 1, "formal suit",
         "formal suit", "standing"},
        {"hair and pose", {{"Gender", 0}, {"Hair Length", 0}, {"Hair Color", 1}}, "", 2,
         "Female, Short Black hair, arms crossed, in the style of pixar, full body, long shot, feet, head", "",
         "epic_diffusion_1_1", 1, "", "", "arms crossed"},
    };
    for (const Row& row : rows) {
        AICharacterOutfit form;
        Check(form, row);
        EXPECT_EQ(form.GetSizeMode(), 1);
    }
}

// Selecting clamps, but reading an option by index does not: with two options, 7 selects index 1
// and -3 selects index 0, while GetOption(2) and GetOption(-1) give an empty text.
TEST(GenerationOptionTest, ValuesAndBounds) {
    GenerationOption option;
    option.SetOptions({"Car", "Truck"});
    EXPECT_EQ(option.GetValue(), "Car");
    option.SetSelected(7);
    EXPECT_EQ(option.GetValue(), "Truck") << "clamped to the last";
    option.SetSelected(-3);
    EXPECT_EQ(option.GetValue(), "Car");
    EXPECT_EQ(option.GetOption(2), "");
    EXPECT_EQ(option.GetOption(-1), "");
    option.SetCustom("");
    EXPECT_EQ(option.GetValue(), "") << "Custom with nothing typed is empty";
    // A pasted text longer than the field is cut, not written past it.
    const std::string longText(5000, 'a');
    option.SetCustom(longText.c_str());
    // One byte of the field is kept for the terminator, so 5000 letters come back as kCustomSize -
    // 1.
    EXPECT_EQ(option.GetValue().size(), GenerationOption::kCustomSize - 1);
    option.SetSelected(1);
    EXPECT_EQ(option.GetValue(), "Truck") << "a choice leaves Custom";
}

} // namespace
