#include "engine/core/ProcessEnd.h"

#include <signal.h>

#include <atomic>

namespace PL {

namespace {

std::atomic<bool> g_endAsked{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

constexpr int kSignals[] = {SIGTERM, SIGINT};
struct sigaction g_before[2];
bool g_noting = false;

int IndexOf(int signal) { return signal == SIGINT ? 1 : 0; }

void OnEndSignal(int signal, siginfo_t* info, void* context);

// This handler with the flags of the one before: a wait it interrupted
// (the main loop's, for events) ends as it did, so the quit is seen.
struct sigaction Noting(const struct sigaction& before) {
    struct sigaction self {};
    self.sa_sigaction = &OnEndSignal;
    self.sa_flags = SA_SIGINFO | (before.sa_flags & SA_RESTART);
    sigemptyset(&self.sa_mask);
    return self;
}

void OnEndSignal(int signal, siginfo_t* info, void* context) {
    const struct sigaction& before = g_before[IndexOf(signal)];
    g_endAsked.store(true);
    if (before.sa_flags & SA_SIGINFO) {
        before.sa_sigaction(signal, info, context);
    } else if (before.sa_handler == SIG_DFL) {
        // Nothing else takes it: the process ends as it would have.
        sigaction(signal, &before, nullptr);
        raise(signal);
        return;
    } else {
        before.sa_handler(signal);
    }
    // SDL's handler puts itself back for the next signal: this one goes
    // back in front of it.
    const struct sigaction self = Noting(before);
    sigaction(signal, &self, nullptr);
}

} // namespace

void AskProcessEnd() { g_endAsked.store(true); }

bool ProcessEndAsked() { return g_endAsked.load(); }

void NoteEndSignals() {
    if (g_noting) return;
    for (const int signal : kSignals) {
        struct sigaction& before = g_before[IndexOf(signal)];
        // One the process was started to ignore (a job in the background
        // ignores SIGINT) stays ignored, for the programs it starts too.
        if (sigaction(signal, nullptr, &before) != 0 || (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN))
            continue;
        const struct sigaction self = Noting(before);
        sigaction(signal, &self, nullptr);
    }
    g_noting = true;
}

void StopNotingEndSignals() {
    if (!g_noting) return;
    for (const int signal : kSignals) {
        struct sigaction now {};
        if (sigaction(signal, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) && now.sa_sigaction == &OnEndSignal)
            sigaction(signal, &g_before[IndexOf(signal)], nullptr);
    }
    g_noting = false;
}

void ForgetProcessEndForTests() { g_endAsked.store(false); }

} // namespace PL
