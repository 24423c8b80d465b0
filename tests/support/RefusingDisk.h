#pragma once
// A disk that refuses a save's writes, standing in for write(2) under the
// writes through a temporary while it lives: a refused file takes `taken`
// bytes, then meets the error (with none, a write that takes nothing, as a
// full disk may answer). Every file is refused, or only those whose
// temporary is named after `name`; the others are written.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <string>

#include "engine/core/GenericStorage.h"

namespace PL::test {

class RefusingDisk {
public:
    explicit RefusingDisk(int error, size_t taken = 0, std::string name = std::string()) {
        State() = {error, taken, std::move(name)};
        SetWriteCallForTests(&Write);
    }
    ~RefusingDisk() { SetWriteCallForTests(nullptr); }
    RefusingDisk(const RefusingDisk&) = delete;
    RefusingDisk& operator=(const RefusingDisk&) = delete;

private:
    struct Refusal {
        int error = 0;
        size_t taken = 0;
        std::string name;
    };
    static Refusal& State() {
        static Refusal refusal;
        return refusal;
    }
    // The temporary the descriptor writes, as /proc names it.
    static std::string FileName(int fd) {
        char path[4096] = {};
        const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
        return length > 0 ? std::filesystem::path(std::string(path, size_t(length))).filename().string() : std::string();
    }
    static ssize_t Write(int fd, const void* data, size_t size) {
        Refusal& refusal = State();
        if (!refusal.name.empty() && FileName(fd).rfind("." + refusal.name + ".tmp", 0) != 0)
            return ::write(fd, data, size);
        if (refusal.taken > 0) {
            const size_t taken = std::min(size, refusal.taken);
            refusal.taken -= taken;
            return ::write(fd, data, taken);
        }
        if (refusal.error == 0) return 0;
        errno = refusal.error;
        return -1;
    }
};

} // namespace PL::test
