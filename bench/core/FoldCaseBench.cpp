#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/Utf8.h"

namespace {

// Names of n bytes: words with capitals and accents typed apart, and one
// letter followed by marks alone, their classes alternating (the order a
// swap sort takes longest to mend). The bytes per second of the two should
// stay within a small factor of each other at every size.
std::string Words(size_t n) {
    std::string text;
    while (text.size() < n) text += "\xC8\x98TIRI E\xCC\x81 ";
    return text;
}

std::string Marks(size_t n) {
    std::string text = "A";
    while (text.size() < n) text += "\xCC\x81\xCC\x96";
    return text;
}

void BM_FoldCaseWords(benchmark::State& state) {
    const std::string text = Words(size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(PL::FoldCase(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_FoldCaseWords)->Arg(64)->Arg(4096)->Arg(256 << 10);

void BM_FoldCaseMarks(benchmark::State& state) {
    const std::string text = Marks(size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(PL::FoldCase(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_FoldCaseMarks)->Arg(64)->Arg(4096)->Arg(256 << 10);

} // namespace
