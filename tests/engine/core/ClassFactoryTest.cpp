/*
 * Tests how objects are created from four-character codes, how the built-in types are registered
 * with the first application root, and how the action menu list is kept sorted. Factories and menu
 * names are stored for the whole process and stay after a test ends. The tests therefore create
 * their own pools, compare only their own names, or skip when the table has already been
 * registered. The last test covers the conversion between codes and text that the others rely on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/Handle.h"

using namespace PL;

namespace {

class Widget : public Object {
public:
    // Sets a flag so that a test can tell an object that went through Init from one that was
    // merely constructed.
    void Init() override { initialised = true; }
    bool initialised = false;
    virtual int Kind() const { return 1; }
};
// Answers differently from its base, which shows which of two factories registered under one code
// was used.
class OtherWidget : public Widget {
public:
    int Kind() const override { return 2; }
};

// Copies the names into strings, so a result stays as it was when more names are added later.
std::vector<std::string> MenuNames() {
    const ActionMenuList list = GetActionMenuList();
    return std::vector<std::string>(list.names, list.names + list.count);
}

TEST(ClassFactoryTest, CreateObjectUsesTheFactoryRegisteredLast) {
    // A pool of its own lets the pool size count exactly what this test creates.
    const int32_t pool = ObjectTable::Instance().CreatePool();
    const uint32_t code = FourCC("WDGT");
    EXPECT_EQ(CreateObject(code, pool), nullptr); // no registry yet
    EXPECT_EQ(ObjectTable::Instance().GetPoolSize(pool), 0);

    RegisterFactory(code, &CreateByIdiom<Widget>);
    // CreateObject returns a plain Object pointer. The cast holds because the factory registered
    // for this code makes a Widget, and the handle keeps the object alive.
    Handle<Widget> w(static_cast<Widget*>(CreateObject(code, pool)));
    ASSERT_TRUE(w.IsValid());
    EXPECT_EQ(w->GetPool(), pool);
    EXPECT_TRUE(w->initialised);
    EXPECT_EQ(w->Kind(), 1);

    RegisterFactory(code, &CreateByIdiom<OtherWidget>);
    Handle<Widget> o(static_cast<Widget*>(CreateObject(code, pool)));
    ASSERT_TRUE(o.IsValid());
    EXPECT_EQ(o->Kind(), 2);

    // An unknown code creates nothing at all.
    EXPECT_EQ(CreateObject(FourCC("NONE"), pool), nullptr);
    // The two objects still held by w and o; the failed calls must not leave anything behind in
    // the pool.
    EXPECT_EQ(ObjectTable::Instance().GetPoolSize(pool), 2);
}

TEST(ClassFactoryTest, SeveralRootsRegisterTheTableOnceWithSortedMenuNames) {
    // Registration happens once per process; ctest runs each test alone.
    if (GetObjectTypeRegistrationRuns() != 0) GTEST_SKIP() << "an earlier test of this process registered the table";
    EXPECT_EQ(GetActionMenuList().count, 0u);
    Handle<AppRoot> editorRoot = GetEditorAppRoot(true);
    Handle<AppRoot> other = NewObject<AppRoot>(ObjectTable::Instance().CreatePool());
    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    EXPECT_EQ(GetObjectTypeRegistrationRuns(), 1);

    const std::vector<std::string> names = MenuNames();
    // The count and the names at both ends are written out, so a new action in the table means
    // changing them here.
    ASSERT_EQ(names.size(), 46u);
    const std::vector<std::string> first = {"Adjust Window", "Animate", "Block Clicks", "Change Scene", "Check For Key",
                                            "Check If Objects Overlap"};
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 6), first);
    const std::vector<std::string> last = {"Wait", "Wait for Click", "Wait for Variable"};
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()), last);
    // Strictly less, so a name that appears twice fails as well as one out of order.
    for (size_t i = 1; i < names.size(); ++i) EXPECT_LT(std::strcmp(names[i - 1].c_str(), names[i].c_str()), 0);
    // The position is also used as an index into the codes below, so the name asked for has to be
    // in the list.
    auto pos = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    EXPECT_LT(pos("Set Text"), pos("Set Text Database"));
    // The fourth character decides: the space in "Set Volume" sorts before the "u" in "Setup".
    EXPECT_LT(pos("Set Volume"), pos("Setup Save UI"));

    // The codes travel with their names.
    const ActionMenuList list = GetActionMenuList();
    EXPECT_EQ(list.codes[pos("Wait")], FourCC("ATWT"));
    EXPECT_EQ(list.codes[pos("Control Animation")], FourCC("STAF"));
    // A code nobody registered has no factory.
    EXPECT_EQ(CreateObject(FourCC("ZZZZ"), 0), nullptr);
    // Built ones are created in the pool.
    Handle<Object> wait(CreateObject(FourCC("ATWT"), 0));
    ASSERT_TRUE(wait.IsValid());
    EXPECT_EQ(wait->GetPool(), 0);
}

TEST(ClassFactoryTest, AnAppendAfterAQuerySortsAgain) {
    // The list is process-wide: when other tests of this binary ran first it
    // already holds the action table, so only this test's names are compared.
    const std::vector<std::string> own = {"Alpha", "Middle", "Zoom", "alpha"};
    auto ownNames = [&] {
        std::vector<std::string> names;
        for (const std::string& n : MenuNames())
            if (std::find(own.begin(), own.end(), n) != own.end()) names.push_back(n);
        return names;
    };
    // Returns 0 for an unknown name, which matches none of the codes compared below. It is written
    // 0u because both returns of the lambda must have the same type.
    auto codeOf = [](const char* name) {
        const ActionMenuList list = GetActionMenuList();
        for (uint64_t i = 0; i < list.count; ++i)
            if (std::strcmp(list.names[i], name) == 0) return list.codes[i];
        return 0u;
    };
    AddActionMenuName(FourCC("ZZZZ"), "Zoom");
    AddActionMenuName(FourCC("AAAA"), "Alpha");
    EXPECT_EQ(ownNames(), (std::vector<std::string>{"Alpha", "Zoom"}));
    // The query above has already sorted the list, so this name has to cause another sort to land
    // between the other two.
    AddActionMenuName(FourCC("MMMM"), "Middle");
    AddActionMenuName(FourCC("aaaa"), "alpha"); // lower case after upper case
    EXPECT_EQ(ownNames(), own);
    const std::vector<std::string> all = MenuNames();
    for (size_t i = 1; i < all.size(); ++i) EXPECT_LT(std::strcmp(all[i - 1].c_str(), all[i].c_str()), 0);
    // Names and codes are parallel arrays, so sorting has to move both together.
    EXPECT_EQ(codeOf("Middle"), FourCC("MMMM"));
    EXPECT_EQ(codeOf("alpha"), FourCC("aaaa"));
}

TEST(ClassFactoryTest, FourCCRoundTrips) {
    // Filled with x so that the closing NUL can only come from FourCCToString; the comparison
    // covers all five bytes.
    char text[5] = {'x', 'x', 'x', 'x', 'x'};
    FourCCToString(FourCC("EVNT"), text);
    EXPECT_EQ(std::memcmp(text, "EVNT", 5), 0); // four characters and a NUL
    EXPECT_EQ(StringToFourCC(text), FourCC("EVNT"));
    EXPECT_EQ(FourCC("EVNT"), 0x45564E54u); // first character most significant
    // The two missing characters become zero bytes at the low end.
    EXPECT_EQ(StringToFourCC("AB"), 0x41420000u); // a short text is not read past its end
    EXPECT_EQ(StringToFourCC("EVNTX"), FourCC("EVNT"));
}

} // namespace
