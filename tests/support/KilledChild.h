#pragma once
// A process killed in the middle of its work, as the system or the author's
// `kill -9` ends a program: the work runs in a child of the test, which is
// killed with SIGKILL once the work said it reached the point to end at.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace PL::test {

// Runs the work in a forked child; once it returns true the child waits to
// be killed, and is. The child's pid, gone now; -1 when the work returned
// false, took over two minutes, or the child ended otherwise than by SIGKILL.
inline pid_t KilledAfter(const std::function<bool()>& work) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        const char said = work() ? 'y' : 'n';
        if (write(ready[1], &said, 1) != 1 || said != 'y') _exit(1);
        for (;;) pause();
    }
    close(ready[1]);
    pollfd wait{ready[0], POLLIN, 0};
    char said = 0;
    const bool heard = child > 0 && poll(&wait, 1, 120000) == 1 && read(ready[0], &said, 1) == 1;
    close(ready[0]);
    if (child <= 0) return -1;
    kill(child, SIGKILL);
    int status = 0;
    const bool killed = waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    return heard && said == 'y' && killed ? child : -1;
}

} // namespace PL::test
