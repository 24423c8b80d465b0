// Reading an images-API reply against copying its bytes: the base-64 decode
// against memcpy of the same 4 MiB, and the whole reply scan (four 1 MiB
// pictures, without the picture decode) against the decode alone; and a reply
// of many tiny pictures at two sizes, whose times grow in proportion.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "services/ImageReplyText.h"

namespace {

constexpr size_t k4MiB = 4u << 20;
constexpr size_t k1MiB = 1u << 20;

std::string Base64Text(size_t size) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text(size, 'A');
    uint32_t state = 12345;
    for (char& c : text) {
        state = state * 1103515245u + 12345u;
        c = kAlphabet[(state >> 16) & 63];
    }
    return text;
}

void BM_Memcpy4MiB(benchmark::State& state) {
    const std::string source = Base64Text(k4MiB);
    std::vector<char> target(k4MiB);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(k4MiB));
}
BENCHMARK(BM_Memcpy4MiB);

void BM_Base64Decode4MiB(benchmark::State& state) {
    const std::string text = Base64Text(k4MiB);
    for (auto _ : state) {
        std::vector<uint8_t> bytes = PL::Base64Decode(text.data(), text.size());
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(k4MiB));
}
BENCHMARK(BM_Base64Decode4MiB);

void BM_ImagesReplyScan(benchmark::State& state) {
    std::string reply = "{\n  \"created\": 1700000000,\n  \"data\": [\n";
    for (int i = 0; i < 4; ++i) {
        reply += std::string(i ? ",\n" : "") + "    {\n      \"b64_json\": \"" + Base64Text(k1MiB) + "\"\n    }";
    }
    reply += "\n  ]\n}\n";
    for (auto _ : state) {
        PL::ImagesReply scanned = PL::ScanImagesReply(reply.data(), reply.size());
        benchmark::DoNotOptimize(scanned);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(k4MiB));
}
BENCHMARK(BM_ImagesReplyScan);

// A reply of that many bytes holding nothing but one-character pictures: the
// scan's time and memory grow with the reply, not with pictures times reply.
void BM_ImagesReplyManyPictures(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    const std::string picture = "{\"b64_json\": \"Q\"}, ";
    std::string reply = "{\"data\": [";
    while (reply.size() + picture.size() <= size)
        reply += picture;
    reply.resize(size, ' ');
    size_t pictures = 0;
    for (auto _ : state) {
        PL::ImagesReply scanned = PL::ScanImagesReply(reply.data(), reply.size());
        pictures = scanned.pictures.size();
        benchmark::DoNotOptimize(scanned);
    }
    state.counters["pictures"] = static_cast<double>(pictures);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_ImagesReplyManyPictures)->Arg(262144)->Arg(4194304)->Unit(benchmark::kMillisecond);

} // namespace
