// Author-written arithmetic: compiled against a variable and functions of
// each arity, and evaluated when it compiles.
#include <string_view>

#include "FuzzSupport.h"
#include "engine/core/Expression.h"

using namespace PL;

namespace {
double Twice(double x) { return 2 * x; }
double Add(double a, double b) { return a + b; }
// The lower bound is tested first, so it wins when the bounds are crossed: v 2, lo 3, hi 1 gives
// 3.
double Clamp3(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }
double Seven() { return 7; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static because the bindings, built once and kept across runs, hold its address.
    static double x = 1.5;
    static const ExpressionBindings bindings = {
        ExpressionBinding::Variable("x", &x), ExpressionBinding::Function("seven", Seven),
        ExpressionBinding::Function("twice", Twice), ExpressionBinding::Function("add", Add),
        ExpressionBinding::Function("clamp3", Clamp3)};
    // Zero means no error: a failed compile must set a position of at least 1, and a successful
    // one must leave 0 here.
    int32_t errorPosition = 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto expression = Expression::Compile(text, bindings, &errorPosition);
    if (!expression) {
        if (errorPosition < 1) FuzzFail("an error without its position");
        return 0;
    }
    if (errorPosition != 0) FuzzFail("success with an error position");
    (void)expression->Evaluate();
    return 0;
}
