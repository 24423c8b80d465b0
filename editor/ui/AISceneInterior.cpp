/*
 * Builds the image-prompt form for interior scenes in the same way as the exterior one: a table
 * made on the first call and passed to AIListForm by the constructor. It has six option lists, and
 * its second prompt set puts a painters text in front of the shared scene suffix.
 */
#include "editor/ui/AIGenerationForms.h"

namespace PL {

// Both are defined with the exterior form. They point at string literals, so they are set before
// any code runs and the table can be built at any time.
extern const char* const kSceneFantasySuffix;
extern const char* const kSceneToonSuffix;

namespace {

const AIListForm::Config& InteriorConfig() {
    // The second suffix is joined at run time, and starting from a std::string is what lets + join
    // the pointers. The shared suffix opens with its own comma, so none is added before it.
    static const AIListForm::Config config{
        "Create an image of an Interior Scene",
        {{"Structure", {"Classroom", "Office", "Living Room", "Bedroom", "Laboratory", "Meeting Room"}},
         {"Mood", {"Upbeat", "Creepy", "Melancholy", "Futuristic", "Historical", "Surreal", "Weird", "Horror"}},
         {"Lighting", {"Brightly Lit", "Dimly Lit", "Dark", "Natural Light", "Artificial Light", "Candlelit"}},
         {"Time of Day", {"Day", "Night", "Morning", "Evening", "Sunset", "Sunrise"}},
         {"State", {"Clean", "Messy", "Destroyed", "Under Construction"}},
         {"Design", {"Modern", "Retro", "Ancient", "Stone", "Wood", "Concrete"}}},
        {{"(anime style), interior shot of ",
          ", (pokemon style), (cinematic 2d), cartoon, tv animation, masterpiece, beautiful",
          "person, human, people, man, figure, worst quality, low quality, normal quality, lowres, signature, "
          "watermark, username, artist name, error"},
         {"Interior shot of ", std::string(", by ") + kInteriorPainters + kSceneFantasySuffix,
          "low quality, blurry, grainy, teen, child, loli, logo signature, watermark"},
         {"cinematic 3d animation style, interior shot of ", kSceneToonSuffix,
          "person, human, people, man, figure, 2D illustration, oil painting, 2D animation, traditional art"}},
        {nullptr, "dreamshaper", "stablediffusion_2_1_512px"}};
    return config;
}

} // namespace

AISceneInterior::AISceneInterior() : AIListForm(InteriorConfig()) {}

} // namespace PL
