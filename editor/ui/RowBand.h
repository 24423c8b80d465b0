#pragma once
// The band of a table's rows in view: only those lines are drawn, and the
// lines above and below take their room in one row each. Each line's height
// is measured once it was drawn; until then it is the last height measured
// for a line of its kind. Unlike a clipper that takes every row to be as
// tall as the first, rows of different heights keep their own, and a scroll
// to the end lands on the last row.
#include <cstddef>
#include <cstdint>
#include <vector>

struct ImGuiTable;

namespace PL {

class RowBand {
public:
    static constexpr int kKinds = 8;

    // The lines' kinds (below kKinds), in drawing order: given again
    // whenever the lines change.
    void SetLines(std::vector<uint8_t> kinds);
    size_t Count() const { return m_kinds.size(); }
    // In a table, right after its header row: the lines to draw, first to
    // one past the last; the room of the lines above is taken.
    void Begin(int32_t* first, int32_t* last);
    // In place of TableNextRow for line k of the band: the line drawn just
    // before it is measured.
    void NextRow(int32_t k);
    // After the band: the room of the lines below is taken.
    void End();

private:
    float Estimate(uint8_t kind) const;
    void Sum();
    double Top(size_t k) const { return m_tops[k]; }

    std::vector<uint8_t> m_kinds;
    std::vector<float> m_heights;
    std::vector<uint8_t> m_measured;
    std::vector<double> m_tops; // one more for the end
    bool m_sumsStale = true;
    float m_kindHeight[kKinds] = {};
    // The header row's height, by which the first line lies below the
    // header's top; < 0 until measured (the table's own reckoning until then).
    float m_headerHeight = -1.0f;
    float m_headerTop = 0.0f;
    ImGuiTable* m_table = nullptr;
    int32_t m_first = 0, m_last = 0;
    int32_t m_previous = -1;
    float m_previousTop = 0.0f;
    bool m_headerMeasured = false;
};

} // namespace PL
