/*
 * Builds the image-prompt form for vehicles from four option lists and three prompt sets.
 * VehicleConfig fills its table once and the constructor passes it to AIListForm. Each prompt set
 * asks for a white, empty background and also names the background among its unwanted terms, so
 * the two texts have to be changed together.
 */
#include "editor/ui/AIGenerationForms.h"

namespace PL {

namespace {

const AIListForm::Config& VehicleConfig() {
    // Made on first use and then shared by every vehicle form. The std::string in the second
    // prompt set is needed because two char pointers cannot be joined with +.
    static const AIListForm::Config config{
        "Create an image of a Vehicle",
        {{"Vehicle Type", {"Car", "Truck", "Helicopter", "Aircraft", "Boat", "Ship", "Spacecraft"}},
         {"Design", {"Modern", "Futuristic", "1970's", "1950's", "Retro", "Ancient", "Alien"}},
         {"Use Type", {"Civilian", "Military", "Experimental"}},
         {"Color", {"Black", "White", "Silver", "Red", "Camouflage"}}},
        {{"(anime), (animation), ", ", masterpiece, beautiful, white background, empty background",
          "background, oversaturated, worst quality, low quality, normal quality, lowres, signature, watermark, "
          "username, artist name, error"},
         {"(digital painting), ",
          std::string(", by ") + kFantasyPainters + ", white background, empty background, masterpiece, beautiful",
          "background, (woman:5), (girl:5), blood, splash, BadDream, (UnrealisticDream:1.2), (person), (man)"},
         {"3D cinematic style, 3d cartoon style, pixar, ",
          ", smooth 3d render, style of a classic 3d cartoon, soft rounded shapes, toy-like proportions, soft "
          "lighting, white background, empty background, masterpiece, beautiful",
          "(background), (eyes:5), (face:5), (oversaturated), low resolution, lowres"}},
        {"epic_diffusion_1_1", "dreamshaper", "epic_diffusion_1_1"}};
    return config;
}

} // namespace

AIVehicle::AIVehicle() : AIListForm(VehicleConfig()) {}

} // namespace PL
