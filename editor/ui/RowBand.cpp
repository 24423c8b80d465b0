/*
 * Keeps a running sum of line heights and uses it to find which table rows lie in view. Begin
 * searches the sums for the band and opens a filler row above it, NextRow measures each line once
 * the next row opens, and End stretches a last row over what remains. A changed height marks the
 * sums stale, so they are rebuilt before their next use.
 */
#include "editor/ui/RowBand.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace PL {

// The heights kept per kind survive, so new lines start from what earlier ones measured.
void RowBand::SetLines(std::vector<uint8_t> kinds) {
    m_kinds = std::move(kinds);
    m_heights.assign(m_kinds.size(), 0.0f);
    m_measured.assign(m_kinds.size(), 0);
    m_sumsStale = true;
}

float RowBand::Estimate(uint8_t kind) const {
    if (kind < kKinds && m_kindHeight[kind] > 0.0f) return m_kindHeight[kind];
    return ImGui::GetFrameHeight() + 2.0f * ImGui::GetStyle().CellPadding.y;
}

void RowBand::Sum() {
    m_sumsStale = false;
    m_tops.resize(m_kinds.size() + 1);
    double top = 0.0;
    for (size_t k = 0; k < m_kinds.size(); ++k) {
        // Estimates are taken anew on each pass, so a newly measured kind height also reaches
        // lines not yet drawn.
        if (!m_measured[k]) m_heights[k] = Estimate(m_kinds[k]);
        m_tops[k] = top;
        top += m_heights[k];
    }
    m_tops[m_kinds.size()] = top;
}

void RowBand::Begin(int32_t* first, int32_t* last) {
    m_table = ImGui::GetCurrentTable();
    const int32_t n = int32_t(m_kinds.size());
    m_previous = -1;
    m_headerMeasured = false;
    m_first = 0;
    m_last = n;
    if (m_sumsStale) Sum();
    if (m_table && n > 0) {
        // The first line's top this frame: the header's top and its height.
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        const float header = m_headerHeight >= 0.0f ? m_headerHeight : ImGui::TableGetHeaderRowHeight();
        const double rowsTop = double(m_table->RowPosY1) + double(header);
        const double viewTop = double(window->InnerClipRect.Min.y) - rowsTop;
        const double viewBottom = double(window->InnerClipRect.Max.y) - rowsTop;
        m_first = int32_t(std::upper_bound(m_tops.begin(), m_tops.begin() + n, viewTop) - m_tops.begin()) - 1;
        m_first = std::clamp(m_first, 0, n - 1);
        m_last = int32_t(std::lower_bound(m_tops.begin(), m_tops.begin() + n, viewBottom) - m_tops.begin());
        m_last = std::clamp(m_last, m_first + 1, n);
    }
    if (m_table) m_headerTop = m_table->RowPosY1;
    if (m_table && m_first > 0) {
        ImGui::TableNextRow(ImGuiTableRowFlags_None, float(Top(size_t(m_first))));
        m_headerHeight = m_table->RowPosY1 - m_headerTop;
        m_headerMeasured = true;
        // The rows below keep the colours they have when every row is drawn.
        m_table->RowBgColorCounter += m_first - 1;
    }
    *first = m_first;
    *last = m_last;
}

void RowBand::NextRow(int32_t k) {
    ImGui::TableNextRow();
    ImGuiTable* table = ImGui::GetCurrentTable();
    if (!table || table != m_table) return;
    if (!m_headerMeasured) {
        m_headerHeight = table->RowPosY1 - m_headerTop;
        m_headerMeasured = true;
    }
    // Top to top is one line's height only when k directly follows the line before.
    if (m_previous >= 0 && m_previous + 1 == k && size_t(m_previous) < m_kinds.size()) {
        const float height = table->RowPosY1 - m_previousTop;
        const uint8_t kind = m_kinds[size_t(m_previous)];
        if (kind < kKinds) m_kindHeight[kind] = height;
        if (!m_measured[size_t(m_previous)] || m_heights[size_t(m_previous)] != height) {
            m_measured[size_t(m_previous)] = 1;
            m_heights[size_t(m_previous)] = height;
            m_sumsStale = true;
        }
    }
    m_previous = k;
    m_previousTop = table->RowPosY1;
}

void RowBand::End() {
    const int32_t n = int32_t(m_kinds.size());
    if (!m_table || m_last >= n || ImGui::GetCurrentTable() != m_table) return;
    // Opens the filler row, which also measures the last line drawn and may make the sums stale.
    NextRow(m_last);
    if (m_sumsStale) Sum();
    const float rest = float(Top(size_t(n)) - Top(size_t(m_last)));
    m_table->RowPosY2 = std::max(m_table->RowPosY2, m_table->RowPosY1 + rest);
}

} // namespace PL
