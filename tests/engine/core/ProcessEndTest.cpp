// SIGTERM and SIGINT noted as an end asked for, in front of whatever
// handled them before: each signal still reaches that handler, of either
// kind, every time; with none there the process ends as the signal ends
// it; one the process was started to ignore stays ignored. Each case runs
// in a child of its own, whose signal handlers it may change.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/ProcessEnd.h"

using namespace PL;

namespace {

volatile sig_atomic_t g_heard = 0;

void Plain(int signal) {
    // As SDL's does: it puts itself back for the next one.
    ::signal(signal, Plain);
    g_heard = g_heard + 1;
}

void WithInfo(int, siginfo_t*, void*) { g_heard = g_heard + 1; }

// The child's status once the case has run in it.
int InChild(void (*run)()) {
    const pid_t child = fork();
    if (child == 0) {
        run();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(ProcessEnd, AnEndSignalIsNotedAndGoesOnAsItWouldHave) {
    // Exit codes above 0 name the check that failed.
    int status = InChild([] {
        ::signal(SIGTERM, Plain);
        ::signal(SIGINT, Plain);
        NoteEndSignals();
        raise(SIGTERM);
        raise(SIGTERM);
        raise(SIGINT);
        if (!ProcessEndAsked()) _exit(1);
        if (g_heard != 3) _exit(2);
        ForgetProcessEndForTests();
        raise(SIGINT);
        if (!ProcessEndAsked()) _exit(3); // noted again after the handler put itself back
        StopNotingEndSignals();
        struct sigaction now {};
        sigaction(SIGTERM, nullptr, &now);
        _exit(now.sa_handler == Plain ? 0 : 4);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    status = InChild([] {
        struct sigaction info {};
        info.sa_sigaction = WithInfo;
        info.sa_flags = SA_SIGINFO;
        sigemptyset(&info.sa_mask);
        sigaction(SIGTERM, &info, nullptr);
        NoteEndSignals();
        raise(SIGTERM);
        raise(SIGTERM);
        _exit(ProcessEndAsked() && g_heard == 2 ? 0 : 5);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    for (const int signal : {SIGTERM, SIGINT}) {
        status = InChild(signal == SIGTERM ? [] {
            ::signal(SIGTERM, SIG_DFL);
            NoteEndSignals();
            raise(SIGTERM);
            _exit(6);
        } : [] {
            ::signal(SIGINT, SIG_DFL);
            NoteEndSignals();
            raise(SIGINT);
            _exit(6);
        });
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    }

    status = InChild([] {
        ::signal(SIGINT, SIG_IGN);
        NoteEndSignals();
        raise(SIGINT);
        _exit(ProcessEndAsked() ? 7 : 0);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

} // namespace
