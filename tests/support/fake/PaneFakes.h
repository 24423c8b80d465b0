#pragma once
// The recording stand-in's dialog flows and frame animations, for the
// dialog-flow and animation editor panes. Calls go to fake::Recorded().calls.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fake {

struct DialogBlock {
    bool hasActionName = false, hasName = false, hasText = true;
    std::string actionName, name, text;
    std::vector<std::pair<std::string, std::string>> assignments; // variable, value
    std::vector<std::pair<std::string, std::string>> choices;     // text, target
    struct Jump {
        bool hasVariable = true, hasValue = true;
        std::string variable, op = "=", value, target;
    };
    std::vector<Jump> jumps;
};

// Blocks by object id and component index.
std::map<std::pair<uint64_t, int32_t>, std::vector<DialogBlock>>& Dialogs();

} // namespace fake

#include "engine/scene/FrameAnimationComponent.h"

namespace fake {

// A frame-animation component as the commands change it.
struct FakeEvent {
    float time = 0;
    uint64_t objectId = uint64_t(-1);
    std::string name;
    int32_t kind = 0;
};
struct FakeClip {
    std::string name;
    int32_t playMode = 0;
    std::vector<std::pair<int32_t, float>> frames; // rect index, seconds
    std::vector<FakeEvent> events;
    float Length() const;
};
struct FakeAnimation {
    std::vector<FakeClip> clips;
    std::vector<PL::FrameAnimationRect> rects;
    int32_t current = -1;
    float time = 0;
    bool playing = false;
};
// By object id; an object without one answers from the inspector's extras.
std::map<uint64_t, FakeAnimation>& Animations();

struct FakeImage {
    std::vector<uint8_t> pixels; // RGBA rows from the top
    int32_t width = 0, height = 0;
    uint64_t revision = 0; // moved on by a test that changes the pixels
};
std::map<uint64_t, FakeImage>& Images();

// Empties the dialogs, animations and images.
void ResetPanes();

} // namespace fake
