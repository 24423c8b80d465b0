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
