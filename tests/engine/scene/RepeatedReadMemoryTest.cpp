// Reading damaged and valid scenes and object archives again and again must
// come back to a flat footprint: what one read makes is let go with it.
#include "TestPaths.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "support/Sanitizer.h"
#ifdef PL_TEST_ASAN
// The allocator's own count (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/Log.h"
#include "engine/core/StorageInterface.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneAsset.h"

using namespace PL;

namespace {

size_t AllocatedBytes() {
#ifdef PL_TEST_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

std::vector<std::vector<uint8_t>> Inputs() {
    std::vector<std::vector<uint8_t>> inputs;
    for (const char* folder : {"scene", "objects"}) {
        const std::filesystem::path dir = std::filesystem::path(PL_SOURCE_DIR) / "tests/fuzz/corpus" / folder;
        for (const auto& item : std::filesystem::directory_iterator(dir)) {
            std::ifstream in(item.path(), std::ios::binary);
            inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    // Damaged copies: a few bytes changed in each.
    std::mt19937 rng(21);
    const size_t valid = inputs.size();
    for (size_t i = 0; i < valid; ++i) {
        for (int copy = 0; copy < 4; ++copy) {
            std::vector<uint8_t> damaged = inputs[i];
            for (int flips = 0; flips < 3 && !damaged.empty(); ++flips) damaged[rng() % damaged.size()] = uint8_t(rng());
            inputs.push_back(std::move(damaged));
        }
    }
    return inputs;
}

// One scene read and one object-archive read of the same bytes, both let go
// as their callers do.
void ReadOnce(const Handle<AppRoot>& root, const std::vector<uint8_t>& bytes, int round) {
    const int32_t pool = root->GetPool();
    Handle<SceneAsset> asset = NewObject<SceneAsset>(pool);
    char name[32];
    std::snprintf(name, sizeof(name), "scene%d.pls", round);
    asset->SetName(name);
    uint8_t* copy = AllocStorageBuffer(bytes.size() + 1);
    std::copy(bytes.begin(), bytes.end(), copy);
    asset->Decode(copy, static_cast<uint32_t>(bytes.size()));

    Handle<Archive> archive = NewObject<Archive>(pool);
    uint8_t* again = AllocStorageBuffer(bytes.size() + 1);
    std::copy(bytes.begin(), bytes.end(), again);
    if (archive->Read(again, bytes.size())) {
        std::vector<Handle<GameObject>> objects;
        ReadObjectsFromArchive(archive, objects, round & 1, pool);
        ReleaseObjects(objects);
        EXPECT_TRUE(objects.empty());
    }
}

} // namespace

TEST(RepeatedReadMemory, ScenesAndObjectArchivesReadAgainAndAgainReturnToAFlatFootprint) {
    Handle<AppRoot> root = GetEditorAppRoot(true);
    SetLogCallbacks([](const char*) {}, [](const char*) {});
    const std::vector<std::vector<uint8_t>> inputs = Inputs();
    ASSERT_GT(inputs.size(), 40u);
    int round = 0;
    for (; round < 200; ++round) ReadOnce(root, inputs[round % inputs.size()], round);
    const int32_t blocks = ObjectTable::Instance().GetLiveBlockCount(root->GetPool());
    const size_t start = AllocatedBytes();
    for (; round < 3200; ++round) ReadOnce(root, inputs[round % inputs.size()], round);
    const size_t end = AllocatedBytes();
    SetLogCallbacks(nullptr, nullptr);
    // Object ids are never reused (a stale id must stay invalid), yet the
    // object table gives back each block of entries once all of them are
    // released, so it holds a block or two more at most; everything else a
    // read makes goes with it. The objects dropped while still linked grew
    // 650 bytes per read.
    const size_t bound = 2 * sizeof(Object*) * ObjectTable::kBlockEntries + 64 * 1024;
    EXPECT_LT(end > start ? end - start : 0, bound) << (end - start) / 3000 << " bytes per read";
    EXPECT_LE(ObjectTable::Instance().GetLiveBlockCount(root->GetPool()), blocks + 2);
}
