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

    // A ring of linked nodes; only reflex (or flat) nodes can lie inside an ear.
    const size_t m = idx.size();
    std::vector<uint32_t> prev(m), next(m);
    std::vector<char> reflex(m);
    for (size_t k = 0; k < m; ++k) {
        prev[k] = uint32_t((k + m - 1) % m);
        next[k] = uint32_t((k + 1) % m);
    }
    auto at = [&](uint32_t k) { return ring[idx[k]]; };
    auto update = [&](uint32_t k) { reflex[k] = Orient(at(prev[k]), at(k), at(next[k])) <= 0; };
    for (size_t k = 0; k < m; ++k) update(uint32_t(k));
    auto unlink = [&](uint32_t k) {
        next[prev[k]] = next[k];
        prev[next[k]] = prev[k];
        update(prev[k]);
        update(next[k]);
    };

    size_t remaining = m;
    size_t stall = 0; // nodes looked at since the last clip
    uint32_t cur = 0;
    while (remaining >= 3 && stall < remaining) {
        const uint32_t p = prev[cur], n = next[cur];
        const Vec2 a = at(p), b = at(cur), c = at(n);
        const double turn = Orient(a, b, c);
        if (turn == 0) {
            // Collinear (or a zero-width spike): removing it changes no area.
            unlink(cur);
            --remaining;
            cur = p;
            stall = 0;
            continue;
        }
        bool ear = turn > 0;
        for (uint32_t k = next[n]; ear && k != p; k = next[k]) {
            if (!reflex[k]) continue;
            const Vec2 q = at(k);
            if (q == a || q == b || q == c) continue;
            if (InTriangle(a, b, c, q)) ear = false;
        }
        if (!ear) {
            cur = n;
            ++stall;
            continue;
        }
        out.insert(out.end(), {idx[p], idx[cur], idx[n]});
        unlink(cur);
        --remaining;
        // The previous node, now with a new neighbour, is tried first.
        cur = p;
        stall = 0;
    }
    return out;
}

} // namespace PL
