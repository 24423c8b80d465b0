#include "engine/media/RenderContext.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Handle.h"

namespace PL {
namespace {

std::vector<int32_t> g_keys;
int32_t g_submits = 0;
int32_t g_uploads = 0;
void RecordSubmit(const DrawItem* items, int32_t count, const RenderVertex*, int32_t) {
    ++g_submits;
    g_keys.clear();
    for (int32_t i = 0; i < count; ++i) g_keys.push_back(items[i].sortKey);
}
void RecordUpload(const RenderVertex*, int32_t bytes) { g_uploads += bytes > 0; }

TEST(RenderContextTest, FlushSortsByKeyAndSubmits) {
    Handle<RenderContext> context = NewObject<RenderContext>(0);
    for (int32_t key : {5, -2, 3}) {
        DrawItem item{};
        item.vertexCount = 3;
        item.sortKey = key;
        context->AddDrawItem(item);
    }
    DrawItem empty{};
    empty.sortKey = -9;
    context->AddDrawItem(empty); // no vertices: dropped
    context->GetVertices().resize(3);
    context->verticesDirty = true;
    context->Flush(); // no callback: sorted, nothing submitted
    EXPECT_EQ(context->GetDrawItems().front().sortKey, -2);
    EXPECT_TRUE(context->verticesDirty);

    RenderContext::SetSubmitCallback(&RecordSubmit);
    RenderContext::SetUploadVerticesCallback(&RecordUpload);
    context->Flush();
    EXPECT_EQ(g_keys, (std::vector<int32_t>{-2, 3, 5}));
    EXPECT_EQ(g_uploads, 1);
    EXPECT_FALSE(context->verticesDirty);
    context->Flush(); // the list stays until cleared; no second upload
    EXPECT_EQ(g_keys.size(), 3u);
    EXPECT_EQ(g_uploads, 1);
    context->ClearDrawList();
    context->Flush();
    EXPECT_TRUE(g_keys.empty());
    EXPECT_EQ(g_submits, 3);
    RenderContext::SetSubmitCallback(nullptr);
    RenderContext::SetUploadVerticesCallback(nullptr);
}

} // namespace
} // namespace PL
