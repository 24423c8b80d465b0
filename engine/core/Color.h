#pragma once

namespace PL {

// Four float channels, 1 = full intensity or full opacity. Never clamped here.
struct Color {
    float r;
    float g;
    float b;
    float a;
};

// Equal when every channel differs by less than 1e-5.
bool ColorsEqual(const Color& a, const Color& b);
Color MultiplyColors(const Color& a, const Color& b);
// from * (1 - t) + to * t per channel; t is not clamped.
Color LerpColor(const Color& from, const Color& to, float t);

} // namespace PL
