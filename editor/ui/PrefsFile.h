#pragma once
// The bytes of the editor's preferences file ("plotloom.prefs"): an archive
// of top-level chunks, read into a values record and written back from one.
// No file access here, so a fuzzer and the tests drive it directly.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace PL {

struct PrefsAccount {
    uint8_t loggedIn = 0;
    // Null (absent) texts stay absent: the file writes them only when logged in.
    std::optional<std::string> email, userId, idToken, expiresIn, refreshToken;
    int32_t credits = 0;
    int32_t usedCredits = 0;
    uint8_t subscribed = 0;
    bool operator==(const PrefsAccount&) const = default;
};

struct PrefsValues {
    // The panes' open flags by type code, in the order written (or read).
    std::vector<std::pair<uint32_t, uint8_t>> panes;
    std::optional<int32_t> colourScheme;
    std::optional<std::string> lastProject;
    // 21 characters; absent when the chunk is missing or not 22 bytes ending in zero.
    std::optional<std::string> clientId;
    // Absent when no account block was stored or it does not hold together.
    std::optional<PrefsAccount> account;
    bool operator==(const PrefsValues&) const = default;
};

// A larger file is not a preferences file: it is not read into memory.
constexpr uint64_t kMaxPrefsFileSize = 1u << 20;

// False when the bytes are no archive this program reads (then out is left
// empty). A chunk of the wrong size counts as absent. A file damaged part of
// the way gives the values of the chunks before the damage, with damaged set.
bool ReadPrefsFile(const uint8_t* data, uint64_t size, PrefsValues* out, bool* damaged = nullptr);
// The archive image of the values that are present; empty only when it
// could not be built. What it writes reads back as the same values.
std::vector<uint8_t> WritePrefsFile(const PrefsValues& values);

} // namespace PL
