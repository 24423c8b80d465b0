/*
 * Compares evaluating a compiled expression with the same formula written in C++, both over the
 * same four starting values. The expression reads them through the addresses bound before
 * compiling, the native version through pointers. Compiling is left out of the timed loop.
 */
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/actions/ExpressionBinding.h"
#include "engine/core/Expression.h"

namespace {

struct Variables {
    double score = 37, lives = 3, health = 80, damage = 12;
};

// The compiled expression over bound variables, the program's functions in front.
void BM_ExpressionEval(benchmark::State& state) {
    // The bindings hold addresses into v, so v has to outlive every evaluation.
    Variables v;
    PL::ExpressionBindings bindings = {
        PL::ExpressionBinding::Variable("score", &v.score),
        PL::ExpressionBinding::Variable("lives", &v.lives),
        PL::ExpressionBinding::Variable("health", &v.health),
        PL::ExpressionBinding::Variable("damage", &v.damage),
    };
    PL::AddExpressionFunctions(bindings);
    std::unique_ptr<PL::Expression> e =
        PL::Expression::Compile("clamp(score*2+lives-1,0,100)%7+max(health,damage)^2/3", bindings);
    for (auto _ : state) {
        benchmark::DoNotOptimize(e->Evaluate());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ExpressionEval);

// The upper bound is tested first, and a NaN x fails both tests and comes back unchanged.
double Clamp(double x, double lo, double hi) { return x > hi ? hi : (lo > x ? lo : x); }
double Max(double a, double b) { return a > b ? a : b; }

// The same arithmetic in C++, reading the doubles through opaque pointers.
void BM_ExpressionNative(benchmark::State& state) {
    Variables v;
    const double* score = &v.score;
    const double* lives = &v.lives;
    const double* health = &v.health;
    const double* damage = &v.damage;
    for (auto _ : state) {
        // Hides where the pointers lead, so that the compiler can't fold the known values into a
        // constant.
        benchmark::DoNotOptimize(score);
        benchmark::DoNotOptimize(lives);
        benchmark::DoNotOptimize(health);
        benchmark::DoNotOptimize(damage);
        // With the starting values: 37 * 2 + 3 - 1 = 76, within the clamp, and 76 mod 7 = 6; 80
        // squared over 3 is about 2133.33, so r is about 2139.33.
        const double r = std::fmod(Clamp(*score * 2 + *lives - 1, 0, 100), 7) +
                         std::pow(Max(*health, *damage), 2) / 3;
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ExpressionNative);

} // namespace
