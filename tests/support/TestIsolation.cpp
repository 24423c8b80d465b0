// Runs in every test binary. ctest starts one process per test, but a whole
// binary run in one process must give each test the same clean start: the
// editor and player roots are process-wide, so a root one test made would
// otherwise be the next test's root, with that test's scene, camera and
// bindings in it.
#include <gtest/gtest.h>

#include "engine/core/AppRoot.h"
#include "engine/core/ProcessEnd.h"

namespace {

class DropLeftoverRoots : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        PL::UnregisterAppRoot(PL::GetPlayerPool());
        PL::UnregisterAppRoot(0);
        PL::ForgetProcessEndForTests();
    }
};

const bool g_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new DropLeftoverRoots);
    return true;
}();

} // namespace
