#include "engine/core/Triangulate.h"

#include <cmath>

namespace PL {

namespace {

// Twice the signed area of a, b, c; positive when counter-clockwise.
double Orient(Vec2 a, Vec2 b, Vec2 c) {
    return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

// Inside or on the edges of the counter-clockwise triangle a, b, c.
bool InTriangle(Vec2 a, Vec2 b, Vec2 c, Vec2 p) {
    return Orient(a, b, p) >= 0 && Orient(b, c, p) >= 0 && Orient(c, a, p) >= 0;
}

} // namespace

std::vector<uint32_t> Triangulate(const PointList& ring) {
    std::vector<uint32_t> out;
    const size_t n = ring.size();
    if (n < 3) return out;
    for (const Vec2& p : ring)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return out;

    // Working ring in counter-clockwise order, repeated neighbours skipped.
    double area = 0;
    for (size_t i = 0, j = n - 1; i < n; j = i++) area += double(ring[j].x) * ring[i].y - double(ring[i].x) * ring[j].y;
    std::vector<uint32_t> idx;
    idx.reserve(n);
    for (size_t k = 0; k < n; ++k) {
        const uint32_t i = uint32_t(area >= 0 ? k : n - 1 - k);
        if (!idx.empty() && ring[idx.back()] == ring[i]) continue;
        idx.push_back(i);
    }
    while (idx.size() > 1 && ring[idx.front()] == ring[idx.back()]) idx.pop_back();
    out.reserve(idx.size() > 2 ? (idx.size() - 2) * 3 : 0);

    size_t stall = 0; // vertices looked at since the last clip
    size_t i = 0;
    while (idx.size() >= 3 && stall < idx.size()) {
        const size_t m = idx.size();
        i %= m;
        const size_t ip = (i + m - 1) % m, in = (i + 1) % m;
        const Vec2 a = ring[idx[ip]], b = ring[idx[i]], c = ring[idx[in]];
        const double turn = Orient(a, b, c);
        if (turn == 0) {
            // Collinear (or a zero-width spike): removing it changes no area.
            idx.erase(idx.begin() + std::ptrdiff_t(i));
            stall = 0;
            continue;
        }
        bool ear = turn > 0;
        for (size_t k = 0; ear && k < m; ++k) {
            if (k == ip || k == i || k == in) continue;
            const Vec2 p = ring[idx[k]];
            if (p == a || p == b || p == c) continue;
            if (InTriangle(a, b, c, p)) ear = false;
        }
        if (!ear) {
            ++i;
            ++stall;
            continue;
        }
        out.insert(out.end(), {idx[ip], idx[i], idx[in]});
        idx.erase(idx.begin() + std::ptrdiff_t(i));
        stall = 0;
        // Step back so the previous vertex, now with a new neighbour, is tried first.
        i = i == 0 ? 0 : i - 1;
    }
    return out;
}

} // namespace PL
