// A program a test starts ends with the test process however that ends: an
// editor left behind a test that Xlib's exit ended ran on for minutes.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/ChildProcess.h"
#include "support/Patience.h"

namespace PL::test {
namespace {

TEST(ChildProcess, AChildEndsWithTheTestProcessHoweverThatEnds) {
    const std::string sleep = FindOnPath("sleep");
    ASSERT_FALSE(sleep.empty());
    // The orphan comes to this process, which can then wait for it.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    enum class End { kExit, kAbort, kKilled };
    for (const End end : {End::kExit, End::kAbort, End::kKilled}) {
        SCOPED_TRACE(int(end));
        int told[2];
        ASSERT_EQ(pipe(told), 0);
        // The test process: it starts a program, then ends without
        // unwinding, as Xlib's exit, a crash or a SIGKILL end it.
        const pid_t test = fork();
        if (test == 0) {
            const pid_t child = StartChild(sleep, {"600"}, CurrentEnvironment(), "/dev/null");
            // Once the program runs: a child whose parent went before it
            // could ask to be killed with it ends at once instead.
            const std::string exe = "/proc/" + std::to_string(child) + "/exe";
            while (std::filesystem::canonical(exe) != std::filesystem::canonical(sleep))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (write(told[1], &child, sizeof child) != sizeof child) _exit(2);
            if (end == End::kExit) std::exit(1);
            if (end == End::kAbort) std::abort();
            for (;;)
                pause();
        }
        close(told[1]);
        pid_t child = -1;
        const bool heard = read(told[0], &child, sizeof child) == sizeof child;
        close(told[0]);
        if (end == End::kKilled) kill(test, SIGKILL);
        ASSERT_EQ(waitpid(test, nullptr, 0), test);
        ASSERT_TRUE(heard && child > 0);
        int status = 0;
        bool ended = false;
        for (const auto deadline = std::chrono::steady_clock::now() + kPatience;
             !ended && std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(std::chrono::milliseconds(10)))
            ended = waitpid(child, &status, WNOHANG) == child;
        if (!ended) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        EXPECT_TRUE(ended) << "the program outlived the test process";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

} // namespace
} // namespace PL::test
