#pragma once
// Long messages logged from several threads at once, and a log's lines read
// back into the messages their marked pieces ("[k/n] ") give.
#include <cstdio>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace PL::test {

// The nth message of a thread, `bytes` long: its own from its first byte to
// its last, so that pieces of two messages never read as one.
inline std::string LongMessage(int thread, int n, size_t bytes) {
    // Appended: GCC 12 at -O3 takes a literal plus a string for an
    // overlapping copy.
    std::string head = "t";
    head += std::to_string(thread);
    head += "-m";
    head += std::to_string(n);
    head += ' ';
    std::string message = head;
    while (message.size() < bytes) message += char('a' + (thread + n) % 26);
    message.resize(bytes - head.size());
    return message + head;
}

// Each of `threads` threads calls log(thread, n) for n from 0 to count - 1,
// all let go at once.
inline void LogAtOnce(int threads, int count, const std::function<void(int, int)>& log) {
    std::latch start(threads);
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int n = 0; n < count; ++n) log(t, n);
        });
    for (std::thread& thread : running) thread.join();
}

struct ReadBack {
    std::vector<std::string> messages; // what precedes each mark, then the pieces put together
    size_t broken = 0;                 // places where a message's pieces do not follow one another
};

// A line without a mark is a message of its own.
inline ReadBack ReadMessages(const std::vector<std::string>& lines) {
    ReadBack back;
    struct Open {
        std::string before, text;
        unsigned next = 0, count = 0;
    };
    bool open = false;
    Open current;
    for (const std::string& line : lines) {
        unsigned k = 0, n = 0;
        int used = -1;
        const size_t at = line.find('[');
        if (at != std::string::npos &&
            (std::sscanf(line.c_str() + at, "[%u/%u] %n", &k, &n, &used) < 2 || used < 0 || k == 0 || k > n))
            used = -1;
        if (used < 0) {
            if (open) ++back.broken;
            open = false;
            back.messages.push_back(line);
            continue;
        }
        const std::string before = line.substr(0, at), piece = line.substr(at + size_t(used));
        if (k == 1) {
            if (open) ++back.broken;
            open = true;
            current = Open{before, piece, 2, n};
        } else if (!open || k != current.next || n != current.count || before != current.before) {
            ++back.broken;
            open = false;
            continue;
        } else {
            current.text += piece;
            ++current.next;
        }
        if (current.next > current.count) {
            back.messages.push_back(std::string(current.before).append(current.text));
            open = false;
        }
    }
    if (open) ++back.broken;
    return back;
}

} // namespace PL::test
