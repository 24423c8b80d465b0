// Replays each fuzz target's seeds and every input that once failed it,
// through the same entry function the fuzzer calls, under the test build's
// sanitizers: no fuzzing engine needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "TestPaths.h"

#define PL_FUZZ_TARGET(name) extern "C" int PlFuzzEntry_##name(const uint8_t* data, size_t size);
#include "FuzzTargets.inc"
#undef PL_FUZZ_TARGET

namespace {

using Entry = int (*)(const uint8_t*, size_t);
struct Target {
    const char* name;
    Entry entry;
};

const Target kTargets[] = {
#define PL_FUZZ_TARGET(name) {#name, PlFuzzEntry_##name},
#include "FuzzTargets.inc"
#undef PL_FUZZ_TARGET
};

// Test names and ctest's listing show the target's name, not its bytes.
void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

std::vector<std::filesystem::path> InputsOf(const std::string& target) {
    std::vector<std::filesystem::path> files;
    for (const char* kind : {"corpus", "regressions"}) {
        const std::filesystem::path dir = std::filesystem::path(PL_SOURCE_DIR) / "tests/fuzz" / kind / target;
        std::error_code error;
        for (const auto& item : std::filesystem::directory_iterator(dir, error))
            if (item.is_regular_file()) files.push_back(item.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

class FuzzReplay : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, SeedsAndRegressionsRunClean) {
    const Target& target = GetParam();
    const std::vector<std::filesystem::path> files = InputsOf(target.name);
    EXPECT_FALSE(files.empty()) << "no seeds for " << target.name;
    for (const std::filesystem::path& file : files) {
        SCOPED_TRACE(file.string());
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // A null pointer for no bytes, as libFuzzer passes an empty input.
        EXPECT_EQ(target.entry(bytes.empty() ? nullptr : bytes.data(), bytes.size()), 0);
    }
    // The empty input is every target's first.
    EXPECT_EQ(target.entry(nullptr, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

} // namespace
