#include "engine/media/RenderContext.h"

#include <algorithm>

namespace PL {

namespace {
RenderContext::SubmitCallback g_submit = nullptr;
RenderContext::UploadVerticesCallback g_upload = nullptr;
} // namespace

void RenderContext::SetSubmitCallback(SubmitCallback callback) { g_submit = callback; }
void RenderContext::SetUploadVerticesCallback(UploadVerticesCallback callback) { g_upload = callback; }

void RenderContext::AddDrawItem(const DrawItem& item) {
    if (item.vertexCount < 1) return;
    m_drawItems.push_back(item);
}

void RenderContext::Flush() {
    std::sort(m_drawItems.begin(), m_drawItems.end(),
              [](const DrawItem& a, const DrawItem& b) { return a.sortKey < b.sortKey; });
    if (!g_submit) return;
    if (m_drawItems.empty()) {
        g_submit(nullptr, 0, nullptr, 0);
    } else {
        const int32_t bytes = static_cast<int32_t>(m_vertices.size() * sizeof(RenderVertex));
        const RenderVertex* first = m_vertices.empty() ? nullptr : m_vertices.data();
        if (verticesDirty && g_upload) g_upload(first, bytes);
        g_submit(m_drawItems.data(), static_cast<int32_t>(m_drawItems.size()), first, bytes);
    }
    verticesDirty = false;
}

} // namespace PL
