#pragma once
// Work done as another user than the test's: a forked child that gives up
// root for the user "nobody" (its own group, no other groups), runs the
// work and sends back what it says; or the whole test process acting as
// that user for a while. Only root can become another user, so a test run
// by anyone else skips what needs it.
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace PL::test {

struct OtherUser {
    uid_t uid;
    gid_t gid;
};

// "nobody", when this process may become it.
inline std::optional<OtherUser> NobodyUser() {
    if (geteuid() != 0) return std::nullopt;
    const passwd* entry = getpwnam("nobody");
    if (!entry || entry->pw_uid == 0) return std::nullopt;
    return OtherUser{entry->pw_uid, entry->pw_gid};
}

// The work's words, as the other user said them; nullopt when the child
// could not become that user or ended otherwise than by returning.
inline std::optional<std::string> AsUser(const OtherUser& user, const std::function<std::string()>& work) {
    int words[2];
    if (pipe(words) != 0) return std::nullopt;
    const pid_t child = fork();
    if (child == 0) {
        close(words[0]);
        if (setgroups(0, nullptr) != 0 || setresgid(user.gid, user.gid, user.gid) != 0 ||
            setresuid(user.uid, user.uid, user.uid) != 0)
            _exit(2);
        const std::string said = work();
        size_t sent = 0;
        while (sent < said.size()) {
            const ssize_t n = write(words[1], said.data() + sent, said.size() - sent);
            if (n <= 0) _exit(3);
            sent += size_t(n);
        }
        _exit(0);
    }
    close(words[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; child > 0 && (n = read(words[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) break;
        said.append(buffer, size_t(n));
    }
    close(words[0]);
    int status = 0;
    if (child <= 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return said;
}

// The whole process, every thread of it, acts as the user while this lives:
// its effective ids are the user's (its own group, no other groups), and
// its real and saved ones stay root's, which takes them back at the end.
// For work that needs threads a forked child no longer has (the editor's).
class ActingAs {
public:
    explicit ActingAs(const OtherUser& user) {
        m_groups.resize(size_t(std::max(getgroups(0, nullptr), 0)));
        m_groups.resize(size_t(std::max(getgroups(int(m_groups.size()), m_groups.data()), 0)));
        m_acting = setgroups(0, nullptr) == 0 && setresgid(gid_t(-1), user.gid, gid_t(-1)) == 0 &&
                   setresuid(uid_t(-1), user.uid, uid_t(-1)) == 0;
    }
    ~ActingAs() {
        // Root's own ids first: they give back the right to set the others.
        (void)!setresuid(uid_t(-1), 0, uid_t(-1));
        (void)!setresgid(gid_t(-1), 0, gid_t(-1));
        (void)!setgroups(m_groups.size(), m_groups.data());
    }
    ActingAs(const ActingAs&) = delete;
    ActingAs& operator=(const ActingAs&) = delete;
    bool Acting() const { return m_acting; }

private:
    std::vector<gid_t> m_groups;
    bool m_acting = false;
};

} // namespace PL::test
