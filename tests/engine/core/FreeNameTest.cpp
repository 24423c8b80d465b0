/*
 * Checks FirstFreeName against in-memory sets of taken names, so no case touches the disk, then at
 * its two limits: every name taken, and no predicate.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/core/FreeName.h"

using PL::FirstFreeName;

TEST(FreeName, TakesTheFirstNumberNobodyHolds) {
    struct Case {
        std::set<std::string> taken;
        // The number goes between stem and suffix after a space and starts at 2, so "readme" with
        // an empty suffix becomes "readme 2".
        const char* stem;
        const char* suffix;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "photo", ".png", "photo.png"},
        {{"photo.png"}, "photo", ".png", "photo 2.png"},
        {{"photo.png", "photo 2.png", "photo 3.png"}, "photo", ".png", "photo 4.png"},
        // A gap is filled before going higher.
        {{"photo.png", "photo 3.png"}, "photo", ".png", "photo 2.png"},
        // The number goes before a compound suffix, inside the stem's folder.
        {{"Art/cat_transparentMask.png"}, "Art/cat", "_transparentMask.png", "Art/cat 2_transparentMask.png"},
        {{"readme"}, "readme", "", "readme 2"},
    };
    for (const Case& c : cases) {
        auto taken = [&](const std::string& name) { return c.taken.count(name) > 0; };
        EXPECT_EQ(FirstFreeName(c.stem, c.suffix, taken), c.expected) << c.stem << c.suffix;
    }
}

TEST(FreeName, GivesNothingWhenEveryNameIsTaken) {
    // The search has to end even when the predicate never frees a name; the empty string marks
    // that.
    EXPECT_EQ(FirstFreeName("x", ".png", [](const std::string&) { return true; }), "");
    // A null predicate counts nothing as taken, so the unnumbered name comes back.
    EXPECT_EQ(FirstFreeName("x", ".png", nullptr), "x.png");
}
