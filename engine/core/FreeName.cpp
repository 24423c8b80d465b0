/*
 * Tries candidate names in order through the caller's test and reserves nothing.
 */
#include "engine/core/FreeName.h"

namespace PL {

std::string FirstFreeName(const std::string& stem, const std::string& suffix,
                          const std::function<bool(const std::string&)>& taken) {
    std::string name = stem + suffix;
    if (!taken || !taken(name)) return name;
    // The bare name counts as the first, so numbering starts at 2.
    for (int n = 2; n <= 100000; ++n) {
        name = stem + " " + std::to_string(n) + suffix;
        if (!taken(name)) return name;
    }
    return {};
}

} // namespace PL
