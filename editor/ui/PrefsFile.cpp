/*
 * Turns preferences bytes into a PrefsValues and back, using an Archive of chunks looked up by
 * tag. Reading works on a copy of the input: it gathers the pane flags by walking the chunks, then
 * fetches the named values through the small Read helpers, which report a missing chunk as absent.
 * Writing lays out the same chunks with AddInt and AddText, so a change of layout on one side
 * needs the same change on the other.
 */
#include "editor/ui/PrefsFile.h"

#include <cstring>

#include "engine/core/Archive.h"
#include "engine/core/FourCC.h"
#include "engine/core/StorageInterface.h"

namespace PL {

namespace {
constexpr uint32_t kColour = FourCC("COLR");
constexpr uint32_t kLastProject = FourCC("LPRJ");
constexpr uint32_t kClientId = FourCC("ACID");
constexpr uint32_t kLoggedIn = FourCC("ACC1");
// Paired by position with the texts arrays in ReadAccount and WritePrefsFile: email, userId,
// idToken, expiresIn, refreshToken. Reordering one of the three alone would put texts in the wrong
// fields.
constexpr uint32_t kTexts[5] = {FourCC("ACC2"), FourCC("ACC3"), FourCC("ACC4"), FourCC("ACC5"), FourCC("ACC6")};
constexpr uint32_t kCredits = FourCC("ACC7");
constexpr uint32_t kUsedCredits = FourCC("ACC8");
constexpr uint32_t kSubscribed = FourCC("ACCB");
constexpr uint64_t kClientIdSize = 22;

bool ReadByte(const Archive& archive, uint32_t tag, uint8_t* out) {
    const int32_t index = archive.FindChunk(tag, 0);
    if (index < 0 || archive.GetChunkSize(index) != 1) return false;
    *out = archive.GetChunkData(index)[0];
    return true;
}

// Lowest byte first whatever the machine's own order: 2C 01 00 00 gives 300. Each byte is widened
// to uint32_t before its shift, as a top byte of 80 or more would not fit a signed int. On false
// *out is untouched, so the caller's default stands.
bool ReadInt(const Archive& archive, uint32_t tag, int32_t* out) {
    const int32_t index = archive.FindChunk(tag, 0);
    if (index < 0 || archive.GetChunkSize(index) != 4) return false;
    const uint8_t* p = archive.GetChunkData(index);
    *out = static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    return true;
}

std::optional<std::string> ReadText(const Archive& archive, uint32_t tag) {
    const int32_t index = archive.FindChunk(tag, 0);
    if (index < 0) return std::nullopt;
    return std::string(archive.GetChunkText(index));
}

// All or nothing: the log-in flag, both counts and the subscription flag must be present and the
// counts not negative, or there is no account. Of the texts only the two tokens are required, and
// only when logged in.
std::optional<PrefsAccount> ReadAccount(const Archive& archive) {
    PrefsAccount account;
    uint8_t loggedIn = 0;
    if (!ReadByte(archive, kLoggedIn, &loggedIn)) return std::nullopt;
    if (!ReadInt(archive, kCredits, &account.credits) || !ReadInt(archive, kUsedCredits, &account.usedCredits) ||
        !ReadByte(archive, kSubscribed, &account.subscribed))
        return std::nullopt;
    if (account.credits < 0 || account.usedCredits < 0) return std::nullopt;
    account.loggedIn = loggedIn ? 1 : 0;
    account.subscribed = account.subscribed ? 1 : 0;
    // The texts belong to a log-in: without one the file has none to keep.
    std::optional<std::string>* texts[5] = {&account.email, &account.userId, &account.idToken, &account.expiresIn,
                                            &account.refreshToken};
    if (account.loggedIn)
        for (int i = 0; i < 5; ++i) *texts[i] = ReadText(archive, kTexts[i]);
    // Requests with a missing token would fail later and less clearly.
    if (account.loggedIn && (!account.idToken || account.idToken->empty() || !account.refreshToken ||
                             account.refreshToken->empty()))
        return std::nullopt;
    return account;
}

void AddInt(Archive& archive, uint32_t tag, int32_t value) {
    const uint32_t u = static_cast<uint32_t>(value);
    const uint8_t bytes[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    archive.AddChunk(tag, -1, bytes, 4, true);
}

// The ending zero is stored too: "abc" takes 4 bytes, and an empty text is still a chunk of one
// byte, distinct from an absent one.
void AddText(Archive& archive, uint32_t tag, const std::string& text) {
    archive.AddChunk(tag, -1, text.c_str(), text.size() + 1, true);
}

// The tags of the values: a one-byte chunk of one of them is no pane's flag.
bool IsValueTag(uint32_t tag) {
    // The shift drops the lowest byte, so a tag sharing the upper three with kLoggedIn counts as
    // the account's. Size alone cannot tell values from flags: an empty lastProject is one byte
    // long and would otherwise be read as a pane.
    return tag == kColour || tag == kLastProject || tag == kClientId || (tag >> 8) == (kLoggedIn >> 8);
}
} // namespace

bool ReadPrefsFile(const uint8_t* data, uint64_t size, PrefsValues* out, bool* damaged) {
    *out = PrefsValues();
    if (damaged) *damaged = false;
    if (!data || size > kMaxPrefsFileSize) return false;
    // At least one byte is asked for, so an empty input does not hinge on what a request for none
    // returns.
    uint8_t* buffer = AllocStorageBuffer(size ? size : 1);
    if (!buffer) return false;
    if (size) std::memcpy(buffer, data, size);
    Archive archive;
    archive.Init();
    // The archive owns the buffer from here, read or not. A file damaged
    // part of the way keeps the chunks before the damage.
    const bool whole = archive.Read(buffer, size);
    const bool read = whole || archive.GetChunkCount() > 0;
    if (damaged) *damaged = read && !whole;
    if (read) {
        for (int32_t i = 0; i < archive.GetChunkCount(); ++i) {
            if (archive.GetChunkParent(i) >= 0 || archive.GetChunkSize(i) != 1) continue;
            const uint32_t tag = archive.GetChunkTag(i);
            if (IsValueTag(tag)) continue;
            // The first flag of a type code wins: chunks of 1 and then 0 under the same tag give
            // one pane, open.
            bool seen = false;
            for (const auto& pane : out->panes) seen = seen || pane.first == tag;
            if (!seen) out->panes.emplace_back(tag, archive.GetChunkData(i)[0] ? 1 : 0);
        }
        int32_t colour = 0;
        if (ReadInt(archive, kColour, &colour)) out->colourScheme = colour;
        out->lastProject = ReadText(archive, kLastProject);
        const int32_t id = archive.FindChunk(kClientId, 0);
        if (id >= 0 && archive.GetChunkSize(id) == kClientIdSize && archive.GetChunkData(id)[kClientIdSize - 1] == 0)
            out->clientId = std::string(archive.GetChunkText(id));
        out->account = ReadAccount(archive);
    }
    // Only now may the buffer go: the values in out are copies and outlive it.
    archive.Shutdown();
    if (!read) *out = PrefsValues();
    return read;
}

std::vector<uint8_t> WritePrefsFile(const PrefsValues& values) {
    Archive archive;
    archive.Init();
    // Only what is there: an absent value reads back absent.
    for (const auto& pane : values.panes) {
        if (IsValueTag(pane.first)) continue;
        const uint8_t flag = pane.second ? 1 : 0;
        archive.AddChunk(pane.first, -1, &flag, 1, true);
    }
    if (values.colourScheme) AddInt(archive, kColour, *values.colourScheme);
    if (values.lastProject) AddText(archive, kLastProject, *values.lastProject);
    if (values.clientId) {
        char id[kClientIdSize] = {};
        // Copies at most 21 characters into the zeroed array, so the last byte stays zero as the
        // reader demands. An id of 5 characters is padded with 17 zeros; one of 30 loses its last
        // 9.
        std::strncpy(id, values.clientId->c_str(), kClientIdSize - 1);
        archive.AddChunk(kClientId, -1, id, kClientIdSize, true);
    }
    if (values.account) {
        const PrefsAccount& account = *values.account;
        const uint8_t loggedIn = account.loggedIn ? 1 : 0;
        archive.AddChunk(kLoggedIn, -1, &loggedIn, 1, true);
        const std::optional<std::string>* texts[5] = {&account.email, &account.userId, &account.idToken,
                                                      &account.expiresIn, &account.refreshToken};
        if (loggedIn)
            for (int i = 0; i < 5; ++i)
                if (*texts[i]) AddText(archive, kTexts[i], **texts[i]);
        AddInt(archive, kCredits, account.credits);
        AddInt(archive, kUsedCredits, account.usedCredits);
        const uint8_t subscribed = account.subscribed ? 1 : 0;
        archive.AddChunk(kSubscribed, -1, &subscribed, 1, true);
    }
    uint64_t length = 0;
    uint8_t* image = archive.Write(&length);
    std::vector<uint8_t> bytes;
    if (image) bytes.assign(image, image + length);
    FreeStorageBuffer(image);
    archive.Shutdown();
    return bytes;
}

} // namespace PL
