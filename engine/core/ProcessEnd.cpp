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

void OnEndSignal(int signal, siginfo_t* info, void* context) {
    const struct sigaction& before = g_before[IndexOf(signal)];
    if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN) return;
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
    struct sigaction self {};
    self.sa_sigaction = &OnEndSignal;
    self.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&self.sa_mask);
    sigaction(signal, &self, nullptr);
}

} // namespace

void AskProcessEnd() { g_endAsked.store(true); }

bool ProcessEndAsked() { return g_endAsked.load(); }

void NoteEndSignals() {
    if (g_noting) return;
    struct sigaction self {};
    self.sa_sigaction = &OnEndSignal;
    self.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&self.sa_mask);
    for (const int signal : kSignals) sigaction(signal, &self, &g_before[IndexOf(signal)]);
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
