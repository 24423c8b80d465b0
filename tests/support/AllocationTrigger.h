#pragma once
// Runs a test's action at the moment the code under test allocates a block
// of a given size, through the sanitizer's allocator (builds with
// AddressSanitizer only): another program's write to a file between a
// reader's look at its size and its first byte, say. The action runs inside
// the allocator: system calls only, nothing allocated.
#include <atomic>
#include <cstddef>

#include "support/Sanitizer.h"

#ifdef PL_TEST_ASAN
// The sanitizer's allocator calls these on every allocation (GCC ships no
// header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
#endif

namespace PL::test {

class AllocationTrigger {
public:
    // Whether this build can run an action at an allocation.
    static bool Available() {
#ifdef PL_TEST_ASAN
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(
                                          [](const volatile void*, size_t size) {
                                              size_t armed = size;
                                              if (size != 0 && Armed().compare_exchange_strong(armed, 0)) Action()();
                                          },
                                          [](const volatile void*) {}) != 0;
        return installed;
#else
        return false;
#endif
    }
    // The action runs once, at the next allocation of `size` bytes.
    static void Arm(size_t size, void (*action)()) {
        Action() = action;
        Armed() = size;
    }
    // Whether it ran since it was armed; disarms it.
    static bool Fired() { return Armed().exchange(0) == 0; }

private:
    static std::atomic<size_t>& Armed() {
        static std::atomic<size_t> armed{0};
        return armed;
    }
    static void (*&Action())() {
        static void (*action)() = nullptr;
        return action;
    }
};

} // namespace PL::test
