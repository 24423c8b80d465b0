/*
 * Builds the image-prompt form for exterior scenes: a heading, seven option lists and three prompt
 * sets, each with a prefix, a suffix and a list of unwanted terms. ExteriorConfig makes this table
 * on its first call and returns the same one afterwards; the constructor passes it to AIListForm
 * and adds nothing else. The two scene suffixes are defined here and shared with the interior
 * form.
 */
#include "editor/ui/AIGenerationForms.h"

namespace PL {

// A const object at namespace scope has internal linkage unless an earlier declaration says
// extern. Without these two lines the definitions below would be private to this file, and the
// interior form could not link to them.
extern const char* const kSceneFantasySuffix;
extern const char* const kSceneToonSuffix;
const char* const kSceneFantasySuffix =
    ", Anti-Aliasing, FXAA, De-Noise, Post-Production, SFX, insanely detailed and intricate, hypermaximalist, hyper "
    "realistic, super detailed, serene, 16k resolution, strong bright colors, Unreal Engine, anime, 8k resolution "
    "concept art, high quality, masterpiece";
// The illustrator died before 1900.
const char* const kSceneToonSuffix =
    ", in the style of Randolph Caldecott, a colorful claymation, artstation hq, highly detailed, games, virtual "
    "environment, computer-generated, 3D modeling";

namespace {

const AIListForm::Config& ExteriorConfig() {
    // A static local lives until the program ends, so the returned reference stays valid even for
    // a form that holds on to it.
    static const AIListForm::Config config{
        "Create an image of an Exterior Scene",
        {{"Environment", {"Small Town", "Big City", "Forest", "Desert", "Island", "Field"}},
         {"Structure", {"School", "Office", "Modest Home", "Mansion", "Government Building", "Military Base"}},
         {"Time of Day", {"Day", "Night", "Morning", "Evening", "Sunset", "Sunrise"}},
         {"Season", {"Spring", "Summer", "Fall", "Winter"}},
         {"Sky", {"Cloudy", "Overcast", "Stormy", "Clear"}},
         {"Weather", {"Raining", "Hurricane", "Snowing", "Blizzard", "Foggy"}},
         {"Mood", {"Upbeat", "Creepy", "Melancholy", "Futuristic", "Historical", "Surreal", "Weird", "Horror"}}},
        {{"(anime style), exterior shot of ",
          ", (pokemon style), (cinematic 2d), cartoon, tv animation, masterpiece, beautiful",
          "person, human, people, man, figure, worst quality, low quality, normal quality, lowres, signature, "
          "watermark, username, artist name, error"},
         {"exterior shot of ", kSceneFantasySuffix,
          "low quality, blurry, grainy, teen, child, loli, logo signature, watermark"},
         {"cinematic 3d animation style, exterior shot of ", kSceneToonSuffix,
          "person, human, people, man, figure, 2D illustration, oil painting, 2D animation, traditional art"}},
        {nullptr, "dreamshaper", "stablediffusion_2_1_512px"}};
    return config;
}

} // namespace

AISceneExterior::AISceneExterior() : AIListForm(ExteriorConfig()) {}

} // namespace PL
