#include "engine/actions/ExpressionBinding.h"

#include <cmath>
#include <cstdlib>

namespace PL {

namespace {

double Random() { return static_cast<double>(std::rand() % 2147483647) / 2147483647.0; }
double Max(double a, double b) { return a > b ? a : b; }
double Min(double a, double b) { return a < b ? a : b; }

// The upper bound is tested first, so clamp(2, 3, 0) gives 0.
double Clamp(double x, double lo, double hi) {
    if (x > hi) return hi;
    if (lo > x) return lo;
    return x;
}

double Approach(double a, double b, double step) {
    if (a > b) {
        const double r = a - step;
        return r < b ? b : r;
    }
    if (a < b) {
        const double r = a + step;
        return r > b ? b : r;
    }
    return a;
}

double Loop(double x, double a, double b) {
    const double lo = Min(a, b);
    const double hi = Max(a, b);
    const double r = std::fmod(x - lo, hi - lo) + lo;
    if (r < lo) return hi - (lo - r);
    if (r > hi) return lo + (r - hi);
    return r;
}

// Single-precision values of pi/180 and 180/pi.
double DegreesToRadians() { return 0.01745329238474369; }
double RadiansToDegrees() { return 57.2957763671875; }
double Sign(double x) { return x < 0 ? -1.0 : 1.0; }

} // namespace

void AddExpressionFunctions(ExpressionBindings& bindings) {
    bindings.push_back(ExpressionBinding::Function("random", Random));
    bindings.push_back(ExpressionBinding::Function("max", Max));
    bindings.push_back(ExpressionBinding::Function("min", Min));
    bindings.push_back(ExpressionBinding::Function("clamp", Clamp));
    bindings.push_back(ExpressionBinding::Function("approach", Approach));
    bindings.push_back(ExpressionBinding::Function("loop", Loop));
    bindings.push_back(ExpressionBinding::Function("deg2rad", DegreesToRadians));
    bindings.push_back(ExpressionBinding::Function("rad2deg", RadiansToDegrees));
    bindings.push_back(ExpressionBinding::Function("sign", Sign));
}

std::string NormalizeExpressionText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (IsSpaceChar(c)) continue;
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

int32_t CompileExpression(const Handle<StringObject>& text, std::unique_ptr<Expression>* slot,
                          const ExpressionBindings& bindings) {
    const std::string normalized = NormalizeExpressionText(text.IsValid() ? std::string_view(text->Str()) : "");
    int32_t error = 0;
    std::unique_ptr<Expression> compiled = Expression::Compile(normalized, bindings, &error);
    if (slot) *slot = std::move(compiled);
    return error;
}

} // namespace PL
