/*
 * Measures writing an archive to one memory image and reading it back, next to a plain
 * allocate-and-copy of the same image. The benchmarks share one tree, built on the first call to
 * Tree(), which each makes before its timed loop. Write works from the tree's archive, while the
 * read and the baseline start from the image saved when the tree was built. All report bytes of
 * that image per second, so their figures compare directly.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "engine/core/Archive.h"
#include "engine/core/StorageInterface.h"

namespace {

// 100,000 chunks, about 64 MiB: 1,000 roots of 99 children, sizes 0..1342
// from a fixed seed, added without copy.
struct BenchTree {
    // The chunks point into this buffer, so it must not be resized once they are added. Declared
    // before archive, it is also destroyed after it.
    std::vector<uint8_t> source;
    PL::Handle<PL::Archive> archive;
    std::vector<uint8_t> image;

    BenchTree() {
        std::mt19937 rng(20240601);
        std::uniform_int_distribution<uint32_t> sizeOf(0, 1342);
        std::vector<uint32_t> sizes(100000);
        uint64_t total = 0;
        for (uint32_t& s : sizes) total += (s = sizeOf(rng));
        source.resize(total);
        // A repeating byte pattern, cut to 8 bits: 7, 138, then 269 - 256 = 13.
        for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 131 + 7);
        archive = PL::NewObject<PL::Archive>(0);
        uint64_t at = 0;
        size_t next = 0;
        for (int r = 0; r < 1000; ++r) {
            // Each root takes one size and its children the next 99, so 1,000 roots use up all
            // 100,000 sizes and at ends on the source's length. A parent of -1 puts the chunk at
            // the top level.
            const int32_t root = archive->AddChunk(PL::FourCC("ROOT"), -1, source.data() + at, sizes[next], false);
            at += sizes[next++];
            for (int c = 0; c < 99; ++c) {
                archive->AddChunk(PL::FourCC("KIDS"), root, source.data() + at, sizes[next], false);
                at += sizes[next++];
            }
        }
        uint64_t length = 0;
        uint8_t* bytes = archive->Write(&length);
        image.assign(bytes, bytes + length);
        // The buffer Write returns is the caller's to free, here once image has its own copy.
        PL::FreeStorageBuffer(bytes);
    }
};

BenchTree& Tree() {
    static BenchTree tree;
    return tree;
}

// What every image operation is measured against: one buffer of the image's
// length, the image copied in, freed.
void BM_ArchiveCopyBaseline(benchmark::State& state) {
    const std::vector<uint8_t>& image = Tree().image;
    for (auto _ : state) {
        uint8_t* copy = new uint8_t[image.size()];
        std::memcpy(copy, image.data(), image.size());
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
        delete[] copy;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.size()));
}
BENCHMARK(BM_ArchiveCopyBaseline)->Unit(benchmark::kMillisecond);

void BM_ArchiveWrite(benchmark::State& state) {
    PL::Archive& archive = *Tree().archive;
    for (auto _ : state) {
        uint64_t length = 0;
        uint8_t* image = archive.Write(&length);
        benchmark::DoNotOptimize(image);
        benchmark::ClobberMemory();
        PL::FreeStorageBuffer(image);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Tree().image.size()));
}
BENCHMARK(BM_ArchiveWrite)->Unit(benchmark::kMillisecond);

void BM_ArchiveRead(benchmark::State& state) {
    const std::vector<uint8_t>& image = Tree().image;
    for (auto _ : state) {
        // Each pass reads from a fresh copy, made with the clock stopped so that the memcpy is not
        // counted as reading.
        state.PauseTiming();
        uint8_t* copy = new uint8_t[image.size()];
        std::memcpy(copy, image.data(), image.size());
        state.ResumeTiming();

        PL::Handle<PL::Archive> archive = PL::NewObject<PL::Archive>(0);
        if (!archive->Read(copy, image.size())) state.SkipWithError("read failed");
        // Looks up every chunk and adds its first byte to the sum, so the time covers reaching the
        // data as well as Read. Sizes start at 0, and an empty chunk has no first byte to read.
        uint64_t sum = 0;
        const int32_t roots = archive->GetChildCount(-1);
        for (int32_t r = 0; r < roots; ++r) {
            const int32_t root = archive->GetChild(-1, r);
            if (archive->GetChunkSize(root)) sum += archive->GetChunkData(root)[0];
            const int32_t children = archive->GetChildCount(root);
            for (int32_t c = 0; c < children; ++c) {
                const int32_t child = archive->GetChild(root, c);
                if (archive->GetChunkSize(child)) sum += archive->GetChunkData(child)[0];
            }
        }
        benchmark::DoNotOptimize(sum);
        // Lets go of the archive while the clock still runs, so its release counts, as delete[]
        // does in the baseline.
        archive.Reset();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.size()));
}
BENCHMARK(BM_ArchiveRead)->Unit(benchmark::kMillisecond);

} // namespace
