#include "editor/core/DisplayOrderCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Texts(const StoredDisplayOrder& order) {
    std::vector<std::string> out;
    for (const char* name : order.Names()) out.push_back(name ? name : "<null>");
    return out;
}

// A reorder's stored orders keep only what putting them back must rename.
// Before: a, Folder, Folder/b, c, d. After: c moved first, b renamed to
// "Folder/bb" (a text of its own), d dropped, a given as a copy of its text.
TEST(StoredDisplayOrdersTest, EachOrderKeepsOnlyTheNamesTheOtherGivesOtherwise) {
    const std::vector<uint64_t> idsBefore{1, 0, 2, 3, 4};
    const std::vector<std::string> textsBefore{"a", "Folder", "Folder/b", "c", "d"};
    std::vector<const char*> namesBefore;
    for (const std::string& t : textsBefore) namesBefore.push_back(t.c_str());
    const std::string copyOfA = "a", renamed = "Folder/bb";
    const std::vector<uint64_t> idsAfter{3, 1, 0, 2};
    const std::vector<const char*> namesAfter{namesBefore[3], copyOfA.c_str(), "Folder", renamed.c_str()};
    const std::vector<int32_t> rows{3, 0, -1, 2};

    for (const bool withRows : {false, true}) {
        SCOPED_TRACE(withRows ? "rows given" : "rows found");
        StoredDisplayOrders orders;
        orders.Assign(idsBefore.data(), namesBefore.data(), 5, idsAfter.data(), namesAfter.data(), 4,
                      withRows ? rows.data() : nullptr);
        EXPECT_EQ(orders.before.ids, idsBefore);
        EXPECT_EQ(orders.after.ids, idsAfter);
        EXPECT_EQ(Texts(orders.before), (std::vector<std::string>{"<null>", "Folder", "Folder/b", "<null>", "d"}));
        EXPECT_EQ(Texts(orders.after), (std::vector<std::string>{"<null>", "<null>", "Folder", "Folder/bb"}));
    }

    // The texts live in the checkpoint, not in the pane's buffers.
    StoredDisplayOrders orders;
    {
        std::vector<std::string> gone{"x", "y"};
        const std::vector<uint64_t> ids{7, 8};
        const std::vector<const char*> before{gone[0].c_str(), gone[1].c_str()};
        const std::vector<const char*> after{gone[1].c_str(), "z"};
        const std::vector<uint64_t> swapped{8, 7};
        orders.Assign(ids.data(), before.data(), 2, swapped.data(), after.data(), 2);
    }
    EXPECT_EQ(Texts(orders.before), (std::vector<std::string>{"x", "<null>"}));
    EXPECT_EQ(Texts(orders.after), (std::vector<std::string>{"<null>", "z"}));
}

TEST(StoredDisplayOrdersTest, NullNamesAndEmptyOrdersStayEmpty) {
    const std::vector<uint64_t> ids{1, 0};
    StoredDisplayOrders orders;
    orders.Assign(ids.data(), nullptr, 2, nullptr, nullptr, 3);
    EXPECT_EQ(Texts(orders.before), (std::vector<std::string>{"<null>", "<null>"}));
    EXPECT_EQ(orders.after.Count(), 0);
    EXPECT_TRUE(orders.after.texts.empty());
}

} // namespace
